// Language lines in real chores on a real agent, with the sound system on OpenAL Soft's loopback
// device at the voice's own rate: the line's controller, its dialog instance, its subtitle,
// its lip sync (the line's animation, the mumble mouth, the phoneme base), its voice compared with
// speexdec's decoding, and lines that go away or change while their chore plays. A classic line
// from a database file, spoken by espeak-ng, plays end to end with Lua functions in the subtitle
// lists.

#include "speech/LinePlayback.h"
#include "speech/Subtitle.h"
#include "speech/SubtitleTestHelpers.h"

#include "animated_values/SingleValue.h"
#include "animation/AnimOrChore.h"
#include "animation/AnimationManager.h"
#include "animation/ChoreInst.h"
#include "animation/LipSync.h"
#include "audio/Sound.h"
#include "audio/SoundData.h"
#include "audio/SoundSystem.h"
#include "audio/VoiceData.h"
#include "core/debug/Metrics.h"
#include "core/thread/Periodic.h"
#include "language/DialogInstanceID.h"
#include "language/LanguageDB.h"
#include "language/LanguageDatabase.h"
#include "language/LanguageServices.h"
#include "scene/SceneTestHelpers.h"
#include "scene/SubtitleDialogServices.h"
#include "scripting/LuaTestHelpers.h"
#include "support/MemoryFileSysScope.h"
#include "support/ServiceScope.h"
#include "support/TypeNameGolden.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace {

constexpr int kVoiceRate = 16000;  // voice.vox is wideband: one output sample is one voice sample
const uint32_t kHello = LanguageRes::ConstructID(1, 1, 1);
const uint32_t kAliasLine = LanguageRes::ConstructID(1, 1, 2);
const uint32_t kSilentLine = LanguageRes::ConstructID(1, 1, 3);
const uint32_t kMouthless = LanguageRes::ConstructID(1, 1, 4);
const uint32_t kLostAlias = LanguageRes::ConstructID(1, 1, 5);
const uint32_t kNowhere = LanguageRes::ConstructID(1, 1, 99);

std::string LineName(uint32_t id) { return std::to_string(id) + ".lang"; }

class LineDialogs : public LanguageDialogServices {
public:
    int GetCurrentInstanceID() override { return mInstanceID; }
    int mInstanceID = -1;
};

class LineClassicDialogs : public SubtitleDialogServices {
public:
    int CurrentDialogInstanceID() override { return mInstanceID; }
    int mInstanceID = -1;
};

class LinePlaybackTest : public zqtest::SceneTest {
protected:
    void SetUp() override
    {
        SceneTest::SetUp();
        mSavedScale = Metrics::mScale;
        Metrics::mScale = 1.0f;
        SoundSystem::smDeviceConfig = SoundDeviceConfig();
        SoundSystem::smDeviceConfig.mbForceLoopback = true;
        SoundSystem::smDeviceConfig.mLoopbackRate = kVoiceRate;
        SoundSystem::smDeviceConfig.mLoopbackChannels = 1;
        SoundSystem::smDeviceConfig.mbLoopbackRenderInUpdate = false;
        ASSERT_TRUE(SoundSystem::Initialize());

        mpScene = NewScene("stage.scene");
        mpGuy = NewAgent("Guy", mpScene);
        SceneSet(mpGuy).SetKeyValue(Symbol("jaw"), 0.0f);
        Agent::SetupNewAgents();

        mDB.emplace();
        AddLine(kHello, "Hello there.", 0, 0);
        AddLine(kAliasLine, "Hi.", kHello, 0);
        AddLine(kSilentLine, "{s 2.5}", 0, LanguageRes::eIsSilent);
        AddLine(kMouthless, "Mm.", 0, LanguageRes::eNoAnim);
        AddLine(kLostAlias, "Gone.", kNowhere, 0);
        const std::string voice = zqtest::MemoryFileSysScope::ReadFixture("voice/voice.vox");
        for (uint32_t id : {kHello, kSilentLine, kMouthless})
            AddFile((std::to_string(id) + ".vox").c_str(), voice);
        for (uint32_t id : {kHello, kSilentLine})
            MouthAnimation((std::to_string(id) + ".anm").c_str(), "jaw");
    }
    void TearDown() override
    {
        Subtitle::ClearCallbacks();
        Subtitle::msActiveSequenceDescriptions.clear();
        EndChores();
        LanguageDatabase::Shutdown();
        mDB.reset();
        SoundSystem::Shutdown();
        SoundSystem::smDeviceConfig = SoundDeviceConfig();
        Metrics::mScale = mSavedScale;
        SceneTest::TearDown();
    }

