// Playing sounds on real playback controllers and the loopback device: volumes and the voice
// rules, time scales, group volumes and start windows, re-synchronisation, pitch, play ids,
// reverb sends, virtual channels, and the end of a channel.

#include "audio/Sound.h"
#include "audio/AudioTestHelpers.h"
#include "audio/SoundFaces.h"
#include "core/debug/Metrics.h"
#include "meta/description/MetaClassDescription_Typed.h"
#include "playback/PlaybackController.h"
#include "playback/PlaybackFaces.h"

namespace {

using zqtest::AudioTest;
typedef PlaybackController PC;

class SoundTest : public AudioTest {
protected:
    void SetUp() override
    {
        AudioTest::SetUp();
        mSavedScale = Metrics::mScale;
        mSavedFrameTime = Metrics::mFrameTime;
        Metrics::mScale = 1.0f;
        Metrics::mFrameTime = 1.0f / 60.0f;
        AddFixture("len2.wav", "len2.wav");
        AddFixture("len1.wav", "len1.wav");
        AddFixture("short.wav", "short.wav");
        AddFixture("long.wav", "long.wav");
        mpSavedPlatform = Platform::smInstance;
        Platform::smInstance = &mPlatform;
        SoundSystem::Update();
    }
    void TearDown() override
    {
        for (PC* controller : mControllers)
            delete controller;
        mControllers.clear();
        Platform::smInstance = mpSavedPlatform;
        Metrics::mScale = mSavedScale;
        Metrics::mFrameTime = mSavedFrameTime;
        AudioTest::TearDown();
    }

    // A controller at `time`, active and contributing, with the flags, and a sound on it.
    Sound* Play(const char* name, int flags, float time = 0.0f, float contribution = 1.0f)
    {
        PC* controller = new PC();
        mControllers.push_back(controller);
        controller->mFlags.Set(flags | PC::ePlaybackActive);
        controller->mCachedTime = time;
        controller->SetContribution(contribution);
        Sound* sound = NewSound();
        sound->SetData(Handle<SoundData>(String(name)));
        controller->mLength = sound->mhData->GetLength();
        sound->SetController(Ptr<PC>(controller));
        controller->AddObjDataAnon(sound);
        return sound;
    }

    // Sounds come from their description, which their owner deletes them through.
    static Sound* NewSound()
    {
        return static_cast<Sound*>(MetaClassDescription_Typed<Sound>::GetMetaClassDescription()->New());
    }

    static float Volume(const Sound* sound)
    {
        float volume = -1.0f;
        SoundDeviceAL::GetVolume(sound->mChannel, &volume);
        return volume;
    }

    static int kRamp() { return 2048; }

