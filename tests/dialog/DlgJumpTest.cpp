// The jump node, run live by the manager over flow.dlog: jumps to a named node here and in another
// graph, subroutines with and without a return, returns outside a subroutine, jumps without a
// target, a subroutine that calls itself, a parent target that cannot start; the parent search
// (also over links that go round); evaluations that count jumps; the model as read.

#include "DialogManagerHelpers.h"

#include "dialog/DlgNodeCriteria.h"

namespace zqtest {
namespace {

using DlgJumpTest = DialogManagerTest;

TEST_F(DlgJumpTest, JumpsRunAsTheirBehaviourSays)
{
    RecordRuns();
    Run("function OnNodeEnd(dlg, node) record('end ' .. string.format('%x', tonumber(string.sub(node, 9)) - " +
        std::to_string(kG) + ")) end");
    DlgCallbacks::SetNodeEndLuaCallback(DlgConstants::eDlgNodeClassID_Jump, String("OnNodeEnd"));
    const struct Case {
        const char* mName;
        uint64_t mStart;
        int mFrames;         // until the run has ended
        const char* mCalls;  // node begins and jump ends, after the dialog begin, before its end
        const char* mLine;   // the line written, if any
    } cases[] = {
        // The jump gets a begin callback, no end; the chain goes on at the target.
        {"to a named node", 0x01, 1, "501|502|511|512", nullptr},
        // Found by name there; the target's next node (an exit) is that graph's.
        {"into another graph", 0x21, 1, "521|522|15|16", nullptr},
        // The target chain completes at once: so does the jump, in the same update.
        {"a subroutine", 0x41, 1, "541|542|545|546|end 542|543", nullptr},
        // The return ends the subroutine; the chain goes on after the subroutine's jump.
        {"a subroutine that returns", 0x51, 2, "551|552|555|556|end 552|553", nullptr},
        // Nobody handles the return: the node takes it back one update later.
        {"a return outside a subroutine", 0x61, 2, "561|562|end 562|563", nullptr},
        {"no target name", 0x71, 1, "571|572|end 572|573",
         "Warning, jumping did not specify target name, terminating..."},
        {"a subroutine without a target name", 0x75, 1, "575|576|end 576|577",
         "Warning, jumping did not specify target name, terminating..."},
        {"the parent of a folder's chain", 0x85, 1, "585|586|end 586|587",
         "Error attempting to jump to parent of node with id \"\" - parent not found"},
        // The case's subroutine names its parent in another graph, which lacks it.
        {"a subroutine that cannot start", 0xB1, 1, "5b1|5b2|5b6|end 5b6|5b7|5b3",
         "Error, the nested dialog chain could not start at its node; the node ends."},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.mName);
        Run("calls = {}");
        Clear();
        const int id = RunAt(row.mStart);
        for (int frame = 0; frame < row.mFrames; ++frame) {
            EXPECT_TRUE(mpManager->FindDlg(id)) << frame;
            Frame();
        }
        EXPECT_FALSE(mpManager->FindDlg(id));
        const std::string ids = std::to_string(id);
        EXPECT_EQ(Calls(), "dlg begin " + ids + "|" + row.mCalls + "|dlg end " + ids);
        if (row.mLine) {
            ASSERT_EQ(mEntries.With(row.mLine).size(), 1u);
            EXPECT_EQ(mEntries.With(row.mLine)[0].mText, row.mLine);
        }
        EXPECT_TRUE(mEntries.With("infinite loop").empty());
    }
    // A jump counts once per execution; the subroutine's node too.
    EXPECT_EQ(FlowCount(0x02), 1);
    EXPECT_EQ(FlowCount(0x52), 1);
    EXPECT_EQ(FlowCount(0x57), 0);
    const int* exitCount = DlgContext::GetExecutionCountMap(*mpState)->ValueAtKey(Id(kG + 22));
    ASSERT_NE(exitCount, nullptr);
    EXPECT_EQ(*exitCount, 1);
}

// A subroutine that calls itself nests 32 deep, then the innermost ends with a line and each level
// completes in turn.
TEST_F(DlgJumpTest, ASubroutineCallingItselfStopsAtDepth32)
{
    const int id = RunAt(0x81);
    Frame();
    EXPECT_FALSE(mpManager->FindDlg(id));
    EXPECT_EQ(FlowCount(0x81), 33);
    EXPECT_EQ(mEntries.With("dialog chains nested more than 32 deep").size(), 1u);
}

TEST_F(DlgJumpTest, TheParentIsTheNodeOwningTheChain)
{
    auto target = [this](uint64_t node) {
        Ptr<DlgNodeInstance> instance = FlowNodeInstance(node);
        return dynamic_cast<DlgNodeInstanceJump*>(instance.Get())->GetTargetID();
    };
    EXPECT_EQ(target(0xB6), F(0xB2));  // in a case's chain: the conditional
    EXPECT_TRUE(mEntries.With("parent not found").empty());
    EXPECT_TRUE(target(0x86).IsNull());  // a folder's chain
    EXPECT_EQ(mEntries.With("parent not found").size(), 1u);
    // Previous links that go round: the search ends after a node count of steps.
    mFlow->FindNode(F(0x85))->mPrev.mDlgObjID = F(0x86);
    EXPECT_TRUE(target(0x86).IsNull());
    EXPECT_EQ(mEntries.With("parent not found").size(), 2u);
    // The target graph: the node's when it can be had, else the instance's own.
    Ptr<DlgNodeInstance> away = FlowNodeInstance(0x22);
    EXPECT_EQ(dynamic_cast<DlgNodeInstanceJump*>(away.Get())->DetermineTargetDlg().GetObjectName(), "chains.dlog");
    dynamic_cast<DlgNodeJump*>(mFlow->FindNode(F(0x22)).Get())->mhJumpToDlg = Handle<Dlg>(String("missing.dlog"));
    EXPECT_EQ(dynamic_cast<DlgNodeInstanceJump*>(away.Get())->DetermineTargetDlg().GetObjectName(), "flow.dlog");
    EXPECT_FALSE(DlgNodeInstanceJump::CanJumpToObject(mChains, F(0x11), Ptr<DlgContext>(away.Get())));
    EXPECT_TRUE(DlgNodeInstanceJump::CanJumpToObject(mFlow, F(0x11), Ptr<DlgContext>(away.Get())));
    EXPECT_FALSE(DlgNodeInstanceJump::CanJumpToObject(mFlow, F(0x11), Ptr<DlgContext>()));
}

// Dry evaluations count the jumps and returns they pass (a subroutine's jump only when counting).
TEST_F(DlgJumpTest, EvaluationsCountJumpsAndReturns)
{
    DlgNodeCriteria none;
    const struct Case {
        uint64_t mStart;
        uint64_t mJump;
        bool mCounting;
        int mCount;
    } cases[] = {{0x01, 0x02, false, 1}, {0x61, 0x62, false, 1}, {0x41, 0x42, false, 0}, {0x41, 0x42, true, 1}};
    for (const Case& row : cases) {
        const int before = FlowCount(row.mJump);
        mpManager->EvaluateDlg(FlowContext(), Handle<Dlg>(), none, F(row.mStart), row.mCounting);
        EXPECT_EQ(FlowCount(row.mJump) - before, row.mCount) << row.mStart << row.mCounting;
    }
    EXPECT_EQ(mpManager->mInstances.mSize, 0);
}

TEST_F(DlgJumpTest, JumpsReadAsModelled)
{
    const struct Case {
        uint64_t mNode;
        const char* mName;  // the target's
        int mTarget;
        int mBehavior;
        const char* mDlg;
    } cases[] = {
        {0x02, "landing", 1, 1, ""}, {0x22, "line1", 1, 1, "chains.dlog"}, {0x56, nullptr, 1, 3, ""},
        {0x86, nullptr, 2, 1, ""},   {0xB6, nullptr, 2, 2, "chains.dlog"},
    };
    for (const Case& row : cases) {
        auto* jump = dynamic_cast<DlgNodeJump*>(mFlow->FindNode(F(row.mNode)).Get());
        ASSERT_NE(jump, nullptr) << row.mNode;
        EXPECT_EQ(jump->mJumpToName, row.mName ? Symbol(row.mName) : Symbol::EmptySymbol) << row.mNode;
        EXPECT_EQ(jump->mJumpTargetClass, row.mTarget) << row.mNode;
        EXPECT_EQ(jump->mJumpBehavior, row.mBehavior) << row.mNode;
        EXPECT_EQ(jump->mhJumpToDlg.GetObjectName(), row.mDlg) << row.mNode;
        EXPECT_TRUE(jump->mJumpToLink.GetID().IsNull());
        EXPECT_EQ(jump->GetClassID(), 7);
        EXPECT_EQ(jump->GetClassFlags().mFlags, 0x2u);
    }
}

}  // namespace
}  // namespace zqtest
