// An exchange whose chore speaks a classic line: the exchange's controller plays at 9900, the
// line's controller carries the conversation's id under "dialog_instance", and the line's subtitle
// finds its conversation and shows only while the item is spoken. A voiced line is heard on OpenAL
// Soft's loopback device whether its item is spoken or not: its voice once, from the line's start.

#include "DialogRuntimeTestHelpers.h"
#include "VoiceCaptureTestHelpers.h"

#include "animation/ChoreInst.h"
#include "audio/SoundSystem.h"
#include "core/debug/Metrics.h"
#include "language/DialogInstanceID.h"
#include "language/LanguageResource.h"

#include <vector>

namespace {

using dlgtest::DialogRuntimeTest;

class DialogLineTest : public DialogRuntimeTest {
protected:
    void SetUp() override
    {
        DialogRuntimeTest::SetUp();
        mpScene = NewScene("stage.scene");
        NewAgent("hero", mpScene);
        Agent::SetupNewAgents();
        LineChore("speak.chore", "5.langres", 0.5f);  // line 5 of classic_timed.langdb
    }
    // A chore of the hero speaking a classic line (its resource name), as long as given.
    Chore* LineChore(const char* name, const char* line, float length)
    {
        auto* chore = static_cast<Chore*>(MetaClassDescription_Typed<Chore>::GetMetaClassDescription()->New());
        chore->mName = name;
        chore->mLength = length;
        mpCache->AddCachedObject<Chore>(name, chore);
        ChoreResource* resource = chore->AddResource(new ChoreResource());
        resource->mResName = line;
        resource->mResLength = length;
        const String object(line);
        resource->mhObject.SetObject(object, MetaClassDescription::FindMetaClassDescriptionByExtention("langres"));
        ChoreAgent* role = chore->AddAgent(new ChoreAgent());
        role->mAgentName = "hero";
        role->mResources.Push_Back(0);
        return chore;
    }
    Scene* mpScene = nullptr;
};

TEST_F(DialogLineTest, TheLineIsTaggedAndItsSubtitleShowsOnlyWhenSpoken)
{
    DialogItem* spoken = Solo("Spoken", {"speak.chore"});
    DialogItem* silent = Solo("Unspoken", {"speak.chore"});
    silent->mbSpoken = false;
    (void)spoken;
    for (const char* name : {"Spoken", "Unspoken"}) {
        SCOPED_TRACE(name);
        const int id = Manager().RunDialog(mhRes, name, "");
        Frame();
        DialogItemInstance* item = Conversation(id)->GetSoloInstance();
        ASSERT_NE(item, nullptr);
        PlaybackController* exchange = item->GetExchangeController();
        ASSERT_NE(exchange, nullptr);
        EXPECT_EQ(exchange->GetPriority(), DialogManager::kDialogChorePriority);
        EXPECT_EQ(Manager().GetExecutingInstanceID(), -1) << "set only while the chore is made";
        Frame();
        Subtitle* subtitle = Subtitle::ActiveSubtitleByDialogInstanceID(id);
        ASSERT_NE(subtitle, nullptr);
        PlaybackController* line = subtitle->GetController();
        ASSERT_NE(line, nullptr);
        DialogInstanceID* tag = line->GetObjData<DialogInstanceID>(DialogInstanceID::ObjectDataName(), false);
        ASSERT_NE(tag, nullptr);
        EXPECT_EQ(tag->mID, id);
        EXPECT_EQ(subtitle->GetSubtitlesHidden(), std::string(name) == "Unspoken");
        Frames(8);
        EXPECT_EQ(Conversation(id), nullptr) << "one exchange ends a solo item";
        // The end callback runs only for a conversation that shows subtitles.
        const std::string log = Log();
        EXPECT_EQ(log.find("dlg_end") != std::string::npos, std::string(name) == "Spoken") << log;
    }
}

// The sound system on the loopback device at the voices' rate (wideband: one output sample is one
// voice sample) and the game database spoken.langdb, whose line 1 is espeak-ng's "Hello there."
// (1.vox; tools/fixtures/make_voice_fixtures.py).
class DialogLineVoiceTest : public DialogLineTest {
protected:
    static constexpr int kRate = 16000;
    static constexpr float kStep = 0.02f;  // a frame: 320 samples
    static constexpr int kFrameSamples = 320;