    zqtest::AudioRecordingPlatform mPlatform;
    Platform* mpSavedPlatform = nullptr;
    std::vector<PC*> mControllers;
    float mSavedScale = 1.0f;
    float mSavedFrameTime = 0.0f;
};

TEST_F(SoundTest, VolumeAndVoiceRules)
{
    struct Case {
        const char* mName;
        int mFlags;
        float mTime, mContribution;
        bool mbChannel;
        float mVolume;
    };
    const Case cases[] = {
        {"sound effect at 0.3", 0, 0.0f, 0.3f, true, 0.3f},
        {"voice at 0.3 plays at full volume", PC::ePlaybackVoice, 0.0f, 0.3f, true, 1.0f},
        {"voice at 0", PC::ePlaybackVoice, 0.0f, 0.0f, false, 0.0f},
        {"sound effect under 0.01", 0, 0.0f, 0.009f, false, 0.0f},
        {"music at 0.5", PC::ePlaybackMusic, 0.0f, 0.5f, true, 0.5f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mName);
        Sound* sound = Play("len2.wav", c.mFlags, c.mTime, c.mContribution);
        SoundSystem::Update();
        EXPECT_EQ(sound->mChannel != 0, c.mbChannel);
        if (c.mbChannel) {
            EXPECT_EQ(Volume(sound), c.mVolume);
        }
        sound->Shutdown();
    }

    // A voice faded to 0 in its last 0.65 s keeps its channel untouched; earlier it is cleared.
    Sound* voice = Play("len2.wav", PC::ePlaybackVoice, 1.5f);
    SoundSystem::Update();
    ASSERT_NE(voice->mChannel, 0u);
    mControllers.back()->SetContribution(0.0f);
    SoundSystem::Update();
    EXPECT_NE(voice->mChannel, 0u);
    EXPECT_EQ(Volume(voice), 1.0f) << "untouched";
    mControllers.back()->mCachedTime = 1.2f;
    SoundSystem::Update();
    EXPECT_EQ(voice->mChannel, 0u);
}

TEST_F(SoundTest, TimeScaleAndGroupVolumeSilenceAndStartWindows)
{
    Sound* effect = Play("len2.wav", PC::ePlaybackLooping);
    Sound* footstep = Play("len1.wav", PC::ePlaybackRealTime | PC::ePlaybackLooping);
    SoundSystem::Update();
    ASSERT_NE(effect->mChannel, 0u);
    ASSERT_NE(footstep->mChannel, 0u);
    Metrics::mScale = 0.85f;
    SoundSystem::Update();
    EXPECT_EQ(effect->mChannel, 0u) << "slow game time silences";
    EXPECT_NE(footstep->mChannel, 0u) << "a real-time sound keeps playing";
    Metrics::mScale = 1.0f;

    // The sfx group at 0 clears every sound effect; when it returns, a looping one starts again
    // and a one-shot only inside its start window (0.95 x 2 s = 1.9 s).
    Sound* late = Play("len2.wav", 0, 1.95f);
    Sound* inWindow = Play("len2.wav", 0, 1.85f);
    GameEngine::mUserSFXVolume = 0.0f;
    SoundSystem::Update();
    EXPECT_EQ(effect->mChannel, 0u);
    EXPECT_EQ(late->mChannel, 0u);
    GameEngine::mUserSFXVolume = 1.0f;
    SoundSystem::Update();
    EXPECT_NE(effect->mChannel, 0u);
    EXPECT_EQ(late->mChannel, 0u) << "1.95 s is past the start window";
    ASSERT_NE(inWindow->mChannel, 0u);
    EXPECT_NEAR(inWindow->GetCurTime(), 1.85f, 0.002f) << "started and moved to the controller's time";
}

TEST_F(SoundTest, TheScenesTimeScaleMultipliesTheGames)
{
    struct Scene : PlaybackScene {
        float GetPlaybackTimeScale() const override { return mScale; }
        float mScale = 1.0f;
    } scene;
    struct Case {
        float mGame, mScene;
        int mFlags;
        bool mbChannel;
    };
    const Case cases[] = {
        {1.0f, 0.85f, 0, false},                       // the scene alone slows it
        {0.95f, 0.95f, 0, true},                       // 0.9025
        {0.94f, 0.95f, 0, false},                      // 0.893
        {1.0f, 0.85f, PC::ePlaybackRealTime, true},    // real time ignores slow time
        {1.0f, 0.005f, PC::ePlaybackRealTime, false},  // but not time nearly stopped
        {0.005f, 1.0f, PC::ePlaybackRealTime, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.mGame << " x " << c.mScene << " flags " << c.mFlags);
        Metrics::mScale = c.mGame;
        scene.mScale = c.mScene;
        Sound* sound = Play("len2.wav", c.mFlags | PC::ePlaybackLooping);
        mControllers.back()->SetScene(&scene);
        SoundSystem::Update();
        EXPECT_EQ(sound->mChannel != 0, c.mbChannel);
        sound->Shutdown();
    }
    Metrics::mScale = 1.0f;
}

TEST_F(SoundTest, ResynchronisationAndPitch)
{
    // A looping sound near its wrap is not moved; a drift of more than 0.65 s is.
    Sound* loop = Play("len2.wav", PC::ePlaybackLooping, 0.0f);
    SoundSystem::Update();
    SoundDeviceAL::SetPosition(loop->mChannel, 1940);  // 0.97 x L
    mControllers.back()->mCachedTime = 0.1f;
    SoundSystem::Update();
    EXPECT_NEAR(loop->GetCurTime(), 1.94f, 0.002f);
    mControllers.back()->mCachedTime = 1.0f;
    SoundDeviceAL::SetPosition(loop->mChannel, 200);
    SoundSystem::Update();
    EXPECT_NEAR(loop->GetCurTime(), 1.0f, 0.002f);

    // Pitch 0.5: never moved, and half the frequency (the channel advances at half speed).
    Sound* low = Play("len2.wav", PC::ePlaybackLooping, 0.0f);
    low->mPitchScale = 0.5f;
    SoundSystem::Update();
    mControllers.back()->mCachedTime = 1.5f;
    SoundSystem::Update();
    EXPECT_LT(low->GetCurTime(), 0.01f);
    Render(kRate);  // 1 s of output
    EXPECT_NEAR(low->GetCurTime(), 0.5f, 0.01f);

    // And it sounds an octave down: the 300 Hz tone at 150 Hz.
    Sound* tone = Play("long.wav", PC::ePlaybackLooping, 0.0f);
    tone->mPitchScale = 0.5f;
    SoundSystem::Update();
    Render(kRamp());
    EXPECT_NEAR(zqtest::Pitch(Render(kRate / 2), kRate), 150.0, 1.0);
}

TEST_F(SoundTest, AVoiceLineCompletedInItsLast50MillisecondsPlaysOut)
{
    // The 1.2 s tone as a line, its channel started at 1.0 s; the controller completes at `time`.
    // Inside the last 50 ms the channel is forgotten but plays on, and its data stays open under
    // it; earlier it is stopped, and the voice's data closes with its last channel.
    struct Case {
        float mTime;
        bool mbPlaysOn;
    };
    for (const Case& c : {Case{1.17f, true}, Case{1.0f, false}}) {
        SCOPED_TRACE(c.mTime);
        Sound* line = Play("long.wav", PC::ePlaybackVoice, 1.0f);
        SoundSystem::Update();
        ASSERT_NE(line->mChannel, 0u);
        Render(kRamp());  // the channel now stands near 1.09 s
        SoundData* data = line->mhData.ObjectPointer();
        mControllers.back()->mCachedTime = c.mTime;
        mControllers.back()->DoPlaybackCompleted();
        EXPECT_EQ(line->mChannel, 0u);
        EXPECT_EQ(data->mChannelCount, 0);
        EXPECT_EQ(data->mpImpl != nullptr, c.mbPlaysOn);
        std::vector<float> out = Render(1000);
        double energy = 0.0;
        for (size_t i = 200; i < out.size(); ++i)
            energy += double(out[i]) * double(out[i]);
        EXPECT_EQ(energy > 1.0, c.mbPlaysOn) << energy;
        Render(kRate / 2);
    }
}

// A chore resource's control curve: a constant.
class SoundTestFlatCurve : public PlaybackControlCurve {
public:
    explicit SoundTestFlatCurve(float value) : mValue(value) {}
    float Evaluate(float, float) const override { return mValue; }
    float mValue;
};

// A chore agent merging one resource: its controller and its curves by name.
class SoundTestChoreAgent : public PlaybackChoreAgent {
public:
    PlaybackController* GetCurrentResourceController() const override { return mpController; }
    const PlaybackControlCurve* GetCurrentControlCurve(const Symbol& name) const override
    {
        if (name == Symbol("pitch"))
            return mpPitch;
        if (name == Symbol("pan"))
            return mpPan;
        return nullptr;
    }
    PlaybackController* mpController = nullptr;
    const PlaybackControlCurve* mpPitch = nullptr;
    const PlaybackControlCurve* mpPan = nullptr;
};

TEST_F(SoundTest, AChoreResourcePlaysItsSoundOnItsControllerAtItsPitch)
{
    const MetaClassDescription* desc = MetaClassDescription_Typed<SoundData>::GetMetaClassDescription();
    SoundData* data = Data("long.wav");
    ASSERT_NE(data, nullptr);
    SoundTestFlatCurve pitch(0.5f), pan(-1.0f);
    SoundTestChoreAgent agent;

    // Outside a merge there is no resource controller: a line, a failure and no sound.
    const int before = Sound::msSoundList.size();
    EXPECT_EQ(RunAddToChoreInst(data, desc, &agent), eMetaOp_Fail);
    EXPECT_EQ(Sound::msSoundList.size(), before);
    EXPECT_TRUE(mMemory->mLines.Saw("long.wav is not being added to a chore resource"));

    // Merged: the resource's controller owns a sound on the data, which follows the pitch curve
    // (the 300 Hz tone an octave down) and keeps the pan curve.
    PC* controller = new PC();
    mControllers.push_back(controller);
    controller->mFlags.Set(PC::ePlaybackLooping | PC::ePlaybackActive);
    controller->SetContribution(1.0f);
    agent.mpController = controller;
    agent.mpPitch = &pitch;
    agent.mpPan = &pan;
    EXPECT_EQ(RunAddToChoreInst(data, desc, &agent), eMetaOp_Succeed);
    ASSERT_EQ(Sound::msSoundList.size(), before + 1);
    Sound* sound = Sound::msSoundList.mpTail;
    EXPECT_EQ(sound->mpController.Get(), controller);
    EXPECT_EQ(sound->mhData.ObjectPointer(), data);
    EXPECT_EQ(sound->mpPanCurve, &pan);
    SoundSystem::Update();
    ASSERT_NE(sound->mChannel, 0u);
    EXPECT_EQ(sound->mPitchScale, 0.5f);
    Render(kRamp());
    EXPECT_NEAR(zqtest::Pitch(Render(kRate / 2), kRate), 150.0, 1.0);

    // Without curves it plays at the data's own pitch; the controller's end deletes the sound.
    PC* plain = new PC();
    plain->mFlags.Set(PC::ePlaybackLooping | PC::ePlaybackActive);
    plain->SetContribution(1.0f);
    SoundTestChoreAgent bare;
    bare.mpController = plain;
    sound->Shutdown();
    EXPECT_EQ(RunAddToChoreInst(data, desc, &bare), eMetaOp_Succeed);
    Sound* unpitched = Sound::msSoundList.mpTail;
    EXPECT_EQ(unpitched->mpPitchCurve, nullptr);
    SoundSystem::Update();
    Render(kRamp());
    EXPECT_NEAR(zqtest::Pitch(Render(kRate / 2), kRate), 300.0, 1.0);
    delete plain;
    EXPECT_EQ(Sound::msSoundList.size(), before + 1);
}

TEST_F(SoundTest, PlayIdsLetOnlyTheLatestRestart)
{
    Sound* first = Play("len2.wav", PC::ePlaybackLooping);
    SoundSystem::Update();
    Sound* second = Play("len2.wav", PC::ePlaybackLooping);
    SoundSystem::Update();
    EXPECT_EQ(first->mPlayID, 0);
    EXPECT_EQ(second->mPlayID, 1);
    SoundData* data = first->mhData.ObjectPointer();
    EXPECT_EQ(data->mLastPlayID, 1);
    mControllers[0]->SetContribution(0.0f);
    SoundSystem::Update();
    EXPECT_EQ(first->mChannel, 0u);
    mControllers[0]->SetContribution(1.0f);
    SoundSystem::Update();
    EXPECT_EQ(first->mChannel, 0u) << "the second's id is the data's last";
    // The second ends its channel: the data's last id is free, the first may start again.
    mControllers[1]->SetContribution(0.0f);
    SoundSystem::Update();
    EXPECT_EQ(data->mLastPlayID, -1);
    SoundSystem::Update();
    EXPECT_NE(first->mChannel, 0u);
}

// A streamed sound plays on two channels at most: the third voice is refused before it starts
// (with the line, once) and asks no more; the count follows the channels that played down to 0
// as they end (the voice's data is not closed while one still plays), and never below.
TEST_F(SoundTest, AThirdVoiceOnAStreamIsRefusedAndTheCountStaysTrue)
{
    Sound* voices[3];
    for (Sound*& voice : voices)
        voice = Play("long.wav", PC::ePlaybackVoice);
    SoundData* data = voices[0]->mhData.ObjectPointer();
    ASSERT_TRUE(data->GetFMODSound() && data->mpImpl->mbStream);
    for (int frame = 0; frame < 3; ++frame)
        SoundSystem::Update();
    EXPECT_NE(voices[0]->mChannel, 0u);
    EXPECT_NE(voices[1]->mChannel, 0u);
    EXPECT_EQ(voices[2]->mChannel, 0u);
    EXPECT_EQ(data->mChannelCount, 2);
    EXPECT_EQ(mMemory->mLines.CountOf("Sound \"long.wav\" is streamed multiple times!"), 1);

    // The refused one, then the first (whose channel the second took over), then the second.
    const int ending[] = {2, 0, 1};
    const int counts[] = {2, 1, 0};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(ending[i]);
        mControllers[size_t(ending[i])]->SetContribution(0.0f);
        SoundSystem::Update();
        EXPECT_EQ(data->mChannelCount, counts[i]);
        bool playing = false;
        if (counts[i] > 0) {
            EXPECT_EQ(SoundDeviceAL::IsPlaying(voices[1]->mChannel, &playing), kSoundOK) << "the data stays open";
            EXPECT_TRUE(playing);
        }
    }
    SoundSystem::Update();
    EXPECT_EQ(data->mChannelCount, 0);
}

