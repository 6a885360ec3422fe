// Voice ("vox") and header-wrapped Ogg Vorbis ("aud") files: the headers, the voice decoder
// against speexdec's decoding of the same packets, enciphered packets, spans split and jumped,
// bad headers, both kinds played through the sound data on the loopback device, and headers
// written back in front of the audio they came with, in the sound folder alone or in one that
// other users share.

#include "audio/VoiceData.h"
#include "audio/AudioData.h"
#include "audio/AudioTestHelpers.h"
#include "audio/SoundData.h"
#include "meta/description/MetaClassDescription_Typed.h"
#include "meta/ops/MetaOperationDefaults.h"
#include "resources/files/DirectoryiPhone.h"
#include "support/ChildProcess.h"

#include <pwd.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

using zqtest::AudioTest;

// The voice and a decoder of its own, as an implementation holds them.
struct Decoding {
    explicit Decoding(VoiceData* voice) : mpVoice(voice)
    {
        if (mpVoice)
            mpVoice->Initialize(mBits, mpDecoder);
    }
    ~Decoding()
    {
        if (mpVoice) {
            VoiceData::DestroyDecoder(mBits, mpDecoder);
            MetaClassDescription_Typed<VoiceData>::GetMetaClassDescription()->Delete(mpVoice);
        }
    }
    std::vector<int16_t> Read(int64_t first, int count)
    {
        std::vector<int16_t> out(size_t(count), 0x5555);
        mpVoice->GetPCMData(mBits, mpDecoder, mLast, first, reinterpret_cast<char*>(out.data()), count * 2);
        return out;
    }
    VoiceData* mpVoice;
    SpeexBits mBits = {};
    void* mpDecoder = nullptr;
    int mLast = -1;
};

class VoiceDataTest : public AudioTest {
protected:
    void SetUp() override
    {
        AudioTest::SetUp();
        for (const char* name :
             {"voice.vox", "voice_enc.vox", "short.vox", "long.vox", "bad_mode.vox", "bad_order.vox", "bad_frame.vox",
              "bad_rate.vox", "cut.vox", "bad_packet.vox", "tone.aud", "tone_long.aud", "cut.aud"})
            mMemory->AddFile(name, zqtest::MemoryFileSysScope::ReadFixture(std::string("voice/") + name));
    }

    // speexdec's samples (after the 44-byte header of its WAV).
    static std::vector<int16_t> Reference(const char* name = "voice/voice_ref.wav")
    {
        std::string wav = zqtest::MemoryFileSysScope::ReadFixture(name);
        std::vector<int16_t> samples((wav.size() - 44) / 2);
        std::memcpy(samples.data(), wav.data() + 44, samples.size() * 2);
        return samples;
    }
};

TEST_F(VoiceDataTest, HeaderAndDecodingMatchSpeexdec)
{
    Decoding voice(VoiceData::Load(String("voice.vox")));
    ASSERT_NE(voice.mpVoice, nullptr);
    EXPECT_FALSE(voice.mpVoice->mbEncrypted);
    EXPECT_EQ(voice.mpVoice->mSampleRate, 16000);
    EXPECT_EQ(voice.mpVoice->mMode, 1);
    EXPECT_EQ(voice.mpVoice->mPacketSamples, 320);
    EXPECT_EQ(voice.mpVoice->mLength, 3.0f);
    EXPECT_EQ(voice.mpVoice->GetSampleCount(), 48000);
    std::vector<int16_t> ours = voice.Read(0, 48000);

    // speexdec drops the decoder's delay at the start: align by the best offset, then every
    // sample of the overlap must be equal.
    std::vector<int16_t> reference = Reference();
    int best = -1;
    for (int offset = 0; offset <= 640 && best < 0; ++offset) {
        bool same = true;
        for (size_t i = 0; i + size_t(offset) < ours.size() && i < reference.size() && same; ++i)
            same = ours[i + size_t(offset)] == reference[i];
        if (same)
            best = offset;
    }
    ASSERT_GE(best, 0) << "no alignment makes the decodings equal";
    EXPECT_GT(reference.size(), 40000u);

    // The enciphered copy decodes to the same samples: packets 0, 64 and 128 were deciphered.
    Decoding enciphered(VoiceData::Load(String("voice_enc.vox")));
    ASSERT_NE(enciphered.mpVoice, nullptr);
    EXPECT_TRUE(enciphered.mpVoice->mbEncrypted);
    EXPECT_EQ(enciphered.Read(0, 48000), ours);
}

