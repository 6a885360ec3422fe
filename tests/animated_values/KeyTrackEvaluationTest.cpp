// Evaluation of keyframe tracks and packed key tracks: the segment cases of every value family,
// run on both track forms wherever the packed form can hold the keys.

#include "animated_values/CompressedKeys.h"
#include "animated_values/ComputedValue.h"
#include "animated_values/KeyframedValue.h"
#include "animated_values/SingleValue.h"
#include "meta/TypeRegistry.h"
#include "meta/props/PropertySet.h"
#include "support/HandleTestHelpers.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

using namespace zqtest;

namespace {

template <class T>
struct Key {
    float time;
    int mode;
    T value;
};

template <class T>
KeyframedValue<T> Keyed(const std::vector<Key<T>>& keys, bool deriveReciprocals = true)
{
    KeyframedValue<T> track;
    for (const Key<T>& k : keys) {
        KeyframedValueSample<T>* s = track.mSamples.Push_Back();
        s->mTime = k.time;
        s->mTangentMode = k.mode;
        s->mValue = k.value;
    }
    if (deriveReciprocals)
        track.SetRecipTimes();
    return track;
}

// A packed track over arrays the test owns.
template <class T>
struct Packed {
    explicit Packed(const std::vector<Key<T>>& keys)
        : mValues(new T[keys.size() + 1]), mTimes(keys.size() + 1), mModes(keys.size() / 4 + 1)
    {
        for (size_t i = 0; i < keys.size(); ++i) {
            mValues[i] = keys[i].value;
            mTimes[i] = keys[i].time;
            mModes[i / 4] |= uint8_t((keys[i].mode - 1) << (2 * (i % 4)));
        }
        mTrack.mKeyValues = mValues.get();
        mTrack.mKeyTimes = mTimes.data();
        mTrack.mKeyModes = mModes.data();
        mTrack.mKeyCount = uint16_t(keys.size());
    }
    std::unique_ptr<T[]> mValues;
    std::vector<float> mTimes;
    std::vector<uint8_t> mModes;
    CompressedKeys<T> mTrack;
};

// Evaluated with a contribution argument that must not matter.
template <class T>
ComputedValue<T> Eval(AnimationValueInterfaceBase& track, float time)
{
    ComputedValue<T> out;
    track.ComputeValue(&out, time, 0.3f);
    return out;
}

// The keyed and, when every mode is storable and the reciprocals derived, the packed result.
template <class T, class Check>
void EvalBoth(const std::vector<Key<T>>& keys, float time, bool derive, Check check)
{
    KeyframedValue<T> keyed = Keyed(keys, derive);
    check(Eval<T>(keyed, time), "keyed");
    bool storable = derive;
    for (const Key<T>& k : keys)
        storable = storable && k.mode >= eTangentStepped && k.mode <= eTangentFlat;
    if (storable) {
        Packed<T> packed(keys);
        check(Eval<T>(packed.mTrack, time), "packed");
    }
}

class KeyTrackTest : public CacheTest {
protected:
    void SetUp() override
    {
        CacheTest::SetUp();
        Meta::Initialize();
    }
};

constexpr int U = eTangentUnknown, S = eTangentStepped, K = eTangentKnot, M = eTangentSmooth, F = eTangentFlat;

}  // namespace

