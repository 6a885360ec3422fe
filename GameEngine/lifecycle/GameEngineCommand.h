#pragma once
// Start-up commands: the command line given to the engine names one command and its arguments.
// The first word picks the command by its exact name (case counts); the other words are its
// arguments. Words are split at blanks, tabs and line ends, a word in double or single quotes
// stays one word without its quotes, and every '/' becomes '\'.
//
//   Run                          the engine's own loop (GameEngineLifecycle::Run), until quitting
//   LoadScript <script>          loads the script at the next script update, then the loop
//   SetLanguageDatabase <name>   calls the script function LanguageSetDatabase with the name
//
// A first word that names no command runs nothing and succeeds, with a console line naming it; a
// command line that is null, empty or only separators, and a command missing its argument, fail.
// The argument reaches LanguageSetDatabase as a Lua string, whatever it holds. Check tells a host
// before start-up whether a command line names a command with what it needs.
//
// "Run" and "LoadScript" enter the engine's loop (GameEngineLifecycle::Run): under a host that
// runs the frames itself (the application shell) that loop is the host's, and the command returns
// at once (Application.h).
//
// Commands are made on demand by named builders, kept in a list from GameEngineLifecycle::Initialize
// (Initilaize) to GameEngineLifecycle::Shutdown (Shutdown). Main thread only.

#include "core/containers/DCArray.h"
#include "core/containers/LinkedListBase.h"
#include "core/text/String.h"

class GameEngineCommand : public ListNode<GameEngineCommand, 0> {
public:
    GameEngineCommand() = default;
    GameEngineCommand(const GameEngineCommand&) = delete;
    GameEngineCommand& operator=(const GameEngineCommand&) = delete;
    virtual ~GameEngineCommand() = default;

    virtual bool Execute(DCArray<String>& arguments) = 0;

    // Makes the three builders ("Run", "LoadScript", "SetLanguageDatabase", in that order).
    static void Initilaize();
    // Deletes the builders, head first.
    static void Shutdown();
    // Runs the command line; results receives the command's output (emptied first).
    static bool Execute(const char* commandLine, DCArray<String>& results);
    // Whether the command line's first word names a command and the command has its argument,
    // without running anything (no builder need exist); a line without words passes, as it names
    // nothing to run. When it fails, problem says why in a line for the person who typed it.
    static bool Check(const char* commandLine, String& problem);

    int mReserved = 0;
    DCArray<String> mOutput;
};

class Cmd_GameEngineRun : public GameEngineCommand {
public:
    bool Execute(DCArray<String>& arguments) override;
};

class Cmd_LoadScript : public GameEngineCommand {
public:
    bool Execute(DCArray<String>& arguments) override;
};

class Cmd_SetLanguageDatabase : public GameEngineCommand {
public:
    bool Execute(DCArray<String>& arguments) override;
};
