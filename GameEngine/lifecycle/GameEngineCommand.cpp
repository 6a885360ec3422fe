/*
 * Runs a start-up command line by turning it into a command object. The line is split into words,
 * with '/' turned into '\'. The first word is matched against the list of named builders that
 * Initilaize fills, and the matching builder constructs the command, which receives the remaining
 * words, runs, hands over its output and is deleted. Check reads only the fixed name table and
 * needs no builders, so it agrees with Execute only as long as that table and Initilaize list the
 * same names. SetLanguageDatabase hands its argument to the script function as a Lua string value.
 */
#include "lifecycle/GameEngineCommand.h"

#include "core/debug/ConsoleBase.h"
#include "engine/GameEngine.h"
#include "lifecycle/GameEngineLifecycle.h"
#include "scripting/ScriptManager.h"

#include "lua.h"

namespace {

// A list node that makes one kind of command on demand; copying is deleted because the node
// carries the list's links.
class CommandBuilder : public ListNode<CommandBuilder, 0> {
public:
    explicit CommandBuilder(const char* name) : mName(name) {}
    CommandBuilder(const CommandBuilder&) = delete;
    CommandBuilder& operator=(const CommandBuilder&) = delete;
    virtual ~CommandBuilder() = default;

    virtual String GetCommandName() { return mName; }
    virtual GameEngineCommand* Construct() = 0;

private:
    String mName;
};

template <class T>
class CommandBuilder_Typed : public CommandBuilder {
public:
    using CommandBuilder::CommandBuilder;
    GameEngineCommand* Construct() override { return new T(); }
};

// Owns the builders: Shutdown deletes them through clear_and_delete.
LinkedListBase<CommandBuilder, 0> sCommandBuilderList;

// The commands in the builders' order, each with the argument it needs (null: none).
struct CommandName {
    const char* mpName;
    const char* mpArgument;
};
// Initilaize takes its builder names from this table by index, so reordering it reorders or
// renames the builders.
const CommandName kCommandNames[] = {{"Run", nullptr}, {"LoadScript", "<script>"}, {"SetLanguageDatabase", "<name>"}};

// "Run, LoadScript <script> or SetLanguageDatabase <name>".
String CommandList()
{
    String list;
    const int count = int(sizeof(kCommandNames) / sizeof(kCommandNames[0]));
    for (int i = 0; i < count; ++i) {
        if (i > 0)
            list += i + 1 == count ? " or " : ", ";
        list += kCommandNames[i].mpName;
        if (kCommandNames[i].mpArgument) {
            list += " ";
            list += kCommandNames[i].mpArgument;
        }
    }
    return list;
}

// The command line's words, with forward slashes turned into back slashes.
DCArray<String> CommandWords(const char* commandLine)
{
    DCArray<String> words;
    StringUtils::Tokenize(String(commandLine), words, nullptr);
    // Done on every word, arguments included, so a script path "data/a.lua" arrives as
    // "data\a.lua".
    for (int i = 0; i < words.mSize; ++i)
        words[i].ForwardToBackSlashes();
    return words;
}

// The first argument of a command that needs one; null, with a console line, when there is none.
const String* RequiredArgument(const DCArray<String>& arguments, const char* command)
{
    if (arguments.mSize > 0)
        return &arguments[0];
    // Logged here so that each command that needs an argument only has to return false on null.
    ConsoleBase::Log(0) << "Start-up command \"" << command << "\" needs an argument; nothing was run\n";
    return nullptr;
}

}  // namespace

// A second call appends a second set of builders; Execute stops at the first builder with a
// matching name, so the extra set is never reached.
void GameEngineCommand::Initilaize()
{
    sCommandBuilderList.push_back(new CommandBuilder_Typed<Cmd_GameEngineRun>(kCommandNames[0].mpName));
    sCommandBuilderList.push_back(new CommandBuilder_Typed<Cmd_LoadScript>(kCommandNames[1].mpName));
    sCommandBuilderList.push_back(new CommandBuilder_Typed<Cmd_SetLanguageDatabase>(kCommandNames[2].mpName));
}

