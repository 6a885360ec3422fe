// The wait, script, logic, notes and idle nodes run by the manager over nodes.dlog on the test
// clock, with real Lua threads and callbacks: each node in the three modes; blocking, free,
// deferred and empty scripts; rules that hold, fail, have no conditions or are inactive; the notes
// node's callbacks; a wait that a pause delays; idles played into the run's group with the slot's
// defaults or the node's own transition, stopped when the run ends.

#include "DialogNodesHelpers.h"

#include "acting/IdleManager.h"
#include "animation/Animation.h"
#include "animation/Chore.h"
#include "playback/PlaybackController.h"

#include <cstdio>

namespace zqtest {
namespace {

using DlgActionNodesTest = DialogNodesTest;

TEST_F(DlgActionNodesTest, EachNodeActsInALiveRunOnlyAndCountsOutsideAPlainEvaluation)
{
    DefineRecorder();
    const struct Row {
        uint64_t mNode;
        DlgContext::Mode mMode;
        int mState;          // after the first update
        int mCount;          // executions counted by it
        const char* mCalls;  // what its script recorded
        int mCoins;          // the coins after it (5 before)
    } rows[] = {
        {0x02, DlgContext::eModeRun, 2, 1, "", 5},  // a wait of 3 s
        {0x02, DlgContext::eModeEvaluate, 3, 0, "", 5}, {0x02, DlgContext::eModeEvaluateCounting, 3, 1, "", 5},
        {0x51, DlgContext::eModeRun, 2, 1, "begin", 5},  // a blocking script that sleeps
        {0x51, DlgContext::eModeEvaluate, 3, 0, "", 5}, {0x51, DlgContext::eModeEvaluateCounting, 3, 1, "", 5},
        {0x61, DlgContext::eModeRun, 3, 1, "", 6},  // coins 5 -> 6
        {0x61, DlgContext::eModeEvaluate, 3, 0, "", 5}, {0x61, DlgContext::eModeEvaluateCounting, 3, 1, "", 5},
        {0x72, DlgContext::eModeRun, 3, 1, "", 5},  // notes
        {0x72, DlgContext::eModeEvaluate, 3, 0, "", 5}, {0x72, DlgContext::eModeEvaluateCounting, 3, 1, "", 5},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::to_string(row.mNode) + " mode " + std::to_string(int(row.mMode)));
        Run("calls = {}");
        SetCoins(5);
        const int before = NodesCount(row.mNode);
        Ptr<DlgNodeInstance> instance = NodesInstance(row.mNode, row.mMode);
        ASSERT_TRUE(instance);
        EXPECT_EQ(instance->Update(), row.mState);
        EXPECT_EQ(NodesCount(row.mNode) - before, row.mCount);
        EXPECT_EQ(Calls(), row.mCalls);
        EXPECT_EQ(Coins(), row.mCoins);
    }
}

TEST_F(DlgActionNodesTest, ScriptsRunAsThreadsNowOrWhenTheRunEnds)
{
    RecordNodes();
    DefineRecorder();
    const struct Row {
        const char* mName;
        uint64_t mStart;
        int mSteps;            // steps of 0.5 s
        const char* mAtFirst;  // after the first step
        const char* mAtLast;   // after the last
        bool mRunningAtLast;   // the run is still there before the last step
    } rows[] = {
        // Held on the node until the thread, asleep for 2 s, has ended; then on at once.
        {"blocking", 0x51, 5, "dlg begin|51|begin", "dlg begin|51|begin|end|52|dlg end", true},
        // Not held: the thread sleeps on after the run.
        {"free", 0x55, 5, "dlg begin|55|begin|56|dlg end", "dlg begin|55|begin|56|dlg end|end", false},
        // Deferred (and blocking): the text runs after the run's end callbacks.
        {"deferred", 0x59, 1, "dlg begin|59|5a|dlg end|retired", "dlg begin|59|5a|dlg end|retired", false},
        {"empty", 0x5D, 1, "dlg begin|5d|5e|dlg end", "dlg begin|5d|5e|dlg end", false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.mName);
        Run("calls = {}");
        const int id = RunNodes(row.mStart);
        for (int step = 1; step <= row.mSteps; ++step) {
            if (step == row.mSteps)
                EXPECT_EQ(mpManager->FindDlg(id) != nullptr, row.mRunningAtLast || step == 1);
            Step(0.5f);
            if (step == 1)
                EXPECT_EQ(Calls(), row.mAtFirst);
        }
        EXPECT_EQ(Calls(), row.mAtLast);
        EXPECT_FALSE(mpManager->FindDlg(id));
    }
}

TEST_F(DlgActionNodesTest, LogicPerformsItsActionsOrItsElse)
{
    const struct Row {
        const char* mName;
        uint64_t mNode;
        int mBefore;
        int mAfter;
        bool mInactive;
    } rows[] = {
        {"holds", 0x61, 5, 6, false},
        {"fails: the else", 0x61, 3, 1, false},
        {"no conditions", 0x65, 0, 9, false},
        {"inactive: nothing, not even the else", 0x61, 3, 3, true},
        {"inactive without conditions", 0x65, 0, 0, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.mName);
        if (row.mInactive)
            Node<DlgNodeLogic>(row.mNode)->mRule.SetInactive();
        SetCoins(row.mBefore);
        const int id = RunNodes(row.mNode);
        Step();
        EXPECT_FALSE(mpManager->FindDlg(id));
        EXPECT_EQ(Coins(), row.mAfter);
    }
}

TEST_F(DlgActionNodesTest, NotesPassStraightOnAndGetTheirCallbacks)
{
    DefineRecorder();
    Run("function OnNotesBegin(dlg, node, id, count) record('begin ' .. count) end\n"
        "function OnNotesEnd(dlg, node, id, count) record('end ' .. count) end\n");
    DlgCallbacks::SetNodeBeginLuaCallback(DlgConstants::eDlgNodeClassID_Notes, String("OnNotesBegin"));
    DlgCallbacks::SetNodeEndLuaCallback(DlgConstants::eDlgNodeClassID_Notes, String("OnNotesEnd"));
    const int id = RunNodes(0x71);
    Step();
    // Start, Notes and Text in one update.
    EXPECT_FALSE(mpManager->FindDlg(id));
    EXPECT_EQ(NodesCount(0x73), 1);
    EXPECT_EQ(Calls(), "begin 0|end 1");
    // Hidden like any node: skipped, not counted.
    Node<DlgNodeNotes>(0x72)->mVisCond.mScriptVisCond = String("return false");
    RunNodes(0x71);
    Step();
    EXPECT_EQ(NodesCount(0x72), 1);
    EXPECT_EQ(NodesCount(0x73), 2);
}

// A wait of 3 s paused for 5 s after one counted second ends 5 s later than it would have.
TEST_F(DlgActionNodesTest, APausedWaitDoesNotCountThePause)
{
    const int id = RunNodes(0x01);
    int steps = 0;
    auto stepUntilEnded = [&]() {
        while (mpManager->FindDlg(id) && steps < 100) {
            if (steps == 3) {
                mpManager->PauseDlg(id);
                for (int i = 0; i < 10; ++i)
                    Step(0.5f);
                mpManager->ResumeDlg(id);
            }
            Step(0.5f);
            ++steps;
        }
    };
    stepUntilEnded();
    // The first step starts the wait; six more count 3 s; the ten paused steps count nothing.
    EXPECT_EQ(steps, 7);
    EXPECT_EQ(NodesCount(0x03), 1);
    // A wait that never holds stays until its run is stopped.
    const int never = RunNodes(0x21);
    for (int i = 0; i < 20; ++i)
        Step(1.0f);
    ASSERT_TRUE(mpManager->FindDlg(never));
    EXPECT_EQ(mpManager->FindDlg(never)->mpCurNodeInstance->mState, DlgNodeInstance::eStateRunning);
    mpManager->StopDlg(never, true, true);
    EXPECT_FALSE(mpManager->FindDlg(never));
}

// An instance whose node has gone (its graph unloaded) finishes without touching it.
TEST_F(DlgActionNodesTest, InstancesWhoseNodeHasGoneFinish)
{
    DlgNodeFactory* factories[] = {&DlgNodeFactoryWait::msFactory,    &DlgNodeFactoryScript::msFactory,
                                   &DlgNodeFactoryLogic::msFactory,   &DlgNodeFactoryIdle::msFactory,
                                   &DlgNodeFactoryNotes::msFactory,   &DlgNodeFactorySequence::msFactory,
                                   &DlgNodeFactoryParallel::msFactory};
    for (DlgNodeFactory* factory : factories) {
        Ptr<DlgNode> node = factory->CreateNode();
        SCOPED_TRACE(node->GetClassID());
        if (auto* wait = dynamic_cast<DlgNodeWait*>(node.Get()))
            wait->mConditions.Push_Back(Ptr<DlgCondition>(new DlgConditionTime()));
        Ptr<DlgNodeInstance> instance = node->CreateInstance(NodesContext(), Handle<Dlg>());
        ASSERT_TRUE(instance);
        node.DeleteObject();
        EXPECT_EQ(instance->GetNode(), nullptr);
        int state = instance->Update();
        if (state == DlgNodeInstance::eStateRunning)
            state = instance->Update();
        EXPECT_EQ(state, DlgNodeInstance::eStateFinished);
    }
}

class DlgIdleNodeTest : public DialogNodesTest {
protected:
    void SetUp() override
    {
        DialogNodesTest::SetUp();
        ASSERT_NE(IdleManager::msIdleManager, nullptr);
        spIdleTest = this;
        lua_register(State(), "TestIdles", &LuaIdles);
        DefineRecorder();
        Run("function OnTextBegin(dlg, node, id) record(TestIdles(id)) end");
        DlgCallbacks::SetNodeBeginLuaCallback(DlgConstants::eDlgNodeClassID_Text, String("OnTextBegin"));
    }
    void BeforeNodesLoad() override
    {
        AddFile("v4.anm", MemoryFileSysScope::ReadFixture("anm/v4.anm"));
        // Looping chores of 2 s for an agent the scene lacks: they play nothing, and fade all the same.
        for (const char* name : {"dlg_idle_a.chore", "dlg_idle_b.chore"}) {
            auto* chore = static_cast<Chore*>(MetaClassDescription_Typed<Chore>::GetMetaClassDescription()->New());
            chore->mName = name;
            chore->mLength = 2.0f;
            ChoreResource* resource = chore->AddResource(new ChoreResource());
            resource->mResName = "v4.anm";
            resource->mResLength = 2.0f;
            resource->mhObject.SetObject(String("v4.anm"),
                                         MetaClassDescription_Typed<Animation>::GetMetaClassDescription());
            ChoreAgent* role = chore->AddAgent(new ChoreAgent());
            role->mAgentName = "nobody";
            role->mResources.Push_Back(0);
            mpCache->AddCachedObject<Chore>(name, chore);
        }
    }
    void TearDown() override
    {
        IdleManager::msIdleManager->Clear();
        PlaybackController::GarbageCollect();
        spIdleTest = nullptr;
        DialogNodesTest::TearDown();
    }

