// Running graphs, the test acting as the executor: chains run in one update with their node
// callbacks, invisible nodes skipped, stop after a node, jumps with pending nodes, halts, exits
// before jumps, the start, text and exit nodes in the three modes, the leaf of nested instances, and
// the node callbacks of the scripts (real Lua functions that record what they get).

#include "DialogRunHelpers.h"

#include "language/LanguageResProxy.h"

namespace zqtest {
namespace {

// Fixture that records every node's begin and end through Lua. SetUp registers OnBegin and OnEnd
// for all node classes, so each expected call list in these tests holds both records for every
// visible node that runs.
class DlgInstanceTest : public DialogRunTest {
public:
    void SetUp() override
    {
        DialogRunTest::SetUp();
        DefineRecorder();
        // Both Lua functions forward all of their arguments to record unchanged, so each record
        // holds the graph, the node, the instance id and the count, as Call spells them out.
        Run("function OnBegin(...) record('begin', ...) end\n"
            "function OnEnd(...) record('end', ...) end\n");
        DlgCallbacks::SetNodeBeginLuaCallback(DlgConstants::eDlgNodeClassID_All, String("OnBegin"));
        DlgCallbacks::SetNodeEndLuaCallback(DlgConstants::eDlgNodeClassID_All, String("OnEnd"));
    }
    // "begin" or "end", the graph, the node, the instance id and the count, as recorded.
    static std::string Call(const char* what, uint64_t node, int count, int instance = 1)
    {
        // Example: Call("begin", 0x01, 0) gives "begin run.dlog dlg_id: " + IdText(0x01) + " 1 0".
        // The default instance of 1 matches the first instance started, since the second gets
        // miUniqueID 2.
        return std::string(what) + " run.dlog dlg_id: " + IdText(node) + " " + std::to_string(instance) + " " +
               std::to_string(count);
    }
    static std::string Join(const std::vector<std::string>& calls)
    {
        // Separators go only between entries, so an empty vector joins to "", which is what
        // Calls() returns when nothing was recorded.
        std::string joined;
        for (const std::string& call : calls)
            joined += (joined.empty() ? "" : "|") + call;
        return joined;
    }
    void PostJump(const Ptr<DlgInstance>& instance, uint64_t target, const std::vector<uint64_t>& pending)
    {
        // The jump is posted at the default jump priority. Its target node and its target graph
        // are both taken from mRun, the graph these tests start in.
        DlgEvent* jump = instance->GetEventQueue()->PostEvent(DlgEvent::eEventJump, DlgEvent::msDefJumpPri);
        jump->mProps.SetKeyValue(DlgEvent::msKeyJumpToNodeID, R(target));
        jump->mProps.SetKeyValue(DlgEvent::msKeyJumpToDlg, mRun);
        DCArray<DlgObjIDAndDlg> list;
        for (uint64_t node : pending)
            list.Push_Back(DlgObjIDAndDlg(R(node), mRun));
        // The pending-node key is set only for a non-empty list, so a jump without pending nodes
        // carries no such key at all.
        if (!pending.empty())
            jump->mProps.SetKeyValue(DlgEvent::msKeyJumpPendingNodeIDs, list);
    }
};

TEST_F(DlgInstanceTest, AChainOfNodesThatCompleteRunsInOneUpdate)
{
    Ptr<DlgInstance> instance = Start(0x01);  // Start -> Text -> Start
    EXPECT_EQ(instance->mState, DlgInstance::eStateCreated);
    EXPECT_EQ(instance->Update(), DlgInstance::eStateFinished);
    EXPECT_EQ(instance->mState, DlgInstance::eStateFinished);
    // Each node's begin carries count 0 and its end count 1: the execution count rises between the
    // two callbacks.
    EXPECT_EQ(Calls(), Join({Call("begin", 0x01, 0), Call("end", 0x01, 1), Call("begin", 0x02, 0), Call("end", 0x02, 1),
                             Call("begin", 0x03, 0), Call("end", 0x03, 1)}));
    EXPECT_EQ(mCompleted.mIds, std::vector<int>{1});

    // Again in the same state set: the counts go on.
    Run("calls = {}");
    instance = Start(0x01);
    // A second start in the same state set gets the next id, 2, and the counts carry over. So node
    // 0x01 now begins with count 1, and node 0x03 ends at 2.
    EXPECT_EQ(instance->miUniqueID, 2);
    instance->Update();
    EXPECT_EQ(Text("calls[1]"), "begin run.dlog dlg_id: " + IdText(0x01) + " 2 1");
    EXPECT_EQ(Count(0x03), 2);
}

TEST_F(DlgInstanceTest, AnInvisibleNodeIsSkippedWithoutCallbacks)
{
    Ptr<DlgInstance> instance = Start(0x11);  // Start -> hidden Text -> Text
    EXPECT_EQ(instance->Update(), DlgInstance::eStateFinished);
    EXPECT_EQ(Calls(),
              Join({Call("begin", 0x11, 0), Call("end", 0x11, 1), Call("begin", 0x13, 0), Call("end", 0x13, 1)}));
    // The hidden node is never counted as well as never called back.
    EXPECT_EQ(Count(0x12), 0);

    // Started at an invisible node: skipped the same way.
    Run("calls = {}");
    instance = Start(0x12);
    EXPECT_EQ(instance->Update(), DlgInstance::eStateFinished);
    // Instance 2 again. Node 0x13 already ran once, so it begins at 1 and ends at 2.
    EXPECT_EQ(Calls(), Join({Call("begin", 0x13, 1, 2), Call("end", 0x13, 2, 2)}));
}

TEST_F(DlgInstanceTest, StopAfterTheNodeCompletes)
{
    Ptr<DlgInstance> instance = Start(0x01);
    // The second argument sets mbStopAfterNodeCompletesSecond. Update clears both flags once the
    // first node completes, leaves no current node and queues an exit at priority 1000.
    instance->SetStopAfterNodeCompletes(true, true);
    EXPECT_TRUE(instance->mbStopAfterNodeCompletesSecond);
    EXPECT_EQ(instance->Update(), DlgInstance::eStateStopping);
    EXPECT_FALSE(instance->mbStopAfterNodeCompletes);
    EXPECT_FALSE(instance->mbStopAfterNodeCompletesSecond);
    EXPECT_FALSE(instance->mpCurNodeInstance);
    const DlgEvent* exit = instance->GetExistingEventQueue()->GetFrontEvent();
    ASSERT_NE(exit, nullptr);
    EXPECT_EQ(exit->mType, DlgEvent::eEventExit);
    EXPECT_EQ(exit->mPriority, 1000);
    EXPECT_EQ(Count(0x01), 1);
    EXPECT_EQ(Count(0x02), 0);
    EXPECT_TRUE(mCompleted.mIds.empty());

    // A permission for jumps only leaves the exit; the exit permission takes it and the queue.
    EXPECT_FALSE(instance->ProcessEvents(Flags(DlgInstance::eProcessJumps | DlgInstance::eProcessReturns)));
    EXPECT_TRUE(instance->ProcessEvents(Flags(DlgInstance::eProcessExits)));
    EXPECT_EQ(instance->GetExistingEventQueue()->GetCount(), 0);
    EXPECT_EQ(instance->Update(), DlgInstance::eStateFinished);
    EXPECT_EQ(mCompleted.mIds, std::vector<int>{1});
}

TEST_F(DlgInstanceTest, EventsAsThePermissionsAllow)
{
    struct Case {
        const char* mName;
        std::function<void(DlgInstanceTest&, const Ptr<DlgInstance>&)> mPost;
        // The rows use 1 for jumps, 2 for exits and 4 for returns. A jump is handled with 1 but
        // not with 6, and a return is handled with 4 but not with 3.
        int mPermissions;
        bool mHandled;
        int mLeft;  // events left in the queue
    } cases[] = {
        {"jump with jumps", [](DlgInstanceTest& t, auto& i) { t.PostJump(i, 0x61, {}); }, 1, true, 0},
        {"jump without", [](DlgInstanceTest& t, auto& i) { t.PostJump(i, 0x61, {}); }, 6, false, 1},
        {"return with returns",
         [](DlgInstanceTest&, auto& i) { i->GetEventQueue()->PostEvent(DlgEvent::eEventReturn, 10); }, 4, true, 0},
        {"return without", [](DlgInstanceTest&, auto& i) { i->GetEventQueue()->PostEvent(DlgEvent::eEventReturn, 10); },
         3, false, 1},
        {"exit and what stands behind it",
         [](DlgInstanceTest& t, auto& i) {
             t.PostJump(i, 0x61, {});
             // The exit is posted after the jump, yet exit permission alone handles it and leaves
             // nothing queued, so the jump behind it is dropped too.
             i->PostExitEvent(DlgEvent::msDefExitPri);
         },
         2, true, 0},
        {"halt with everything",
         [](DlgInstanceTest&, auto& i) { i->GetEventQueue()->PostEvent(DlgEvent::eEventHalt, 2000); }, 7, false, 1},
        {"nothing", [](DlgInstanceTest&, auto&) {}, 7, false, 0},
    };
    for (const Case& row : cases) {
        // Each row gets a fresh instance at 0x21, so no event carries over between rows.
        Ptr<DlgInstance> instance = Start(0x21);
        row.mPost(*this, instance);
        EXPECT_EQ(instance->ProcessEvents(Flags(row.mPermissions)), row.mHandled) << row.mName;
        EXPECT_EQ(instance->GetEventQueue()->GetCount(), row.mLeft) << row.mName;
    }
}

TEST_F(DlgInstanceTest, AJumpRunsItsTargetThenThePendingNodes)
{
    Ptr<DlgInstance> instance = Start(0x61);
    PostJump(instance, 0x62, {0x63, 0x01});
    EXPECT_TRUE(instance->ProcessEvents(Flags(DlgInstance::eProcessJumps)));
    // Both pending nodes are stored in the order given, to run after the target.
    EXPECT_EQ(instance->mPendingNodes.size(), 2u);
    EXPECT_EQ(instance->Update(), DlgInstance::eStateFinished);
    // Ten records: 0x62 begin and end (1, 2), 0x63 (3, 4), then the chain of pending 0x01, which
    // is 0x01 (5, 6), 0x02 (7, 8) and 0x03 (9, 10).
    EXPECT_EQ(Text("#calls"), "10");
    EXPECT_EQ(Text("calls[1]"), Call("begin", 0x62, 0));
    EXPECT_EQ(Text("calls[3]"), Call("begin", 0x63, 0));
    EXPECT_EQ(Text("calls[5]"), Call("begin", 0x01, 0));  // then the chain of the pending node
    EXPECT_EQ(Text("calls[9]"), Call("begin", 0x03, 0));
    // The jump is handled before the first Update, so the start node 0x61 never runs.
    EXPECT_EQ(Count(0x61), 0);

    // A target the graph lacks: the instance ends, and its pending list is not used.
    Run("calls = {}");
    instance = Start(0x61);
    PostJump(instance, 0x7FF, {0x62});
    EXPECT_TRUE(instance->ProcessEvents(Flags(DlgInstance::eProcessJumps)));
    EXPECT_EQ(instance->Update(), DlgInstance::eStateFinished);
    EXPECT_EQ(Calls(), "");
}

TEST_F(DlgInstanceTest, AHaltStopsAdvancing)
{
    Ptr<DlgInstance> instance = Start(0x01);
    // A queued halt is enough for IsHalted to report true.
    instance->GetEventQueue()->PostEvent(DlgEvent::eEventHalt, DlgEvent::msDefHaltPri);
    EXPECT_TRUE(instance->IsHalted());
    EXPECT_EQ(instance->Update(), DlgInstance::eStateFinished);
    // Only the first node runs before the halt stops the instance.
    EXPECT_EQ(Count(0x01), 1);
    EXPECT_EQ(Count(0x02), 0);
    // Even with all three permissions, 7, the halt is not handled and stays queued.
    EXPECT_FALSE(instance->ProcessEvents(Flags(7)));
    EXPECT_EQ(instance->GetExistingEventQueue()->GetCount(), 1);
}

TEST_F(DlgInstanceTest, AnExitPostedBeforeAJumpEndsTheGraph)
{
    Ptr<DlgInstance> instance = Start(0x21);  // Start -> Text -> Exit
    // The chain reaches its exit node and stays running with the exit's event queued.
    EXPECT_EQ(instance->Update(), DlgInstance::eStateRunning);
    PostJump(instance, 0x61, {});
    // The jump is posted after the exit, but the exit stays at the front of the queue.
    EXPECT_EQ(instance->GetExistingEventQueue()->GetFrontEvent()->mType, DlgEvent::eEventExit);
    EXPECT_EQ(Step(instance), DlgInstance::eStateFinished);
    EXPECT_EQ(Count(0x61), 0);
    EXPECT_EQ(mCompleted.mIds, std::vector<int>{1});
}

// Start -> Text -> Exit in each mode: live, it runs through the exit's event; a plain evaluation
// stops at the exit and counts nothing; a counting one goes past it.
TEST_F(DlgInstanceTest, StartTextExitInTheThreeModes)
{
    struct Case {
        DlgContext::Mode mMode;
        int mState;  // after the manager's rounds
        int mCount;  // of each node
        const char* mCalls;
    } cases[] = {
        {DlgContext::eModeRun, DlgInstance::eStateFinished, 1, "begin end begin end begin"},
        {DlgContext::eModeEvaluate, DlgInstance::eStateRunning, 1, ""},
        {DlgContext::eModeEvaluateCounting, DlgInstance::eStateFinished, 2, ""},
    };
    for (const Case& row : cases) {
        Run("calls = {}");
        Ptr<DlgInstance> instance = Start(0x21, row.mMode);
        EXPECT_EQ(Step(instance), row.mState) << row.mMode;
        EXPECT_EQ((std::vector<int>{Count(0x21), Count(0x22), Count(0x23)}),
                  (std::vector<int>{row.mCount, row.mCount, row.mCount}))
            << row.mMode;
        // The Lua snippet keeps only the leading word of each record, begin or end, joined by
        // spaces.
        EXPECT_EQ(Text("(function() local w = {} for i, c in ipairs(calls) do w[i] = c:match('^%a+') end "
                       "return table.concat(w, ' ') end)()"),
                  row.mCalls)
            << row.mMode;
        if (row.mMode == DlgContext::eModeEvaluate) {
            ASSERT_TRUE(instance->mpCurNodeInstance);
            EXPECT_EQ(instance->mpCurNodeInstance->GetNode()->GetID(), R(0x23));
            // The plain evaluation stops at the exit node 0x23 and never creates an event queue.
            EXPECT_EQ(instance->GetExistingEventQueue(), nullptr);
        }
    }
    // Instance 2, the plain evaluation, never completes, so only 1 and 3 are reported.
    EXPECT_EQ(mCompleted.mIds, (std::vector<int>{1, 3}));
}

TEST_F(DlgInstanceTest, OnlyTextNodesCollectTheirLine)
{
    for (uint64_t node : {0x21, 0x22, 0x23}) {
        Set<Ptr<LanguageResProxy>> lines;
        const bool text = node == 0x22;
        // Only the text node 0x22 answers true, and it adds exactly one line.
        EXPECT_EQ(mRun->FindNode(R(node))->CollectLanguage(lines), text);
        EXPECT_EQ(lines.size(), text ? 1u : 0u);
    }
}

// A node that runs a nested instance: pauses, stops after a node and the leaf reach that one.
TEST_F(DlgInstanceTest, TheLeafIsTheNestedInstance)
{
    AddHookNode(0x90);
    // The hook keeps its node running, so the node stays current and the outer instance stays
    // running.
    HookNodeInstance::smHook = [](HookNodeInstance& node) { return node.mState = DlgNodeInstance::eStateRunning; };
    Ptr<DlgInstance> outer = Start(0x90);
    EXPECT_EQ(outer->Update(), DlgInstance::eStateRunning);
    HookNodeInstance* hook = HookNodeInstance::spLast;
    ASSERT_NE(hook, nullptr);
    // Until the hook owns an instance, the outer instance is its own leaf.
    EXPECT_EQ(outer->GetLeafInstance().Get(), outer.Get());
    Ptr<DlgInstance> nested = Start(Ptr<DlgContext>(hook), 0x21);
    hook->mpOwned = nested;
    EXPECT_EQ(outer->GetLeafInstance().Get(), nested.Get());
    // The flag lands on the leaf, the nested instance, and the outer's own flag stays unset.
    outer->SetStopAfterNodeCompletes(true, false);
    EXPECT_TRUE(nested->mbStopAfterNodeCompletes);
    EXPECT_FALSE(outer->mbStopAfterNodeCompletes);
    outer->GetLeafInstance()->PauseCurNodeInstance();
    outer->PauseCurNodeInstance();
    outer->ResumeCurNodeInstance();
    // Of the two pause calls, the hook counts one, as it does the single resume.
    EXPECT_EQ(hook->mPauses, 1);
    EXPECT_EQ(hook->mResumes, 1);
    // The hook gives up the nested instance before the outer node is stopped, and the stop leaves
    // the outer with no current node.
    hook->mpOwned = nullptr;
    nested = nullptr;
    outer->StopCurNodeInstance();
    EXPECT_FALSE(outer->mpCurNodeInstance);
}

TEST_F(DlgInstanceTest, NodeCallbacksClassFirstThenEveryClass)
{
    Run("function OnText(...) record('text', ...) end");
    DlgCallbacks::SetNodeBeginLuaCallback(DlgConstants::eDlgNodeClassID_Text, String("Nothing"));
    // A second registration for the same class replaces the first, so "Nothing" is never called.
    DlgCallbacks::SetNodeBeginLuaCallback(DlgConstants::eDlgNodeClassID_Text, String("OnText"));  // replaces
    // An empty name clears the end callback for every class, so only begins are recorded.
    DlgCallbacks::SetNodeEndLuaCallback(DlgConstants::eDlgNodeClassID_All, String());
    Ptr<DlgInstance> instance = Start(0x61);
    instance->Update();
    // The Text-class callback runs before the every-class one for the same node, both with
    // instance 1 and count 0.
    EXPECT_EQ(Calls(), "text run.dlog dlg_id: " + IdText(0x61) + " 1 0|" + Call("begin", 0x61, 0));

    // Shutdown empties the maps and the four lists.
    DlgCallbacks::cbDlgBegin.AddCallback(&mCompleted, &CompletedRecorder::Completed);
    DlgCallbacks::cbChoicesChanged.AddCallback(&mCompleted, &CompletedRecorder::Completed);
    // Shutdown clears both Lua callback maps and the C++ callback lists, including the two just
    // filled.
    DlgCallbacks::Shutdown();
    EXPECT_TRUE(DlgCallbacks::luaCBDlgNodeBegin.empty());
    EXPECT_TRUE(DlgCallbacks::luaCBDlgNodeEnd.empty());
    EXPECT_EQ(DlgCallbacks::cbDlgBegin.GetNumCallbacks(), 0);
    EXPECT_EQ(DlgCallbacks::cbChoicesChanged.GetNumCallbacks(), 0);
    Run("calls = {}");
    // With the maps empty, a new run records nothing.
    Start(0x61)->Update();
    EXPECT_EQ(Calls(), "");
}

}  // namespace
}  // namespace zqtest
