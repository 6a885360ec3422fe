// The sound device on OpenAL Soft's loopback device (mono, float, limiter off): what it renders is
// read back and compared with the sounds' own samples. Debian's OpenAL Soft renders a 16-bit
// sample s at gain 1 as exactly s / 32768, and ramps a gain change within 2,048 samples.

#include "Platforms/Linux/SoundDeviceAL.h"

#include "support/ChildProcess.h"
#include "support/PlantedFiles.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

// Rate of the loopback device and of every raw sound. Lengths and positions are in milliseconds,
// so 1000 ms is 22050 frames.
const int kRate = 22050;
// Frames a gain change needs to settle. The tests skip this many frames after a change, or after a
// start inside a buffer, before comparing.
const int kRamp = 2048;

// The files the device reads: bytes by name.
std::map<std::string, std::vector<char>> sFiles;
// Handles currently open. TearDown requires 0 after Close, which shows each file opened was
// closed.
int sOpenFiles = 0;

// One open handle: the bytes it reads from, and its read offset into them.
struct OpenFile {
    const std::vector<char>* mpBytes;
    unsigned mPos;
};

// Looks the name up in sFiles, reports its size and a new handle, and counts it open. A name not
// in the map is reported as not found.
int TestOpen(const char* name, unsigned* size, void** handle, void**)
{
    auto it = sFiles.find(name);
    if (it == sFiles.end())
        return kSoundErrFileNotFound;
    *size = unsigned(it->second.size());
    *handle = new OpenFile{&it->second, 0};
    ++sOpenFiles;
    return kSoundOK;
}

int TestClose(void* handle, void*)
{
    delete static_cast<OpenFile*>(handle);
    --sOpenFiles;
    return kSoundOK;
}

// Copies up to the requested bytes from the offset. A short read sets *read to what was copied and
// returns EOF: 10 bytes left and 16 asked gives 10 and kSoundErrFileEOF.
int TestRead(void* handle, void* buffer, unsigned bytes, unsigned* read, void*)
{
    OpenFile& file = *static_cast<OpenFile*>(handle);
    unsigned left = unsigned(file.mpBytes->size()) - file.mPos;
    unsigned n = bytes < left ? bytes : left;
    std::copy(file.mpBytes->begin() + file.mPos, file.mpBytes->begin() + file.mPos + n, static_cast<char*>(buffer));
    file.mPos += n;
    *read = n;
    return n == bytes ? kSoundOK : kSoundErrFileEOF;
}

// A seek past the end is clamped to the end, so the next read copies nothing and reports EOF.
int TestSeek(void* handle, unsigned position, void*)
{
    OpenFile& file = *static_cast<OpenFile*>(handle);
    file.mPos = position < file.mpBytes->size() ? position : unsigned(file.mpBytes->size());
    return kSoundOK;
}

