// The parallel node run by the manager over nodes.dlog: chains of a text and a 0.5 s wait that end
// in the wait's update, never in the node's first; an element hidden at the start that never runs;
// an exit or a jump in one chain that ends the whole node; a pause that reaches the first chain
// only; evaluations that count nothing; chains that lead back into their own node.

#include "DialogNodesHelpers.h"

namespace zqtest {
namespace {

class DlgParallelTest : public DialogNodesTest {
protected:
    void SetUp() override
    {
        DialogNodesTest::SetUp();
        RecordNodes();
        DefineRecorder();
        Run("function OnWaitEnd(dlg, node) record(string.format('end %x', tonumber(string.sub(node, 9)) - " +
            std::to_string(kG + 0x900) + ")) end\n");
        DlgCallbacks::SetNodeEndLuaCallback(DlgConstants::eDlgNodeClassID_Wait, String("OnWaitEnd"));
        mpParallel = Node<DlgNodeParallel>(0xB2);
        ASSERT_NE(mpParallel, nullptr);
    }
    DlgNodeParallel::PElement* Element(int index)
    {
        return mpParallel->mPElements.GetChild<DlgNodeParallel::PElement>(index);
    }

    // The parallel node's begin callback: past kGuard begins, every element's link is cut.
    static int LuaParallelBegins(lua_State*)
    {
        if (++sBegins == kGuard) {
            for (const Ptr<DlgChild>& element : spParallel->mPElements.mChildren)
                element->mLink.mDlgObjID = DlgObjID::msNULL;
        }
        return 0;
    }