TEST_F(VoiceDataTest, SpansSplitOrJumpedDecodeAsOneRead)
{
    Decoding whole(VoiceData::Load(String("voice.vox")));
    ASSERT_NE(whole.mpVoice, nullptr);
    std::vector<int16_t> reference = whole.Read(0, 48000);

    // Reads of every size, each continuing the last: 4 KiB, a packet less one, a few samples.
    for (int size : {2048, 319, 7, 900}) {
        SCOPED_TRACE(size);
        Decoding split(VoiceData::Load(String("voice.vox")));
        std::vector<int16_t> joined;
        for (int64_t at = 0; at < 48000; at += size) {
            std::vector<int16_t> part = split.Read(at, size);
            joined.insert(joined.end(), part.begin(), part.end());
        }
        joined.resize(48000);
        EXPECT_TRUE(std::equal(joined.begin(), joined.end(), reference.begin()));
    }

    // A jump resets the decoder and decodes the packets of the new place: after a few packets the
    // samples follow the uninterrupted decoding closely.
    Decoding jumping(VoiceData::Load(String("voice.vox")));
    jumping.Read(0, 1000);
    std::vector<int16_t> jumped = jumping.Read(64 * 320, 3200);
    double dot = 0.0, ours = 0.0, theirs = 0.0;
    for (size_t i = 960; i < jumped.size(); ++i) {
        double a = jumped[i], b = reference[64 * 320 + i];
        dot += a * b;
        ours += a * a;
        theirs += b * b;
    }
    EXPECT_GT(dot / std::sqrt(ours * theirs), 0.9);

    // And exactly: speexdec, starting afresh on a stream rebuilt from packet 64 on, gives the same
    // samples from the jump's first one (it trims nothing: the rebuilt stream's positions are exact).
    Decoding fromJump(VoiceData::Load(String("voice.vox")));
    fromJump.Read(0, 1000);
    std::vector<int16_t> rest = fromJump.Read(64 * 320, 48000 - 64 * 320);
    std::vector<int16_t> rebuilt = Reference("voice/voice_jump_ref.wav");
    ASSERT_GE(rebuilt.size(), rest.size());
    EXPECT_TRUE(std::equal(rest.begin(), rest.end(), rebuilt.begin()));

    // Spans past the packets are zeros; a read inside one packet writes just what it asks for.
    // Packet 150 continues the sequence from packet 64, so its samples are the rebuilt stream's
    // (a new decoder's first packets would be near silence).
    EXPECT_EQ(jumping.Read(200000, 100), std::vector<int16_t>(100, 0));
    std::vector<char> bytes(20, 0x77);
    fromJump.mpVoice->GetPCMData(fromJump.mBits, fromJump.mpDecoder, fromJump.mLast, 150 * 320 + 100, bytes.data(), 10);
    EXPECT_NE(std::memcmp(bytes.data(), std::vector<char>(10, 0).data(), 10), 0);
    EXPECT_EQ(std::memcmp(bytes.data(), rebuilt.data() + 86 * 320 + 100, 10), 0);
    for (size_t i = 10; i < bytes.size(); ++i)
        EXPECT_EQ(bytes[i], 0x77) << i;
}

TEST_F(VoiceDataTest, BadHeadersFailWithALine)
{
    for (const char* name : {"bad_mode.vox", "bad_order.vox", "bad_frame.vox", "bad_rate.vox", "cut.vox"}) {
        SCOPED_TRACE(name);
        size_t lines = mMemory->mLines.mLines.size();
        EXPECT_EQ(VoiceData::Load(String(name)), nullptr);
        EXPECT_GT(mMemory->mLines.mLines.size(), lines);
        // Opened as sound data: no sound, and silence.
        SoundData* data = Data(name);
        ASSERT_NE(data, nullptr);
        EXPECT_EQ(data->GetFMODSound(), nullptr);
        EXPECT_EQ(data->GetLength(), 0.0f);
    }
}

