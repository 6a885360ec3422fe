// The animation as a container of values: lookups, removal, ownership; the key buffer's pieces;
// the description, operations and start-up rows of the animation and its handles.

#include "animation/Animation.h"
#include "animated_values/AnimatedValueTypes.h"
#include "animated_values/ComputedValue.h"
#include "animated_values/KeyframedValue.h"
#include "animated_values/SingleValue.h"
#include "audio/AudioData.h"
#include "audio/SoundData.h"
#include "audio/VoiceData.h"
#include "meta/ops/MetaOperationDefaults.h"
#include "render_resources/D3DMesh.h"
#include "render_resources/Font.h"
#include "render_resources/ZqVertexBufferSample.h"
#include "support/MemoryCacheScope.h"
#include "support/TypeNameGolden.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace {

template <class T>
MetaClassDescription* Desc()
{
    return MetaClassDescription_Typed<T>::GetMetaClassDescription();
}

// A value whose destruction is counted.
class CountedValue : public SingleValue<float> {
public:
    explicit CountedValue(int* destroyed) : mpDestroyed(destroyed) {}
    ~CountedValue() override { ++*mpDestroyed; }
    int* mpDestroyed;
};

SingleValue<float>* MakeFloat(const char* name, int kind)
{
    auto* v = new SingleValue<float>(1.0f);
    v->mName = Symbol(name);
    v->mFlags = int32_t(uint32_t(kind) << 24);
    return v;
}

class AnimationTest : public ::testing::Test {
protected:
    void SetUp() override { mMemory.emplace(); }
    void TearDown() override { mMemory.reset(); }
    std::optional<zqtest::MemoryCacheScope> mMemory;
};

TEST_F(AnimationTest, FindByNameKindAndClass)
{
    Animation animation;
    auto* a4 = MakeFloat("a", 4);
    auto* a3 = MakeFloat("a", 3);
    auto* v3 = new SingleValue<Vector3>(Vector3(1, 2, 3));
    v3->mName = Symbol("a");
    v3->mFlags = 3 << 24;
    auto* b0 = MakeFloat("b", 0);
    for (AnimationValueInterfaceBase* v : std::initializer_list<AnimationValueInterfaceBase*>{a4, a3, v3, b0})
        animation.AddAnimatedValue(v);

    struct Case {
        const char* name;
        const MetaClassDescription* cls;
        int kind;
        AnimationValueInterfaceBase* found;
    };
    const Case cases[] = {
        {"a", nullptr, 0, a4},          // any kind, any class: the first of the name
        {"a", nullptr, 3, a3},          // kind 3 only
        {"a", Desc<Vector3>(), 0, v3},  // the class filter
        {"a", Desc<Vector3>(), 4, nullptr},
        {"a", Desc<float>(), 3, a3},
        {"b", nullptr, 3, nullptr},  // kind 0 of the value is not kind 3
        {"b", Desc<float>(), 0, b0},
        {"c", nullptr, 0, nullptr},
    };
    for (const Case& c : cases)
        EXPECT_EQ(animation.FindAnimatedValue(Symbol(c.name), c.cls, c.kind).Get(), c.found)
            << c.name << " kind " << c.kind;
    EXPECT_EQ(animation.FindAnimatedValue<float>(Symbol("a"), 3).Get(), a3);
    EXPECT_EQ(animation.FindAnimatedValue<Vector3>(Symbol("a")).Get(), v3);
}

TEST_F(AnimationTest, RemoveKeepsOrderAndIgnoresStrangers)
{
    int destroyed = 0;
    Animation animation;
    CountedValue* values[3];
    for (CountedValue*& v : values) {
        v = new CountedValue(&destroyed);
        animation.AddAnimatedValue(v);
    }
    // Not in the list: nothing changes, the caller keeps its reference.
    CountedValue stranger(&destroyed);
    Ptr<AnimationValueInterfaceBase> ref(&stranger);
    animation.RemoveAnimatedValue(ref);
    EXPECT_EQ(ref.Get(), &stranger);
    EXPECT_EQ(animation.mValues.mSize, 3);
    EXPECT_EQ(destroyed, 0);

    Ptr<AnimationValueInterfaceBase> middle(values[1]);
    animation.RemoveAnimatedValue(middle);
    EXPECT_EQ(middle.Get(), nullptr);
    EXPECT_EQ(destroyed, 1);
    ASSERT_EQ(animation.mValues.mSize, 2);
    EXPECT_EQ(animation.mValues[0].Get(), values[0]);
    EXPECT_EQ(animation.mValues[1].Get(), values[2]);
    animation.Clear();
    EXPECT_EQ(destroyed, 3);
}