    void AddLine(uint32_t id, const char* text, uint32_t alias, int flags)
    {
        LanguageRes line;
        line.mID = id;
        line.mIDAlias = alias;
        line.mFlags = Flags(flags);
        LanguageResLocal* variant = line.mLocalData.Push_Back();
        variant->mPrefix = "GUY";
        variant->mText = text;
        mDB->mLanguageResources.insert(ZqULong(id), line);
    }
    // An animation in the cache with one float value of that name, animating the agent's property
    // of that name.
    void MouthAnimation(const char* name, const char* value)
    {
        auto* animation =
            static_cast<Animation*>(MetaClassDescription_Typed<Animation>::GetMetaClassDescription()->New());
        animation->mLength = 1.0f;
        auto* single = new SingleValue<float>(1.0f);
        single->mName = Symbol(value);
        single->mFlags = 0x20;
        animation->AddAnimatedValue(single);
        mpCache->AddCachedObject<Animation>(name, animation);
    }
    // A chore in which Guy says the line (its resource flags given), 3 s long unless given; a line
    // of either class by its resource name.
    Chore* LineChore(const char* name, uint32_t line, int resourceFlags = 0)
    {
        return LineChore(name, LineName(line), resourceFlags);
    }
    Chore* LineChore(const char* name, const std::string& line, int resourceFlags, float length = 3.0f)
    {
        auto* chore = static_cast<Chore*>(MetaClassDescription_Typed<Chore>::GetMetaClassDescription()->New());
        chore->mName = name;
        chore->mLength = length;
        mpCache->AddCachedObject<Chore>(name, chore);
        ChoreResource* resource = chore->AddResource(new ChoreResource());
        resource->mResName = line.c_str();
        resource->mResLength = length;
        resource->mFlags = Flags(resourceFlags);
        const String object(line.c_str());
        resource->mhObject.SetObject(
            object, MetaClassDescription::FindMetaClassDescriptionByExtention(object.Extention().c_str()));
        ChoreAgent* role = chore->AddAgent(new ChoreAgent());
        role->mAgentName = "Guy";
        role->mResources.Push_Back(0);
        return chore;
    }
    // Plays the chore from its start; the agent instance of Guy.
    Ptr<ChoreAgentInst> Play(Chore* chore)
    {
        PlaybackController* controller = new PlaybackController();
        mControllers.push_back(Ptr<PlaybackController>(controller));
        ChoreInst* instance = chore->CreateInstance(5, nullptr, controller);
        EXPECT_NE(instance, nullptr);
        controller->Play();
        Frame(0.0f);
        return instance ? instance->GetAgentInst(String("Guy")) : Ptr<ChoreAgentInst>();
    }
    void Frame(float step)
    {
        ++Metrics::mFrameNum;
        PlaybackController::UpdatePlaybackControllers(step, step);
        ChoreInst::UpdateChoreInstances();
        Periodic::CallPeriodics();
        AnimationManager::UpdateAnimationManagers(-2);
        SoundSystem::Update();
    }
    std::vector<float> Render(int frames)
    {
        std::vector<float> out(size_t(frames), 0.0f);
        EXPECT_TRUE(SoundDeviceAL::RenderLoopback(out.data(), frames));
        return out;
    }
    void EndChores()
    {
        for (Ptr<PlaybackController>& controller : mControllers) {
            controller->DoPlaybackEndAndComplete();
            controller->UnlockLockedResources();
        }
        mControllers.clear();
        PlaybackController::GarbageCollect();
    }
    static bool Mixes(const Ptr<ChoreAgentInst>& agent, const char* value)
    {
        return agent && agent->FindAnimatedValue(Symbol(value), nullptr, 0) != nullptr;
    }
    // The subtitles following the controller.
    static std::vector<Subtitle*> SubtitlesOf(PlaybackController* controller)
    {
        std::vector<Subtitle*> found;
        for (Subtitle* subtitle = Subtitle::msSubtitleList.mpHead; subtitle;
             subtitle = subtitle->ListNode<Subtitle, 0>::mpNext) {
            if (subtitle->GetController() == controller)
                found.push_back(subtitle);
        }
        return found;
    }
    // The sounds playing under the controller.
    static int SoundsUnder(PlaybackController* controller)
    {
        int count = 0;
        for (Sound* sound = Sound::msSoundList.mpHead; sound; sound = sound->mpNext)
            count += sound->mpController.Get() == controller ? 1 : 0;
        return count;
    }