// Reads a fixture from ZQ_TEST_DATA_DIR/audio. A missing file yields an empty vector.
std::vector<char> ReadData(const char* name)
{
    std::ifstream in(std::string(ZQ_TEST_DATA_DIR) + "/audio/" + name, std::ios::binary);
    return std::vector<char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Headless 16-bit mono PCM: a ramp that never repeats within 30000 samples, so an offset shows.
std::vector<int16_t> MakePCM(int frames)
{
    std::vector<int16_t> pcm(size_t(frames), 0);
    for (int i = 0; i < frames; ++i)
        pcm[size_t(i)] = int16_t((i * 7919) % 30001 - 15000);
    return pcm;
}

// The samples' bytes in memory order, two per sample, as kSoundModeRawPCM16 reads them.
std::vector<char> Bytes(const std::vector<int16_t>& pcm)
{
    const char* at = reinterpret_cast<const char*>(pcm.data());
    return std::vector<char>(at, at + pcm.size() * 2);
}

// One channel callback's channel, callback type and first command.
struct CallbackRecord {
    SoundChannelHandle mChannel;
    int mType;
    int mCommand;
};
std::vector<CallbackRecord> sCallbacks;

// Records each callback and returns 0. The second command is not kept.
int RecordCallback(SoundChannelHandle channel, int type, int command1, int)
{
    sCallbacks.push_back({channel, type, command1});
    return 0;
}

class SoundDeviceTest : public testing::Test {
protected:
    // File callbacks are set before Open so the device reads sFiles. Mono loopback at kRate with
    // no rendering in Update means each test decides exactly which frames are produced, through
    // RenderLoopback.
    void SetUp() override
    {
        sFiles.clear();
        sCallbacks.clear();
        SoundFileCallbacks files;
        files.mpOpen = TestOpen;
        files.mpClose = TestClose;
        files.mpRead = TestRead;
        files.mpSeek = TestSeek;
        SoundDeviceAL::SetFileCallbacks(files);
        SoundDeviceConfig config;
        config.mbForceLoopback = true;
        config.mLoopbackRate = kRate;
        config.mLoopbackChannels = 1;
        config.mbLoopbackRenderInUpdate = false;
        ASSERT_TRUE(SoundDeviceAL::Open(config));
        ASSERT_TRUE(SoundDeviceAL::IsLoopback());
    }

    // After Close, every file must be closed and the layer must report no memory held.
    void TearDown() override
    {
        SoundDeviceAL::Close();
        EXPECT_EQ(sOpenFiles, 0);
        int current = -1;
        SoundDeviceAL::GetMemoryStats(&current, nullptr);
        EXPECT_EQ(current, 0) << "the layer holds memory after Close";
    }

    // Pulls the given number of mono float frames from the loopback device.
    std::vector<float> Render(int frames)
    {
        std::vector<float> out(size_t(frames), 0.0f);
        EXPECT_TRUE(SoundDeviceAL::RenderLoopback(out.data(), frames));
        return out;
    }

    // Creates a sound from raw 16-bit mono PCM at kRate. The raw flag is always added to mode. The
    // name keys sFiles, so two sounds alive at once need different names.
    SoundDeviceSound* CreateRaw(const std::vector<int16_t>& pcm, unsigned mode = 0, const char* name = "raw.pcm")
    {
        sFiles[name] = Bytes(pcm);
        SoundCreateInfo info;
        info.mChannels = 1;
        info.mDefaultFrequency = kRate;
        SoundDeviceSound* sound = nullptr;
        EXPECT_EQ(SoundDeviceAL::CreateSound(name, mode | kSoundModeRawPCM16, &info, &sound), kSoundOK);
        return sound;
    }
};

// The rendered samples equal the sound's from `first` on, scaled by gain.
void ExpectSamples(const std::vector<float>& out, size_t from, const std::vector<int16_t>& pcm, size_t first,
                   float gain, size_t count)
{
    // The sound index wraps with %, so a looping sound's comparison continues from its start. With
    // 3000 samples, first 0 and i 6500, it compares pcm[500].
    for (size_t i = 0; i < count; ++i) {
        size_t at = (first + i) % pcm.size();
        // The tolerance of 2e-6 is far below one 16-bit step (1/32768, about 3.05e-5), so this is
        // an exact match of the scaled sample.
        ASSERT_NEAR(out[from + i], float(pcm[at]) / 32768.0f * gain, 2e-6f) << "sample " << from + i;
    }
}

TEST_F(SoundDeviceTest, ChannelGainIsChannelTimesGroupTimesMaster)
{
    struct Case {
        float mChannel, mGroup, mMaster;
        bool mbGroupMute, mbMasterMute;
        float mExpected;
    };
    // The expected gain is the product of the three volumes, and either mute gives 0. For example,
    // 0.5 × 0.5 × 0.5 = 0.125.
    const Case cases[] = {
        {1.0f, 1.0f, 1.0f, false, false, 1.0f},  {0.5f, 1.0f, 1.0f, false, false, 0.5f},
        {0.5f, 0.5f, 1.0f, false, false, 0.25f}, {0.5f, 0.5f, 0.5f, false, false, 0.125f},
        {1.0f, 0.0f, 1.0f, false, false, 0.0f},  {1.0f, 1.0f, 1.0f, true, false, 0.0f},
        {0.8f, 0.5f, 1.0f, false, true, 0.0f},
    };
    // 9192 frames cover the 2048 + 2048 + 500 rendered per case without wrapping.
    std::vector<int16_t> pcm = MakePCM(4 * kRamp + 1000);
    SoundDeviceSound* sound = CreateRaw(pcm);
    ASSERT_NE(sound, nullptr);
    ASSERT_EQ(SoundDeviceAL::SetSoundLoopCount(sound, -1), kSoundOK);
    int group = 0;
    ASSERT_EQ(SoundDeviceAL::CreateGroup("sfx", &group), kSoundOK);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.mChannel << " x " << c.mGroup << " x " << c.mMaster);
        // Master and group are set before PlaySound, so the new source starts at its final gain
        // and nothing ramps in the first frames.
        SoundDeviceAL::SetGroupVolume(SoundDeviceAL::kMasterGroup, c.mMaster);
        SoundDeviceAL::SetGroupMute(SoundDeviceAL::kMasterGroup, c.mbMasterMute);
        SoundDeviceAL::SetGroupVolume(group, c.mGroup);
        SoundDeviceAL::SetGroupMute(group, c.mbGroupMute);
        SoundChannelHandle channel = 0;
        // Started paused, so group and volume are in place before any frame renders.
        ASSERT_EQ(SoundDeviceAL::PlaySound(sound, true, &channel), kSoundOK);
        ASSERT_EQ(SoundDeviceAL::SetChannelGroup(channel, group), kSoundOK);
        ASSERT_EQ(SoundDeviceAL::SetVolume(channel, c.mChannel), kSoundOK);
        ASSERT_EQ(SoundDeviceAL::SetPaused(channel, false), kSoundOK);
        // A new source starts at its gain; a change afterwards ramps within 2,048 samples.
        std::vector<float> out = Render(kRamp);
        ExpectSamples(out, 0, pcm, 0, c.mExpected, kRamp);
        float volume = 0.0f;
        EXPECT_EQ(SoundDeviceAL::GetVolume(channel, &volume), kSoundOK);
        // GetVolume returns the channel's own volume, not the product with group and master.
        EXPECT_EQ(volume, c.mChannel);
        SoundDeviceAL::SetVolume(channel, c.mChannel * 0.5f);
        // These kRamp frames hold the ramp to the halved gain and are not checked. The next 500
        // start at sound frame 2 × 2048 = 4096.
        Render(kRamp);
        out = Render(500);
        ExpectSamples(out, 0, pcm, 2 * kRamp, c.mExpected * 0.5f, 500);
        EXPECT_EQ(SoundDeviceAL::Stop(channel), kSoundOK);
    }
    SoundDeviceAL::ReleaseSound(sound);
}

