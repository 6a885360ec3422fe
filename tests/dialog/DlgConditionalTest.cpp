// The conditional node and the nested chains it runs, run live by the manager over flow.dlog:
// cases false, true, true; no cases; an exit and a jump in a case's chain; the case a run would
// choose, asked without choosing; pausing a nested chain. The downstream visibility test with
// budgets 1, -999 and 5.

#include "DialogManagerHelpers.h"

#include "dialog/DlgNodeCriteria.h"

namespace zqtest {
namespace {

using DlgConditionalTest = DialogManagerTest;

TEST_F(DlgConditionalTest, TheFirstPassingCaseRunsItsChain)
{
    RecordRuns();
    const struct Case {
        const char* mName;
        uint64_t mStart;
        const char* mCalls;  // node begins, after the dialog begin, before its end
    } cases[] = {
        // The third case's condition (a script that records) is never tested.
        {"cases false, true, true", 0x91, "591|592|5a4|5a5|593"},
        {"no cases", 0xC1, "5c1|5c2|5c3"},
        // The exit of the case's chain ends the whole run.
        {"an exit in the case", 0xD1, "5d1|5d6"},
        // The jump leaves the conditional: the run goes on at the target.
        {"a jump out of the case", 0xF1, "5f1|5f6|511|512"},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.mName);
        Run("calls = {}");
        const int id = RunAt(row.mStart);
        Frame();
        EXPECT_FALSE(mpManager->FindDlg(id));
        const std::string ids = std::to_string(id);
        EXPECT_EQ(Calls(), "dlg begin " + ids + "|" + row.mCalls + "|dlg end " + ids);
    }
    EXPECT_EQ(FlowCount(0x92), 1);
    EXPECT_EQ(FlowCount(0xA2), 0);
    EXPECT_EQ(FlowCount(0xD2), 0);
    EXPECT_EQ(FlowCount(0xF2), 0);
}

// Asked which case it would take (as the downstream test asks), the node names the second case
// without visiting or marking it and without counting; a plain evaluation visits the chosen case
// and counts nothing.
TEST_F(DlgConditionalTest, TheCaseARunWouldTakeIsAskedWithoutTakingIt)
{
    RecordRuns();
    Ptr<DlgNodeInstance> node = FlowNodeInstance(0x92);
    DlgObjID chosen;
    EXPECT_TRUE(node->GetNextChildID(chosen));
    EXPECT_EQ(chosen, F(0xA3));
    EXPECT_EQ(Calls(), "");
    EXPECT_EQ(FlowCount(0x92), 0);

    Ptr<DlgContext> context = FlowContext(DlgContext::eModeEvaluate);
    Ptr<DlgVisitorPropCollector> collector =
        context->AddVisitor<DlgVisitorPropCollector>(DlgVisitorPropCollectorFactory::msFactory);
    const int visits = collector->mVisitCount;
    DlgNodeCriteria none;
    mpManager->EvaluateDlg(context, Handle<Dlg>(), none, F(0x92), false);
    // The evaluation's instance, the conditional, the chosen case, its nested instance and nodes,
    // and the text after: nothing of the other cases.
    EXPECT_EQ(collector->mVisitCount - visits, 7);
    EXPECT_EQ(FlowCount(0x92) + FlowCount(0xA4) + FlowCount(0xA5), 0);

    // A node gone from under its instance chooses nothing.
    ASSERT_TRUE(mFlow.GetHandleObjectInfo()->Unload());
    EXPECT_FALSE(node->GetNextChildID(chosen));
    EXPECT_TRUE(chosen.IsNull());
    EXPECT_FALSE(node->TestDownstreamVisible());
}

// Pausing a run whose current node runs a nested chain pauses the nested chain's current node, the
// run's leaf; the run is held until resumed.
TEST_F(DlgConditionalTest, PausingReachesTheNestedChain)
{
    // The case's chain holds a return node that yields (a subroutine's body, run as a case).
    DlgNodeConditional* conditional = dynamic_cast<DlgNodeConditional*>(mFlow->FindNode(F(0xC2)).Get());
    DlgConditionalCase* option = new DlgConditionalCase();
    option->mDlgObjID = F(0xC5);
    option->mLink.mDlgObjID = F(0x62);
    conditional->mCases.mChildren.Push_Back(Ptr<DlgChild>(option));
    const int id = RunAt(0xC1);
    Frame();
    Ptr<DlgInstance> run = mpManager->FindDlg(id);
    ASSERT_TRUE(run);
    Ptr<DlgInstance> leaf = run->GetLeafInstance();
    ASSERT_NE(leaf.Get(), run.Get());
    EXPECT_EQ(leaf->mpCurNodeInstance->GetNode()->GetID(), F(0x62));
    mpManager->PauseDlg(id);
    Frame();
    EXPECT_EQ(FlowCount(0x63), 0);
    mpManager->ResumeDlg(id);
    Frame();
    EXPECT_EQ(FlowCount(0x63), 1);
    EXPECT_EQ(FlowCount(0xC3), 1);
    EXPECT_FALSE(mpManager->FindDlg(id));
}

// The start node 0xE1 is visible only when a text node follows within its budget; the text is two
// nodes ahead (Start 0xE2, Text 0xE3).
TEST_F(DlgConditionalTest, DownstreamVisibilityWithinABudget)
{
    DlgNode* start = mFlow->FindNode(F(0xE1)).Get();
    const struct Case {
        int mBudget;
        bool mVisible;
        int mLeft;
    } cases[] = {{1, false, -1}, {-999, true, -999}, {5, true, 3}};
    for (const Case& row : cases) {
        SCOPED_TRACE(row.mBudget);
        int budget = row.mBudget;
        EXPECT_EQ(start->mVisCond.mDownstreamVisCond.TestConditions(Ptr<DlgContext>(FlowContext().Get()), budget,
                                                                    Ptr<DlgNode>(start), Ptr<DlgChild>()),
                  row.mVisible);
        EXPECT_EQ(budget, row.mLeft);
        // In a run the node shows (and counts) only when visible.
        start->mVisCond.mDownstreamVisCond.mMaxNumNodeEvals = row.mBudget;
        const int before = FlowCount(0xE1);
        RunAt(0xE1);
        Frame();
        EXPECT_EQ(FlowCount(0xE1) - before, row.mVisible ? 1 : 0);
    }
    // No flags: visible without a look; no node: not visible.
    DlgDownstreamVisibilityConditions none;
    int budget = 1;
    EXPECT_TRUE(none.TestConditions(FlowContext(), budget, Ptr<DlgNode>(), Ptr<DlgChild>()));
    EXPECT_FALSE(
        start->mVisCond.mDownstreamVisCond.TestConditions(FlowContext(), budget, Ptr<DlgNode>(), Ptr<DlgChild>()));
    EXPECT_FALSE(start->mVisCond.mDownstreamVisCond.TestConditions(Ptr<DlgContext>(), budget, Ptr<DlgNode>(start),
                                                                   Ptr<DlgChild>()));
    // The evaluations' instances are gone; nothing was counted by them.
    EXPECT_EQ(mpManager->mInstances.mSize, 0);
    EXPECT_EQ(FlowCount(0xE2), 3);  // by the three runs
}

// A case with downstream conditions is tested from its own chain; its budget counts.
TEST_F(DlgConditionalTest, ACaseIsDownstreamVisibleFromItsChain)
{
    DlgNodeConditional* conditional = dynamic_cast<DlgNodeConditional*>(mFlow->FindNode(F(0x92)).Get());
    DlgConditionalCase* yes = conditional->mCases.GetChild<DlgConditionalCase>(1);
    yes->mVisCond.mDownstreamVisCond.mNodeTypeFlags.mFlags = 0x800;  // a text node
    const struct Case {
        int mBudget;
        bool mVisible;
    } cases[] = {{1, false}, {2, true}};
    for (const Case& row : cases) {
        yes->mVisCond.mDownstreamVisCond.mMaxNumNodeEvals = row.mBudget;
        Ptr<DlgNodeInstance> node = FlowNodeInstance(0x92);
        Ptr<DlgChildInstance> option = node->CreateChildInstance(F(0xA3));
        EXPECT_EQ(option->TestDownstreamVisible(), row.mVisible) << row.mBudget;
    }
}

}  // namespace
}  // namespace zqtest
