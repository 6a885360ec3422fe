// The animated value faces, their descriptions, mixing, computed values and the handle operations.

#include "animated_values/AnimatedHandleOps.h"
#include "animated_values/BlockingValue.h"
#include "animated_values/CompressedKeys.h"
#include "animated_values/ComputedValue.h"
#include "animated_values/Curve.h"
#include "animated_values/KeyframedValue.h"
#include "animated_values/PhonemeKey.h"
#include "animated_values/SingleValue.h"
#include "effects/ZqEffectBinary.h"
#include "meta/TypeRegistry.h"
#include "render/textures/ZqTexture.h"
#include "scripting/ScriptEnum.h"
#include "support/HandleTestHelpers.h"
#include "support/ServiceScope.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

using namespace zqtest;

namespace {

// Fixture for the animated value tests; it builds on the cache fixture, so handles made with Named
// are backed by records whose handle counts the tests can read.
class AnimValueTest : public CacheTest {
protected:
    void SetUp() override
    {
        CacheTest::SetUp();
        Meta::Initialize();
        // The cache setup runs first and meta initialisation second; the captured console lines
        // are then emptied so each test's checks on mLines see only what its own steps printed.
        mLines.mLines.clear();
    }

    // A handle to a fresh record of the cache.
    Handle<PropertySet> Named(const char* name) { return Handle<PropertySet>(String(name)); }
};

// Shorthand for the typed description lookup; it returns a non-const pointer because the tests
// call New, Delete and Destroy on it as well as reading its fields.
template <class T>
MetaClassDescription* Desc()
{
    return MetaClassDescription_Typed<T>::GetMetaClassDescription();
}

}  // namespace

// The rows of tests/data/meta/type_names_animated_values.txt (names and CRC-64 hashes written by
// tools/fixtures/type_name_model.py on its own) against the descriptions; the registered ones are
// found by hash right after start-up.
TEST_F(AnimValueTest, DescriptionsMatchTheirGoldenRows)
{
    // Maps each golden type name to its hash, in the same shape as the described map built below,
    // so the two can be compared as wholes.
    std::map<std::string, uint64_t> golden;
    FILE* file = fopen(ZQ_TEST_DATA_DIR "/meta/type_names_animated_values.txt", "r");
    ASSERT_NE(file, nullptr);
    char line[512];
    // Lines starting with '#' and lines that sscanf cannot split into a name and a "0x" hex hash
    // are skipped; %255s keeps the name inside its 256-byte buffer.
    while (fgets(line, sizeof(line), file)) {
        char name[256];
        unsigned long long hash = 0;
        if (line[0] != '#' && sscanf(line, "%255s 0x%llx", name, &hash) == 2)
            golden[name] = hash;
    }
    fclose(file);
    std::map<std::string, uint64_t> described;
    // Keyed by the tool description name, so two descriptions with one name would keep only the
    // last hash and the map comparison would fail.
    auto add = [&](MetaClassDescription* d) { described[d->GetToolDescriptionName().c_str()] = d->mNameHash; };
    add(Desc<AnimationValueInterfaceBase>());
    add(Desc<KeyframedValueInterface>());
    add(Desc<Handle<ZqTexture>>());
    add(Desc<Handle<ZqEffectBinary>>());
    add(Desc<PhonemeKey>());
    add(Desc<BlockingValue>());
    // A templated lambda whose typed null pointer only selects T; each call adds the six
    // descriptions built over that value type.
    auto addType = [&]<class T>(T*) {
        add(Desc<AnimatedValueInterface<T>>());
        add(Desc<KeyframedValue<T>>());
        add(Desc<KeyframedValueSample<T>>());
        add(Desc<DCArray<KeyframedValueSample<T>>>());
        add(Desc<CompressedKeys<T>>());
        add(Desc<SingleValue<T>>());
    };
    // Eleven value types with six descriptions each, plus the six single descriptions above.
    addType((bool*)nullptr);
    addType((Color*)nullptr);
    addType((float*)nullptr);
    addType((Handle<ZqTexture>*)nullptr);
    addType((int*)nullptr);
    addType((PhonemeKey*)nullptr);
    addType((Quaternion*)nullptr);
    addType((ScriptEnum*)nullptr);
    addType((String*)nullptr);
    addType((Transform*)nullptr);
    addType((Vector3*)nullptr);
    // Comparing whole maps checks both ways: every golden row must be described with the same
    // hash, and no description may be missing from the golden file.
    EXPECT_EQ(described, golden);
    // The stored type name keeps a space between the closing angle brackets.
    EXPECT_STREQ(Desc<KeyframedValue<Handle<ZqTexture>>>()->mTypeName, "KeyframedValue<Handle<ZqTexture> >");
    // golden[name] inserts a zero hash if the row is absent, so a missing row would fail this
    // lookup as well as the map comparison.
    for (const char* name : {"SingleValue<float>", "CompressedKeys<float>", "KeyframedValue<float>"})
        EXPECT_NE(MetaClassDescription::FindMetaClassDescription(golden[name]), nullptr) << name;
}