TEST_F(KeyTrackTest, ArithmeticIntegerAndTruthSegments)
{
    struct FloatCase {
        std::vector<Key<float>> keys;
        float time;
        float expected;
        bool derive = true;
    };
    const FloatCase floats[] = {
        // knot-knot blends; unknown or knot-then-stepped ends give the chord, the same line
        {{{0, K, 0}, {1, K, 10}}, 0.25f, 2.5f},
        {{{0, U, 0}, {1, U, 10}}, 0.25f, 2.5f},
        {{{0, K, 0}, {1, S, 10}}, 0.25f, 2.5f},
        // flat ends: zero slopes
        {{{0, F, 0}, {1, F, 10}}, 0.0f, 0.0f},
        {{{0, F, 0}, {1, F, 10}}, 0.25f, 1.5625f},
        {{{0, F, 0}, {1, F, 10}}, 0.5f, 5.0f},
        {{{0, F, 0}, {1, F, 10}}, 0.75f, 8.4375f},
        // a stepped prev holds whatever next is
        {{{0, S, 0}, {1, K, 10}}, 0.75f, 0.0f},
        // smooth: the first key stands in for its missing neighbour, the key after next is used
        {{{0, M, 0}, {1, M, 10}, {2, M, 0}}, 0.5f, 5.625f},
        // before, on and after the ends; one key at every time
        {{{0, K, 0}, {1, K, 10}}, -1.0f, 0.0f},
        {{{0, K, 0}, {1, K, 10}}, 1.0f, 10.0f},
        {{{0, K, 0}, {1, K, 10}}, 7.0f, 10.0f},
        {{{3, K, 4}}, -100.0f, 4.0f},
        {{{3, K, 4}}, 100.0f, 4.0f},
        // equal times: the later key's segment from that time on
        {{{0, K, 0}, {1, K, 10}, {1, K, 20}, {2, K, 30}}, 0.5f, 5.0f},
        {{{0, K, 0}, {1, K, 10}, {1, K, 20}, {2, K, 30}}, 1.0f, 20.0f},
        // 0.0001 s apart or less: the earlier key holds
        {{{0, K, 0}, {0.0001f, K, 10}}, 0.00005f, 0.0f},
        {{{0, F, 0}, {0.00005f, F, 10}}, 0.00004f, 0.0f},
        // reciprocals never derived (1.0): the blend runs past 1, the curve stops at it
        {{{0, K, 0}, {4, K, 10}}, 2.0f, 20.0f, false},
        {{{0, F, 0}, {4, F, 10}}, 2.0f, 10.0f, false},
    };
    for (const FloatCase& c : floats)
        EvalBoth<float>(c.keys, c.time, c.derive, [&](const ComputedValue<float>& out, const char* form) {
            EXPECT_EQ(out.mValue, c.expected) << form << " at " << c.time;
            EXPECT_EQ(out.mContribution, 1.0f) << form;
        });

    struct IntCase {
        std::vector<Key<int>> keys;
        float time;
        int expected;
        bool derive = true;
    };
    const IntCase ints[] = {
        {{{0, K, 0}, {1, K, 3}}, 0.0f, 0},
        {{{0, K, 0}, {1, K, 3}}, 0.25f, 0},
        {{{0, K, 0}, {1, K, 3}}, 0.5f, 1},
        {{{0, K, 0}, {1, K, 3}}, 0.75f, 2},
        // points 0, 0, 3, 3: coefficients -3, 4.5, 1.5, 0 truncated to -3, 4, 1, 0 give 1.73 at
        // 0.75 (2.39 untruncated)
        {{{0, M, 0}, {1, M, 3}}, 0.75f, 1},
        // a product int cannot hold gives 0x80000000, added with wrap-around
        {{{0, K, 0}, {100, K, 1000000000}}, 50.0f, INT_MIN, false},
        {{{0, K, 5}, {1, K, 6}}, NAN, INT_MIN + 5},
    };
    for (const IntCase& c : ints)
        EvalBoth<int>(c.keys, c.time, c.derive, [&](const ComputedValue<int>& out, const char* form) {
            EXPECT_EQ(out.mValue, c.expected) << form << " at " << c.time;
        });

    struct BoolCase {
        int prevMode, nextMode;
        float time;
        bool expected;
    };
    // false to true: knot-knot switches at the middle; chord ends are true as soon as s > 0
    const BoolCase bools[] = {{K, K, 0.49f, false}, {K, K, 0.5f, true},   {U, U, 0.0f, false}, {U, U, 0.01f, true},
                              {K, S, 0.01f, true},  {S, K, 0.99f, false}, {F, F, 0.01f, true}, {F, F, 0.0f, false}};
    for (const BoolCase& c : bools)
        EvalBoth<bool>({{0, c.prevMode, false}, {1, c.nextMode, true}}, c.time, true,
                       [&](const ComputedValue<bool>& out, const char* form) {
                           EXPECT_EQ(out.mValue, c.expected)
                               << form << " modes " << c.prevMode << "," << c.nextMode << " at " << c.time;
                       });
    // a segment whose prev is true stays true
    EvalBoth<bool>({{0, F, true}, {1, F, false}}, 0.99f, true,
                   [](const ComputedValue<bool>& out, const char*) { EXPECT_TRUE(out.mValue); });

    // Vector3 and Color component by component, alpha too.
    EvalBoth<Vector3>({{0, F, Vector3(0, 10, -10)}, {1, F, Vector3(10, 0, 10)}}, 0.25f, true,
                      [](const ComputedValue<Vector3>& out, const char* form) {
                          EXPECT_EQ(out.mValue, Vector3(1.5625f, 8.4375f, -6.875f)) << form;
                      });
    EvalBoth<Color>(
        {{0, K, Color(0, 0, 0, 0)}, {1, K, Color(1, 2, 4, 8)}}, 0.5f, true,
        [](const ComputedValue<Color>& out, const char* form) { EXPECT_EQ(out.mValue, Color(0.5f, 1, 2, 4)) << form; });
}

