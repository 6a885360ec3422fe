// A sound as a chore resource, on a real chore, scene and agent, played on the sound system's
// loopback device: the chore's resource controller gets the sound, whose pitch follows the
// resource's "pitch" curve, and the chore's end takes it away.

#include "animation/ChoreInst.h"

#include "animated_values/KeyframedValue.h"
#include "audio/Sound.h"
#include "audio/SoundSystem.h"
#include "core/debug/Metrics.h"
#include "scene/SceneTestHelpers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Both the loopback device rate set in SetUp and the rate the pitch finder uses to turn sample
// indices into phase, so the two must stay equal for a measured frequency to mean hertz.
constexpr int kChoreSoundRate = 22050;

// The strongest frequency between 100 and 1000 Hz, to half a hertz (a plain Fourier sum).
double ChoreSoundPitch(const std::vector<float>& out)
{
    // Power of one trial frequency over the whole buffer: the squared magnitude of the sum of each
    // sample times the cosine and sine of that frequency's phase at that sample.
    auto power = [&](double hz) {
        double re = 0.0, im = 0.0;
        for (size_t i = 0; i < out.size(); ++i) {
            const double phase = 2.0 * M_PI * hz * double(i) / kChoreSoundRate;
            re += out[i] * std::cos(phase);
            im += out[i] * std::sin(phase);
        }
        return re * re + im * im;
    };
    // Starting bestPower at -1 makes the first trial win even on a silent buffer, so silence
    // reports 100 Hz; the strict comparison keeps the lowest of equally strong frequencies.
    double best = 0.0, bestPower = -1.0;
    for (double hz = 100.0; hz <= 1000.0; hz += 0.5) {
        const double p = power(hz);
        if (p > bestPower) {
            bestPower = p;
            best = hz;
        }
    }
    return best;
}

class ChoreSound : public zqtest::SceneTest {
protected:
    void SetUp() override
    {
        SceneTest::SetUp();
        // The global scale is saved here and put back in TearDown, so other tests see it
        // unchanged.
        mSavedScale = Metrics::mScale;
        Metrics::mScale = 1.0f;
        // The wav bytes are read whole and registered under the name the chore resource asks for.
        std::ifstream in(std::string(ZQ_TEST_DATA_DIR) + "/audio/long.wav", std::ios::binary);
        std::ostringstream bytes;
        bytes << in.rdbuf();
        AddFile("tone.wav", bytes.str());  // 1.2 s of a 300 Hz sine
        // The device config is reset and filled before Initialize, which reads it; with rendering
        // kept out of Update, samples come only from the explicit RenderLoopback calls in Render.
        SoundSystem::smDeviceConfig = SoundDeviceConfig();
        SoundSystem::smDeviceConfig.mbForceLoopback = true;
        SoundSystem::smDeviceConfig.mLoopbackRate = kChoreSoundRate;
        SoundSystem::smDeviceConfig.mLoopbackChannels = 1;
        SoundSystem::smDeviceConfig.mbLoopbackRenderInUpdate = false;
        ASSERT_TRUE(SoundSystem::Initialize());
        // The scene exists before the agent is made in it, and SetupNewAgents finishes the agent
        // so the chore can find "Guy".
        mpScene = NewScene("stage.scene");
        NewAgent("Guy", mpScene);
        Agent::SetupNewAgents();
    }
    void TearDown() override
    {
        // Controllers still held when a case fails early are ended and unlocked here. Collection
        // then runs while the sound system is still up, before Shutdown.
        for (Ptr<PlaybackController>& controller : mControllers) {
            controller->DoPlaybackEndAndComplete();
            controller->UnlockLockedResources();
        }
        mControllers.clear();
        PlaybackController::GarbageCollect();
        SoundSystem::Shutdown();
        SoundSystem::smDeviceConfig = SoundDeviceConfig();
        Metrics::mScale = mSavedScale;
        SceneTest::TearDown();
    }