TEST_F(AnimValueTest, DescriptionsHoldTheSchemaOfTheirClasses)
{
    MetaClassDescription* track = Desc<KeyframedValue<Vector3>>();
    std::string members;
    // Walks the members in declaration order and marks base-class members with a trailing '*'.
    for (const MetaMemberDescription* m = track->mpFirstMember; m; m = m->mpNextMember)
        members += std::string(m->mMemberName) + (m->mMemberFlags & kMetaMember_BaseClass ? "* " : " ");
    EXPECT_EQ(members,
              "Baseclass_AnimatedValueInterface<T>* Baseclass_KeyframedValueInterface* mMinVal mMaxVal mSamples ");
    // The key interface is flagged as not serialized on its own; the track's serialize
    // specialization below handles the whole object.
    EXPECT_NE(Desc<KeyframedValueInterface>()->mClassFlags & kMetaClass_NotSerialized, 0u);
    EXPECT_NE(track->GetOperationSpecialization(eMetaOpSerialize), nullptr);
    // Packed key tracks have no serialize specialization; they are read through SerializeIn with
    // value memory supplied by the caller.
    EXPECT_EQ(Desc<CompressedKeys<float>>()->GetOperationSpecialization(eMetaOpSerialize), nullptr);
    EXPECT_NE(Desc<SingleValue<float>>()->GetOperationSpecialization(eMetaOpSerialize), nullptr);

    const MetaMemberDescription* mode = Desc<KeyframedValueSample<int>>()->GetMemberDescription("mTangentMode");
    ASSERT_NE(mode, nullptr);
    EXPECT_EQ(mode->mMemberFlags & kMetaMember_EnumInt, kMetaMember_EnumInt);
    std::string names;
    // Each name is put in front of the string built so far, so the string lists the enum values in
    // the reverse of the linked list's order; the expected ascending text means the list runs from
    // the highest value down.
    for (const MetaEnumValue* v = mode->GetEnumValues(); v; v = v->mpNext)
        names = std::string(v->mpEnumName) + "=" + std::to_string(v->mEnumIntValue) + " " + names;
    EXPECT_EQ(names, "eTangentUnknown=0 eTangentStepped=1 eTangentKnot=2 eTangentSmooth=3 eTangentFlat=4 ");
    // Both bits of the mask must be set on the reciprocal-time member.
    EXPECT_EQ(Desc<KeyframedValueSample<int>>()->GetMemberDescription("mRecipTimeToNextSample")->mMemberFlags & 0x21,
              0x21u);

    // The abstract root makes nothing.
    EXPECT_EQ(Desc<AnimationValueInterfaceBase>()->New(), nullptr);
}

