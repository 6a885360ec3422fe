// The Localization collection of script functions: the localized data folders under the game data
// folder's "Localized" folder, switched on and off through the preference "Open Localizations" (a
// set of lower-case names), and asked about.

#include "core/containers/Set.h"
#include "engine/GameEngine.h"
#include "meta/ops/ContainerMetaOps.h"
#include "meta/props/PropertySet.h"
#include "resources/files/FileSysBase.h"
#include "resources/files/FileSys_Directory.h"
#include "script_api/ScriptCall.h"

#include "lua.h"

namespace {

const char* const kOpenLocalizationsKey = "Open Localizations";

// The names of "Open Localizations" in ascending order (none without preferences).
Set<String> LuaHelperOpenLocalizations()
{
    PropertySet* preferences = GameEngine::GetPreferences().ObjectPointer();
    const Set<String>* names =
        preferences ? preferences->GetKeyValue<Set<String>>(Symbol(kOpenLocalizationsKey), true) : nullptr;
    return names ? *names : Set<String>();
}

// Keeps its arguments.  While the host pushes values as text, each name is a result of its own;
// otherwise one table holds them under 1, 2, 3...
ZQ_SCRIPT_FUNCTION(Localization, LocalizationGetAll)
{
    const Set<String> names = LuaHelperOpenLocalizations();
    if (ScriptManager::smbPushValuesAsText) {
        for (const String& name : names) {
            if (!call.Room(1))
                break;
            call.PushText(name);
        }
        return call.Results();
    }
    lua_createtable(L, int(names.size()), 0);
    int index = 0;
    for (const String& name : names) {
        lua_pushlstring(L, name.data(), name.size());
        lua_rawseti(L, -2, ++index);
    }
    return call.Results();
}

// LocalizationSetEnabled(name, on): the lower-cased name joins or leaves the set, and the folders
// follow the set.
ZQ_SCRIPT_FUNCTION(Localization, LocalizationSetEnabled)
{
    const String name = call.ReadText(1);
    const bool on = call.ReadBoolean(2);
    call.Clear();
    GameEngine::EnabledLocalizedData(name, on);
    GameEngine::SetEnabledLocalizations(LuaHelperOpenLocalizations());
    return 0;
}

// Keeps its arguments: every localized folder switched off.
ZQ_SCRIPT_FUNCTION(Localization, LocalizationClearAll)
{
    const Set<String> none;
    if (PropertySet* preferences = GameEngine::GetPreferences().ObjectPointer())
        preferences->SetKeyValue<Set<String>>(Symbol(kOpenLocalizationsKey), none);
    GameEngine::SetEnabledLocalizations(none);
    return call.Results();
}

// LocalizationGetEnabled(name): the file system knows "<game data>Localized\<name>\" and it is on.
ZQ_SCRIPT_FUNCTION(Localization, LocalizationGetEnabled)
{
    const String name = call.ReadText(1);
    call.Clear();
    FileSysBase* fs = FileSysBase::pgFileSys;
    if (!fs || name.empty())
        return call.PushBoolean(false);
    String path = fs->GetHomeDirName(FileSysBase::kHomeGameData) + "Localized\\" + name + "\\";
    path.BackSlashesToForward();
    Ptr<FileSys_Directory> folder = fs->FindDirectory(path);
    return call.PushBoolean(folder && !folder->IsDisabled());
}

}  // namespace
