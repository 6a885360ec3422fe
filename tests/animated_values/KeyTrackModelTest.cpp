// Keyframe and packed tracks of the numeric value classes against the float32 model of
// tools/fixtures/key_track_model.py (tests/data/key_tracks/), bit for bit.

#include "animated_values/CompressedKeys.h"
#include "animated_values/ComputedValue.h"
#include "animated_values/KeyframedValue.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace keytrackmodel {

float FloatOf(const std::string& word)
{
    const uint32_t u = uint32_t(strtoul(word.c_str(), nullptr, 16));
    float f;
    memcpy(&f, &u, 4);
    return f;
}

uint32_t BitsOf(float f)
{
    uint32_t u;
    memcpy(&u, &f, 4);
    return u;
}

// How the model writes a value of each class.
template <class T>
struct ModelValue;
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
        const float x = ModelValue<float>::Read(in), y = ModelValue<float>::Read(in), z = ModelValue<float>::Read(in);
        return Vector3(x, y, z);
    }
    static std::vector<uint32_t> Words(const Vector3& v) { return {BitsOf(v.x), BitsOf(v.y), BitsOf(v.z)}; }
};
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

struct ModelCase {
    std::string name, cls;
    std::vector<std::string> keys, ats;  // the rest of each line
};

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

// Evaluates one case as a keyframe track and, when its modes fit two bits, a packed track; returns
// the number of evaluations compared.
template <class T>
int CheckCase(const ModelCase& c)
{
    KeyframedValue<T> keyed;
    std::vector<float> times;
    std::vector<uint8_t> modes(c.keys.size() / 4 + 1, 0);
    std::unique_ptr<T[]> values(new T[c.keys.size()]);
    bool storable = true;
    for (size_t i = 0; i < c.keys.size(); ++i) {
        std::istringstream in(c.keys[i]);
        std::string time;
        int mode = 0;
        in >> time >> mode;
        KeyframedValueSample<T>* key = keyed.mSamples.Push_Back();
        key->mTime = FloatOf(time);
        key->mTangentMode = mode;
        key->mValue = ModelValue<T>::Read(in);
        times.push_back(key->mTime);
        values[i] = key->mValue;
        storable = storable && mode >= eTangentStepped;
        modes[i / 4] |= uint8_t(((mode - 1) & 3) << (2 * (i % 4)));
    }
    keyed.SetRecipTimes();
    CompressedKeys<T> packed;
    packed.mKeyValues = values.get();
    packed.mKeyTimes = times.data();
    packed.mKeyModes = modes.data();
    packed.mKeyCount = uint16_t(c.keys.size());

    int compared = 0;
    for (const std::string& at : c.ats) {
        std::istringstream in(at);
        std::string time;
        in >> time;
        const std::vector<uint32_t> expected = ModelValue<T>::Words(ModelValue<T>::Read(in));
        const float t = FloatOf(time);
        ComputedValue<T> out;
        keyed.ComputeValue(&out, t, 1.0f);
        EXPECT_EQ(ModelValue<T>::Words(out.mValue), expected) << c.name << " keyed at " << time;
        ++compared;
        if (storable) {
            ComputedValue<T> packedOut;
            packed.ComputeValue(&packedOut, t, 1.0f);
            EXPECT_EQ(ModelValue<T>::Words(packedOut.mValue), expected) << c.name << " packed at " << time;
            ++compared;
        }
    }
    packed.mKeyValues = nullptr;  // the arrays are this function's
    packed.mKeyTimes = nullptr;
    packed.mKeyModes = nullptr;
    return compared;
}

}  // namespace keytrackmodel

using namespace keytrackmodel;

TEST(KeyTrackModel, EveryNumericClassMatchesTheModelBitForBit)
{
    const std::vector<ModelCase> cases = keytrackmodel::ReadCases();
    ASSERT_FALSE(cases.empty());
    int compared = 0;
    for (const ModelCase& c : cases) {
        if (c.cls == "float")
            compared += keytrackmodel::CheckCase<float>(c);
        else if (c.cls == "int")
            compared += keytrackmodel::CheckCase<int>(c);
        else if (c.cls == "bool")
            compared += keytrackmodel::CheckCase<bool>(c);
        else if (c.cls == "Vector3")
            compared += keytrackmodel::CheckCase<Vector3>(c);
        else if (c.cls == "Color")
            compared += keytrackmodel::CheckCase<Color>(c);
        else if (c.cls == "Quaternion")
            compared += keytrackmodel::CheckCase<Quaternion>(c);
        else if (c.cls == "Transform")
            compared += keytrackmodel::CheckCase<Transform>(c);
        else
            ADD_FAILURE() << "unknown class " << c.cls;
    }
    EXPECT_GT(compared, 0);
}
