// Keyframe tracks, single values and packed key tracks read from and written to object streams.
//
// Golden: the fixtures in tests/data/anim_values/ are built by tools/fixtures/make_anim_value_fixtures.py
// from the documented stored layouts, with class version checksums computed there over the
// documented member names (never taken from the engine); a track reader that takes its compact
// path on them shows that the engine's schema gives the same checksums.

#include "animated_values/AnimStreamTestHelpers.h"
#include "animated_values/AnimatedHandleOps.h"
#include "animated_values/CompressedKeys.h"
#include "animated_values/KeyframedValue.h"
#include "animated_values/PhonemeKey.h"
#include "animated_values/SingleValue.h"
#include "meta/TypeRegistry.h"
#include "render/textures/ZqTexture.h"
#include "scripting/ScriptEnum.h"
#include "support/Mutations.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

using namespace zqtest;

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
    CheckTrackFixture<PhonemeKey>(this, "PhonemeKey");
}

// Phoneme keys stream their five members; a single key streams the key alone.
TEST_F(AnimStreamTest, PhonemeKeysStreamTheirMembers)
{
    AddBytes("p.ertm", AnimValueFixture("track_PhonemeKey.ertm"));
    KeyframedValue<PhonemeKey> track;
    ASSERT_EQ(eMetaOp_Succeed, Read("p.ertm", &track, TrackClass<PhonemeKey>()));
    ASSERT_EQ(track.GetNumSamples(), 3);
    const PhonemeKey& first = track.mSamples[0].mValue;
    EXPECT_EQ(first.mPhoneme, Symbol("AA"));
    EXPECT_EQ(first.mFadeInTime, 0.125f);
    EXPECT_EQ(first.mHoldTime, 0.25f);
    EXPECT_EQ(first.mFadeOutTime, 0.5f);
    EXPECT_EQ(first.mTargetContribution, 1.0f);
    EXPECT_TRUE(track.mSamples[1].mValue.IsEquivalentTo(PhonemeKey::kNeutralPhoneme));
    EXPECT_EQ(track.mMaxVal.mTargetContribution, 0.75f);

    const std::string single = AnimValueFixture("single_PhonemeKey.ertm");
    AddBytes("k.ertm", single);
    SingleValue<PhonemeKey> value;
    const MetaClassDescription* desc = MetaClassDescription_Typed<SingleValue<PhonemeKey>>::GetMetaClassDescription();
    ASSERT_EQ(eMetaOp_Succeed, Read("k.ertm", &value, desc));
    EXPECT_TRUE(value.mValue.IsEquivalentTo(first));
    EXPECT_EQ(WrittenBody(&value, desc), PlainBody(single));
}

TEST_F(AnimStreamTest, TrackValuesAndLengthBlocks)
{
    AddBytes("f.ertm", AnimValueFixture("track_float.ertm"));
    KeyframedValue<float> floats;
    ASSERT_EQ(eMetaOp_Succeed, Read("f.ertm", &floats, TrackClass<float>()));
    EXPECT_EQ(floats.mMinVal, 1.5f);
    EXPECT_EQ(floats.mMaxVal, 1e30f);
    EXPECT_EQ(floats.mSamples[1].mValue, -2.25f);

    AddBytes("s.ertm", AnimValueFixture("track_String.ertm"));
    KeyframedValue<String> strings;
    ASSERT_EQ(eMetaOp_Succeed, Read("s.ertm", &strings, TrackClass<String>()));
    EXPECT_EQ(strings.mSamples[0].mValue, "alpha");
    EXPECT_EQ(strings.mSamples[1].mValue, "");
    EXPECT_EQ(strings.mMaxVal, "gamma");
}

TEST_F(AnimStreamTest, SingleValuesStreamTheValueAlone)
{
    AddBytes("f.ertm", AnimValueFixture("single_float.ertm"));
    SingleValue<float> f;
    ASSERT_EQ(eMetaOp_Succeed,
              Read("f.ertm", &f, MetaClassDescription_Typed<SingleValue<float>>::GetMetaClassDescription()));
    EXPECT_EQ(f.mValue, 1.5f);
    EXPECT_EQ(WrittenBody(&f, MetaClassDescription_Typed<SingleValue<float>>::GetMetaClassDescription()),
              PlainBody(AnimValueFixture("single_float.ertm")));

    AddBytes("s.ertm", AnimValueFixture("single_String.ertm"));
    SingleValue<String> s;
    const MetaClassDescription* stringClass =
        MetaClassDescription_Typed<SingleValue<String>>::GetMetaClassDescription();
    ASSERT_EQ(eMetaOp_Succeed, Read("s.ertm", &s, stringClass));
    EXPECT_EQ(s.mValue, "alpha");
    EXPECT_EQ(WrittenBody(&s, stringClass), PlainBody(AnimValueFixture("single_String.ertm")));

    // Through SerializeIn, as an animation reads it.
    AddBytes("e.ertm", AnimValueFixture("single_ScriptEnum.ertm"));
    SingleValue<ScriptEnum> e;
    MetaStream stream;
    ASSERT_TRUE(stream.Open("e.ertm", eMetaStream_Read, 0));
    AnimationValueSerializeContext context(&stream, nullptr, 0);
    EXPECT_EQ(e.SerializeIn(context, 0), 1);
    EXPECT_EQ(e.mValue.mCurValue, "eOne");
    stream.Close();

    // A value that is not there fails (the text would have reported success).
    AddBytes("short.ertm",
             AnimValueFixture("single_float.ertm").substr(0, AnimValueFixture("single_float.ertm").size() - 2));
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
        AddBytes(name, AnimValueFixture(name));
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
        EXPECT_EQ(PlainBody(AnimValueFixture(name)).size(), size_t(2 + c.keys * 8 + c.modeBytes));
        EXPECT_EQ(r.mKeys.GetMinTime(), 10000.0f);
        EXPECT_EQ(r.mKeys.GetMaxTime(), 0.0f);
    }
}

TEST_F(AnimStreamTest, PackedStringsAreOwnedOnTheEngineHeapAndReleased)
{
    AddBytes("p.ertm", AnimValueFixture("packed_String_5.ertm"));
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
    AddBytes("p.ertm", AnimValueFixture("packed_Vector3_5.ertm"));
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
        for (const std::string& bytes : Mutations(AnimValueFixture(name), 200, 400, 28)) {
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
        for (const std::string& bytes : Mutations(AnimValueFixture(name), 100, 300, 29)) {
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
