// Footsteps on agents set up with the module: foot nodes under the agent's node moved by hand,
// the height band, the play order, the walk animator's gate and paused scenes; the steps play on
// the sound system started on OpenAL Soft's loopback device.

#include "walking/FootSteps.h"
#include "audio/Sound.h"
#include "audio/SoundSystem.h"
#include "engine/GameEngine.h"
#include "support/MemoryFileSysScope.h"
#include "walking/MovementTestHelpers.h"

#include <set>

namespace {

using movetest::MovementTest;

class FootStepCases : public MovementTest {
protected:
    void SetUp() override
    {
        MovementTest::SetUp();
        // The config is reset to its defaults before the loopback fields are set, so nothing left
        // by an earlier test carries over; TearDown resets it again after shutdown.
        SoundSystem::smDeviceConfig = SoundDeviceConfig();
        SoundSystem::smDeviceConfig.mbForceLoopback = true;
        SoundSystem::smDeviceConfig.mLoopbackRate = 22050;
        SoundSystem::smDeviceConfig.mLoopbackChannels = 1;
        // With this off, the loopback samples are pulled by the test's own RenderLoopback call.
        SoundSystem::smDeviceConfig.mbLoopbackRenderInUpdate = false;
        ASSERT_TRUE(SoundSystem::Initialize());
        for (const char* name : {"step0.wav", "step1.wav", "step2.wav"})
            AddFile(name, zqtest::MemoryFileSysScope::ReadFixture("audio/tone.wav"));
        // Every volume at 1, no reverb, so that a step is heard as it is.
        for (float* volume : Volumes()) {
            // Saved in the order Volumes() returns them, because TearDown restores them by index
            // into that same list.
            mSavedVolumes.push_back(*volume);
            *volume = 1.0f;
        }
        mSavedReverb = GameEngine::mSceneReverb;
        GameEngine::mSceneReverb = 0;
    }
    void TearDown() override
    {
        // The steps still playing go before the sound system and the cache.
        PlaybackController::TerminateAll();
        // Follows TerminateAll, so the stopped controllers are freed before SoundSystem::Shutdown
        // runs.
        PlaybackController::GarbageCollect();
        SoundSystem::Shutdown();
        MovementTest::TearDown();
        SoundSystem::smDeviceConfig = SoundDeviceConfig();
        for (size_t i = 0; i < mSavedVolumes.size(); ++i)
            *Volumes()[i] = mSavedVolumes[i];
        GameEngine::mSceneReverb = mSavedReverb;
    }

    // An agent with feet "left" and "right" (child nodes at the given heights) and three sounds.
    FootSteps* Stepper(const char* name, bool withWalkAnimator)
    {
        // The class set derives from the footsteps module file, so SetupAgentModules gives this
        // agent a FootSteps module.
        Handle<PropertySet> cls = NewSet(std::string(name) + ".prop", {mFootstepProps});
        DCArray<Handle<SoundData>> sounds;
        for (const char* sound : {"step0.wav", "step1.wav", "step2.wav"})
            sounds.Push_Back(Handle<SoundData>(sound));
        cls->SetKeyValue<DCArray<Handle<SoundData>>>(Symbol(FootSteps::kFootStepSoundsKey), sounds);
        DCArray<String> feet;
        feet.Push_Back(String("left"));
        feet.Push_Back(String("right"));
        // No node is named this, so only "left" and "right" become monitors (the first test
        // asserts two).
        feet.Push_Back(String("no such foot"));
        cls->SetKeyValue<DCArray<String>>(Symbol(FootSteps::kFootNodesKey), feet);
        Agent* agent = NewAgent(name, mpScene, {cls});
        for (const char* foot : {"left", "right"}) {
            Ptr<Node> node = Node::Allocate();
            node->mName = Symbol(foot);
            // Feet start at 0.1, above the band, so the first sink below the minimum plays a step
            // without first being raised.
            node->mLocal.mTrans = Vector3(0, 0.1f, 0);
            node->AttachTo(agent->GetNode(), false);
            mFeet.push_back(node);
        }
        if (withWalkAnimator)
            AttachWalkAnimator(agent, Keep(movetest::MakeStride(1.5f)));
        // Runs after the feet are attached, so the module can find the "left" and "right" nodes by
        // name.
        SetupAgentModules(agent);
        return GetAgentModule<FootSteps>(*agent);
    }
    static void Foot(FootSteps* steps, int index, float height)
    {
        // Monitor index follows the feet list: 0 is "left", 1 is "right".
        Node* node = steps->mMonitors[index].mpNode.Get();
        node->mLocal.mTrans.y = height;
        node->Invalidate();
    }
    // The names of the sounds started since the last call.
    std::vector<std::string> Played()
    {
        std::vector<std::string> names;
        for (PlaybackController* c : PlaybackController::msPlaybackControllerList) {
            // insert fails for a controller already reported, so each sound shows up once; only
            // real-time controllers are steps.
            if (!mSeen.insert(c).second || !c->TestFlag(PlaybackController::ePlaybackRealTime))
                continue;
            for (const char* sound : {"step0.wav", "step1.wav", "step2.wav"}) {
                if (c->mName == Symbol(sound))
                    names.push_back(std::string(1, sound[4]));
            }
        }
        return names;
    }

    static std::vector<float*> Volumes()
    {
        return {&GameEngine::mUserMasterVolume, &GameEngine::mUserSFXVolume, &GameEngine::mMixMaster,
                &GameEngine::mMixSFX,           &GameEngine::mSceneMaster,   &GameEngine::mSceneSFX};
    }