    void SetUp() override
    {
        DialogLineTest::SetUp();
        AddFile("spoken.langdb", zqtest::MemoryFileSysScope::ReadFixture("voice/spoken.langdb"));
        AddFile("1.vox", zqtest::MemoryFileSysScope::ReadFixture("voice/1.vox"));
        LanguageDatabase::SetGameLangDB("spoken.langdb");
        mSavedScale = Metrics::mScale;
        Metrics::mScale = 1.0f;
        SoundSystem::smDeviceConfig = SoundDeviceConfig();
        SoundSystem::smDeviceConfig.mbForceLoopback = true;
        SoundSystem::smDeviceConfig.mLoopbackRate = kRate;
        SoundSystem::smDeviceConfig.mLoopbackChannels = 1;
        SoundSystem::smDeviceConfig.mbLoopbackRenderInUpdate = false;
        ASSERT_TRUE(SoundSystem::Initialize());
    }
    void TearDown() override
    {
        Manager().DeleteAll();
        PlaybackController::TerminateAll();
        SoundSystem::Shutdown();
        SoundSystem::smDeviceConfig = SoundDeviceConfig();
        Metrics::mScale = mSavedScale;
        DialogLineTest::TearDown();
    }
    // A frame of kStep, the sound of the frame before rendered into `capture` first.
    void HeardFrame(std::vector<float>& capture)
    {
        std::vector<float> part(kFrameSamples, 0.0f);
        ASSERT_TRUE(SoundDeviceAL::RenderLoopback(part.data(), kFrameSamples));
        capture.insert(capture.end(), part.begin(), part.end());
        Frame(kStep);
        SoundSystem::Update();
    }
    float mSavedScale = 1.0f;
};

TEST_F(DialogLineVoiceTest, TheVoiceIsHeardOnceFromTheLinesStartSpokenOrNot)
{
    LanguageDatabase* db = LanguageDatabase::GetGameLangDB().ObjectPointer();
    ASSERT_NE(db, nullptr);
    Ptr<LanguageResource> hello = db->GetResource(1);
    ASSERT_TRUE(hello);
    const float length = hello->GetLength();
    ASSERT_GT(length, 0.5f) << "the line lasts as long as its voice";
    LineChore("hello.chore", "1.langres", length);
    Solo("Spoken", {"hello.chore"});
    Solo("Unspoken", {"hello.chore"})->mbSpoken = false;

    const std::vector<int16_t> speexdec = dlgtest::WavSamples("voice/1_ref.wav");
    ASSERT_GT(speexdec.size(), 8000u) << "half a second of speech at least";
    const int delay = dlgtest::DecoderDelay("1.vox", speexdec);
    ASSERT_GE(delay, 0);

    for (const char* name : {"Spoken", "Unspoken"}) {
        SCOPED_TRACE(name);
        std::vector<float> capture;
        const int id = Manager().RunDialog(mhRes, name, "");
        // Frames until the line's subtitle comes: its controller starts the voice in that frame.
        int lineFrame = -1;
        PlaybackController* line = nullptr;
        for (int frame = 0; frame < 10 && !line; ++frame) {
            HeardFrame(capture);
            if (Subtitle* subtitle = Subtitle::ActiveSubtitleByDialogInstanceID(id)) {
                line = subtitle->GetController();
                lineFrame = frame;
                EXPECT_EQ(subtitle->GetSubtitlesHidden(), std::string(name) == "Unspoken");
            }
        }
        ASSERT_NE(line, nullptr);
        EXPECT_TRUE(line->TestFlag(PlaybackController::ePlaybackVoice));
        DialogInstanceID* tag = line->GetObjData<DialogInstanceID>(DialogInstanceID::ObjectDataName(), false);
        ASSERT_NE(tag, nullptr);
        EXPECT_EQ(tag->mID, id);
        // The rest of the line and half a second more: the conversation ends with its one exchange.
        const int frames = int(length / kStep) + 25;
        for (int frame = 0; frame < frames; ++frame)
            HeardFrame(capture);
        EXPECT_EQ(Conversation(id), nullptr);

        // The capture holds speexdec's decoding from the frame after the line's (the one whose
        // render first mixes it), past our decoder's start delay; silence before and after.
        const size_t start = size_t(lineFrame + 1) * kFrameSamples;
        EXPECT_TRUE(dlgtest::HoldsAt(capture, speexdec, start + size_t(delay)));
        auto silent = [&](size_t from, size_t to) {
            for (size_t i = from; i < to && i < capture.size(); ++i)
                if (capture[i] != 0.0f)
                    return false;
            return true;
        };
        EXPECT_TRUE(silent(0, start));
        EXPECT_TRUE(silent(start + size_t(std::lround(length * kRate)), capture.size()));
    }
}

}  // namespace
