// The first family of the Misc collection: Print's channels and levels, DoString's results,
// Execute's statuses against Python's os.system for the same command lines, GetTextFileContents
// (line ends, a zero byte, a file larger than the thread's temporary buffer, an empty and a missing
// file), TypeName of every kind of value, the script enumerations (the first definition stays,
// across a restart of the state), the shutdown hook called once, the per-frame "EnginePostUpdate"
// call only while switched on, and the functions that keep their arguments.

#include "script_api/ScriptApiTestHelpers.h"

#include "engine/GameEngine.h"
#include "lifecycle/GameEngineLifecycle.h"
#include "meta/description/MetaClassDescription.h"
#include "meta/description/MetaMemberDescription.h"
#include "scripting/ScriptEnum.h"

#include <cstdio>

using zqtest::ConsoleEntry;
using zqtest::ScriptApiTest;

namespace {

class MiscFunctionsTest : public ScriptApiTest {
protected:
    void SetUp() override
    {
        ScriptApiTest::SetUp();
        // Defines a global log and L(text), which appends text to it; tests read what scripts
        // wrote with Run("return log").
        Run("log = '' function L(text) log = log .. text end");
        // Drops the console lines recorded so far, so each test sees only the lines its own calls
        // write.
        Clear();
    }
    void TearDown() override
    {
        // Switches the per-frame call off again, because a test that turns it on would otherwise
        // leave later tests calling EnginePostUpdate.
        GameEngineLifecycle::SetDoPostUpdateScriptCall(false);
        // The LoadScript test leaves "next.lua" here; clearing it keeps that name from reaching
        // later tests.
        ScriptManager::smLoadFile.clear();
        ScriptApiTest::TearDown();
    }
};

TEST_F(MiscFunctionsTest, PrintWritesOneLineOnItsChannelAtItsLevel)
{
    struct Line {
        const char* mCategory;
        int mLevel;
        const char* mText;
    };
    // Each case pairs a call with the lines it must write, in order. For example, Print('hello',
    // 1.9, true) writes at level 1, because 1.9 drops to 1, and the true flag moves the line to
    // ScriptError. With a fourth argument, the level and the flag have no effect.
    const struct {
        const char* mCall;
        std::vector<Line> mLines;
    } cases[] = {
        {"Print('hello')", {{"ScriptOutput", 0, "hello"}}},
        {"Print('hello', 2)", {{"ScriptOutput", 2, "hello"}}},
        {"Print('hello', 1.9, true)", {{"ScriptError", 1, "hello"}}},
        {"Print('hello', 2, true, 'more')", {{"ScriptOutput", 0, "hello"}}},
        {"Print(12)", {{"ScriptOutput", 0, "12"}}},
        {"Print('BREAK')", {{"ScriptError", 0, "USER BREAK"}, {"ScriptOutput", 0, "BREAK"}}},
        {"Print('BREAKING')", {{"ScriptOutput", 0, "BREAKING"}}},
        {"Print(nil)", {}},
        {"Print()", {}},
        {"Print({})", {}},
        {"Print(true, 1, true)", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mCall);
        Clear();
        // Wrapping the call in select('#', ...) also checks that Print returns no values, since
        // the count it gives must be "0".
        EXPECT_EQ(Run(std::string("return select('#', ") + c.mCall + ")"), "0");
        // ASSERT rather than EXPECT, so that a case with too few lines stops before the loop below
        // reads past the recorded entries.
        ASSERT_EQ(mEntries.mEntries.size(), c.mLines.size());
        for (size_t i = 0; i < c.mLines.size(); ++i) {
            const ConsoleEntry& entry = mEntries.mEntries[i];
            EXPECT_EQ(entry.mCategory, c.mLines[i].mCategory);
            EXPECT_EQ(entry.mLevel, c.mLines[i].mLevel);
            EXPECT_EQ(entry.mText, c.mLines[i].mText);
        }
    }
}

TEST_F(MiscFunctionsTest, DoStringGivesTheTextOfEachResult)
{
    // Run joins the results with ",", and tostring turns the nil into the text "nil".
    EXPECT_EQ(Run("return DoString('return 1, true, nil, \"a\"')"), "1,true,nil,a");
    EXPECT_EQ(Run("return select('#', DoString(''))"), "0");
    EXPECT_EQ(Run("return select('#', DoString('L(\"ran\")')), log"), "0,ran") << "no results; the chunk ran";
    Clear();
    // A chunk that fails to compile answers "FAILED" and writes one ScriptOutput line that quotes
    // its text.
    EXPECT_EQ(Run("return DoString('return = 1')"), "FAILED");
    EXPECT_EQ(LinesIn("ScriptOutput"), std::vector<std::string>{"Command \"return = 1\" failed to compile."});
    // Text that runs DoString again, deeper each time: the call Lua refuses for the depth is no
    // compile failure, and its line says why.
    Clear();
    // Each level stores its depth before calling DoString again, so after the refusal, depth shows
    // how far the nesting went.
    Run("function nest(n) depth = n return DoString('return nest(' .. (n + 1) .. ')') end");
    EXPECT_EQ(Run("return nest(1), depth > 50"), "FAILED,true");
    const std::vector<std::string> lines = LinesIn("ScriptOutput");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].find("failed to compile"), std::string::npos) << lines[0];
    EXPECT_NE(lines[0].find("was not run: the limit of nested calls was reached"), std::string::npos) << lines[0];
}