    LineDialogs mDialogs;
    zqtest::ServiceScope<LanguageDialogServices> mDialogScope{&mDialogs};
    LineClassicDialogs mClassicDialogs;
    zqtest::ServiceScope<SubtitleDialogServices> mClassicDialogScope{&mClassicDialogs};
    std::optional<LanguageDB> mDB;
    Scene* mpScene = nullptr;
    Agent* mpGuy = nullptr;
    std::vector<Ptr<PlaybackController>> mControllers;
    float mSavedScale = 1.0f;
};

// The samples of our own decoder for the whole voice of that file.
std::vector<int16_t> LineVoiceDecoded(const char* file = "voice.vox")
{
    VoiceData* voice = VoiceData::Load(String(file));
    EXPECT_NE(voice, nullptr);
    if (!voice)
        return {};
    SpeexBits bits = {};
    void* decoder = nullptr;
    int last = -1;
    voice->Initialize(bits, decoder);
    std::vector<int16_t> out(size_t(voice->GetSampleCount()), 0);
    voice->GetPCMData(bits, decoder, last, 0, reinterpret_cast<char*>(out.data()), int(out.size() * 2));
    VoiceData::DestroyDecoder(bits, decoder);
    MetaClassDescription_Typed<VoiceData>::GetMetaClassDescription()->Delete(voice);
    return out;
}

// The offset at which `capture` (from its first sample on) holds speexdec's samples one for one,
// or -1. speexdec leaves out the decoder's delay at the start, hence an offset at all.
int LineSpeexdecOffset(const std::vector<float>& capture, const std::vector<int16_t>& reference)
{
    for (int offset = 0; offset <= 640; ++offset) {
        bool same = true;
        for (size_t i = 0; same && i < reference.size() && i + size_t(offset) < capture.size(); ++i)
            same = std::fabs(capture[i + size_t(offset)] - float(reference[i]) / 32768.0f) <= 2e-6f;
        if (same)
            return offset;
    }
    return -1;
}

// The 16-bit samples of a fixture's wav file (a plain 44-byte header, as speexdec writes).
std::vector<int16_t> LineWavSamples(const char* fixture)
{
    const std::string wav = zqtest::MemoryFileSysScope::ReadFixture(fixture);
    std::vector<int16_t> samples(wav.size() > 44 ? (wav.size() - 44) / 2 : 0);
    std::memcpy(samples.data(), wav.data() + 44, samples.size() * 2);
    return samples;
}

// The offset at which our decoder's whole output holds speexdec's samples (its start delay).
int LineDecoderOffset(const char* file, const std::vector<int16_t>& speexdec)
{
    const std::vector<int16_t> ours = LineVoiceDecoded(file);
    std::vector<float> oursAsFloat(ours.size());
    for (size_t i = 0; i < ours.size(); ++i)
        oursAsFloat[i] = float(ours[i]) / 32768.0f;
    return LineSpeexdecOffset(oursAsFloat, speexdec);
}

