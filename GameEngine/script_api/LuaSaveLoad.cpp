// The SaveLoad collection of script functions: the game saved under a name or under the next free
// number of a name, loading a save and starting a new game requested for the next frame, the
// save-game image captured and read back, runtime property sets had and cleared, and the user
// folder emptied. The hooks a console platform needs answer fixed values.

#include "engine/GameEngine.h"
#include "game_state/SaveLoadManager.h"
#include "meta/props/PropertySet.h"
#include "render/device/RenderDevice.h"
#include "render/textures/ZqTexture.h"
#include "resources/files/FileSysBase.h"
#include "resources/files/FileSys_Directory.h"
#include "script_api/ScriptCall.h"
#include "scripting/ScriptObject.h"

#include <algorithm>
#include <climits>
#include <cstdio>

namespace {

// The save name of SaveGame and SaveGameIncremental, and whether the save takes the image (read
// only when exactly two arguments are given).
String ReadSaveName(ScriptCall& call, bool& withImage)
{
    String name = call.ReadText(1).FileName();
    withImage = call.Count() == 2 ? call.ReadBoolean(2, true) : true;
    call.Clear();
    return name;
}

// The number after a name's last " - ": blanks, a sign, digits up to the first other character;
// 0 without digits. Numbers past the int range stop there.
int SaveNumber(const String& fileName)
{
    const size_t dash = fileName.rfind(" - ");
    const char* p = fileName.c_str() + (dash == String::npos ? 0 : dash + 3);
    while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r' || *p == '\f' || *p == '\v')
        ++p;
    bool negative = false;
    if (*p == '+' || *p == '-')
        negative = *p++ == '-';
    long long value = 0;
    for (; *p >= '0' && *p <= '9'; ++p)
        value = std::min<long long>(value * 10 + (*p - '0'), 1LL + INT_MAX);
    value = negative ? -value : value;
    return int(std::clamp<long long>(value, INT_MIN, INT_MAX));
}

uint32_t ToUnsigned(float value)
{
    if (!(value > 0.0f))
        return 0;
    if (value >= 4294967296.0f)
        return 0xFFFFFFFFu;
    return uint32_t(value);
}

ZQ_SCRIPT_FUNCTION(SaveLoad, SaveLoadPreSave)
{
    call.Clear();
    return 0;
}

ZQ_SCRIPT_FUNCTION(SaveLoad, SaveLoadPostSave)
{
    call.Clear();
    return 0;
}

ZQ_SCRIPT_FUNCTION(SaveLoad, SaveLoadRemoveUserFiles)
{
    call.Clear();
    FileSysBase* fs = FileSysBase::pgFileSys;
    Ptr<FileSys_Directory> home = fs ? fs->GetHomeDir(FileSysBase::kHomeUser) : Ptr<FileSys_Directory>();
    if (!home)
        return 0;
    GameEngine::EnableToolAndUserSpace(true, false);
    Set<String> names;
    home->GetResourceNames(names, StringMask("*.*"));
    for (const String& name : names)
        home->DeleteFile(name);
    GameEngine::EnableToolAndUserSpace(false, false);
    return 0;
}

ZQ_SCRIPT_FUNCTION(SaveLoad, SaveLoadHasAvailableSpace)
{
    const uint32_t bytes = ToUnsigned(call.ReadNumber(1));
    const uint32_t files = ToUnsigned(call.ReadNumber(2));
    call.Clear();
    FileSysBase* fs = FileSysBase::pgFileSys;
    Ptr<FileSys_Directory> home = fs ? fs->GetHomeDir(FileSysBase::kHomeUser) : Ptr<FileSys_Directory>();
    return call.PushBoolean(!home || home->HasAvailableSpace(bytes, files, true));
}

ZQ_SCRIPT_FUNCTION(SaveLoad, SaveLoadCreateBanner)
{
    call.Clear();
    return call.PushBoolean(false);
}

// SaveGame(name [, withImage]): the save's file name, or nil when nothing was saved.
ZQ_SCRIPT_FUNCTION(SaveLoad, SaveGame)
{
    bool withImage = true;
    String name = ReadSaveName(call, withImage);
    FileSysBase* fs = FileSysBase::pgFileSys;
    if (name.empty() || !fs)
        return call.PushNil();
    fs->GoHome(FileSysBase::kHomeUser);
    name.SetExtention("save");
    if (!SaveLoadManager::Save(name, withImage))
        return call.PushNil();
    return call.PushText(name);
}

// SaveGameIncremental(name [, withImage]): saves "<base> - NN.save", NN one past the highest number
// of the base's saves; the name, or nil when the save failed.
ZQ_SCRIPT_FUNCTION(SaveLoad, SaveGameIncremental)
{
    bool withImage = true;
    String base = ReadSaveName(call, withImage);
    FileSysBase* fs = FileSysBase::pgFileSys;
    if (base.empty())
        return call.PushText("");
    if (!fs)
        return call.PushNil();
    base.RemoveExtention();
    const size_t dash = base.find(" - ");
    if (dash != String::npos)
        base.resize(dash);
    fs->GoHome(FileSysBase::kHomeUser);
    const StringMask mask(String("*") + base + "*.save");
    int highest = 0;
    for (String found = fs->FindFirst(mask); !found.empty(); found = fs->FindNext(mask))
        highest = std::max(highest, SaveNumber(found));
    const int next = highest == INT_MAX ? INT_MAX : highest + 1;
    char number[16];
    std::snprintf(number, sizeof number, "%02d", next);
    const String name = base + " - " + number + ".save";
    if (!SaveLoadManager::Save(name, withImage))
        return call.PushNil();
    return call.PushText(name);
}

ZQ_SCRIPT_FUNCTION(SaveLoad, LoadGame)
{
    const String name = call.ReadText(1);
    call.Clear();
    if (!name.empty()) {
        RenderDevice::mRenderDelayFrames = std::max(RenderDevice::mRenderDelayFrames, 3);
        SaveLoadManager::Load(name);
    }
    return 0;
}

ZQ_SCRIPT_FUNCTION(SaveLoad, NewGame)
{
    const String name = call.ReadText(1);
    call.Clear();
    SaveLoadManager::NewGame(name);
    return 0;
}

ZQ_SCRIPT_FUNCTION(SaveLoad, CacheSaveGameImage)
{
    SaveLoadManager::CaptureSaveGameImage();
    return call.Results();
}

ZQ_SCRIPT_FUNCTION(SaveLoad, GetSaveGameImage)
{
    const String name = call.ReadText(1);
    call.Clear();
    Handle<ZqTexture> image = SaveLoadManager::GetSaveGameImage(name);
    if (!image.ObjectPointer())
        return call.PushNil();
    ScriptManager::PushHandle(L, image, ScriptObject::eTexture);
    return call.Results();
}

ZQ_SCRIPT_FUNCTION(SaveLoad, SaveLoadClearRuntimeProperties)
{
    SaveLoadManager::ClearRuntimeProperties(false);
    return call.Results();
}

ZQ_SCRIPT_FUNCTION(SaveLoad, SaveLoadGetRuntimeProperties)
{
    const String name = call.ReadText(1);
    call.Clear();
    if (name.empty())
        return call.PushNil();
    Handle<PropertySet> set = SaveLoadManager::GetRuntimeProperties(name);
    if (!set.ObjectPointer())
        return call.PushNil();
    ScriptManager::PushHandle(L, set, ScriptObject::ePropertySet);
    return call.Results();
}

ZQ_SCRIPT_FUNCTION(SaveLoad, SaveLoadSetSaveDisplayName) { return call.Results(); }

ZQ_SCRIPT_FUNCTION(SaveLoad, SaveLoadGetSystemWriteOpUnderwayMessage)
{
    call.Clear();
    return call.PushText("");
}

}  // namespace