TEST_F(SoundDeviceTest, PositionFrequencyAndPauseOfSamplesAndStreams)
{
    // 22050 frames make 1 s, so the length reads 1000 ms. A stream needs several refills to play
    // it.
    std::vector<int16_t> pcm = MakePCM(kRate);  // 1 s: a stream refills several times
    for (unsigned mode : {0u, kSoundModeStream}) {
        SCOPED_TRACE(mode ? "stream" : "sample");
        SoundDeviceSound* sound = CreateRaw(pcm, mode);
        ASSERT_NE(sound, nullptr);
        EXPECT_EQ(SoundDeviceAL::IsStream(sound), mode != 0);
        unsigned length = 0;
        SoundDeviceAL::GetSoundLength(sound, &length);
        EXPECT_EQ(length, 1000u);
        float frequency = 0.0f;
        SoundDeviceAL::GetSoundDefaults(sound, &frequency);
        EXPECT_EQ(frequency, float(kRate));

        SoundChannelHandle channel = 0;
        ASSERT_EQ(SoundDeviceAL::PlaySound(sound, true, &channel), kSoundOK);
        // Paused: silence, and the position stays.
        std::vector<float> out = Render(1000);
        for (float s : out)
            ASSERT_EQ(s, 0.0f);
        // 500 ms at 22050 Hz is frame 11025.
        ASSERT_EQ(SoundDeviceAL::SetPosition(channel, 500), kSoundOK);  // frame 11025
        SoundDeviceAL::SetPaused(channel, false);
        // A sample source started inside its buffer fades in over the ramp.
        out = Render(kRamp + 8000);
        // After the kRamp fade-in frames, the output is the sound from frame 11025 + 2048 = 13073
        // on.
        ExpectSamples(out, kRamp, pcm, kRate / 2 + kRamp, 1.0f, 8000);
        unsigned position = 0;
        SoundDeviceAL::GetPosition(channel, &position);
        // (11025 + 2048 + 8000) × 1000 / 22050 = 21073000 / 22050, which is 955 ms after integer
        // division.
        EXPECT_EQ(position, unsigned((kRate / 2 + kRamp + 8000) * 1000 / kRate));
        // 1000 ms is the full length, which SetPosition rejects.
        EXPECT_EQ(SoundDeviceAL::SetPosition(channel, 1000), kSoundErrInvalidParam) << "past the end";

        // Half the frequency: every output sample lies between two neighbours of the sound.
        SoundDeviceAL::SetPosition(channel, 0);
        // At half the frequency, 2000 output frames use 1000 sound frames: 1000 × 1000 / 22050 is
        // about 45 ms.
        SoundDeviceAL::SetFrequency(channel, kRate * 0.5f);
        out = Render(2000);
        SoundDeviceAL::GetPosition(channel, &position);
        EXPECT_NEAR(double(position), 1000.0 * 1000 / kRate, 1.0) << "half the frames consumed";
        SoundDeviceAL::Stop(channel);
        SoundDeviceAL::ReleaseSound(sound);
    }
}