    // A chore in which Guy plays tone.wav for 1.2 s under a flat "pitch" curve (none when 0).
    Chore* ToneChore(const char* name, float pitch)
    {
        // The chore is made through its class description and cached under its name, so it is
        // found by that name like a loaded chore.
        auto* chore = static_cast<Chore*>(MetaClassDescription_Typed<Chore>::GetMetaClassDescription()->New());
        chore->mName = name;
        chore->mLength = 1.2f;
        mpCache->AddCachedObject<Chore>(name, chore);
        ChoreResource* resource = chore->AddResource(new ChoreResource());
        resource->mResName = "tone.wav";
        resource->mResLength = 1.2f;
        // The resource's handle names the wav file, with its class found by the "wav" extension.
        resource->mhObject.SetObject(String("tone.wav"),
                                     MetaClassDescription::FindMetaClassDescriptionByExtention("wav"));
        if (pitch > 0.0f) {
            // A two-key curve with the same value at 0 and 1.2 s holds the pitch flat over the
            // whole chore. The Sound picks it up by the name "pitch", which the test checks
            // through mpPitchCurve.
            auto* curve = new KeyframedValue<float>();
            curve->mName = Symbol("pitch");
            for (float t : {0.0f, 1.2f}) {
                KeyframedValueSample<float>* key = curve->mSamples.Push_Back();
                key->mTime = t;
                key->mValue = pitch;
            }
            // Called only after both samples are pushed, so it sees the final key times.
            curve->SetRecipTimes();
            resource->mControlAnimation.AddAnimatedValue(curve);
        }
        ChoreAgent* role = chore->AddAgent(new ChoreAgent());
        role->mAgentName = "Guy";
        // The role refers to the resource by its index in the chore, 0 being the only resource
        // added above.
        role->mResources.Push_Back(0);
        return chore;
    }
    void Frame(float step)
    {
        // Controllers advance first, then chore instances act on the new times, then the sound
        // system applies what they set. A step of 0 starts playback without moving time.
        ++Metrics::mFrameNum;
        PlaybackController::UpdatePlaybackControllers(step, step);
        ChoreInst::UpdateChoreInstances();
        SoundSystem::Update();
    }
    std::vector<float> Render(int frames)
    {
        // One float per frame, because the loopback device was set to one channel.
        std::vector<float> out(size_t(frames), 0.0f);
        EXPECT_TRUE(SoundDeviceAL::RenderLoopback(out.data(), frames));
        return out;
    }

    Scene* mpScene = nullptr;
    std::vector<Ptr<PlaybackController>> mControllers;
    float mSavedScale = 1.0f;
};

TEST_F(ChoreSound, TheResourceControllerPlaysTheSoundAtThePitchCurvesPitch)
{
    struct Case {
        const char* mChore;
        float mPitch;  // 0: no curve
        double mHeard;
    };
    // A pitch of 0.5 on the 300 Hz tone should be heard at 150 Hz. With no curve, the tone plays
    // at its own 300 Hz.
    for (const Case& c : {Case{"low.chore", 0.5f, 150.0}, Case{"plain.chore", 0.0f, 300.0}}) {
        SCOPED_TRACE(c.mChore);
        // The count before the chore plays, so the case checks exactly one sound added and the
        // same one removed, whatever earlier cases left.
        const int sounds = Sound::msSoundList.size();
        Chore* chore = ToneChore(c.mChore, c.mPitch);
        PlaybackController* controller = new PlaybackController();
        mControllers.push_back(Ptr<PlaybackController>(controller));
        ChoreInst* instance = chore->CreateInstance(5, nullptr, controller);
        ASSERT_NE(instance, nullptr);
        controller->Play();
        Frame(0.0f);

        ASSERT_EQ(Sound::msSoundList.size(), sounds + 1);
        // The sound just made is the last in the list.
        Sound* sound = Sound::msSoundList.mpTail;
        Ptr<ChoreAgentInst> agent = instance->GetAgentInst(String("Guy"));
        ASSERT_NE(agent.Get(), nullptr);
        EXPECT_EQ(sound->mpController.Get(), agent->mResourceControllers[0].Get());
        EXPECT_EQ(sound->mpPitchCurve != nullptr, c.mPitch > 0.0f);
        ASSERT_NE(sound->mChannel, 0u);
        // The first 2048 frames are rendered and dropped. The pitch is then measured over the next
        // 22050/4 = 5512 frames, about a quarter second.
        Render(2048);
        EXPECT_NEAR(ChoreSoundPitch(Render(kChoreSoundRate / 4)), c.mHeard, 1.0);

        // Past the chore's end its controllers complete: the sound lets its channel go, and goes
        // with the resource controller.
        for (int i = 0; i < 5; ++i)
            Frame(1.0f);
        ASSERT_TRUE(controller->TestFlag(PlaybackController::ePlaybackCompleted));
        EXPECT_EQ(sound->mChannel, 0u);
        // The agent's handle and the controllers are all released before collection; the sound
        // goes with the resource controller, bringing the count back.
        controller->UnlockLockedResources();
        mControllers.clear();
        agent = nullptr;
        PlaybackController::GarbageCollect();
        EXPECT_EQ(Sound::msSoundList.size(), sounds);
        // Renders once more after the sound is gone, so the loopback device still renders with no
        // sound playing.
        Render(kChoreSoundRate / 4);
    }
}

}  // namespace