// A value flagged as not owned is left to whoever made it; the others go with the animation.
TEST_F(AnimationTest, NotOwnedValuesStay)
{
    int destroyed = 0;
    CountedValue kept(&destroyed);
    kept.mFlags = kAnimValue_NotOwned;
    {
        Animation animation;
        animation.AddAnimatedValue(&kept);
        animation.AddAnimatedValue(new CountedValue(&destroyed));
        Ptr<AnimationValueInterfaceBase> ref(&kept);
        animation.RemoveAnimatedValue(ref);
        EXPECT_EQ(animation.mValues.mSize, 1);
        animation.AddAnimatedValue(&kept);
    }
    EXPECT_EQ(destroyed, 1);
}

TEST_F(AnimationTest, KeyBufferPiecesAreRoundedToFourBytes)
{
    alignas(16) char buffer[16];
    struct Case {
        std::vector<int> sizes;
        std::vector<int> offsets;  // -1: refused
    };
    const Case cases[] = {
        {{5, 2}, {0, 8}},   {{1, 1, 1}, {0, 4, 8}}, {{0, 4}, {0, 0}},
        {{12, 4}, {0, 12}}, {{12, 5}, {0, -1}},                          // runs past the end
        {{17}, {-1}},       {{-1, 4}, {-1, 0}},     {{14, 2}, {0, -1}},  // the rounded first piece leaves nothing
    };
    for (const Case& c : cases) {
        AnimationValueSerializeContext context(nullptr, buffer, sizeof(buffer));
        for (size_t i = 0; i < c.sizes.size(); ++i) {
            void* piece = context.Allocate(c.sizes[i]);
            EXPECT_EQ(piece ? int(static_cast<char*>(piece) - buffer) : -1, c.offsets[i])
                << "piece " << i << " of " << c.sizes.size();
        }
    }
    AnimationValueSerializeContext none(nullptr, nullptr, 16);
    EXPECT_EQ(none.Allocate(4), nullptr);
}

// The description, the operations and what start-up leaves in the registry.
TEST_F(AnimationTest, DescriptionAndOperations)
{
    MetaClassDescription* desc = Desc<Animation>();
    EXPECT_STREQ(desc->mExtension, "anm");
    std::vector<std::string> members;
    for (const MetaMemberDescription* m = desc->mpFirstMember; m; m = m->mpNextMember)
        members.push_back(m->mMemberName);
    EXPECT_EQ(members,
              (std::vector<std::string>{"mVersion", "mFlags", "mName", "mLength", "mAdditiveMask", "mValues"}));
    EXPECT_TRUE(desc->GetMemberDescription("mValues")->mMemberFlags & kMetaMember_NotSerialized);
    // The add-to-chore-instance operation comes with chore playback (ChoreInst.cpp).
    for (int id : {eMetaOpAddToCache, eMetaOpAddToChoreInst, eMetaOpGetLength, eMetaOpObjectState, eMetaOpSerialize,
                   eMetaOpSetObjectName})
        EXPECT_NE(desc->GetOperationSpecialization(id), nullptr) << id;

    Animation animation;
    animation.mLength = 2.5f;
    float length = 0.0f;
    EXPECT_EQ(PerformMetaOperation(&animation, desc, nullptr, eMetaOpGetLength, nullptr, &length), eMetaOp_Succeed);
    EXPECT_EQ(length, 2.5f);
    String name("cube_turn.anm");
    EXPECT_EQ(PerformMetaOperation(&animation, desc, nullptr, eMetaOpSetObjectName, nullptr, &name), eMetaOp_Succeed);
    EXPECT_EQ(animation.mName, Symbol("cube_turn.anm"));
    Ptr<HandleObjectInfo> record = HandleObjectInfo::Alloc(String("cube_turn.anm"), desc, nullptr);
    EXPECT_EQ(PerformMetaOperation(&animation, desc, nullptr, eMetaOpAddToCache, nullptr, record.Get()),
              eMetaOp_Succeed);
    EXPECT_EQ(animation.GetCacheRecord(), record.Get());

    // The object state folds in the values, through their own classes: a value changes it.
    auto state = [&animation, desc]() {
        Meta::ObjectStateInfo info{0, false};
        EXPECT_EQ(PerformMetaOperation(&animation, desc, nullptr, eMetaOpObjectState, nullptr, &info), eMetaOp_Succeed);
        return info.mState;
    };
    const uint32_t empty = state();
    auto* value = new SingleValue<float>(4.0f);
    animation.AddAnimatedValue(value);
    const uint32_t one = state();
    value->mName = Symbol("renamed");
    EXPECT_NE(one, empty);
    EXPECT_NE(state(), one);
}