TEST_F(SoundDeviceTest, EndCallbackComesFromUpdateAndLoopsWrap)
{
    std::vector<int16_t> pcm = MakePCM(3000);
    for (unsigned mode : {0u, kSoundModeStream}) {
        SCOPED_TRACE(mode ? "stream" : "sample");
        sCallbacks.clear();
        SoundDeviceSound* sound = CreateRaw(pcm, mode);
        ASSERT_NE(sound, nullptr);
        SoundChannelHandle once = 0;
        // Started unpaused with no loop count, so 3000 frames of sound are followed by silence.
        ASSERT_EQ(SoundDeviceAL::PlaySound(sound, false, &once), kSoundOK);
        SoundDeviceAL::SetCallback(once, RecordCallback);
        std::vector<float> out = Render(4000);
        ExpectSamples(out, 0, pcm, 0, 1.0f, 3000);
        for (size_t i = 3000; i < out.size(); ++i)
            ASSERT_EQ(out[i], 0.0f);
        // Rendering never calls back. The end is noticed and reported only inside Update.
        EXPECT_TRUE(sCallbacks.empty()) << "callbacks come only from Update";
        bool playing = false;
        EXPECT_EQ(SoundDeviceAL::IsPlaying(once, &playing), kSoundOK);
        // Update reports the end as type 0 and then frees the channel, after which its handle is
        // invalid.
        SoundDeviceAL::Update(0.0f);
        ASSERT_EQ(sCallbacks.size(), 1u);
        EXPECT_EQ(sCallbacks[0].mChannel, once);
        EXPECT_EQ(sCallbacks[0].mType, 0);
        EXPECT_EQ(SoundDeviceAL::IsPlaying(once, &playing), kSoundErrInvalidHandle) << "an ended channel is gone";

        SoundChannelHandle looping = 0;
        ASSERT_EQ(SoundDeviceAL::PlaySound(sound, false, &looping), kSoundOK);
        // The new handle differs from the ended one, so the stale handle cannot reach the new
        // channel.
        EXPECT_NE(looping, once);
        SoundDeviceAL::SetLoopCount(looping, -1);
        SoundDeviceAL::SetCallback(looping, RecordCallback);
        // With a 3000-frame sound, 7000 frames wrap twice, and ExpectSamples' modulo follows the
        // wrap.
        out = Render(7000);
        ExpectSamples(out, 0, pcm, 0, 1.0f, 7000);
        SoundDeviceAL::Update(0.0f);
        // Still one callback: a looping channel has not ended, so nothing new is reported.
        EXPECT_EQ(sCallbacks.size(), 1u);
        EXPECT_EQ(SoundDeviceAL::IsPlaying(looping, &playing), kSoundOK);
        EXPECT_TRUE(playing);
        SoundDeviceAL::ReleaseSound(sound);
        // Releasing the sound ended the looping channel too, so its handle is no longer valid.
        EXPECT_EQ(SoundDeviceAL::Stop(looping), kSoundErrInvalidHandle) << "releasing a sound ends its channels";
    }
}

TEST_F(SoundDeviceTest, TheLeastAudibleChannelsTurnVirtual)
{
    std::vector<int16_t> pcm = MakePCM(5000);
    SoundDeviceSound* sound = CreateRaw(pcm);
    SoundDeviceAL::SetSoundLoopCount(sound, -1);
    std::vector<SoundChannelHandle> channels;
    // Two more channels than sources, all paused, so the last two start without a source.
    for (int i = 0; i < SoundDeviceAL::kSourceCount + 2; ++i) {
        SoundChannelHandle channel = 0;
        ASSERT_EQ(SoundDeviceAL::PlaySound(sound, true, &channel), kSoundOK);
        SoundDeviceAL::SetCallback(channel, RecordCallback);
        channels.push_back(channel);
    }
    // Channels 0 .. 23 took the free sources; 24 and 25 wait. The quietest two lose out.
    EXPECT_TRUE(SoundDeviceAL::HasSource(channels[0]));
    EXPECT_FALSE(SoundDeviceAL::HasSource(channels[24]));
    // The others stay at volume 1. Channel 3 at 0.1 and channel 24 at 0.2 are the least audible,
    // and channel 25 at 0.9 outranks both.
    SoundDeviceAL::SetVolume(channels[3], 0.1f);
    SoundDeviceAL::SetVolume(channels[24], 0.2f);
    SoundDeviceAL::SetVolume(channels[25], 0.9f);
    // Update ranks the channels and gives the sources to the most audible. Channel 3 loses its
    // source to 25, 24 stays without one, and each is reported once.
    SoundDeviceAL::Update(0.0f);
    ASSERT_EQ(sCallbacks.size(), 2u);
    std::vector<SoundChannelHandle> virtuals = {sCallbacks[0].mChannel, sCallbacks[1].mChannel};
    std::sort(virtuals.begin(), virtuals.end());
    std::vector<SoundChannelHandle> expected = {channels[3], channels[24]};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(virtuals, expected);
    for (const CallbackRecord& record : sCallbacks) {
        // Type 1 with command 1 is how a channel turning virtual is reported here; an end was type
        // 0.
        EXPECT_EQ(record.mType, 1);
        EXPECT_EQ(record.mCommand, 1);
    }
    EXPECT_TRUE(SoundDeviceAL::HasSource(channels[25]));
    EXPECT_FALSE(SoundDeviceAL::HasSource(channels[3]));
    bool playing = false;
    EXPECT_EQ(SoundDeviceAL::IsPlaying(channels[3], &playing), kSoundOK);
    EXPECT_TRUE(playing) << "a virtual channel lives on until stopped";
    // A channel stopped frees its source for the next one without anyone turning virtual.
    sCallbacks.clear();
    // Of the three stopped, only channel 0 held a source. Its source goes to the next channel, and
    // 24 sources again cover every live channel, so Update reports nothing.
    SoundDeviceAL::Stop(channels[3]);
    SoundDeviceAL::Stop(channels[24]);
    SoundDeviceAL::Stop(channels[0]);
    SoundChannelHandle next = 0;
    SoundDeviceAL::PlaySound(sound, true, &next);
    EXPECT_TRUE(SoundDeviceAL::HasSource(next));
    SoundDeviceAL::Update(0.0f);
    EXPECT_TRUE(sCallbacks.empty());
    SoundDeviceAL::ReleaseSound(sound);
}

