// What the manager's runs must survive (under ASan): runs stopped by their own callbacks, at the
// start and inside a nested chain; graphs unloaded while a nested chain runs and between frames;
// chains that lead back into their own conditional; downstream tests whose evaluations lead back to
// themselves. Each ends with at most a line, never a crash or a hang.

#include "DialogManagerHelpers.h"

namespace zqtest {
namespace {

class DlgExecutorBadInputTest : public DialogManagerTest {
public:
    void SetUp() override
    {
        DialogManagerTest::SetUp();
        lua_register(State(), "TestUnload", &LuaUnload);
    }
    static int LuaUnload(lua_State*)
    {
        spTest->mFlow.GetHandleObjectInfo()->Unload();
        return 0;
    }
    // The node's next link, changed in the loaded graph.
    void Link(uint64_t from, uint64_t to) { mFlow->FindNode(F(from))->mNext.mDlgObjID = F(to); }
};

TEST_F(DlgExecutorBadInputTest, RunsStoppedByTheirOwnCallbacks)
{
    RecordRuns();
    const struct Case {
        const char* mName;
        const char* mCode;  // the callbacks
        uint64_t mStart;
        bool mUpdateNow;
    } cases[] = {
        {"the dialog's begin callback", "function StopIt(id) TestDlgStop(id, true) end\n", 0x11, true},
        // Outside the walk the stop is at once: the conditional's nested chain goes while it runs.
        {"a node of a nested chain", "function StopText(dlg, node, id) TestDlgStop(id, true) end\n", 0x91, true},
        {"a node of a nested chain, in the walk", "function StopText(dlg, node, id) TestDlgStop(id, true) end\n", 0x91,
         false},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.mName);
        Run("calls = {}\nStopIt = nil\nStopText = nil\n" + std::string(row.mCode));
        DlgCallbacks::cbDlgBegin.Clear();
        DlgCallbacks::cbDlgBegin.AddCallback(String("OnDlgBegin"));
        DlgCallbacks::cbDlgBegin.AddCallback(String("StopIt"));
        DlgCallbacks::SetNodeBeginLuaCallback(DlgConstants::eDlgNodeClassID_Text, String("StopText"));
        const int id = RunAt(row.mStart, row.mUpdateNow);
        Frame();
        EXPECT_GT(id, 0);
        EXPECT_EQ(mpManager->mInstances.mSize, 0);
        const std::string end = "dlg end " + std::to_string(id);
        EXPECT_NE(Calls().find(end), std::string::npos);
        EXPECT_EQ(Calls().find(end), Calls().rfind(end));
    }
}

TEST_F(DlgExecutorBadInputTest, GraphsUnloadedWhileTheyRun)
{
    // By a node's callback inside the conditional's nested chain.
    Run("function UnloadAtText(dlg, node, id) TestUnload() end");
    DlgCallbacks::SetNodeBeginLuaCallback(DlgConstants::eDlgNodeClassID_Text, String("UnloadAtText"));
    int id = RunAt(0x91);
    Frame();
    EXPECT_FALSE(mpManager->FindDlg(id));
    EXPECT_EQ(FlowCount(0x93), 0);
    DlgCallbacks::luaCBDlgNodeBegin.clear();

    // Between frames, while a subroutine waits at its return: the jump is gone, so the run ends.
    ASSERT_TRUE(mFlow.ObjectPointer());
    id = RunAt(0x51);
    Frame();
    ASSERT_TRUE(mpManager->FindDlg(id));
    ASSERT_TRUE(mFlow.GetHandleObjectInfo()->Unload());
    Frame();
    EXPECT_FALSE(mpManager->FindDlg(id));
    EXPECT_EQ(FlowCount(0x53), 0);
}

// The case's chain leads back into its own conditional: the chains nest 32 deep, then the run ends
// with one line.
TEST_F(DlgExecutorBadInputTest, AChainLeadingBackIntoItsConditional)
{
    Link(0xA5, 0x92);
    Clear();
    const int id = RunAt(0x91);
    Frame();
    EXPECT_FALSE(mpManager->FindDlg(id));
    EXPECT_EQ(mEntries.With("dialog chains nested more than 32 deep").size(), 1u);
    EXPECT_EQ(FlowCount(0x92), 33);
    EXPECT_EQ(FlowCount(0x93), 0);  // the halted run ends where its conditional completes
}

// A node visible only when a text follows, whose next node is itself: each test evaluates the next,
// which tests again. The tests stop at depth 32 with one line; the node is not visible; the run
// goes through its hidden loop and ends as any such loop does.
TEST_F(DlgExecutorBadInputTest, DownstreamTestsThatLeadBackToThemselves)
{
    Link(0xE1, 0xE1);
    Clear();
    const int id = RunAt(0xE1);
    Frame();
    EXPECT_FALSE(mpManager->FindDlg(id));
    EXPECT_EQ(mEntries.With("downstream visibility tests nested more than 32 deep").size(), 1u);
    EXPECT_EQ(mEntries.With("without one yielding").size(), 1u);
    EXPECT_EQ(FlowCount(0xE1), 0);
    // The next frame tests afresh.
    Link(0xE1, 0xE2);
    RunAt(0xE1);
    Frame();
    EXPECT_EQ(FlowCount(0xE1), 1);
}

}  // namespace
}  // namespace zqtest