// The voice as the chore plays it, heard from the chore's first frame on: speexdec's decoding at
// full volume, starting where a decoding of the voice from its first sample does. The line's
// controller has the line priority and the voice flag, and the line's lip sync is on the agent.
TEST_F(LinePlaybackTest, AVoicedLinePlaysItsVoiceFromTheChoresStart)
{
    Ptr<ChoreAgentInst> agent = Play(LineChore("hello.chore", kHello));
    ASSERT_TRUE(agent);
    ASSERT_EQ(agent->mResourceControllers.mSize, 1);
    PlaybackController* line = agent->mResourceControllers[0].Get();
    EXPECT_EQ(line->GetPriority(), 10000);
    EXPECT_EQ(line->mFlags.mFlags & 0x2000, 0x2000);
    EXPECT_TRUE(Mixes(agent, "jaw"));
    ASSERT_EQ(SoundsUnder(line), 1);
    Frame(0.0f);
    const float* jaw = mpGuy->GetRuntimeProperties()->GetKeyValue<float>(Symbol("jaw"), true);
    ASSERT_NE(jaw, nullptr) << "the lip sync reaches the agent";
    EXPECT_EQ(*jaw, 1.0f);

    std::vector<float> capture;
    for (int step = 0; step < 30; ++step) {
        std::vector<float> part = Render(kVoiceRate / 10);
        capture.insert(capture.end(), part.begin(), part.end());
        Frame(0.1f);
    }
    const std::vector<int16_t> speexdec = LineWavSamples("voice/voice_ref.wav");
    ASSERT_GT(speexdec.size(), 40000u);

    AddFile("voice.vox", zqtest::MemoryFileSysScope::ReadFixture("voice/voice.vox"));
    const int expected = LineDecoderOffset("voice.vox", speexdec);
    ASSERT_GE(expected, 0);
    EXPECT_EQ(LineSpeexdecOffset(capture, speexdec), expected) << "the capture is not the voice from its start";

    // The chore ends with the voice: its sound lets its channel go.
    for (int i = 0; i < 3; ++i)
        Frame(1.0f);
    EXPECT_TRUE(mControllers[0]->TestFlag(PlaybackController::ePlaybackCompleted));
}

// What each kind of line adds to the chore: the subtitle request (the line the chore names, its
// sequence flags, the chore's name), the lip sync and its fallbacks, the voice. A silent line gets
// a subtitle and nothing else; an alias plays the line it stands for; an alias to no line plays
// its subtitle alone.
TEST_F(LinePlaybackTest, EachLineAddsItsSubtitleLipSyncAndVoice)
{
    MouthAnimation("mumble.anm", "lips");
    MouthAnimation("base.anm", "phoneme_base");
    AnimOrChore mumble, base;
    mumble.SetFileName("mumble.anm");
    base.SetFileName("base.anm");
    SceneSet(mpGuy).SetKeyValue(kPropKeyMumbleMouth, mumble);
    SceneSet(mpGuy).SetKeyValue(kPropKeyPhonemeBaseAnimation, base);

    struct Case {
        const char* mChore;
        uint32_t mLine;
        int mResourceFlags;
        int mSubtitleFlags;
        const char* mLipSync;  // the mouth value mixed, or null
        bool mbBase;
        bool mbVoice;
    };
    const Case cases[] = {
        {"voiced.chore", kHello, 0, 0, "jaw", true, true},
        {"begins.chore", kHello, 0x100, 1, "jaw", true, true},
        {"both.chore", kHello, 0x300, 3, "jaw", true, true},
        {"mute_mouth.chore", kHello, 0x2, 0, nullptr, false, true},
        {"mute_mouth_too.chore", kHello, 0x400 | 0x200, 2, nullptr, false, true},
        {"silent.chore", kSilentLine, 0, 0, nullptr, false, false},
        {"no_anim.chore", kMouthless, 0, 0, "lips", true, true},
        {"alias.chore", kAliasLine, 0, 0, "jaw", true, true},
        {"lost_alias.chore", kLostAlias, 0, 0, nullptr, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mChore);
        Ptr<ChoreAgentInst> agent = Play(LineChore(c.mChore, c.mLine, c.mResourceFlags));
        ASSERT_TRUE(agent);
        PlaybackController* line = agent->mResourceControllers[0].Get();
        EXPECT_EQ(line->GetPriority(), 10000);
        EXPECT_TRUE(line->TestFlag(PlaybackController::ePlaybackVoice));

        const std::vector<Subtitle*> subtitles = SubtitlesOf(line);
        ASSERT_EQ(subtitles.size(), 1u);
        EXPECT_NE(line->GetObjData<Subtitle>(ObjOwner::AnonName(subtitles[0]), false), nullptr) << "owned";
        EXPECT_EQ(std::string(subtitles[0]->GetLanguageRes().GetObjectName().c_str()), LineName(c.mLine));
        EXPECT_EQ(subtitles[0]->GetSequenceFlags(), uint32_t(c.mSubtitleFlags));
        EXPECT_EQ(std::string(subtitles[0]->GetSequenceDescription().c_str()), c.mChore);

        for (const char* mouth : {"jaw", "lips"})
            EXPECT_EQ(Mixes(agent, mouth), c.mLipSync && std::strcmp(c.mLipSync, mouth) == 0) << mouth;
        EXPECT_EQ(Mixes(agent, "phoneme_base"), c.mbBase);
        EXPECT_EQ(SoundsUnder(line), c.mbVoice ? 1 : 0);
        EndChores();
    }
}

