// Mixers on real playback controllers: layers, folds and additive parts by value class, the
// entries' lists as controllers change, inner mixers, the create-mixer operation, and scratch that
// outgrows the fast buffer.

#include "animated_values/AnimationMixer.h"
#include "animated_values/ComputedValue.h"
#include "animated_values/Curve.h"
#include "animated_values/KeyframedValue.h"
#include "animated_values/PhonemeKey.h"
#include "core/thread/Thread.h"
#include "effects/ZqEffectBinary.h"
#include "engine/GameEngine.h"
#include "meta/TypeRegistry.h"
#include "meta/ops/MetaOperationDefaults.h"
#include "playback/PlaybackController.h"
#include "render/textures/ZqTexture.h"
#include "support/HandleTestHelpers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <deque>
#include <memory>
#include <vector>

namespace {

typedef PlaybackController PC;

// A value that publishes one fixed result: its value with its own contribution (into the additive
// part when flagged additive) and its own additive mix; it counts its evaluations.
template <class T>
class Fixed : public AnimatedValueInterface<T> {
public:
    Fixed(const T& value, float contribution, bool additive, float mix)
        : mValue(value), mContribution(contribution), mMix(mix)
    {
        if (additive)
            this->mFlags = int32_t(kAnimValue_Additive);
    }
    void ComputeValue(void* out, float, float) override
    {
        ++mEvaluations;
        ComputedValue<T>* record = static_cast<ComputedValue<T>*>(out);
        AnimMixerOutputValue<T>(record, this->TestFlag(kAnimValue_Additive), mValue, mContribution);
        record->mAdditiveMix = mMix;
    }
    T mValue;
    float mContribution;
    float mMix;
    int mEvaluations = 0;
};

class MixerTest : public zqtest::CacheTest {
protected:
    void SetUp() override
    {
        CacheTest::SetUp();
        Thread::InitMainThread();
        Meta::Initialize();  // the create-mixer operations
    }
    void TearDown() override
    {
        while (!mMixers.empty())  // outer mixers first: their entries look at the inner ones
            mMixers.pop_back();
        mValues.clear();
        mControllers.clear();
        PC::GarbageCollect();
        EXPECT_EQ(PC::msPlaybackControllerList.size(), 0);
        CacheTest::TearDown();
    }

    // A playing controller of that priority whose mixer contribution is `contribution`.
    PlaybackController* Controller(int priority, float contribution = 1.0f, float additiveMix = 1.0f)
    {
        PlaybackController* c = new PlaybackController();
        mControllers.push_back(c);
        c->SetLength(10.0f);
        c->SetPriority(priority);
        c->SetAdditiveMix(additiveMix);
        c->SetContribution(contribution);
        c->Play();
        return c;
    }
    template <class T>
    Fixed<T>* Value(const T& v, float contribution = 1.0f, bool additive = false, float mix = 1.0f)
    {
        auto* value = new Fixed<T>(v, contribution, additive, mix);
        mValues.emplace_back(value);
        return value;
    }
    template <class T>
    AnimationMixer<T>* Mixer()
    {
        AnimationMixerCreateInfo info = {0, nullptr};
        EXPECT_EQ(PerformMetaOperation(nullptr, MetaClassDescription_Typed<T>::GetMetaClassDescription(), nullptr,
                                       eMetaOpCreateAnimMixer, Meta::MetaOperation_CreateAnimMixer, &info),
                  eMetaOp_Succeed);
        mMixers.emplace_back(info.mpMixer);
        return static_cast<AnimationMixer<T>*>(info.mpMixer);
    }
    template <class T>
    static void Add(AnimationMixerBase* mixer, PlaybackController* c, AnimationValueInterfaceBase* value,
                    float weight = 1.0f)
    {
        mixer->AddValue(c, value, weight, nullptr, -3.4e38f, 3.4e38f);
    }
    template <class T>
    static ComputedValue<T> Compute(AnimationMixerBase* mixer)
    {
        ComputedValue<T> out;
        mixer->ComputeValue(&out, 0.0f, 1.0f);
        return out;
    }

