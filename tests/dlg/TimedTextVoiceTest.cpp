// A timed text of voiced lines with the sound system on OpenAL Soft's loopback device at the
// voices' rate: espeak-ng's "Hello there." (HERO) and "Halt! Who goes there?" (GUARD), then a line
// without a voice (tests/data/voice/spoken.langdb, tools/fixtures/make_voice_fixtures.py). Each
// voice is heard once, equal to speexdec's decoding, from the frame its line shows, and each line
// lasts as long as its voice; silence everywhere else. The one controller carries the voice flag
// only while a voice plays, and the lip sync is on the agent the actor map names for the line.

#include "DialogUITestHelpers.h"
#include "VoiceCaptureTestHelpers.h"

#include "animated_values/SingleValue.h"
#include "animation/Animation.h"
#include "audio/SoundSystem.h"
#include "core/debug/Metrics.h"

#include <cmath>

namespace {

using dlgtest::DecoderDelay;
using dlgtest::DialogUITest;
using dlgtest::HoldsAt;
using dlgtest::WavSamples;

constexpr int kRate = 16000;    // the voices are wideband: one output sample is one voice sample
constexpr float kStep = 0.02f;  // a frame: 320 samples
constexpr int kFrameSamples = 320;

class TimedTextVoice : public DialogUITest {
protected:
    void AddResources() override
    {
        AddFile("spoken.langdb", zqtest::MemoryFileSysScope::ReadFixture("voice/spoken.langdb"));
        AddFile("1.vox", zqtest::MemoryFileSysScope::ReadFixture("voice/1.vox"));
        AddFile("3.vox", zqtest::MemoryFileSysScope::ReadFixture("voice/3.vox"));
        for (const char* name : {"1.anm", "3.anm"}) {
            auto* animation =
                static_cast<Animation*>(MetaClassDescription_Typed<Animation>::GetMetaClassDescription()->New());
            animation->mLength = 1.0f;
            auto* jaw = new SingleValue<float>(1.0f);
            jaw->mName = Symbol("jaw");
            jaw->mFlags = 0x20;
            animation->AddAnimatedValue(jaw);
            mpCache->AddCachedObject<Animation>(name, animation);
        }
    }
    void SetUp() override
    {
        DialogUITest::SetUp();
        LanguageDatabase::SetGameLangDB("spoken.langdb");
        mSavedScale = Metrics::mScale;
        Metrics::mScale = 1.0f;
        SoundSystem::smDeviceConfig = SoundDeviceConfig();
        SoundSystem::smDeviceConfig.mbForceLoopback = true;
        SoundSystem::smDeviceConfig.mLoopbackRate = kRate;
        SoundSystem::smDeviceConfig.mLoopbackChannels = 1;
        SoundSystem::smDeviceConfig.mbLoopbackRenderInUpdate = false;
        ASSERT_TRUE(SoundSystem::Initialize());
        Scene* scene = NewScene("stage.scene");
        mpHero = NewAgent("hero", scene);
        mpGuard = NewAgent("guard_agent", scene);
        Agent::SetupNewAgents();
        for (Agent* agent : {mpHero, mpGuard})
            AnimationManager::GetManager(*agent, true);
    }
    void TearDown() override
    {
        DialogUI::msDialogUI->DeleteAll();
        PlaybackController::TerminateAll();
        SoundSystem::Shutdown();
        SoundSystem::smDeviceConfig = SoundDeviceConfig();
        Metrics::mScale = mSavedScale;
        DialogUITest::TearDown();
    }
    void Frame(float seconds) override
    {
        DialogUITest::Frame(seconds);
        SoundSystem::Update();
    }
    static bool LipSyncOn(Agent* agent, PlaybackController* controller)
    {
        AnimationManager* manager = AnimationManager::GetManager(*agent, false);
        return manager && manager->mpControllers.count(Ptr<PlaybackController>(controller)) != 0;
    }

