// Keyframe and packed tracks of the numeric, string and phoneme value classes, read from the object streams that
// tools/fixtures/key_track_model.py writes (through make_anim_value_fixtures.py's writers) beside
// its float32 model's values (tests/data/key_tracks/), evaluate to the model's values bit for bit.

#include "animated_values/AnimStreamTestHelpers.h"
#include "animated_values/CompressedKeys.h"
#include "animated_values/ComputedValue.h"
#include "animated_values/KeyframedValue.h"
#include "animated_values/PhonemeKey.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace keytrackmodel {

float FloatOf(const std::string& word)
{
    // Parses the model's hexadecimal word as raw bits and reinterprets them as a float, so
    // expected values arrive exactly and never pass through a decimal round trip; for example
    // "3f800000" becomes 1.0f.
    const uint32_t u = uint32_t(strtoul(word.c_str(), nullptr, 16));
    float f;
    memcpy(&f, &u, 4);
    return f;
}

// The inverse of FloatOf. Copying with memcpy reads the bits without breaking aliasing rules, and
// it lets comparisons tell -0 from 0 and one NaN payload from another.
uint32_t BitsOf(float f)
{
    uint32_t u;
    memcpy(&u, &f, 4);
    return u;
}

// How the model writes a value of each class.
template <class T>
struct ModelValue;
// A float is one hexadecimal bit word in the model's text, and one word when compared.
template <>
struct ModelValue<float> {
    static float Read(std::istream& in)
    {
        std::string w;
        in >> w;
        return FloatOf(w);
    }
    static std::vector<uint32_t> Words(float v) { return {BitsOf(v)}; }
};
// Ints are written in decimal and read through long long, then narrowed. Words keeps the two's
// complement bits, so -1 compares as 0xffffffff.
template <>
struct ModelValue<int> {
    static int Read(std::istream& in)
    {
        long long v = 0;
        in >> v;
        return int(v);
    }
    static std::vector<uint32_t> Words(int v) { return {uint32_t(v)}; }
};
// Any nonzero number reads as true. A bool compares as the word 0 or 1.
template <>
struct ModelValue<bool> {
    static bool Read(std::istream& in)
    {
        int v = 0;
        in >> v;
        return v != 0;
    }
    static std::vector<uint32_t> Words(bool v) { return {uint32_t(v)}; }
};
template <>
struct ModelValue<Vector3> {
    static Vector3 Read(std::istream& in)
    {
        // Separate declarators run in order, so the words are taken as x, y, z. Passing three Read
        // calls as constructor arguments would leave their order unspecified.
        const float x = ModelValue<float>::Read(in), y = ModelValue<float>::Read(in), z = ModelValue<float>::Read(in);
        return Vector3(x, y, z);
    }
    static std::vector<uint32_t> Words(const Vector3& v) { return {BitsOf(v.x), BitsOf(v.y), BitsOf(v.z)}; }
};
// Four floats in the order r, g, b, a, both when read and when compared.
template <>
struct ModelValue<Color> {
    static Color Read(std::istream& in)
    {
        float c[4];
        for (float& f : c)
            f = ModelValue<float>::Read(in);
        return Color(c[0], c[1], c[2], c[3]);
    }
    static std::vector<uint32_t> Words(const Color& v) { return {BitsOf(v.r), BitsOf(v.g), BitsOf(v.b), BitsOf(v.a)}; }
};
// Four floats in the order x, y, z, w.
template <>
struct ModelValue<Quaternion> {
    static Quaternion Read(std::istream& in)
    {
        float c[4];
        for (float& f : c)
            f = ModelValue<float>::Read(in);
        return Quaternion(c[0], c[1], c[2], c[3]);
    }
    static std::vector<uint32_t> Words(const Quaternion& q)
    {
        return {BitsOf(q.x), BitsOf(q.y), BitsOf(q.z), BitsOf(q.w)};
    }
};
template <>
struct ModelValue<Transform> {
    static Transform Read(std::istream& in)
    {
        // The rotation is read into its own variable first, so its four words come before the
        // translation's three whatever order the arguments are evaluated in. Words gives the same
        // order, seven words in all.
        const Quaternion q = ModelValue<Quaternion>::Read(in);
        return Transform(q, ModelValue<Vector3>::Read(in));
    }
    static std::vector<uint32_t> Words(const Transform& t)
    {
        std::vector<uint32_t> w = ModelValue<Quaternion>::Words(t.mRot);
        for (uint32_t v : ModelValue<Vector3>::Words(t.mTrans))
            w.push_back(v);
        return w;
    }
};

