// PlayAnimation from Lua on real agents, their animation managers and the animation file
// anm/arm_turn.anm (tools/fixtures/make_anm_pose_fixtures.py: a skeleton track for "arm" and the
// keyframed float property "glow" from 0 to 1 over one second): the controller each call leaves
// (length, name, priority, looping, playing; a priority outside the integers counts as the lowest,
// with a line), that it drives the agent, and the calls that give nil (no agent, no animation)
// without making a controller.

#include "animation/Animation.h"
#include "animation/AnimationManager.h"
#include "core/debug/Metrics.h"
#include "playback/PlaybackController.h"
#include "scene/SceneTestHelpers.h"
#include "scripting/ScriptServices.h"
#include "support/MemoryFileSysScope.h"
#include "support/ServiceScope.h"

#include <algorithm>
#include <vector>

namespace {

class AnimationControllerClass : public ScriptPlaybackServices {
public:
    const MetaClassDescription* GetControllerClass() override
    {
        return MetaClassDescription_Typed<PlaybackController>::GetMetaClassDescription();
    }
};

class LuaAnimationTest : public zqtest::SceneTest {
protected:
    void SetUp() override
    {
        SceneTest::SetUp();
        AddFile("arm_turn.anm", zqtest::MemoryFileSysScope::ReadFixture("anm/arm_turn.anm"));
        Handle<PropertySet> guyClass = NewSet("guy_class.prop");
        guyClass->SetKeyValue(Symbol("glow"), 0.0f);
        mpScene = NewScene("stage.scene");
        mpGuy = NewAgent("Guy", mpScene, {guyClass});
        mFrame = Metrics::mFrameNum;
    }
    void TearDown() override
    {
        Metrics::mFrameNum = mFrame;
        // The animations' locks go while the cache is still there.
        for (PlaybackController* controller : PlaybackController::msPlaybackControllerList)
            controller->UnlockLockedResources();
        SceneTest::TearDown();  // the agents, and with them their managers
        for (PlaybackController* controller : Controllers())
            delete controller;
    }
    static std::vector<PlaybackController*> Controllers()
    {
        std::vector<PlaybackController*> all;
        for (PlaybackController* controller : PlaybackController::msPlaybackControllerList)
            all.push_back(controller);
        return all;
    }
    float Glow() { return *mpGuy->GetRuntimeProperties()->GetKeyValue<float>(Symbol("glow"), false); }

    AnimationControllerClass mControllerClass;
    zqtest::ServiceScope<ScriptPlaybackServices> mControllers{&mControllerClass};
    Scene* mpScene = nullptr;
    Agent* mpGuy = nullptr;
    int32_t mFrame = 0;
};

TEST_F(LuaAnimationTest, APlayLeavesAPlayingControllerThatDrivesTheAgent)
{
    struct Case {
        const char* mCall;
        int mPriority;
        bool mbLooping;
        const char* mLine = nullptr;  // the priority's line
    };
    const Case cases[] = {
        {"PlayAnimation('Guy', 'arm_turn')", 0, false},
        {"PlayAnimation('Guy', 'arm_turn.anm', 3)", 3, false},
        {"PlayAnimation('Guy', 'arm_turn', 2.75, true)", 2, true},  // the priority truncated
        {"PlayAnimation('Guy', 'arm_turn', -1, false)", -1, false},
        // Outside the integers: the lowest priority, with a line, and no undefined cast.
        {"PlayAnimation('Guy', 'arm_turn', 3e9)", INT32_MIN, false,
         "PlayAnimation: the priority 3000000000 lies outside the integers; it counts as -2147483648"},
        {"PlayAnimation('Guy', 'arm_turn', 1e30)", INT32_MIN, false, "PlayAnimation: the priority 1e+30"},
        {"PlayAnimation('Guy', 'arm_turn', 0/0)", INT32_MIN, false, "PlayAnimation: the priority -nan"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mCall);
        mLines.mLines.clear();
        const std::vector<PlaybackController*> before = Controllers();
        const int top = Push(c.mCall);
        std::vector<PlaybackController*> made;
        for (PlaybackController* controller : Controllers())
            if (std::find(before.begin(), before.end(), controller) == before.end())
                made.push_back(controller);
        ASSERT_EQ(made.size(), 1u);
        PlaybackController* controller = made[0];
        EXPECT_FALSE(lua_isnil(State(), top));
        lua_settop(State(), 0);
        EXPECT_EQ(controller->GetLength(), 1.0f);
        EXPECT_EQ(controller->mName, Symbol("arm_turn"));
        EXPECT_EQ(controller->GetPriority(), c.mPriority);
        EXPECT_EQ(mLines.Saw(c.mLine ? c.mLine : "outside the integers"), c.mLine != nullptr);
        EXPECT_TRUE(controller->TestFlag(PlaybackController::ePlaybackActive));
        EXPECT_EQ(controller->TestFlag(PlaybackController::ePlaybackLooping), c.mbLooping);

        // The property follows this controller alone once the others are stopped.
        for (PlaybackController* other : before)
            other->SetContribution(0.0f);
        controller->SetTime(0.25f);
        ++Metrics::mFrameNum;
        AnimationManager::UpdateAnimationManagers(AnimationManager::eTargetProperties);
        PropertySet::UpdatePropertyChanges();
        EXPECT_NEAR(Glow(), 0.25f, 1e-5f);
    }
}

TEST_F(LuaAnimationTest, NoAgentOrNoAnimationGivesNilAndNoController)
{
    for (const char* call : {"PlayAnimation('Nobody', 'arm_turn')", "PlayAnimation('Guy', 'missing')",
                             "PlayAnimation('Guy')", "PlayAnimation()"}) {
        SCOPED_TRACE(call);
        const int top = Push(call);
        EXPECT_TRUE(lua_isnil(State(), top));
        lua_settop(State(), 0);
        EXPECT_TRUE(Controllers().empty());
    }
    EXPECT_EQ(AnimationManager::GetManager(*mpGuy, false), nullptr);
}

}  // namespace
