#pragma once
// Calling a global script function with agents' tables as arguments, for the cursor's roll
// functions and the triggers' enter and exit functions. The function may delete the agents it is
// given (which destroys their script objects): nothing of the engine's side of an argument is
// held across the call, only the tables on the Lua stack.

class Agent;
class String;

// Calls the function with the tables of `first` and `second` (agents' script objects, made on
// first use as kind 6); a null agent is not passed. A missing function writes the host's
// "ScriptError" line; nothing happens without a Lua state.
void CallScriptFunctionWithAgents(const String& name, Agent* first, Agent* second);
