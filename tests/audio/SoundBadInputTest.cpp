// Damaged sound files of every kind, opened, measured and played through the sound data: each
// either plays or stays silent with a console line; none crashes or reads outside its bytes (the
// sanitizers watch). Cuts spread over each file and single flipped bits, most in the headers.

#include "audio/AudioTestHelpers.h"
#include "audio/SoundData.h"
#include "support/Mutations.h"

namespace {

using zqtest::AudioTest;

class SoundBadInputTest : public AudioTest {};

TEST_F(SoundBadInputTest, DamagedFilesPlayOrStaySilent)
{
    struct Case {
        const char* mFixture;
        const char* mName;  // the ending selects the kind
        int mCuts, mFlips;
    };
    const Case cases[] = {
        {"audio/tone.wav", "x.wav", 60, 300},      {"audio/tone.flac", "x.flac", 40, 200},
        {"audio/tone.ogg", "x.ogg", 40, 200},      {"audio/tone.mp3", "x.mp3", 40, 200},
        {"audio/tone.aif", "x.aif", 40, 200},      {"voice/voice.vox", "x.vox", 60, 400},
        {"voice/voice_enc.vox", "x.vox", 20, 100}, {"voice/tone.aud", "x.aud", 40, 300},
        {"audio/tone.mod", "x.mod", 40, 300},      {"audio/tune.mid", "x.mid", 20, 100},
    };
    // MIDI files play with the instrument bank beside them.
    const std::string bank = zqtest::MemoryFileSysScope::ReadFixture("audio/bank.dls");
    int files = 0, playing = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mFixture);
        const std::string bytes = zqtest::MemoryFileSysScope::ReadFixture(c.mFixture);
        uint32_t seed = 50;
        for (const std::string& damaged : zqtest::Mutations(bytes, c.mCuts, c.mFlips, seed++)) {
            mMemory->mpData->mFiles.clear();
            mMemory->AddFile(c.mName, damaged);
            mMemory->AddFile("FennixBank2.dls", bank);
            size_t lines = mMemory->mLines.mLines.size();
            SoundData data;
            data.mName = c.mName;
            data.mFlags.Set(files % 2 ? SoundData::eOpenAsSample : SoundData::eOpenAsStream);
            SoundDeviceSound* sound = data.GetFMODSound();
            float length = data.GetLength();
            ASSERT_GE(length, 0.0f);
            if (sound) {
                SoundChannelHandle channel = 0;
                ASSERT_EQ(SoundDeviceAL::PlaySound(sound, false, &channel), kSoundOK);
                SoundDeviceAL::SetPosition(channel, unsigned(std::min(length, 10.0f) * 500.0f));
                Render(3000);
                SoundDeviceAL::Update(0.0f);
                ++playing;
            } else if (!damaged.empty()) {
                EXPECT_GT(mMemory->mLines.mLines.size(), lines) << "a file that gives no sound says so";
            }
            ++files;
        }
    }
    // Most flipped bits land in audio the decoders play through.
    EXPECT_GT(playing, files / 4);
}

}  // namespace
