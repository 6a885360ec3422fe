// The parts of the script functions' frame that the built functions do not reach yet, through
// test functions set as globals (outside the collections): an object of the wanted class or of
// another one, a number outside the integers named by its argument, the waits on dialogs and until
// woken (nothing to wait on returns at once), and a sleep a service began where the thread cannot
// yield, which is undone so the thread does not sleep for ever.

#include "script_api/ScriptApiTestHelpers.h"

#include "script_api/ScriptCall.h"
#include "scripting/ScriptObject.h"

using zqtest::ScriptApiTest;

namespace {

// IsSet(object): whether the argument is a property set.
int IsSet(lua_State* L)
{
    ScriptCall call(L, "IsSet");
    const bool set = call.ReadObjectOf<PropertySet>(1) != nullptr;
    call.Clear();
    return call.PushBoolean(set);
}

// Priority(number): the number as an integer.
int Priority(lua_State* L)
{
    ScriptCall call(L, "Priority");
    const int32_t priority = call.ReadInteger(1, 7, "priority");
    call.Clear();
    return call.PushNumber(float(priority));
}

// WaitDialog(id), WaitDlg(id), WaitWoken(): the waits.
int WaitDialog(lua_State* L)
{
    ScriptCall call(L, "WaitDialog");
    const int32_t id = call.ReadInteger(1);
    call.Clear();
    return call.WaitOnDialog(id);
}

int WaitDlg(lua_State* L)
{
    ScriptCall call(L, "WaitDlg");
    const int32_t id = call.ReadInteger(1);
    call.Clear();
    return call.WaitOnDlg(id);
}

int WaitWoken(lua_State* L)
{
    ScriptCall call(L, "WaitWoken");
    return call.WaitUntilWoken();
}

// HandOver(): as a platform service that answers later, the executing thread is put to sleep,
// then the call yields if it can.
int HandOver(lua_State* L)
{
    ScriptCall call(L, "HandOver");
    ScriptManager::SleepThread(ScriptManager::smpExecutingThread);
    return call.YieldIfSleeping();
}

class ScriptCallTest : public ScriptApiTest {
protected:
    void SetUp() override
    {
        ScriptApiTest::SetUp();
        lua_State* L = State();
        lua_register(L, "IsSet", IsSet);
        lua_register(L, "Priority", Priority);
        lua_register(L, "WaitDialog", WaitDialog);
        lua_register(L, "WaitDlg", WaitDlg);
        lua_register(L, "WaitWoken", WaitWoken);
        lua_register(L, "HandOver", HandOver);
        Run("log = '' function L(text) log = log .. text end");
        ScriptManager::PushObject(L, mSet);
        lua_setglobal(L, "set");
        ScriptManager::PushObject(L, Symbol("a symbol"));
        lua_setglobal(L, "symbol");
        Clear();
    }

    PropertySet mSet;
};

TEST_F(ScriptCallTest, AnObjectOfAnotherClassIsNoneWithALine)
{
    EXPECT_EQ(Run("return IsSet(set), IsSet(nil), IsSet(symbol)"), "true,false,false");
    const std::vector<std::string> lines = LinesIn("ScriptError");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("IsSet: argument 1 is not an object of class PropertySet (table)"), std::string::npos)
        << lines[0];
}

TEST_F(ScriptCallTest, AnIntegerOutsideTheRangeIsNamedByItsArgument)
{
    EXPECT_EQ(Run("return Priority(2.9), Priority(-2.9), Priority(), Priority(nil), Priority('12')"), "2,-2,7,7,12");
    EXPECT_TRUE(LinesIn("ScriptError").empty());
    EXPECT_EQ(Run("return Priority(3e9)"), "-2147483648");
    const std::vector<std::string> lines = LinesIn("ScriptError");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find(": Priority: the priority 3000000000 lies outside the integers; it counts as -2147483648"),
              std::string::npos)
        << lines[0];
}

// A classic dialog id no conversation bears, or a graph id no running graph has, is nothing to
// wait on (both managers refuse the wait): the thread goes on in the same frame, as with an id of -1.
TEST_F(ScriptCallTest, TheWaitsSleepOnWhatTheyNameAndReturnAtOnceWithoutIt)
{
    Run("dialog = ThreadStart(function() WaitDialog(4) L('dialog') end) "
        "dlg = ThreadStart(function() WaitDlg(5) L('dlg') end) "
        "woken = ThreadStart(function() WaitWoken() L('woken') end) "
        "none = ThreadStart(function() WaitDialog(-1) WaitDlg(-1) L('none') end)");
    EXPECT_EQ(Run("return log, ThreadIsRunning(dialog), ThreadIsRunning(dlg), ThreadIsSleeping(woken)"),
              "dialogdlgnone,false,false,true");
    Run("ThreadWake(woken)");
    EXPECT_EQ(Run("return log"), "dialogdlgnonewoken");
    EXPECT_TRUE(LinesIn("ScriptError").empty());
}

TEST_F(ScriptCallTest, ASleepAThreadCannotYieldFromIsUndone)
{
    Run("t = ThreadStart(function() L(tostring(pcall(HandOver))) L(TypeName(GetCurrentThread())) HandOver() L('b') "
        "end)");
    EXPECT_EQ(Run("return log, TypeName(t)"), "trueExecutingThread,SleepingThread");
    const std::vector<std::string> lines = LinesIn("ScriptError");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("HandOver: no script thread can wait here"), std::string::npos) << lines[0];
    Run("ThreadWake(t)");
    EXPECT_EQ(Run("return log, TypeName(t)"), "trueExecutingThreadb,DeadThread");
}

}  // namespace
