#pragma once
// Shared by the tests that hear the dialogs' voices on OpenAL Soft's loopback device: the samples of
// a reference decoding (speexdec's, tools/fixtures/make_voice_fixtures.py), where a capture holds
// them, and the start delay of our own decoder, which speexdec leaves out.

#include "audio/VoiceData.h"
#include "support/MemoryFileSysScope.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace dlgtest {

// The 16-bit samples of a fixture's wav file (a plain 44-byte header, as speexdec writes).
inline std::vector<int16_t> WavSamples(const char* fixture)
{
    const std::string wav = zqtest::MemoryFileSysScope::ReadFixture(fixture);
    std::vector<int16_t> samples(wav.size() > 44 ? (wav.size() - 44) / 2 : 0);
    std::memcpy(samples.data(), wav.data() + 44, samples.size() * 2);
    return samples;
}

// Whether `capture` holds `reference` one for one from `at` on.
inline bool HoldsAt(const std::vector<float>& capture, const std::vector<int16_t>& reference, size_t at)
{
    if (at + reference.size() > capture.size())
        return false;
    for (size_t i = 0; i < reference.size(); ++i)
        if (std::fabs(capture[at + i] - float(reference[i]) / 32768.0f) > 2e-6f)
            return false;
    return true;
}

// The offset at which our own decoder's output for the whole voice file holds speexdec's samples
// (the decoder's delay at the start); -1 when nowhere.
inline int DecoderDelay(const char* file, const std::vector<int16_t>& reference)
{
    VoiceData* voice = VoiceData::Load(String(file));
    if (!voice)
        return -1;
    SpeexBits bits = {};
    void* decoder = nullptr;
    int last = -1;
    voice->Initialize(bits, decoder);
    std::vector<int16_t> ours(size_t(voice->GetSampleCount()), 0);
    voice->GetPCMData(bits, decoder, last, 0, reinterpret_cast<char*>(ours.data()), int(ours.size() * 2));
    VoiceData::DestroyDecoder(bits, decoder);
    MetaClassDescription_Typed<VoiceData>::GetMetaClassDescription()->Delete(voice);
    std::vector<float> asFloat(ours.size());
    for (size_t i = 0; i < ours.size(); ++i)
        asFloat[i] = float(ours[i]) / 32768.0f;
    for (int offset = 0; offset <= 640; ++offset)
        if (HoldsAt(asFloat, reference, size_t(offset)))
            return offset;
    return -1;
}

}  // namespace dlgtest