// The status Python's os.system gives for a command line.
int PythonStatus(const std::string& command)
{
    // The command goes to Python as argv[1], so Python, not this code, runs it through the shell.
    // The status printed is os.system's wait status, so on POSIX "sh -c \"exit 3\"" prints 768,
    // not 3.
    const std::string shell = "/usr/bin/python3 -c 'import os, sys; print(os.system(sys.argv[1]))' '" + command + "'";
    FILE* pipe = popen(shell.c_str(), "r");
    // A failed popen gives -1, which the test rejects before comparing anything.
    if (!pipe)
        return -1;
    int status = -1;
    // If Python printed no number, -1 again marks the run as unusable.
    if (std::fscanf(pipe, "%d", &status) != 1)
        status = -1;
    pclose(pipe);
    return status;
}

TEST_F(MiscFunctionsTest, ExecuteGivesTheShellsStatus)
{
    const struct {
        const char* mCall;
        const char* mCommandLine;
    } cases[] = {
        {"Execute('true')", "true"},
        {"Execute('false')", "false"},
        {"Execute('sh -c \"exit 3\"')", "sh -c \"exit 3\""},
        {"Execute('sh', '-c \"exit 4\"')", "sh -c \"exit 4\""},
        {"Execute('false', nil, 1, 2)", "false"},
        {"Execute('zq_no_such_command_81')", "zq_no_such_command_81"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mCall);
        const int expected = PythonStatus(c.mCommandLine);
        ASSERT_NE(expected, -1);
        EXPECT_EQ(Run(std::string("return ") + c.mCall), std::to_string(expected));
    }
    // Proves the statuses really differ, so the matches above are not met by one constant value.
    EXPECT_NE(PythonStatus("false"), PythonStatus("true"));
}

TEST_F(MiscFunctionsTest, GetTextFileContentsReadsAWholeTextWithoutItsTrailingLineEnds)
{
    const std::string big(2 * 1024 * 1024, 'z');
    // All the trailing "\r\n\n" is stripped, but the "\n" inside the text stays.
    AddFile("ends.txt", "two lines\nof text\r\n\n");
    // The explicit length 12 keeps the zero byte and "after" in the file; the result ends at the
    // zero byte.
    AddFile("zero.txt", std::string("before\0after", 12));
    AddFile("big.txt", big + "\n");
    AddFile("empty.txt", "");
    EXPECT_EQ(Run("return GetTextFileContents('ends.txt')"), "two lines\nof text");
    EXPECT_EQ(Run("return GetTextFileContents('zero.txt')"), "before");
    // Comparing the length and the content in Lua keeps the 2 MiB text itself out of Run's answer.
    EXPECT_EQ(Run("local text = GetTextFileContents('big.txt') return #text, text == string.rep('z', #text)"),
              std::to_string(big.size()) + ",true");
    EXPECT_EQ(Run("return GetTextFileContents('empty.txt') == '', GetTextFileContents('missing.txt') == ''"),
              "true,true");
}

TEST_F(MiscFunctionsTest, TypeNameNamesEveryKindOfValue)
{
    // `this` serves only as a pointer to give a lightuserdata value.
    lua_pushlightuserdata(State(), this);
    lua_setglobal(State(), "light");
    ScriptManager::PushObject(State(), Symbol("a symbol"));
    lua_setglobal(State(), "symbol");
    // The thread of an empty function ends at once, so it is already a DeadThread. io.stdout is a
    // plain "userdata" rather than an engine type.
    EXPECT_EQ(Run("return TypeName(nil), TypeName(true), TypeName(1), TypeName('s'), TypeName(print), "
                  "TypeName(coroutine.create(function() end)), TypeName(io.stdout), TypeName({}), TypeName(light), "
                  "TypeName(symbol), TypeName(ThreadStart(function() end))"),
              "nil,boolean,number,string,function,thread,userdata,table,lightuserdata,Symbol,DeadThread");
    // Inside the running thread the current thread is an ExecutingThread; after Sleep(1) the same
    // thread reads as a SleepingThread.
    EXPECT_EQ(Run("local t = ThreadStart(function() L(TypeName(GetCurrentThread())) Sleep(1) end) "
                  "return log, TypeName(t)"),
              "ExecutingThread,SleepingThread");
    Clear();
    // Without an argument, TypeName answers an empty string and writes exactly one console line.
    EXPECT_EQ(Run("return TypeName()"), "");
    EXPECT_EQ(mEntries.With("is not a valid Zq object! (no table)").size(), 1u);
    EXPECT_EQ(Run("return IsScriptObject(symbol), IsScriptObject({}), ValidateZqObject(symbol), ValidateZqObject(nil), "
                  "SymbolToString('name'), SymbolToString(symbol)"),
              "true,false,true,false,,");
}

