#include "lifecycle/GameEngineCommand.h"

#include "core/debug/ConsoleBase.h"
#include "engine/GameEngine.h"
#include "lifecycle/GameEngineLifecycle.h"
#include "scripting/ScriptManager.h"

#include "lua.h"

namespace {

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

LinkedListBase<CommandBuilder, 0> sCommandBuilderList;

// The first argument of a command that needs one; null, with a console line, when there is none.
const String* RequiredArgument(const DCArray<String>& arguments, const char* command)
{
    if (arguments.mSize > 0)
        return &arguments[0];
    ConsoleBase::Log(0) << "Start-up command \"" << command << "\" needs an argument; nothing was run\n";
    return nullptr;
}

}  // namespace

void GameEngineCommand::Initilaize()
{
    sCommandBuilderList.push_back(new CommandBuilder_Typed<Cmd_GameEngineRun>("Run"));
    sCommandBuilderList.push_back(new CommandBuilder_Typed<Cmd_LoadScript>("LoadScript"));
    sCommandBuilderList.push_back(new CommandBuilder_Typed<Cmd_SetLanguageDatabase>("SetLanguageDatabase"));
}

void GameEngineCommand::Shutdown() { sCommandBuilderList.clear_and_delete(); }

bool GameEngineCommand::Execute(const char* commandLine, DCArray<String>& results)
{
    results.Clear();
    if (!commandLine || !*commandLine)
        return false;
    DCArray<String> words;
    StringUtils::Tokenize(String(commandLine), words, nullptr);
    if (words.mSize == 0) {
        ConsoleBase::Log(0) << "The start-up command line holds no command\n";
        return false;
    }
    for (int i = 0; i < words.mSize; ++i)
        words[i].ForwardToBackSlashes();

    for (CommandBuilder* builder : sCommandBuilderList) {
        if (builder->GetCommandName() != words[0])
            continue;
        DCArray<String> arguments;
        for (int i = 1; i < words.mSize; ++i)
            arguments.Push_Back(words[i]);
        GameEngineCommand* command = builder->Construct();
        const bool result = command->Execute(arguments);
        results = command->mOutput;
        delete command;
        return result;
    }
    return true;
}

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
    if (!L || !lua_checkstack(L, 2)) {
        ConsoleBase::Log(0) << "SetLanguageDatabase: the script state is not running; \"" << *name
                            << "\" was not set\n";
        return true;
    }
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