    static constexpr int kGuard = 1000;
    static inline int sBegins = 0;
    static inline DlgNodeParallel* spParallel = nullptr;
    DlgNodeParallel* mpParallel = nullptr;
};

TEST_F(DlgParallelTest, TheNodeCompletesInTheUpdateItsLastChainEnds)
{
    const int id = RunNodes(0xB1);
    // The first update starts the text's chain (done at once) and the wait's; the hidden element
    // is left out.
    Step(0.25f);
    EXPECT_EQ(Calls(), "dlg begin|b1|b2|c2|c4");
    Step(0.25f);
    EXPECT_EQ(NodesCount(0xB3), 0);
    // The wait holds in its third update, and the node completes in the same one.
    Step(0.25f);
    EXPECT_EQ(Calls(), "dlg begin|b1|b2|c2|c4|end c4|b3|dlg end");
    EXPECT_FALSE(mpManager->FindDlg(id));
    EXPECT_EQ(NodesCount(0xC6), 0);
    // Chains that all end at once: the node completes in its second update, not its first.
    Node<DlgNodeWait>(0xC4)->Clear();
    Run("calls = {}");
    RunNodes(0xB1);
    Step();
    EXPECT_EQ(Calls(), "dlg begin|b1|b2|c2|c4|end c4");
    Step();
    EXPECT_EQ(Calls(), "dlg begin|b1|b2|c2|c4|end c4|b3|dlg end");
    // An element that shows itself after the start does not join.
    Node<DlgNodeWait>(0xC4)->mConditions.Push_Back(Ptr<DlgCondition>(new DlgConditionTime()));
    Run("calls = {}");
    const int again = RunNodes(0xB1);
    Step();
    Element(2)->mVisCond.mScriptVisCond = String();
    Step(2.0f);
    EXPECT_FALSE(mpManager->FindDlg(again));
    EXPECT_EQ(NodesCount(0xC6), 0);
}

TEST_F(DlgParallelTest, AnExitOrAJumpInOneChainEndsTheWholeNode)
{
    const int exits = RunNodes(0xB5);
    Step();
    EXPECT_FALSE(mpManager->FindDlg(exits));
    EXPECT_EQ(Calls(), "dlg begin|b5|c9|cb|dlg end");
    EXPECT_EQ(NodesCount(0xB6), 0);
    Run("calls = {}");
    const int jumps = RunNodes(0xB8);
    Step();
    // The other chain's wait is stopped; the run goes on at the target.
    EXPECT_FALSE(mpManager->FindDlg(jumps));
    EXPECT_EQ(Calls(), "dlg begin|b8|ce|d1|e1|e2|landed|dlg end");
    EXPECT_EQ(NodesCount(0xB9), 0);
}

// Pausing the run reaches the current node of the first element's chain only: its wait does not
// count the pause, the second element's does.
TEST_F(DlgParallelTest, APauseReachesTheFirstChainOnly)
{
    Element(0)->mLink.mDlgObjID = NodeId(0xCB);  // a 0.5 s wait first, then P2's 0.5 s wait
    const int id = RunNodes(0xB1);
    Step(0.1f);
    Ptr<DlgNodeInstance> node = mpManager->FindDlg(id)->mpCurNodeInstance;
    ASSERT_TRUE(node);
    Ptr<DlgInstance> owned = node->GetOwnedDlgInstance();
    ASSERT_TRUE(owned);
    EXPECT_EQ(owned->mpCurNodeInstance->GetNode()->GetID(), NodeId(0xCB));
    mpManager->PauseDlg(id);
    Step(5.0f);
    mpManager->ResumeDlg(id);
    Step(0.1f);
    EXPECT_EQ(Calls(), "dlg begin|b1|b2|cb|c4|end c4");
    Step(0.5f);
    EXPECT_EQ(Calls(), "dlg begin|b1|b2|cb|c4|end c4|end cb|b3|dlg end");
}

TEST_F(DlgParallelTest, EvaluationsStartTheChainsAndCountNothing)
{
    for (DlgContext::Mode mode : {DlgContext::eModeEvaluate, DlgContext::eModeEvaluateCounting}) {
        SCOPED_TRACE(int(mode));
        const int before = NodesCount(0xB2);
        Ptr<DlgNodeInstance> instance = NodesInstance(0xB2, mode);
        EXPECT_EQ(instance->Update(), DlgNodeInstance::eStateRunning);
        EXPECT_EQ(instance->Update(), DlgNodeInstance::eStateFinished);
        EXPECT_EQ(NodesCount(0xB2) - before, mode == DlgContext::eModeEvaluate ? 0 : 1);
        // Evaluations pass through waits at once; nothing plays.
        EXPECT_EQ(Calls(), "");
    }
    // No element has a downstream test of its own: the node's (none) holds.
    EXPECT_TRUE(NodesInstance(0xB2)->TestDownstreamVisible());
}

// Chains that lead back into their own parallel node nest 32 deep; the node past that ends with a
// line and halts the run, and no chain starts again until the frame's update has returned, so
// elements that all lead back (a fan-out of two or three per level) end as one such element does.
// The test cuts the links itself after many more nodes than that, so a run that fans out anyway
// fails here instead of going on for ever.
TEST_F(DlgParallelTest, ChainsLeadingBackIntoTheirNodeStopAtDepth32)
{
    lua_register(State(), "TestParallelBegins", &LuaParallelBegins);
    Run("function OnParallelBegin() TestParallelBegins() end");
    DlgCallbacks::SetNodeBeginLuaCallback(DlgConstants::eDlgNodeClassID_Parallel, String("OnParallelBegin"));
    spParallel = mpParallel;
    Element(2)->mVisCond.mScriptVisCond = String();
    const struct Row {
        const char* mName;
        int mLeadingBack;  // the first elements whose chains lead back into the node
    } rows[] = {
        {"one element (the others a 0.5 s wait and a script)", 1},
        {"two elements", 2},
        {"three elements", 3},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.mName);
        Clear();
        sBegins = 0;
        for (int i = 0; i < 3; ++i)
            Element(i)->mLink.mDlgObjID = i < row.mLeadingBack ? NodeId(0xB2) : NodeId(i == 1 ? 0xC4 : 0xC6);
        const int before = NodesCount(0xB2);
        const int id = RunNodes(0xB2);
        Step();
        EXPECT_EQ(NodesCount(0xB2) - before, 33);
        EXPECT_EQ(mEntries.With("dialog chains nested more than 32 deep").size(), 1u);
        Step();
        EXPECT_FALSE(mpManager->FindDlg(id));
        EXPECT_EQ(NodesCount(0xC6), 0);  // nothing past the cap started
    }
}

}  // namespace
}  // namespace zqtest
