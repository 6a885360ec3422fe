// vyx_luaL_loadfile: enciphered scripts, the plain second attempt, precompiled chunks from our
// luac and Debian's, require, and bad input.  The ".lenc" fixtures come from
// tools/fixtures/make_lua_fixtures.py (the cipher modelled independently of Blowfish.cpp).
#include "scripting/LuaTestHelpers.h"
#include "scripting/ScriptHostTestHelpers.h"

#include <cstdio>
#include <cstdlib>
#include <random>
#include <unistd.h>

#include "lauxlib.h"

using zqtest::RunLua;
using zqtest::ScriptHostTest;

namespace {

// Runs luaL_loadfile on `name` and calls the chunk: its first result, or "error: " and the
// message, or "load: " and the loader's message.
std::string LoadAndRun(lua_State* L, const char* name)
{
    const int top = lua_gettop(L);
    std::string out;
    if (luaL_loadfile(L, name) != 0)
        out = std::string("load: ") + lua_tostring(L, -1);
    else if (lua_pcall(L, 0, 1, 0) != 0)
        out = std::string("error: ") + lua_tostring(L, -1);
    else
        out = lua_isnil(L, -1) ? "nil" : lua_tostring(L, -1) ? lua_tostring(L, -1) : "?";
    EXPECT_EQ(top, lua_gettop(L) - 1);
    lua_settop(L, top);
    return out;
}

// Compiles `source` with a luac program; the chunk's bytes.
std::string Compile(const char* luac, const std::string& source)
{
    char folder[] = "/tmp/zq_luacXXXXXX";
    if (!mkdtemp(folder))
        return std::string();
    const std::string in = std::string(folder) + "/in.lua", out = std::string(folder) + "/out.luac";
    {
        std::ofstream(in) << source;
    }
    const std::string command = std::string(luac) + " -s -o " + out + " " + in;
    std::string bytes;
    if (std::system(command.c_str()) == 0) {
        std::ifstream file(out, std::ios::binary);
        std::ostringstream data;
        data << file.rdbuf();
        bytes = data.str();
    }
    std::remove(in.c_str());
    std::remove(out.c_str());
    rmdir(folder);
    return bytes;
}

class ScriptLoaderTest : public ScriptHostTest {
protected:
    void SetUp() override
    {
        ScriptHostTest::SetUp();
        ScriptManager::Initialize();
        ASSERT_NE(nullptr, State());
    }
};

TEST_F(ScriptLoaderTest, EncipheredScriptsAreDecipheredOverWholeBlocks)
{
    // 13 bytes: the first 8 deciphered, the last 5 passed as stored.
    AddFixture("thirteen.lenc");
    EXPECT_EQ("12345", LoadAndRun(State(), "thirteen.lua"));
    // The chunk is named by the bare name, in Lua's form for text chunks.
    AddFixture("line3.lenc");
    EXPECT_EQ("error: [string \"line3.lua\"]:3: attempt to perform arithmetic on a nil value",
              LoadAndRun(State(), "line3.lua"));
    EXPECT_FALSE(Thread::IsTempBufferLocked());
}

TEST_F(ScriptLoaderTest, ThePlainNameIsTheSecondAttempt)
{
    AddFile("plain.lua", "return 'plain'");
    EXPECT_EQ("plain", LoadAndRun(State(), "plain.lua"));
    // The enciphered file wins over the plain one.
    AddFile("thirteen.lua", "return 'plain'");
    AddFixture("thirteen.lenc");
    EXPECT_EQ("12345", LoadAndRun(State(), "thirteen.lua"));
    // A name whose own extension is "lenc" is deciphered.
    EXPECT_EQ("12345", LoadAndRun(State(), "thirteen.lenc"));
    EXPECT_EQ("load: cannot read missing.lua: No such file or directory", LoadAndRun(State(), "missing.lua"));
}

TEST_F(ScriptLoaderTest, LargeScriptsAndALockedTemporaryBufferUseTheHeap)
{
    std::string big = "local t = {}\n";
    while (big.size() < size_t(Thread::kTempBufferSize) + 100)
        big += "t[#t + 1] = 'padding padding padding padding'\n";
    big += "return #t";
    AddFile("big.lua", big);
    const std::string count = LoadAndRun(State(), "big.lua");
    EXPECT_GT(std::atoi(count.c_str()), 30000) << count;

    AddFile("small.lua", "return 'small'");
    Thread::LockTempBuffer();
    EXPECT_EQ("small", LoadAndRun(State(), "small.lua"));
    EXPECT_TRUE(Thread::IsTempBufferLocked());  // still the other user's
    Thread::ReleaseTempBuffer();
}

TEST_F(ScriptLoaderTest, PrecompiledChunks)
{
    const char* source = "local function twice(x) return x * 2 end return twice(21) .. ''";
    const std::string ours = Compile(ZQ_LUAC_BIN, source);
    ASSERT_FALSE(ours.empty());
    AddFile("compiled.lua", ours);
    EXPECT_EQ("42", LoadAndRun(State(), "compiled.lua"));

    // Debian's luac writes double numbers: the header says so and the chunk is refused.
    const std::string debian = Compile("/usr/bin/luac5.1", source);
    ASSERT_FALSE(debian.empty()) << "Debian's luac5.1 is missing (tools/ci/install-deps.sh installs lua5.1)";
    AddFile("debian.lua", debian);
    EXPECT_EQ("load: debian.lua: bad header in precompiled chunk", LoadAndRun(State(), "debian.lua"));

    AddFile("cut.lua", ours.substr(0, ours.size() / 2));
    EXPECT_EQ("load: cut.lua: unexpected end in precompiled chunk", LoadAndRun(State(), "cut.lua"));

    mEntries.mEntries.clear();
    EXPECT_FALSE(ScriptManager::DoLoad("debian.lua"));
    EXPECT_EQ(1u, mEntries.With("DoLoad:\"debian.lua\" failed to load.").size());
}

TEST_F(ScriptLoaderTest, BadEncipheredFilesFailWithALine)
{
    struct Case {
        const char* fixture;
        const char* name;
        const char* result;
    } cases[] = {
        {"empty.lenc", "empty.lua", "nil"},  // an empty chunk is a valid script that does nothing
        {"truncated.lenc", "truncated.lua", "load: [string \"truncated.lua\"]:1: unfinished string near"},
        {"random.lenc", "random.lua", "load: [string \"random.lua\"]:1:"},
    };
    for (const Case& c : cases) {
        AddFixture(c.fixture);
        const std::string result = LoadAndRun(State(), c.name);
        EXPECT_EQ(0u, result.find(c.result)) << c.name << ": " << result;
        mEntries.mEntries.clear();
        ScriptManager::DoLoad(c.name);
        EXPECT_EQ(std::string(c.result) == "nil" ? 0u : 1u,
                  mEntries.With(std::string("DoLoad:\"") + c.name + "\" failed to load.").size())
            << c.name;
    }
}

TEST_F(ScriptLoaderTest, RequireDofileAndLoadfileReadThroughTheEngine)
{
    AddFixture("module.lenc");
    EXPECT_EQ("42", RunLua(State(), "return require('module').value"));
    EXPECT_EQ("42", RunLua(State(), "return dofile('module.lua').value"));
    EXPECT_EQ("function", RunLua(State(), "return type(loadfile('module'))"));
    EXPECT_EQ("error: error loading module 'nomod' from file 'nomod':\n\tcannot read nomod: No such file or directory",
              RunLua(State(), "return require('nomod')"));
    // Only the preload table and the engine's loader are asked.
    EXPECT_EQ("2", RunLua(State(), "return #package.loaders"));
    EXPECT_EQ("pre", RunLua(State(), "package.preload.p = function() return 'pre' end return require('p')"));
}

// Text chunks with random bytes changed: each loads or fails with a message, and what loads
// runs until a count hook stops it.  ASan watches the parser and the interpreter.
int StopRunaway(lua_State* L) { return luaL_error(L, "too long"); }

void CountHook(lua_State* L, lua_Debug*) { StopRunaway(L); }

TEST_F(ScriptLoaderTest, MutatedTextChunksNeverCrash)
{
    const std::string original =
        "local t = { 1, 2, 3, name = 'x' }\n"
        "local function f(a, ...) local s = 0 for i = 1, select('#', ...) do s = s + (select(i, ...)) end\n"
        "  return a .. s end\n"
        "for k, v in pairs(t) do t[k] = tostring(v) .. f('p', 1, 2) end\n"
        "while #t < 10 do t[#t + 1] = string.rep('ab', 3):gsub('a', '%%0') end\n"
        "return table.concat(t, ',')\n";
    std::mt19937 random(1313);
    lua_State* L = State();
    int loaded = 0;
    for (int round = 0; round < 400; ++round) {
        std::string text = original;
        const int changes = 1 + int(random() % 4);
        for (int c = 0; c < changes; ++c)
            text[random() % text.size()] = char(random() % 256);
        AddFile("mutant.lua", text);
        const int top = lua_gettop(L);
        if (luaL_loadfile(L, "mutant.lua") == 0) {
            ++loaded;
            lua_sethook(L, CountHook, LUA_MASKCOUNT, 100000);
            lua_pcall(L, 0, 0, 0);
            lua_sethook(L, nullptr, 0, 0);
        }
        lua_settop(L, top);
    }
    EXPECT_GT(loaded, 0);
    AddFile("mutant.lua", original);
    EXPECT_EQ(0u, LoadAndRun(L, "mutant.lua").find("1p3,2p3,3p3,%0b%0b%0b,"));
}

}  // namespace