    std::vector<std::unique_ptr<AnimationMixerBase>> mMixers;
    std::deque<std::unique_ptr<AnimationValueInterfaceBase>> mValues;
    std::vector<Ptr<PlaybackController>> mControllers;
};

// One entry of a table case: controller priority and mixer contribution, value, additive.
template <class T>
struct In {
    int priority;
    float weight;
    T value;
    bool additive = false;
};

TEST_F(MixerTest, FloatLayersFoldByTheLargestWeightAndAdditivePartsAdd)
{
    struct Case {
        const char* what;
        std::vector<In<float>> entries;  // in the order added
        float value, contribution, additive;
    };
    for (const Case& c : {
             Case{"one layer: the weighted mean, the largest weight",
                  {{0, 1.0f, 2.0f}, {0, 1.0f, 4.0f}},
                  3.0f,
                  1.0f,
                  0.0f},
             Case{"a half layer over a whole one", {{0, 1.0f, 0.0f}, {1, 0.5f, 10.0f}}, 5.0f, 1.0f, 0.0f},
             Case{"additive only", {{0, 1.0f, 2.0f, true}, {0, 1.0f, 3.0f, true}}, -1.0f, 0.0f, 5.0f},
             Case{"additive under a partial weight", {{0, 1.0f, 1.0f}, {1, 0.5f, 4.0f, true}}, 1.0f, 1.0f, 2.0f},
         }) {
        SCOPED_TRACE(c.what);
        AnimationMixer<float>* mixer = Mixer<float>();
        for (const In<float>& e : c.entries)
            Add<float>(mixer, Controller(e.priority, e.weight), Value(e.value, 1.0f, e.additive));
        ComputedValue<float> out;
        out.mValue = -1.0f;  // left alone without a layer
        mixer->ComputeValue(&out, 0.0f, 1.0f);
        EXPECT_EQ(out.mValue, c.value);
        EXPECT_EQ(out.mContribution, c.contribution);
        EXPECT_EQ(out.mAdditiveValue, c.additive);
        EXPECT_EQ(out.mAdditiveMix, 1.0f);
    }

    // Nothing active: only the contribution is written, for a Transform both weights.
    AnimationMixer<Transform>* empty = Mixer<Transform>();
    Add<Transform>(empty, Controller(0, 0.0f), Value(Transform::kIdentity));
    ComputedValue<Transform> out(Transform(Quaternion(1, 2, 3, 4), Vector3(5, 6, 7)), 0.5f);
    out.mAdditiveMix = 0.25f;
    empty->ComputeValue(&out, 0.0f, 1.0f);
    EXPECT_EQ(out.mValue, Transform(Quaternion(1, 2, 3, 4), Vector3(5, 6, 7)));
    EXPECT_EQ(out.mContribution, 0.0f);
    EXPECT_EQ(out.mRotationContribution, 0.0f);
    EXPECT_EQ(out.mAdditiveMix, 0.25f);
}

TEST_F(MixerTest, AFullLayerEndsTheGatheringOnlyAboveTheThreshold)
{
    for (const float top : {0.99999f, 0.999991f}) {
        AnimationMixer<float>* mixer = Mixer<float>();
        Add<float>(mixer, Controller(1, top), Value(10.0f));
        Fixed<float>* below = Value(0.0f);
        Add<float>(mixer, Controller(0), below);
        const ComputedValue<float> out = Compute<float>(mixer);
        EXPECT_EQ(below->mEvaluations, top > 0.99999f ? 0 : 1) << top;
        EXPECT_EQ(out.mContribution, top > 0.99999f ? top : 1.0f);
    }

    // A weight of exactly 1e-5 makes an active entry, whose result (not above 1e-5) joins no layer.
    AnimationMixer<float>* faint = Mixer<float>();
    Add<float>(faint, Controller(0, 0.00001f), Value(7.0f));
    EXPECT_EQ(faint->mActiveValues.size(), 1);
    const ComputedValue<float> out = Compute<float>(faint);
    EXPECT_EQ(out.mContribution, 0.0f);
    EXPECT_EQ(out.mValue, 0.0f);
}

TEST_F(MixerTest, LayersAndFoldsOfTheOtherClasses)
{
    // int: each weighted term is truncated before the sum.
    AnimationMixer<int>* ints = Mixer<int>();
    Add<int>(ints, Controller(0, 0.5f), Value(3));
    Add<int>(ints, Controller(0, 0.5f), Value(3));
    EXPECT_EQ(Compute<int>(ints).mValue, 2);

    // bool: the last entry of the layer in list order (the first added among equals).
    struct BoolCase {
        bool first, second;  // in the order added
        bool expected;
    };
    for (const BoolCase& c : {BoolCase{true, false, true}, BoolCase{false, true, false}}) {
        AnimationMixer<bool>* bools = Mixer<bool>();
        Add<bool>(bools, Controller(0), Value(c.first));
        Add<bool>(bools, Controller(0), Value(c.second));
        EXPECT_EQ(Compute<bool>(bools).mValue, c.expected) << c.first;
    }

    // bool and String folds: a higher layer replaces from exactly half the largest weight.
    for (const float top : {0.5f, 0.49999997f}) {
        AnimationMixer<bool>* bools = Mixer<bool>();
        Add<bool>(bools, Controller(0), Value(false));
        Add<bool>(bools, Controller(1, top), Value(true));
        EXPECT_EQ(Compute<bool>(bools).mValue, top >= 0.5f) << top;
        AnimationMixer<String>* strings = Mixer<String>();
        Add<String>(strings, Controller(0), Value(String("low")));
        Add<String>(strings, Controller(1, top), Value(String("high")));
        EXPECT_EQ(Compute<String>(strings).mValue, String(top >= 0.5f ? "high" : "low")) << top;
    }

    // Quaternion: q, then -q in list order (added the other way round): the second points away and
    // is subtracted, the sum is q, normalised by the fold.
    const Quaternion q(Vector3(0.0f, 1.0f, 0.0f), 1.0f);
    AnimationMixer<Quaternion>* rotations = Mixer<Quaternion>();
    Add<Quaternion>(rotations, Controller(0, 0.5f), Value(Quaternion(-q.x, -q.y, -q.z, -q.w)));
    Add<Quaternion>(rotations, Controller(0, 0.5f), Value(q));
    const Quaternion r = Compute<Quaternion>(rotations).mValue;
    EXPECT_NEAR(r.y, q.y, 1e-6f);
    EXPECT_NEAR(r.w, q.w, 1e-6f);
    EXPECT_NEAR(r.Length(), 1.0f, 1e-6f);

    // Transform: a layer of zero weights (an additive entry) gives translation 0, the identity.
    AnimationMixer<Transform>* transforms = Mixer<Transform>();
    Add<Transform>(transforms, Controller(0), Value(Transform(q, Vector3(1, 2, 3)), 1.0f, true));
    const ComputedValue<Transform> t = Compute<Transform>(transforms);
    EXPECT_EQ(t.mValue, Transform::kIdentity);
    EXPECT_EQ(t.mContribution, 0.0f);
    EXPECT_EQ(t.mRotationContribution, 0.0f);
    EXPECT_EQ(t.mAdditiveValue, Transform(q, Vector3(1, 2, 3)));

    // Handles: the highest layer wins, whatever its weight.
    const Handle<PropertySet> low(String("low.prop")), high(String("high.prop"));
    AnimationMixer<Handle<PropertySet>>* handles = Mixer<Handle<PropertySet>>();
    Add<Handle<PropertySet>>(handles, Controller(0), Value(low));
    Add<Handle<PropertySet>>(handles, Controller(5, 0.01f), Value(high));
    EXPECT_TRUE(Compute<Handle<PropertySet>>(handles).mValue.EqualTo(high));

    // Colour: the weighted mean per channel, from zero.
    AnimationMixer<Color>* colours = Mixer<Color>();
    Add<Color>(colours, Controller(0), Value(Color(1, 0, 0, 1)));
    Add<Color>(colours, Controller(0), Value(Color(0, 1, 0, 0)));
    EXPECT_EQ(Compute<Color>(colours).mValue, Color(0.5f, 0.5f, 0, 0.5f));
}

// Handle mixers select one handle, never blend: on real cache records, whose handle counts are back
// where they were after every evaluation, with nothing loaded or locked.
TEST_F(MixerTest, HandleMixersSelectOneHandleAndGiveTheirCountsBack)
{
    typedef Handle<PropertySet> H;
    const H a(String("a.prop")), b(String("b.prop")), kept(String("kept.prop"));
    const H* handles[] = {&a, &b, nullptr};  // by index; 2 is the empty handle
    enum { kA = 0, kB = 1, kEmpty = 2, kLeftAlone = 3 };
    struct Case {
        const char* what;
        std::vector<In<int>> entries;  // value: an index of `handles`
        int selected;
        float contribution;
        bool active;  // an active entry clears the additive part
    };
    const Case cases[] = {
        {"priority wins over weight", {{5, 0.2f, kA}, {3, 1.0f, kB}}, kA, 1.0f, true},
        {"equal priorities: the first inserted", {{3, 1.0f, kA}, {3, 1.0f, kB}}, kA, 1.0f, true},
        {"exactly 1e-5 is not kept", {{3, 0.00001f, kA}}, kLeftAlone, 0.0f, true},
        {"just above 1e-5 is", {{3, 0.0000101f, kA}}, kA, 0.0000101f, true},
        {"nothing active", {{3, 0.0f, kA}}, kLeftAlone, 0.0f, false},
        {"an empty handle wins like any other", {{5, 1.0f, kEmpty}, {3, 1.0f, kB}}, kEmpty, 1.0f, true},
        {"an additive handle never joins a layer", {{5, 1.0f, kA, true}, {3, 0.5f, kB}}, kB, 0.5f, true},
        {"the top layer wins below half weight", {{3, 1.0f, kB}, {4, 0.25f, kA}}, kA, 1.0f, true},
    };
    HandleObjectInfo* records[] = {a.mpHandleObjectInfo, b.mpHandleObjectInfo, kept.mpHandleObjectInfo};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        AnimationMixer<H>* mixer = Mixer<H>();
        for (const In<int>& e : c.entries)
            Add<H>(mixer, Controller(e.priority, e.weight),
                   Value(handles[e.value] ? *handles[e.value] : H(), 1.0f, e.additive));
        int counts[3];
        for (int i = 0; i < 3; ++i)
            counts[i] = records[i]->mHandleCount;
        ComputedValue<H> out;
        out.mValue = kept;
        out.mAdditiveValue = kept;
        out.mAdditiveMix = 0.25f;
        counts[2] += 2;
        mixer->ComputeValue(&out, 0.0f, 1.0f);
        if (c.selected == kLeftAlone)
            EXPECT_TRUE(out.mValue.EqualTo(kept));
        else if (c.selected == kEmpty)
            EXPECT_TRUE(out.mValue.IsEmpty());
        else
            EXPECT_TRUE(out.mValue.EqualTo(*handles[c.selected]));
        EXPECT_EQ(out.mContribution, c.contribution);
        EXPECT_TRUE(out.mAdditiveValue.EqualTo(c.active ? H() : kept));
        EXPECT_EQ(out.mAdditiveMix, c.active ? 1.0f : 0.25f);
        // The output's own handles aside, every count is as it was; nothing was loaded or locked.
        const int held[3] = {out.mValue.EqualTo(a), out.mValue.EqualTo(b),
                             int(out.mValue.EqualTo(kept)) + int(out.mAdditiveValue.EqualTo(kept)) - 2};
        for (int i = 0; i < 3; ++i) {
            HandleObjectInfo* found = ObjCacheMgr::spGlobalObjCache->FindCachedObject(records[i]->mObjectName).Get();
            ASSERT_EQ(found, records[i]);
            EXPECT_EQ(found->mHandleCount, counts[i] + held[i]) << i;
            EXPECT_EQ(found->mLockCount, 0) << i;
            EXPECT_EQ(found->mpHandleObject, nullptr) << i;
        }
    }

