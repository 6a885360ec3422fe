#pragma once
// Shared by the movement tests: a scene with walk boxes from tests/data/wbox/, agents with the
// path-to and walk-animator module files at hand, animations made in code ("relativeNode" and
// "absoluteNode" transforms of kind 4), and one engine frame at a fixed step in the engine's
// order: controllers, property changes, movers, periodic objects, walk animators.

#include "animated_values/SingleValue.h"
#include "animation/Animation.h"
#include "animation/AnimationManager.h"
#include "core/debug/Metrics.h"
#include "core/thread/Periodic.h"
#include "playback/PlaybackController.h"
#include "scene/SceneTestHelpers.h"
#include "scene/modules/AgentModules.h"
#include "walking/Mover.h"
#include "walking/PathMover.h"
#include "walking/PathTo.h"
#include "walking/Physics.h"
#include "walking/WalkAnimator.h"
#include "walking/WalkBoxes.h"

#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace movetest {

constexpr uint32_t kNodeMotionKind = 4u << kAnimValue_TypeShift;

// An animation of the given length holding one constant node-motion value. One for the object
// cache comes from the class description (the cache frees it that way).
inline Animation* MakeMotionAnimation(const char* valueName, const Transform& value, float length = 1.0f,
                                      bool forCache = false)
{
    Animation* animation =
        forCache ? static_cast<Animation*>(MetaClassDescription_Typed<Animation>::GetMetaClassDescription()->New())
                 : new Animation();
    animation->mLength = length;
    auto* motion = new SingleValue<Transform>(value);
    motion->mName = Symbol(valueName);
    motion->mFlags = int32_t(kNodeMotionKind);
    animation->AddAnimatedValue(motion);
    return animation;
}

// A forward walk: "relativeNode" moving `stride` units a second along z.
inline Animation* MakeStride(float stride, float length = 1.0f, bool forCache = false)
{
    return MakeMotionAnimation("relativeNode", Transform(Quaternion::kIdentity, Vector3(0.0f, 0.0f, stride)), length,
                               forCache);
}

class MovementTest : public zqtest::SceneTest {
protected:
    static constexpr float kStep = 1.0f / 30.0f;

    void SetUp() override
    {
        SceneTest::SetUp();
        mSaved = {Metrics::mFrameTime, Metrics::mTotalTime};
        Metrics::mFrameTime = kStep;
        mPathToProps = NewSet("module_path_to.prop");
        mWalkAnimatorProps = NewSet("module_walk_animator.prop");
        mFootstepProps = NewSet("module_footsteps.prop");
        InitializeAgentModules();
        mpScene = NewScene("walk.scene");
        mpScene->mTimeScale = 1.0f;
    }
    void TearDown() override
    {
        Physics::StopAllMovingAgents(false);
        SceneTest::TearDown();
        ShutdownAgentModules();
        PlaybackController::GarbageCollect();
        Metrics::mFrameTime = mSaved.first;
        Metrics::mTotalTime = mSaved.second;
        EXPECT_EQ(Mover::msMoverList.size(), 0);
        EXPECT_EQ(WalkAnimator::msWalkAnimatorList.size(), 0);
        EXPECT_EQ(Physics::msAgents.mSize, 0);
        mAnimations.clear();
    }

    // Kept until the agents are gone (mixers hold the values without counting).
    Animation* Keep(Animation* animation)
    {
        mAnimations.emplace_back(animation);
        return animation;
    }

    // The walk boxes of tests/data/wbox/<name> as the scene's.
    Handle<WalkBoxes> UseWalkBoxes(const std::string& name)
    {
        std::ifstream in(std::string(ZQ_TEST_DATA_DIR) + "/wbox/" + name, std::ios::binary);
        std::ostringstream bytes;
        bytes << in.rdbuf();
        AddFile(name.c_str(), bytes.str());
        Handle<WalkBoxes> boxes(name.c_str());
        mpScene->SetWalkBoxes(boxes);
        return boxes;
    }
    // An agent at `at` whose class set has the given parents; its modules set up.
    Agent* MakeWalker(const char* name, const Vector3& at, std::initializer_list<Handle<PropertySet>> classes = {})
    {
        Agent* agent = NewAgent(name, mpScene, classes);
        agent->GetNode()->mLocal = Transform(Quaternion::kIdentity, at);
        agent->GetNode()->Invalidate();
        SetupAgentModules(agent);
        return agent;
    }
    // A walk animator hung on the agent by hand, its forward slot playing `forward`.
    static WalkAnimator* AttachWalkAnimator(Agent* agent, Animation* forward, float turnDampen = 12.5f)
    {
        WalkAnimator* animator = agent->GetNode()->AddObjData(new WalkAnimator(), Symbol::EmptySymbol);
        animator->mpAgent = agent;
        animator->mTurnDampen = turnDampen;
        animator->mPrevPos = agent->GetNode()->GetGlobalTransform().mTrans;
        animator->PlayForwardAnimation(Ptr<Animation>(forward), "walk");
        return animator;
    }
    // One frame of `step` seconds (the game clock moves on).
    void Frame(float step = kStep)
    {
        Metrics::mFrameTime = step;
        Metrics::mTotalTime += step;
        PlaybackController::UpdatePlaybackControllers(step, step);
        PropertySet::UpdatePropertyChanges();
        Mover::UpdateMovers(step);
        Periodic::CallPeriodics();
        WalkAnimator::UpdateWalkAnimators(step);
    }

    std::vector<std::unique_ptr<Animation>> mAnimations;
    std::pair<float, float> mSaved;
    Handle<PropertySet> mPathToProps;
    Handle<PropertySet> mWalkAnimatorProps;
    Handle<PropertySet> mFootstepProps;
    Scene* mpScene = nullptr;
};

}  // namespace movetest
