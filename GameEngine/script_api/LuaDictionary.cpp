// The Dictionary collection: one word list for the game's scripts, loaded from a word file of the
// game data folder, asked whether it holds a word and for the longest word within a text.

#include "core/debug/ConsoleBase.h"
#include "resources/files/FileSysBase.h"
#include "script_api/ScriptCall.h"
#include "script_api/WordList.h"

namespace {

// The list, kept across restarts of the Lua state until the program ends.
WordList sDictionary;

// Whether the name stays inside the folder it is taken from: no absolute path, no "..".
bool IsNameInsideFolder(const String& name)
{
    if (name.empty() || name[0] == '/' || name[0] == '\\' || (name.size() > 1 && name[1] == ':'))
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

// DictionaryLoad(name): the list replaced by the words of the file of that name in the game data
// folder, which becomes the current folder; no name, or a file that cannot be opened, loads nothing
// without a line; a name that leaves the folder loads nothing, with one.
ZQ_QUIET_SCRIPT_FUNCTION(Dictionary, DictionaryLoad)
{
    String name = call.ReadText(1);
    call.Clear();
    sDictionary.Reset();  // 256 empty bins, whatever follows
    FileSysBase* fileSys = FileSysBase::pgFileSys;
    if (fileSys)
        fileSys->GoHome(FileSysBase::kHomeGameData);
    if (name.empty())
        return 0;
    if (!IsNameInsideFolder(name)) {
        ConsoleBase::Log(0, "ScriptError") << call.Position().c_str() << ": DictionaryLoad: \"" << name.c_str()
                                           << "\" is not a name inside the game data folder\n";
        return 0;
    }
    String folder = fileSys ? fileSys->GetHomeDirName(FileSysBase::kHomeGameData) : String();
    if (folder.empty())
        return 0;
    name.BackSlashesToForward();
    folder.BackSlashesToForward();
    if (folder.back() != '/')
        folder += '/';
    sDictionary.Load(folder + name);
    return 0;
}

ZQ_QUIET_SCRIPT_FUNCTION(Dictionary, DictionaryMatch)
{
    const String word = call.ReadText(1);
    call.Clear();
    return call.PushBoolean(sDictionary.Match(word));
}

ZQ_QUIET_SCRIPT_FUNCTION(Dictionary, DictionaryMatchSubString)
{
    const String text = call.ReadText(1);
    const int32_t minimum = call.ReadInteger(2, 0, "the minimum length");
    call.Clear();
    const String found = sDictionary.MatchSubString(text, minimum);
    return found.empty() ? call.PushNil() : call.PushText(found);
}

}  // namespace