TEST_F(MiscFunctionsTest, AScriptEnumerationKeepsItsFirstDefinitionAcrossARestart)
{
    Run("ScriptEnumSetValues('Weather81', 'Rain', 'Snow') ScriptEnumSetValues('Weather81', 'Sun') "
        "ScriptEnumSetValues('Empty81')");
    // Restarts the Lua state. The enumeration description outlives the restart, so the later 'Fog'
    // definition changes nothing.
    ScriptManager::Initialize();
    Run("ScriptEnumSetValues('Weather81', 'Fog')");
    const MetaClassDescription* weather = ScriptEnum::FindEnumDescription("Weather81");
    ASSERT_NE(weather, nullptr);
    EXPECT_EQ(weather->mClassFlags & 0x60cu, 0x60cu);
    ASSERT_NE(weather->mpFirstMember, nullptr);
    // The values hang off the description's first member, a linked list followed through mpNext.
    EXPECT_STREQ(weather->mpFirstMember->mMemberName, "mCurValue");
    std::vector<std::string> values;
    for (const MetaEnumValue* value = weather->mpFirstMember->GetEnumValues(); value; value = value->mpNext)
        values.push_back(value->mpEnumName);
    EXPECT_EQ(values, (std::vector<std::string>{"Rain", "Snow"}));
    const MetaClassDescription* empty = ScriptEnum::FindEnumDescription("Empty81");
    ASSERT_NE(empty, nullptr);
    // An enumeration defined without values still gets a description, but its list of values is
    // null.
    EXPECT_EQ(empty->mpFirstMember->GetEnumValues(), nullptr);
}

TEST_F(MiscFunctionsTest, TheShutdownHookRunsOnce)
{
    // Bye is redefined after registration, yet the log reads "bye": the function is taken when it
    // is named, and the second shutdown call runs nothing.
    Run("function Bye() L('bye') end RegisterShutdownCallback('Bye') function Bye() L('other') end");
    GameEngine::CallShutdownLuaCallback();
    GameEngine::CallShutdownLuaCallback();
    EXPECT_EQ(Run("return log"), "bye") << "the function as it was when named, once";
    // After registering an empty name, a further shutdown call writes nothing.
    Run("log = '' RegisterShutdownCallback('')");
    GameEngine::CallShutdownLuaCallback();
    EXPECT_EQ(Run("return log"), "");
}

TEST_F(MiscFunctionsTest, EnginePostUpdateIsCalledOnceAFrameWhileSwitchedOn)
{
    Run("function EnginePostUpdate() L('p') end");
    // Each of the five steps is followed by one frame's post-update call. Only the frames after
    // the second and third steps fall while the call is switched on, which gives "pp".
    for (const char* step : {"", "SetDoPostUpdateScriptCall(true)", "", "SetDoPostUpdateScriptCall(false)", ""}) {
        Run(step);
        GameEngineLifecycle::DoPostUpdateScriptCall();  // the frame's step
    }
    EXPECT_EQ(Run("return log"), "pp");
}

TEST_F(MiscFunctionsTest, TheFunctionsThatKeepTheirArgumentsGiveThemBackFirst)
{
    Clear();
    // GarbageCollect returns its arguments and writes one line at level 2.
    EXPECT_EQ(Run("return GarbageCollect(1, 2)"), "1,2");
    EXPECT_EQ(mEntries.With("Forcing full Lua garbage collection...").size(), 1u);
    EXPECT_EQ(mEntries.With("Forcing full Lua garbage collection...")[0].mLevel, 2);
    Run("ScriptManagerSetCurrentScriptName('scene.lua')");
    // The argument comes back first, then the name set above.
    EXPECT_EQ(Run("return ScriptManagerGetCurrentScriptName('arg')"), "arg,scene.lua");
    Run("LoadScript('next.lua')");
    // LoadScript only records the file name here; TearDown clears it again.
    EXPECT_EQ(ScriptManager::smLoadFile, "next.lua");
}

}  // namespace