TEST_F(SoundTest, ReverbSendByKindAndScene)
{
    struct SceneReverb : SoundSceneServices {
        bool GetSceneReverb(PlaybackScene*, int& preset, float& scale) override
        {
            preset = mPreset;
            scale = mScale;
            return true;
        }
        int mPreset = 0;
        float mScale = 1.0f;
    } sceneReverb;
    struct Scene : PlaybackScene {
        float GetPlaybackTimeScale() const override { return 1.0f; }
    } scene;
    SoundSceneServices* before = SoundSceneServices::Install(&sceneReverb);
    // The wet energy of each case, relative to full reverb: the send gain squared.
    GameEngine::mSceneReverb = 7;
    SoundSystem::Update();
    struct Case {
        const char* mName;
        int mFlags;
        bool mbScene;
        int mPreset;
        float mScale;
        double mWet;  // relative energy of the tail
    };
    const Case cases[] = {
        {"voice outside any scene", PC::ePlaybackVoice, false, 0, 1.0f, 1.0},
        {"sound effect in a scene", 0, true, 7, 1.0f, 1.0},
        {"scale 0.9: a tenth of the energy", 0, true, 7, 0.9f, 0.1},
        {"preset -1", 0, true, -1, 1.0f, 0.0},
        {"music", PC::ePlaybackMusic, true, 7, 1.0f, 0.0},
        {"sound effect outside any scene", 0, false, 0, 1.0f, 0.0},
    };
    double full = 0.0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mName);
        sceneReverb.mPreset = c.mPreset;
        sceneReverb.mScale = c.mScale;
        PC* controller = new PC();
        mControllers.push_back(controller);
        controller->mFlags.Set(c.mFlags | PC::ePlaybackActive);
        if (c.mbScene)
            controller->SetScene(&scene);
        Sound* sound = NewSound();
        sound->SetData(Handle<SoundData>(String("short.wav")));
        sound->SetController(Ptr<PC>(controller));
        controller->AddObjDataAnon(sound);
        SoundSystem::Update();
        ASSERT_NE(sound->mChannel, 0u);
        std::vector<float> out = Render(kRate);
        double energy = 0.0;
        for (size_t i = 2205 + 200; i < out.size(); ++i)
            energy += double(out[i]) * double(out[i]);
        if (full == 0.0)
            full = energy;
        EXPECT_NEAR(energy / full, c.mWet, 0.1 * c.mWet + 1e-6);
        sound->Shutdown();
        Render(kRate * 4);
    }
    SoundSceneServices::Install(before);
}