    // The idles of run `id`'s group: per slot, the fade-in's time ("default" when it is the slot's)
    // and style, or "current" for an idle that is current, or "stopped".
    static std::string Idles(int id)
    {
        if (!IdleManager::msIdleManager)
            return "no manager";
        Ptr<IdleGroup> group =
            IdleManager::msIdleManager->FindIdleGroup(Symbol((std::string("DlgContext") + std::to_string(id)).c_str()));
        if (!group)
            return "no group";
        std::string out;
        for (const auto& [slot, instance] : group->mIdleInstances) {
            out += (out.empty() ? "" : " ") + std::string("slot") + std::to_string(slot) + ":";
            if (instance->mTransitionInControllers.mSize) {
                const PlaybackController* fade = instance->mTransitionInControllers[0].Get();
                char time[32];
                std::snprintf(time, sizeof(time), "%g", double(fade->mFadeTime));
                out += fade->mFadeTime == instance->GetDefaultTransitionInTime() ? std::string("default") : time;
                out += fade->mFadeStyle == PlaybackController::eFadeLinear ? " linear" : " smooth";
            } else {
                out += instance->mpController ? "current" : "stopped";
            }
        }
        return out;
    }
    static int LuaIdles(lua_State* L)
    {
        lua_pushstring(L, Idles(int(lua_tonumber(L, 1))).c_str());
        return 1;
    }
    static inline DlgIdleNodeTest* spIdleTest = nullptr;
};

TEST_F(DlgIdleNodeTest, IdlesPlayInTheRunsGroupUntilItEnds)
{
    const int id = RunNodes(0x81);
    Step();
    // The defaults: slot 1, the slot's style and time; the override: slot 3, linear over 0.5 s.
    EXPECT_EQ(Calls(), "slot1:default smooth slot3:0.5 linear");
    EXPECT_FALSE(mpManager->FindDlg(id));
    // The run's end stopped both.
    const std::string after = Idles(id);
    EXPECT_TRUE(after == "no group" || after.find("default") == std::string::npos) << after;
    EXPECT_EQ(after.find("0.5"), std::string::npos) << after;
    // Without the idle manager the node warns and plays nothing.
    Run("calls = {}");
    IdleManager* manager = IdleManager::msIdleManager;
    IdleManager::msIdleManager = nullptr;
    RunNodes(0x82);
    Step();
    IdleManager::msIdleManager = manager;
    EXPECT_EQ(mEntries.With("Warning, Idle Node Instance unable to find idle group.  Not initiating idle...").size(),
              1u);
    EXPECT_EQ(Calls(), "no manager");
    // In an evaluation it plays nothing.
    Ptr<DlgNodeInstance> evaluation = NodesInstance(0x81, DlgContext::eModeEvaluate);
    EXPECT_EQ(evaluation->Update(), DlgNodeInstance::eStateFinished);
    EXPECT_FALSE(IdleManager::msIdleManager->FindIdleGroup(evaluation->GetUniqueContextSymbol()));
}

}  // namespace
}  // namespace zqtest