// Energy of what follows the dry sound: the reverb's tail.
double TailEnergy(SoundDeviceSound* sound, int roomLevel, const SoundReverbProperties& preset, int frames)
{
    // The preset applies to the whole device. The room level applies only to this channel's send.
    SoundDeviceAL::SetReverbProperties(preset);
    SoundChannelHandle channel = 0;
    SoundDeviceAL::PlaySound(sound, true, &channel);
    SoundDeviceAL::SetReverbRoomLevel(channel, roomLevel);
    SoundDeviceAL::SetPaused(channel, false);
    std::vector<float> out(size_t(frames), 0.0f);
    SoundDeviceAL::RenderLoopback(out.data(), frames);
    double energy = 0.0;
    // Skips the first 4000 frames, where the 4000-frame dry sound plays, so only the reverb's tail
    // is summed.
    for (size_t i = 4000; i < out.size(); ++i)
        energy += double(out[i]) * double(out[i]);
    // Let the tail die before the next case.
    std::vector<float> rest(size_t(kRate) * 4);
    SoundDeviceAL::RenderLoopback(rest.data(), int(rest.size()));
    return energy;
}

TEST_F(SoundDeviceTest, ReverbSendFollowsTheRoomLevel)
{
    std::vector<int16_t> pcm = MakePCM(4000);
    SoundDeviceSound* sound = CreateRaw(pcm);
    // A hall with a long tail.
    SoundReverbProperties hall = {1.0f,    1.0f,  0.3162f,   0.5623f, 1.0f,   3.92f,     0.7f,  1.0f,
                                  0.2427f, 0.02f, {0, 0, 0}, 0.8913f, 0.029f, {0, 0, 0}, 0.25f, 0.0f,
                                  0.25f,   0.0f,  0.9943f,   5000.0f, 250.0f, 0.0f,      1};
    SoundReverbProperties off = hall;
    // The same hall with its gain at 0, so the preset itself gives no reverb.
    off.mGain = 0.0f;
    double full = TailEnergy(sound, 0, hall, kRate);
    // A room level of -2000 gives a send gain of 0.1, and the energy scales with its square, 0.01.
    // At -10000 the send is 1e-5, or 1e-10 of the energy.
    double tenth = TailEnergy(sound, -2000, hall, kRate);  // send gain 0.1: a hundredth of the energy
    double none = TailEnergy(sound, -10000, hall, kRate);
    double offPreset = TailEnergy(sound, 0, off, kRate);
    EXPECT_GT(full, 1e-3);
    // The ratio must be 0.01 ± 0.002, the square of the 0.1 send gain.
    EXPECT_NEAR(tenth / full, 0.01, 0.002);
    // What is left of the previous case's tail is far below any sound.
    EXPECT_LT(none, full * 1e-6);
    EXPECT_LT(offPreset, full * 1e-6);
    SoundDeviceAL::ReleaseSound(sound);
}

