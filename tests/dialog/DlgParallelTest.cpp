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

// A chain that leads back into its own parallel node nests 32 deep, then ends with a line and halts
// the run.
TEST_F(DlgParallelTest, AChainLeadingBackIntoItsNodeStopsAtDepth32)
{
    Element(0)->mLink.mDlgObjID = NodeId(0xB2);
    const int id = RunNodes(0xB2);
    // Each level's other chain (a 0.5 s wait) runs out; the halt keeps every level from walking on.
    for (int steps = 0; steps < 6; ++steps)
        Step();
    EXPECT_FALSE(mpManager->FindDlg(id));
    EXPECT_EQ(NodesCount(0xB2), 33);
    EXPECT_EQ(mEntries.With("nested more than 32 deep").size(), 1u);
}

}  // namespace
}  // namespace zqtest
