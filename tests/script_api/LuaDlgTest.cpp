// The Dlg collection from Lua on the real dialog-graph manager, over "script.dlog" of
// tools/fixtures/make_dlog_fixtures.py (node ids ScriptNode(...)): runs started by name, id text or child and
// waited on by script threads, the offered choices read and picked, the callbacks, the switch from
// the classic dialogs, and the questions and evaluations that run nothing. A frame moves the test
// clock, updates the script threads and makes the manager's periodic call.

#include "dialog/DialogNodesHelpers.h"

#include "dialog/runtime/DlgNodeInstanceChoices.h"
#include "scripting/LuaTestHelpers.h"

#include <string>
#include <vector>

namespace {

using zqtest::kG;

// A node or child of script.dlog: its id is kG + 0xB00 + offset.
uint64_t ScriptNode(uint64_t offset) { return kG + 0xB00 + offset; }
std::string ScriptIdText(uint64_t offset) { return "dlg_id: " + std::to_string(ScriptNode(offset)); }

class LuaDlgTest : public zqtest::DialogNodesTest {
protected:
    void SetUp() override
    {
        DialogNodesTest::SetUp();
        AddFile("base.prop", zqtest::MemoryFileSysScope::ReadFixture("prop/base.prop"));
        AddFixture("script_choice_base.prop");
        mScript = Load("script.dlog");
        ASSERT_TRUE(mScript.ObjectPointer());
        Clear();
    }
    void TearDown() override
    {
        mScript.Clear();
        DialogNodesTest::TearDown();
    }
    // The values a Lua chunk returns, joined by ",".
    std::string Lua(const std::string& code) { return zqtest::RunLua(State(), code.c_str()); }
    void Frames(int count)
    {
        for (int i = 0; i < count; ++i)
            Step(0.1f);
    }
    std::vector<std::string> LinesWith(const std::string& piece) const
    {
        std::vector<std::string> found;
        for (const std::string& line : Lines())
            if (line.find(piece) != std::string::npos)
                found.push_back(line);
        return found;
    }

    Handle<Dlg> mScript;
};

// A thread waits on a run that offers choices; the choices callback reads them and picks one, and
// the run ends through the picked choice's chain, which wakes the thread.
TEST_F(LuaDlgTest, AThreadWaitsOnARunWhoseChoicesTheScriptPicks)
{
    DefineRecorder();
    Run("function OnChoices(id)\n"
        "  shown = DlgGetChoices(id)\n"
        "  record('choices', #shown)\n"
        "  DlgSelectChoice(id, shown[2]['Choice ID'])\n"
        "end\n"
        "DlgAddCallbackChoicesAvailable('OnChoices')");
    ScriptManager::Execute("DlgRunAndWait('script', 'opening') done = 'yes'");
    EXPECT_EQ(Lua("return done"), "nil");
    Frames(1);
    EXPECT_EQ(Calls(), "choices 2");
    EXPECT_EQ(Lua("return done"), "nil");
    Frames(3);
    EXPECT_EQ(Lua("return done"), "yes");
    EXPECT_TRUE(mpManager->mInstances.mSize == 0);

    // The choice without an input has no entry; the icon of the second lies only in its parent set.
    EXPECT_EQ(Lua("local c = shown[1] return c['Choice Object ID'], c['Choice Display Text'], c['Choice Icon'], "
                  "c['Choice Mood'], type(c['Choice ID']), type(c.Dlog)"),
              ScriptIdText(0x11) + ",Ask about the cube,cube,nil,number,table");
    EXPECT_EQ(Lua("local c = shown[2] return c['Choice Object ID'], c['First Line'], c['Choice Display Text'], "
                  "c['Choice Icon']"),
              ScriptIdText(0x12) + ",,Say goodbye,nil");
}

TEST_F(LuaDlgTest, ChoicesOfNoRunAreEmptyAndAPickOfNoChoiceWarns)
{
    ScriptManager::Execute("DlgRunAndWait('script', 'opening')");
    Frames(1);
    ASSERT_EQ(mpManager->mInstances.mSize, 1);
    const std::string run = std::to_string(mpManager->mInstances[0]->miUniqueID);
    EXPECT_EQ(Lua("return #DlgGetChoices(" + run + "), #DlgGetChoices(99999), #DlgGetChoices('x')"), "2,0,0");
    Clear();
    Lua("DlgSelectChoice(" + run + ", -3) DlgSelectChoice(99999, 4)");
    EXPECT_EQ(LinesWith("Warning, DlgSelectChoice"),
              (std::vector<std::string>{
                  "Warning, DlgSelectChoice( instance id: " + run +
                      ", choice id: -3 ) called, and instance and/or choice not found",
                  "Warning, DlgSelectChoice( instance id: 99999, choice id: 4 ) called, and instance and/or choice "
                  "not found"}));
    Frames(2);
    EXPECT_EQ(mpManager->mInstances.mSize, 1) << "nothing was picked";
}

// A callback that adds callbacks to its own list while the list is called reaches no freed entry.
TEST_F(LuaDlgTest, ACallbackAddingCallbacksToItsListIsSafe)
{
    DefineRecorder();
    Run("function Again(id) record('again') end\n"
        "function OnChoices(id) record('first') DlgAddCallbackChoicesAvailable('Again') "
        "DlgAddCallbackChoicesAvailable('Again') end\n"
        "DlgAddCallbackChoicesAvailable('OnChoices')");
    ScriptManager::Execute("DlgRunAndWait('script', 'opening')");
    Frames(1);
    EXPECT_EQ(DlgCallbacks::cbChoicesAvailable.GetNumCallbacks(), 3);
    EXPECT_EQ(Calls(), "first");
}

// A game started with the classic dialogs: the graph functions find no manager until the switch,
// which makes it, says so once, and lets a graph run to its end.
TEST_F(LuaDlgTest, TheSwitchFromClassicDialogsMakesTheManager)
{
    DlgManager::Shutdown();
    DlgUtils::sgDialogSystemVersion = 1;
    ASSERT_EQ(DlgManager::GetManager(), nullptr);
    ScriptManager::Execute("DlgRunAndWait('script', 'short') before = 'at once'");
    EXPECT_EQ(Lua("return before, #DlgGetChoices(1)"), "at once,0");
    Lua("DlgSelectChoice(1, 1)");
    EXPECT_EQ(LinesWith("Warning, DlgSelectChoice").size(), 1u);

    Clear();
    Lua("DlgEnable20System() DlgEnable20System()");
    EXPECT_EQ(LinesWith("Dialog 2.0 Enabled"), std::vector<std::string>{"Dialog 2.0 Enabled"});
    mpManager = DlgManager::GetManager();
    ASSERT_NE(mpManager, nullptr);
    ScriptManager::Execute("DlgRunAndWait('script', 'twin') after = 'ended'");
    EXPECT_EQ(Lua("return after"), "nil");
    Frames(2);
    EXPECT_EQ(Lua("return after"), "ended");
}

}  // namespace
