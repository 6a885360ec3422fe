// The walk animator's frame: the forward slot driven by the node's measured motion (fades,
// pacing by the stride, the clamp, rests and resets), the path mover's query and the walk
// velocity. The node is moved by hand between updates.

#include "walking/MovementTestHelpers.h"

#include <limits>

namespace {

using movetest::MakeStride;
using movetest::MovementTest;

class WalkAnimatorUpdate : public MovementTest {
protected:
    WalkAnimator* Walker(Animation* forward)
    {
        Agent* agent = MakeWalker("hero", Vector3(0, 0, 0));
        WalkAnimator* animator = AttachWalkAnimator(agent, Keep(forward));
        animator->mFadeInTime = 0.5f;
        animator->mFadeOutTime = 0.5f;
        return animator;
    }
    // Moves the node along its own z by `distance`, then updates by dt.
    static void Step(WalkAnimator* animator, float distance, float dt)
    {
        Node* node = animator->mpAgent->GetNode();
        node->mLocal.mTrans.z += distance;
        node->Invalidate();
        animator->Update(dt);
    }
};

// Pacing: the forward time advances by s x dt, s = measured speed / stride, unless s is not a
// number or within 0.001 of 0 (then by dt); the clamp is a lower bound of s.
TEST_F(WalkAnimatorUpdate, ForwardTimeFollowsTheMeasuredSpeed)
{
    struct Row {
        const char* mName;
        float mStride;  // NaN: no "relativeNode" value
        float mSpeed;   // units a second along the agent's z
        bool mbClamp;
        float mClamp;
        float mExpectedRate;  // forward seconds per second
    };
    const float none = std::numeric_limits<float>::quiet_NaN();
    const Row rows[] = {
        {"twice the stride", 1.5f, 3.0f, false, 0.0f, 2.0f},
        {"a tenth, clamped at 0.5", 1.5f, 0.15f, true, 0.5f, 0.5f},
        {"a tenth, unclamped", 1.5f, 0.15f, false, 0.0f, 0.1f},
        {"no stride value", none, 3.0f, false, 0.0f, 1.0f},
        {"stride of 0", 0.0f, 3.0f, false, 0.0f, 1.0f},
        {"ratio below 0.001", 2000.0f, 1.0f, false, 0.0f, 1.0f},
        {"backwards", 1.5f, -1.5f, false, 0.0f, -1.0f},
        {"backwards, clamped", 1.5f, -1.5f, true, 0.5f, 0.5f},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.mName);
        Animation* forward = std::isnan(row.mStride) ? new Animation() : MakeStride(row.mStride);
        forward->mLength = 10.0f;
        WalkAnimator* animator = Walker(forward);
        animator->mbUseForwardScaleMinClamp = row.mbClamp;
        animator->mForwardScaleMinClamp = row.mClamp;
        PlaybackController* controller = animator->mpForwardController.Get();
        ASSERT_NE(controller, nullptr);
        controller->SetTime(5.0f);
        Step(animator, row.mSpeed * 0.1f, 0.1f);
        EXPECT_NEAR(controller->GetTime(), 5.0f + row.mExpectedRate * 0.1f, 1e-4);
        EXPECT_TRUE(controller->GetPaused());
        Ptr<Agent> agent = animator->mpAgent.Get();
        agent->DetatchNode();
        Agent::FreeAgent(agent);
    }
}

// Fading: in over the fade-in time while walking, out over the fade-out time when still, then
// rewound and stopped the frame after; blend off or fade times of 0 switch at once.
TEST_F(WalkAnimatorUpdate, ForwardFadesInAndOutThenRests)
{
    struct Row {
        const char* mName;
        bool mbBlend;
        float mFade;
        std::vector<float> mContributions;  // after two walking and three still updates of 0.1 s
    };
    const Row rows[] = {
        {"blended", true, 0.25f, {0.4f, 0.8f, 0.4f, 0.0f, 0.0f}},
        {"blend off", false, 0.25f, {1.0f, 1.0f, 0.0f, 0.0f, 0.0f}},
        {"fade time 0", true, 0.0f, {1.0f, 1.0f, 0.0f, 0.0f, 0.0f}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.mName);
        WalkAnimator* animator = Walker(MakeStride(1.5f));
        animator->mbBlendAnimations = row.mbBlend;
        animator->mFadeInTime = animator->mFadeOutTime = row.mFade;
        PlaybackController* controller = animator->mpForwardController.Get();
        EXPECT_EQ(controller->GetContribution(), 0.0f);
        EXPECT_FALSE(controller->IsActive());
        const float moves[] = {0.15f, 0.15f, 0.0f, 0.0f, 0.0f};
        for (int i = 0; i < 5; ++i) {
            SCOPED_TRACE(i);
            Step(animator, moves[i], 0.1f);
            EXPECT_NEAR(controller->GetContribution(), row.mContributions[i], 1e-5);
        }
        // At rest: rewound and stopped.
        EXPECT_EQ(controller->GetTime(), 0.0f);
        EXPECT_FALSE(controller->IsActive());
        Ptr<Agent> agent = animator->mpAgent.Get();
        agent->DetatchNode();
        Agent::FreeAgent(agent);
    }
}

// A reset cuts a visible walk to rest at once and takes the node's position then as the new
// reference: a jump during that frame plays no step.
TEST_F(WalkAnimatorUpdate, ResetCutsToRestAndIgnoresAJump)
{
    WalkAnimator* animator = Walker(MakeStride(1.5f));
    PlaybackController* controller = animator->mpForwardController.Get();
    Step(animator, 0.15f, 0.1f);
    Step(animator, 0.15f, 0.1f);
    EXPECT_GT(controller->GetContribution(), 0.0f);
    animator->Reset();
    Step(animator, 40.0f, 0.1f);
    EXPECT_EQ(controller->GetTime(), 0.0f);
    EXPECT_FALSE(controller->IsActive());
    EXPECT_FALSE(animator->mbReset);
    EXPECT_NEAR(animator->mPrevPos.z, 40.3f, 1e-4);
    Step(animator, 0.0f, 0.1f);
    EXPECT_FALSE(controller->IsActive());
}

// The query makes the forward controller active at full weight and puts both back; the walk
// velocity is the stride at the controller's time (scaled), playing or not.
TEST_F(WalkAnimatorUpdate, QueryAndWalkVelocity)
{
    WalkAnimator* animator = Walker(MakeStride(1.5f));
    PlaybackController* controller = animator->mpForwardController.Get();
    animator->mWalkSpeedScale = 2.0f;
    EXPECT_FALSE(controller->IsActive());
    EXPECT_EQ(animator->GetCurrentWalkVelocity(), Vector3(0, 0, 3.0f));
    EXPECT_FALSE(controller->IsActive());
    EXPECT_EQ(controller->GetContribution(), 0.0f);

    animator->Reset();
    animator->EnableQueryWalkForward(true);
    EXPECT_TRUE(controller->IsActive());
    EXPECT_EQ(controller->GetContribution(), 1.0f);
    EXPECT_TRUE(animator->mbReset);
    animator->EnableQueryWalkForward(false);
    EXPECT_FALSE(controller->IsActive());
    EXPECT_EQ(controller->GetContribution(), 0.0f);
    EXPECT_TRUE(animator->mbReset);

    // Without a stride value: no velocity.
    animator->PlayForwardAnimation(Ptr<Animation>(Keep(new Animation())), "bare");
    EXPECT_EQ(animator->GetCurrentWalkVelocity(), Vector3(0, 0, 0));
}

}  // namespace
