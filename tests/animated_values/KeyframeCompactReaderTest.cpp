// The compact keyframe reader (the fixed layout taken when a stream's class checksum matches) on
// the float track fixture of tools/fixtures/make_anim_value_fixtures.py, its body changed in place:
// the length words of its blocks, and its key count.

#include "animated_values/AnimStreamTestHelpers.h"
#include "animated_values/KeyframedValue.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

using namespace zqtest;

namespace {

// The float track's body: two block words, the name (its hash and an empty text), flags, minimum,
// maximum (floats carry no block), the block word of the keys, then the key count.
constexpr size_t kOuterWords[] = {0, 4, 32};
constexpr size_t kCountAt = 36;

class KeyframeCompactReader : public AnimStreamTest {
public:
    // The fixture with its body's int32 at `at` replaced.
    std::string Patched(const std::vector<std::pair<size_t, int32_t>>& words)
    {
        const std::string bytes = AnimValueFixture("track_float.ertm");
        const size_t header = bytes.size() - PlainBody(bytes).size();
        std::string out = bytes;
        for (const auto& [at, value] : words)
            memcpy(&out[header + at], &value, 4);
        return out;
    }

    MetaOpResult ReadInto(KeyframedValue<float>& track, const std::string& bytes)
    {
        AddBytes("k.ertm", bytes);
        return Read("k.ertm", &track, TrackClass<float>());
    }
};

// The block length words are read and not used: words that could not be lengths change nothing.
TEST_F(KeyframeCompactReader, BlockWordsAreNotUsed)
{
    KeyframedValue<float> plain, zeroed;
    ASSERT_EQ(ReadInto(plain, Patched({})), eMetaOp_Succeed);
    std::vector<std::pair<size_t, int32_t>> words;
    for (size_t at : kOuterWords)
        words.push_back({at, 0});
    ASSERT_EQ(ReadInto(zeroed, Patched(words)), eMetaOp_Succeed);
    ASSERT_EQ(zeroed.GetNumSamples(), 3);
    EXPECT_EQ(zeroed.mName, plain.mName);
    EXPECT_EQ(zeroed.mFlags, plain.mFlags);
    EXPECT_EQ(zeroed.mMinVal, plain.mMinVal);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(zeroed.mSamples[i].mTime, plain.mSamples[i].mTime);
        EXPECT_EQ(zeroed.mSamples[i].mValue, plain.mSamples[i].mValue);
        EXPECT_EQ(zeroed.mSamples[i].mRecipTimeToNextSample, plain.mSamples[i].mRecipTimeToNextSample);
    }
}

// A count of 0 or less stops after the count and leaves the keys as they were; one key gets the
// reciprocal 1.
TEST_F(KeyframeCompactReader, KeyCounts)
{
    for (int32_t count : {0, -5}) {
        SCOPED_TRACE(count);
        KeyframedValue<float> track;
        track.mSamples.Push_Back()->mValue = 7.0f;
        track.mSamples.Push_Back()->mValue = 8.0f;
        ASSERT_EQ(ReadInto(track, Patched({{kCountAt, count}})), eMetaOp_Succeed);
        ASSERT_EQ(track.GetNumSamples(), 2);
        EXPECT_EQ(track.mSamples[0].mValue, 7.0f);
        EXPECT_EQ(track.mSamples[1].mValue, 8.0f);
        EXPECT_EQ(track.mName, Symbol("lantern"));
    }
    KeyframedValue<float> one;
    ASSERT_EQ(ReadInto(one, Patched({{kCountAt, 1}})), eMetaOp_Succeed);
    ASSERT_EQ(one.GetNumSamples(), 1);
    EXPECT_EQ(one.mSamples[0].mRecipTimeToNextSample, 1.0f);
}

}  // namespace