    std::vector<float> mSavedVolumes;
    int mSavedReverb = 0;
    std::vector<Ptr<Node>> mFeet;
    std::set<PlaybackController*> mSeen;
};

TEST_F(FootStepCases, FeetInTheBandPlayTheListInOrder)
{
    FootSteps* steps = Stepper("hero", false);
    ASSERT_NE(steps, nullptr);
    ASSERT_EQ(steps->mMonitors.mSize, 2);  // the missing foot is skipped
    EXPECT_EQ(steps->mPlayOrder.mSize, 3);
    // Drops anything started before the rows, so each row sees only its own frame.
    Played();

    struct Row {
        const char* mName;
        int mFoot;
        float mHeight;
        std::vector<std::string> mPlayed;
    };
    // A step plays when a foot sinks below the minimum after going above the maximum; rising only
    // into the band (0.06) does not rearm it, and the fourth step wraps to "0".
    const Row rows[] = {
        {"sinks below the minimum", 0, 0.04f, {"0"}},
        {"rises inside the band", 0, 0.06f, {}},
        {"sinks again inside", 0, 0.04f, {}},
        {"rises above the maximum", 0, 0.08f, {}},
        {"sinks below again", 0, 0.04f, {"1"}},
        {"the other foot", 1, 0.0f, {"2"}},
        {"up", 1, 0.1f, {}},
        {"down: the list starts over", 1, 0.0f, {"0"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.mName);
        Foot(steps, row.mFoot, row.mHeight);
        Frame();
        EXPECT_EQ(Played(), row.mPlayed);
    }
    // Both feet down in one frame: one sound.
    Foot(steps, 0, 0.2f);
    Foot(steps, 1, 0.2f);
    Frame();
    Foot(steps, 0, 0.0f);
    Foot(steps, 1, 0.0f);
    Frame();
    // The list last played "0", so the single sound is "1": both landings advanced it once.
    EXPECT_EQ(Played(), std::vector<std::string>{"1"});
}

TEST_F(FootStepCases, StepsPlayOnRealTimeAtTheVolumeAdjustAndAreHeard)
{
    FootSteps* steps = Stepper("hero", false);
    Foot(steps, 0, 0.0f);
    Frame();
    PlaybackController* step = nullptr;
    for (PlaybackController* c : PlaybackController::msPlaybackControllerList)
        if (c->TestFlag(PlaybackController::ePlaybackRealTime))
            step = c;
    ASSERT_NE(step, nullptr);
    EXPECT_EQ(step->GetContribution(), 0.5f);
    EXPECT_EQ(step->GetScene(), mpScene);
    // Two sound-system updates around a frame come before the sound's channel is checked.
    SoundSystem::Update();
    Frame();
    SoundSystem::Update();
    ASSERT_NE(step->GetObjDataList().mpHead, nullptr);
    Sound* sound = static_cast<Sound*>(step->GetObjDataList().mpHead->mpObj);
    EXPECT_NE(sound->mChannel, 0u);
    // 2048 mono samples at 22050 Hz is about 0.093 s of output.
    std::vector<float> out(2048, 0.0f);
    ASSERT_TRUE(SoundDeviceAL::RenderLoopback(out.data(), int(out.size())));
    float peak = 0.0f;
    for (float s : out)
        peak = std::max(peak, std::fabs(s));
    // A peak above 0.01 means the tone actually reached the loopback output, not silence.
    EXPECT_GT(peak, 0.01f);
}

// With a walk animator, feet count only while the forward slot plays at 0.9 or more, unless the
// agent's key says not to use it; a paused scene steps nothing.
TEST_F(FootStepCases, WalkAnimatorGateAndPausedScenes)
{
    FootSteps* steps = Stepper("hero", true);
    WalkAnimator* animator = WalkAnimator::Find(*steps->mpAgent);
    ASSERT_NE(animator, nullptr);
    struct Row {
        const char* mName;
        float mContribution;
        int mUseKey;  // -1: absent
        float mSceneScale;
        bool mbStep;
    };
    // Forward at 0.9 passes the gate and 0.5 does not; key false ignores the animator even at 0,
    // key true keeps it at 0; a zero time scale steps nothing.
    const Row rows[] = {
        {"forward at 0.5", 0.5f, -1, 1.0f, false},        {"forward at 0.9", 0.9f, -1, 1.0f, true},
        {"key false, forward at 0", 0.0f, 0, 1.0f, true}, {"key true, forward at 0", 0.0f, 1, 1.0f, false},
        {"paused scene", 1.0f, -1, 0.0f, false},
    };
    Played();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.mName);
        PropertySet* keys = steps->mpAgent->GetRuntimeProperties();
        if (row.mUseKey < 0)
            keys->RemoveKey(Symbol(FootSteps::kFootStepUseWalkAnimatorKey));
        else
            keys->SetKeyValue<bool>(Symbol(FootSteps::kFootStepUseWalkAnimatorKey), row.mUseKey != 0);
        mpScene->mTimeScale = row.mSceneScale;
        // The rise is recorded with forward at full contribution, so only the landing is under the
        // row's conditions.
        Foot(steps, 0, 0.2f);
        animator->mpForwardController->SetContribution(1.0f);
        // Called directly instead of Frame, so only the footsteps module runs between setting the
        // contribution and reading Played.
        steps->PeriodicCall();
        animator->mpForwardController->SetContribution(row.mContribution);
        Foot(steps, 0, 0.0f);
        steps->PeriodicCall();
        EXPECT_EQ(Played().size(), row.mbStep ? 1u : 0u);
        // Reset the foot for the next row.
        mpScene->mTimeScale = 1.0f;
        // Key false ignores the animator, so this raise rearms the foot whatever the contribution
        // left by the row.
        keys->SetKeyValue<bool>(Symbol(FootSteps::kFootStepUseWalkAnimatorKey), false);
        Foot(steps, 0, 0.2f);
        steps->PeriodicCall();
    }
}

}  // namespace