// A string is a single whitespace-delimited token, so model texts cannot contain spaces. It
// compares as one word per character, which checks its length as well as its content.
template <>
struct ModelValue<String> {
    static String Read(std::istream& in)
    {
        std::string w;
        in >> w;
        return String(w.c_str());
    }
    static std::vector<uint32_t> Words(const String& v) { return std::vector<uint32_t>(v.begin(), v.end()); }
};
// The name token comes first, then the four times and the target as hex floats. Names compare
// through their symbol's 64-bit CRC, split into the low word and then the high word.
template <>
struct ModelValue<PhonemeKey> {
    static PhonemeKey Read(std::istream& in)
    {
        std::string name;
        in >> name;
        PhonemeKey key;
        key.mPhoneme = Symbol(name.c_str());
        key.mFadeInTime = ModelValue<float>::Read(in);
        key.mHoldTime = ModelValue<float>::Read(in);
        key.mFadeOutTime = ModelValue<float>::Read(in);
        key.mTargetContribution = ModelValue<float>::Read(in);
        return key;
    }
    static std::vector<uint32_t> Words(const PhonemeKey& k)
    {
        const uint64_t crc = k.mPhoneme.GetCRC();
        return {uint32_t(crc),       uint32_t(crc >> 32),    BitsOf(k.mFadeInTime),
                BitsOf(k.mHoldTime), BitsOf(k.mFadeOutTime), BitsOf(k.mTargetContribution)};
    }
};

// One case per "case" line, with its class name and the text of every key and at line that follows
// it.
struct ModelCase {
    std::string name, cls;
    std::vector<std::string> keys, ats;  // the rest of each line
};

// Each line is a tag word followed by the rest of the line. Key and at lines attach to the most
// recent case, and other tags are skipped. A missing file yields no cases, which the test's
// ASSERT_FALSE catches.
std::vector<ModelCase> ReadCases()
{
    std::vector<ModelCase> cases;
    std::ifstream in(std::string(ZQ_TEST_DATA_DIR) + "/key_tracks/key_track_cases.txt");
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::string tag;
        words >> tag;
        std::string rest;
        // The rest keeps its leading space, which the later >> reads skip.
        std::getline(words, rest);
        if (tag == "case") {
            cases.emplace_back();
            std::istringstream(rest) >> cases.back().name >> cases.back().cls;
        } else if (tag == "key") {
            cases.back().keys.push_back(rest);
        } else if (tag == "at") {
            cases.back().ats.push_back(rest);
        }
    }
    return cases;
}

// The streams of every case, in order: its keyframe track and its packed track (empty when a mode
// has no two-bit code), as tools/fixtures/make_anim_value_fixtures.py writes them.
std::vector<std::pair<std::string, std::string>> ReadStreams()
{
    std::ifstream in(std::string(ZQ_TEST_DATA_DIR) + "/key_tracks/key_track_streams.bin", std::ios::binary);
    const std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<std::pair<std::string, std::string>> streams;
    size_t at = 0;
    // A record is a 4-byte length in the host's byte order followed by that many bytes. It returns
    // false instead of reading past the end when either part is truncated.
    auto next = [&](std::string& out) {
        uint32_t size = 0;
        if (at + 4 > all.size())
            return false;
        memcpy(&size, all.data() + at, 4);
        at += 4;
        if (at + size > all.size())
            return false;
        out = all.substr(at, size);
        at += size;
        return true;
    };
    std::pair<std::string, std::string> pair;
    // Streams are taken two at a time. If a lone stream or a partial record is left over, `at`
    // stops short of the end and the check below fails.
    while (next(pair.first) && next(pair.second))
        streams.push_back(pair);
    EXPECT_EQ(at, all.size());
    return streams;
}

