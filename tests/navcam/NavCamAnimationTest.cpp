// The navigation camera as an animation: its two output values in its own value list, and the
// animation steps start-up installs ("NavCam - Animation" bound to an animation of the cache).

#include "animated_values/ComputedValue.h"
#include "animated_values/SingleValue.h"
#include "animation/AnimOrChore.h"
#include "animation/Animation.h"
#include "animation/Chore.h"
#include "navcam/NavCam.h"
#include "navcam/NavCamAnimationServices.h"
#include "support/MemoryCacheScope.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

class NavCamAsAnimation : public ::testing::Test {
protected:
    void SetUp() override { mMemory.emplace(); }
    void TearDown() override { mMemory.reset(); }

    // An animation in the cache with a pose and, when asked, a field of view.
    HandleObjectInfo* AddAnimation(const char* name, bool withPose, bool withFieldOfView)
    {
        const MetaClassDescription* desc = MetaClassDescription_Typed<Animation>::GetMetaClassDescription();
        auto* animation = static_cast<Animation*>(desc->New());
        animation->mLength = 4.0f;
        if (withPose) {
            auto* pose = new SingleValue<Transform>(mPose);
            pose->mName = Symbol("absoluteNode");
            animation->AddAnimatedValue(pose);
        }
        if (withFieldOfView) {
            auto* fov = new SingleValue<float>(60.0f);
            fov->mName = Symbol("Field of View");
            animation->AddAnimatedValue(fov);
        }
        return mMemory->Cache().AddCachedObject(name, animation, desc).Get();
    }

    static void SetAnimationKey(PropertySet& keys, HandleObjectInfo* record)
    {
        keys.SetKeyValue<Handle<Animation>>(Symbol(NavCam::kAnimationKey), Handle<Animation>(record));
        PropertySet::UpdatePropertyChanges();
    }

    const Transform mPose{Quaternion(0.0f, 0.6f, 0.0f, 0.8f), Vector3(1.0f, 2.0f, 3.0f)};
    std::optional<zqtest::MemoryCacheScope> mMemory;
};

// Start-up leaves the camera's animation steps installed, not the defaults.
TEST_F(NavCamAsAnimation, StartUpInstallsTheAnimationSteps)
{
    EXPECT_NE(dynamic_cast<NavCamAnimationServices*>(&NavCamServices::Get()), nullptr);
}

// The pose and the field of view are the camera's own values, found like any animation's; the
// camera's going leaves them to it (they are members).
TEST_F(NavCamAsAnimation, OutputValuesAreTheCamerasAnimation)
{
    NavCam* nav = new NavCam();
    ASSERT_EQ(nav->mValues.mSize, 2);
    EXPECT_EQ(nav->FindAnimatedValue<Transform>(Symbol("absoluteNode"), 4).Get(), &nav->mAbsoluteNodeValue);
    EXPECT_EQ(nav->FindAnimatedValue<float>(Symbol("Field of View")).Get(), &nav->mFieldOfViewValue);
    EXPECT_EQ(nav->GetMetaClassDescription(), MetaClassDescription_Typed<NavCam>::GetMetaClassDescription());

    nav->mAbsoluteNodeValue.mValue = mPose;
    EXPECT_EQ(nav->mAbsoluteNodeValue.GetComputedValue<Transform>(7.0f), mPose);
    // The field of view reports its own contribution; its additive form is value x contribution
    // below full contribution, with contribution 0.
    nav->mFieldOfViewValue.mValue = 50.0f;
    nav->mFieldOfViewValue.mContribution = 0.5f;
    ComputedValue<float> out;
    nav->mFieldOfViewValue.ComputeValue(&out, 1.0f, 1.0f);
    EXPECT_EQ(out.mValue, 50.0f);
    EXPECT_EQ(out.mContribution, 0.5f);
    nav->mFieldOfViewValue.mFlags |= kAnimValue_Additive;
    ComputedValue<float> additive;
    nav->mFieldOfViewValue.ComputeValue(&additive, 1.0f, 1.0f);
    EXPECT_EQ(additive.mAdditiveValue, 25.0f);
    EXPECT_EQ(additive.mContribution, 0.0f);
    delete nav;
}

