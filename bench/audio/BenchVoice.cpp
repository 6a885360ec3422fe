// Voice decoding: the whole of tests/data/voice/voice.vox (3 s, 151 wideband packets) read as the
// sound device reads a stream, in 4 KiB pieces through VoiceData::GetPCMData (packet reads through
// the file system, split packets through the scratch packet), against one uninterrupted libspeex
// decode of the same packets from memory.

#include "audio/VoiceData.h"
#include "meta/description/MetaClassDescription_Typed.h"
#include "support/BenchMemoryDirectory.h"

#include <speex/speex.h>

#include <fstream>
#include <iterator>

namespace {

// Returns the whole file as bytes, found by cutting this source's own path at its last "/bench/"
// and appending the fixture's path; a file that cannot be opened yields an empty string.
std::string VoiceBytes()
{
    std::string here = __FILE__;
    std::string root = here.substr(0, here.rfind("/bench/"));
    std::ifstream in(root + "/tests/data/voice/voice.vox", std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Points the global file system at one holding an in-memory directory with voice.vox, then loads
// it; the destructor deletes the voice, puts the saved file system back and then deletes the
// directory.
class VoiceFixture {
public:
    VoiceFixture()
    {
        VoiceData::InitializeLock();
        mpSaved = FileSysBase::pgFileSys;
        FileSysBase::pgFileSys = &mFileSys;
        mpDirectory = new BenchMemoryDirectory();
        mpDirectory->mFiles["voice.vox"] = VoiceBytes();
        mFileSys.AddDirectory(mpDirectory, true);
        mFileSys.SetHomeDirectory(FileSysBase::kHomeGameData, mpDirectory);
        mFileSys.GoHome(FileSysBase::kHomeGameData);
        Meta::Initialize();
        // Left null when loading fails, and both benchmarks then skip.
        mpVoice = VoiceData::Load(String("voice.vox"));
    }
    ~VoiceFixture()
    {
        if (mpVoice)
            MetaClassDescription_Typed<VoiceData>::GetMetaClassDescription()->Delete(mpVoice);
        FileSysBase::pgFileSys = mpSaved;
        delete mpDirectory;
    }

    FileSysBase mFileSys;
    FileSysBase* mpSaved = nullptr;
    BenchMemoryDirectory* mpDirectory = nullptr;
    VoiceData* mpVoice = nullptr;
};

void BM_VoiceIn4KiBReads(benchmark::State& state)
{
    VoiceFixture fixture;
    VoiceData* voice = fixture.mpVoice;
    if (!voice) {
        state.SkipWithError("voice.vox did not load");
        return;
    }
    SpeexBits bits;
    void* decoder = nullptr;
    // Fills the bits and decoder that GetPCMData carries across calls; DestroyDecoder releases
    // them after the loop.
    voice->Initialize(bits, decoder);
    const int64_t samples = voice->GetSampleCount();
    std::vector<char> out(4096);
    for (auto _ : state) {
        // Reset every pass so nothing from the previous pass's end carries over.
        int last = -1;
        // Each step of 2048 samples fills the 4096-byte buffer at 2 bytes a sample; for example,
        // 151 packets of 320 samples give 48,320 samples, so 24 reads, the last at sample 47,104.
        for (int64_t at = 0; at < samples; at += 2048) {
            voice->GetPCMData(bits, decoder, last, at, out.data(), int(out.size()));
            benchmark::DoNotOptimize(out.data());
        }
    }
    VoiceData::DestroyDecoder(bits, decoder);
    state.SetItemsProcessed(state.iterations() * samples);
}
BENCHMARK(BM_VoiceIn4KiBReads);

void BM_VoiceUninterruptedSpeex(benchmark::State& state)
{
    VoiceFixture fixture;
    VoiceData* voice = fixture.mpVoice;
    if (!voice) {
        state.SkipWithError("voice.vox did not load");
        return;
    }
    // A second copy read straight from the file, so this decode never goes through the file
    // system; packet positions count from mDataOffset.
    const std::string bytes = VoiceBytes();
    const char* packets = bytes.data() + voice->mDataOffset;
    std::vector<spx_int16_t> out(size_t(voice->mPacketSamples));
    for (auto _ : state) {
        SpeexBits bits;
        speex_bits_init(&bits);
        // The decoder and bits are made and destroyed in every iteration, so their setup is part
        // of the timed work.
        void* decoder = speex_decoder_init(speex_mode_list[voice->mMode]);
        int on = 1;
        speex_decoder_ctl(decoder, SPEEX_SET_ENH, &on);
        for (int i = 0; i < voice->mPacketPositions.mSize; ++i) {
            int start = voice->mPacketPositions.mpStorage[i];
            // Packet i runs to the next packet's position; the last one ends at mAllPacketsSize.
            int end = i + 1 < voice->mPacketPositions.mSize ? voice->mPacketPositions.mpStorage[i + 1]
                                                            : voice->mAllPacketsSize;
            // The cast is needed because speex_bits_read_from takes a non-const char pointer.
            speex_bits_read_from(&bits, const_cast<char*>(packets + start), end - start);
            speex_decode_int(decoder, &bits, out.data());
            benchmark::DoNotOptimize(out.data());
        }
        speex_decoder_destroy(decoder);
        speex_bits_destroy(&bits);
    }
    // Counted in samples, as in the 4 KiB benchmark, so the two rates compare directly.
    state.SetItemsProcessed(state.iterations() * voice->GetSampleCount());
}
BENCHMARK(BM_VoiceUninterruptedSpeex);

}  // namespace