TEST_F(AnimValueTest, BothFacesOfATrackReachOneObject)
{
    KeyframedValue<Vector3> track;
    KeyframedValueInterface* keys = &track;
    AnimatedValueInterface<Vector3>* value = &track;
    // The two faces must sit at different addresses, otherwise the cast below would pass without
    // adjusting anything.
    ASSERT_NE(static_cast<void*>(keys), static_cast<void*>(value));
    EXPECT_EQ(keys->GetMetaClassDescription(), value->GetMetaClassDescription());
    for (void* face : {static_cast<void*>(keys), static_cast<void*>(value)}) {
        void* object = face;
        const MetaClassDescription* desc =
            face == keys ? Desc<KeyframedValueInterface>() : Desc<AnimatedValueInterface<Vector3>>();
        // The cast rewrites both the object pointer and the description in place, moving from the
        // face to the concrete track.
        desc->CastToConcreteObject(object, desc);
        EXPECT_EQ(object, &track);
        EXPECT_EQ(desc, Desc<KeyframedValue<Vector3>>());
    }
    // The description's New and Delete go through the engine heap and the deleting destructor.
    void* made = Desc<KeyframedValue<String>>()->New();
    ASSERT_NE(made, nullptr);
    // A heap-backed string gives Delete a destructor with real work to do.
    static_cast<KeyframedValue<String>*>(made)->mMinVal = "a string that lives on the heap";
    Desc<KeyframedValue<String>>()->Delete(made);
}

TEST_F(AnimValueTest, TimesFlagsAndEmptiness)
{
    KeyframedValue<float> track;
    // An empty keyframe track reports a minimum time of 1000000 and a maximum of 0, so min is
    // greater than max until a sample exists.
    EXPECT_EQ(track.GetMinTime(), 1000000.0f);
    EXPECT_EQ(track.GetMaxTime(), 0.0f);
    EXPECT_TRUE(track.IsEmptyValue());
    EXPECT_TRUE(track.IsPoseValue());
    track.mSamples.Push_Back()->mTime = 2.0f;
    EXPECT_FALSE(track.IsEmptyValue());
    // A single sample still counts as a pose; the second sample at 3.0 makes the track a non-pose
    // value.
    EXPECT_TRUE(track.IsPoseValue());
    EXPECT_EQ(track.GetMinTime(), 2.0f);
    EXPECT_EQ(track.GetMaxTime(), 2.0f);
    track.mSamples.Push_Back()->mTime = 3.0f;
    EXPECT_FALSE(track.IsPoseValue());
    track.SetKeysFlag(0x41000020);
    // The type is read from the top byte of the flags: 0x41000020 shifted right by 24 gives 0x41.
    EXPECT_EQ(track.GetType(), 0x41);
    track.ClearKeysFlag(0x20);
    // Clearing 0x20 leaves the 0x41000000 part in place.
    EXPECT_FALSE(track.GetKeysFlag(0x20));
    EXPECT_EQ(track.CastToMixer(), nullptr);

    SingleValue<float> single;
    CompressedKeys<float> packed;
    for (AnimationValueInterfaceBase* v :
         {static_cast<AnimationValueInterfaceBase*>(&single), static_cast<AnimationValueInterfaceBase*>(&packed)}) {
        // Single values and packed keys default to a minimum time of 10000, unlike the keyframe
        // track's 1000000, and neither reports itself as empty.
        EXPECT_EQ(v->GetMinTime(), 10000.0f);
        EXPECT_EQ(v->GetMaxTime(), 0.0f);
        EXPECT_EQ(v->CastToMixer(), nullptr);
        EXPECT_FALSE(v->IsEmptyValue());
    }
    EXPECT_TRUE(single.IsPoseValue());
    EXPECT_FALSE(packed.IsPoseValue());

    // A key record of a float track has nothing to destroy; one of a string track releases it.
    KeyframedValueSample<String> key;
    key.mValue = "released by Destroy";
    // Destroy runs the destructor; the placement new that follows rebuilds the sample so that the
    // automatic destructor at the end of the scope does not release the string a second time.
    Desc<KeyframedValueSample<String>>()->Destroy(&key);
    ::new (&key) KeyframedValueSample<String>();
}