TEST_F(SoundTest, TheTwentyFifthAudibleSoundTurnsVirtualAndIsCleared)
{
    // One sample (a stream plays on one channel at a time) under 25 looping sounds.
    Data("short.wav")->mFlags.Set(SoundData::eOpenAsSample);
    std::vector<Sound*> sounds;
    for (int i = 0; i < 25; ++i)
        sounds.push_back(Play("short.wav", PC::ePlaybackLooping, 0.0f, i == 7 ? 0.2f : 0.9f));
    SoundSystem::Update();  // 24 sources taken, the 25th channel waits
    SoundSystem::Update();  // the device gives out the sources: the quietest turns virtual
    int silent = 0;
    for (Sound* sound : sounds)
        silent += sound->mChannel == 0;
    EXPECT_EQ(silent, 1);
    EXPECT_EQ(sounds[7]->mChannel, 0u);
    EXPECT_NE(std::find(mPlatform.mPrinted.begin(), mPlatform.mPrinted.end(), "A sound has become emulated!\n"),
              mPlatform.mPrinted.end());
}

TEST_F(SoundTest, ChannelEndAndCompletion)
{
    // A one-shot that plays out: the device reports the end, the channel is forgotten, and the
    // sound does not start again by itself past its window.
    Sound* once = Play("short.wav", 0);
    SoundSystem::Update();
    ASSERT_NE(once->mChannel, 0u);
    Render(3000);
    mControllers.back()->mCachedTime = 0.1f;
    SoundSystem::Update();
    EXPECT_TRUE(once->mbEnded);
    EXPECT_EQ(once->mChannel, 0u);
    EXPECT_EQ(once->mhData->mChannelCount, 0);

    // Completion ends the channel, releases the data and unbinds the sound.
    Sound* looping = Play("len1.wav", PC::ePlaybackLooping);
    SoundSystem::Update();
    ASSERT_NE(looping->mChannel, 0u);
    mControllers.back()->DoPlaybackCompleted();
    EXPECT_EQ(looping->mChannel, 0u);
    EXPECT_EQ(looping->mpController.Get(), nullptr);
    EXPECT_EQ(looping->mhData.mpHandleObjectInfo, nullptr);

    // Pause all pauses every channel.
    Sound* effect = Play("short.wav", PC::ePlaybackLooping);
    SoundSystem::Update();
    Render(kRamp());
    Sound::PauseAll(true);
    std::vector<float> out = Render(4096);
    for (float s : out)
        ASSERT_EQ(s, 0.0f);
    Sound::PauseAll(false);
    out = Render(4096);
    double energy = 0.0;
    for (float s : out)
        energy += double(s) * double(s);
    EXPECT_GT(energy, 1.0);
    EXPECT_NE(effect->mChannel, 0u);
}

