// Keyframe tracks, single values and packed key tracks read from and written to object streams.
//
// Golden: the fixtures in tests/data/anim_values/ are built by tools/fixtures/make_anim_value_fixtures.py
// from the documented stored layouts, with class version checksums computed there over the
// documented member names (never taken from the engine); a track reader that takes its compact
// path on them shows that the engine's schema gives the same checksums.

#include "animated_values/AnimatedHandleOps.h"
#include "animated_values/CompressedKeys.h"
#include "animated_values/KeyframedValue.h"
#include "animated_values/SingleValue.h"
#include "meta/TypeRegistry.h"
#include "render/textures/ZqTexture.h"
#include "scripting/ScriptEnum.h"
#include "support/HandleTestHelpers.h"
#include "support/Mutations.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

using namespace zqtest;

namespace {

std::string Fixture(const std::string& name)
{
    std::ifstream in(std::string(ZQ_TEST_DATA_DIR) + "/anim_values/" + name, std::ios::binary);
    EXPECT_TRUE(in.good()) << name;
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The body of a plain version-3 stream: what follows its class version table.
std::string PlainBody(const std::string& bytes)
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
    const std::string bytes = Fixture(base + ".ertm");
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
    test->AddBytes(base + "_noblocks.ertm", Fixture(base + "_noblocks.ertm"));
    KeyframedValue<T> plain;
    EXPECT_EQ(eMetaOp_Succeed, test->Read(base + "_noblocks.ertm", &plain, TrackClass<T>()));
    test->mpData->mbBlocking = true;
    ASSERT_EQ(plain.GetNumSamples(), 3);
    EXPECT_EQ(test->WrittenBody(&plain, TrackClass<T>()), expected);

    // Another checksum: the generic walk, which asks for a remap.
    test->AddBytes(base + "_remap.ertm", Fixture(base + "_remap.ertm"));
    test->mLines.mLines.clear();
    KeyframedValue<T> remapped;
    EXPECT_EQ(eMetaOp_Fail, test->Read(base + "_remap.ertm", &remapped, TrackClass<T>()));
    EXPECT_TRUE(test->AnyLineContains("Need to remap"));
    EXPECT_EQ(remapped.GetNumSamples(), 0);
}

}  // namespace

TEST_F(AnimStreamTest, TracksOfEveryValueTypeReadAndWriteBackTheirBytes)
{
    // The handle track names textures the cache resolves to records of their own.
    CheckTrackFixture<bool>(this, "bool");
    CheckTrackFixture<int>(this, "int");
    CheckTrackFixture<float>(this, "float");
    CheckTrackFixture<String>(this, "String");
    CheckTrackFixture<ScriptEnum>(this, "ScriptEnum");
    CheckTrackFixture<Color>(this, "Color");
    CheckTrackFixture<Vector3>(this, "Vector3");
    CheckTrackFixture<Quaternion>(this, "Quaternion");
    CheckTrackFixture<Transform>(this, "Transform");
    CheckTrackFixture<Handle<ZqTexture>>(this, "Handle");
}

TEST_F(AnimStreamTest, TrackValuesAndLengthBlocks)
{
    AddBytes("f.ertm", Fixture("track_float.ertm"));
    KeyframedValue<float> floats;
    ASSERT_EQ(eMetaOp_Succeed, Read("f.ertm", &floats, TrackClass<float>()));
    EXPECT_EQ(floats.mMinVal, 1.5f);
    EXPECT_EQ(floats.mMaxVal, 1e30f);
    EXPECT_EQ(floats.mSamples[1].mValue, -2.25f);

    AddBytes("s.ertm", Fixture("track_String.ertm"));
    KeyframedValue<String> strings;
    ASSERT_EQ(eMetaOp_Succeed, Read("s.ertm", &strings, TrackClass<String>()));
    EXPECT_EQ(strings.mSamples[0].mValue, "alpha");
    EXPECT_EQ(strings.mSamples[1].mValue, "");
    EXPECT_EQ(strings.mMaxVal, "gamma");
}