TEST_F(VoiceDataTest, AnUndecodablePacketSaysSoAndTheNextOnesDecode)
{
    // Packet 5 names a coding mode that does not exist: a line, the packets before it as ever, and
    // decoding goes on with the packets after it.
    Decoding broken(VoiceData::Load(String("bad_packet.vox")));
    ASSERT_NE(broken.mpVoice, nullptr);
    std::vector<int16_t> samples = broken.Read(0, 48000);
    EXPECT_TRUE(mMemory->mLines.Saw("Failed to decode bad_packet.vox"));
    Decoding plain(VoiceData::Load(String("voice.vox")));
    std::vector<int16_t> reference = plain.Read(0, 48000);
    EXPECT_TRUE(std::equal(samples.begin(), samples.begin() + 5 * 320, reference.begin()));
    double dot = 0.0, ours = 0.0, theirs = 0.0;
    for (size_t i = 40 * 320; i < samples.size(); ++i) {
        dot += double(samples[i]) * reference[i];
        ours += double(samples[i]) * samples[i];
        theirs += double(reference[i]) * reference[i];
    }
    EXPECT_GT(dot / std::sqrt(ours * theirs), 0.9) << "decoding went on";
}

TEST_F(VoiceDataTest, VoiceSoundDataPlaysTheDecodedSamples)
{
    struct Case {
        const char* mName;
        bool mbStream;
        float mLength;
    };
    for (const Case& c : {Case{"short.vox", false, 0.4f}, Case{"long.vox", true, 0.6f}}) {
        SCOPED_TRACE(c.mName);
        SoundData* data = Data(c.mName);
        SoundDeviceSound* sound = data->GetFMODSound();
        ASSERT_NE(sound, nullptr);
        EXPECT_EQ(data->mpImpl->mbStream, c.mbStream);
        EXPECT_EQ(data->GetLength(), c.mLength);
        unsigned milliseconds = 0;
        SoundDeviceAL::GetSoundLength(sound, &milliseconds);
        EXPECT_EQ(milliseconds, unsigned(c.mLength * 1000.0f + 0.5f));
        float frequency = 0.0f;
        SoundDeviceAL::GetSoundDefaults(sound, &frequency);
        EXPECT_EQ(frequency, 8000.0f);

        Decoding expected(VoiceData::Load(String(c.mName)));
        int samples = int(expected.mpVoice->GetSampleCount());
        std::vector<int16_t> pcm = expected.Read(0, samples);
        // The loopback device runs at 22050 Hz: play the voice at the output rate so that one
        // output sample is one voice sample.
        SoundChannelHandle channel = 0;
        SoundDeviceAL::SetSoundLoopCount(sound, 0);
        SoundDeviceAL::PlaySound(sound, true, &channel);
        SoundDeviceAL::SetFrequency(channel, float(kRate));
        SoundDeviceAL::SetPaused(channel, false);
        std::vector<float> out = Render(samples);
        for (int i = 0; i < samples; ++i)
            ASSERT_NEAR(out[size_t(i)], float(pcm[size_t(i)]) / 32768.0f, 2e-6f) << i;
        SoundDeviceAL::Stop(channel);
    }
}

TEST_F(VoiceDataTest, AudFilesKeepTheirOwnDataOffset)
{
    AudioData* first = AudioData::Load(String("tone.aud"));
    AudioData* second = AudioData::Load(String("tone_long.aud"));
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(std::string(first->mFilename.c_str()), "tone.wav");
    EXPECT_EQ(first->mWaveFormat.mChannels, 1);
    EXPECT_EQ(first->mWaveFormat.mSamplesPerSec, 22050u);
    EXPECT_EQ(first->mWaveFormat.mExtraSize, 20);
    EXPECT_EQ(second->mDataOffset, first->mDataOffset + 32);
    EXPECT_EQ(first->mDataSize, second->mDataSize);
    const MetaClassDescription* desc = MetaClassDescription_Typed<AudioData>::GetMetaClassDescription();
    desc->Delete(first);
    desc->Delete(second);

    // Both play, each from its own offset (the first opened would not set the other's).
    for (const char* name : {"tone.aud", "tone_long.aud"}) {
        SCOPED_TRACE(name);
        SoundData* data = Data(name);
        SoundDeviceSound* sound = data->GetFMODSound();
        ASSERT_NE(sound, nullptr);
        EXPECT_NEAR(data->GetLength(), 0.3f, 0.05f);
        SoundChannelHandle channel = 0;
        SoundDeviceAL::PlaySound(sound, false, &channel);
        std::vector<float> out = Render(6000);
        double energy = 0.0;
        for (float s : out)
            energy += double(s) * double(s);
        EXPECT_GT(energy / double(out.size()), 0.01);
        SoundDeviceAL::Stop(channel);
    }
    SoundData* cut = Data("cut.aud");
    EXPECT_EQ(cut->GetFMODSound(), nullptr);
    EXPECT_TRUE(mMemory->mLines.Saw("no audio after the header of cut.aud"));
}