// A sound silent on its controller sleeps off the frame's update, linked on the controller; what
// makes it audible wakes it in time for its channel in that same frame. One that a flag alone
// could make audible (a sound effect under 0.01 turning voice) stays awake.
TEST_F(SoundTest, ASleepingSoundGetsItsChannelInTheFrameItBecomesAudible)
{
    enum Wake { eOwnContribution, eTopContribution, eNewController, eVoiceFlag };
    struct Case {
        const char* mName;
        float mOwn, mTop;  // the contributions of the sound's controller and of its chain's top
        int mAncestors;
        Wake mWake;
        bool mbSleeps;
    };
    const Case cases[] = {
        {"its own contribution rises", 0.0f, 1.0f, 1, eOwnContribution, true},
        {"its parent's contribution rises", 1.0f, 0.0f, 1, eTopContribution, true},
        {"a grandparent's rises through its parent", 1.0f, 0.0f, 2, eTopContribution, true},
        {"a new controller", 0.0f, 1.0f, 1, eNewController, true},
        {"a quiet sound effect turns voice", 0.005f, 1.0f, 1, eVoiceFlag, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mName);
        Sound* sound = Play("len2.wav", PC::ePlaybackLooping, 0.0f, c.mOwn);
        PC* controller = mControllers.back();
        PC* top = controller;
        for (int i = 0; i < c.mAncestors; ++i) {
            PC* ancestor = new PC();  // deleted after its children
            mControllers.push_back(ancestor);
            ancestor->mFlags.Set(PC::ePlaybackActive);
            ancestor->SetContribution(i + 1 == c.mAncestors ? c.mTop : 1.0f);
            top->SetParent(Ptr<PC>(ancestor));
            top = ancestor;
        }
        SoundSystem::Update();
        ASSERT_EQ(sound->mChannel, 0u);
        EXPECT_EQ(controller->mContributionWatches.size(), c.mbSleeps ? 1 : 0);

        switch (c.mWake) {
        case eOwnContribution:
            controller->SetContribution(1.0f);
            break;
        case eTopContribution:
            top->SetContribution(1.0f);
            break;
        case eNewController: {
            PC* next = new PC();
            mControllers.push_back(next);
            next->mFlags.Set(PC::ePlaybackLooping | PC::ePlaybackActive);
            sound->SetController(Ptr<PC>(next));
            EXPECT_TRUE(controller->mContributionWatches.empty());
            break;
        }
        case eVoiceFlag:
            controller->mFlags.Set(PC::ePlaybackVoice);
            break;
        }
        SoundSystem::Update();
        EXPECT_NE(sound->mChannel, 0u);
        EXPECT_TRUE(controller->mContributionWatches.empty());
        sound->Shutdown();
    }
}