// While a dialog runs the line, its controller carries the dialog instance's id (under the class
// name the dialogs know); otherwise not.
TEST_F(LinePlaybackTest, TheDialogInstanceRidesOnTheController)
{
    const std::map<std::string, uint64_t> golden =
        zqtest::ReadTypeNameGolden("type_names_speech_line_dialog_instance.txt");
    const MetaClassDescription* recordClass = MetaClassDescription_Typed<DialogInstanceID>::GetMetaClassDescription();
    ASSERT_EQ(golden.count("DialogInstance::InstanceID"), 1u);
    EXPECT_EQ(recordClass->mNameHash, golden.at("DialogInstance::InstanceID"));
    for (int id : {7, -1}) {
        SCOPED_TRACE(id);
        mDialogs.mInstanceID = id;
        Ptr<ChoreAgentInst> agent = Play(LineChore(id < 0 ? "plain.chore" : "dialog.chore", kHello));
        ASSERT_TRUE(agent);
        DialogInstanceID* record =
            agent->mResourceControllers[0]->GetObjData<DialogInstanceID>(DialogInstanceID::ObjectDataName(), false);
        if (id < 0) {
            EXPECT_EQ(record, nullptr);
        } else {
            ASSERT_NE(record, nullptr);
            EXPECT_EQ(record->mID, id);
        }
        EndChores();
    }
}

// A line switched while its chore plays: the chore runs on with the voice it started, and the next
// chore naming the id plays the new line (here silent: a subtitle, no voice, no mouth). A line that
// goes away while its chore plays leaves the chore and its subtitle to run out; played again, the
// chore finds no line (the warning, nothing played).
TEST_F(LinePlaybackTest, LinesSwitchedOrDeletedDuringPlayback)
{
    Chore* chore = LineChore("hello.chore", kHello);
    Ptr<ChoreAgentInst> agent = Play(chore);
    ASSERT_TRUE(agent);
    Frame(0.5f);
    Render(kVoiceRate / 2);
    mDB->mLanguageResources.clear();
    AddLine(kHello, "{s 1}", 0, LanguageRes::eIsSilent);
    Frame(0.5f);
    Render(kVoiceRate / 2);
    EXPECT_EQ(SoundsUnder(agent->mResourceControllers[0].Get()), 1);

    Ptr<ChoreAgentInst> switched = Play(LineChore("switched.chore", kHello));
    ASSERT_TRUE(switched);
    EXPECT_EQ(SubtitlesOf(switched->mResourceControllers[0].Get()).size(), 1u);
    EXPECT_EQ(SoundsUnder(switched->mResourceControllers[0].Get()), 0);
    EXPECT_FALSE(Mixes(switched, "jaw"));

    // Now every line goes while both chores play.
    mDB.reset();
    for (int i = 0; i < 6; ++i) {
        Frame(1.0f);
        Render(kVoiceRate / 10);
    }
    for (const Ptr<PlaybackController>& controller : mControllers)
        EXPECT_TRUE(controller->TestFlag(PlaybackController::ePlaybackCompleted));
    agent = nullptr;
    switched = nullptr;
    EndChores();

    const int sounds = Sound::msSoundList.size();
    agent = Play(chore);
    ASSERT_TRUE(agent);
    EXPECT_EQ(Sound::msSoundList.size(), sounds);
    bool warned = false;
    for (const std::string& line : Lines())
        warned |= line.find("non-existent language resource with id: " + std::to_string(kHello)) != std::string::npos;
    EXPECT_TRUE(warned);
}

