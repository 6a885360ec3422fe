// The Language collection of script functions: the classic language database of the game (chosen,
// read line by line, created empty), the game language of the dialog graphs, and the playing line
// hurried to its end.  A database argument is a resource of class LanguageDatabase ("langdb"); a
// database that cannot be had gives the result of a missing line, without a line of its own.

#include "animation/Animation.h"
#include "audio/SoundData.h"
#include "core/debug/ConsoleBase.h"
#include "engine/GameEngine.h"
#include "language/LanguageDB.h"
#include "language/LanguageDatabase.h"
#include "language/LanguageResource.h"
#include "language/MarkedText.h"
#include "meta/description/MetaClassDescription_Typed.h"
#include "meta/props/PropertySet.h"
#include "meta/stream/MetaStream.h"
#include "resources/cache/HandleObjectInfo.h"
#include "resources/files/FileSysBase.h"
#include "script_api/ScriptCall.h"
#include "scripting/ScriptObject.h"
#include "speech/Subtitle.h"

namespace {

const char* const kGameLanguageDatabaseKey = "Game Language Database";

// The database of argument `index`, loaded; null when it cannot be had.
LanguageDatabase* LuaHelperDatabase(ScriptCall& call, int index)
{
    Handle<LanguageDatabase> database = call.ReadResource<LanguageDatabase>(index);
    return database.ObjectPointer();
}

// The line of that id in the database, or null.
LanguageResource* LuaHelperLine(LanguageDatabase* database, int id)
{
    return database ? database->GetResource(id).Get() : nullptr;
}

// Whether a database name may be written: no absolute path, no drive, no ".." part.  Scripts name a
// file under the game data folder or beside it, never one elsewhere.
bool LuaHelperIsSafeDatabaseName(const String& name)
{
    if (name.empty() || name[0] == '/' || name[0] == '\\' || name.find(':') != String::npos)
        return false;
    size_t start = 0;
    while (start <= name.size()) {
        size_t end = name.find_first_of("/\\", start);
        if (end == String::npos)
            end = name.size();
        if (name.compare(start, end - start, "..") == 0)
            return false;
        start = end + 1;
    }
    return true;
}

// LanguageSetDatabase(database): the preference first, then the game database.
ZQ_SCRIPT_FUNCTION(Language, LanguageSetDatabase)
{
    Handle<LanguageDatabase> database = call.ReadResource<LanguageDatabase>(1);
    call.Clear();
    if (!database.ObjectPointer())
        return 0;
    const String name = database.GetObjectName();
    if (PropertySet* preferences = GameEngine::GetPreferences().ObjectPointer())
        preferences->SetKeyValue<String>(Symbol(kGameLanguageDatabaseKey), name);
    LanguageDatabase::SetGameLangDB(name);
    return 0;
}

ZQ_SCRIPT_FUNCTION(Language, LanguageGetDatabase)
{
    call.Clear();
    Handle<LanguageDatabase> database = LanguageDatabase::GetGameLangDB();
    if (!database.ObjectPointer())
        return call.PushNil();
    ScriptManager::PushHandle(L, database, ScriptObject::eObject);
    return call.Results();
}

// Keeps its arguments.
ZQ_SCRIPT_FUNCTION(Language, LanguageGetCurLanguage)
{
    Handle<LanguageDatabase> database = LanguageDatabase::GetGameLangDB();
    String name;
    if (database.ObjectPointer()) {
        name = database.GetObjectName();
        name.RemoveExtention();
    }
    return call.PushText(name);
}

// Keeps its arguments.
ZQ_SCRIPT_FUNCTION(Language, LangGetCurLanguage) { return call.PushText(LanguageDB::GetActiveLanguage()); }

ZQ_SCRIPT_FUNCTION(Language, LangSetCurLanguage)
{
    const String language = call.ReadText(1);
    call.Clear();
    LanguageDB::SetGameLanguage(language);
    return 0;
}

// LanguageCreateDatabase(name): an empty database written under the game data folder's "Language"
// folder (or at the name's own relative path); false for a database that exists, with a line.
ZQ_SCRIPT_FUNCTION(Language, LanguageCreateDatabase)
{
    String name = call.ReadText(1);
    call.Clear();
    if (!LuaHelperIsSafeDatabaseName(name)) {
        call.Error() << "refuses the database name \"" << name << "\": it must be a relative path without \"..\"\n";
        return call.PushBoolean(false);
    }
    name.SetExtention(LanguageDatabase::kExtension);
    if (Handle<LanguageDatabase>(name).ObjectPointer()) {
        ConsoleBase::Log(0, "ScriptError") << "LanguageDatabase \"" << name << "\" already exists!\n";
        return call.PushBoolean(false);
    }
    String path = name;
    if (!name.HasFilePath() && FileSysBase::pgFileSys)
        path = FileSysBase::pgFileSys->GetHomeDirName(FileSysBase::kHomeGameData) + "Language\\" + name;
    path.BackSlashesToForward();
    MetaStream stream;
    if (!stream.Open(path, eMetaStream_Write, 0))
        return call.PushBoolean(false);
    LanguageDatabase empty;
    const bool written = PerformMetaSerialize<LanguageDatabase>(&stream, &empty);
    ConsoleBase::Log(0, "FileSystem") << "Created \"" << path.FileName() << "\".\n";
    const bool closed = stream.Close();
    // The lookup above marked the name as failing to load; the file is there now.
    HandleObjectInfo* record = Handle<LanguageDatabase>(name).GetHandleObjectInfo();
    if (record && record->TestFlag(HandleObjectInfo::eLoadFailed))
        record->ResetLoadStatus();
    return call.PushBoolean(written && closed);
}

// LanguageDatabaseAdd(database, text, animation, voice): the database makes no new line here, so
// nothing changes; the arguments are read all the same.
ZQ_SCRIPT_FUNCTION(Language, LanguageDatabaseAdd)
{
    LanguageDatabase* database = LuaHelperDatabase(call, 1);
    const String text = call.ReadText(2);
    Handle<Animation> animation = call.ReadResource<Animation>(3);
    Handle<SoundData> voice = call.ReadResource<SoundData>(4, nullptr);
    call.Clear();
    Ptr<LanguageResource> line = database ? database->AddResource(-1) : Ptr<LanguageResource>();
    if (line) {
        line->SetText(text);
        line->SetAnimation(animation);
        line->SetVoiceData(voice);
        line->SetShared(false);
    }
    return 0;
}

ZQ_SCRIPT_FUNCTION(Language, LanguageGetResource)
{
    LanguageDatabase* database = LuaHelperDatabase(call, 1);
    const int32_t id = call.ReadInteger(2, 0, "the line id");
    call.Clear();
    LanguageResource* line = LuaHelperLine(database, id);
    if (!line)
        return call.PushNil();
    ScriptManager::PushObject(L, line, MetaClassDescription_Typed<LanguageResource>::GetMetaClassDescription());
    return call.Results();
}

// LanguageGetTextFromID(database, id, strip): without a third argument the preference "Strip
// director's comments" decides, stripping when it is missing.
ZQ_SCRIPT_FUNCTION(Language, LanguageGetTextFromID)
{
    LanguageDatabase* database = LuaHelperDatabase(call, 1);
    const int32_t id = call.ReadInteger(2, 0, "the line id");
    const bool given = !call.IsAbsent(3);
    bool strip = call.ReadBoolean(3, true);
    call.Clear();
    LanguageResource* line = LuaHelperLine(database, id);
    String text = line ? line->GetText() : String();
    if (!given) {
        PropertySet* preferences = GameEngine::GetPreferences().ObjectPointer();
        const bool* key =
            preferences ? preferences->GetKeyValue<bool>(Symbol(LanguageResource::msStripCommentsKey), true) : nullptr;
        strip = !key || *key;
    }
    if (strip)
        RemoveAllComments(text);
    return call.PushText(text);
}

ZQ_SCRIPT_FUNCTION(Language, LanguageGetTextFromFile)
{
    LanguageDatabase* database = LuaHelperDatabase(call, 1);
    const String file = call.ReadText(2);
    call.Clear();
    Ptr<LanguageResource> line = database ? database->GetResourceByFile(file) : Ptr<LanguageResource>();
    return call.PushText(line ? line->GetText() : String());
}

ZQ_SCRIPT_FUNCTION(Language, LanguageGetPrefixFromFile)
{
    LanguageDatabase* database = LuaHelperDatabase(call, 1);
    const String file = call.ReadText(2);
    call.Clear();
    Ptr<LanguageResource> line = database ? database->GetResourceByFile(file) : Ptr<LanguageResource>();
    return call.PushText(line ? line->GetPrefix() : String());
}

ZQ_SCRIPT_FUNCTION(Language, LanguageGetIDFromFile)
{
    LanguageDatabase* database = LuaHelperDatabase(call, 1);
    const String file = call.ReadText(2);
    call.Clear();
    Ptr<LanguageResource> line = database ? database->GetResourceByFile(file) : Ptr<LanguageResource>();
    return call.PushNumber(line ? float(line->GetID()) : 0.0f);
}

ZQ_SCRIPT_FUNCTION(Language, LanguageGetRecordLipSyncIgnoreText)
{
    LanguageDatabase* database = LuaHelperDatabase(call, 1);
    const int32_t id = call.ReadInteger(2, 0, "the line id");
    call.Clear();
    LanguageResource* line = LuaHelperLine(database, id);
    return call.PushBoolean(line && line->mFlags.Test(LanguageResource::eLipsyncIgnoreText));
}

// LanguageSetAnimationFile(database, id, animation): the name used as given, extension included.
ZQ_SCRIPT_FUNCTION(Language, LanguageSetAnimationFile)
{
    LanguageDatabase* database = LuaHelperDatabase(call, 1);
    const int32_t id = call.ReadInteger(2, 0, "the line id");
    const String animation = call.ReadText(3);
    call.Clear();
    if (LanguageResource* line = LuaHelperLine(database, id))
        line->SetAnimation(Handle<Animation>(animation));
    return 0;
}

// LangAdvanceCurrentLine(dialog instance id): the line of that dialog instance, or (no id, -1) the
// visible line nearest its end, jumps to its end at its next update.
ZQ_SCRIPT_FUNCTION(Language, LangAdvanceCurrentLine)
{
    const int32_t id = call.ReadInteger(1, -1, "the dialog instance id");
    call.Clear();
    if (id == -1) {
        Subtitle::AdvanceActiveSubtitles();
    } else if (Subtitle* subtitle = Subtitle::ActiveSubtitleByDialogInstanceID(id)) {
        subtitle->AdvanceToEnd();
    }
    return 0;
}

}  // namespace