// Sounds woken together update in the order they were made, whatever order they woke in: the
// older starts first on the data and takes the lower play id.
TEST_F(SoundTest, WokenSoundsUpdateInTheOrderTheyWereMade)
{
    Data("short.wav")->mFlags.Set(SoundData::eOpenAsSample);  // a stream plays on two channels at most
    Sound* older = Play("short.wav", PC::ePlaybackLooping, 0.0f, 0.0f);
    Sound* newer = Play("short.wav", PC::ePlaybackLooping, 0.0f, 0.0f);
    Sound* awake = Play("short.wav", PC::ePlaybackLooping, 0.0f, 0.005f);
    SoundSystem::Update();
    ASSERT_EQ(mControllers[0]->mContributionWatches.size(), 1);
    ASSERT_EQ(mControllers[1]->mContributionWatches.size(), 1);
    mControllers[2]->SetContribution(1.0f);
    mControllers[1]->SetContribution(1.0f);
    mControllers[0]->SetContribution(1.0f);
    SoundSystem::Update();
    ASSERT_NE(older->mChannel, 0u);
    ASSERT_NE(newer->mChannel, 0u);
    ASSERT_NE(awake->mChannel, 0u);
    EXPECT_LT(older->mPlayID, newer->mPlayID);
    EXPECT_LT(newer->mPlayID, awake->mPlayID);
}