TEST_F(AnimValueTest, EvaluationOfSingleValuesAndTheSeams)
{
    struct Case {
        int flags;
        float contribution;
        float value, additive;
    };
    SingleValue<float> v(4.0f);
    // Without the flag the value is output with full contribution; with 0x10000 it moves to the
    // additive value and the contribution drops to 0. Time has no effect on either case.
    for (const Case c : {Case{0, 1.0f, 4.0f, 0.0f}, Case{0x10000, 0.0f, 0.0f, 4.0f}}) {
        v.mFlags = c.flags;
        for (float time : {-5.0f, 0.0f, 100.0f}) {
            ComputedValue<float> out;
            v.ComputeValue(&out, time, 0.25f);
            EXPECT_EQ(out.mContribution, c.contribution);
            EXPECT_EQ(out.mValue, c.value);
            EXPECT_EQ(out.mAdditiveValue, c.additive);
        }
    }
    // Blended: bool and String switch at 0.5; float blends and adds.
    v.mFlags = 0;
    // With the flag cleared, the animated 4 replaces the base 1 even at weight 0.
    EXPECT_EQ(v.GetBlendedValue<float>(1.0f, 0.0f), 4.0f);
    EXPECT_EQ(v.GetComputedValue<float>(0.0f), 4.0f);
    SingleValue<String> s(String("animated"));
    EXPECT_EQ(s.GetBlendedValue<String>(String("base"), 0.0f), "animated");
    s.mFlags = 0x10000;
    // With the flag set, the string value leaves the base unchanged.
    EXPECT_EQ(s.GetBlendedValue<String>(String("base"), 0.0f), "base");

    // A keyframe track evaluates through its own face, without a line.
    KeyframedValue<Color> track;
    track.mSamples.Push_Back()->mValue = Color(1, 1, 1, 1);
    ComputedValue<Color> out;
    out.mContribution = 0.75f;
    // The track's own evaluation overwrites the preset 0.75 contribution with 1, and it prints
    // nothing to the console.
    track.ComputeValue(&out, 0.0f, 1.0f);
    EXPECT_EQ(out.mContribution, 1.0f);
    EXPECT_EQ(out.mValue, Color(1, 1, 1, 1));
    EXPECT_TRUE(mLines.mLines.empty());
    // The typed face itself leaves the output untouched.
    out.mContribution = 0.75f;
    AnimatedValueInterface<Color>& face = track;
    // The qualified call skips virtual dispatch and runs the base face's version, which leaves the
    // output untouched.
    face.AnimatedValueInterface<Color>::ComputeValue(&out, 0.0f, 1.0f);
    EXPECT_EQ(out.mContribution, 0.75f);
}

TEST_F(AnimValueTest, BlendPrimitives)
{
    struct ColourCase {
        float weight;
        Color expected;
    };
    const Color acc(0.2f, 0.4f, 0.6f, 1.0f), value(1.0f, 0.0f, 0.5f, 0.0f);
    for (const ColourCase& c :
         {ColourCase{0.0f, acc}, ColourCase{1.0f, value}, ColourCase{2.0f, Color(1.8f, -0.4f, 0.4f, -1.0f)}}) {
        Color a = acc;
        // Accumulation moves the accumulator toward the value by the weight and extrapolates past
        // 1. At weight 2 the red channel becomes 0.2 + 2 × (1 − 0.2) = 1.8 and alpha becomes 1 + 2
        // × (0 − 1) = −1.
        AnimBlendAccumulate<Color>(a, value, c.weight);
        EXPECT_NEAR(a.r, c.expected.r, 1e-6f);
        EXPECT_NEAR(a.g, c.expected.g, 1e-6f);
        EXPECT_NEAR(a.b, c.expected.b, 1e-6f);
        EXPECT_NEAR(a.a, c.expected.a, 1e-6f);
    }
    struct SwitchCase {
        float t;
        const char* expected;
    };
    // Discrete types switch to the second value only when t is at least 0.5; NaN fails that
    // comparison and keeps the first value.
    for (const SwitchCase& c : {SwitchCase{0.5f, "b"}, SwitchCase{0.4999f, "a"}, SwitchCase{NAN, "a"}}) {
        EXPECT_EQ(AnimBlend<String>(String("a"), String("b"), c.t), c.expected) << c.t;
        ScriptEnum a, b;
        a.mCurValue = "a";
        b.mCurValue = "b";
        EXPECT_EQ(AnimBlend<ScriptEnum>(a, b, c.t).mCurValue, c.expected) << c.t;
    }
    const Handle<PropertySet> h1 = Named("one.prop"), h2 = Named("two.prop");
    // Blending handles returns the second handle even at weight 0.
    EXPECT_TRUE(AnimBlend(h1, h2, 0.0f).EqualTo(h2));

    ComputedValue<String> out;
    out.mValue = "kept";
    // The additive flag sends the value to mAdditiveValue, sets the contribution to 0 and keeps
    // mValue as it was.
    AnimMixerOutputValue<String>(&out, true, String("added"), 1.0f);
    EXPECT_EQ(out.mContribution, 0.0f);
    EXPECT_EQ(out.mValue, "kept");
    EXPECT_EQ(out.mAdditiveValue, "added");
}

