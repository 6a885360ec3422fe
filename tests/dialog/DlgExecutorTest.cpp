// The executor through the live manager over flow.dlog: starting at nodes and children, the walk's
// rounds and its runaway, stops asked for during the walk, pause and resume, the event permissions,
// and evaluations that leave a live run's queue as they found it.

#include "DialogManagerHelpers.h"

#include "dialog/DlgNodeCriteria.h"

namespace zqtest {
namespace {

using DlgExecutorTest = DialogManagerTest;

TEST_F(DlgExecutorTest, RunsStartAtANodeOrAChildAndNowhereElse)
{
    RecordRuns();
    struct Case {
        const char* mName;
        std::function<int(DlgExecutorTest&)> mStart;
        bool mStarts;
        const char* mCalls;  // after one frame, "%d" standing for the id
    } cases[] = {
        {"a node", [](DlgExecutorTest& t) { return t.RunAt(0x11); }, true, "dlg begin %d|511|512|dlg end %d"},
        {"a node of no graph's", [](DlgExecutorTest& t) { return t.RunAt(0x999); }, false, ""},
        {"a case of the conditional: its chain",
         [](DlgExecutorTest& t) { return t.mpManager->RunDlg(t.FlowContext(), F(0x92), F(0xA3), false); }, true,
         "dlg begin %d|5a4|5a5|dlg end %d"},
        {"a child the node does not have",
         [](DlgExecutorTest& t) { return t.mpManager->RunDlg(t.FlowContext(), F(0x92), F(0xB5), false); }, false, ""},
        {"a child of a node of no graph's",
         [](DlgExecutorTest& t) { return t.mpManager->RunDlg(t.FlowContext(), F(0x999), F(0xA3), false); }, false, ""},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.mName);
        Run("calls = {}");
        const int id = row.mStart(*this);
        EXPECT_EQ(id > 0, row.mStarts);
        EXPECT_EQ(mpManager->mInstances.mSize, row.mStarts ? 1 : 0);
        Frame();
        EXPECT_EQ(mpManager->mInstances.mSize, 0);
        std::string expected = row.mCalls;
        for (size_t at; (at = expected.find("%d")) != std::string::npos;)
            expected.replace(at, 2, std::to_string(id));
        EXPECT_EQ(Calls(), expected);
    }
}

// Runs are walked in the order of their ids, whatever order they were started in: a context made
// first and run last still goes first.
TEST_F(DlgExecutorTest, RunsAreWalkedInIdOrder)
{
    RecordRuns();
    Ptr<DlgContext> older = FlowContext();
    Ptr<DlgContext> newer = FlowContext();
    const int newerId = mpManager->RunDlg(newer, F(0x11), false, true);
    const int olderId = mpManager->RunDlg(older, F(0x11), false, true);
    ASSERT_LT(olderId, newerId);
    Run("calls = {}");
    Frame();
    EXPECT_EQ(Calls(), "511|512|511|512|dlg end " + std::to_string(olderId) + "|dlg end " + std::to_string(newerId));
}

// Updated at once, a run whose nodes all complete finishes, stays until the next walk, and ends
// there once, without being run again (a waiter that joins it in between is not called).
TEST_F(DlgExecutorTest, ARunFinishedAtItsStartEndsAtTheNextWalk)
{
    RecordRuns();
    const int id = RunAt(0x41, true);
    ASSERT_GT(id, 0);
    ASSERT_EQ(mpManager->mInstances.mSize, 1);
    EXPECT_EQ(mpManager->mInstances[0]->mState, DlgInstance::eStateFinished);
    Frame();
    EXPECT_EQ(mpManager->mInstances.mSize, 0);
    EXPECT_TRUE(mCompleted.mIds.empty());
    EXPECT_EQ(Text("calls[#calls]"), "dlg end " + std::to_string(id));
    EXPECT_EQ(Text("#calls"), "7");  // begin, 541, 542, 545, 546, 543, end
}

// Two jumps to each other: the instance handles a jump in each of its 25 rounds and never yields.
// It is ended with the line, its waiter woken; the run beside it is not disturbed.
TEST_F(DlgExecutorTest, ARunawayIsEndedAfterExactly25RoundsAndItsWaiterWoken)
{
    RecordRuns();
    Run("function Waiter(id) TestDlgWait(id) record('woken') end");
    const int loop = RunAt(0x31);
    const int beside = RunAt(0x61);
    ScriptManager::Execute(String(("Waiter(" + std::to_string(loop) + ")").c_str()));
    Clear();
    Frame();
    EXPECT_EQ(FlowCount(0x31) + FlowCount(0x32), 25);
    EXPECT_EQ(FlowCount(0x31), 13);
    EXPECT_EQ(mpManager->FindDlg(loop), Ptr<DlgInstance>());
    EXPECT_EQ(mCompleted.mIds, std::vector<int>{loop});
    const std::vector<ConsoleEntry> lines = mEntries.With("infinite loop");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].mText, "Warning, dialog instance " + std::to_string(loop) +
                                  " appears to be in an infinite loop w/o a node that relinquishes control.  "
                                  "Terminating.");
    // Woken during the walk; the run's ending work follows it.
    EXPECT_NE(Calls().find("woken|"), std::string::npos);
    EXPECT_EQ(Text("calls[#calls]"), "dlg end " + std::to_string(loop));
    ASSERT_TRUE(mpManager->FindDlg(beside));  // it yields at its return
    Frame();
    EXPECT_EQ(mpManager->mInstances.mSize, 0);
    EXPECT_EQ(FlowCount(0x63), 1);
}