    // Re-entry: the first inserted of equal priorities wins until its contribution falls to 0 for an
    // evaluation; back, it is inserted in front of its priority and loses to the other.
    AnimationMixer<H>* mixer = Mixer<H>();
    PlaybackController* first = Controller(3);
    Add<H>(mixer, first, Value(a));
    Add<H>(mixer, Controller(3), Value(b));
    EXPECT_TRUE(Compute<H>(mixer).mValue.EqualTo(a));
    first->SetContribution(0.0f);
    EXPECT_TRUE(Compute<H>(mixer).mValue.EqualTo(b));
    first->SetContribution(1.0f);
    EXPECT_TRUE(Compute<H>(mixer).mValue.EqualTo(b));

    // A real keyed track holding the empty handle at that time, in the top layer.
    KeyframedValue<H>* track = new KeyframedValue<H>();
    mValues.emplace_back(track);
    for (int i = 0; i < 2; ++i) {
        KeyframedValueSample<H>* key = track->mSamples.Push_Back();
        key->mTime = float(i);
        key->mTangentMode = eTangentKnot;
        key->mValue = i == 0 ? a : H();
    }
    track->SetRecipTimes();
    PlaybackController* top = Controller(9);
    top->SetTime(0.5f);
    Add<H>(mixer, top, track);
    ComputedValue<H> out;
    out.mValue = kept;
    mixer->ComputeValue(&out, 0.0f, 1.0f);
    EXPECT_TRUE(out.mValue.IsEmpty());
    EXPECT_EQ(out.mContribution, 1.0f);
}

