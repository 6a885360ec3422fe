// The Lua state's life: start, the start-up chunks and globals, script files run by DoLoad,
// the system and project scripts, the per-frame step, "print", "error", the panic line and the
// script position.
#include "scripting/LuaTestHelpers.h"
#include "scripting/ScriptHostTestHelpers.h"

#include "core/text/Symbol.h"
#include "scripting/LuaFunctionRegistration.h"

#include "lauxlib.h"

#include <fstream>
#include <iterator>

using zqtest::RunLua;
using zqtest::ScriptHostTest;

namespace {

// The position text from the latest RecordPosition call, read by the position test.
std::string sLastPosition;

// A Lua C function that stores GetCurrentLine for the calling state and returns no values to the
// script.
int RecordPosition(lua_State* L)
{
    sLastPosition = ScriptManager::GetCurrentLine(L).c_str();
    return 0;
}
// Joins the debug collection at static initialisation, so a started state exposes it to scripts
// under that name, as pos.lua and co.lua call it.
const LuaFunctionRegObject sRecordPosition(gLuaCollectionLuaDebug, RecordPosition, "RecordPosition");

// Counts calls of the input collection's InputMapperDeactivateAll; the shutdown test resets it and
// expects exactly one call.
int sDeactivations = 0;
int InputMapperDeactivateAll(lua_State*)
{
    ++sDeactivations;
    return 0;
}
const LuaFunctionRegObject sDeactivateAll(gLuaCollectionLuaInput, InputMapperDeactivateAll, "InputMapperDeactivateAll");

class ScriptManagerTest : public ScriptHostTest {
protected:
    // A member so that the engine objects exist before SetUp; SetProjectScript reads its live
    // preferences.
    zqtest::EngineRecord mRecord;
};

TEST_F(ScriptManagerTest, AFreshStateHasTheEnginesGlobals)
{
    ScriptManager::Initialize();
    lua_State* L = State();
    ASSERT_NE(nullptr, L);
    // Five helper functions exist; _wkbCollectGlobals is true in a fresh state, while loaded and
    // sceneOpenedFromTool start false.
    EXPECT_EQ("function,function,function,function,function,true,false,false",
              RunLua(L, "return type(wkCreateCoroutine), type(wkResumeCoroutine), type(wkSetErrorOnGlobalCreation), "
                        "type(wkDoSystemFile), type(wkFixupLua50Script), _wkbCollectGlobals, loaded, "
                        "sceneOpenedFromTool"));
    // The Lua 5.0 form "for k, v in t" is rewritten to call pairs( t ), with spaces inside the
    // parentheses.
    EXPECT_EQ("for k, v in pairs( list.items ) do x() end",
              RunLua(L, "return wkFixupLua50Script('for k, v in list.items do x() end')"));
    // Resuming yields the success flag and then the function's result: 6 + 1 gives "true,7".
    EXPECT_EQ("true,7", RunLua(L, "return wkResumeCoroutine(wkCreateCoroutine(function(a) return a + 1 end), 6)"));
    // The metatables and their entries.
    EXPECT_EQ("function,function,function,function",
              RunLua(L, "local r = debug.getregistry() return type(r.GarbageCollectedScriptObjectMetaTable.__gc), "
                        "type(r.SymbolMetaTable.__eq), type(r.PropertySetMetaTable.__index), "
                        "type(r.PropertySetMetaTable.__newindex)"));
    // References live in the globals table: the interned key names the script object entry.
    lua_rawgeti(L, LUA_GLOBALSINDEX, ScriptManager::GetKeyRef(ScriptManager::eKey_ScriptObject));
    EXPECT_STREQ("__ScriptObject", lua_tostring(L, -1));
    // The z reference also indexes the globals table, here holding the string "z".
    lua_rawgeti(L, LUA_GLOBALSINDEX, ScriptManager::GetRefZ());
    EXPECT_STREQ("z", lua_tostring(L, -1));
    lua_pop(L, 2);
    EXPECT_EQ(0, lua_gettop(L));
}

TEST_F(ScriptManagerTest, PrintAndErrorWriteToTheConsole)
{
    ScriptManager::Initialize();
    // print joins its arguments with no separator, giving "1aniltrue"; neither error call stops
    // the chunk, since it still returns "after".
    EXPECT_EQ("after", RunLua(State(), "print(1, 'a', nil, true) error('boom', 2) error(5, 'second') "
                                       "_ALERT('alert') return 'after'"));
    struct Case {
        const char* text;
        const char* category;
    } cases[] = {
        {"1aniltrue", "ScriptOutput"}, {"boom", "ScriptError"}, {"second", "ScriptError"}, {"alert", "ScriptError"}};
    for (const Case& c : cases) {
        auto lines = mEntries.With(c.text);
        ASSERT_EQ(1u, lines.size()) << c.text;
        EXPECT_EQ(c.text, lines[0].mText);
        EXPECT_EQ(c.category, lines[0].mCategory);
        // Every line is written at level 0; print goes to ScriptOutput, while error and _ALERT go
        // to ScriptError.
        EXPECT_EQ(0, lines[0].mLevel);
    }
    EXPECT_TRUE(mEntries.With("5").empty());  // numbers given to error are skipped
    // Runtime errors raised by Lua itself still unwind.
    EXPECT_EQ("error: [string \"local x = nil; x()\"]:1: attempt to call local 'x' (a nil value)",
              RunLua(State(), "local x = nil; x()"));
}

TEST_F(ScriptManagerTest, DoLoadReportsEachOutcome)
{
    AddFixture("line3.lenc");
    AddFixture("truncated.lenc");
    AddFile("good.lua", "good = true\n");
    std::ifstream syntax(std::string(ZQ_TEST_DATA_DIR) + "/lua/syntax_error.lua", std::ios::binary);
    ASSERT_TRUE(syntax);
    AddFile("syntax_error.lua", std::string(std::istreambuf_iterator<char>(syntax), {}));
    ScriptManager::Initialize();
    struct Case {
        const char* name;
        bool ok;
        const char* errorLine;  // the DoLoad "Error:" line, or null for none
        const char* loadError;  // what follows "failed to load." on the failed line
    } cases[] = {
        {"good.lua", true, nullptr, nullptr},
        // A load failure writes only the failed line, with Lua's reason on it.
        {"nothere.lua", false, nullptr, " cannot read nothere.lua: No such file or directory"},
        {"truncated.lua", false, nullptr, " [string \"truncated.lua\"]:1: unfinished string near"},
        {"syntax_error.lua", false, nullptr,
         " [string \"syntax_error.lua\"]:4: ')' expected (to close '(' at line 3) near 'end'"},
        {"line3.lua", false,
         "ScriptManager::DoLoad( line3.lua ) Error: [string \"line3.lua\"]:3: attempt to perform arithmetic on a nil "
         "value",
         ""},
    };
    for (const Case& c : cases) {
        mEntries.mEntries.clear();
        // Every DoLoad, whether it succeeds or fails, appends one entry to sOnAgentCreateFuncId.
        const int before = ScriptManager::sOnAgentCreateFuncId.mSize;
        EXPECT_EQ(c.ok, ScriptManager::DoLoad(c.name)) << c.name;
        EXPECT_EQ(before + 1, ScriptManager::sOnAgentCreateFuncId.mSize) << c.name;
        // No outcome leaves values on the Lua stack.
        EXPECT_EQ(0, lua_gettop(State())) << c.name;
        const std::string failed = std::string("DoLoad:\"") + c.name + "\" failed to load.";
        if (c.ok) {
            EXPECT_TRUE(mEntries.mEntries.empty()) << c.name;
            EXPECT_EQ(c.name, std::string(ScriptManager::sMostRecentFile.c_str()));
            continue;
        }
        auto lines = mEntries.With(failed);
        ASSERT_EQ(1u, lines.size()) << c.name;
        EXPECT_EQ("ScriptOutput", lines[0].mCategory);
        // The failed line begins with the failed text followed directly by the loader's reason;
        // for a run error that reason is empty.
        EXPECT_EQ(0u, lines[0].mText.find(failed + c.loadError)) << lines[0].mText;
        if (!*c.loadError) {
            EXPECT_EQ(failed, lines[0].mText);  // the run's error has a line of its own
        }
        auto errors = mEntries.With("Error:");
        if (c.errorLine) {
            ASSERT_EQ(1u, errors.size()) << c.name;
            EXPECT_EQ(c.errorLine, errors[0].mText);
            // The run's Error: line carries no category, unlike the failed line in ScriptOutput.
            EXPECT_EQ("", errors[0].mCategory);
        } else {
            EXPECT_TRUE(errors.empty()) << c.name;
        }
        // A run error writes two lines in all, a load failure one.
        EXPECT_EQ(c.errorLine ? 2u : 1u, mEntries.mEntries.size()) << c.name;
    }
    // The failed loads after good.lua did not replace the most recent file.
    EXPECT_EQ("good.lua", std::string(ScriptManager::sMostRecentFile.c_str()));
    // Every script run by DoLoad ends with new globals barred.
    EXPECT_EQ("false", RunLua(State(), "return _wkbCollectGlobals"));
}

// first.lua defines OnSetupAgent and second.lua does not, yet the global it left still stands when
// second.lua runs.
TEST_F(ScriptManagerTest, EveryDoLoadRemembersOnSetupAgent)
{
    AddFile("first.lua", "function OnSetupAgent() end\n");
    AddFile("second.lua", "x = 1\n");
    ScriptManager::Initialize();
    ASSERT_TRUE(ScriptManager::DoLoad("first.lua"));
    ASSERT_TRUE(ScriptManager::DoLoad("second.lua"));
    const DArray<int>& refs = ScriptManager::sOnAgentCreateFuncId;
    ASSERT_EQ(2, refs.mSize);
    lua_State* L = State();
    // Both entries are references into the globals table.
    lua_rawgeti(L, LUA_GLOBALSINDEX, refs[0]);
    lua_rawgeti(L, LUA_GLOBALSINDEX, refs[1]);
    EXPECT_TRUE(lua_isfunction(L, -1));
    EXPECT_TRUE(lua_rawequal(L, -1, -2));  // the same function twice: agent set-up calls it twice
    lua_pop(L, 2);
    // A restart forgets them.
    ScriptManager::Initialize();
    // Initialize empties the list; a failed load in the new state then records -1.
    EXPECT_EQ(0, ScriptManager::sOnAgentCreateFuncId.mSize);
    EXPECT_FALSE(ScriptManager::DoLoad("missing.lua"));
    EXPECT_EQ(-1, ScriptManager::sOnAgentCreateFuncId[0]);
}

TEST_F(ScriptManagerTest, TheStackTopStaysAfterEveryLoad)
{
    AddFixture("line3.lenc");
    AddFixture("truncated.lenc");
    AddFile("returns.lua", "return 1, 2, 3\n");
    ScriptManager::Initialize();
    lua_State* L = State();
    lua_pushinteger(L, 7);  // a caller's value stays where it was
    const char* names[] = {"missing.lua", "line3.lua", "truncated.lua", "returns.lua"};
    // A thousand loads cycle through a missing file, a run error, a load error and a chunk
    // returning three values; none of them may grow or shrink the stack.
    for (int i = 0; i < 1000; ++i)
        ScriptManager::DoLoad(names[i % 4]);
    EXPECT_EQ(1, lua_gettop(L));
    EXPECT_EQ(7, lua_tointeger(L, 1));
}

TEST_F(ScriptManagerTest, LoadedIsPublishedOnce)
{
    AddFile("main.lua", "seenLoaded = loaded\n");
    ScriptManager::Load("main.lua", true);
    EXPECT_EQ(nullptr, State());  // nothing happens before the next update
    // The update starts a state and runs main.lua, which already sees loaded as true.
    ScriptManager::Update(0.0f);
    ASSERT_NE(nullptr, State());
    EXPECT_EQ("true,true", RunLua(State(), "return loaded, seenLoaded"));
    // The pending file name is cleared once the load has run.
    EXPECT_TRUE(ScriptManager::smLoadFile.empty());
    // A plain restart leaves loaded false.
    ScriptManager::Initialize();
    EXPECT_EQ("false", RunLua(State(), "return loaded"));
    // An update with no state and no pending load starts one.
    ScriptManager::Shutdown();
    ScriptManager::Update(0.0f);
    EXPECT_NE(nullptr, State());
}

TEST_F(ScriptManagerTest, SystemAndProjectScriptsComeFromThePreferences)
{
    AddFixture("system.lenc");
    AddFile("plainsystem.lua", "plainRan = true\n");
    AddFile("project.lua", "projectRan = true\n");
    PropertySet& prefs = zqtest::EngineRecord::LivePreferences();

    // No "Project Script" key: nothing starts.
    ScriptManager::SetProjectScript();
    EXPECT_EQ(nullptr, State());

    // With both keys set, one call starts a state and runs the system and project scripts;
    // systemRan comes from the enciphered system fixture.
    prefs.SetKeyValue(Symbol(ScriptManager::kPropKeyLuaSystemScript), String("system.lua"));
    prefs.SetKeyValue(Symbol(ScriptManager::kPropKeyLuaProjectScript), String("project.lua"));
    ScriptManager::SetProjectScript();
    ASSERT_NE(nullptr, State());
    EXPECT_EQ("1,true", RunLua(State(), "return systemRan, projectRan"));
    // The check is also true for "system.anything", so the extension given does not decide the
    // result.
    EXPECT_TRUE(ScriptManager::ExistsLuaFile("system.lua"));
    EXPECT_TRUE(ScriptManager::ExistsLuaFile("system.anything"));

    // A system script is run only when its enciphered file exists.
    prefs.SetKeyValue(Symbol(ScriptManager::kPropKeyLuaSystemScript), String("plainsystem.lua"));
    ScriptManager::Initialize();
    // plainsystem.lua exists only as plain text, so ExistsLuaFile is false and the restart does
    // not run it.
    EXPECT_FALSE(ScriptManager::ExistsLuaFile("plainsystem.lua"));
    EXPECT_EQ("nil", RunLua(State(), "return plainRan"));
}

TEST_F(ScriptManagerTest, ShutdownRunsTheInputMapReleaseAndDropsTheState)
{
    ScriptManager::Initialize();
    sDeactivations = 0;
    // Shutdown calls InputMapperDeactivateAll once, drops the state and resets the coroutine id
    // and the x reference to -1.
    ScriptManager::Shutdown();
    EXPECT_EQ(nullptr, State());
    EXPECT_EQ(1, sDeactivations);
    EXPECT_EQ(-1, ScriptManager::wkCreateCoroutineId);
    EXPECT_EQ(-1, ScriptManager::GetRefX());
    // Nothing to do without a state.
    ScriptManager::GarbageCollect(1);
    EXPECT_EQ(0u, ScriptManager::Execute("x = 1").mSize);
}

TEST_F(ScriptManagerTest, TheScriptPositionSkipsTheStartupChunks)
{
    AddFile("pos.lua", "local a = 1\nRecordPosition()\n");
    ScriptManager::Initialize();
    ASSERT_TRUE(ScriptManager::DoLoad("pos.lua"));
    // The position names the chunk in Lua's text-chunk form, followed by the line of the call.
    EXPECT_EQ("[string \"pos.lua\"]:2", sLastPosition);
    // Inside a coroutine the position is the script's own.
    AddFile("co.lua", "local f = function()\n RecordPosition() end\nwkResumeCoroutine(wkCreateCoroutine(f))\n");
    ASSERT_TRUE(ScriptManager::DoLoad("co.lua"));
    EXPECT_EQ("[string \"co.lua\"]:2", sLastPosition);
    // Levels in chunks whose text names wkCreateCoroutine (the start-up chunks) are skipped.
    RunLua(State(), "local f = wkCreateCoroutine RecordPosition()");
    // When every level is skipped, the text is "Zq Call Thread" and a newline, both from the
    // registered function and from a direct call.
    EXPECT_EQ("Zq Call Thread\n", sLastPosition);
    EXPECT_EQ("Zq Call Thread\n", std::string(ScriptManager::GetCurrentLine(State()).c_str()));
}

using ScriptManagerDeathTest = ScriptManagerTest;

TEST_F(ScriptManagerDeathTest, AnUnprotectedErrorWritesThePanicLine)
{
    // The threadsafe style runs the death statement in a freshly started child; Lua's panic exits
    // that child with code 1, and its line joins the prefix and the message with no separator.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            ScriptManager::Initialize();
            lua_State* L = State();
            lua_pushstring(L, "the message");
            lua_error(L);
        },
        ::testing::ExitedWithCode(1), "PANIC: unprotected error in call to Lua APIthe message");
}

}  // namespace
