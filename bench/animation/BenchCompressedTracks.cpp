// Packed tracks: a 2,000-key packed rotation track (keys at 30 a second, 12-bit y and w fields in
// blocks of 255 keys) read forward frame by frame, against the same frames asked for backwards,
// last first, so that every frame seeks back and decodes again from the first key. Items are
// frames: the ratio of the two items_per_second is the cost of seeking back.
// Measure in a Release build (-DZQ_BUILD_BENCH=ON).

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>

#include "animated_values/ComputedValue.h"
#include "animation/CompressedTracks.h"

// Named, so the folder's other benchmarks can share its unity batch.
namespace CompressedTracksBench {
namespace {

const int kKeys = 2000;

// Fields least significant bit first.
class Bits {
public:
    void Write(uint64_t value, int width)
    {
        for (int i = 0; i < width; ++i, ++mCount) {
            if (mCount % 8 == 0)
                mBytes.push_back('\0');
            if ((value >> i) & 1)
                mBytes.back() = char(uint8_t(mBytes.back()) | (1u << (mCount % 8)));
        }
    }
    void WriteFloat(float f)
    {
        uint32_t w;
        std::memcpy(&w, &f, 4);
        Write(w, 32);
    }
    std::string mBytes;
    int mCount = 0;
};

struct Track {
    Track()
    {
        // Rotation about y, one degree a key: plain blocks of first differences of y and w.
        Bits s;
        s.Write(kKeys, 14);
        const int widthFields[4] = {0, 4, 0, 4};
        for (int w : widthFields)
            s.Write(uint64_t(w), 3);
        s.Write(0, 4);
        s.Write(15, 4);  // raw bounds
        s.Write(7, 3);   // 8-bit key counts
        s.Write(1, 2);   // knots
        s.Write(0, 1);
        float prevY = 0.0f, prevW = 1.0f;
        for (int first = 0; first < kKeys; first += 255) {
            const int count = first + 255 <= kKeys ? 255 : kKeys - first;
            const float bound = 0.01f;
            s.Write(0, 1);
            s.Write(0, 0);
            s.Write(12, 4);
            s.Write(0, 0);
            s.Write(12, 4);
            s.Write(uint64_t(count), 8);
            s.WriteFloat(bound);
            for (int k = first; k < first + count; ++k) {
                const float half = float(k) * 0.5f * 0.017453292f;
                const float y = std::sin(half), w = std::cos(half);
                const float dy = k == 0 ? 0.0f : y - prevY, dw = k == 0 ? 0.0f : w - prevW;
                prevY = y;
                prevW = w;
                s.Write(uint64_t(std::lround((dy + bound) / (2.0f * bound) * 4095.0f)), 12);
                s.Write(uint64_t(std::lround((dw + bound) / (2.0f * bound) * 4095.0f)), 12);
            }
        }
        mSamples = s.mBytes;
        // Times: accumulating blocks without step bits, 256 keys each: 1/30 s apart from 0.
        Bits t;
        t.Write(3, 3);
        t.Write(7, 3);
        t.Write(0, 4);
        t.Write(0, 3);
        for (int first = 0; first < kKeys; first += 256) {
            t.Write(1, 1);
            t.Write(0, 3);
            t.Write(0, 8);
        }
        mTimes = t.mBytes;
        mTrack.SetStreams(mSamples.data(), unsigned(mSamples.size()), mTimes.data(), unsigned(mTimes.size()));
    }

    std::string mSamples, mTimes;
    CompressedQuaternionKeys2 mTrack;
};

Track& World()
{
    static Track track;
    return track;
}

void BM_PackedRotationForward(benchmark::State& state)
{
    Track& w = World();
    ComputedValue<Quaternion> out;
    for (auto _ : state) {
        for (int frame = 0; frame < kKeys; ++frame) {
            w.mTrack.ComputeValue(&out, float(frame) / 30.0f, 1.0f);
            benchmark::DoNotOptimize(out.mValue);
        }
        w.mTrack.ComputeValue(&out, -1.0f, 1.0f);  // back to the start for the next pass
    }
    state.SetItemsProcessed(state.iterations() * kKeys);
}
BENCHMARK(BM_PackedRotationForward)->Unit(benchmark::kMillisecond);

void BM_PackedRotationSeekBack(benchmark::State& state)
{
    Track& w = World();
    ComputedValue<Quaternion> out;
    for (auto _ : state) {
        w.mTrack.ComputeValue(&out, float(kKeys) / 30.0f, 1.0f);
        for (int frame = kKeys - 1; frame >= 0; --frame) {
            w.mTrack.ComputeValue(&out, float(frame) / 30.0f, 1.0f);
            benchmark::DoNotOptimize(out.mValue);
        }
    }
    state.SetItemsProcessed(state.iterations() * kKeys);
}
BENCHMARK(BM_PackedRotationSeekBack)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace CompressedTracksBench
