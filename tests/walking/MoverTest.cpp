// The mover on real agents: node-motion values of animations played through the agent's
// animation manager (the route start-up installs), mixed per kind and written into the node.

#include "animation/AnimationTargets.h"
#include "walking/MovementTestHelpers.h"
#include "walking/WalkingServices.h"

#include <cmath>

namespace {

using movetest::MakeMotionAnimation;
using movetest::MovementTest;

class MoverCases : public MovementTest {
protected:
    // Plays the animation on the agent under a new controller of that priority and contribution.
    Ptr<PlaybackController> Play(Agent* agent, Animation* animation, int priority, float contribution = 1.0f)
    {
        Ptr<PlaybackController> controller(new PlaybackController());
        controller->SetPriority(priority);
        controller->SetLength(animation->mLength);
        controller->mFlags.Set(PlaybackController::ePlaybackLooping);
        controller->SetContribution(contribution);
        AnimationManager* manager = AnimationManager::GetManager(*agent, true);
        manager->ApplyAnimation(controller, Ptr<Animation>(animation), AnimationManager::eTargetAll);
        controller->Play();
        return controller;
    }
    static Transform Pose(const Vector3& at, const Quaternion& rotation = Quaternion::kIdentity)
    {
        return Transform(rotation, at);
    }
};

TEST_F(MoverCases, StartUpRoutesNodeMotionToTheAgentsMover)
{
    EXPECT_NE(dynamic_cast<WalkingMoverServices*>(&AnimationMoverServices::Get()), nullptr);
    Agent* hero = MakeWalker("hero", Vector3(0, 0, 0));
    EXPECT_EQ(Mover::GetMover(*hero, false), nullptr);
    Ptr<PlaybackController> c = Play(hero, Keep(MakeMotionAnimation("absoluteNode", Pose(Vector3(1, 2, 3)))), 0);
    Mover* mover = Mover::GetMover(*hero, false);
    ASSERT_NE(mover, nullptr);
    EXPECT_EQ(mover->mpAgent.Get(), hero);
    ASSERT_NE(mover->mpAbsoluteMixer, nullptr);
    EXPECT_EQ(mover->mpRelativeMixer, nullptr);
    EXPECT_EQ(mover->mControllers.size(), 1u);
    EXPECT_EQ(Mover::msMoverList.size(), 1);
}

// Absolute values: two controllers by priority and contribution, dt 0 applies them, completion
// takes a controller's value away and the node keeps its own transform.
TEST_F(MoverCases, AbsoluteValuesMixByPriorityAndLeaveOnCompletion)
{
    Agent* hero = MakeWalker("hero", Vector3(5, 0, 5));
    const Quaternion turned(0.0f, 0.6f, 0.0f, 0.8f);
    Ptr<PlaybackController> low = Play(hero, Keep(MakeMotionAnimation("absoluteNode", Pose(Vector3(1, 0, 0)))), 0);
    Ptr<PlaybackController> high =
        Play(hero, Keep(MakeMotionAnimation("absoluteNode", Pose(Vector3(0, 0, 3), turned))), 5);
    Mover* mover = Mover::GetMover(*hero, false);
    Node* node = hero->GetNode();

    struct Row {
        float mHighContribution;
        Vector3 mExpected;
    };
    const Row rows[] = {{1.0f, Vector3(0, 0, 3)}, {0.5f, Vector3(0.5f, 0, 1.5f)}, {0.0f, Vector3(1, 0, 0)}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.mHighContribution);
        high->SetContribution(row.mHighContribution);
        mover->Update(0.0f);
        EXPECT_NEAR(node->mLocal.mTrans.x, row.mExpected.x, 1e-5);
        EXPECT_NEAR(node->mLocal.mTrans.z, row.mExpected.z, 1e-5);
        EXPECT_FALSE(node->IsGlobalValid());
        node->GetGlobalTransform();
    }
    high->SetContribution(1.0f);
    mover->Update(0.0f);
    EXPECT_NEAR(std::fabs(node->mLocal.mRot.Dot(turned)), 1.0f, 1e-5);