TEST_F(MixerTest, AdditiveRotationsComposeByTheirWeight)
{
    const Quaternion quarter(Vector3(0.0f, 0.0f, 1.0f), float(M_PI) / 2.0f);
    for (const float weight : {0.5f, 0.99999f, 1.0f}) {
        AnimationMixer<Quaternion>* mixer = Mixer<Quaternion>();
        Add<Quaternion>(mixer, Controller(0, weight), Value(quarter, 1.0f, true));
        const ComputedValue<Quaternion> out = Compute<Quaternion>(mixer);
        const float angle = 2.0f * std::acos(out.mAdditiveValue.w);
        EXPECT_NEAR(angle, weight < 0.99999f ? float(M_PI) / 4.0f : float(M_PI) / 2.0f, 1e-5f) << weight;
        EXPECT_EQ(out.mContribution, 0.0f);
    }
}

TEST_F(MixerTest, EntriesFollowTheirControllers)
{
    // Added while its controller is stopped: pending, then in the blend once it plays.
    AnimationMixer<float>* mixer = Mixer<float>();
    PlaybackController* late = Controller(0);
    late->Stop();
    Add<float>(mixer, late, Value(4.0f));
    EXPECT_EQ(mixer->mPendingValues.size(), 1);
    EXPECT_EQ(Compute<float>(mixer).mContribution, 0.0f);
    late->Play();
    EXPECT_TRUE(mixer->TestFlag(kAnimValue_MixerDirty));
    EXPECT_EQ(Compute<float>(mixer).mValue, 4.0f);
    EXPECT_EQ(mixer->mActiveValues.size(), 1);
    EXPECT_FALSE(mixer->TestFlag(kAnimValue_MixerDirty));

    // Raising a priority moves the entry, at the next evaluation, in front of its new equals.
    PlaybackController* a = Controller(2);
    PlaybackController* b = Controller(2);
    Add<float>(mixer, a, Value(1.0f));
    Add<float>(mixer, b, Value(2.0f));
    late->SetPriority(2);
    Compute<float>(mixer);
    std::vector<PlaybackController*> order;
    for (AnimationMixerValueInfo* e = mixer->mActiveValues.mpHead; e;
         e = e->ListNode<AnimationMixerValueInfo, 0>::mpNext)
        order.push_back(e->mpController);
    EXPECT_EQ(order, (std::vector<PlaybackController*>{late, b, a}));

    // An active partial entry below the lowest partial priority lowers it at once.
    PlaybackController* partial = Controller(-5, 1.0f, 0.5f);
    Add<float>(mixer, partial, Value(8.0f, 1.0f, true));
    EXPECT_EQ(mixer->mLowestPartialPriority, -5);
    EXPECT_TRUE(mixer->TestFlag(kAnimValue_Additive));
    EXPECT_EQ(Compute<float>(mixer).mAdditiveValue, 8.0f);

    // Removing the controller's entries of an active partial one marks the mixer dirty; the sort
    // restores the lowest partial priority.
    mixer->RemoveValue(partial);
    EXPECT_EQ(partial->mMixedValues.size(), 0);
    EXPECT_TRUE(mixer->TestFlag(kAnimValue_MixerDirty));
    EXPECT_EQ(Compute<float>(mixer).mAdditiveValue, 0.0f);
    EXPECT_EQ(mixer->mLowestPartialPriority, AnimationMixerBase::kNoPartialPriority);
    EXPECT_FALSE(mixer->TestFlag(kAnimValue_Additive));

    // Skipping paused controllers, when the mixer asks for it.
    AnimationMixer<float>* skipping = Mixer<float>();
    PlaybackController* paused = Controller(0);
    Add<float>(skipping, paused, Value(3.0f));
    paused->Pause();
    EXPECT_EQ(Compute<float>(skipping).mValue, 3.0f);
    skipping->mFlags |= int32_t(kAnimValue_MixerSkipPaused);
    EXPECT_EQ(Compute<float>(skipping).mContribution, 0.0f);
}