TEST_F(KeyTrackTest, SwitchedHandleRotationAndTransformSegments)
{
    // Strings switch half way for every mode pair but a stepped prev.
    for (int prev : {U, S, K, M, F})
        for (int next : {U, S, K, M, F})
            for (float s : {0.0f, 0.49f, 0.5f, 0.99f}) {
                const char* expected = prev != S && s >= 0.5f ? "b" : "a";
                EvalBoth<String>({{0, prev, String("a")}, {1, next, String("b")}}, s, true,
                                 [&](const ComputedValue<String>& out, const char* form) {
                                     EXPECT_EQ(out.mValue, expected) << form << " " << prev << "," << next << " " << s;
                                 });
            }

    // Handles: next's from the start of a knot-knot segment; otherwise P3.
    const Handle<PropertySet> a(String("a.prop")), b(String("b.prop")), c(String("c.prop"));
    struct HandleCase {
        int prevMode, nextMode;
        float time;
        const Handle<PropertySet>* expected;
    };
    const HandleCase handles[] = {{K, K, 0.0f, &b}, {F, U, 0.1f, &b}, {M, S, 0.1f, &b}, {K, F, 0.9f, &a},
                                  {K, M, 0.1f, &c}, {S, K, 0.9f, &a}, {K, K, 1.5f, &c}};
    for (const HandleCase& hc : handles)
        EvalBoth<Handle<PropertySet>>({{0, hc.prevMode, a}, {1, hc.nextMode, b}, {2, K, c}}, hc.time, true,
                                      [&](const ComputedValue<Handle<PropertySet>>& out, const char* form) {
                                          EXPECT_TRUE(out.mValue.EqualTo(*hc.expected))
                                              << form << " " << hc.prevMode << "," << hc.nextMode << " at " << hc.time;
                                      });

    // q and -q: the shorter arc, so q throughout a knot-knot segment.
    const Quaternion q(0.0f, 0.6f, 0.0f, 0.8f), minusQ(-0.0f, -0.6f, -0.0f, -0.8f);
    for (float s : {0.0f, 0.3f, 0.7f})
        EvalBoth<Quaternion>({{0, K, q}, {1, K, minusQ}}, s, true,
                             [&](const ComputedValue<Quaternion>& out, const char* form) {
                                 EXPECT_NEAR(out.mValue.y, 0.6f, 1e-6f) << form << " " << s;
                                 EXPECT_NEAR(out.mValue.w, 0.8f, 1e-6f) << form << " " << s;
                             });
    // A curve point is normalized; so is a transform's rotation, its translation a Vector3 curve.
    const Quaternion turned(0.0f, 0.0f, 0.70710677f, 0.70710677f);
    for (float s : {0.2f, 0.5f, 0.8f}) {
        EvalBoth<Quaternion>({{0, F, Quaternion::kIdentity}, {1, M, turned}}, s, true,
                             [&](const ComputedValue<Quaternion>& out, const char* form) {
                                 const Quaternion& r = out.mValue;
                                 EXPECT_NEAR(r.x * r.x + r.y * r.y + r.z * r.z + r.w * r.w, 1.0f, 1e-6f) << form;
                             });
        EvalBoth<Transform>(
            {{0, F, Transform(Quaternion::kIdentity, Vector3(0, 0, 0))}, {1, F, Transform(turned, Vector3(10, 0, 0))}},
            s, true, [&](const ComputedValue<Transform>& out, const char* form) {
                const Quaternion& r = out.mValue.mRot;
                EXPECT_NEAR(r.x * r.x + r.y * r.y + r.z * r.z + r.w * r.w, 1.0f, 1e-6f) << form;
                EXPECT_EQ(out.mValue.mTrans.x, CatmullRomCurve<float>(10, 0, 10, 0).GetPoint(s)) << form;
                EXPECT_EQ(out.mContribution, 1.0f);
                EXPECT_EQ(out.mRotationContribution, 1.0f);
            });
    }
}

