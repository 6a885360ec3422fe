// Condition sets at run time, on the test clock, over the conditions of nodes.dlog's wait nodes:
// what each kind answers, the order of evaluation, time counted only when evaluated and scaled by
// the game's and the bottom scene's time scales, pauses, and inputs satisfied by id.

#include "DialogNodesHelpers.h"

#include "scene/Scene.h"

namespace zqtest {
namespace {

// A set instance of the test's own (the class is a base only).
class TestConditionSetInstance : public DlgConditionSetInstance {
public:
    using DlgConditionSetInstance::DlgConditionSetInstance;
    ~TestConditionSetInstance() override = default;
};

using DlgConditionTest = DialogNodesTest;

TEST_F(DlgConditionTest, SetsHoldAsTheirConditionsAndTheClockSay)
{
    struct Row {
        const char* mName;
        uint64_t mWait;     // the wait node whose conditions the set runs
        float mScale;       // the game's time scale
        float mSceneScale;  // the bottom scene's, 0 for no scene
        int mCoinsAt;       // the frame the coins become 5 (-1 never)
        int mPauseAt;       // the frame the set is paused at, for ten seconds (-1 never)
        int mHoldsAt;       // the first frame of 0.5 s at whose evaluation the set holds (-1 never)
    } rows[] = {
        {"an empty set holds at once", 0x42, 1.0f, 0.0f, -1, -1, 0},
        {"3 s at the game's pace", 0x02, 1.0f, 0.0f, -1, -1, 6},
        {"half the game's pace", 0x02, 0.5f, 0.0f, -1, -1, 12},
        {"half the pace in a scene at double", 0x02, 0.5f, 2.0f, -1, -1, 6},
        // The time behind a failing rule is not evaluated; when the rule holds it counts the whole
        // span at once.
        {"a rule that holds late", 0x11, 1.0f, 0.0f, 10, -1, 10},
        {"indefinitely", 0x21, 1.0f, 0.0f, -1, -1, -1},
        // Paused at 1.5 counted seconds for ten: the ten do not count, it holds 1.5 s after the resume.
        {"paused", 0x02, 1.0f, 0.0f, -1, 3, 6},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.mName);
        SetCoins(0);
        Metrics::mScale = row.mScale;
        Scene* scene = nullptr;
        if (row.mSceneScale > 0.0f) {
            scene = new Scene();
            scene->mbActive = true;
            scene->mTimeScale = row.mSceneScale;
            scene->SetPriority(0);
            ASSERT_EQ(Scene::GetBottomScene(), scene);
        }
        TestConditionSetInstance set(Node<DlgNodeWait>(row.mWait));
        int heldAt = -1;
        for (int frame = 0; frame <= 40 && heldAt < 0; ++frame) {
            if (frame == row.mCoinsAt)
                SetCoins(5);
            if (frame == row.mPauseAt) {
                set.PauseAllConditions();
                NodeTestClock::Advance(10.0f);
                EXPECT_FALSE(set.EvaluateConditions(Ptr<DlgContext>()));
                set.ResumeAllConditions();
            }
            if (set.EvaluateConditions(Ptr<DlgContext>()))
                heldAt = frame;
            NodeTestClock::Advance(0.5f);
        }
        EXPECT_EQ(heldAt, row.mHoldsAt);
        if (scene) {
            Scene::msActiveSceneList.remove(scene);
            delete scene;
        }
    }
    Metrics::mScale = 1.0f;
}

TEST_F(DlgConditionTest, TimeIsCountedAtEvaluationsOnly)
{
    TestConditionSetInstance set(Node<DlgNodeWait>(0x02));
    ASSERT_EQ(set.mConditionInstances.mSize, 1);
    auto* time = dynamic_cast<DlgConditionInstanceTime*>(set.mConditionInstances[0]);
    ASSERT_NE(time, nullptr);
    EXPECT_TRUE(time->mbActive);
    NodeTestClock::Advance(1.5f);
    set.PauseAllConditions();
    EXPECT_FLOAT_EQ(time->mElapsedSeconds, 1.5f);
    NodeTestClock::Advance(10.0f);
    set.ResumeAllConditions();
    EXPECT_FALSE(set.EvaluateConditions(Ptr<DlgContext>()));
    EXPECT_FLOAT_EQ(time->mElapsedSeconds, 1.5f);
    // Activation restarts the count; an inactive time never holds.
    time->Activate(true);
    EXPECT_EQ(time->mElapsedSeconds, 0.0f);
    time->Activate(false);
    NodeTestClock::Advance(5.0f);
    EXPECT_FALSE(set.EvaluateConditions(Ptr<DlgContext>()));
    // A condition gone with its model evaluates false.
    Node<DlgNodeWait>(0x02)->Clear();
    time->Activate(true);
    NodeTestClock::Advance(5.0f);
    EXPECT_FALSE(set.EvaluateConditions(Ptr<DlgContext>()));
}

TEST_F(DlgConditionTest, InputsAreSatisfiedByIdWhileTheirInstancesLive)
{
    int first = -1;
    int second = -1;
    {
        TestConditionSetInstance set(Node<DlgNodeWait>(0x31));
        ASSERT_EQ(set.mConditionInstances.mSize, 2);
        first = dynamic_cast<DlgConditionInstanceInput*>(set.mConditionInstances[0])->miUniqueID;
        int reported = -1;
        // Two inputs: a warning on each call, and the last one's id.
        EXPECT_TRUE(set.HasConditionInstanceInput(reported));
        EXPECT_TRUE(set.HasConditionInstanceInput(reported));
        EXPECT_EQ(mEntries.With("Warning, DlgConditionSetInstance has > 1 input instances...").size(), 2u);
        second = reported;
        EXPECT_EQ(second, first + 1);
        EXPECT_EQ(DlgConditionInstanceInput::msInputSatisfiedMap.count(first), 1u);
        DlgConditionInstanceInput::SetSatisfied(second, true);
        EXPECT_FALSE(set.EvaluateConditions(Ptr<DlgContext>()));
        DlgConditionInstanceInput::SetSatisfied(first, true);
        EXPECT_TRUE(set.EvaluateConditions(Ptr<DlgContext>()));
        // Satisfying twice changes nothing; an inactive input does not hold.
        DlgConditionInstanceInput::SetSatisfied(first, true);
        set.mConditionInstances[0]->Activate(false);
        EXPECT_FALSE(set.EvaluateConditions(Ptr<DlgContext>()));
    }
    // Gone with their instances: satisfying the ids does nothing.
    EXPECT_EQ(DlgConditionInstanceInput::msInputSatisfiedMap.count(first), 0u);
    EXPECT_EQ(DlgConditionInstanceInput::msInputSatisfiedMap.count(second), 0u);
    DlgConditionInstanceInput::SetSatisfied(first, true);
    EXPECT_EQ(DlgConditionInstanceInput::msInputSatisfiedMap.count(first), 0u);
    // A set without inputs reports none.
    TestConditionSetInstance timed(Node<DlgNodeWait>(0x02));
    int none = 0;
    EXPECT_FALSE(timed.HasConditionInstanceInput(none));
    EXPECT_EQ(none, -1);
}

}  // namespace
}  // namespace zqtest