// Adding a line to a chore being built loads the stored voice of the line it stands for; default
// names are not part of the chore, and an alias to no line adds nothing.
TEST_F(LinePlaybackTest, AddingALineToAChoreLoadsItsStoredResources)
{
    AddFile("stored.vox", zqtest::MemoryFileSysScope::ReadFixture("voice/voice.vox"));
    mDB->mLanguageResources[ZqULong(kHello)].mhVoiceData = Handle<SoundData>("stored.vox");
    const MetaClassDescription* lineClass = MetaClassDescription_Typed<LanguageRes>::GetMetaClassDescription();
    struct Case {
        uint32_t mLine;
        bool mbLoaded;
    };
    for (const Case& c : {Case{kLostAlias, false}, Case{kMouthless, false}, Case{kAliasLine, true}}) {
        SCOPED_TRACE(c.mLine);
        LanguageRes& line = mDB->mLanguageResources[ZqULong(c.mLine)];
        EXPECT_EQ(
            PerformMetaOperation(&line, lineClass, nullptr, eMetaOpAddToChore, Meta::MetaOperation_AddToChore, nullptr),
            eMetaOp_Succeed);
        EXPECT_EQ(Handle<SoundData>("stored.vox").Loaded(), c.mbLoaded);
        EXPECT_FALSE(Handle<SoundData>((std::to_string(kMouthless) + ".vox").c_str()).Loaded());
    }
}