// After start-up: the animation's classes, the handles with their computed-value and mixer
// operations (also of meshes, fonts and sounds, wherever animations can be read), and the keyed
// classes of the value types whose classes lie beside or below the animated values.
TEST_F(AnimationTest, StartUpRows)
{
    // The animation's own rows and those of the sound handles it registers.
    std::map<std::string, uint64_t> golden = zqtest::ReadTypeNameGolden("type_names_animation.txt");
    ASSERT_FALSE(golden.empty());
    const std::map<std::string, uint64_t> audio = zqtest::ReadTypeNameGolden("type_names_animation_audio.txt");
    ASSERT_FALSE(audio.empty());
    golden.insert(audio.begin(), audio.end());
    // The interface and sample classes of the sound keys are described on first use, as every
    // value's are.
    Desc<AnimatedValueInterface<Handle<SoundData>>>();
    Desc<KeyframedValueSample<Handle<SoundData>>>();
    Desc<DCArray<KeyframedValueSample<Handle<SoundData>>>>();
    for (const auto& [name, hash] : golden) {
        const MetaClassDescription* found = MetaClassDescription::FindMetaClassDescription(hash);
        ASSERT_NE(found, nullptr) << name;
        EXPECT_EQ(std::string(found->GetToolDescriptionName().c_str()), name);
    }
    for (const MetaClassDescription* d : {Desc<Animation>(), Desc<Handle<Animation>>(), Desc<HandleLock<Animation>>(),
                                          Desc<DCArray<Ptr<AnimationValueInterfaceBase>>>()})
        EXPECT_EQ(golden.count(d->GetToolDescriptionName().c_str()), 1u) << d->GetToolDescriptionName().c_str();

    using Positions = ZqVertexBufferSample<ZqPositionSampleData, ZqHeapAllocator>;
    using Normals = ZqVertexBufferSample<ZqNormalSampleData, ZqHeapAllocator>;
    for (const MetaClassDescription* d :
         {Desc<KeyframedValue<Handle<D3DMesh>>>(), Desc<CompressedKeys<Handle<D3DMesh>>>(),
          Desc<SingleValue<Handle<D3DMesh>>>(), Desc<KeyframedValue<Handle<SoundData>>>(),
          Desc<CompressedKeys<Handle<SoundData>>>(), Desc<SingleValue<Handle<SoundData>>>(),
          Desc<KeyframedValue<Positions>>(), Desc<CompressedKeys<Positions>>(), Desc<SingleValue<Positions>>(),
          Desc<KeyframedValue<Normals>>(), Desc<CompressedKeys<Normals>>(), Desc<SingleValue<Normals>>()})
        EXPECT_EQ(MetaClassDescription::FindMetaClassDescription(d->mNameHash), d)
            << d->GetToolDescriptionName().c_str();

    // Operations 48 and 7 on the handles; 7 made a mixer of kind 0, 48 a computed value.
    for (MetaClassDescription* handle :
         {Desc<Handle<Animation>>(), Desc<Handle<D3DMesh>>(), Desc<Handle<Font>>(), Desc<Handle<AudioData>>(),
          Desc<Handle<SoundData>>(), Desc<Handle<VoiceData>>()}) {
        SCOPED_TRACE(handle->GetToolDescriptionName().c_str());
        EXPECT_EQ(MetaClassDescription::FindMetaClassDescription(handle->mNameHash), handle);
        AnimationMixerCreateInfo info{0, nullptr};
        EXPECT_EQ(PerformMetaOperation(nullptr, handle, nullptr, eMetaOpCreateAnimMixer, nullptr, &info),
                  eMetaOp_Succeed);
        EXPECT_NE(info.mpMixer, nullptr);
        delete info.mpMixer;
        ComputedValueBase* made = nullptr;
        EXPECT_EQ(PerformMetaOperation(nullptr, handle, nullptr, eMetaOpCreateComputedValue, nullptr, &made),
                  eMetaOp_Succeed);
        EXPECT_NE(made, nullptr);
        delete made;
    }
    EXPECT_EQ(MetaClassDescription::FindMetaClassDescriptionByExtention("anm"), Desc<Animation>());
}

// The key containers of the keyed classes are plain dynamic arrays with their operations.
TEST_F(AnimationTest, KeyContainersHaveTheArrayOperations)
{
    for (const MetaClassDescription* d :
         {Desc<DCArray<KeyframedValueSample<float>>>(), Desc<DCArray<KeyframedValueSample<Handle<D3DMesh>>>>(),
          Desc<DCArray<KeyframedValueSample<Transform>>>()}) {
        for (int id : {eMetaOpSerialize, eMetaOpObjectState, eMetaOpEquivalence, eMetaOpFromString, eMetaOpToString})
            EXPECT_NE(d->GetOperationSpecialization(id), nullptr) << d->GetToolDescriptionName().c_str() << " " << id;
        EXPECT_TRUE(d->mClassFlags & kMetaClass_Container);
    }
}

}  // namespace
