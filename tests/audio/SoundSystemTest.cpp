// The sound system on the loopback device: start-up, the groups' volumes from the engine's
// statics, the scene reverb, the pool and its exhaustion, the file callbacks, mute and shutdown.

#include "audio/SoundSystem.h"
#include "audio/AudioTestHelpers.h"
#include "audio/SoundData.h"
#include "core/memory/TLSF.h"
#include "engine/GameEngine.h"
#include "engine/SoundReverbPreset.h"

#include <AL/efx-presets.h>

#include <cstring>

namespace {

using zqtest::AudioTest;

// Adds helpers to the shared loopback fixture: reading a group's volume back from the device, and
// measuring the reverb tail that follows a short sound.
class SoundSystemTest : public AudioTest {
protected:
    float Group(int group)
    {
        // Starting at -1 means a query that leaves the value untouched also shows up as a wrong
        // volume, not only as the failed status check.
        float volume = -1.0f;
        EXPECT_EQ(SoundDeviceAL::GetGroupVolume(group, &volume), kSoundOK);
        return volume;
    }

    // Energy of the reverb's tail after a short sound played in the sfx group with full send.
    double TailEnergy()
    {
        // Callers must add short.wav to the memory files first; the handle behind the returned
        // pointer stays alive in mHandles until TearDown.
        SoundData* data = Data("short.wav");
        SoundDeviceSound* sound = data->GetFMODSound();
        EXPECT_NE(sound, nullptr);
        SoundChannelHandle channel = 0;
        // The channel starts paused so its group, loop count and reverb send are all set before
        // any frame is rendered.
        SoundDeviceAL::PlaySound(sound, true, &channel);
        SoundDeviceAL::SetChannelGroup(channel, SoundSystem::pSFXGroup);
        SoundDeviceAL::SetLoopCount(channel, 0);
        SoundDeviceAL::SetReverbRoomLevel(channel, 0);
        SoundDeviceAL::SetPaused(channel, false);
        std::vector<float> out = Render(kRate);
        double energy = 0.0;
        // Summing starts at kRate/10 + 200 = 2205 + 200 = 2405 of the 22050 rendered frames, past
        // the short sound itself, so only the reverb tail is counted.
        for (size_t i = size_t(kRate) / 10 + 200; i < out.size(); ++i)
            energy += double(out[i]) * double(out[i]);
        // Four more seconds are rendered and dropped so a later call does not pick up this tail.
        Render(kRate * 4);  // the tail dies
        return energy;
    }
};

TEST_F(SoundSystemTest, StartsOnceWithFourGroupsUnderTheMaster)
{
    EXPECT_TRUE(SoundSystem::IsStarted());
    EXPECT_NE(SoundSystem::pSoundMem, nullptr);
    EXPECT_TRUE(SoundDeviceAL::IsLoopback());
    const std::vector<int> groups = {SoundSystem::pVoiceGroup, SoundSystem::pMusicGroup, SoundSystem::pAmbientGroup,
                                     SoundSystem::pSFXGroup};
    // Each created group must have a number above the master group's.
    for (int group : groups)
        EXPECT_GT(group, SoundDeviceAL::kMasterGroup);
    void* pool = SoundSystem::pSoundMem;
    // A second Initialize still reports success and must keep the same pool and the same four
    // group numbers.
    EXPECT_TRUE(SoundSystem::Initialize());
    EXPECT_EQ(SoundSystem::pSoundMem, pool) << "a second start changes nothing";
    EXPECT_EQ(std::vector<int>({SoundSystem::pVoiceGroup, SoundSystem::pMusicGroup, SoundSystem::pAmbientGroup,
                                SoundSystem::pSFXGroup}),
              groups);
    EXPECT_EQ(SoundSystem::GetMemPoolManageMemorySize(), 0xC00000);
}

TEST_F(SoundSystemTest, GroupVolumesAreMixTimesUserTimesScene)
{
    struct Case {
        const char* mName;
        std::vector<std::pair<float*, float>> mSet;
        float mMaster, mVoice, mMusic, mAmbient, mSFX;
    };
    const Case cases[] = {
        {"all at 1", {}, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f},
        {"user voice and scene voice at 0.5",
         {{&GameEngine::mUserVoiceVolume, 0.5f}, {&GameEngine::mSceneVoice, 0.5f}},
         1.0f,
         0.25f,
         1.0f,
         1.0f,
         1.0f},
        {"one of each kind per group",
         {{&GameEngine::mMixMaster, 0.5f},
          {&GameEngine::mUserMusicVolume, 0.5f},
          {&GameEngine::mSceneAmbient, 0.25f},
          {&GameEngine::mMixSFX, 0.5f},
          {&GameEngine::mUserSFXVolume, 0.5f},
          {&GameEngine::mSceneSFX, 0.5f}},
         0.5f,
         1.0f,
         0.5f,
         0.25f,
         0.125f},
        {"scene master 0", {{&GameEngine::mSceneMaster, 0.0f}}, 0.0f, 1.0f, 1.0f, 1.0f, 1.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mName);
        // Every volume static is reset to 1 before each case so that a previous case's settings do
        // not leak into the next.
        for (float* volume : Volumes())
            *volume = 1.0f;
        for (const auto& [volume, value] : c.mSet)
            *volume = value;
        // Update is what copies the statics to the device groups; until it runs, the group volumes
        // are not checked against the new values.
        SoundSystem::Update();
        // In the third case the master is 0.5 from mMixMaster alone, music is 0.5 from the user
        // volume, ambient is 0.25 from the scene, and SFX is 0.5 × 0.5 × 0.5 = 0.125. The other
        // groups are not multiplied by the master here.
        EXPECT_EQ(Group(SoundDeviceAL::kMasterGroup), c.mMaster);
        EXPECT_EQ(Group(SoundSystem::pVoiceGroup), c.mVoice);
        EXPECT_EQ(Group(SoundSystem::pMusicGroup), c.mMusic);
        EXPECT_EQ(Group(SoundSystem::pAmbientGroup), c.mAmbient);
        EXPECT_EQ(Group(SoundSystem::pSFXGroup), c.mSFX);
    }

    // What plays in a group is heard at that group's volume times the master's.
    for (float* volume : Volumes())
        *volume = 1.0f;
    GameEngine::mUserVoiceVolume = 0.5f;
    GameEngine::mMixMaster = 0.5f;
    // Reverb 0 ("Off") keeps the wet path silent, so the rendered output can be compared with the
    // dry samples.
    GameEngine::mSceneReverb = 0;
    SoundSystem::Update();
    mMemory->AddFile("tone.wav", zqtest::MemoryFileSysScope::ReadFixture("audio/tone.wav"));
    std::string wav = zqtest::MemoryFileSysScope::ReadFixture("audio/tone.wav");
    SoundChannelHandle channel = 0;
    SoundDeviceAL::PlaySound(Data("tone.wav")->GetFMODSound(), true, &channel);
    SoundDeviceAL::SetChannelGroup(channel, SoundSystem::pVoiceGroup);
    SoundDeviceAL::SetPaused(channel, false);
    std::vector<float> out = Render(3000);
    // Each rendered frame must equal the fixture's 16-bit sample at offset 44 + 2i, scaled to ±1
    // and multiplied by voice 0.5 × master 0.5 = 0.25, within 2e-6.
    for (size_t i = 0; i < out.size(); ++i) {
        int16_t s = 0;
        std::memcpy(&s, wav.data() + 44 + i * 2, 2);
        ASSERT_NEAR(out[i], float(s) / 32768.0f * 0.25f, 2e-6f) << i;
    }
}

TEST_F(SoundSystemTest, SceneReverbPresetIsAppliedEachFrame)
{
    AddFixture("short.wav", "short.wav");
    GameEngine::mSceneReverb = 0;
    SoundSystem::Update();
    // With preset 0 the tail must be exactly zero, not merely small.
    EXPECT_EQ(TailEnergy(), 0.0) << "\"Off\" has no reverb";
    // Index 26 is "Psychotic", the table's last entry, as the preset test below checks.
    GameEngine::mSceneReverb = 26;
    SoundSystem::Update();
    double psychotic = TailEnergy();
    EXPECT_GT(psychotic, 1e-4);
    // A number outside the table is ignored: the preset in force stays.
    for (int outside : {27, -1, 1000}) {
        GameEngine::mSceneReverb = outside;
        SoundSystem::Update();
        EXPECT_NEAR(TailEnergy(), psychotic, psychotic * 0.05) << outside;
    }
    GameEngine::mSceneReverb = 0;
    SoundSystem::Update();
    EXPECT_EQ(TailEnergy(), 0.0);
}

TEST(SoundReverbPresetTest, TableIsOffThenTheStandardPresetsInOrder)
{
    // Twenty-seven entries: "Off" at index 0, followed by 26 named presets.
    ASSERT_EQ(SoundReverbPreset::kPresetCount, 27);
    const char* const names[] = {"Off",
                                 "Generic",
                                 "Padded Cell",
                                 "Room",
                                 "Bathroom",
                                 "Living Room",
                                 "Stone Room",
                                 "Auditorium",
                                 "Concert Hall",
                                 "Cave",
                                 "Arena",
                                 "Hangar",
                                 "Carpeted Hallway",
                                 "Hallway",
                                 "Stone Corridor",
                                 "Alley",
                                 "Forest",
                                 "City",
                                 "Mountains",
                                 "Quarry",
                                 "Plain",
                                 "Parking Lot",
                                 "Sewer Pipe",
                                 "Underwater",
                                 "Drugged",
                                 "Dizzy",
                                 "Psychotic"};
    for (int i = 0; i < 27; ++i)
        EXPECT_STREQ(SoundReverbPreset::msPresets[i].mName, names[i]);
    // Values straight from the platform's preset list, by field.
    const EFXEAXREVERBPROPERTIES generic = EFX_REVERB_PRESET_GENERIC;
    const EFXEAXREVERBPROPERTIES psychotic = EFX_REVERB_PRESET_PSYCHOTIC;
    EXPECT_EQ(SoundReverbPreset::msPresets[1].mProperties.mDecayTime, generic.flDecayTime);
    EXPECT_EQ(SoundReverbPreset::msPresets[1].mProperties.mGain, generic.flGain);
    EXPECT_EQ(SoundReverbPreset::msPresets[26].mProperties.mModulationDepth, psychotic.flModulationDepth);
    EXPECT_EQ(SoundReverbPreset::msPresets[26].mProperties.mDecayHFLimit, psychotic.iDecayHFLimit);
    static_assert(sizeof(SoundReverbProperties) == sizeof(EFXEAXREVERBPROPERTIES));
    EXPECT_EQ(SoundReverbPreset::msPresets[0].mProperties.mGain, 0.0f) << "Off sends nothing";
}

TEST_F(SoundSystemTest, PoolExhaustionForcesOneMemoryManagement)
{
    AddFixture("a.wav", "short.wav");
    AddFixture("b.wav", "short.wav");
    SoundData* idle = Data("a.wav");
    SoundData* playing = Data("b.wav");
    ASSERT_NE(idle->GetFMODSound(), nullptr);
    ASSERT_NE(playing->GetFMODSound(), nullptr);
    ASSERT_TRUE(playing->AddSoundChannel(false));
    EXPECT_FALSE(SoundSystem::sbOutOfMemory);

    zqtest::AudioRecordingPlatform platform;
    Platform* const savedPlatform = Platform::smInstance;
    Platform::smInstance = &platform;
    // Twice the pool's size can never fit. The recording platform is installed only around this
    // call, so the message count covers this failure alone.
    void* block = SoundSystem::SoundAlloc(SoundSystem::kPoolSize * 2);
    Platform::smInstance = savedPlatform;
    EXPECT_EQ(block, nullptr);
    EXPECT_TRUE(SoundSystem::sbOutOfMemory);
    // The out-of-memory message must be printed exactly once for this failure.
    EXPECT_EQ(platform.Count("The sound device has run out of memory!\n"), 1);
    void* kept = SoundSystem::SoundAlloc(64);
    // A failed realloc returns null but leaves the original block allocated, which is why it is
    // still measured and freed afterwards.
    EXPECT_EQ(SoundSystem::SoundRealloc(kept, SoundSystem::kPoolSize * 2), nullptr);
    EXPECT_EQ(tlsf_block_size(kept) >= 64, true) << "a failed realloc keeps the block";
    SoundSystem::SoundFree(kept);

    // The frame after the exhaustion runs the forced management: the idle data closes, the playing
    // one stays open, and the flag clears.
    SoundSystem::Update();
    EXPECT_EQ(idle->mpImpl, nullptr) << "forced: every unplayed sound data closes";
    EXPECT_NE(playing->mpImpl, nullptr) << "a playing one never does";
    EXPECT_FALSE(SoundSystem::sbOutOfMemory);
    // The closed data reopens on demand.
    ASSERT_NE(idle->GetFMODSound(), nullptr);
    // The next frame's management is unforced, so the reopened idle data survives it.
    SoundSystem::Update();
    EXPECT_NE(idle->mpImpl, nullptr) << "the next frame is unforced again";
    playing->RemoveSoundChannel(false);
}

TEST_F(SoundSystemTest, FileCallbacksReadTheEngineFileSystem)
{
    AddFixture("tone.wav", "tone.wav");
    unsigned size = 0;
    // The handle is preset to a non-null value so the test can see that a failed open writes null
    // into it.
    void* handle = reinterpret_cast<void*>(1);
    EXPECT_EQ(SoundSystem::SoundFileOpen("missing.wav", &size, &handle, nullptr), kSoundErrFileNotFound);
    EXPECT_EQ(handle, nullptr);
    ASSERT_EQ(SoundSystem::SoundFileOpen("tone.wav", &size, &handle, nullptr), kSoundOK);
    EXPECT_EQ(size, 13274u);
    char bytes[8] = {};
    unsigned got = 0;
    // Seeking to byte 8 and reading 4 bytes must return "WAVE".
    EXPECT_EQ(SoundSystem::SoundFileSeek(handle, 8, nullptr), kSoundOK);
    EXPECT_EQ(SoundSystem::SoundFileRead(handle, bytes, 4, &got, nullptr), kSoundOK);
    EXPECT_EQ(std::string(bytes, 4), "WAVE");
    // Two bytes before the end, a read of 8 must return those 2 bytes together with the
    // end-of-file status rather than failing outright.
    SoundSystem::SoundFileSeek(handle, size - 2, nullptr);
    EXPECT_EQ(SoundSystem::SoundFileRead(handle, bytes, 8, &got, nullptr), kSoundErrFileEOF);
    EXPECT_EQ(got, 2u);
    EXPECT_EQ(SoundSystem::SoundFileClose(handle, nullptr), kSoundOK);
    // A null handle is ignored.
    EXPECT_EQ(SoundSystem::SoundFileRead(nullptr, bytes, 4, &got, nullptr), kSoundOK);
    EXPECT_EQ(SoundSystem::SoundFileSeek(nullptr, 0, nullptr), kSoundOK);
    EXPECT_EQ(SoundSystem::SoundFileClose(nullptr, nullptr), kSoundOK);
}

TEST_F(SoundSystemTest, MuteSilencesTheMasterGroup)
{
    AddFixture("tone.wav", "tone.wav");
    // Update runs once first so the group volumes are applied before the tone plays.
    SoundSystem::Update();
    SoundChannelHandle channel = 0;
    SoundDeviceAL::PlaySound(Data("tone.wav")->GetFMODSound(), false, &channel);
    // Mute is set before any frame is rendered, so every one of the 4096 frames must be exactly
    // zero.
    SoundSystem::Mute(true);
    std::vector<float> out = Render(4096);
    for (size_t i = 0; i < out.size(); ++i)
        ASSERT_EQ(out[i], 0.0f) << i;
    SoundSystem::Mute(false);
    out = Render(4096);
    double energy = 0.0;
    // Only frames from 2048 onward are summed; after unmuting, their squares must total more than
    // 1.0.
    for (size_t i = 2048; i < out.size(); ++i)
        energy += double(out[i]) * double(out[i]);
    EXPECT_GT(energy, 1.0);
}

// This test has no fixture: it makes its own memory and cache scopes and sets the device config by
// hand.
TEST(SoundSystemLifeTest, ShutdownReleasesEverythingAndMuteBeforeStartIsNothing)
{
    zqtest::MemoryCacheScope memory;
    zqtest::CacheDefaultsScope defaults;
    // Before Initialize, Mute must do nothing and Update must return 0.
    SoundSystem::Mute(true);
    EXPECT_EQ(SoundSystem::Update(), 0);
    SoundSystem::smDeviceConfig.mbForceLoopback = true;
    SoundSystem::smDeviceConfig.mbLoopbackRenderInUpdate = false;
    memory.AddFile("tone.wav", zqtest::MemoryFileSysScope::ReadFixture("audio/tone.wav"));
    ASSERT_TRUE(SoundSystem::Initialize());
    {
        Handle<SoundData> handle(String("tone.wav"));
        ASSERT_NE(handle->GetFMODSound(), nullptr);
        // Shutdown runs while the handle still holds the data, so the data outlives the device it
        // opened on.
        SoundSystem::Shutdown();
        EXPECT_FALSE(SoundSystem::IsStarted());
        EXPECT_EQ(SoundSystem::pSoundMem, nullptr);
        EXPECT_FALSE(SoundDeviceAL::IsOpen());
        // The data's impl object survives the shutdown, but its device sound pointer is cleared.
        EXPECT_EQ(handle->mpImpl->mpSound, nullptr) << "the device sound went with the device";
    }
    // The config is reset by hand, as the fixture's TearDown would do, so that later tests start
    // from defaults.
    SoundSystem::smDeviceConfig = SoundDeviceConfig();
}

}  // namespace