// "NavCam - Animation" locks and loads the animation and hands it to the camera; an empty handle
// takes it away, and so does the camera's going.
TEST_F(NavCamAsAnimation, AnimationKeyBindsAndReleases)
{
    HandleObjectInfo* dolly = AddAnimation("dolly.anm", true, true);
    HandleObjectInfo* bare = AddAnimation("bare.anm", false, false);
    PropertySet keys;
    NavCam* nav = new NavCam();
    NavCamServices::Get().BindAnimationKey(*nav, keys);

    SetAnimationKey(keys, dolly);
    ASSERT_NE(nav->mpNavCamAnimation, nullptr);
    EXPECT_EQ(nav->mpNavCamAnimation->GetName(), "dolly.anm");
    EXPECT_EQ(nav->mpNavCamAnimation->GetLength(), 4.0f);
    EXPECT_GT(dolly->mLockCount, 0);
    ASSERT_NE(nav->mpAnimAbsoluteNode, nullptr);
    EXPECT_EQ(nav->mpAnimAbsoluteNode->GetComputedValue(1.0f, 1.0f), mPose);
    ASSERT_NE(nav->mpAnimFieldOfView, nullptr);
    float value = 0.0f, contribution = 0.0f, additive = 1.0f;
    nav->mpAnimFieldOfView->Evaluate(1.0f, value, contribution, additive);
    EXPECT_EQ(value, 60.0f);
    EXPECT_EQ(contribution, 1.0f);
    EXPECT_EQ(additive, 0.0f);
    EXPECT_EQ(nav->mFieldOfViewValue.mContribution, 1.0f);
    EXPECT_EQ(NavCamAnimationServices::GetBindingCount(), 1);

    // Another animation replaces it, the first one unlocked; one without a pose is reported.
    SetAnimationKey(keys, bare);
    EXPECT_EQ(dolly->mLockCount, 0);
    ASSERT_NE(nav->mpNavCamAnimation, nullptr);
    EXPECT_EQ(nav->mpAnimAbsoluteNode, nullptr);
    EXPECT_EQ(nav->mpAnimFieldOfView, nullptr);
    EXPECT_EQ(nav->mFieldOfViewValue.mContribution, 0.0f);
    bool reported = false;
    for (const std::string& line : mMemory->mLines.mLines)
        reported |= line.find("SetAnimation:\"bare.anm\" does not have absoulte position") != std::string::npos;
    EXPECT_TRUE(reported);

    SetAnimationKey(keys, nullptr);
    EXPECT_EQ(nav->mpNavCamAnimation, nullptr);
    EXPECT_EQ(NavCamAnimationServices::GetBindingCount(), 0);
    EXPECT_EQ(bare->mLockCount, 0);

    SetAnimationKey(keys, dolly);
    EXPECT_EQ(NavCamAnimationServices::GetBindingCount(), 1);
    keys.RemoveAllCallbacks(nav);
    delete nav;
    EXPECT_EQ(NavCamAnimationServices::GetBindingCount(), 0);
    EXPECT_EQ(dolly->mLockCount, 0);
}

// The key may hold an animation-or-chore reference: an animation binds as a handle does, and the
// camera keeps the reference; a chore binds only when it has an agent of the camera agent's name
// (a camera without an agent gets none).
TEST_F(NavCamAsAnimation, AnimOrChoreKeyBindsAnimationsAndChores)
{
    HandleObjectInfo* dolly = AddAnimation("dolly.anm", true, true);
    const MetaClassDescription* choreDesc = MetaClassDescription_Typed<Chore>::GetMetaClassDescription();
    auto* chore = static_cast<Chore*>(choreDesc->New());
    chore->AddAgent(new ChoreAgent())->mAgentName = "cam";
    mMemory->Cache().AddCachedObject("fly.chore", chore, choreDesc);
    PropertySet keys;
    NavCam* nav = new NavCam();
    NavCamServices::Get().BindAnimationKey(*nav, keys);

    AnimOrChore reference;
    reference.SetFileName(String("dolly.anm"));
    keys.SetKeyValue<AnimOrChore>(Symbol(NavCam::kAnimationKey), reference);
    PropertySet::UpdatePropertyChanges();
    ASSERT_NE(nav->mpNavCamAnimation, nullptr);
    EXPECT_EQ(nav->mpNavCamAnimation->GetName(), "dolly.anm");
    EXPECT_TRUE(nav->mhNavCamAnim == reference);
    EXPECT_GT(dolly->mLockCount, 0);

    reference.SetFileName(String("fly.chore"));
    keys.SetKeyValue<AnimOrChore>(Symbol(NavCam::kAnimationKey), reference);
    PropertySet::UpdatePropertyChanges();
    EXPECT_EQ(nav->mpNavCamAnimation, nullptr);
    EXPECT_EQ(dolly->mLockCount, 0);
    EXPECT_EQ(NavCamAnimationServices::GetBindingCount(), 0);

    keys.RemoveAllCallbacks(nav);
    delete nav;
}

}  // namespace