TEST_F(SoundDeviceTest, DecodesTheOutsideToolsFormats)
{
    // tone.wav is the reference: sox wrote its samples; the lossless forms give them back exactly.
    std::vector<char> wav = ReadData("tone.wav");
    ASSERT_GT(wav.size(), 44u);
    // The samples are taken to begin right after a 44-byte header, as the reference's layout.
    std::vector<int16_t> reference((wav.size() - 44) / 2);
    std::memcpy(reference.data(), wav.data() + 44, reference.size() * 2);
    // The lossy ones against the outside decoders' readings (oggdec, mpg123), aligned by the best
    // offset: the decoders may start at different points of the coder's delay. Ogg Vorbis is equal
    // sample for sample; libsndfile rounds the MPEG decoder's floats itself, one step from mpg123's.
    auto pcmOf = [](const char* name) {
        std::vector<char> bytes = ReadData(name);
        std::vector<int16_t> pcm((bytes.size() - 44) / 2);
        std::memcpy(pcm.data(), bytes.data() + 44, pcm.size() * 2);
        return pcm;
    };
    struct Case {
        const char* mName;
        bool mbExact;
        int mChannels;
        const char* mReference;
        float mSteps;  // how far from the reference a sample may lie, in 16-bit steps
    };
    // Lossless files must equal tone.wav exactly. Lossy ones are matched against a reference
    // decoding within mSteps. stereo.wav is checked only for having energy.
    const Case cases[] = {{"tone.wav", true, 1, nullptr, 0.0f},
                          {"tone.aif", true, 1, nullptr, 0.0f},
                          {"tone.flac", true, 1, nullptr, 0.0f},
                          {"tone.ogg", false, 1, "tone_ogg_ref.wav", 0.0f},
                          {"tone.mp3", false, 1, "tone_mp3_ref.wav", 1.0f},
                          {"stereo.wav", false, 2, nullptr, 0.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mName);
        sFiles[c.mName] = ReadData(c.mName);
        for (unsigned mode : {0u, kSoundModeStream}) {
            SoundDeviceSound* sound = nullptr;
            // A null info lets the device take the channels and rate from the file itself.
            ASSERT_EQ(SoundDeviceAL::CreateSound(c.mName, mode, nullptr, &sound), kSoundOK);
            float frequency = 0.0f;
            SoundDeviceAL::GetSoundDefaults(sound, &frequency);
            EXPECT_EQ(frequency, float(kRate));
            unsigned length = 0;
            SoundDeviceAL::GetSoundLength(sound, &length);
            if (c.mbExact) {
                // 300 ms is 6615 frames at 22050 Hz.
                EXPECT_EQ(length, 300u);
            } else if (c.mChannels == 1) {
                EXPECT_GE(length, 300u);  // the lossy coders pad a little
                EXPECT_LE(length, 400u);
            }
            SoundChannelHandle channel = 0;
            SoundDeviceAL::PlaySound(sound, false, &channel);
            // Renders exactly as many frames as the reference holds, for every case.
            std::vector<float> out = Render(int(reference.size()));
            if (c.mbExact) {
                ExpectSamples(out, 0, reference, 0, 1.0f, reference.size());
            } else if (c.mReference) {
                std::vector<int16_t> theirs = pcmOf(c.mReference);
                int match = -10000;
                // Tries offsets from -2000 to 2000 and keeps the first where more than 4000
                // samples overlap and every one lies within mSteps steps. -10000 means none was
                // found.
                for (int offset = -2000; offset <= 2000 && match == -10000; ++offset) {
                    size_t same = 0, compared = 0;
                    for (size_t i = 0; i < out.size(); ++i) {
                        long j = long(i) + offset;
                        if (j < 0 || j >= long(theirs.size()))
                            continue;
                        ++compared;
                        // Adding the bool counts each sample that lies within the tolerance.
                        same += std::fabs(out[i] - float(theirs[size_t(j)]) / 32768.0f) <= c.mSteps / 32768.0f;
                    }
                    if (compared > 4000 && same == compared)
                        match = offset;
                }
                EXPECT_NE(match, -10000) << "no alignment makes the decodings equal";
            } else {
                double energy = 0.0;
                for (float s : out)
                    energy += double(s) * double(s);
                EXPECT_GT(energy / double(out.size()), 0.01) << "a -6 dB sine has a mean square near 0.06";
            }
            SoundDeviceAL::ReleaseSound(sound);
        }
    }
}

TEST_F(SoundDeviceTest, BadFilesFailWithoutSound)
{
    struct Case {
        const char* mName;
        int mResult;
    };
    const Case cases[] = {{"missing.wav", kSoundErrFileNotFound},
                          {"truncated.wav", kSoundErrFormat},
                          {"badfmt.wav", kSoundErrFormat},
                          {"noise.wav", kSoundErrFormat}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mName);
        // missing.wav is never put in sFiles, so TestOpen reports it as not found.
        if (std::string(c.mName) != "missing.wav")
            sFiles[c.mName] = ReadData(c.mName);
        for (unsigned mode : {0u, kSoundModeStream}) {
            // A non-null start value shows that a failing CreateSound sets the out-pointer to
            // null.
            SoundDeviceSound* sound = reinterpret_cast<SoundDeviceSound*>(1);
            EXPECT_EQ(SoundDeviceAL::CreateSound(c.mName, mode, nullptr, &sound), c.mResult);
            EXPECT_EQ(sound, nullptr);
        }
    }
    // Raw PCM names its own format: channels and rate must make sense.
    sFiles["raw"] = {0, 1, 2, 3};
    SoundCreateInfo info;
    info.mChannels = 0;
    info.mDefaultFrequency = kRate;
    SoundDeviceSound* sound = nullptr;
    EXPECT_EQ(SoundDeviceAL::CreateSound("raw", kSoundModeRawPCM16, &info, &sound), kSoundErrFormat);
}

