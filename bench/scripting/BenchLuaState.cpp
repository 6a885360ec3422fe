// Script workloads (recursive calls, table churn, string building with fractional numbers,
// closures, binary trees, coroutine switches) on three Lua states in one run: the engine's
// (patched float build, LuaReallocFunc over the Lua region), the same build with plain realloc,
// and Debian's liblua5.1 (double numbers, stock code) loaded with dlopen.  Compare each
// workload's times across the three (tools/bench/bench_compare.py pairs them).
//
// Debian's library exports the same C names as our build, so it is opened with RTLD_DEEPBIND
// (its calls bind to itself); AddressSanitizer refuses that flag, so the sanitizer build (whose
// benchmark run only proves the program works) leaves that state out.
#include <benchmark/benchmark.h>

#include <dlfcn.h>

#include <cstdlib>

#include "scripting/LuaHeap.h"

#include "lauxlib.h"
#include "lua.h"
#include "lualib.h"

namespace {

const char* const kFib = "local function fib(n) if n < 2 then return n end return fib(n - 1) + fib(n - 2) end "
                         "return fib(20)";
const char* const kTables = "for i = 1, 2000 do local t = { i, i + 1, x = i, y = 'k' } t[#t + 1] = { t } end";
const char* const kStrings = "local parts = {} for i = 1, 500 do parts[#parts + 1] = 'item' .. i .. ':' .. (i / 4) end "
                             "return table.concat(parts, ',')";
const char* const kClosures = "local function adder(k) return function(x) return x + k end end local s = 0 "
                              "for i = 1, 2000 do local f = adder(i) s = f(s) % 1000 end return s";
const char* const kBinaryTrees = "local function make(d) if d == 0 then return {} end "
                                 "return { make(d - 1), make(d - 1) } end "
                                 "local function check(t) if not t[1] then return 1 end "
                                 "return 1 + check(t[1]) + check(t[2]) end "
                                 "local n = 0 for i = 1, 4 do n = n + check(make(10)) end return n";
const char* const kCoroutines = "local co = coroutine.wrap(function() while true do coroutine.yield() end end) "
                                "for i = 1, 2000 do co() end";

// The API a workload needs, from our build or from a library opened at run time.
struct LuaApi {
    lua_State* (*mNewState)();
    void (*mOpenLibs)(lua_State*);
    int (*mLoadString)(lua_State*, const char*);
    void (*mPushValue)(lua_State*, int);
    int (*mPCall)(lua_State*, int, int, int);
    void (*mSetTop)(lua_State*, int);
    void (*mClose)(lua_State*);
};

void* PlainRealloc(void*, void* block, size_t, size_t newSize)
{
    if (newSize == 0) {
        std::free(block);
        return nullptr;
    }
    return std::realloc(block, newSize);
}

lua_State* EngineState()
{
    LuaHeap::Get().Initialize();
    return lua_newstate(LuaReallocFunc, nullptr);
}

lua_State* PlainState() { return lua_newstate(PlainRealloc, nullptr); }

const LuaApi kEngine = {EngineState, luaL_openlibs, luaL_loadstring, lua_pushvalue, lua_pcall, lua_settop, lua_close};
const LuaApi kPlain = {PlainState, luaL_openlibs, luaL_loadstring, lua_pushvalue, lua_pcall, lua_settop, lua_close};

#if !defined(ZQ_BENCH_CHECK_RUN)
template <class F>
bool Resolve(void* library, const char* name, F& out)
{
    out = reinterpret_cast<F>(dlsym(library, name));
    return out != nullptr;
}

const LuaApi* DebianApi()
{
    static LuaApi api;
    static const bool ok = [] {
        void* library = dlopen("liblua5.1.so.0", RTLD_NOW | RTLD_LOCAL | RTLD_DEEPBIND);
        return library && Resolve(library, "luaL_newstate", api.mNewState) &&
               Resolve(library, "luaL_openlibs", api.mOpenLibs) &&
               Resolve(library, "luaL_loadstring", api.mLoadString) &&
               Resolve(library, "lua_pushvalue", api.mPushValue) && Resolve(library, "lua_pcall", api.mPCall) &&
               Resolve(library, "lua_settop", api.mSetTop) && Resolve(library, "lua_close", api.mClose);
    }();
    return ok ? &api : nullptr;
}
#endif

void Run(benchmark::State& state, const LuaApi* api, const char* chunk)
{
    if (!api) {
        state.SkipWithError("liblua5.1.so.0 could not be opened (tools/ci/install-deps.sh installs liblua5.1-0)");
        return;
    }
    lua_State* L = api->mNewState();
    api->mOpenLibs(L);
    if (api->mLoadString(L, chunk) != 0) {
        state.SkipWithError("the chunk does not compile");
        api->mClose(L);
        return;
    }
    for (auto _ : state) {
        api->mPushValue(L, 1);
        if (api->mPCall(L, 0, 0, 0) != 0) {
            state.SkipWithError("the chunk failed");
            break;
        }
    }
    api->mClose(L);
}

void Register(const char* workload, const char* chunk)
{
    benchmark::RegisterBenchmark((std::string(workload) + "/engine").c_str(), Run, &kEngine, chunk);
    benchmark::RegisterBenchmark((std::string(workload) + "/plain_realloc").c_str(), Run, &kPlain, chunk);
#if !defined(ZQ_BENCH_CHECK_RUN)
    benchmark::RegisterBenchmark((std::string(workload) + "/debian_liblua5.1").c_str(), Run, DebianApi(), chunk);
#endif
}

const int kRegistered = [] {
    Register("Fib", kFib);
    Register("TableChurn", kTables);
    Register("StringBuilding", kStrings);
    Register("Closures", kClosures);
    Register("BinaryTrees", kBinaryTrees);
    Register("CoroutineSwitches", kCoroutines);
    return 0;
}();

}  // namespace
