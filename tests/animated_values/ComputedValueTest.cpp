// Computed values made through operation 48 for every intrinsic value class, moving a target
// toward their value; blocking values re-basing a wrapped transform onto a blocking track at the
// chore controller's time.

#include "animated_values/ComputedValue.h"
#include "animated_values/BlockingValue.h"
#include "animated_values/KeyframedValue.h"
#include "animated_values/PhonemeKey.h"
#include "animated_values/SingleValue.h"
#include "meta/TypeRegistry.h"
#include "meta/ops/MetaOperationDefaults.h"
#include "playback/PlaybackController.h"
#include "support/HandleTestHelpers.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

class ComputedValueTest : public CacheTest {
protected:
    void SetUp() override
    {
        CacheTest::SetUp();
        Meta::Initialize();
    }
    void TearDown() override
    {
        mControllers.clear();
        PlaybackController::GarbageCollect();
        CacheTest::TearDown();
    }

    // A computed value of T made by operation 48, with its value and weights set.
    template <class T>
    static std::unique_ptr<ComputedValueBase> Made(const T& value, float contribution)
    {
        ComputedValueBase* made = nullptr;
        EXPECT_EQ(PerformMetaOperation(nullptr, MetaClassDescription_Typed<T>::GetMetaClassDescription(), nullptr,
                                       eMetaOpCreateComputedValue, Meta::MetaOperation_CreateComputedValue, &made),
                  eMetaOp_Succeed);
        if (made) {
            auto* cv = static_cast<ComputedValue<T>*>(made->GetComputedValue());
            cv->mValue = value;
            cv->mContribution = contribution;
        }
        return std::unique_ptr<ComputedValueBase>(made);
    }
    // The target after Interpolate with the weight.
    template <class T>
    static T Moved(T target, const T& value, float contribution, float weight)
    {
        std::unique_ptr<ComputedValueBase> made = Made(value, contribution);
        if (made)
            made->Interpolate(&target, weight);
        return target;
    }

    PlaybackController* Controller()
    {
        PlaybackController* c = new PlaybackController();
        mControllers.push_back(c);
        return c;
    }
    std::vector<Ptr<PlaybackController>> mControllers;
};

// Each class moves its target by its rule: numbers by weight x contribution (integers truncating
// the step), switching classes at exactly 0.5, rotations along the arc, phoneme keys never.
TEST_F(ComputedValueTest, InterpolateByValueClass)
{
    EXPECT_EQ(Moved(1.0f, 3.0f, 0.5f, 1.0f), 2.0f);
    EXPECT_EQ(Moved(0, 3, 1.0f, 0.5f), 1);
    EXPECT_EQ(Moved(0, -3, 1.0f, 0.5f), -1);
    EXPECT_EQ(Moved(10, 0, 0.25f, 1.0f), 8);
    EXPECT_TRUE(Moved(false, true, 1.0f, 0.5f));
    EXPECT_FALSE(Moved(false, true, 0.98f, 0.5f));
    EXPECT_EQ(Moved(String("old"), String("new"), 0.5f, 1.0f), String("new"));
    EXPECT_EQ(Moved(String("old"), String("new"), 0.4999f, 1.0f), String("old"));
    EXPECT_EQ(Moved(Vector3(0, 0, 0), Vector3(2, 4, 6), 1.0f, 0.5f), Vector3(1, 2, 3));
    const Color moved = Moved(Color(0, 0, 0, 0), Color(1, 1, 0.5f, 1), 0.5f, 1.0f);
    EXPECT_EQ(moved.r, 0.5f);
    EXPECT_EQ(moved.b, 0.25f);
    const Quaternion quarter(Vector3(0, 0, 1), 1.5707964f);
    const Quaternion eighth(Vector3(0, 0, 1), 0.7853982f);
    const Quaternion half = Moved(Quaternion::kIdentity, quarter, 1.0f, 0.5f);
    EXPECT_NEAR(half.z, eighth.z, 1e-6f);
    EXPECT_NEAR(half.w, eighth.w, 1e-6f);
    PhonemeKey key, other;
    other.mPhoneme = Symbol("AA");
    EXPECT_EQ(Moved(key, other, 1.0f, 1.0f).mPhoneme, key.mPhoneme);
}