TEST_F(SoundDeviceTest, MemoryComesFromTheCallbacksAndPCMIsCounted)
{
    // Static so the capture-less lambdas can reach it. It holds the bytes handed out and not yet
    // freed.
    static int64_t sLive = 0;
    SoundMemoryCallbacks memory;
    memory.mpAlloc = [](size_t bytes) -> void* {
        sLive += int64_t(bytes);
        // The block is 16 bytes larger than asked. Its first size_t holds the size, and block + 2
        // skips two size_t slots, which mpFree steps back over to subtract the stored size.
        size_t* block = static_cast<size_t*>(std::malloc(bytes + 16));
        *block = bytes;
        return block + 2;
    };
    memory.mpRealloc = [](void*, size_t) -> void* { return nullptr; };
    memory.mpFree = [](void* block) {
        size_t* at = static_cast<size_t*>(block) - 2;
        sLive -= int64_t(*at);
        std::free(at);
    };
    SoundDeviceAL::SetMemoryCallbacks(memory);
    std::vector<int16_t> pcm = MakePCM(10000);
    SoundDeviceSound* sample = CreateRaw(pcm, 0, "a");
    int current = 0;
    SoundDeviceAL::GetMemoryStats(&current, nullptr);
    // 20000 is 10000 samples × 2 bytes of PCM held in OpenAL. The rest of the count is what the
    // pool has handed out.
    EXPECT_EQ(current, int(sLive) + 20000) << "the sound's record in the pool plus its PCM in OpenAL";
    SoundDeviceSound* stream = CreateRaw(pcm, kSoundModeStream, "b");
    SoundChannelHandle channel = 0;
    SoundDeviceAL::PlaySound(stream, false, &channel);
    Render(3000);
    SoundDeviceAL::GetMemoryStats(&current, nullptr);
    // After the stream plays, the count is still the pool's live bytes plus the sample's 20000.
    // Whatever the stream holds is counted only through the pool.
    EXPECT_EQ(current, int(sLive) + 20000);
    SoundDeviceAL::ReleaseSound(sample);
    SoundDeviceAL::ReleaseSound(stream);
    SoundDeviceAL::GetMemoryStats(&current, nullptr);
    EXPECT_EQ(current, 0);
    EXPECT_EQ(sLive, 0);
    // Restores empty callbacks, so nothing later calls these lambdas.
    SoundDeviceAL::SetMemoryCallbacks(SoundMemoryCallbacks());
}