TEST_F(MixerTest, InnerMixersReportUpwardAndLetGoOfTheirParent)
{
    AnimationMixer<float>* inner = Mixer<float>();
    AnimationMixer<float>* outer = Mixer<float>();
    PlaybackController* innerController = Controller(0, 0.5f);
    Add<float>(inner, innerController, Value(6.0f));
    Add<float>(inner, Controller(1, 1.0f, 0.25f), Value(2.0f, 1.0f, true));
    EXPECT_TRUE(inner->TestFlag(kAnimValue_Additive));
    PlaybackController* outerController = Controller(3);
    Add<float>(outer, outerController, inner);
    EXPECT_EQ(inner->mpParentMixer, outer);
    EXPECT_EQ(outer->mLowestPartialPriority, 3);  // the inner mixer is partial

    // The inner result: 6 at weight 0.5, additive 2, and the additive mix of its partial layer
    // (0.25) passed through the outer mixer.
    const ComputedValue<float> out = Compute<float>(outer);
    EXPECT_EQ(out.mValue, 6.0f);
    EXPECT_EQ(out.mContribution, 0.5f);
    EXPECT_EQ(out.mAdditiveValue, 2.0f);
    EXPECT_EQ(out.mAdditiveMix, 0.25f);

    // A change inside marks the outer mixer too.
    innerController->Stop();
    EXPECT_TRUE(outer->TestFlag(kAnimValue_MixerDirty));
    Compute<float>(outer);
    EXPECT_FALSE(inner->TestFlag(kAnimValue_MixerDirty));

    // Removing the entry that holds the inner mixer clears the link; the former parent stays clean.
    outer->RemoveValue(outerController);
    EXPECT_EQ(inner->mpParentMixer, nullptr);
    EXPECT_TRUE(outer->TestFlag(kAnimValue_MixerDirty));  // it held an active partial entry
    Compute<float>(outer);
    inner->SetDirty();
    EXPECT_FALSE(outer->TestFlag(kAnimValue_MixerDirty));
}