    // Completion takes both values away; the node stays where it was put.
    high->DoPlaybackEndAndComplete();
    low->DoPlaybackEndAndComplete();
    EXPECT_TRUE(mover->mControllers.empty());
    node->mLocal.mTrans = Vector3(7, 0, 7);
    mover->Update(0.1f);
    EXPECT_EQ(node->mLocal.mTrans, Vector3(7, 0, 7));
    // The node is invalidated even when nothing changed.
    EXPECT_FALSE(node->IsGlobalValid());
}

// Relative values: a velocity in the agent's frame, turned by the node's rotation, times dt; not
// at dt 0, not while paused; the mover switched off leaves the node and keeps its values.
TEST_F(MoverCases, RelativeValuesMoveByVelocityUnlessPausedOffOrStill)
{
    Agent* hero = MakeWalker("hero", Vector3(0, 0, 0));
    Node* node = hero->GetNode();
    // A quarter turn about y: the agent's +z is the world's +x.
    node->mLocal.mRot = Quaternion(0.0f, std::sqrt(0.5f), 0.0f, std::sqrt(0.5f));
    Ptr<PlaybackController> walk =
        Play(hero, Keep(MakeMotionAnimation("relativeNode", Pose(Vector3(0, 0, 2), Quaternion(0.6f, 0, 0, 0.8f)))), 0);
    Mover* mover = Mover::GetMover(*hero, false);

    struct Row {
        const char* mName;
        float mDt;
        bool mbPaused;
        bool mbOff;
        Vector3 mExpected;  // the node's translation after the update, from (0, 0, 0)
    };
    const Row rows[] = {
        {"moving", 0.5f, false, false, Vector3(1, 0, 0)},
        {"dt 0", 0.0f, false, false, Vector3(0, 0, 0)},
        {"paused", 0.5f, true, false, Vector3(0, 0, 0)},
        {"switched off", 0.5f, false, true, Vector3(0, 0, 0)},
        {"switched on again", 0.25f, false, false, Vector3(0.5f, 0, 0)},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.mName);
        node->mLocal.mTrans = Vector3(0, 0, 0);
        if (row.mbPaused)
            walk->Pause();
        else
            walk->Play();
        mover->SetOff(row.mbOff);
        mover->Update(row.mDt);
        EXPECT_NEAR(node->mLocal.mTrans.x, row.mExpected.x, 1e-5);
        EXPECT_NEAR(node->mLocal.mTrans.y, row.mExpected.y, 1e-5);
        EXPECT_NEAR(node->mLocal.mTrans.z, row.mExpected.z, 1e-5);
        // The rotation of relative motion is dropped.
        EXPECT_NEAR(node->mLocal.mRot.y, std::sqrt(0.5f), 1e-6);
        EXPECT_EQ(mover->mControllers.size(), 1u);
    }
}

// Values of other names and "absoluteNode" values of another class are ignored without a line.
TEST_F(MoverCases, OtherValuesAreIgnored)
{
    Agent* hero = MakeWalker("hero", Vector3(0, 0, 0));
    Animation* odd = Keep(new Animation());
    odd->mLength = 1.0f;
    auto* notTransform = new SingleValue<Vector3>(Vector3(9, 9, 9));
    notTransform->mName = Symbol("absoluteNode");
    notTransform->mFlags = int32_t(movetest::kNodeMotionKind);
    odd->AddAnimatedValue(notTransform);
    auto* otherName = new SingleValue<Transform>(Pose(Vector3(9, 9, 9)));
    otherName->mName = Symbol("somewhereNode");
    otherName->mFlags = int32_t(movetest::kNodeMotionKind);
    odd->AddAnimatedValue(otherName);
    const size_t lines = mEntries.mEntries.size();
    Ptr<PlaybackController> c = Play(hero, odd, 0);
    Mover* mover = Mover::GetMover(*hero, false);
    ASSERT_NE(mover, nullptr);
    EXPECT_EQ(mover->mpAbsoluteMixer, nullptr);
    EXPECT_EQ(mover->mpRelativeMixer, nullptr);
    mover->Update(1.0f);
    EXPECT_EQ(hero->GetNode()->mLocal.mTrans, Vector3(0, 0, 0));
    EXPECT_EQ(mEntries.mEntries.size(), lines);
}

}  // namespace