// The posing loops' inline slerp and normalising against the quaternion's own, bit for bit:
// both arcs, the near-equal cut between slerp and lerp, t outside 0..1, a zero, a tiny and a NaN
// quaternion.
TEST_F(AnimValueTest, InlineSlerpAndNormaliseMatchTheQuaternions)
{
    // Comparing raw bits makes NaN results and signed zeros match exactly, where operator== would
    // reject NaN against itself.
    auto bits = [](const Quaternion& q) {
        uint32_t w[4];
        std::memcpy(w, &q, sizeof w);
        return std::vector<uint32_t>(w, w + 4);
    };
    // away is the negation of turn, so it is the same rotation on the opposite arc; near differs
    // by 1e-7 in z so the pair lands at the cut between slerp and lerp.
    const Quaternion turn(Vector3(0.3f, 1.0f, 0.2f), 1.1f), away(-turn.x, -turn.y, -turn.z, -turn.w);
    const Quaternion near(turn.x, turn.y, turn.z + 1e-7f, turn.w);
    const Quaternion pairs[][2] = {{Quaternion::kIdentity, turn},
                                   {turn, Quaternion(Vector3(1.0f, 0.0f, 0.0f), -2.5f)},
                                   {Quaternion::kIdentity, away},
                                   {turn, near},
                                   {turn, turn},
                                   {Quaternion(0.0f, 0.0f, 0.0f, 0.0f), turn},
                                   {Quaternion(NAN, 0.0f, 0.0f, 1.0f), turn}};
    for (const auto& pair : pairs)
        for (float t : {0.0f, 0.25f, 0.5f, 1.0f, -0.5f, 2.0f}) {
            Quaternion expected;
            pair[0].Slerp(pair[1], t, expected);
            // The returning Slerped must agree bit for bit with Slerp writing into an out
            // parameter, for every t, including t below 0 and above 1.
            EXPECT_EQ(bits(pair[0].Slerped(pair[1], t)), bits(expected)) << t;
        }
    for (const Quaternion& q : {turn, Quaternion(3.0f, -4.0f, 0.5f, 2.0f), Quaternion(0.0f, 0.0f, 0.0f, 0.0f),
                                Quaternion(1e-21f, 0.0f, 0.0f, 0.0f), Quaternion(NAN, 1.0f, 0.0f, 0.0f)}) {
        Quaternion expected = q;
        expected.Normalize();
        EXPECT_EQ(bits(q.Normalized()), bits(expected));
    }
}