// A native folder at the head of the search list holding copies of the fixtures, so that
// headers can be written back to disk.
class HeaderWritebackTest : public VoiceDataTest {
protected:
    void SetUp() override
    {
        VoiceDataTest::SetUp();
        char folder[] = "/tmp/zqwritebackXXXXXX";
        ASSERT_NE(mkdtemp(folder), nullptr);
        mFolder = std::string(folder) + "/";
        for (const auto& [name, fixture] : {std::pair{"wb.vox", "voice.vox"}, std::pair{"wb.aud", "tone.aud"}}) {
            std::ofstream out(mFolder + name, std::ios::binary);
            out << zqtest::MemoryFileSysScope::ReadFixture(std::string("voice/") + fixture);
        }
        mpDir = new DirectoryiPhone();
        mpDir->Init(mFolder.c_str(), false, kFilePlain);
        FileSysBase::pgFileSys->AddDirectory(Ptr<FileSys_Directory>(mpDir), true);
    }
    void TearDown() override
    {
        FileSysBase::pgFileSys->RemoveDirectory(Ptr<FileSys_Directory>(mpDir));
        delete mpDir;
        std::error_code ec;
        std::filesystem::remove_all(mFolder, ec);
        VoiceDataTest::TearDown();
    }
    std::string Disk(const std::string& name) const
    {
        std::ifstream in(mFolder + name, std::ios::binary);
        std::ostringstream bytes;
        bytes << in.rdbuf();
        return bytes.str();
    }
    std::string Memory(const char* name) const
    {
        auto found = mMemory->mpData->mFiles.find(String(name));
        return found == mMemory->mpData->mFiles.end() ? "<none>" : found->second;
    }
    std::vector<std::string> FolderNames() const
    {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(mFolder))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
    template <class T>
    static MetaOpResult Writeback(T* object)
    {
        return PerformMetaOperation(object, MetaClassDescription_Typed<T>::GetMetaClassDescription(), nullptr,
                                    eMetaOpWriteback, nullptr, nullptr);
    }

    std::string mFolder;
    DirectoryiPhone* mpDir = nullptr;
};

TEST_F(HeaderWritebackTest, VoiceHeaderIsRewrittenInFrontOfTheSamePackets)
{
    const std::string before = Disk("wb.vox");
    Decoding voice(VoiceData::Load(String("wb.vox")));
    ASSERT_NE(voice.mpVoice, nullptr);
    const int oldOffset = voice.mpVoice->mDataOffset;
    const std::vector<int16_t> samples = voice.Read(0, 48000);
    voice.mpVoice->mLength = 2.5f;
    ASSERT_EQ(Writeback(voice.mpVoice), eMetaOp_Succeed);

    // Our header is unscrambled (the packets follow it), and the packets are the same bytes.
    const std::string after = Disk("wb.vox");
    const int offset = voice.mpVoice->mDataOffset;
    EXPECT_EQ(after.substr(0, 4), "ERTM");
    EXPECT_EQ(after.substr(size_t(offset)), before.substr(size_t(oldOffset)));
    EXPECT_EQ(FolderNames(), (std::vector<std::string>{"wb.aud", "wb.vox"})) << "no temporary file is left";
    // The voice reads its packets from the new file (with a decoder as fresh as the first read's);
    // a fresh load sees the new header.
    VoiceData::DestroyDecoder(voice.mBits, voice.mpDecoder);
    voice.mpVoice->Initialize(voice.mBits, voice.mpDecoder);
    voice.mLast = -1;
    EXPECT_EQ(voice.Read(0, 48000), samples);
    Decoding again(VoiceData::Load(String("wb.vox")));
    ASSERT_NE(again.mpVoice, nullptr);
    EXPECT_EQ(again.mpVoice->mLength, 2.5f);
    EXPECT_EQ(again.mpVoice->mDataOffset, offset);
    EXPECT_EQ(again.Read(0, 48000), samples);
}