void GameEngineCommand::Shutdown() { sCommandBuilderList.clear_and_delete(); }

bool GameEngineCommand::Execute(const char* commandLine, DCArray<String>& results)
{
    // Emptied before any early return, so a failed or unknown command leaves no stale output.
    results.Clear();
    if (!commandLine || !*commandLine)
        return false;
    DCArray<String> words = CommandWords(commandLine);
    if (words.mSize == 0) {
        ConsoleBase::Log(0) << "The start-up command line holds no command\n";
        return false;
    }

    for (CommandBuilder* builder : sCommandBuilderList) {
        // An exact String comparison: "run" does not match "Run".
        if (builder->GetCommandName() != words[0])
            continue;
        DCArray<String> arguments;
        for (int i = 1; i < words.mSize; ++i)
            arguments.Push_Back(words[i]);
        GameEngineCommand* command = builder->Construct();
        const bool result = command->Execute(arguments);
        // Copied out before the delete, because the output lives in the command object.
        results = command->mOutput;
        delete command;
        return result;
    }
    ConsoleBase::Log(0) << "Unknown start-up command \"" << words[0] << "\"; nothing was run\n";
    // An unknown name counts as success, unlike a missing line or a missing argument.
    return true;
}

bool GameEngineCommand::Check(const char* commandLine, String& problem)
{
    // Example: "LoadScript" alone has one word, so the loop hits the argument test and returns
    // false with "needs an argument: LoadScript <script>".
    problem.clear();
    const DCArray<String> words = CommandWords(commandLine ? commandLine : "");
    if (words.mSize == 0)
        return true;
    for (const CommandName& command : kCommandNames) {
        if (words[0] != command.mpName)
            continue;
        if (command.mpArgument && words.mSize < 2) {
            problem = String("Start-up command \"") + command.mpName + "\" needs an argument: " + command.mpName + " " +
                      command.mpArgument;
            return false;
        }
        return true;
    }
    problem = String("Unknown start-up command \"") + words[0] + "\" (the commands are " + CommandList() + ")";
    return false;
}

// Takes no argument; extra words are ignored, not refused.
bool Cmd_GameEngineRun::Execute(DCArray<String>&)
{
    GameEngineLifecycle::Run(nullptr);
    return true;
}

bool Cmd_LoadScript::Execute(DCArray<String>& arguments)
{
    const String* script = RequiredArgument(arguments, "LoadScript");
    if (!script)
        return false;
    ScriptManager::Load(*script, false);
    GameEngineLifecycle::Run(nullptr);
    return true;
}

bool Cmd_SetLanguageDatabase::Execute(DCArray<String>& arguments)
{
    const String* name = RequiredArgument(arguments, "SetLanguageDatabase");
    if (!name)
        return false;
    // Called with the name as a value: no text of the command line is ever compiled.
    lua_State* L = ScriptManager::smpExecutingThread && ScriptManager::smpExecutingState
                       ? ScriptManager::smpExecutingState
                       : ScriptManager::GetState();
    // Two slots are needed, one for the function and one for the name. This case still returns
    // true, so the caller sees success although nothing was set.
    if (!L || !lua_checkstack(L, 2)) {
        ConsoleBase::Log(0) << "SetLanguageDatabase: the script state is not running; \"" << *name
                            << "\" was not set\n";
        return true;
    }
    // Saved so that lua_settop below drops whatever PushFunction and the call leave on the stack,
    // whether the call succeeds or not.
    const int top = lua_gettop(L);
    int index = 0;
    if (ScriptManager::PushFunction(L, "LanguageSetDatabase", index)) {
        lua_pushlstring(L, name->data(), name->size());
        // The engine's own function is a C function, of which no script thread can be made: it is
        // called directly. A script's replacement runs as a thread.
        if (!lua_iscfunction(L, index)) {
            ScriptManager::Execute(L, index);
        } else if (const char* error = ScriptManager::ExecuteNoThread(L, index)) {
            ConsoleBase::Log(0, "ScriptError") << "SetLanguageDatabase: " << error << "\n";
        }
    }
    lua_settop(L, top);
    return true;
}