TEST_F(AnimStreamTest, SingleValuesStreamTheValueAlone)
{
    AddBytes("f.ertm", Fixture("single_float.ertm"));
    SingleValue<float> f;
    ASSERT_EQ(eMetaOp_Succeed,
              Read("f.ertm", &f, MetaClassDescription_Typed<SingleValue<float>>::GetMetaClassDescription()));
    EXPECT_EQ(f.mValue, 1.5f);
    EXPECT_EQ(WrittenBody(&f, MetaClassDescription_Typed<SingleValue<float>>::GetMetaClassDescription()),
              PlainBody(Fixture("single_float.ertm")));

    AddBytes("s.ertm", Fixture("single_String.ertm"));
    SingleValue<String> s;
    const MetaClassDescription* stringClass =
        MetaClassDescription_Typed<SingleValue<String>>::GetMetaClassDescription();
    ASSERT_EQ(eMetaOp_Succeed, Read("s.ertm", &s, stringClass));
    EXPECT_EQ(s.mValue, "alpha");
    EXPECT_EQ(WrittenBody(&s, stringClass), PlainBody(Fixture("single_String.ertm")));

    // Through SerializeIn, as an animation reads it.
    AddBytes("e.ertm", Fixture("single_ScriptEnum.ertm"));
    SingleValue<ScriptEnum> e;
    MetaStream stream;
    ASSERT_TRUE(stream.Open("e.ertm", eMetaStream_Read, 0));
    AnimationValueSerializeContext context(&stream, nullptr, 0);
    EXPECT_EQ(e.SerializeIn(context, 0), 1);
    EXPECT_EQ(e.mValue.mCurValue, "eOne");
    stream.Close();

    // A value that is not there fails (the text would have reported success).
    AddBytes("short.ertm", Fixture("single_float.ertm").substr(0, Fixture("single_float.ertm").size() - 2));
    SingleValue<float> cut;
    mLines.mLines.clear();
    EXPECT_EQ(eMetaOp_Fail,
              Read("short.ertm", &cut, MetaClassDescription_Typed<SingleValue<float>>::GetMetaClassDescription()));
    EXPECT_FALSE(mLines.mLines.empty());
}

namespace {

template <class T>
struct PackedRead {
    alignas(16) char mBlock[256];
    CompressedKeys<T> mKeys;
    int mResult = -1;
    int mUsed = 0;
};

}  // namespace

TEST_F(AnimStreamTest, PackedTracksOfZeroFourAndFiveKeys)
{
    struct Case {
        int keys;
        int modeBytes;
    };
    for (const Case c : {Case{0, 0}, Case{4, 1}, Case{5, 2}}) {
        SCOPED_TRACE(c.keys);
        const std::string name = "packed_float_" + std::to_string(c.keys) + ".ertm";
        AddBytes(name, Fixture(name));
        PackedRead<float> r;
        MetaStream stream;
        ASSERT_TRUE(stream.Open(name.c_str(), eMetaStream_Read, 0));
        AnimationValueSerializeContext context(&stream, r.mBlock, sizeof(r.mBlock));
        EXPECT_EQ(r.mKeys.SerializeIn(context, 0), 1);
        EXPECT_EQ(stream.GetBytesLeft(), 0);
        stream.Close();
        EXPECT_EQ(r.mKeys.mKeyCount, c.keys);
        EXPECT_EQ(r.mKeys.mKeyOwnership, 0);
        if (c.keys > 0) {
            // Numbers live in the value memory handed in, each piece aligned for what it holds.
            EXPECT_GE(reinterpret_cast<char*>(r.mKeys.mKeyValues), r.mBlock);
            EXPECT_LT(reinterpret_cast<char*>(r.mKeys.mKeyModes), r.mBlock + sizeof(r.mBlock));
            EXPECT_EQ(r.mKeys.mKeyValues[3], 2.5f);
            EXPECT_EQ(r.mKeys.mKeyTimes[3], 0.75f);
            // Codes 1, 2, 3, 0 (and 2 for the fifth key) are modes 2, 3, 4, 1 (and 3).
            EXPECT_EQ(r.mKeys.GetKeyMode(0), eTangentKnot);
            EXPECT_EQ(r.mKeys.GetKeyMode(2), eTangentFlat);
            EXPECT_EQ(r.mKeys.GetKeyMode(3), eTangentStepped);
            if (c.keys == 5) {
                EXPECT_EQ(r.mKeys.GetKeyMode(4), eTangentSmooth);
            }
        }
        // count, value and time per key, then the mode bytes
        EXPECT_EQ(PlainBody(Fixture(name)).size(), size_t(2 + c.keys * 8 + c.modeBytes));
        EXPECT_EQ(r.mKeys.GetMinTime(), 10000.0f);
        EXPECT_EQ(r.mKeys.GetMaxTime(), 0.0f);
    }
}