TEST_F(AnimValueTest, FinalFoldOfLayers)
{
    const Handle<PropertySet> high = Named("high.prop"), mid = Named("mid.prop"), low = Named("low.prop");
    HandleObjectInfo* records[3] = {high.GetHandleObjectInfo(), mid.GetHandleObjectInfo(), low.GetHandleObjectInfo()};
    // Handle counts taken before the folds, so the checks below can show that every layer entry
    // was destroyed.
    const int counts[3] = {records[0]->mHandleCount, records[1]->mHandleCount, records[2]->mHandleCount};
    struct Case {
        int layers;
        float contributions[3];
        float total;
    };
    // layers[0] wins however small its contribution; a total of 0 divides by 1e-6.
    for (const Case& c : {Case{1, {1.0f}, 1.0f}, Case{2, {0.1f, 1.0f}, 1.0f}, Case{3, {0.3f, 0.2f, 1.0f}, 1.0f},
                          Case{3, {0.3f, 0.2f, 1.0f}, 0.0f}}) {
        // Raw aligned storage and placement new are used because AccumulateFinal destroys the
        // entries; an ordinary array would destroy them again at the end of each pass.
        alignas(
            ComputedValue<Handle<PropertySet>>) unsigned char scratch[3 * sizeof(ComputedValue<Handle<PropertySet>>)];
        auto* layers = reinterpret_cast<ComputedValue<Handle<PropertySet>>*>(scratch);
        const Handle<PropertySet>* handles[3] = {&high, &mid, &low};
        for (int i = 0; i < c.layers; ++i)
            ::new (layers + i) ComputedValue<Handle<PropertySet>>(*handles[i], c.contributions[i]);
        Handle<PropertySet> output;
        AnimationMixerAccumulater<Handle<PropertySet>>::AccumulateFinal(&output, layers, c.layers, c.total);
        // In every case, including a total of 0, the first layer's handle wins.
        EXPECT_TRUE(output.EqualTo(high)) << c.layers;
        // Clearing the output drops its reference, so only the layers' references are left to
        // check.
        output.Clear();
        // Every entry was destroyed: the counts are back.
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(records[i]->mHandleCount, counts[i]) << c.layers;
    }

    struct ColourFold {
        float top;
        Color expected;
    };
    // Colour layers: white (contribution top) over black (1), relative to the largest.
    for (const ColourFold& c : {ColourFold{0.0f, Color(0, 0, 0, 1)}, ColourFold{1.0f, Color(1, 1, 1, 1)},
                                ColourFold{0.5f, Color(0.5f, 0.5f, 0.5f, 1)}}) {
        ComputedValue<Color> layers[2] = {ComputedValue<Color>(Color(1, 1, 1, 1), c.top),
                                          ComputedValue<Color>(Color(0, 0, 0, 1), 1.0f)};
        Color output;
        // With a top contribution of 0.5, white over black gives 0.5 in each colour channel; alpha
        // is 1 in both layers and stays 1.
        AnimationMixerAccumulater<Color>::AccumulateFinal(&output, layers, 2, 1.0f);
        EXPECT_EQ(output, c.expected) << c.top;
    }
    // Strings: a higher layer shows only from half the weight.
    for (const float top : {0.49f, 0.5f}) {
        ComputedValue<String> layers[2] = {ComputedValue<String>(String("top"), top),
                                           ComputedValue<String>(String("bottom"), 1.0f)};
        String output;
        AnimationMixerAccumulater<String>::AccumulateFinal(&output, layers, 2, 1.0f);
        // The top string shows at 0.5 but not at 0.49.
        EXPECT_EQ(output, top >= 0.5f ? "top" : "bottom");
        ::new (&layers[0]) ComputedValue<String>();  // the fold destroyed them
        ::new (&layers[1]) ComputedValue<String>();
    }
}

