// Node criteria row by row, the two finders on runs of run.dlog, the property collector with and
// without a key filter (over nodes and a child), and the order visitors see a context in.

#include "DialogRunHelpers.h"

namespace zqtest {
namespace {

// Fixture for the visitor tests. Evaluate adds one visitor to a fresh context, lets the test set
// it up, then starts and steps a run, so every check reads what the visitor gathered during that
// run.
class DlgVisitorTest : public DialogRunTest {
protected:
    // An evaluation of the chain at `node` with a visitor of the factory's class V.
    template <class V>
    Ptr<V> Evaluate(uint64_t node, DlgContextVisitorFactory& factory, DlgContext::Mode mode = DlgContext::eModeEvaluate,
                    std::function<void(V&)> setUp = nullptr)
    {
        Ptr<DlgContext> context = Context(mode);
        // The visitor is added before Start, so it is already attached when the instance and its
        // first node are visited.
        Ptr<V> visitor = context->AddVisitor<V>(factory);
        // setUp runs only on a non-null visitor and before Start, so criteria, filters and prop
        // types are in place before any node is met. A null visitor is handed back unchanged for
        // the caller to assert on.
        if (visitor && setUp)
            setUp(*visitor);
        Ptr<DlgInstance> instance = Start(context, node);
        Step(instance);
        return visitor;
    }
};

// Start (class 11, flags 0x42), Exit (5, 0x01) and Text (12, 0x54) of the "exit" chain.
TEST_F(DlgVisitorTest, CriteriaRowByRow)
{
    typedef DlgNodeCriteria C;
    // Each row sets the five criteria fields and its class ids. mStart, mExit and mText are the
    // expected results for the Start, Exit and Text nodes of the chain named above.
    struct Case {
        const char* mName;
        int mTest, mDefault, mCriteria, mFlagsThreshold, mFlags;
        std::set<int> mIds;
        bool mStart, mExit, mText;
    } cases[] = {
        {"new criteria pass nothing", 1, 2, 1, 1, 0, {}, false, false, false},
        {"new criteria with the text class", 1, 2, 1, 1, 0, {12}, false, false, true},
        {"required, default pass, nothing asked", 1, 1, 1, 1, 0, {}, true, true, true},
        {"required, default pass, all of nothing", 1, 1, 2, 1, 0, {}, true, true, true},
        {"forbidden exchange and text", 2, 1, 1, 1, 0, {4, 12}, true, true, false},
        {"forbidden, default not pass, nothing asked", 2, 2, 1, 1, 0, {}, false, false, false},
        {"choices or flag 0x40", 1, 2, 1, 1, 0x40, {1}, true, false, true},
        {"choices and flag 0x40", 1, 2, 2, 1, 0x40, {1}, false, false, false},
        {"text class and flag 0x40", 1, 2, 2, 1, 0x40, {12}, false, false, true},
        {"all of the flags 0x44", 1, 2, 1, 2, 0x44, {}, false, false, true},
        {"any of the flags 0x44", 1, 2, 1, 1, 0x44, {}, true, false, true},
        {"an unknown flags threshold never matches", 1, 2, 1, 3, 0x44, {}, false, false, false},
        {"forbidden, not all of two", 2, 1, 2, 1, 0x40, {11}, false, true, true},
        {"forbidden, default not pass, none of them", 2, 2, 1, 1, 0x01, {}, true, false, true},
        {"required, unknown threshold, default pass", 1, 1, 3, 1, 0x01, {}, true, true, true},
        {"forbidden, unknown threshold, default not pass", 2, 2, 3, 1, 0x01, {}, false, false, false},
        {"an unknown default result", 1, 3, 1, 1, 0, {12}, false, false, false},
        {"an unknown test type", 3, 1, 1, 1, 0, {12}, false, false, false},
    };
    // Worked row "all of the flags 0x44" (flags threshold 2): Start's 0x42 & 0x44 gives 0x40, not
    // all of 0x44, so false. Exit's 0x01 shares no bit, so false. Text's 0x54 & 0x44 gives 0x44,
    // so true.
    for (const Case& row : cases) {
        C criteria;
        criteria.mTestType.mVal = row.mTest;
        criteria.mDefaultResult.mVal = row.mDefault;
        criteria.mCriteriaThreshold.mVal = row.mCriteria;
        criteria.mFlagsThreshold.mVal = row.mFlagsThreshold;
        criteria.mClassFlags.mFlags = row.mFlags;
        // The ids come from a std::set, so a row never adds the same class twice.
        for (int id : row.mIds)
            criteria.AddClassID(DlgConstants::DlgNodeClassID(id));
        // The columns are in the order Start, Exit, Text, which is R(0x21), R(0x23), R(0x22); the
        // ids are not ascending.
        EXPECT_EQ(criteria.Test(mRun->FindNode(R(0x21))), row.mStart) << row.mName;
        EXPECT_EQ(criteria.Test(mRun->FindNode(R(0x23))), row.mExit) << row.mName;
        EXPECT_EQ(criteria.Test(mRun->FindNode(R(0x22))), row.mText) << row.mName;
        // A null node fails every row, even the rows whose default result passes.
        EXPECT_FALSE(criteria.Test(Ptr<DlgNode>())) << row.mName;
    }
    // A fresh criteria object shows the defaults that the first table row ("new criteria") relies
    // on.
    C criteria;
    EXPECT_EQ(criteria.mTestType.mVal, C::EnumTestT::eRequired);
    EXPECT_EQ(criteria.mFlagsThreshold.mVal, C::EnumThresholdT::eAny);
    EXPECT_EQ(criteria.mDefaultResult.mVal, C::EnumDefaultResultT::eDefaultToNotPass);
    criteria.AddClassID(DlgConstants::eDlgNodeClassID_Text);
    // Adding the same class twice keeps a single entry, as the size check below shows.
    criteria.AddClassID(DlgConstants::eDlgNodeClassID_Text);
    criteria.mClassFlags.mFlags = 4;
    criteria.mTestType.mVal = C::EnumTestT::eForbidden;
    EXPECT_EQ(criteria.mClassIDs.size(), 1u);
    // Clear empties the class ids and flags but leaves the test type as it was, so it is still
    // forbidden afterwards.
    criteria.Clear();
    EXPECT_TRUE(criteria.mClassIDs.empty());
    EXPECT_EQ(criteria.mClassFlags.mFlags, 0);
    EXPECT_EQ(criteria.mTestType.mVal, C::EnumTestT::eForbidden);
}

TEST_F(DlgVisitorTest, TheCriteriaFinderStopsAtTheFirstOrRecordsEveryNode)
{
    // The first Text halts the run: the exit after it is never reached.
    Ptr<DlgVisitorNodeFinderCrit> first = Evaluate<DlgVisitorNodeFinderCrit>(
        0x21, DlgVisitorNodeFinderCritFactory::msFactory, DlgContext::eModeEvaluateCounting,
        [](DlgVisitorNodeFinderCrit& finder) { finder.mCriteria.AddClassID(DlgConstants::eDlgNodeClassID_Text); });
    ASSERT_TRUE(first);
    EXPECT_TRUE(first->mbStopAtFirst);
    ASSERT_EQ(first->mFound.mSize, 1);
    EXPECT_EQ(first->mFound[0].mID, R(0x22));
    // The found entry records the dialog it came from, compared by the handle's object info.
    EXPECT_EQ(first->mFound[0].mDlg.GetHandleObjectInfo(), mRun.GetHandleObjectInfo());
    EXPECT_EQ(Count(0x22), 1);
    EXPECT_EQ(Count(0x23), 0);

    // Without stopping: each node with flag 0x40 met, in order (start, text), and the run goes on.
    DlgContextVisitorFactory& factory = DlgVisitorNodeFinderCritFactory::msFactory;
    // This run has no class ids and flag 0x40 only. Start (0x42) and Text (0x54) carry that bit;
    // Exit (0x01) does not.
    Ptr<DlgVisitorNodeFinderCrit> every = Evaluate<DlgVisitorNodeFinderCrit>(
        0x21, factory, DlgContext::eModeEvaluateCounting, [](DlgVisitorNodeFinderCrit& finder) {
            // Turning off stop-at-first lets the run go past the first match. That is why the exit
            // is counted once below.
            finder.mbStopAtFirst = false;
            finder.mCriteria.mClassFlags.mFlags = 0x40;
        });
    ASSERT_EQ(every->mFound.mSize, 2);
    EXPECT_EQ(every->mFound[0].mID, R(0x21));
    EXPECT_EQ(every->mFound[1].mID, R(0x22));
    EXPECT_EQ(Count(0x23), 1);
    EXPECT_EQ(every->mVisitCount, 4);  // the instance and its three nodes
}

TEST_F(DlgVisitorTest, TheClassFinderHaltsAtTheFirstNodeOfItsClass)
{
    Ptr<DlgVisitorNodeFinder<DlgNodeExit>> exit =
        Evaluate<DlgVisitorNodeFinder<DlgNodeExit>>(0x21, DlgVisitorNodeFinderFactory<DlgNodeExit>::msFactory);
    ASSERT_TRUE(exit);
    // mpFound is a raw pointer, so it is compared with the node's Get().
    EXPECT_EQ(exit->mpFound, mRun->FindNode(R(0x23)).Get());
    EXPECT_EQ(exit->mhFoundDlg.GetHandleObjectInfo(), mRun.GetHandleObjectInfo());
    // A Text node fails the Exit finder's test even with a null node instance.
    EXPECT_FALSE(exit->TestNode(mRun->FindNode(R(0x22)), Ptr<DlgNodeInstance>()));

    // A node that stops on request ends the run at once; the node after it never runs.
    AddHookNode(0x90, 0x61);
    // The hook asks the node to stop. If that leaves the node stopped, its state is returned as
    // is; otherwise the state is set to 3 and returned.
    HookNodeInstance::smHook = [](HookNodeInstance& node) {
        node.ProcessStopRequest();
        return node.mState == DlgNodeInstance::eStateStopped ? node.mState : (node.mState = 3);
    };
    Ptr<DlgContext> context = Context(DlgContext::eModeEvaluateCounting);
    Ptr<DlgVisitorNodeFinder<HookNode>> hook =
        context->AddVisitor<DlgVisitorNodeFinder<HookNode>>(DlgVisitorNodeFinderFactory<HookNode>::msFactory);
    Ptr<DlgInstance> instance = Start(context, 0x90);
    EXPECT_EQ(instance->Update(), DlgInstance::eStateFinished);
    // The finder still recorded the hook node, even though that node ended the run.
    EXPECT_NE(hook->mpFound, nullptr);
    EXPECT_EQ(Count(0x61), 0);
    EXPECT_TRUE(instance->IsHalted());
}

TEST_F(DlgVisitorTest, ThePropCollectorGathersEveryGroupItMeets)
{
    // The props chain: Start {A 1, B "x"} (production P 9), Text {B "y", C 3}, Exit.
    DlgContextVisitorFactory& factory = DlgVisitorPropCollectorFactory::msFactory;
    Ptr<DlgVisitorPropCollector> all = Evaluate<DlgVisitorPropCollector>(0x81, factory);
    PropertySet& got = all->mCollectedProps;
    // A later group overrides an earlier one: Text's B "y" replaces Start's "x".
    EXPECT_EQ(*got.GetKeyValue<int>(Symbol("A"), false), 1);
    EXPECT_EQ(*got.GetKeyValue<String>(Symbol("B"), false), "y");
    EXPECT_EQ(*got.GetKeyValue<int>(Symbol("C"), false), 3);
    // The default collection leaves out the production group, so P is absent.
    EXPECT_FALSE(got.ExistKey(Symbol("P"), true));

    // Only the filter's keys matter to these checks; the values 0 are never compared.
    Ptr<DlgVisitorPropCollector> filtered =
        Evaluate<DlgVisitorPropCollector>(0x81, factory, DlgContext::eModeEvaluate, [](DlgVisitorPropCollector& c) {
            c.mKeyFilter.SetKeyValue<int>(Symbol("A"), 0);
            c.mKeyFilter.SetKeyValue<int>(Symbol("C"), 0);
        });
    Set<Symbol> keys;
    filtered->mCollectedProps.GetKeys(keys, true);
    EXPECT_EQ(keys, (Set<Symbol>{Symbol("A"), Symbol("C")}));

    Ptr<DlgVisitorPropCollector> production =
        Evaluate<DlgVisitorPropCollector>(0x81, factory, DlgContext::eModeEvaluate, [](DlgVisitorPropCollector& c) {
            c.mPropsType = DlgObjectProps::eProductionProps;
        });
    // keys is reused from the filtered case, so it is emptied before the production result is
    // gathered.
    keys.clear();
    production->mCollectedProps.GetKeys(keys, true);
    EXPECT_EQ(keys, Set<Symbol>{Symbol("P")});

    // A child: the "poor" case of conditional.dlog carries user properties.
    Handle<Dlg> conditional = Load("conditional.dlog");
    // This context is built by hand over conditional.dlog, sharing the fixture's generator and
    // state rather than using the run that Context builds.
    Ptr<DlgContext> context(new DlgContext(conditional, DlgContext::eModeEvaluate, Ptr<UID::Generator>(&mGenerator),
                                           Ptr<PropertySet>(mpState)));
    Ptr<DlgVisitorPropCollector> child = context->AddVisitor<DlgVisitorPropCollector>(factory);
    Ptr<DlgChildInstance> poor(new DlgChildInstance(
        context, Handle<Dlg>(), WeakPtr<DlgNode>(conditional->FindNode(Id(kG + 152)).Get()), Id(kG + 202)));
    // Init must run before GetChild; it resolves child id kG+202 under node kG+152.
    poor->Init();
    ASSERT_NE(poor->GetChild(), nullptr);
    // One visit of the child is enough for the collector to pick up its user properties.
    poor->VisitSelfOnce();
    EXPECT_EQ(*child->mCollectedProps.GetKeyValue<String>(Symbol("Choice Display Text"), false), "Ask");
    // Id kG+999 names no child of that node, so GetChild stays null.
    Ptr<DlgChildInstance> missing(new DlgChildInstance(
        context, Handle<Dlg>(), WeakPtr<DlgNode>(conditional->FindNode(Id(kG + 152)).Get()), Id(kG + 999)));
    EXPECT_EQ(missing->GetChild(), nullptr);
    // Even without a child, the node still reports itself visible through that instance.
    EXPECT_TRUE(missing->IsVisible(*conditional->FindNode(Id(kG + 152)), Ptr<DlgContext>(missing.Get())));
}

// Records which of them saw each visit.
class OrderVisitor : public DlgContextVisitor {
public:
    // Each visit appends this visitor's index, so spOrder must point at a vector before any visit.
    void VisitDlgInstance(const Ptr<DlgInstance>&) override { spOrder->push_back(mIndex); }
    int mIndex = 0;
    // Shared by every OrderVisitor. The test points it at a local vector and resets it to null
    // before that vector goes away.
    static inline std::vector<int>* spOrder = nullptr;
};
class OrderVisitorFactory : public DlgContextVisitorFactory {
public:
    // Each call creates a new visitor, so the six AddVisitor calls give six distinct indexes.
    Ptr<DlgContextVisitor> CreateVisitor() override { return Ptr<DlgContextVisitor>(new OrderVisitor()); }
};

TEST_F(DlgVisitorTest, VisitorsSeeAContextInTheOrderTheyWereAdded)
{
    std::vector<int> order;
    OrderVisitor::spOrder = &order;
    OrderVisitorFactory factory;
    Ptr<DlgContext> context = Context();
    // Visitors 0 to 5 are added in this order, and one VisitSelf should report them in the same
    // order.
    for (int i = 0; i < 6; ++i)
        context->AddVisitor<OrderVisitor>(factory)->mIndex = i;
    Ptr<DlgInstance> instance = Start(context, 0x61);
    instance->VisitSelf();
    // The copy takes the first instance as its context. The second VisitSelf reaches the same six
    // visitors in the same order, giving the repeated 0..5 sequence.
    Ptr<DlgInstance> copy(new DlgInstance(Ptr<DlgContext>(instance.Get()), Handle<Dlg>(), R(0x61)));
    copy->VisitSelf();
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4, 5, 0, 1, 2, 3, 4, 5}));
    OrderVisitor::spOrder = nullptr;
}

}  // namespace
}  // namespace zqtest
