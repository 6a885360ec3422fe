#pragma once
// The engine's Lua state as the Lua targets run it: started afresh for each input (so an input
// reproduces alone), with what reaches outside the process taken away (files through io, the
// programs, exits, renames, removals, locale and environment of os, native libraries, and the
// debug hooks, which would lift the budget), from the globals and from the modules require hands
// out (package.loaded) alike, and checked taken, and with a budget: past kMaxInstructions
// instructions or kMaxSeconds of running, the running chunk gets a Lua error at its next
// instruction count; Lua's blocks outside its region stop at kMaxMainHeapBytes, after which it
// reports that it has no memory. Everything else is the state the game's scripts get.

#include <chrono>
#include <cstdlib>

#include "core/memory/MacHeap.h"
#include "scripting/LuaHeap.h"
#include "scripting/ScriptManager.h"

#include "lauxlib.h"
#include "lua.h"

namespace zqfuzz::lua {

constexpr long kMaxInstructions = 2000000;
constexpr double kMaxSeconds = 2.0;
constexpr long kMaxMainHeapBytes = 64L << 20;
constexpr int kHookEvery = 1000;

struct Budget {
    long mInstructions = 0;
    std::chrono::steady_clock::time_point mStart;
};

inline Budget& GetBudget()
{
    static Budget budget;
    return budget;
}

// A fresh budget for what runs next.
inline void Refill()
{
    GetBudget().mInstructions = 0;
    GetBudget().mStart = std::chrono::steady_clock::now();
}

inline void Spend(lua_State* L, lua_Debug*)
{
    Budget& budget = GetBudget();
    budget.mInstructions += kHookEvery;
    const std::chrono::duration<double> spent = std::chrono::steady_clock::now() - budget.mStart;
    if (budget.mInstructions > kMaxInstructions || spent.count() > kMaxSeconds)
        luaL_error(L, "fuzz: the chunk ran past its budget");
}

inline void* CappedMainAlloc(long bytes)
{
    if (bytes < 0 || bytes > kMaxMainHeapBytes - ScriptManager::sLuaInMainHeap)
        return nullptr;
    return MacHeap::Alloc(HeapType(0), bytes);
}

// Takes the outside world away from the state just started and sets the budget's hook (threads
// made later copy it).
inline void Confine(lua_State* L)
{
    // The os and debug tables are the ones package.loaded holds too; io goes from both places.
    static const char* const kConfine =
        "io = nil package.loaded.io = nil "
        "for _, name in ipairs({'execute', 'exit', 'remove', 'rename', 'tmpname', 'getenv', 'setlocale'}) do "
        "  os[name] = nil end "
        "debug.sethook = nil debug.gethook = nil "
        "package.loadlib = nil";
    // What a chunk could still reach, by name or through require: nothing of it may be left.
    static const char* const kCheck =
        "local reach = {io, package.loaded.io, package.loadlib, debug.sethook, package.loaded.debug.sethook} "
        "for _, name in ipairs({'execute', 'exit', 'remove', 'rename', 'tmpname', 'getenv', 'setlocale'}) do "
        "  reach[#reach + 1] = os[name] reach[#reach + 1] = package.loaded.os[name] end "
        "local found, io = pcall(require, 'io') "
        "return next(reach) == nil and not (found and io)";
    const int top = lua_gettop(L);
    if (luaL_loadstring(L, kConfine) != 0 || lua_pcall(L, 0, 0, 0) != 0)
        abort();  // a state that cannot be confined must not run anything
    if (luaL_loadstring(L, kCheck) != 0 || lua_pcall(L, 0, 1, 0) != 0 || !lua_toboolean(L, -1))
        abort();
    lua_settop(L, top);
    lua_sethook(L, &Spend, LUA_MASKCOUNT, kHookEvery);
    Refill();
}

// (Re)starts the engine's state, confined.
inline lua_State* Start()
{
    static const bool capped = (LuaHeap::SetMainAlloc(&CappedMainAlloc), true);
    (void)capped;
    ScriptManager::Initialize();
    lua_State* L = ScriptManager::GetState();
    if (L)
        Confine(L);
    return L;
}

}  // namespace zqfuzz::lua
