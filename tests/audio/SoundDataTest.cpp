// The sound resource: the name it exists under, the kind that opens it, channel accounting, the
// loaded-sound list and memory management, its meta operations, modules played at their pitch to
// their library's end, and MIDI songs rendered as they play.

#include "audio/SoundData.h"
#include "audio/AudioTestHelpers.h"
#include "audio/SoundSystem.h"
#include "core/memory/TLSF.h"
#include "meta/description/MetaClassDescription_Typed.h"
#include "meta/ops/MetaOperationDefaults.h"
#include "meta/props/PropertySet.h"

#include <cmath>
#include <string>
#include <vector>

namespace {

using zqtest::AudioTest;
using zqtest::Pitch;

class SoundDataTest : public AudioTest {};

TEST_F(SoundDataTest, NameResolvesToTheFirstExistingEnding)
{
    struct Case {
        const char* mAsked;
        std::vector<const char*> mFiles;
        const char* mExpected;
    };
    const Case cases[] = {
        {"a.wav", {"a.wav", "a.vox"}, "a.wav"}, {"a.wav", {"a.aud", "a.wav.x", "a.mid"}, "a.aud"},
        {"a.mp3", {"a.wav", "a.aud"}, "a.aud"}, {"a.wav", {"a.vox", "a.aud"}, "a.vox"},
        {"a.ogg", {"a.mid"}, "a.mid"},          {"a.wav", {"b.wav"}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mAsked);
        mMemory->mpData->mFiles.clear();
        for (const char* file : c.mFiles)
            mMemory->AddFile(file, "x");
        EXPECT_EQ(std::string(_SoundDataName(String(c.mAsked)).c_str()), c.mExpected);
        Meta::ExistsResourceInfo exists{String(c.mAsked), false};
        SoundData::MetaOperation_ExistsResource(nullptr, nullptr, nullptr, &exists);
        EXPECT_EQ(exists.mbExists, *c.mExpected != 0);
    }
}

TEST_F(SoundDataTest, LoadingMakesAnUnopenedDataUnderTheResolvedName)
{
    AddFixture("line.aud", "tone.wav");
    Handle<SoundData> handle(String("line.wav"));
    SoundData* data = handle.ObjectPointer();
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(std::string(data->mName.c_str()), "line.aud");
    EXPECT_EQ(data->mpImpl, nullptr) << "loading reads no audio";
    EXPECT_EQ(data->mChannelCount, 0);
    EXPECT_EQ(data->mLastPlayID, -1);
    EXPECT_EQ(data->mFlags.mFlags, 0);
    EXPECT_NE(data->mhCacheRecord, nullptr);

    Handle<SoundData> missing(String("nothing.wav"));
    EXPECT_EQ(missing.ObjectPointer(), nullptr);
}

TEST_F(SoundDataTest, TheEndingChoosesTheKind)
{
    AddFixture("tone.wav", "tone.wav");
    AddFixture("tone.VOX", "tone.wav");
    SoundData* wav = Data("tone.wav");
    ASSERT_NE(wav->GetFMODSound(), nullptr);
    EXPECT_NE(dynamic_cast<SoundDataDeviceImpl*>(wav->mpImpl), nullptr);
    EXPECT_TRUE(wav->mpImpl->mbStream) << "with flags 0 the device's files are streamed";
    EXPECT_NEAR(wav->GetLength(), 0.3f, 0.001f);
    SoundData upper;
    upper.mName = "tone.VOX";
    EXPECT_NE(upper.GetFMODSound(), nullptr) << "only the lower-case ending is a voice file";
    EXPECT_NE(dynamic_cast<SoundDataDeviceImpl*>(upper.mpImpl), nullptr);

    // wma and wmv have no decoder, whatever the file holds: silent, with a line.
    for (const char* name : {"music.wma", "movie.WMV"}) {
        AddFixture(name, "tone.wav");
        SoundData data;
        data.mName = name;
        EXPECT_EQ(data.GetFMODSound(), nullptr) << name;
        EXPECT_NE(data.mpImpl, nullptr);
        EXPECT_EQ(data.GetLength(), 0.0f);
        EXPECT_TRUE(mMemory->mLines.Saw(std::string("Failed to create ") + name));
    }
    AddFixture("noise.wav", "noise.wav");
    EXPECT_EQ(Data("noise.wav")->GetFMODSound(), nullptr);
    EXPECT_TRUE(mMemory->mLines.Saw("Failed to create noise.wav"));

    // The open-as-sample flag makes a sample instead.
    SoundData sample;
    sample.mName = "tone.wav";
    sample.mFlags.Set(SoundData::eOpenAsSample);
    ASSERT_NE(sample.GetFMODSound(), nullptr);
    EXPECT_FALSE(sample.mpImpl->mbStream);
}

TEST_F(SoundDataTest, ChannelAccountingAndTheStreamLimit)
{
    AddFixture("long.wav", "long.wav");
    SoundData* data = Data("long.wav");
    ASSERT_NE(data->GetFMODSound(), nullptr);
    EXPECT_TRUE(data->AddSoundChannel(false));
    EXPECT_TRUE(data->AddSoundChannel(false));
    EXPECT_FALSE(data->AddSoundChannel(false));
    EXPECT_EQ(data->mChannelCount, 2);
    EXPECT_TRUE(mMemory->mLines.Saw("Sound \"long.wav\" is streamed multiple times!"));
    data->RemoveSoundChannel(false);
    data->RemoveSoundChannel(false);
    EXPECT_NE(data->mpImpl, nullptr) << "a sound effect stays open";

    // A voice's data closes with its last channel, unless busy.
    ASSERT_TRUE(data->AddSoundChannel(true));
    data->mFlags.Set(SoundData::eBusy);
    data->RemoveSoundChannel(true);
    EXPECT_NE(data->mpImpl, nullptr);
    data->mFlags.Clear(SoundData::eBusy);
    ASSERT_TRUE(data->AddSoundChannel(true));
    data->RemoveSoundChannel(true);
    EXPECT_EQ(data->mpImpl, nullptr);
}

TEST_F(SoundDataTest, MemoryManagementClosesLeastRecentlyUsedAboveTheThreshold)
{
    // Samples of 1, 2 and 0.5 s (16000, 32000, 8000 bytes of PCM), used in the order b, c, a.
    AddFixture("a.wav", "len1.wav");
    AddFixture("b.wav", "len2.wav");
    AddFixture("c.wav", "len05.wav");
    std::vector<SoundData*> data;
    for (const char* name : {"a.wav", "b.wav", "c.wav"}) {
        data.push_back(Data(name));
        data.back()->mFlags.Set(SoundData::eOpenAsSample);
        ASSERT_NE(data.back()->GetFMODSound(), nullptr);
    }
    for (int i : {1, 2, 0}) {
        data[size_t(i)]->AddSoundChannel(false);
        data[size_t(i)]->RemoveSoundChannel(false);
    }
    // Pads the pool with one block so the device's memory stands at `target`; a pool block costs
    // its size (a multiple of 8) plus its header.
    std::vector<void*> pads;
    auto padTo = [&](int target) {
        int missing = target - SoundData::GetLibraryMemory();
        ASSERT_EQ((missing - int(tlsf_block_header_size())) % 8, 0) << "the figure's remainder modulo 8";
        pads.push_back(SoundSystem::SoundAlloc(size_t(missing) - tlsf_block_header_size()));
        ASSERT_NE(pads.back(), nullptr);
        ASSERT_EQ(SoundData::GetLibraryMemory(), target);
    };
    const int threshold = SoundSystem::GetMemPoolManageMemorySize();
    // All PCM so far is a multiple of 8 bytes: the figure can stand exactly at the threshold.
    padTo(threshold);
    EXPECT_EQ(SoundData::ManageMemory(false), 0);
    for (SoundData* d : data)
        EXPECT_NE(d->mpImpl, nullptr) << "at exactly the threshold nothing closes";

    // 2205 frames of PCM (4410 bytes) playing, never closed, and the figure 2 bytes above.
    AddFixture("d.wav", "short.wav");
    SoundData* playing = Data("d.wav");
    playing->mFlags.Set(SoundData::eOpenAsSample);
    ASSERT_NE(playing->GetFMODSound(), nullptr);
    playing->AddSoundChannel(false);
    for (void* pad : pads)
        SoundSystem::SoundFree(pad);
    pads.clear();
    padTo(threshold + 2);
    int freed = SoundData::ManageMemory(false);
    EXPECT_EQ(data[1]->mpImpl, nullptr) << "the least recently used closes first";
    EXPECT_NE(data[2]->mpImpl, nullptr) << "and management stops once below the threshold";
    EXPECT_NE(data[0]->mpImpl, nullptr);
    EXPECT_GE(freed, 32000);
    EXPECT_LE(SoundData::GetLibraryMemory(), threshold);
    EXPECT_NE(playing->mpImpl, nullptr);

    // Forced: every data no channel plays closes, whatever the figure.
    for (void* pad : pads)
        SoundSystem::SoundFree(pad);
    EXPECT_GT(SoundData::ManageMemory(true), 0);
    EXPECT_EQ(data[0]->mpImpl, nullptr);
    EXPECT_EQ(data[2]->mpImpl, nullptr);
    EXPECT_NE(playing->mpImpl, nullptr);
    playing->RemoveSoundChannel(false);
}

TEST_F(SoundDataTest, StatisticsCountSoundsAndTheirLength)
{
    AddFixture("a.wav", "len1.wav");
    AddFixture("b.wav", "len2.wav");
    AddFixture("c.wav", "len05.wav");
    PropertySet stats;
    for (const char* name : {"a.wav", "b.wav", "c.wav"}) {
        SoundData* data = Data(name);
        ASSERT_EQ(PerformMetaOperation(data, MetaClassDescription_Typed<SoundData>::GetMetaClassDescription(), nullptr,
                                       eMetaOpGatherStats, nullptr, &stats),
                  eMetaOp_Succeed);
    }
    EXPECT_EQ(*stats.GetKeyValue<int>(Symbol("Number of Sounds"), false), 3);
    EXPECT_FLOAT_EQ(*stats.GetKeyValue<float>(Symbol("Sound Length"), false), 3.5f);

    SoundData* data = Data("a.wav");
    const MetaClassDescription* desc = MetaClassDescription_Typed<SoundData>::GetMetaClassDescription();
    float length = 0.0f;
    EXPECT_EQ(PerformMetaOperation(data, desc, nullptr, eMetaOpGetLength, nullptr, &length), eMetaOp_Succeed);
    EXPECT_FLOAT_EQ(length, 1.0f);
    float fade = -1.0f;
    EXPECT_EQ(PerformMetaOperation(data, desc, nullptr, eMetaOpGetDefaultFadeTime, nullptr, &fade), eMetaOp_Succeed);
    EXPECT_EQ(fade, 0.0f);
    for (int id : {eMetaOpAddToChore, eMetaOpPrepareToArchive, eMetaOpOpenEditor})
        EXPECT_EQ(PerformMetaOperation(data, desc, nullptr, id, nullptr, nullptr), eMetaOp_Succeed) << id;
    data->Close();
    EXPECT_EQ(PerformMetaOperation(data, desc, nullptr, eMetaOpLoadDependantResources, nullptr, nullptr),
              eMetaOp_Succeed);
    EXPECT_NE(data->mpImpl, nullptr) << "loading the dependants opens the data";
}

TEST_F(SoundDataTest, AModulePlaysItsSampleAtThePeriodsPitch)
{
    // tools/fixtures/make_mod_fixture.py: one 32-sample sine cycle at period 214, 517.9 Hz, for
    // the 64 rows of one pattern (7.68 s).
    AddFixture("tone.mod", "tone.mod");
    SoundData* data = Data("tone.mod");
    SoundDeviceSound* sound = data->GetFMODSound();
    ASSERT_NE(sound, nullptr);
    // Its rows, and the 0.1 s the library renders after them, letting the note ring out.
    EXPECT_NEAR(data->GetLength(), 7.78f, 0.005f);
    SoundChannelHandle channel = 0;
    ASSERT_EQ(SoundDeviceAL::PlaySound(sound, false, &channel), kSoundOK);
    SoundDeviceAL::SetLoopCount(channel, 0);
    Render(kRate / 4);
    EXPECT_NEAR(Pitch(Render(kRate), kRate), 7093789.2 / (2 * 214) / 32, 1.5);
    // Played once it sounds to the library's end, not the last row's: the tone fades out past 7.68 s.
    Render(int(kRate * 6.45));
    auto rms = [](const std::vector<float>& out) {
        double sum = 0.0;
        for (float sample : out)
            sum += double(sample) * sample;
        return std::sqrt(sum / double(out.size()));
    };
    EXPECT_GT(rms(Render(kRate / 50)), 0.05) << "7.70 s to 7.72 s";
    Render(kRate / 10);
    EXPECT_EQ(rms(Render(kRate / 10)), 0.0) << "past the end";
    SoundDeviceAL::Stop(channel);

    // Bytes that are no module: silent, with the line.
    AddFixture("noise.mod", "noise.wav");
    EXPECT_EQ(Data("noise.mod")->GetFMODSound(), nullptr);
    EXPECT_TRUE(mMemory->mLines.Saw("Failed to create noise.mod"));
}

// Long MIDI songs open without being rendered: their length comes from their events (one note,
// and a chord of 16, held 700 s; the note's song goes at 120 beats a minute for 100 s, then at
// 60), rendering waits for the playing, and what the synthesizer keeps (the song, its bank) counts
// in the sound memory.
TEST_F(SoundDataTest, LongMidiSongsOpenAtOnceAndCountWhatTheyHold)
{
    AddFixture("FennixBank2.dls", "bank.dls");
    const size_t bank = zqtest::MemoryFileSysScope::ReadFixture("audio/bank.dls").size();
    for (const char* name : {"long_note.mid", "long_chord.mid"}) {
        SCOPED_TRACE(name);
        AddFixture(name, name);
        const int before = SoundData::GetLibraryMemory();
        SoundData* data = Data(name);
        SoundDeviceSound* sound = data->GetFMODSound();
        ASSERT_NE(sound, nullptr);
        EXPECT_NEAR(data->GetLength(), 700.5f, 0.001f);
        const size_t song = zqtest::MemoryFileSysScope::ReadFixture(std::string("audio/") + name).size();
        EXPECT_EQ(SoundDeviceAL::GetDecoderBytes(), int(song + bank));
        const int held = SoundData::GetLibraryMemory() - before;
        EXPECT_GE(held, int(song + bank));
        EXPECT_LT(held, 1 << 20) << "700 s of sound are not rendered ahead";
        SoundChannelHandle channel = 0;
        ASSERT_EQ(SoundDeviceAL::PlaySound(sound, false, &channel), kSoundOK);
        Render(kRate / 10);
        if (std::string(name) == "long_note.mid") {
            EXPECT_NEAR(Pitch(Render(kRate / 2), kRate), 440.0 * std::pow(2.0, 7.0 / 12.0), 2.5);
        }
        SoundDeviceAL::Stop(channel);
        data->Close();
        EXPECT_EQ(SoundDeviceAL::GetDecoderBytes(), 0);
    }
}

TEST_F(SoundDataTest, AMidiFilePlaysTheBanksInstrumentAtItsNotesPitch)
{
    // tools/fixtures/make_midi_fixtures.py: a 440 Hz sine at unity note 69 in the bank, note 76
    // for one second in the file.
    AddFixture("FennixBank2.dls", "bank.dls");
    AddFixture("tune.mid", "tune.mid");
    SoundData* data = Data("tune.mid");
    SoundDeviceSound* sound = data->GetFMODSound();
    ASSERT_NE(sound, nullptr);
    EXPECT_NEAR(data->GetLength(), 1.5f, 0.001f) << "the note and the release after it";
    SoundChannelHandle channel = 0;
    ASSERT_EQ(SoundDeviceAL::PlaySound(sound, false, &channel), kSoundOK);
    Render(kRate / 10);
    const double note = 440.0 * std::pow(2.0, 7.0 / 12.0);
    EXPECT_NEAR(Pitch(Render(kRate / 2), kRate), note, 2.5);
    // Looping, the song starts again from its beginning after its release.
    Render(kRate * 9 / 10);
    EXPECT_NEAR(Pitch(Render(kRate / 2), kRate), note, 2.5) << "the second time round";
    SoundDeviceAL::Stop(channel);

    // Without its bank, or damaged: silent, with the line.
    struct Case {
        const char* mName;
        const char* mFixture;
        bool mbBank;
    } cases[] = {{"noise.mid", "noise.wav", true}, {"bankless.mid", "tune.mid", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mName);
        if (!c.mbBank)
            mMemory->mpData->mFiles.erase(String("FennixBank2.dls"));
        AddFixture(c.mName, c.mFixture);
        SoundData silent;
        silent.mName = c.mName;
        EXPECT_EQ(silent.GetFMODSound(), nullptr);
        EXPECT_TRUE(mMemory->mLines.Saw(std::string("Failed to create ") + c.mName));
    }
}

}  // namespace