// A classic line in a chore: the same controller, the dialog instance of the classic dialogs, its
// own lip-sync animation only (no mouth fallback, no phoneme base) and its voice; silent lines and
// "no lip sync" resources leave out what they say.
TEST_F(LinePlaybackTest, ClassicLinesPlayTheirLipSyncAndVoice)
{
    MouthAnimation("mumble.anm", "lips");
    MouthAnimation("base.anm", "phoneme_base");
    AnimOrChore mumble, base;
    mumble.SetFileName("mumble.anm");
    base.SetFileName("base.anm");
    SceneSet(mpGuy).SetKeyValue(kPropKeyMumbleMouth, mumble);
    SceneSet(mpGuy).SetKeyValue(kPropKeyPhonemeBaseAnimation, base);
    auto* db =
        static_cast<LanguageDatabase*>(MetaClassDescription_Typed<LanguageDatabase>::GetMetaClassDescription()->New());
    struct ClassicLine {
        int mID;
        int mFlags;
        bool mbNoAnim;
    };
    for (const ClassicLine& l :
         {ClassicLine{21, 0, false}, ClassicLine{22, LanguageResource::eIsSilent, false}, ClassicLine{23, 0, true}}) {
        LanguageResource line;
        line.SetID(l.mID);
        line.SetText("Hello there.");
        line.mFlags = Flags(l.mFlags);
        line.mbNoAnim = l.mbNoAnim;
        db->mLanguageResources.insert(l.mID, line);
        AddFile((std::to_string(l.mID) + ".vox").c_str(), zqtest::MemoryFileSysScope::ReadFixture("voice/voice.vox"));
        MouthAnimation((std::to_string(l.mID) + ".anm").c_str(), "jaw");
    }
    mpCache->AddCachedObject<LanguageDatabase>("classic.langdb", db);
    LanguageDatabase::SetGameLangDB("classic.langdb");
    ASSERT_EQ(LanguageDatabase::GetGameLangDB().ObjectPointer(), db);

    struct Case {
        const char* mChore;
        const char* mLine;
        int mResourceFlags;
        int mDialogInstance;
        bool mbLipSync;
        bool mbVoice;
    };
    const Case cases[] = {
        {"classic.chore", "21.langres", 0, -1, true, true},
        {"classic_dialog.chore", "21.langres", 0, 12, true, true},
        {"classic_mute.chore", "21.langres", 0x400, -1, false, true},
        {"classic_silent.chore", "22.langres", 0, -1, false, false},
        {"classic_no_anim.chore", "23.langres", 0, -1, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mChore);
        mClassicDialogs.mInstanceID = c.mDialogInstance;
        Ptr<ChoreAgentInst> agent = Play(LineChore(c.mChore, std::string(c.mLine), c.mResourceFlags));
        ASSERT_TRUE(agent);
        PlaybackController* line = agent->mResourceControllers[0].Get();
        EXPECT_EQ(line->GetPriority(), 10000);
        EXPECT_TRUE(line->TestFlag(PlaybackController::ePlaybackVoice));
        DialogInstanceID* record = line->GetObjData<DialogInstanceID>(DialogInstanceID::ObjectDataName(), false);
        EXPECT_EQ(record ? record->mID : -1, c.mDialogInstance);
        EXPECT_EQ(Mixes(agent, "jaw"), c.mbLipSync);
        EXPECT_FALSE(Mixes(agent, "lips"));
        EXPECT_FALSE(Mixes(agent, "phoneme_base"));
        EXPECT_EQ(SoundsUnder(line), c.mbVoice ? 1 : 0);
        const std::vector<Subtitle*> subtitles = SubtitlesOf(line);
        ASSERT_EQ(subtitles.size(), 1u);
        EXPECT_EQ(subtitles[0]->GetSequenceDescription(), String(c.mChore));
        EndChores();
    }
}

