#pragma once
// The fixture of the script function tests: the Lua host started with every script function of
// script_api/, the engine's classes and a fresh object cache, and the recorded console.  Calls
// run from the main state (outside any script thread) unless a test starts a thread.

#include "scripting/LuaTestHelpers.h"
#include "scripting/ScriptCacheTestHelpers.h"

#include <string>
#include <vector>

namespace zqtest {

class ScriptApiTest : public ScriptCacheTest {
protected:
    // Runs `code` under pcall and leaves what it returned on the stack (above the top it found);
    // the number of values, or -1 after a failure naming the code and Lua's message.
    int Call(const std::string& code)
    {
        lua_State* L = State();
        const int top = lua_gettop(L);
        if (luaL_loadstring(L, code.c_str()) != 0 || lua_pcall(L, 0, LUA_MULTRET, 0) != 0) {
            mError = lua_tostring(L, -1) ? lua_tostring(L, -1) : "?";
            lua_settop(L, top);
            return -1;
        }
        mError.clear();
        return lua_gettop(L) - top;
    }
    // Runs `code` and answers its results as tostring writes them, joined by ",".
    std::string Run(const std::string& code) { return RunLua(State(), code.c_str()); }
    // The console lines since the last Clear in a category ("" for none).
    std::vector<std::string> LinesIn(const std::string& category) const
    {
        std::vector<std::string> lines;
        for (const ConsoleEntry& entry : mEntries.mEntries)
            if (entry.mCategory == category)
                lines.push_back(entry.mText);
        return lines;
    }

    std::string mError;
};

}  // namespace zqtest
