// Contexts: ids and copies (what copies share, their graph and visited mark), execution counts, the
// node budget, post-exit scripts, the event queue's order, saved queue state with the jump's
// arguments, the state set a context writes to and the warning for one that is not saved.

#include "DialogRunHelpers.h"

#include "dialog/runtime/DlgManager.h"
#include "meta/ops/ContainerMetaOps.h"

namespace zqtest {
namespace {

// Counts the instances it sees.
class InstanceCounter : public DlgContextVisitor {
public:
    void VisitDlgInstance(const Ptr<DlgInstance>&) override { ++mVisitCount; }
};
class InstanceCounterFactory : public DlgContextVisitorFactory {
public:
    Ptr<DlgContextVisitor> CreateVisitor() override { return Ptr<DlgContextVisitor>(new InstanceCounter()); }
};

class DlgContextTest : public DialogRunTest {};

TEST_F(DlgContextTest, IdsAndWhatCopiesShare)
{
    mGenerator.miNextUniqueID = 41;
    Ptr<DlgContext> context = Context();
    EXPECT_EQ(context->miUniqueID, 41);
    EXPECT_EQ(mGenerator.miNextUniqueID, 42);
    EXPECT_EQ(context->GetUniqueContextSymbol(), Symbol("DlgContext41"));

    // A copy with the empty handle keeps the graph; one with another graph resolves ids there and
    // shares everything else.
    Handle<Dlg> other = Load("chains.dlog");
    Ptr<DlgContext> same(new DlgContext(*context, Handle<Dlg>()));
    Ptr<DlgContext> moved(new DlgContext(*context, other));
    EXPECT_EQ(mGenerator.miNextUniqueID, 42);
    EXPECT_EQ(same->mhDlg.GetHandleObjectInfo(), mRun.GetHandleObjectInfo());
    EXPECT_EQ(moved->mhDlg.GetHandleObjectInfo(), other.GetHandleObjectInfo());
    EXPECT_EQ(moved->miUniqueID, 41);
    EXPECT_EQ(moved->mpInstanceProps.Get(), mpState);
    EXPECT_EQ(moved->GetPrivateProps(), context->GetPrivateProps());
    EXPECT_EQ(moved->GetEventQueue(), context->GetEventQueue());
    moved->PostExitEvent(DlgEvent::msDefExitPri);
    EXPECT_EQ(context->GetExistingEventQueue()->GetCount(), 1);
    moved->IncrementIDExecutionCount(R(1));
    EXPECT_EQ(context->GetIDExecutionCount(R(1)), 1);
    moved->SetRemainingNodesCount(7);
    EXPECT_EQ(context->GetRemainingNodesCount(), 7);

    // The shared set and queue outlive the context that made them.
    DlgEventQueue* queue = context->GetEventQueue();
    context = nullptr;
    same = nullptr;
    EXPECT_EQ(moved->GetEventQueue(), queue);
    EXPECT_EQ(queue->GetCount(), 1);
}

TEST_F(DlgContextTest, EachInstanceIsVisitedOnceAndCopiesAgain)
{
    Ptr<DlgContext> context = Context();
    InstanceCounterFactory factory;
    Ptr<InstanceCounter> counter = context->AddVisitor<InstanceCounter>(factory);
    ASSERT_TRUE(counter);
    EXPECT_FALSE(context->AddVisitor<DlgVisitorNodeFinderCrit>(factory));  // another class: null, still added
    EXPECT_EQ(context->mVisitors.mSize, 2);

    Ptr<DlgInstance> first(new DlgInstance(context, Handle<Dlg>(), R(1)));
    first->VisitSelfOnce();
    first->VisitSelfOnce();
    EXPECT_EQ(counter->mVisitCount, 1);
    // A copy made for another instance clears the mark; the plain copy keeps it.
    Ptr<DlgInstance> second(new DlgInstance(Ptr<DlgContext>(first.Get()), Handle<Dlg>(), R(1)));
    EXPECT_FALSE(second->mbVisitedSelf);
    second->VisitSelfOnce();
    EXPECT_EQ(counter->mVisitCount, 2);
    Ptr<DlgContext> plain(new DlgContext(*first));
    EXPECT_TRUE(plain->mbVisitedSelf);
}

TEST_F(DlgContextTest, ExecutionCountsLiveInTheStateSet)
{
    Ptr<DlgContext> context = Context();
    EXPECT_EQ(context->GetIDExecutionCount(R(2)), 0);
    context->IncrementIDExecutionCount(R(2));
    context->IncrementIDExecutionCount(R(2));
    context->IncrementIDExecutionCount(R(3));
    typedef Map<DlgObjID, int, DlgObjIDLess> Counts;
    const Counts* counts = mpState->GetKeyValue<Counts>(Symbol("id_execution_count_map"), false);
    ASSERT_NE(counts, nullptr);
    EXPECT_EQ(counts->size(), 2u);
    EXPECT_EQ(*counts->ValueAtKey(R(2)), 2);

    // A map a parent holds is the one counted into.
    PropertySet* child = new PropertySet();
    HandleObjectInfo* parent = AddSet("parent_state.prop");
    static_cast<PropertySet*>(parent->mpHandleObject)->SetKeyValue(Symbol("id_execution_count_map"), *counts);
    Handle<PropertySet> parentHandle(parent);
    child->AddParent(parentHandle, false);
    EXPECT_EQ(DlgContext::GetExecutionCountMap(*child),
              static_cast<PropertySet*>(parent->mpHandleObject)
                  ->GetKeyValue<Counts>(Symbol("id_execution_count_map"), false));
    EXPECT_FALSE(child->ExistKey(Symbol("id_execution_count_map"), false));
    delete child;
}

TEST_F(DlgContextTest, TheNodeBudget)
{
    Ptr<DlgContext> context = Context();
    // No budget: unlimited, and nothing is stored.
    EXPECT_EQ(context->DecrementRemainingNodesCount(), DlgContext::msInfiniteNodeCountRemaining);
    EXPECT_FALSE(context->GetPrivateProps()->ExistKey(DlgContext::keyInstanceNodeCountRemaining, true));
    context->SetRemainingNodesCount(0);
    EXPECT_EQ(context->DecrementRemainingNodesCount(), -1);
    EXPECT_FALSE(context->ConsumeNodeBudget());
    // An exhausted budget stays exhausted however often it is asked: it never comes down to -999.
    for (int i = 0; i < 1000; ++i)
        context->ConsumeNodeBudget();
    EXPECT_EQ(context->GetRemainingNodesCount(), -1);
    EXPECT_FALSE(context->ConsumeNodeBudget());

    // Start -> Text -> Start with budgets of 2 and 0: two nodes run, then none. A stored budget
    // below 0 other than -999 is spent, not one step from unlimited.
    struct Case {
        int mBudget;
        std::vector<int> mCounts;  // of the three nodes, counted over the rows so far
    } cases[] = {{2, {1, 1, 0}}, {0, {1, 1, 0}}, {-999, {2, 2, 1}}, {-998, {2, 2, 1}}};
    for (const Case& row : cases) {
        Ptr<DlgContext> run = Context();
        run->SetRemainingNodesCount(row.mBudget);
        Ptr<DlgInstance> instance = Start(run, 0x01);
        EXPECT_EQ(instance->Update(), DlgInstance::eStateFinished) << row.mBudget;
        EXPECT_EQ((std::vector<int>{Count(0x01), Count(0x02), Count(0x03)}), row.mCounts) << row.mBudget;
    }
}

TEST_F(DlgContextTest, PostExitScriptsAreSharedAndKeptInOrder)
{
    Ptr<DlgContext> context = Context();
    DCArray<String> scripts;
    scripts.Push_Back(String("untouched"));
    context->GetPostExitScripts(scripts);
    ASSERT_EQ(scripts.mSize, 1);
    Ptr<DlgContext> copy(new DlgContext(*context, Handle<Dlg>()));
    copy->AddPostExitScript(String("a()"));
    context->AddPostExitScript(String("b()"));
    context->GetPostExitScripts(scripts);
    ASSERT_EQ(scripts.mSize, 2);
    EXPECT_EQ(scripts[0], "a()");
    EXPECT_EQ(scripts[1], "b()");
}

TEST_F(DlgContextTest, TheQueueKeepsPriorityThenPostingOrder)
{
    typedef DlgEvent::EventT E;
    struct Post {
        E mType;
        int mPriority;
    };
    struct Case {
        const char* mName;
        std::vector<Post> mPosts;
        std::vector<E> mOrder;
    } cases[] = {
        {"equal priorities in posting order",
         {{DlgEvent::eEventJump, 500}, {DlgEvent::eEventReturn, 500}},
         {DlgEvent::eEventJump, DlgEvent::eEventReturn}},
        {"a later higher one in front of both",
         {{DlgEvent::eEventJump, 500}, {DlgEvent::eEventReturn, 500}, {DlgEvent::eEventExit, 501}},
         {DlgEvent::eEventExit, DlgEvent::eEventJump, DlgEvent::eEventReturn}},
        {"halt before exit before jump",
         {{DlgEvent::eEventExit, DlgEvent::msDefExitPri},
          {DlgEvent::eEventJump, DlgEvent::msDefJumpPri},
          {DlgEvent::eEventHalt, DlgEvent::msDefHaltPri}},
         {DlgEvent::eEventHalt, DlgEvent::eEventExit, DlgEvent::eEventJump}},
        {"a lower one at the end",
         {{DlgEvent::eEventHalt, 2000}, {DlgEvent::eEventJump, -5}},
         {DlgEvent::eEventHalt, DlgEvent::eEventJump}},
    };
    for (const Case& row : cases) {
        Ptr<DlgContext> context = Context();
        EXPECT_FALSE(context->GetExistingEventQueue()) << row.mName;
        for (const Post& post : row.mPosts)
            context->GetEventQueue()->PostEvent(post.mType, post.mPriority);
        EXPECT_EQ(context->IsHalted(), row.mOrder.front() == DlgEvent::eEventHalt) << row.mName;
        std::vector<E> order;
        DlgEventQueue* queue = context->GetExistingEventQueue();
        while (DlgEvent* front = queue->GetFrontEvent()) {
            order.push_back(E(front->mType));
            EXPECT_TRUE(queue->PopFrontEvent());
        }
        EXPECT_EQ(order, row.mOrder) << row.mName;
        EXPECT_FALSE(queue->PopFrontEvent());
    }
}

// Three events saved around an evaluation come back with their arguments: the jump restored still
// knows its target and the nodes to run after it.
TEST_F(DlgContextTest, SavedQueueStateKeepsTheJumpsArguments)
{
    Ptr<DlgInstance> instance = Start(0x21);                    // Start -> Text -> Exit
    EXPECT_EQ(instance->Update(), DlgInstance::eStateRunning);  // at the exit, which posted itself
    DlgEventQueue* queue = instance->GetExistingEventQueue();
    ASSERT_EQ(queue->GetCount(), 1);
    queue->Clear();
    DlgEvent* jump = queue->PostEvent(DlgEvent::eEventJump, DlgEvent::msDefJumpPri);
    jump->mProps.SetKeyValue(DlgEvent::msKeyJumpToNodeID, R(0x61));
    jump->mProps.SetKeyValue(DlgEvent::msKeyJumpToDlg, mRun);
    DCArray<DlgObjIDAndDlg> pending;
    pending.Push_Back(DlgObjIDAndDlg(R(0x62), mRun));
    jump->mProps.SetKeyValue(DlgEvent::msKeyJumpPendingNodeIDs, pending);
    queue->PostEvent(DlgEvent::eEventReturn, 400);
    queue->PostEvent(DlgEvent::eEventReturn, 300);

    ContextSavedState* saved = instance->SaveContextState();
    ASSERT_TRUE(saved->mbHasQueue);
    queue->Clear();
    queue->PostEvent(DlgEvent::eEventHalt, DlgEvent::msDefHaltPri);  // what an evaluation leaves
    instance->RestoreContextState(saved);
    DlgContext::FreeContextState(saved);
    DlgContext::FreeContextState(nullptr);
    ASSERT_EQ(queue->GetCount(), 3);
    DlgEvent* front = queue->GetFrontEvent();
    EXPECT_EQ(front->mType, DlgEvent::eEventJump);
    EXPECT_EQ(front->mpNext->mPriority, 400);
    EXPECT_EQ(front->mpNext->mpNext->mPriority, 300);
    const DCArray<DlgObjIDAndDlg>* kept =
        front->mProps.GetKeyValue<DCArray<DlgObjIDAndDlg>>(DlgEvent::msKeyJumpPendingNodeIDs, false);
    ASSERT_NE(kept, nullptr);
    ASSERT_EQ(kept->mSize, 1);
    EXPECT_EQ((*kept)[0].mID, R(0x62));

    // The jump happens: its target, then the pending node.
    EXPECT_TRUE(instance->ProcessEvents(Flags(DlgInstance::eProcessJumps)));
    EXPECT_EQ(queue->GetCount(), 0);
    EXPECT_EQ(instance->Update(), DlgInstance::eStateFinished);
    EXPECT_EQ(Count(0x61), 1);
    EXPECT_EQ(Count(0x62), 1);

    // A context whose queue did not exist gets an empty one back.
    Ptr<DlgContext> fresh = Context();
    saved = fresh->SaveContextState();
    EXPECT_FALSE(saved->mbHasQueue);
    fresh->PostExitEvent(DlgEvent::msDefExitPri);
    fresh->RestoreContextState(saved);
    DlgContext::FreeContextState(saved);
    EXPECT_EQ(fresh->GetExistingEventQueue()->GetCount(), 0);
}

TEST_F(DlgContextTest, StateSetsAndTheirWarning)
{
    const char* warning = "Warning, DlgContext created with instance properties not flagged as runtime props.  "
                          "Dialog using this context will not affect save games.";
    // Without a set: the saved game's dialog state, a runtime set, so no warning.
    Clear();
    Ptr<DlgContext> saved(new DlgContext(mRun, DlgContext::eModeRun, Ptr<UID::Generator>(&mGenerator), nullptr));
    Handle<PropertySet> state = DlgManager::GetAllDlgState();
    EXPECT_EQ(state.GetObjectName(), "all_dlg_state.prop");
    EXPECT_EQ(saved->mpInstanceProps.Get(), state.ObjectPointer());
    EXPECT_TRUE(state->mPropertyFlags.Test(PropertySet::eRuntimeSet));
    EXPECT_TRUE(mEntries.With("Warning, DlgContext").empty());

    PropertySet plain;
    Ptr<DlgContext> unsaved(new DlgContext(mRun, DlgContext::eModeRun, Ptr<UID::Generator>(&mGenerator), &plain));
    ASSERT_EQ(mEntries.With("Warning, DlgContext").size(), 1u);
    const ConsoleEntry line = mEntries.With("Warning, DlgContext")[0];
    EXPECT_EQ(line.mText, warning);
    EXPECT_EQ(line.mLevel, 0);
    EXPECT_EQ(line.mCategory, "");
    unsaved->IncrementIDExecutionCount(R(1));  // built all the same, and counting
    EXPECT_EQ(unsaved->GetIDExecutionCount(R(1)), 1);
    unsaved = nullptr;

    // No generator (and no manager yet): no id, and a line.
    Clear();
    Ptr<DlgContext> anonymous(new DlgContext(mRun, DlgContext::eModeRun, nullptr, Ptr<PropertySet>(mpState)));
    EXPECT_EQ(anonymous->miUniqueID, -1);
    EXPECT_EQ(mEntries.With("without an id generator").size(), 1u);
}

}  // namespace
}  // namespace zqtest