// A script run by the walk (the begin callback of the return node, which yields) stops the run:
// the stop waits for the end of the walk (so the node still runs: it counts), then ends the run
// once, waking its waiters when asked.
TEST_F(DlgExecutorTest, AStopAskedForDuringTheWalkIsCarriedOutAfterIt)
{
    RecordRuns();
    Run("function StopAtReturn(dlg, node, id) TestDlgStop(id, wake) end");
    DlgCallbacks::SetNodeBeginLuaCallback(DlgConstants::eDlgNodeClassID_Jump, String("StopAtReturn"));
    for (bool wake : {false, true}) {
        SCOPED_TRACE(wake);
        mCompleted.mIds.clear();
        Run(std::string("calls = {} wake = ") + (wake ? "true" : "false"));
        const int before = FlowCount(0x62);
        const int id = RunAt(0x61);
        Frame();
        EXPECT_EQ(FlowCount(0x62), before + 1);
        EXPECT_FALSE(mpManager->FindDlg(id));
        EXPECT_EQ(mpManager->mPendingStopCommands.mSize, 0);
        EXPECT_EQ(mCompleted.mIds, wake ? std::vector<int>{id} : std::vector<int>{});
        const std::string end = "dlg end " + std::to_string(id);
        EXPECT_EQ(Text("calls[#calls]"), end);
        EXPECT_EQ(Calls().find(end), Calls().rfind(end));
    }
}

TEST_F(DlgExecutorTest, APausedRunIsNotUpdatedUntilResumed)
{
    const int id = RunAt(0x61);
    Frame();  // at the return, which yields
    ASSERT_EQ(FlowCount(0x62), 1);
    Ptr<DlgInstance> instance = mpManager->FindDlg(id);
    mpManager->PauseDlg(id);
    EXPECT_TRUE(*instance->GetPrivateProps()->GetKeyValue<bool>(DlgConstants::keyContextPaused, false));
    Frame();
    Frame();
    EXPECT_EQ(FlowCount(0x63), 0);
    mpManager->ResumeDlg(id);
    EXPECT_FALSE(*instance->GetPrivateProps()->GetKeyValue<bool>(DlgConstants::keyContextPaused, false));
    Frame();
    EXPECT_EQ(FlowCount(0x63), 1);
    EXPECT_FALSE(mpManager->FindDlg(id));

    // Ids that run nothing: nothing happens.
    for (int nobody : {-1, 0, id, 9999}) {
        mpManager->PauseDlg(nobody);
        mpManager->ResumeDlg(nobody);
        mpManager->StopDlgAfterNodeCompletes(nobody, true);
        mpManager->StopDlg(nobody, true, true);
    }
    EXPECT_EQ(mpManager->mInstances.mSize, 0);

    // Stop after the node completes reaches the run's leaf.
    const int later = RunAt(0x61);
    mpManager->StopDlgAfterNodeCompletes(later, true);
    Frame();  // the return yields
    Frame();  // it completes: the run stops there
    EXPECT_EQ(FlowCount(0x63), 1);
    EXPECT_FALSE(mpManager->FindDlg(later));
}

TEST_F(DlgExecutorTest, EventPermissionsFollowTheFlags)
{
    struct Case {
        int mFlags;
        int mPermissions;
    } cases[] = {{0, 0}, {1, 3}, {2, 5}, {3, 3}, {4, 2}, {6, 7}};
    for (const Case& row : cases) {
        DlgExecutor executor;
        executor.mFlags = row.mFlags;
        Flags permissions(0xFF);
        executor.GetEventFlags(permissions);
        EXPECT_EQ(int(permissions.mFlags), row.mPermissions) << row.mFlags;
    }
    EXPECT_EQ(mpManager->mFlags, 3);
}