// Empty tracks give the family's empty value with contribution 0, into the value part or, when
// additive, the additive part; keyed additive values always report contribution 0.
TEST_F(KeyTrackTest, EmptyAndAdditiveTracks)
{
    for (bool additive : {false, true}) {
        const int flags = additive ? int(kAnimValue_Additive) : 0;
        KeyframedValue<Color> colours;
        colours.mFlags = flags;
        ComputedValue<Color> colour;
        colour.mContribution = 0.5f;
        colours.ComputeValue(&colour, 1.0f, 1.0f);
        EXPECT_EQ(additive ? colour.mAdditiveValue : colour.mValue, Color(0, 0, 0, 0));
        EXPECT_EQ(colour.mContribution, 0.0f);
        if (additive) {
            EXPECT_EQ(colour.mValue, Color(0, 0, 0, 1));  // untouched
        }

        CompressedKeys<Quaternion> rotations;
        rotations.mFlags = flags;
        ComputedValue<Quaternion> rotation;
        rotations.ComputeValue(&rotation, 1.0f, 1.0f);
        // an empty additive rotation scaled by its contribution 0 is the identity
        EXPECT_EQ(additive ? rotation.mAdditiveValue : rotation.mValue,
                  additive ? Quaternion::kIdentity : Quaternion(0, 0, 0, 0));
        EXPECT_EQ(rotation.mContribution, 0.0f);

        KeyframedValue<String> strings = Keyed<String>({{0, K, String("x")}});
        strings.mFlags = flags;
        const ComputedValue<String> text = Eval<String>(strings, 0.0f);
        EXPECT_EQ(additive ? text.mAdditiveValue : text.mValue, "x");
        EXPECT_EQ(text.mContribution, additive ? 0.0f : 1.0f);
    }

    // Constant rotations and transforms publish through the same output step: an additive one is
    // left whole, since its contribution is 1.
    const Quaternion q(0.0f, 0.6f, 0.0f, 0.8f);
    SingleValue<Quaternion> rotation(q);
    rotation.mFlags = kAnimValue_Additive;
    const ComputedValue<Quaternion> r = Eval<Quaternion>(rotation, 5.0f);
    EXPECT_EQ(r.mAdditiveValue, q);
    EXPECT_EQ(r.mContribution, 0.0f);
    SingleValue<Transform> transform(Transform(q, Vector3(1, 2, 3)));
    ComputedValue<Transform> t = Eval<Transform>(transform, 5.0f);
    EXPECT_EQ(t.mValue.mRot, q);
    EXPECT_EQ(t.mContribution, 1.0f);
    EXPECT_EQ(t.mRotationContribution, 1.0f);
    transform.mFlags = kAnimValue_Additive;
    t = Eval<Transform>(transform, 5.0f);
    EXPECT_EQ(t.mAdditiveValue.mRot, q);
    EXPECT_EQ(t.mAdditiveValue.mTrans, Vector3(1, 2, 3));
    EXPECT_EQ(t.mContribution, 0.0f);
    EXPECT_EQ(t.mRotationContribution, 0.0f);
}