TEST_F(MixerTest, TheCreateMixerOperationAndOwnedValues)
{
    struct Case {
        MetaClassDescription* desc;
        bool has;
    };
    for (const Case& c : {Case{MetaClassDescription_Typed<Vector3>::GetMetaClassDescription(), true},
                          Case{MetaClassDescription_Typed<Quaternion>::GetMetaClassDescription(), true},
                          Case{MetaClassDescription_Typed<Transform>::GetMetaClassDescription(), true},
                          Case{MetaClassDescription_Typed<float>::GetMetaClassDescription(), true},
                          Case{MetaClassDescription_Typed<int>::GetMetaClassDescription(), true},
                          Case{MetaClassDescription_Typed<bool>::GetMetaClassDescription(), true},
                          Case{MetaClassDescription_Typed<String>::GetMetaClassDescription(), true},
                          Case{MetaClassDescription_Typed<Color>::GetMetaClassDescription(), true},
                          Case{MetaClassDescription_Typed<ScriptEnum>::GetMetaClassDescription(), true},
                          Case{MetaClassDescription_Typed<PhonemeKey>::GetMetaClassDescription(), true},
                          Case{MetaClassDescription_Typed<Handle<PropertySet>>::GetMetaClassDescription(), true},
                          Case{MetaClassDescription_Typed<Handle<ZqTexture>>::GetMetaClassDescription(), true},
                          Case{MetaClassDescription_Typed<Handle<ZqEffectBinary>>::GetMetaClassDescription(), true},
                          Case{MetaClassDescription_Typed<Symbol>::GetMetaClassDescription(), false}}) {
        for (const int kind : {0, 1}) {
            AnimationMixerCreateInfo info = {kind, nullptr};
            const MetaOpResult result = PerformMetaOperation(nullptr, c.desc, nullptr, eMetaOpCreateAnimMixer,
                                                             Meta::MetaOperation_CreateAnimMixer, &info);
            EXPECT_EQ(result, c.has ? eMetaOp_Succeed : eMetaOp_Fail) << c.desc->GetToolDescriptionName().c_str();
            EXPECT_EQ(info.mpMixer != nullptr, c.has && kind == 0);
            if (info.mpMixer) {
                EXPECT_EQ(info.mpMixer->GetValueClassDescription(), c.desc);
                delete info.mpMixer;
            }
        }
    }

    // A value owned by the mixer goes with its entry; a copy of a mixer starts empty.
    AnimationMixer<float>* mixer = Mixer<float>();
    auto* owned = new Fixed<float>(1.0f, 1.0f, false, 1.0f);
    owned->mFlags |= int32_t(kAnimValue_OwnedByMixer);
    PlaybackController* c = Controller(0);
    Add<float>(mixer, c, owned);
    AnimationMixer<float> copy(*mixer);
    EXPECT_EQ(copy.mActiveValues.size() + copy.mPendingValues.size(), 0);
    mixer->RemoveValue(c);  // ASan reports the value if it stays
    EXPECT_EQ(c->mMixedValues.size(), 0);
    EXPECT_EQ(c->mRefCount, 1);
}