TEST_F(HeaderWritebackTest, AudioHeaderMovesItsDataOffsetWithItsLength)
{
    const std::string before = Disk("wb.aud");
    const MetaClassDescription* desc = MetaClassDescription_Typed<AudioData>::GetMetaClassDescription();
    AudioData* audio = AudioData::Load(String("wb.aud"));
    ASSERT_NE(audio, nullptr);
    const int oldOffset = audio->mDataOffset;
    audio->mFilename = String("a_much_longer_name_than_before.wav");
    ASSERT_EQ(Writeback(audio), eMetaOp_Succeed);
    const std::string after = Disk("wb.aud");
    EXPECT_EQ(after.substr(size_t(audio->mDataOffset)), before.substr(size_t(oldOffset)));
    const int offset = audio->mDataOffset;
    desc->Delete(audio);

    audio = AudioData::Load(String("wb.aud"));
    ASSERT_NE(audio, nullptr);
    EXPECT_EQ(std::string(audio->mFilename.c_str()), "a_much_longer_name_than_before.wav");
    EXPECT_EQ(audio->mDataOffset, offset);
    EXPECT_EQ(audio->mWaveFormat.mSamplesPerSec, 22050u);
    EXPECT_EQ(audio->mDataSize, int(before.size()) - oldOffset);
    desc->Delete(audio);
}

TEST_F(HeaderWritebackTest, AFailedWritebackLeavesTheOldFileAlone)
{
    const MetaClassDescription* desc = MetaClassDescription_Typed<AudioData>::GetMetaClassDescription();
    struct Case {
        const char* mName;
        const char* mFile;
        int mOffset;  // -1: the loaded one
        const char* mLine;
    };
    const Case cases[] = {
        // The memory folder's file refuses bytes past the first 64, as a full disk would.
        {"a folder whose file refuses bytes", "tone.aud", -1, "the new file could not be written"},
        {"an offset past the end", "wb.aud", 1 << 20, "its audio could not be read"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mName);
        const std::string memoryBefore = Memory(c.mFile);
        const std::string diskBefore = Disk(c.mFile);
        const auto namesBefore = mMemory->mpData->mFiles.size();
        AudioData* audio = AudioData::Load(String(c.mFile));
        ASSERT_NE(audio, nullptr);
        if (c.mOffset >= 0)
            audio->mDataOffset = c.mOffset;
        const int offset = audio->mDataOffset;
        audio->mFilename = String("changed.wav");
        mMemory->mpData->mWriteLimit = 64;
        EXPECT_EQ(Writeback(audio), eMetaOp_Fail);
        mMemory->mpData->mWriteLimit = -1;
        EXPECT_TRUE(mMemory->mLines.Saw(c.mLine));
        EXPECT_EQ(audio->mDataOffset, offset);
        EXPECT_EQ(Memory(c.mFile), memoryBefore);
        EXPECT_EQ(mMemory->mpData->mFiles.size(), namesBefore);
        EXPECT_EQ(Disk(c.mFile), diskBefore);
        EXPECT_EQ(FolderNames(), (std::vector<std::string>{"wb.aud", "wb.vox"}));
        desc->Delete(audio);
    }
}