// A controller that goes takes its sleeping or just-woken sounds with it, and a controller a
// sound left wakes it no more.
TEST_F(SoundTest, ControllersGoingOrSwappedLeaveNoSleepingSoundBehind)
{
    Play("len2.wav", PC::ePlaybackLooping, 0.0f, 0.0f);
    Play("len2.wav", PC::ePlaybackLooping, 0.0f, 0.0f);
    Sound* swapped = Play("len2.wav", PC::ePlaybackLooping, 0.0f, 0.0f);
    Sound* kept = Play("len2.wav", PC::ePlaybackLooping, 0.0f, 0.0f);
    SoundSystem::Update();
    PC* asleep = mControllers[0];
    PC* woken = mControllers[1];
    PC* left = mControllers[2];
    PC* keeper = mControllers[3];
    woken->SetContribution(1.0f);
    mControllers.erase(mControllers.begin(), mControllers.begin() + 2);
    delete asleep;  // each deletes the sound it owns
    delete woken;

    PC* next = new PC();
    mControllers.push_back(next);
    next->mFlags.Set(PC::ePlaybackLooping | PC::ePlaybackActive);
    next->SetContribution(0.0f);
    swapped->SetController(Ptr<PC>(next));
    SoundSystem::Update();
    EXPECT_TRUE(left->mContributionWatches.empty());
    EXPECT_EQ(next->mContributionWatches.size(), 1);
    left->SetContribution(1.0f);
    SoundSystem::Update();
    EXPECT_EQ(swapped->mChannel, 0u);
    next->SetContribution(1.0f);
    keeper->SetContribution(1.0f);
    SoundSystem::Update();
    EXPECT_NE(swapped->mChannel, 0u);
    EXPECT_NE(kept->mChannel, 0u);
}

}  // namespace