TEST_F(AnimStreamTest, PackedStringsAreOwnedOnTheEngineHeapAndReleased)
{
    AddBytes("p.ertm", Fixture("packed_String_5.ertm"));
    MetaStream stream;
    ASSERT_TRUE(stream.Open("p.ertm", eMetaStream_Read, 0));
    alignas(16) char block[64];
    AnimationValueSerializeContext context(&stream, block, sizeof(block));
    auto* keys = new CompressedKeys<String>();
    EXPECT_EQ(keys->SerializeIn(context, 0), 1);
    stream.Close();
    EXPECT_EQ(keys->mKeyOwnership, CompressedKeys<String>::eOwnValues);
    EXPECT_TRUE(reinterpret_cast<char*>(keys->mKeyValues) < block ||
                reinterpret_cast<char*>(keys->mKeyValues) >= block + sizeof(block));
    EXPECT_EQ(keys->mKeyValues[2], "three");
    EXPECT_EQ(keys->mKeyTimes[4], 1.0f);
    // A copy has its own strings: both can go (the sanitizer build checks for double frees and
    // leaks).
    auto* copy = new CompressedKeys<String>(*keys);
    delete keys;
    EXPECT_EQ(copy->mKeyValues[4], "five");
    delete copy;
}

TEST_F(AnimStreamTest, PackedReaderRefusesWhatTheValueMemoryCannotHold)
{
    AddBytes("p.ertm", Fixture("packed_Vector3_5.ertm"));
    MetaStream stream;
    ASSERT_TRUE(stream.Open("p.ertm", eMetaStream_Read, 0));
    alignas(16) char block[32];  // five vectors need 60 bytes
    AnimationValueSerializeContext context(&stream, block, sizeof(block));
    CompressedKeys<Vector3> keys;
    mLines.mLines.clear();
    EXPECT_EQ(keys.SerializeIn(context, 0), 0);
    stream.Close();
    EXPECT_TRUE(AnyLineContains("do not fit"));
    EXPECT_EQ(keys.mKeyCount, 0);
}

// Truncated and bit-flipped copies of every fixture: each read ends, a failure says so on the
// console, and the sanitizer build finds nothing leaked or read out of bounds.
TEST_F(AnimStreamTest, DamagedStreamsFailWithALineAndLoseNothing)
{
    int failures = 0;
    int runs = 0;
    // read: 1 read, 0 failed, -1 not an object stream (the stream's own header check)
    auto check = [&](const std::string& bytes, auto read) {
        AddBytes("bad.ertm", bytes);
        mLines.mLines.clear();
        const int result = read();
        ++runs;
        if (result == 0) {
            ++failures;
            EXPECT_FALSE(mLines.mLines.empty()) << "a failure without a console line, size " << bytes.size();
        }
    };
    for (const char* name : {"track_String.ertm", "track_Handle.ertm", "track_Transform.ertm", "track_float.ertm"}) {
        for (const std::string& bytes : Mutations(Fixture(name), 200, 400, 28)) {
            check(bytes, [&] {
                KeyframedValue<String> s;
                KeyframedValue<Handle<ZqTexture>> h;
                KeyframedValue<Transform> t;
                KeyframedValue<float> f;
                const std::string n = name;
                MetaOpResult r;
                if (n == "track_String.ertm")
                    r = Read("bad.ertm", &s, TrackClass<String>());
                else if (n == "track_Handle.ertm")
                    r = Read("bad.ertm", &h, TrackClass<Handle<ZqTexture>>());
                else if (n == "track_Transform.ertm")
                    r = Read("bad.ertm", &t, TrackClass<Transform>());
                else
                    r = Read("bad.ertm", &f, TrackClass<float>());
                return r == eMetaOp_Invalid ? -1 : r == eMetaOp_Succeed ? 1 : 0;
            });
        }
    }
    for (const char* name : {"packed_String_5.ertm", "packed_Vector3_5.ertm"}) {
        for (const std::string& bytes : Mutations(Fixture(name), 100, 300, 29)) {
            check(bytes, [&] {
                MetaStream stream;
                if (!stream.Open("bad.ertm", eMetaStream_Read, 0))
                    return -1;
                alignas(16) char block[512];
                AnimationValueSerializeContext context(&stream, block, sizeof(block));
                int result = 0;
                if (std::string(name) == "packed_String_5.ertm") {
                    CompressedKeys<String> keys;
                    result = keys.SerializeIn(context, 0);
                } else {
                    CompressedKeys<Vector3> keys;
                    result = keys.SerializeIn(context, 0);
                }
                stream.Close();
                return result;
            });
        }
    }
    EXPECT_GT(runs, 2000);
    EXPECT_GT(failures, 500);  // most cuts fail; some flips land in values and still read
}
