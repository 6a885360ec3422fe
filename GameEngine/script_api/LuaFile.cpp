// The File collection: whether a resource exists, folder listings by a wildcard mask, deleting,
// copying and access modes through the virtual file system, the home folders, the current folder
// and the path helpers of String.  Each call that touches files runs with the tool and user space
// enabled.

#include "core/debug/ConsoleBase.h"
#include "core/text/StringMask.h"
#include "engine/GameEngine.h"
#include "resources/archive/WkArchive.h"
#include "resources/files/FileSysBase.h"
#include "script_api/ScriptCall.h"

#include <strings.h>
#include <unistd.h>

namespace {

// Enables the tool and user space for its life.
class UserSpaceScope {
public:
    UserSpaceScope() { GameEngine::EnableToolAndUserSpace(true, false); }
    ~UserSpaceScope() { GameEngine::EnableToolAndUserSpace(false, false); }
    UserSpaceScope(const UserSpaceScope&) = delete;
    UserSpaceScope& operator=(const UserSpaceScope&) = delete;
};

FileSysBase* FileSys() { return FileSysBase::pgFileSys; }

int PushNameOrNil(ScriptCall& call, const String& name) { return name.empty() ? call.PushNil() : call.PushText(name); }

ZQ_QUIET_SCRIPT_FUNCTION(File, FileCompleteName)
{
    String name = call.ReadText(1);
    call.Clear();
    if (FileSys())
        FileSys()->CompleteFileName(name);
    return call.PushText(name);
}

// FileFindFirst(mask, folder): the first file of the folder (the game data folder when the
// folder names none) that matches the mask; the folder stays current for FileFindNext.
ZQ_QUIET_SCRIPT_FUNCTION(File, FileFindFirst)
{
    const String mask = call.ReadText(1);
    const String folder = call.ReadText(2);
    call.Clear();
    UserSpaceScope space;
    String found;
    if (FileSysBase* fileSys = FileSys()) {
        fileSys->GoHome(FileSysBase::kHomeGameData);
        fileSys->ChangeDir(folder);
        found = fileSys->FindFirst(StringMask(mask));
    }
    return PushNameOrNil(call, found);
}

ZQ_QUIET_SCRIPT_FUNCTION(File, FileFindNext)
{
    const String mask = call.ReadText(1);
    call.Clear();
    UserSpaceScope space;
    return PushNameOrNil(call, FileSys() ? FileSys()->FindNext(StringMask(mask)) : String());
}

// FileExists(name): whether a directory of the search list holds the name's file-name part; a
// script ("lua") counts when only its enciphered form ("lenc") is there.
ZQ_QUIET_SCRIPT_FUNCTION(File, FileExists)
{
    String name = call.ReadText(1).FileName();
    call.Clear();
    UserSpaceScope space;
    bool exists = false;
    if (FileSysBase* fileSys = FileSys()) {
        exists = !name.empty() && fileSys->ExistResource(name);
        if (!exists && !name.empty() && strcasecmp(name.Extention().c_str(), "lua") == 0)
            exists = fileSys->ExistResource(name.SetExtention("lenc"));
    }
    return call.PushBoolean(exists);
}

ZQ_QUIET_SCRIPT_FUNCTION(File, FileDelete)
{
    const String name = call.ReadText(1);
    call.Clear();
    UserSpaceScope space;
    if (FileSys() && !name.empty())
        FileSys()->DeleteFile(name);
    return 0;
}

ZQ_QUIET_SCRIPT_FUNCTION(File, FileIsLastErrorCorruptSaveFile)
{
    call.Clear();
    return call.PushBoolean(false);
}

ZQ_QUIET_SCRIPT_FUNCTION(File, FileClearLastErrorCorruptSaveFile)
{
    call.Clear();
    return 0;
}

int PushHomeName(ScriptCall& call, int kind)
{
    call.Clear();
    return call.PushText(FileSys() ? FileSys()->GetHomeDirName(kind) : String());
}

ZQ_QUIET_SCRIPT_FUNCTION(File, FileGetHomeDirectory) { return PushHomeName(call, FileSysBase::kHomeGameData); }

ZQ_QUIET_SCRIPT_FUNCTION(File, FileGetProjectDirectory) { return PushHomeName(call, FileSysBase::kHomeProject); }

ZQ_QUIET_SCRIPT_FUNCTION(File, FileGetUserDirectory)
{
    call.Clear();
    UserSpaceScope space;
    if (GameEngine::GetUserSpaceAsArchive() && GameEngine::GetUserSpaceArchive())
        return call.PushText(GameEngine::GetUserSpaceArchive()->GetDirectoryName());
    return call.PushText(FileSys() ? FileSys()->GetHomeDirName(FileSysBase::kHomeUser) : String());
}

ZQ_QUIET_SCRIPT_FUNCTION(File, FileGetWorkingDirectory)
{
    call.Clear();
    return call.PushText(FileSys() ? FileSys()->GetWorkingDirectory() : String());
}

ZQ_QUIET_SCRIPT_FUNCTION(File, FileGetFileName)
{
    const String path = call.ReadText(1);
    call.Clear();
    return call.PushText(path.FileName());
}

ZQ_QUIET_SCRIPT_FUNCTION(File, FileSetExtention)
{
    String name = call.ReadText(1);
    const String extension = call.ReadText(2);
    call.Clear();
    return call.PushText(name.SetExtention(extension.c_str()));
}

ZQ_QUIET_SCRIPT_FUNCTION(File, FileStripExtention)
{
    String name = call.ReadText(1);
    call.Clear();
    return call.PushText(name.RemoveExtention());
}

ZQ_QUIET_SCRIPT_FUNCTION(File, FileCopy)
{
    const String source = call.ReadText(1);
    const String target = call.ReadText(2);
    call.Clear();
    UserSpaceScope space;
    if (FileSys() && !source.empty() && !target.empty())
        FileSys()->FileCopy(source, target);
    return 0;
}

// Access-mode kinds of FileSysBase::Chmod: 1 adds owner write, 2 makes the file read-only.
ZQ_QUIET_SCRIPT_FUNCTION(File, FileMakeWriteable)
{
    const String name = call.ReadText(1);
    call.Clear();
    UserSpaceScope space;
    if (FileSys() && !name.empty())
        FileSys()->Chmod(name, 1);
    return 0;
}

ZQ_QUIET_SCRIPT_FUNCTION(File, FileMakeReadOnly)
{
    const String name = call.ReadText(1);
    call.Clear();
    UserSpaceScope space;
    if (FileSys() && !name.empty())
        FileSys()->Chmod(name, 2);
    return 0;
}

// FileSetCWD(path): the process's working directory only (back slashes doubled, as the original
// text asks); the file system's own current folder stays, and native folders keep absolute paths.
ZQ_SCRIPT_FUNCTION(File, FileSetCWD)
{
    String path = call.ReadText(1);
    call.Clear();
    path.EscapeSlashes();
    if (chdir(path.c_str()) != 0)
        ConsoleBase::Log(0) << "Unable to set current working directory to " << path.c_str() << "\n";
    return 0;
}

}  // namespace