// Evaluations through a caller's key hint (as mixer entries evaluate) give the search's result bit
// for bit, whatever the hint holds: the hint carried along a sweep forward, backward and by jumps,
// and every hint at every time. Keys out of order, and keys added since the reciprocals were set,
// ignore the hint: from key 0 at 1.5 the hint would take the segment 0-2 where the search ends on
// 1-3.
TEST_F(KeyTrackTest, HintedEvaluationMatchesTheSearch)
{
    const std::vector<Key<float>> ascending = {{0, K, 0},  {0.5f, M, 3}, {1, F, 10}, {1, K, 12},
                                               {2, M, 20}, {3, K, 35},   {4, S, 40}, {INFINITY, K, 50}};
    const std::vector<Key<float>> disordered = {{0, K, 0}, {2, K, 10}, {1, K, 20}, {3, K, 30}, {4, K, 40}};
    KeyframedValue<float> grown = Keyed(ascending);
    for (const Key<float>& k : disordered) {
        KeyframedValueSample<float>* s = grown.mSamples.Push_Back();
        s->mTime = k.time;
        s->mTangentMode = k.mode;
        s->mValue = k.value;
    }
    std::vector<float> times;
    for (float t = -0.5f; t <= 5.0f; t += 0.125f)
        times.push_back(t);
    for (float t = 5.0f; t >= -0.5f; t -= 0.375f)
        times.push_back(t);
    for (float t : {1.0f, 0.1f, 3.9f, 0.6f, 1.5f, NAN, INFINITY, 1e30f, 0.0f})
        times.push_back(t);

    auto bits = [](const ComputedValue<float>& out) {
        uint32_t w[2];
        std::memcpy(&w[0], &out.mValue, 4);
        std::memcpy(&w[1], &out.mContribution, 4);
        return std::make_pair(w[0], w[1]);
    };
    KeyframedValue<float> keyedAscending = Keyed(ascending), keyedDisordered = Keyed(disordered);
    for (KeyframedValue<float>* track : {&keyedAscending, &keyedDisordered, &grown}) {
        int carried = 0;
        for (float t : times) {
            const auto expected = bits(Eval<float>(*track, t));
            ComputedValue<float> out;
            track->ComputeValueNear(&out, t, 0.3f, carried);
            EXPECT_EQ(bits(out), expected) << t;
            for (int h = -1; h <= track->mSamples.mSize; ++h) {
                int hint = h;
                ComputedValue<float> fromHint;
                track->ComputeValueNear(&fromHint, t, 0.3f, hint);
                EXPECT_EQ(bits(fromHint), expected) << t << " from key " << h;
            }
        }
    }
    ComputedValue<float> out;
    int hint = 0;
    keyedDisordered.ComputeValueNear(&out, 1.5f, 1.0f, hint);
    EXPECT_EQ(out.mValue, 22.5f);
}

// Times that are not finite, keys out of order and the largest packed track: defined results, no
// crash.
TEST_F(KeyTrackTest, BadTimesAndKeys)
{
    struct Case {
        std::vector<Key<float>> keys;
        float time;
        float expected;  // NaN: a NaN result
    };
    const Case cases[] = {
        // NaN falls through to the first segment: a NaN blend, a curve at s = 0
        {{{0, K, 0}, {1, K, 10}, {2, K, 20}}, NAN, NAN},
        {{{0, F, 0}, {1, F, 10}, {2, F, 20}}, NAN, 0.0f},
        {{{0, F, 0}, {1, F, 10}}, INFINITY, 10.0f},
        {{{0, F, 0}, {1, F, 10}}, -INFINITY, 0.0f},
        // an infinite key time: its segment's parameter is 0, past it the last key holds
        {{{0, F, 0}, {INFINITY, F, 10}}, 5.0f, 0.0f},
        {{{0, F, 0}, {INFINITY, F, 10}}, INFINITY, 10.0f},
        // out of order: the bisection still ends on neighbours (0 and 5 here)
        {{{0, K, 0}, {5, K, 10}, {1, K, 20}, {2, K, 30}}, 1.5f, 3.0f},
    };
    for (const Case& c : cases)
        EvalBoth<float>(c.keys, c.time, true, [&](const ComputedValue<float>& out, const char* form) {
            if (std::isnan(c.expected))
                EXPECT_TRUE(std::isnan(out.mValue)) << form << " at " << c.time;
            else
                EXPECT_EQ(out.mValue, c.expected) << form << " at " << c.time;
            EXPECT_EQ(out.mContribution, 1.0f);
        });
    // Rotations and integers at a NaN time.
    EvalBoth<Quaternion>({{0, F, Quaternion::kIdentity}, {1, F, Quaternion(0, 1, 0, 0)}}, NAN, true,
                         [](const ComputedValue<Quaternion>& out, const char* form) {
                             EXPECT_EQ(out.mValue, Quaternion::kIdentity) << form;
                         });

    // 65,535 keys, the most a packed track holds, one per second: both forms agree everywhere.
    std::vector<Key<float>> many;
    for (int i = 0; i < 65535; ++i)
        many.push_back({float(i), i % 7 == 0 ? S : i % 3 == 0 ? M : K, float(i % 100)});
    KeyframedValue<float> keyed = Keyed(many);
    Packed<float> packed(many);
    for (float t : {-1.0f, 0.0f, 0.5f, 32767.25f, 65533.75f, 65534.0f, 1e9f}) {
        const ComputedValue<float> a = Eval<float>(keyed, t), b = Eval<float>(packed.mTrack, t);
        EXPECT_EQ(a.mValue, b.mValue) << t;
        EXPECT_EQ(b.mContribution, 1.0f);
    }
    EXPECT_EQ(Eval<float>(packed.mTrack, 65534.0f).mValue, float(65534 % 100));
}
