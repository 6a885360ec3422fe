// The frame's animation step, as the frame loop calls it: every agent's animation manager writes
// its animated property values.

#include "animated_values/SingleValue.h"
#include "animation/AnimationManager.h"
#include "lifecycle/LifecycleServices.h"
#include "playback/PlaybackController.h"
#include "scene/SceneTestHelpers.h"

#include <gtest/gtest.h>

namespace {

// Builds one agent whose class set has a float "glow", applies a playing animation that holds glow
// at 0.5 through its animation manager, runs the frame's animation step, and checks that the
// agent's runtime value is now 0.5.
class AnimationManagerStep : public zqtest::SceneTest {};

TEST_F(AnimationManagerStep, TheFrameStepUpdatesEveryManager)
{
    Handle<PropertySet> cls = NewSet("guy.prop");
    cls->SetKeyValue(Symbol("glow"), 0.0f);
    Agent* guy = NewAgent("Guy", NewScene("stage.scene"), {cls});
    AnimationManager* manager = AnimationManager::GetManager(*guy, true);
    ASSERT_NE(manager, nullptr);

    Animation animation;
    auto* glow = new SingleValue<float>(0.5f);
    glow->mName = Symbol("glow");
    // The property flag is what makes this value land on the agent's "glow" property, matching the
    // class key set above.
    glow->mFlags = int32_t(kAnimValue_Property);
    animation.AddAnimatedValue(glow);
    Ptr<PlaybackController> controller(new PlaybackController());
    controller->SetLength(1.0f);
    controller->Play();
    manager->ApplyAnimation(controller, &animation, AnimationManager::eTargetAll);

    LifecycleServices steps;
    // The frame's target leaves skeletons out, which the property value, applied for every target,
    // still passes.
    steps.AnimationManagerUpdateAnimationManagers(AnimationManager::eTargetAllButSkeleton);
    EXPECT_EQ(*guy->GetRuntimeProperties()->GetKeyValue<float>(Symbol("glow"), false), 0.5f);
    controller->DoPlaybackEndAndComplete();
}

}  // namespace
