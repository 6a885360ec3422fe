// Three costs of the script functions against the obvious alternative, in one run on the engine's
// Lua state (each case a Lua loop of 1,000 calls, so the figures are per 1,000):
//   Math/*      VectorAdd and VectorDot, the native functions, against the same arithmetic written
//               in Lua on the same plain tables
//   Reading/*   a native function reading three numbers, or a vector, through the frame's readers
//               (ScriptCall: room on the stack, kinds checked, one truncation) against the same
//               function with raw lua_tonumber and lua_getfield
//   Threads/*   a script thread made and run (ThreadStart), resumed by the script update after a
//               Yield, and woken (ThreadWake) from its sleep, against coroutine.create and
//               coroutine.resume of a coroutine that yields
#include <benchmark/benchmark.h>

#include "core/thread/Thread.h"
#include "script_api/ScriptCall.h"
#include "scripting/ScriptManager.h"
#include "scripting/ScriptObject.h"
#include "support/BenchCheckRun.h"

#include "lauxlib.h"
#include "lua.h"

namespace {

const int kCalls = BenchSize(1000, 10);

// LayerSum(a, b, c), RawSum(a, b, c): the sum of three numbers.
int LayerSum(lua_State* L)
{
    ScriptCall call(L, "LayerSum");
    if (!call.HasRoom())
        return 0;
    const float sum = call.ReadNumber(1) + call.ReadNumber(2) + call.ReadNumber(3);
    call.Clear();
    return call.PushNumber(sum);
}

int RawSum(lua_State* L)
{
    const float sum = float(lua_tonumber(L, 1)) + float(lua_tonumber(L, 2)) + float(lua_tonumber(L, 3));
    lua_settop(L, 0);
    lua_pushnumber(L, sum);
    return 1;
}

// LayerLengthSq(v), RawLengthSq(v): v · v.
int LayerLengthSq(lua_State* L)
{
    ScriptCall call(L, "LayerLengthSq");
    if (!call.HasRoom())
        return 0;
    const Vector3 v = call.ReadVector(1);
    call.Clear();
    return call.PushNumber(Dot(v, v));
}

int RawLengthSq(lua_State* L)
{
    lua_getfield(L, 1, "x");
    lua_getfield(L, 1, "y");
    lua_getfield(L, 1, "z");
    const Vector3 v(float(lua_tonumber(L, -3)), float(lua_tonumber(L, -2)), float(lua_tonumber(L, -1)));
    lua_settop(L, 0);
    lua_pushnumber(L, Dot(v, v));
    return 1;
}

// The engine's state with every script function, on the engine's thread with its temporary
// buffer (waits and yields need it), for one benchmark; shut down after it.
class Host {
public:
    Host()
    {
        Thread::InitMainThread();
        Thread::GetTempBuffer();
        ScriptManager::Initialize();
        lua_State* L = ScriptManager::GetState();
        lua_register(L, "LayerSum", LayerSum);
        lua_register(L, "RawSum", RawSum);
        lua_register(L, "LayerLengthSq", LayerLengthSq);
        lua_register(L, "RawLengthSq", RawLengthSq);
    }
    ~Host() { ScriptManager::Shutdown(); }
    Host(const Host&) = delete;
    Host& operator=(const Host&) = delete;
    lua_State* State() const { return ScriptManager::GetState(); }
};

// A Lua function of the chunk, on top of the stack: the loop of one case.
void PushLoop(lua_State* L, const std::string& body)
{
    const std::string chunk = "local a, b = {x = 1, y = 2, z = 3}, {x = 0.5, y = -1, z = 4} "
                              "local function add(p, q) return {x = p.x + q.x, y = p.y + q.y, z = p.z + q.z} end "
                              "local function dot(p, q) return p.x * q.x + p.y * q.y + p.z * q.z end "
                              "return function() local r for i = 1, " +
                              std::to_string(kCalls) + " do " + body + " end return r end";
    if (luaL_loadstring(L, chunk.c_str()) != 0 || lua_pcall(L, 0, 1, 0) != 0)
        lua_pushnil(L);
}

void RunLoop(benchmark::State& state, const char* body)
{
    Host host;
    lua_State* L = host.State();
    PushLoop(L, body);
    if (!lua_isfunction(L, -1)) {
        state.SkipWithError("the loop does not compile");
        return;
    }
    for (auto _ : state) {
        lua_pushvalue(L, -1);
        lua_pcall(L, 0, 0, 0);
    }
    lua_settop(L, 0);
}

// Threads: a thread that yields at every turn, resumed by the script update; one that sleeps at
// every turn, woken by ThreadWake; made and run to its end.
void ThreadYieldResume(benchmark::State& state)
{
    Host host;
    lua_State* L = host.State();
    luaL_dostring(L, "spinner = ThreadStart(function() while true do Yield() end end)");
    for (auto _ : state) {
        for (int i = 0; i < kCalls; ++i)
            ScriptManager::UpdateThreads();
    }
    lua_settop(L, 0);
}

void ThreadSleepWake(benchmark::State& state)
{
    Host host;
    lua_State* L = host.State();
    luaL_dostring(L, "sleeper = ThreadStart(function() while true do ThreadSleep(GetCurrentThread()) Yield() end end)");
    PushLoop(L, "ThreadWake(sleeper)");
    for (auto _ : state) {
        lua_pushvalue(L, -1);
        lua_pcall(L, 0, 0, 0);
    }
    lua_settop(L, 0);
}

void ThreadStartToEnd(benchmark::State& state)
{
    Host host;
    lua_State* L = host.State();
    PushLoop(L, "ThreadStart(function() end)");
    for (auto _ : state) {
        lua_pushvalue(L, -1);
        lua_pcall(L, 0, 0, 0);
        ScriptManager::CleanUpThreads();
    }
    lua_settop(L, 0);
}

BENCHMARK_CAPTURE(RunLoop, VectorAddNative, "r = VectorAdd(a, b)")->Name("Math/VectorAdd/native");
BENCHMARK_CAPTURE(RunLoop, VectorAddLua, "r = add(a, b)")->Name("Math/VectorAdd/plain_lua");
BENCHMARK_CAPTURE(RunLoop, VectorDotNative, "r = VectorDot(a, b)")->Name("Math/VectorDot/native");
BENCHMARK_CAPTURE(RunLoop, VectorDotLua, "r = dot(a, b)")->Name("Math/VectorDot/plain_lua");
BENCHMARK_CAPTURE(RunLoop, NumbersLayer, "r = LayerSum(1, 2, i)")->Name("Reading/numbers/layer");
BENCHMARK_CAPTURE(RunLoop, NumbersRaw, "r = RawSum(1, 2, i)")->Name("Reading/numbers/raw_lua_to");
BENCHMARK_CAPTURE(RunLoop, VectorLayer, "r = LayerLengthSq(a)")->Name("Reading/vector/layer");
BENCHMARK_CAPTURE(RunLoop, VectorRaw, "r = RawLengthSq(a)")->Name("Reading/vector/raw_lua_to");
BENCHMARK(ThreadYieldResume)->Name("Threads/yield_resume/engine");
BENCHMARK_CAPTURE(RunLoop, YieldResumeLua,
                  "if not co then co = coroutine.create(function() while true do coroutine.yield() end end) end "
                  "coroutine.resume(co)")
    ->Name("Threads/yield_resume/coroutine");
BENCHMARK(ThreadSleepWake)->Name("Threads/sleep_wake/engine");
BENCHMARK(ThreadStartToEnd)->Name("Threads/start/engine");
BENCHMARK_CAPTURE(RunLoop, StartLua, "coroutine.resume(coroutine.create(function() end))")
    ->Name("Threads/start/coroutine");

}  // namespace