// A controller's smooth fade follows the Catmull-Rom segment through 0, 0, 1, 1 of the curves,
// step for step in float.
TEST_F(MixerTest, TheSmoothFadeIsTheCurveBitForBit)
{
    const CatmullRomCurve<float> curve(0.0f, 0.0f, 1.0f, 1.0f);
    PlaybackController* c = Controller(0);
    c->SetLength(100.0f);
    c->FadeTo(1.7f, 0.2f, 0.9f, false, PC::eFadeSmooth);
    PC::UpdatePlaybackControllers(0.1f, 0.1f);  // the start
    for (int i = 0; i < 200 && c->TestFlag(PC::ePlaybackFading); ++i) {
        PC::UpdatePlaybackControllers(0.0131f, 0.0131f);
        const float v = 0.2f + (0.9f - 0.2f) * curve.GetPoint((c->GetTime() - 0.0f) / 1.7f);
        const float expected = c->TestFlag(PC::ePlaybackFading) ? v : 0.9f;
        uint32_t got, want;
        const float contribution = c->GetContribution();
        std::memcpy(&got, &contribution, 4);
        std::memcpy(&want, &expected, 4);
        ASSERT_EQ(got, want) << i;
    }
    EXPECT_FALSE(c->TestFlag(PC::ePlaybackFading));
}

// Two records of T per entry: 200 Transform entries need more than the 16 KiB fast buffer, and
// every source of scratch (the fast buffer, the temporary buffer, the heap) mixes them alike.
TEST_F(MixerTest, ScratchPastTheFastBufferMixesTheSame)
{
    ASSERT_GT(2 * 200 * sizeof(ComputedValue<Transform>), size_t(16 * 1024));
    AnimationMixer<Transform>* big = Mixer<Transform>();
    AnimationMixer<Transform>* inners[4];
    for (AnimationMixer<Transform>*& inner : inners)
        inner = Mixer<Transform>();
    AnimationMixer<Transform>* outer = Mixer<Transform>();
    for (int i = 0; i < 200; ++i) {
        const float f = float(i);
        const Transform value(Quaternion(Vector3(0.3f, 1.0f, 0.2f * f), 0.01f * f), Vector3(f, -f, 0.5f * f));
        PlaybackController* c = Controller(i % 3, 0.2f + 0.004f * f);
        Add<Transform>(big, c, Value(value, 1.0f, i % 7 == 0));
        Add<Transform>(inners[i % 4], c, Value(value, 1.0f, i % 7 == 0));
    }
    for (AnimationMixer<Transform>* inner : inners)
        Add<Transform>(outer, Controller(0), inner);

    auto bits = [](const ComputedValue<Transform>& out) {
        std::vector<uint32_t> words(sizeof(out) / 4);
        std::memcpy(words.data(), &out, sizeof(out));
        return words;
    };
    const int fastMark = GameEngine::GetFastBufferMarker();
    const int tempMark = GameEngine::GetTempBufferMarker();
    const std::vector<uint32_t> bigFresh = bits(Compute<Transform>(big));
    const std::vector<uint32_t> outerFresh = bits(Compute<Transform>(outer));
    EXPECT_EQ(GameEngine::GetFastBufferMarker(), fastMark);
    EXPECT_EQ(GameEngine::GetTempBufferMarker(), tempMark);

    // The fast buffer all taken: everything from the temporary buffer.
    while (GameEngine::AllocFastBuffer(64))
        ;
    EXPECT_EQ(bits(Compute<Transform>(big)), bigFresh);
    EXPECT_EQ(bits(Compute<Transform>(outer)), outerFresh);
    // Both taken: from the heap.
    Thread::LockTempBuffer();
    EXPECT_EQ(bits(Compute<Transform>(big)), bigFresh);
    EXPECT_EQ(bits(Compute<Transform>(outer)), outerFresh);
    Thread::ReleaseTempBuffer();
    GameEngine::SetFastBufferMarker(fastMark);
}

}  // namespace