// A transform moves its translation by its translation weight and its rotation by its rotation
// weight; with either above 1e-6 it has a contribution. Every class has none at exactly 1e-6.
TEST_F(ComputedValueTest, TransformWeightsAndContribution)
{
    const Quaternion quarter(Vector3(0, 0, 1), 1.5707964f);
    std::unique_ptr<ComputedValueBase> made = Made(Transform(quarter, Vector3(4, 0, 0)), 0.0f);
    auto* cv = static_cast<ComputedValue<Transform>*>(made->GetComputedValue());
    EXPECT_EQ(cv->mAdditiveValue, Transform::kIdentity);
    EXPECT_FALSE(made->HasContribution());
    cv->mRotationContribution = 0.5f;
    EXPECT_TRUE(made->HasContribution());
    Transform target(Quaternion::kIdentity, Vector3(0, 2, 0));
    made->Interpolate(&target, 1.0f);
    EXPECT_EQ(target.mTrans, Vector3(0, 2, 0));
    EXPECT_NEAR(target.mRot.z, Quaternion(Vector3(0, 0, 1), 0.7853982f).z, 1e-6f);
    cv->mContribution = 0.5f;
    cv->mRotationContribution = 0.0f;
    made->Interpolate(&target, 1.0f);
    EXPECT_EQ(target.mTrans, Vector3(2, 1, 0));

    const struct {
        float contribution;
        bool has;
    } edges[] = {{0.000001f, false}, {0.0000011f, true}};
    for (const auto& e : edges) {
        EXPECT_EQ(Made(1.0f, e.contribution)->HasContribution(), e.has) << e.contribution;
        EXPECT_EQ(Made(1, e.contribution)->HasContribution(), e.has) << e.contribution;
        EXPECT_EQ(Made(Transform(), e.contribution)->HasContribution(), e.has) << e.contribution;
    }
}

// A wrapped track standing still at its first frame yields exactly the blocking track's additive
// transform; a moving one its motion since the first frame placed on that base. Without a usable
// blocking value, or without the chore's controller, the wrapped result stands.
TEST_F(ComputedValueTest, BlockingValueRebasesTheWrappedTrack)
{
    const Transform first(Quaternion(Vector3(0, 1, 0), 0.3f), Vector3(1, 0, 2));
    const Transform base(Quaternion(Vector3(0, 1, 0), 1.2f), Vector3(5, 0, -3));
    SingleValue<Transform> wrapped(first);
    wrapped.mName = Symbol("mover");
    wrapped.mFlags = int32_t(4u << kAnimValue_TypeShift);
    SingleValue<Transform> blocking(base);
    blocking.mFlags = int32_t(kAnimValue_Additive);

    PlaybackController* chore = Controller();
    PlaybackController* resource = Controller();
    resource->SetParent(chore);
    const int counted = chore->mRefCount;

    BlockingValue value;
    value.Initialize(&wrapped, &blocking, nullptr, resource);
    EXPECT_EQ(value.mName, Symbol("mover"));
    EXPECT_EQ(value.GetTypeCode(), 4);
    EXPECT_EQ(value.mRestTransform, first);
    EXPECT_EQ(value.mpBlockingController.Get(), chore);
    EXPECT_EQ(chore->mRefCount, counted + 1);

    ComputedValue<Transform> still;
    value.ComputeValue(&still, 1.0f, 1.0f);
    EXPECT_EQ(still.mValue.mTrans.x, base.mTrans.x);
    EXPECT_NEAR(still.mValue.mTrans.z, base.mTrans.z, 1e-6f);
    EXPECT_NEAR(still.mValue.mRot.y, base.mRot.y, 1e-6f);
    EXPECT_NEAR(still.mValue.mRot.w, base.mRot.w, 1e-6f);
    EXPECT_EQ(still.mContribution, 1.0f);

    // Moved one unit along its own forward axis since the first frame: the same step from the base.
    wrapped.mValue = first * Transform(Quaternion::kIdentity, Vector3(0, 0, 1));
    ComputedValue<Transform> moved;
    value.ComputeValue(&moved, 1.0f, 1.0f);
    const Vector3 expected = Vector3(0, 0, 1) * base;
    EXPECT_NEAR(moved.mValue.mTrans.x, expected.x, 1e-5f);
    EXPECT_NEAR(moved.mValue.mTrans.z, expected.z, 1e-5f);

    // A disabled or empty blocking value, or none, leaves the wrapped result.
    KeyframedValue<Transform> empty;
    for (AnimationValueInterfaceBase* unusable :
         {static_cast<AnimationValueInterfaceBase*>(&blocking), static_cast<AnimationValueInterfaceBase*>(&empty),
          static_cast<AnimationValueInterfaceBase*>(nullptr)}) {
        blocking.mFlags = int32_t(kAnimValue_Additive | kAnimValue_Disabled);
        value.mpBlockingValue = unusable;
        ComputedValue<Transform> plain;
        value.ComputeValue(&plain, 1.0f, 1.0f);
        EXPECT_EQ(plain.mValue, wrapped.mValue);
    }

    // A copy counts one more reference; each release gives one back.
    {
        BlockingValue copy(value);
        EXPECT_EQ(chore->mRefCount, counted + 2);
    }
    EXPECT_EQ(chore->mRefCount, counted + 1);

    // A controller without a parent: no time for the blocking value, the wrapped result stands.
    blocking.mFlags = int32_t(kAnimValue_Additive);
    BlockingValue orphan;
    orphan.Initialize(&wrapped, &blocking, nullptr, chore);
    EXPECT_EQ(orphan.mpBlockingController.Get(), nullptr);
    ComputedValue<Transform> alone;
    orphan.ComputeValue(&alone, 1.0f, 1.0f);
    EXPECT_EQ(alone.mValue, wrapped.mValue);
}

}  // namespace