// The new file is written through the one replacing write of every user file: a FIFO at its
// temporary's name is not waited on, and a write that fails names the system's reason and leaves
// the old file. Each write-back runs in a child process (an alarm ends one that blocks; a file
// size limit, with its signal ignored, makes the write fail).
TEST_F(HeaderWritebackTest, TheWriteNeitherWaitsOnAFifoNorFailsWithoutAReason)
{
    const std::string before = Disk("wb.aud");
    const auto inChild = [&](bool limited, const char* name) {
        return zqtest::RunInChild({.mAlarmSeconds = 10, .mFileSizeLimit = limited ? 1024 : RLIM_INFINITY}, [&] {
            AudioData* audio = AudioData::Load(String("wb.aud"));
            if (!audio)
                return 3;
            audio->mFilename = String(name);
            const bool ok = Writeback(audio) == eMetaOp_Succeed;
            return ok ? 0 : mMemory->mLines.Saw("Close: Unable to write \"wb.aud\": File too large.") ? 2 : 1;
        });
    };

    int status = inChild(true, "refused.wav");
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 2) << "the failure names no reason: " << status;
    EXPECT_EQ(Disk("wb.aud"), before);
    EXPECT_EQ(FolderNames(), (std::vector<std::string>{"wb.aud", "wb.vox"}));

    ASSERT_EQ(mkfifo((mFolder + ".wb.aud.tmp").c_str(), 0600), 0);
    status = inChild(false, "fifo.wav");
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ(FolderNames(), (std::vector<std::string>{".wb.aud.tmp", "wb.aud", "wb.vox"}));
    const MetaClassDescription* desc = MetaClassDescription_Typed<AudioData>::GetMetaClassDescription();
    AudioData* audio = AudioData::Load(String("wb.aud"));
    ASSERT_NE(audio, nullptr);
    EXPECT_EQ(std::string(audio->mFilename.c_str()), "fifo.wav");
    desc->Delete(audio);
}

// The player (the user "nobody", in a child process) writes a header back into a sound folder
// others can write, where root planted the file's temporary: the sound file stays the player's
// with its mode, and the planted file is neither written nor taken.
TEST_F(HeaderWritebackTest, ATemporaryAnotherUserPlantedIsLeftAlone)
{
    if (!zqtest::CanRunAs("nobody"))
        GTEST_SKIP() << "needs root and the user \"nobody\": the planter is root, the player another user";
    const passwd* nobody = getpwnam("nobody");
    const uid_t playerUid = nobody->pw_uid;
    const std::string sound = mFolder + "wb.aud";
    const std::string planted = mFolder + ".wb.aud.tmp";
    for (const mode_t folderMode : {mode_t(0777), mode_t(01777)}) {
        const std::string name = folderMode == 0777 ? "shared.wav" : "sticky.wav";
        SCOPED_TRACE(name);
        ASSERT_EQ(chown(sound.c_str(), playerUid, nobody->pw_gid), 0);
        ASSERT_EQ(chmod(sound.c_str(), 0600), 0);
        ASSERT_EQ(chmod(mFolder.c_str(), folderMode), 0);
        std::ofstream(planted, std::ios::binary) << "planted";
        ASSERT_EQ(chmod(planted.c_str(), 0666), 0);

        const int status = zqtest::RunInChild({.mAlarmSeconds = 30, .mpUser = "nobody"}, [&] {
            AudioData* audio = AudioData::Load(String("wb.aud"));
            if (!audio)
                return 3;
            audio->mFilename = String(name.c_str());
            const bool ok = Writeback(audio) == eMetaOp_Succeed;
            for (const std::string& line : mMemory->mLines.mLines)
                fprintf(stderr, "player's write-back: %s\n", line.c_str());
            return ok ? 0 : 1;
        });
        ASSERT_NE(status, zqtest::kNoChild);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the player's write-back failed: " << status;
        struct stat st;
        ASSERT_EQ(stat(sound.c_str(), &st), 0);
        EXPECT_EQ(st.st_uid, playerUid) << "the sound file changed hands";
        EXPECT_EQ(st.st_mode & 07777, 0600u);
        EXPECT_TRUE(stat(planted.c_str(), &st) == 0 && st.st_uid == 0 && (st.st_mode & 07777) == 0666)
            << "the planted file was taken";
        EXPECT_TRUE(Disk(".wb.aud.tmp") == "planted") << "the planted file was written";
        EXPECT_EQ(FolderNames(), (std::vector<std::string>{".wb.aud.tmp", "wb.aud", "wb.vox"}));
        const MetaClassDescription* desc = MetaClassDescription_Typed<AudioData>::GetMetaClassDescription();
        AudioData* audio = AudioData::Load(String("wb.aud"));
        ASSERT_NE(audio, nullptr);
        EXPECT_EQ(std::string(audio->mFilename.c_str()), name) << "the player's header is not the one on disk";
        desc->Delete(audio);
        std::filesystem::remove(planted);
    }
}

}  // namespace