TEST(SoundDeviceCaptureTest, UpdateWritesTheLoopbackOutputToAWav)
{
    std::string path = testing::TempDir() + "sound_capture_test.wav";
    std::remove(path.c_str());
    std::vector<int16_t> pcm = MakePCM(2000);
    sFiles["c"] = Bytes(pcm);
    SoundFileCallbacks files;
    files.mpOpen = TestOpen;
    files.mpClose = TestClose;
    files.mpRead = TestRead;
    files.mpSeek = TestSeek;
    SoundDeviceAL::SetFileCallbacks(files);
    SoundDeviceConfig config;
    config.mbForceLoopback = true;
    config.mLoopbackRate = kRate;
    config.mLoopbackChannels = 1;
    config.mpCapturePath = path.c_str();
    ASSERT_TRUE(SoundDeviceAL::Open(config));
    SoundCreateInfo info;
    info.mChannels = 1;
    info.mDefaultFrequency = kRate;
    SoundDeviceSound* sound = nullptr;
    ASSERT_EQ(SoundDeviceAL::CreateSound("c", kSoundModeRawPCM16, &info, &sound), kSoundOK);
    SoundChannelHandle channel = 0;
    SoundDeviceAL::PlaySound(sound, false, &channel);
    // Each update covers 1/60 s, 367.5 frames, so six updates make 2205 frames, the number of
    // samples the capture must hold.
    for (int frame = 0; frame < 6; ++frame)
        SoundDeviceAL::Update(1.0f / 60.0f);  // 6 x 367.5 frames
    SoundDeviceAL::ReleaseSound(sound);
    SoundDeviceAL::Close();

    std::ifstream in(path, std::ios::binary);
    std::vector<char> wav((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // A 44-byte header plus 2205 samples of 2 bytes.
    ASSERT_EQ(wav.size(), 44u + 2205u * 2u);
    EXPECT_EQ(std::string(wav.data(), 4), "RIFF");
    uint32_t dataBytes = 0;
    // The data chunk's size sits at byte 40 of the header.
    std::memcpy(&dataBytes, wav.data() + 40, 4);
    EXPECT_EQ(dataBytes, 2205u * 2u);
    // Only the first 2000 frames carry the sound; the last 205 follow its end.
    for (size_t i = 0; i < 2000; ++i) {
        int16_t s = 0;
        std::memcpy(&s, wav.data() + 44 + i * 2, 2);
        // A float of pcm[i]/32768 is written scaled by 32767 and rounded, within one step. For
        // example, -15000 gives -14999.54, which rounds to -15000.
        ASSERT_NEAR(s, std::lround(pcm[i] / 32768.0 * 32767.0), 1) << i;
    }
    std::remove(path.c_str());
}

// The capture's file is written through a temporary of its own beside it. Each capture runs in a
// child process, which an alarm ends should the capture block; six updates of silence.
class SoundCaptureFileTest : public testing::Test {
protected:
    void SetUp() override
    {
        std::string folder = testing::TempDir() + "zqcaptureXXXXXX";
        // mkdtemp replaces the XXXXXX in the string's own buffer, so folder names the folder it
        // made.
        ASSERT_NE(mkdtemp(folder.data()), nullptr);
        mFolder = folder + "/";
    }
    void TearDown() override
    {
        std::error_code ec;
        std::filesystem::remove_all(mFolder, ec);
    }

    // The child's wait status; `killed`: the child is killed before the device closes.
    int Capture(bool killed = false) const
    {
        const std::string path = mFolder + "cap.wav";
        // The capture runs in a child with a 20-second alarm, so a capture that blocks ends the
        // child, not the test run. The lambda's result is checked as the child's exit.
        return zqtest::RunInChild({.mAlarmSeconds = 20}, [&] {
            SoundDeviceConfig config;
            config.mbForceLoopback = true;
            config.mLoopbackRate = kRate;
            config.mLoopbackChannels = 1;
            config.mpCapturePath = path.c_str();
            // 3 marks a failed Open, apart from 1 for a capture that failed.
            if (!SoundDeviceAL::Open(config))
                return 3;
            for (int frame = 0; frame < 6; ++frame)
                SoundDeviceAL::Update(1.0f / 60.0f);
            if (killed)
                raise(SIGKILL);
            SoundDeviceAL::Close();
            return SoundDeviceAL::CaptureFailed() ? 1 : 0;
        });
    }

    // Whether the capture's file is a whole capture of the six updates (not a link to one).
    bool Captured() const
    {
        struct stat st;
        // lstat does not follow a link, so a symbolic link at cap.wav fails the check instead of
        // being read through.
        if (lstat((mFolder + "cap.wav").c_str(), &st) != 0 || !S_ISREG(st.st_mode))
            return false;
        std::ifstream in(mFolder + "cap.wav", std::ios::binary);
        std::vector<char> wav((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        uint32_t dataBytes = 0;
        if (wav.size() >= 44)
            std::memcpy(&dataBytes, wav.data() + 40, 4);
        // Same size and header checks as the capture test above: the 2205 samples of six updates.
        return wav.size() == 44u + 2205u * 2u && std::string(wav.data(), 4) == "RIFF" && dataBytes == 2205u * 2u;
    }

    std::set<std::string> Names() const
    {
        std::set<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(mFolder))
            names.insert(entry.path().filename());
        return names;
    }

    // True only for a normal exit with status 0; a signal or any other status fails.
    static bool Ended(int status) { return WIFEXITED(status) && WEXITSTATUS(status) == 0; }

    std::string mFolder;
};

// What lies at "<file>.tmp" (an older build's temporary, or something planted there) is neither
// written through nor waited on, and stays as it was; the capture is written all the same.
TEST_F(SoundCaptureFileTest, WhatLiesAtTheOldTemporaryNameIsLeftAlone)
{
    for (const zqtest::PlantedFile& planted : zqtest::PlantedFiles()) {
        SCOPED_TRACE(planted.mName);
        // The planted kind under test occupies cap.wav.tmp.
        const std::string temp = mFolder + "cap.wav.tmp";
        ASSERT_TRUE(planted.mPlace(temp));
        // Expected after the capture: what was planted plus cap.wav and nothing else, so any
        // temporary of the capture's own must be gone.
        std::set<std::string> names = Names();
        names.insert("cap.wav");
        const int status = Capture();
        EXPECT_TRUE(Ended(status)) << "wait status " << status;
        EXPECT_TRUE(planted.mIntact(temp));
        EXPECT_TRUE(Captured());
        EXPECT_EQ(Names(), names);
        // TearDown removes the whole folder, which is remade empty under the same name for the
        // next planted kind.
        TearDown();
        ASSERT_EQ(mkdir(mFolder.c_str(), 0700), 0);
    }
}

// A killed capture leaves its temporary; the next capture of the same file takes it over.
TEST_F(SoundCaptureFileTest, AKilledCapturesTemporaryGoesWithTheNextCapture)
{
    const int killed = Capture(true);
    ASSERT_TRUE(WIFSIGNALED(killed) && WTERMSIG(killed) == SIGKILL) << "wait status " << killed;
    // The killed child leaves a single entry in the folder.
    EXPECT_EQ(Names().size(), 1u) << "no temporary left";
    const int status = Capture();
    EXPECT_TRUE(Ended(status)) << "wait status " << status;
    EXPECT_TRUE(Captured());
    // The next capture of the same file takes the leftover over: only cap.wav remains.
    EXPECT_EQ(Names(), (std::set<std::string>{"cap.wav"}));
}

}  // namespace