TEST_F(AnimValueTest, ComputedValuesFromTheOperation)
{
    struct Case {
        float contribution;
        bool has;
    };
    ComputedValueBase* made = nullptr;
    ASSERT_EQ(eMetaOp_Succeed,
              PerformMetaOperation(nullptr, Desc<Handle<PropertySet>>(), nullptr, eMetaOpCreateComputedValue,
                                   Meta::MetaOperation_CreateComputedValue, &made));
    ASSERT_NE(made, nullptr);
    auto* cv = static_cast<ComputedValue<Handle<PropertySet>>*>(made->GetComputedValue());
    // For this type the value and the computed value share an address, and the additive mix starts
    // at 1.
    EXPECT_EQ(made->GetValue(), made->GetComputedValue());
    EXPECT_TRUE(cv->mValue.IsEmpty() && cv->mAdditiveValue.IsEmpty());
    EXPECT_EQ(cv->mAdditiveMix, 1.0f);
    // HasContribution needs a contribution strictly above 0.000001, so exactly 0.000001 is false,
    // 0.0000011 is true, and NaN is false.
    for (const Case c : {Case{0.0f, false}, Case{0.000001f, false}, Case{0.0000011f, true}, Case{NAN, false}}) {
        cv->mContribution = c.contribution;
        EXPECT_EQ(made->HasContribution(), c.has) << c.contribution;
    }
    // Interpolate replaces the caller's handle, whatever the weight.
    const Handle<PropertySet> animated = Named("animated.prop");
    HandleObjectInfo* record = animated.GetHandleObjectInfo();
    const int count = record->mHandleCount;
    cv->mValue = animated;
    cv->mAdditiveValue = animated;
    cv->mContribution = 0.0f;
    Handle<PropertySet> target = Named("target.prop");
    // Even with contribution 0 and weight 0, Interpolate overwrites the target with the animated
    // handle.
    made->Interpolate(&target, 0.0f);
    EXPECT_TRUE(target.EqualTo(animated));
    target.Clear();
    // Deleting through the base releases both handles and gives the cell back to its pool.
    GPool* pool = GPoolForSize<int(sizeof(ComputedValueDerived<Handle<PropertySet>>))>::Get();
    const int allocated = pool->GetNumAllocatedBytes();
    delete made;
    EXPECT_EQ(record->mHandleCount, count);
    EXPECT_LT(pool->GetNumAllocatedBytes(), allocated);

    // Script enumerations have the operation; a class without a handler leaves the pointer null.
    ComputedValueBase* e = nullptr;
    EXPECT_EQ(eMetaOp_Succeed, PerformMetaOperation(nullptr, Desc<ScriptEnum>(), nullptr, eMetaOpCreateComputedValue,
                                                    Meta::MetaOperation_CreateComputedValue, &e));
    ASSERT_NE(e, nullptr);
    delete e;
    ComputedValueBase* none = nullptr;
    // Polar has no handler, so the operation fails and leaves the out pointer null.
    EXPECT_EQ(eMetaOp_Fail, PerformMetaOperation(nullptr, Desc<Polar>(), nullptr, eMetaOpCreateComputedValue,
                                                 Meta::MetaOperation_CreateComputedValue, &none));
    EXPECT_EQ(none, nullptr);
}

// An enumeration a script defines ("ScriptEnum:Mood") animates as the base class does: its
// description makes computed values of script enumerations, which switch at half weight; so does a
// description made elsewhere and handed to InitializeSpecilizations.
TEST_F(AnimValueTest, ScriptDefinedEnumerationsMakeComputedValues)
{
    // Static, so the description outlives the test; the IsInitialized guard stops a second run in
    // the same process from initialising it again.
    static MetaClassDescription foreign;
    if (!foreign.IsInitialized())
        foreign.Initialize("ScriptEnum:Weather");
    ScriptEnum::InitializeSpecilizations(&foreign);
    // The script-defined enumeration "Mood" is looked up by its short name.
    const MetaClassDescription* mood = ScriptEnum::GetEnumDescription("Mood");
    ASSERT_NE(mood, nullptr);
    for (const MetaClassDescription* cls : {mood, static_cast<const MetaClassDescription*>(&foreign)}) {
        SCOPED_TRACE(cls->mTypeName);
        ComputedValueBase* made = nullptr;
        EXPECT_EQ(eMetaOp_Succeed, PerformMetaOperation(nullptr, cls, nullptr, eMetaOpCreateComputedValue,
                                                        Meta::MetaOperation_CreateComputedValue, &made));
        ASSERT_NE(made, nullptr);
        auto* cv = static_cast<ComputedValue<ScriptEnum>*>(made->GetComputedValue());
        EXPECT_TRUE(cv->mValue.mCurValue.empty());
        EXPECT_EQ(cv->mContribution, 0.0f);
        EXPECT_EQ(cv->mAdditiveMix, 1.0f);
        cv->mValue.mCurValue = "Happy";
        cv->mContribution = 1.0f;
        ScriptEnum target;
        target.mCurValue = "Sad";
        // Interpolation keeps "Sad" at 0.49 and switches to "Happy" at 0.5.
        made->Interpolate(&target, 0.49f);
        EXPECT_EQ(target.mCurValue, "Sad");
        made->Interpolate(&target, 0.5f);
        EXPECT_EQ(target.mCurValue, "Happy");
        delete made;
    }
}