// A run about to jump (its jump to "landing" waits in its queue) is evaluated from the jumper's
// start at depths -1, 0 and 1; each evaluation puts the queue back with the jump as it was.
// Evaluations count the jump nodes they pass, as runs do.
TEST_F(DlgExecutorTest, EvaluationsLeaveALiveQueueAndItsPendingJumpAsFound)
{
    const int id = RunAt(0x61);
    Ptr<DlgInstance> live = mpManager->FindDlg(id);
    DlgEvent* jump = live->GetEventQueue()->PostEvent(DlgEvent::eEventJump, DlgEvent::msDefJumpPri);
    jump->mProps.SetKeyValue(DlgEvent::msKeyJumpToNodeID, F(0x11));
    jump->mProps.SetKeyValue(DlgEvent::msKeyJumpToDlg, mFlow);
    DlgNodeCriteria texts;
    texts.AddClassID(DlgConstants::eDlgNodeClassID_Text);
    struct Case {
        int mDepth;
        bool mLeads;
        int mJumpCount;  // of the jumper's jump, after
    } cases[] = {{-1, false, 0}, {0, true, 1}, {1, true, 2}};
    for (const Case& row : cases) {
        SCOPED_TRACE(row.mDepth);
        EXPECT_EQ(mpManager->LeadsToUnplayedNode(Ptr<DlgContext>(live.Get()), Handle<Dlg>(), texts, F(0x01),
                                                 DlgObjID::msNULL, row.mDepth, true),
                  row.mLeads);
        EXPECT_EQ(FlowCount(0x02), row.mJumpCount);
        DlgEventQueue* queue = live->GetExistingEventQueue();
        ASSERT_EQ(queue->GetCount(), 1);
        const DlgEvent* front = queue->GetFrontEvent();
        EXPECT_EQ(front->mType, DlgEvent::eEventJump);
        EXPECT_EQ(*const_cast<PropertySet&>(front->mProps).GetKeyValue<DlgObjID>(DlgEvent::msKeyJumpToNodeID, false),
                  F(0x11));
        EXPECT_EQ(mpManager->mInstances.mSize, 1);
        EXPECT_EQ(mpManager->mFlags, 3);
    }
    // Played, the texts lead nowhere new.
    DlgContext::GetExecutionCountMap(*mpState)->insert(F(0x11), 1);
    EXPECT_FALSE(mpManager->LeadsToUnplayedNode(FlowContext(DlgContext::eModeEvaluate), Handle<Dlg>(), texts, F(0x11),
                                                DlgObjID::msNULL, 1, true));
}

TEST_F(DlgExecutorTest, EvaluationsFindAndCollectWithoutPlaying)
{
    RecordRuns();
    DlgNodeCriteria texts;
    texts.AddClassID(DlgConstants::eDlgNodeClassID_Text);
    // The first text node met: past a jump, in another graph.
    NodeAndDlg found = mpManager->EvaluateDlg(FlowContext(), Handle<Dlg>(), texts, F(0x21), false);
    ASSERT_TRUE(found.mpNode);
    EXPECT_EQ(found.mpNode->GetID(), Id(kG + 21));
    EXPECT_EQ(found.mhDlg.GetObjectName(), "chains.dlog");
    // By the start node's name; a name no node has finds nothing.
    found = mpManager->EvaluateDlg(FlowContext(), Handle<Dlg>(), texts, Symbol("sub_body"), false);
    ASSERT_TRUE(found.mpNode);
    EXPECT_EQ(found.mpNode->GetID(), F(0x46));
    EXPECT_FALSE(mpManager->EvaluateDlg(FlowContext(), Handle<Dlg>(), texts, Symbol("nowhere"), false).mpNode);
    // Every text node of the conditional's chain, in the order met.
    DCArray<DlgObjIDAndDlg> all;
    mpManager->EvaluateAndCollectNodeIDs(all, FlowContext(), mFlow, texts, F(0x91), DlgObjID::msNULL, false);
    ASSERT_EQ(all.mSize, 2);
    EXPECT_EQ(all[0].mID, F(0xA5));
    EXPECT_EQ(all[1].mID, F(0x93));
    // Nothing played, nothing counted, nothing left running.
    EXPECT_EQ(Calls(), "");
    EXPECT_EQ(FlowCount(0x92), 0);
    EXPECT_EQ(FlowCount(0xA5), 0);
    EXPECT_EQ(mpManager->mInstances.mSize, 0);
    // Counting: the counts move, the callbacks stay silent.
    mpManager->EvaluateAndCollectNodeIDs(all, FlowContext(), mFlow, texts, F(0x91), DlgObjID::msNULL, true);
    EXPECT_EQ(FlowCount(0x92), 1);
    EXPECT_EQ(FlowCount(0xA5), 1);
    EXPECT_EQ(Calls(), "");
}

}  // namespace
}  // namespace zqtest