// Reads one case's tracks from their streams and evaluates them at the model's times; returns the
// number of evaluations compared.
template <class T>
int CheckCase(zqtest::AnimStreamTest* test, const ModelCase& c, const std::pair<std::string, std::string>& streams)
{
    // Registers the bytes under a file name, so that the fixture's Read can open them as a stream.
    test->AddBytes("keyed.ertm", streams.first);
    KeyframedValue<T> keyed;
    EXPECT_EQ(eMetaOp_Succeed, test->Read("keyed.ertm", &keyed,
                                          MetaClassDescription_Typed<KeyframedValue<T>>::GetMetaClassDescription()))
        << c.name;
    // The keyframe track must hold exactly one sample per key line of the model.
    EXPECT_EQ(keyed.GetNumSamples(), int(c.keys.size())) << c.name;

    // An empty packed stream means the case has no packed form, so every packed step below is
    // skipped.
    const bool storable = !streams.second.empty();
    // A 16-byte aligned scratch block of 4096 bytes, handed to the serialize context for the
    // packed read.
    alignas(16) char block[4096];
    CompressedKeys<T> packed;
    if (storable) {
        test->AddBytes("packed.ertm", streams.second);
        MetaStream stream;
        EXPECT_TRUE(stream.Open("packed.ertm", eMetaStream_Read, 0));
        AnimationValueSerializeContext context(&stream, block, sizeof(block));
        EXPECT_EQ(packed.SerializeIn(context, 0), 1) << c.name;
        // SerializeIn must succeed and also consume the whole stream.
        EXPECT_EQ(stream.GetBytesLeft(), 0) << c.name;
        stream.Close();
        EXPECT_EQ(int(packed.mKeyCount), int(c.keys.size())) << c.name;
    }

    int compared = 0;
    for (const std::string& at : c.ats) {
        std::istringstream in(at);
        std::string time;
        in >> time;
        // After its time, an at line holds the expected value in the model's format, which is
        // converted straight to bit words.
        const std::vector<uint32_t> expected = ModelValue<T>::Words(ModelValue<T>::Read(in));
        const float t = FloatOf(time);
        ComputedValue<T> out;
        // Evaluated at full weight, so the result can be compared with the model unblended.
        keyed.ComputeValue(&out, t, 1.0f);
        EXPECT_EQ(ModelValue<T>::Words(out.mValue), expected) << c.name << " keyed at " << time;
        ++compared;
        if (storable) {
            ComputedValue<T> packedOut;
            packed.ComputeValue(&packedOut, t, 1.0f);
            EXPECT_EQ(ModelValue<T>::Words(packedOut.mValue), expected) << c.name << " packed at " << time;
            // Each time counts once for the keyframe track and once more when a packed track
            // exists.
            ++compared;
        }
    }
    return compared;
}

}  // namespace keytrackmodel

using namespace keytrackmodel;
using zqtest::AnimStreamTest;

TEST_F(AnimStreamTest, KeyTracksOfEveryClassMatchTheModelBitForBit)
{
    const std::vector<ModelCase> cases = keytrackmodel::ReadCases();
    const std::vector<std::pair<std::string, std::string>> streams = keytrackmodel::ReadStreams();
    ASSERT_FALSE(cases.empty());
    // Cases and stream pairs are matched by index, so both files must list the cases in the same
    // order.
    ASSERT_EQ(streams.size(), cases.size());
    int compared = 0, packedCases = 0;
    for (size_t i = 0; i < cases.size(); ++i) {
        const ModelCase& c = cases[i];
        packedCases += !streams[i].second.empty();
        // The class name from the case line picks the template instantiation. A name not listed
        // here fails the test and is not skipped silently.
        if (c.cls == "float")
            compared += keytrackmodel::CheckCase<float>(this, c, streams[i]);
        else if (c.cls == "int")
            compared += keytrackmodel::CheckCase<int>(this, c, streams[i]);
        else if (c.cls == "bool")
            compared += keytrackmodel::CheckCase<bool>(this, c, streams[i]);
        else if (c.cls == "Vector3")
            compared += keytrackmodel::CheckCase<Vector3>(this, c, streams[i]);
        else if (c.cls == "Color")
            compared += keytrackmodel::CheckCase<Color>(this, c, streams[i]);
        else if (c.cls == "Quaternion")
            compared += keytrackmodel::CheckCase<Quaternion>(this, c, streams[i]);
        else if (c.cls == "Transform")
            compared += keytrackmodel::CheckCase<Transform>(this, c, streams[i]);
        else if (c.cls == "String")
            compared += keytrackmodel::CheckCase<String>(this, c, streams[i]);
        else if (c.cls == "PhonemeKey")
            compared += keytrackmodel::CheckCase<PhonemeKey>(this, c, streams[i]);
        else
            ADD_FAILURE() << "unknown class " << c.cls;
    }
    EXPECT_GT(compared, 0);
    // At least one case must have a packed form and at least one must not, so both reading paths
    // and the fallback are exercised.
    EXPECT_GT(packedCases, 0);
    EXPECT_LT(packedCases, int(cases.size()));  // tracks with an unknown mode stay keyframe tracks
    // The fixture's collected lines must stay empty through all the reads.
    EXPECT_TRUE(mLines.mLines.empty());
}