// A classic line end to end, from the fixture database (spoken.langdb) and espeak-ng's voice
// (1.vox): its chore, as long as the line, begins and ends a sequence. The spoken line's controller
// has the line priority and the voice flag; the loopback capture from the chore's first frame holds
// speexdec's decoding at full volume, where our own decoding of the voice puts it; the lip sync is
// on the agent; the Lua functions in the create, destroy and sequence lists run at the chore's
// first frame and at the frame it completes. The silent line of the same database (naming the same
// voice, its lip sync present) plays neither and calls nothing.
TEST_F(LinePlaybackTest, ASpokenClassicLineFromStartToEnd)
{
    AddFile("spoken.langdb", zqtest::MemoryFileSysScope::ReadFixture("voice/spoken.langdb"));
    AddFile("1.vox", zqtest::MemoryFileSysScope::ReadFixture("voice/1.vox"));
    MouthAnimation("1.anm", "jaw");
    MouthAnimation("2.anm", "jaw");
    LanguageDatabase::SetGameLangDB("spoken.langdb");
    LanguageDatabase* db = LanguageDatabase::GetGameLangDB().ObjectPointer();
    ASSERT_NE(db, nullptr);

    subtest::InstallCallbackRecorders(State());
    auto takeCalls = [this] {
        return zqtest::RunLua(State(), "local calls = table.concat(log, ',') log = {} return calls");
    };

    const std::vector<int16_t> speexdec = LineWavSamples("voice/1_ref.wav");
    ASSERT_GT(speexdec.size(), 8000u) << "half a second of speech at least";
    const int expected = LineDecoderOffset("1.vox", speexdec);
    ASSERT_GE(expected, 0);

    struct Case {
        int mLine;
        bool mbSpoken;
        const char* mAtStart;  // the calls at the chore's first frame and at its last ("#": the id)
        const char* mAtEnd;
    };
    const Case cases[] = {
        {1, true, "begin #,create #", "destroy #,end #"},
        {2, false, "", ""},
    };
    const float voiceLength = float(LineVoiceDecoded("1.vox").size()) / kVoiceRate;
    constexpr float kStep = 0.1f;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mLine);
        Ptr<LanguageResource> line = db->GetResource(c.mLine);
        ASSERT_TRUE(line);
        // The spoken line lasts as long as its voice. (The silent one would take its length from
        // its silent command; this program has no acting parser, so it falls back to the voice's.)
        const float length = line->GetLength();
        if (c.mbSpoken) {
            EXPECT_FLOAT_EQ(length, voiceLength);
        }
        const std::string name = "spoken_" + std::to_string(c.mLine) + ".chore";
        Ptr<ChoreAgentInst> agent =
            Play(LineChore(name.c_str(), std::string(line->GetResourceName().c_str()), 0x300, length));
        ASSERT_TRUE(agent);
        PlaybackController* root = mControllers.back().Get();
        PlaybackController* controller = agent->mResourceControllers[0].Get();
        EXPECT_EQ(controller->GetPriority(), 10000);
        EXPECT_EQ(controller->mFlags.mFlags & 0x2000, 0x2000);
        const std::vector<Subtitle*> subtitles = SubtitlesOf(controller);
        ASSERT_EQ(subtitles.size(), 1u);
        const int id = subtitles[0]->GetID();
        auto withID = [id](std::string text) {
            for (size_t at = text.find('#'); at != std::string::npos; at = text.find('#'))
                text.replace(at, 1, std::to_string(id));
            return text;
        };
        EXPECT_EQ(takeCalls(), withID(c.mAtStart));
        EXPECT_EQ(SoundsUnder(controller), c.mbSpoken ? 1 : 0);
        EXPECT_EQ(Mixes(agent, "jaw"), c.mbSpoken);

        // Frames until the chore completes, the sound rendered before each: the end calls come in
        // the frame that completes it, at the line's length, and none before.
        std::vector<float> capture;
        std::string calls;
        for (int frame = 0; frame < 40 && !root->TestFlag(PlaybackController::ePlaybackCompleted); ++frame) {
            const std::vector<float> part = Render(int(kVoiceRate * kStep));
            capture.insert(capture.end(), part.begin(), part.end());
            Frame(kStep);
            calls = takeCalls();
            if (!root->TestFlag(PlaybackController::ePlaybackCompleted)) {
                EXPECT_EQ(calls, "") << "at " << root->GetTime() << " s";
            }
        }
        ASSERT_TRUE(root->TestFlag(PlaybackController::ePlaybackCompleted));
        EXPECT_FLOAT_EQ(root->GetTime(), length);
        EXPECT_EQ(calls, withID(c.mAtEnd));

        if (c.mbSpoken) {
            ASSERT_GE(capture.size(), size_t(expected) + speexdec.size());
            EXPECT_EQ(LineSpeexdecOffset(capture, speexdec), expected) << "the capture is not the voice from its start";
            // The figures of the match, in the test's XML record.
            double product = 0.0, captured = 0.0, reference = 0.0, largest = 0.0;
            for (size_t i = 0; i < speexdec.size(); ++i) {
                const double a = capture[i + size_t(expected)], b = speexdec[i] / 32768.0;
                product += a * b;
                captured += a * a;
                reference += b * b;
                largest = std::max(largest, std::fabs(a - b));
            }
            auto figure = [](double value) {
                char text[32];
                std::snprintf(text, sizeof(text), "%.9g", value);
                return std::string(text);
            };
            RecordProperty("speexdec_offset", expected);
            RecordProperty("correlation", figure(product / std::sqrt(captured * reference)));
            RecordProperty("largest_difference", figure(largest));
            RecordProperty("end_time", figure(root->GetTime()));
        } else {
            for (float sample : capture)
                ASSERT_EQ(sample, 0.0f) << "the silent line plays no voice";
        }
        EndChores();
    }
}

}  // namespace
