#pragma once
// The fixture of the script function tests: the Lua host started with every script function of
// script_api/, the engine's classes and a fresh object cache, and the recorded console.  Calls
// run from the main state (outside any script thread) unless a test starts a thread.

#include "scripting/LuaTestHelpers.h"
#include "scripting/ScriptCacheTestHelpers.h"

#include "core/thread/Thread.h"

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace zqtest {

// One row of tests/data/script_api/functions.txt.
struct ScriptFunctionRow {
    std::string mName;
    std::string mCollection;
    bool mbKeeps;
};

// Every row of the list, in its order; a malformed line fails the test that reads it.
inline std::vector<ScriptFunctionRow> ReadScriptFunctionRows()
{
    std::vector<ScriptFunctionRow> rows;
    std::ifstream in(std::string(ZQ_TEST_DATA_DIR) + "/script_api/functions.txt");
    EXPECT_TRUE(in) << "tests/data/script_api/functions.txt";
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#')
            continue;
        std::istringstream fields(line);
        ScriptFunctionRow row;
        std::string keeps, rest;
        if (!std::getline(fields, row.mName, '\t') || !std::getline(fields, row.mCollection, '\t') ||
            !std::getline(fields, keeps, '\t') || std::getline(fields, rest) || (keeps != "keeps" && keeps != "-")) {
            ADD_FAILURE() << "malformed row: " << line;
            continue;
        }
        row.mbKeeps = keeps == "keeps";
        rows.push_back(row);
    }
    return rows;
}

class ScriptApiTest : public ScriptCacheTest {
protected:
    void SetUp() override
    {
        ScriptCacheTest::SetUp();
        Thread::GetTempBuffer();  // made once the engine runs: the waits yield only with it
    }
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
