// Two costs of the script bridge against the obvious alternative, in one run on the engine's Lua
// state:
//   Vector3RoundTrip/*   a vector pushed as a table and read back: through the interned key
//                        references (PushVector3, PopVector3) against lua_setfield and
//                        lua_getfield with literal keys (each hashes the key text again)
//   Call/*               a Lua function run to completion: as a script thread (CreateThread:
//                        a coroutine and a script object, destroyed after) against a plain pcall
#include <benchmark/benchmark.h>

#include "core/math/Vector.h"
#include "scripting/ScriptManager.h"
#include "scripting/ScriptObject.h"

#include "lauxlib.h"
#include "lua.h"

namespace {

lua_State* StartedState()
{
    if (!ScriptManager::GetState())
        ScriptManager::Initialize();
    return ScriptManager::GetState();
}

void Vector3Interned(benchmark::State& state)
{
    lua_State* L = StartedState();
    Vector3 value(1.0f, 2.0f, 3.0f);
    Vector3 back;
    for (auto _ : state) {
        ScriptManager::PushVector3(L, value);
        ScriptManager::PopVector3(L, -1, back);
        lua_settop(L, 0);
        value.x += 1.0f;
    }
    benchmark::DoNotOptimize(back);
}

void Vector3LiteralKeys(benchmark::State& state)
{
    lua_State* L = StartedState();
    Vector3 value(1.0f, 2.0f, 3.0f);
    Vector3 back;
    for (auto _ : state) {
        lua_createtable(L, 0, 3);
        lua_pushnumber(L, value.x);
        lua_setfield(L, -2, "x");
        lua_pushnumber(L, value.y);
        lua_setfield(L, -2, "y");
        lua_pushnumber(L, value.z);
        lua_setfield(L, -2, "z");
        lua_getfield(L, -1, "x");
        back.x = float(lua_tonumber(L, -1));
        lua_getfield(L, -2, "y");
        back.y = float(lua_tonumber(L, -1));
        lua_getfield(L, -3, "z");
        back.z = float(lua_tonumber(L, -1));
        lua_settop(L, 0);
        value.x += 1.0f;
    }
    benchmark::DoNotOptimize(back);
}

const char* const kBody = "local function f(a) local s = 0 for i = 1, 10 do s = s + a * i end return s end return f";

// The function of kBody on top of the stack.
void PushBody(lua_State* L)
{
    luaL_loadstring(L, kBody);
    lua_call(L, 0, 1);
}

void CallAsThread(benchmark::State& state)
{
    lua_State* L = StartedState();
    PushBody(L);
    for (auto _ : state) {
        lua_pushvalue(L, 1);
        lua_pushnumber(L, 2.0f);
        Ptr<ScriptObject> thread = ScriptManager::CreateThread(L, 2, false);
        ScriptObject* dead = thread.Get();
        thread = nullptr;
        ScriptManager::DestroyThread(dead);
        lua_settop(L, 1);
    }
    lua_settop(L, 0);
}

void CallAsPcall(benchmark::State& state)
{
    lua_State* L = StartedState();
    PushBody(L);
    for (auto _ : state) {
        lua_pushvalue(L, 1);
        lua_pushnumber(L, 2.0f);
        lua_pcall(L, 1, LUA_MULTRET, 0);
        lua_settop(L, 1);
    }
    lua_settop(L, 0);
}

BENCHMARK(Vector3Interned)->Name("Vector3RoundTrip/interned_refs");
BENCHMARK(Vector3LiteralKeys)->Name("Vector3RoundTrip/setfield_literal_keys");
BENCHMARK(CallAsThread)->Name("Call/CreateThread");
BENCHMARK(CallAsPcall)->Name("Call/pcall");

}  // namespace