    Agent* mpHero = nullptr;
    Agent* mpGuard = nullptr;
    float mSavedScale = 1.0f;
};

TEST_F(TimedTextVoice, EachVoiceIsHeardOnceWhereTheLinesShow)
{
    mConversations.mKnown = {6};
    TimedText* text = Show(6, Exchange({1, 3, 4}));
    ASSERT_NE(text, nullptr);

    // Frames of 20 ms, the sound rendered before each; when each line shows (the frame whose
    // periodic step showed it) and what the controller then carries.
    struct Shown {
        int mLine;
        int mFrame;
        float mLength;
        bool mbVoice;
        bool mbHeroLips, mbGuardLips;
    };
    std::vector<Shown> shown;
    std::vector<float> capture;
    Subtitle* last = nullptr;
    for (int frame = 0; frame < 400 && Alive(text); ++frame) {
        std::vector<float> part(kFrameSamples, 0.0f);
        ASSERT_TRUE(SoundDeviceAL::RenderLoopback(part.data(), kFrameSamples));
        capture.insert(capture.end(), part.begin(), part.end());
        Frame(kStep);
        if (Alive(text) && text->GetSubtitle() != last && text->GetSubtitle()->GetLanguageResource().ObjectPointer()) {
            last = text->GetSubtitle();
            PlaybackController* controller = text->GetTextController();
            shown.push_back({last->GetLanguageResource().ObjectPointer()->GetID(), frame, controller->GetLength(),
                             controller->TestFlag(PlaybackController::ePlaybackVoice), LipSyncOn(mpHero, controller),
                             LipSyncOn(mpGuard, controller)});
        }
    }
    for (int i = 0; i < 25; ++i) {  // half a second more: nothing plays again
        std::vector<float> part(kFrameSamples, 0.0f);
        ASSERT_TRUE(SoundDeviceAL::RenderLoopback(part.data(), kFrameSamples));
        capture.insert(capture.end(), part.begin(), part.end());
        Frame(kStep);
    }
    EXPECT_FALSE(Alive(text));
    EXPECT_EQ(mConversations.mCompleted, std::vector<int>{6});
    ASSERT_EQ(shown.size(), 3u);

    const std::vector<int16_t> hello = WavSamples("voice/1_ref.wav");
    const std::vector<int16_t> halt = WavSamples("voice/3_ref.wav");
    ASSERT_GT(hello.size(), 8000u);
    ASSERT_GT(halt.size(), 8000u);
    // Each voiced line lasts as long as its voice (a whole number of 20 ms packets), the quiet one
    // its text time; the voice flag and the lip sync follow the line.
    EXPECT_EQ(shown[0].mLine, 1);
    EXPECT_EQ(shown[1].mLine, 3);
    EXPECT_EQ(shown[2].mLine, 4);
    EXPECT_TRUE(shown[0].mbVoice && shown[1].mbVoice);
    EXPECT_FALSE(shown[2].mbVoice);
    EXPECT_TRUE(shown[0].mbHeroLips && !shown[0].mbGuardLips);
    EXPECT_TRUE(!shown[1].mbHeroLips && shown[1].mbGuardLips);
    EXPECT_FLOAT_EQ(shown[2].mLength, 1.2f);  // "Nothing to hear." is 16 bytes
    for (int i = 0; i < 2; ++i) {
        const float packets = shown[i].mLength / kStep;
        EXPECT_FLOAT_EQ(packets, std::round(packets));
        // The next line shows once this one has run its length: three frame steps after it reaches
        // its end (its start, its end, its completion).
        EXPECT_EQ(shown[i + 1].mFrame - shown[i].mFrame, int(std::lround(packets)) + 3);
    }

    // Each voice starts in the frame after its line showed: the capture holds speexdec's decoding
    // from there on, past the decoder's start delay (speexdec leaves it out; our own decoding of
    // the whole voice tells how long it is).
    const int helloDelay = DecoderDelay("1.vox", hello);
    const int haltDelay = DecoderDelay("3.vox", halt);
    ASSERT_GE(helloDelay, 0);
    ASSERT_GE(haltDelay, 0);
    const size_t firstStart = size_t(shown[0].mFrame + 1) * kFrameSamples;
    const size_t secondStart = size_t(shown[1].mFrame + 1) * kFrameSamples;
    EXPECT_TRUE(HoldsAt(capture, hello, firstStart + size_t(helloDelay))) << "the first voice where its line shows";
    EXPECT_TRUE(HoldsAt(capture, halt, secondStart + size_t(haltDelay))) << "the second voice where its line shows";
    // Silence before, between and after the two voices: neither is heard again.
    auto silent = [&](size_t from, size_t to) {
        for (size_t i = from; i < to && i < capture.size(); ++i)
            if (capture[i] != 0.0f)
                return false;
        return true;
    };
    const size_t helloLength = size_t(std::lround(shown[0].mLength * kRate));
    const size_t haltLength = size_t(std::lround(shown[1].mLength * kRate));
    EXPECT_TRUE(silent(0, firstStart));
    EXPECT_TRUE(silent(firstStart + helloLength, secondStart));
    EXPECT_TRUE(silent(secondStart + haltLength, capture.size()));
    RecordProperty("decoder_delays", std::to_string(helloDelay) + " " + std::to_string(haltDelay));
    RecordProperty("second_voice_frame", shown[1].mFrame);
}

}  // namespace
