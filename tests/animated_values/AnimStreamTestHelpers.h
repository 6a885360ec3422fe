#pragma once
// The stream fixture of the animated-value tests: the files of tests/data/anim_values/ (written by
// tools/fixtures/make_anim_value_fixtures.py) in the memory file system, reading and writing
// through object streams, and the round trip every keyframe track fixture goes through.

#include "animated_values/KeyframedValue.h"
#include "meta/TypeRegistry.h"
#include "support/HandleTestHelpers.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

namespace zqtest {

inline std::string AnimValueFixture(const std::string& name)
{
    std::ifstream in(std::string(ZQ_TEST_DATA_DIR) + "/anim_values/" + name, std::ios::binary);
    EXPECT_TRUE(in.good()) << name;
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The body of a plain version-3 stream: what follows its class version table.
inline std::string PlainBody(const std::string& bytes)
{
    int32_t count = 0;
    memcpy(&count, bytes.data() + 4, 4);
    return bytes.substr(8 + size_t(count) * 12);
}

class AnimStreamTest : public CacheTest {
public:
    using CacheTest::mLines;
    using CacheTest::mpData;

    void SetUp() override
    {
        CacheTest::SetUp();
        Meta::Initialize();
        mLines.mLines.clear();
    }

    void AddBytes(const std::string& name, const std::string& bytes) { mpData->mFiles[name.c_str()] = bytes; }

    // Runs Serialize on `object` of class `desc` from the file `name`; eMetaOp_Invalid when the
    // file is no object stream at all.
    MetaOpResult Read(const std::string& name, void* object, const MetaClassDescription* desc)
    {
        MetaStream stream;
        if (!stream.Open(name.c_str(), eMetaStream_Read, 0))
            return eMetaOp_Invalid;
        const MetaOpResult result =
            PerformMetaOperation(object, desc, nullptr, eMetaOpSerialize, Meta::MetaOperation_Serialize, &stream);
        stream.Close();
        return result;
    }

    // Writes `object`, then reads the plain body back through a reading stream.
    std::string WrittenBody(void* object, const MetaClassDescription* desc)
    {
        {
            MetaStream stream;
            EXPECT_TRUE(stream.Open("data/out.bin", eMetaStream_Write, 0));
            EXPECT_EQ(eMetaOp_Succeed, PerformMetaOperation(object, desc, nullptr, eMetaOpSerialize,
                                                            Meta::MetaOperation_Serialize, &stream));
            EXPECT_TRUE(stream.Close());
        }
        MetaStream stream;
        EXPECT_TRUE(stream.Open("out.bin", eMetaStream_Read, 0));
        std::string body(size_t(stream.GetBytesLeft()), '\0');
        stream.ReadData(body.data(), int(body.size()));
        stream.Close();
        return body;
    }

    bool AnyLineContains(const char* text) const
    {
        for (const std::string& line : mLines.mLines)
            if (line.find(text) != std::string::npos)
                return true;
        return false;
    }
};

template <class T>
const MetaClassDescription* TrackClass()
{
    return MetaClassDescription_Typed<KeyframedValue<T>>::GetMetaClassDescription();
}

// Reads the fixture of one value type with and without length blocks, writes the track back and
// compares the body with the fixture's, and checks that another checksum takes the generic walk.
template <class T>
void CheckTrackFixture(AnimStreamTest* test, const char* shortName)
{
    SCOPED_TRACE(shortName);
    const std::string base = std::string("track_") + shortName;
    const std::string bytes = AnimValueFixture(base + ".ertm");
    test->AddBytes(base + ".ertm", bytes);
    KeyframedValue<T> track;
    ASSERT_EQ(eMetaOp_Succeed, test->Read(base + ".ertm", &track, TrackClass<T>()));
    ASSERT_EQ(track.GetNumSamples(), 3);
    EXPECT_EQ(track.mName, Symbol("lantern"));
    EXPECT_EQ(track.GetType(), 65);
    EXPECT_TRUE(track.GetKeysFlag(0x20));
    EXPECT_FALSE(track.GetKeysFlag(0x10000));
    // Times 0, 0.5 and 0.50005: the second span is too short for a reciprocal.
    EXPECT_EQ(track.mSamples[0].mRecipTimeToNextSample, 2.0f);
    EXPECT_EQ(track.mSamples[1].mRecipTimeToNextSample, 0.0f);
    EXPECT_EQ(track.mSamples[2].mRecipTimeToNextSample, 1.0f);
    EXPECT_TRUE(track.mSamples[0].mbInterpolateToNextKey);
    EXPECT_FALSE(track.mSamples[1].mbInterpolateToNextKey);
    EXPECT_FALSE(track.mSamples[2].mbInterpolateToNextKey);  // stored '2'
    EXPECT_EQ(track.mSamples[1].mTangentMode, eTangentSmooth);
    EXPECT_EQ(track.mSamples[2].mTangentMode, eTangentFlat);
    EXPECT_EQ(track.GetMinTime(), 0.0f);
    EXPECT_EQ(track.GetMaxTime(), 0.50005f);

    // The stored interpolation byte '2' comes back as '0'.
    std::string expected = PlainBody(bytes);
    const size_t two = expected.rfind('2');
    expected[two] = '0';
    EXPECT_EQ(test->WrittenBody(&track, TrackClass<T>()), expected);

    // Without length blocks.
    test->mpData->mbBlocking = false;
    test->AddBytes(base + "_noblocks.ertm", AnimValueFixture(base + "_noblocks.ertm"));
    KeyframedValue<T> plain;
    EXPECT_EQ(eMetaOp_Succeed, test->Read(base + "_noblocks.ertm", &plain, TrackClass<T>()));
    test->mpData->mbBlocking = true;
    ASSERT_EQ(plain.GetNumSamples(), 3);
    EXPECT_EQ(test->WrittenBody(&plain, TrackClass<T>()), expected);

    // Another checksum: the generic walk, which asks for a remap.
    test->AddBytes(base + "_remap.ertm", AnimValueFixture(base + "_remap.ertm"));
    test->mLines.mLines.clear();
    KeyframedValue<T> remapped;
    EXPECT_EQ(eMetaOp_Fail, test->Read(base + "_remap.ertm", &remapped, TrackClass<T>()));
    EXPECT_TRUE(test->AnyLineContains("Need to remap"));
    EXPECT_EQ(remapped.GetNumSamples(), 0);
}

}  // namespace zqtest
