#pragma once
// Helpers of the scripting tests: running a chunk and reading its results as text.

#include <string>
#include <vector>

#include "core/containers/DCArray.h"
#include "core/text/String.h"

#include "lauxlib.h"
#include "lua.h"
#include "lualib.h"

namespace zqtest {

// Runs `code` on L and answers its results joined by "," as tostring writes them, or
// "error: " and the message.  The stack is left as it was.
inline std::string RunLua(lua_State* L, const char* code)
{
    const int top = lua_gettop(L);
    std::string out;
    if (luaL_loadstring(L, code) != 0 || lua_pcall(L, 0, LUA_MULTRET, 0) != 0) {
        out = std::string("error: ") + (lua_tostring(L, -1) ? lua_tostring(L, -1) : "?");
    } else {
        for (int i = top + 1; i <= lua_gettop(L); ++i) {
            lua_getglobal(L, "tostring");
            lua_pushvalue(L, i);
            lua_call(L, 1, 1);
            if (i > top + 1)
                out += ",";
            out += lua_tostring(L, -1);
            lua_pop(L, 1);
        }
    }
    lua_settop(L, top);
    return out;
}

// The texts of an array, for comparing with a list.
inline std::vector<std::string> Texts(const DCArray<String>& array)
{
    std::vector<std::string> texts;
    for (int i = 0; i < array.mSize; ++i)
        texts.push_back(array[i].c_str());
    return texts;
}

// A bare state with the standard libraries (the patched core, the system allocator).
class BareLuaState {
public:
    BareLuaState() : mL(luaL_newstate()) { luaL_openlibs(mL); }
    ~BareLuaState() { lua_close(mL); }
    BareLuaState(const BareLuaState&) = delete;
    BareLuaState& operator=(const BareLuaState&) = delete;
    operator lua_State*() const { return mL; }

private:
    lua_State* mL;
};

}  // namespace zqtest