TEST_F(AnimValueTest, MixerOperationOfHandles)
{
    MetaClassDescription* handle = Desc<Handle<ZqTexture>>();
    struct Case {
        bool argument;
        int type;
        MetaOpResult result;
        bool mixer;
    };
    // With no argument the operation fails; mixer type 0 makes a mixer; type 1 succeeds but makes
    // none.
    for (const Case c : {Case{false, 0, eMetaOp_Fail, false}, Case{true, 0, eMetaOp_Succeed, true},
                         Case{true, 1, eMetaOp_Succeed, false}}) {
        // The mixer pointer starts null, so the check below can tell whether the operation set it.
        AnimationMixerCreateInfo info = {c.type, nullptr};
        EXPECT_EQ(PerformMetaOperation(nullptr, handle, nullptr, eMetaOpCreateAnimMixer,
                                       Meta::MetaOperation_CreateAnimMixer, c.argument ? &info : nullptr),
                  c.result);
        EXPECT_EQ(info.mpMixer != nullptr, c.mixer);
        if (info.mpMixer) {
            EXPECT_EQ(info.mpMixer->GetValueClassDescription(), handle);
            EXPECT_EQ(info.mpMixer->CastToMixer(), info.mpMixer);
            // The mixer is owned by the caller and is deleted here.
            delete info.mpMixer;
        }
    }

    // Installing twice leaves one handler.
    MetaOperations<Handle<ZqTexture>>::Install();
    MetaOperations<Handle<ZqTexture>>::Install();
    int installed = 0;
    // Counts the handlers in the operation list that carry the mixer id.
    for (const MetaOperationDescription* op = handle->mpOperations; op; op = op->mpNext)
        installed += op->mId == eMetaOpCreateAnimMixer;
    EXPECT_EQ(installed, 1);

    // An empty handle's name is empty.
    Handle<ZqTexture> empty;
    // Preset to a non-empty string, which shows that the operation writes the name and does not
    // merely leave it alone.
    String name("not cleared");
    PerformMetaOperation(&empty, handle, nullptr, eMetaOpGetObjectName, Meta::MetaOperation_GetObjectName, &name);
    EXPECT_EQ(name, "");
}

TEST_F(AnimValueTest, HandleCurvesShowTheFourthPoint)
{
    const Handle<PropertySet> h[4] = {Named("h0.prop"), Named("h1.prop"), Named("h2.prop"), Named("h3.prop")};
    const CatmullRomCurve<Handle<PropertySet>> curve(h[0], h[1], h[2], h[3]);
    // A handle curve returns the fourth point for every t, including values outside 0..1.
    for (float t : {-1.0f, 0.0f, 0.5f, 1.0f, 9.0f})
        EXPECT_TRUE(curve.GetPoint(t).EqualTo(h[3])) << t;
}

TEST_F(AnimValueTest, SerializeContextAlignsAndRefuses)
{
    alignas(16) char block[40];
    AnimationValueSerializeContext context(nullptr, block, sizeof(block));
    // The first request starts at the block's beginning; the quaternion that follows is placed
    // after the 3 chars, rounded up to the quaternion's alignment.
    EXPECT_EQ(context.AllocateArray<char>(3), block);
    void* q = context.AllocateArray<Quaternion>(1);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(q) % alignof(Quaternion), 0u);
    // Sixteen floats need 64 bytes, more than the 40-byte block holds, so the request returns null
    // and prints exactly one console line.
    EXPECT_EQ(context.AllocateArray<float>(16), nullptr);  // past the block
    EXPECT_EQ(mLines.mLines.size(), 1u);
    // The refused request used up no space, so a 4-byte request still fits.
    EXPECT_NE(context.AllocateArray<char>(4), nullptr);
}
