// Animation-or-chore references: the extension rule, names and equality, locks taken and given
// back exactly once (copies start unlocked), lengths and object classes, the class's operations,
// and the reference as a keyed and mixable value that switches at half weight.

#include "animation/AnimOrChore.h"
#include "animation/ChoreInst.h"

#include "animated_values/AnimationMixer.h"
#include "animated_values/CompressedKeys.h"
#include "animated_values/ComputedValue.h"
#include "animated_values/KeyframedValue.h"
#include "animated_values/SingleValue.h"
#include "meta/ops/MetaOperationDefaults.h"
#include "support/MemoryCacheScope.h"
#include "support/TypeNameGolden.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

// Shorthand for the class description of T, so the long list of types in
// DescriptionsCarryTheGoldenNames stays one short call per type.
template <class T>
MetaClassDescription* AocDesc()
{
    return MetaClassDescription_Typed<T>::GetMetaClassDescription();
}

// Each test starts with a fresh memory cache holding two objects: a chore 6.5 long under
// "talk.chore" and an animation 1.25 long under "walk.anm". Handles and references made from those
// names resolve to these objects.
class AnimOrChoreRef : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The scope has to exist before anything is added to its cache.
        mMemory.emplace();
        // The chore is made through its class description and then handed to the cache under its
        // file name.
        Chore* chore = static_cast<Chore*>(MetaClassDescription_Typed<Chore>::GetMetaClassDescription()->New());
        // The two lengths differ, so GetLength shows which of the two handles answered.
        chore->mLength = 6.5f;
        mMemory->Cache().AddCachedObject<Chore>(String("talk.chore"), chore);
        Animation* animation =
            static_cast<Animation*>(MetaClassDescription_Typed<Animation>::GetMetaClassDescription()->New());
        animation->mLength = 1.25f;
        mMemory->Cache().AddCachedObject<Animation>(String("walk.anm"), animation);
    }
    // Ending the scope drops the cache, so no object or lock carries over into the next test.
    void TearDown() override { mMemory.reset(); }

    // Reads the lock count from the handle's cache record. A handle copied from the reference
    // shares that record, so locks taken through the reference show up here.
    static int Locks(const HandleBase& h) { return h.GetHandleObjectInfo()->mLockCount; }

    // Kept optional so that SetUp and TearDown decide exactly when the scope is built and when it
    // ends.
    std::optional<zqtest::MemoryCacheScope> mMemory;
};

TEST_F(AnimOrChoreRef, FileNameChoosesByExactExtension)
{
    // The extension must match exactly and with its case. Only the last extension counts, so
    // "a.chore.anm" is an animation and "walk.ANM" is neither kind.
    const struct {
        const char* name;
        bool anim, chore;
    } cases[] = {
        {"walk.anm", true, false},    {"talk.chore", false, true}, {"walk.ANM", false, false},
        {"talk.Chore", false, false}, {"walk.skl", false, false},  {"walk", false, false},
        {"a.chore.anm", true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        AnimOrChore ref;
        // Setting "old.anm" first also checks that a new name replaces it. For "walk.skl" both
        // handles end up empty and the name reads as "".
        ref.SetFileName(String("old.anm"));
        ref.SetFileName(String(c.name));
        EXPECT_EQ(!ref.mhAnim.IsEmpty(), c.anim);
        EXPECT_EQ(!ref.mhChore.IsEmpty(), c.chore);
        EXPECT_EQ(ref.GetName(), String(c.anim || c.chore ? c.name : ""));
    }
}

// Names, equality whatever the locks, the animation's name when both are set, length and object
// by whichever is set; an empty reference is false, 0 long and of the chore class.
TEST_F(AnimOrChoreRef, NamesLengthsAndObjects)
{
    AnimOrChore anim, chore, both, empty;
    anim.SetFileName(String("walk.anm"));
    chore.SetFileName(String("talk.chore"));
    // Both handles are copied in directly, a state that SetFileName alone never produces.
    both.mhAnim = anim.mhAnim;
    both.mhChore = chore.mhChore;
    EXPECT_EQ(both.GetName(), String("walk.anm"));

    // The copy is locked and the original is not, yet the two still compare equal.
    AnimOrChore locked(anim);
    locked.Lock();
    EXPECT_TRUE(locked == anim);
    EXPECT_FALSE(anim == chore);

    EXPECT_TRUE(bool(anim));
    EXPECT_TRUE(bool(chore));
    EXPECT_TRUE(!empty);
    EXPECT_FLOAT_EQ(anim.GetLength(), 1.25f);
    EXPECT_FLOAT_EQ(chore.GetLength(), 6.5f);
    EXPECT_EQ(empty.GetLength(), 0.0f);
    EXPECT_EQ(anim.GetObjectMetaClassDescription(), MetaClassDescription_Typed<Animation>::GetMetaClassDescription());
    // With neither handle set, the reference reports the chore class.
    EXPECT_EQ(empty.GetObjectMetaClassDescription(), MetaClassDescription_Typed<Chore>::GetMetaClassDescription());
    // The pointer is the cached chore itself, so the 6.5 set in SetUp is what is read back.
    EXPECT_EQ(static_cast<Chore*>(chore.GetObjectPointer())->mLength, 6.5f);
    EXPECT_EQ(empty.GetObjectPointer(), nullptr);
}

// Lock raises each record once however often it is asked; Clear lowers it once; a copy of a
// locked reference starts unlocked, so the copy's end gives nothing back; re-pointing a locked
// reference moves its lock; assigning keeps the target's lock state.
TEST_F(AnimOrChoreRef, LocksAreTakenAndGivenBackOnce)
{
    AnimOrChore ref;
    ref.SetFileName(String("walk.anm"));
    Handle<Animation> walk = ref.mhAnim;
    ref.Lock();
    // The second Lock changes nothing: the count stays at 1, not 2.
    ref.Lock();
    EXPECT_EQ(Locks(walk), 1);
    {
        // The copy starts unlocked, so when it goes out of scope at the closing brace the count
        // stays at 1.
        AnimOrChore copy(ref);
        EXPECT_FALSE(copy.IsLocked());
        EXPECT_TRUE(copy == ref);
    }
    EXPECT_EQ(Locks(walk), 1);

    Handle<Chore> talk(String("talk.chore"));
    // Re-pointing a locked reference keeps it locked and moves the lock: walk drops to 0 and talk
    // rises to 1.
    ref.SetChore(talk);
    EXPECT_TRUE(ref.IsLocked());
    EXPECT_EQ(Locks(walk), 0);
    EXPECT_EQ(Locks(talk), 1);

    AnimOrChore other;
    other.SetFileName(String("walk.anm"));
    // `other` is unlocked, but ref keeps its own lock state. Its lock therefore moves from talk
    // back to walk.
    ref = other;
    EXPECT_EQ(Locks(talk), 0);
    EXPECT_EQ(Locks(walk), 1);
    ref.Clear();
    // The second Clear finds no lock to give back, so the count stays at 0 rather than going below
    // it.
    ref.Clear();
    EXPECT_EQ(Locks(walk), 0);
    EXPECT_TRUE(ref.mhAnim.IsEmpty());
}

// The class's operations: from and to text, conversion from both handle kinds, equivalence,
// loading dependants of whichever is named.
TEST_F(AnimOrChoreRef, ClassOperations)
{
    const MetaClassDescription* desc = MetaClassDescription_Typed<AnimOrChore>::GetMetaClassDescription();
    EXPECT_TRUE(desc->mClassFlags & kMetaClass_Intrinsic);
    AnimOrChore ref;
    String text("talk.chore");
    // FromString picks the handle by extension, the same way as SetFileName. ToString then gives
    // back the same text.
    EXPECT_EQ(PerformMetaOperation(&ref, desc, nullptr, eMetaOpFromString, Meta::MetaOperation_FromString, &text),
              eMetaOp_Succeed);
    String back;
    PerformMetaOperation(&ref, desc, nullptr, eMetaOpToString, Meta::MetaOperation_ToString, &back);
    EXPECT_EQ(back, text);

    Handle<Animation> walk(String("walk.anm"));
    // ConvertFromInfo pairs the source object with its class description. Converting from an
    // animation handle empties the chore handle, and converting from a chore handle at 156 empties
    // the animation handle.
    Meta::ConvertFromInfo from{&walk, MetaClassDescription_Typed<Handle<Animation>>::GetMetaClassDescription()};
    EXPECT_EQ(PerformMetaOperation(&ref, desc, nullptr, eMetaOpConvertFrom, Meta::MetaOperation_ConvertFrom, &from),
              eMetaOp_Succeed);
    EXPECT_EQ(ref.GetName(), String("walk.anm"));
    EXPECT_TRUE(ref.mhChore.IsEmpty());
    Handle<Chore> talk(String("talk.chore"));
    Meta::ConvertFromInfo fromChore{&talk, MetaClassDescription_Typed<Handle<Chore>>::GetMetaClassDescription()};
    PerformMetaOperation(&ref, desc, nullptr, eMetaOpConvertFrom, Meta::MetaOperation_ConvertFrom, &fromChore);
    EXPECT_TRUE(ref.mhAnim.IsEmpty());
    EXPECT_EQ(ref.GetName(), String("talk.chore"));

    AnimOrChore same;
    same.SetFileName(String("talk.chore"));
    // mbEqual starts false, so only the operation can make it true.
    Meta::EquivalenceInfo eq{false, &same};
    PerformMetaOperation(&ref, desc, nullptr, eMetaOpEquivalence, Meta::MetaOperation_Equivalence, &eq);
    EXPECT_TRUE(eq.mbEqual);

    AnimOrChore none;
    // A reference that names nothing has no dependants to load and still succeeds.
    EXPECT_EQ(PerformMetaOperation(&none, desc, nullptr, eMetaOpLoadDependantResources,
                                   Meta::MetaOperation_LoadDependantResources, nullptr),
              eMetaOp_Succeed);
    // The expectation only rules out failure for the named chore; any other result passes.
    EXPECT_NE(PerformMetaOperation(&ref, desc, nullptr, eMetaOpLoadDependantResources,
                                   Meta::MetaOperation_LoadDependantResources, nullptr),
              eMetaOp_Fail);
}

// A keyed track of references switches to the next key half way between keys; the class has its
// mixer (7) and its free-standing computed value (48).
TEST_F(AnimOrChoreRef, KeyedAndMixedValuesSwitchAtHalfWeight)
{
    KeyframedValue<AnimOrChore> track;
    KeyframedValueSample<AnimOrChore>* a = track.mSamples.Push_Back();
    a->mTime = 0.0f;
    a->mValue.SetFileName(String("walk.anm"));
    // Keys sit at times 0 and 1. SetRecipTimes runs after both keys are pushed and before any
    // ComputeValue.
    KeyframedValueSample<AnimOrChore>* b = track.mSamples.Push_Back();
    b->mTime = 1.0f;
    b->mValue.SetFileName(String("talk.chore"));
    track.SetRecipTimes();
    // With keys at 0 and 1, the switch comes at weight 0.5: 0.49 still gives walk and 0.5 gives
    // talk. At time 2.0, past the last key, the result stays talk.
    for (float t : {0.0f, 0.25f, 0.49f, 0.5f, 0.75f, 1.0f, 2.0f}) {
        ComputedValue<AnimOrChore> out;
        track.ComputeValue(&out, t, 1.0f);
        EXPECT_EQ(out.mValue.GetName(), String(t < 0.5f ? "walk.anm" : "talk.chore")) << t;
    }

    const MetaClassDescription* desc = MetaClassDescription_Typed<AnimOrChore>::GetMetaClassDescription();
    // The operation fills in mpMixer. The object pointer passed is null because only the class is
    // needed.
    AnimationMixerCreateInfo info{AnimationMixerType(0), nullptr};
    EXPECT_EQ(PerformMetaOperation(nullptr, desc, nullptr, eMetaOpCreateAnimMixer, nullptr, &info), eMetaOp_Succeed);
    ASSERT_NE(info.mpMixer, nullptr);
    EXPECT_EQ(info.mpMixer->GetValueClassDescription(), desc);
    // The test deletes the mixer the operation made, and at 203 the computed value likewise.
    delete info.mpMixer;
    // The operation receives the address of this pointer and stores the new computed value through
    // it.
    ComputedValueBase* computed = nullptr;
    EXPECT_EQ(PerformMetaOperation(nullptr, desc, nullptr, eMetaOpCreateComputedValue, nullptr, &computed),
              eMetaOp_Succeed);
    ASSERT_NE(computed, nullptr);
    delete computed;
}

// The chore folder's descriptions carry the golden names (tests/data/meta/
// type_names_animation_chore.txt, tools/fixtures/type_name_model.py) and are found by hash.
TEST_F(AnimOrChoreRef, DescriptionsCarryTheGoldenNames)
{
    // Maps each tool name to its name hash. An empty map would mean the golden file was not read,
    // so that is checked before any comparison.
    const std::map<std::string, uint64_t> golden = zqtest::ReadTypeNameGolden("type_names_animation_chore.txt");
    ASSERT_FALSE(golden.empty());
    using A = AnimOrChore;
    using H = Handle<Chore>;
    std::map<std::string, uint64_t> described;
    // Each description is entered by its tool name with its hash. The maps are compared whole at
    // 241, so both a missing name and an extra one fail.
    for (MetaClassDescription* d :
         std::initializer_list<MetaClassDescription*>{AocDesc<Chore>(),
                                                      AocDesc<ChoreResource>(),
                                                      AocDesc<ChoreResource::Block>(),
                                                      AocDesc<ChoreAgent>(),
                                                      AocDesc<ChoreAgent::Attachment>(),
                                                      AocDesc<ActorAgentBinding>(),
                                                      AocDesc<DependencyLoader<true>>(),
                                                      AocDesc<DCArray<ChoreResource::Block>>(),
                                                      AocDesc<H>(),
                                                      AocDesc<HandleLock<Chore>>(),
                                                      AocDesc<A>(),
                                                      AocDesc<Handle<A>>(),
                                                      AocDesc<KeyframedValue<A>>(),
                                                      AocDesc<KeyframedValueSample<A>>(),
                                                      AocDesc<DCArray<KeyframedValueSample<A>>>(),
                                                      AocDesc<CompressedKeys<A>>(),
                                                      AocDesc<SingleValue<A>>(),
                                                      AocDesc<AnimatedValueInterface<A>>(),
                                                      AocDesc<KeyframedValue<H>>(),
                                                      AocDesc<KeyframedValueSample<H>>(),
                                                      AocDesc<DCArray<KeyframedValueSample<H>>>(),
                                                      AocDesc<AnimatedValueInterface<H>>(),
                                                      AocDesc<ChoreInst>(),
                                                      AocDesc<ChoreAgentInst>()})
        described[d->GetToolDescriptionName().c_str()] = d->mNameHash;
    EXPECT_EQ(described, golden);
    // Each golden hash must also find its description in the registry, not just match the list
    // above.
    for (const auto& [name, hash] : golden)
        EXPECT_NE(MetaClassDescription::FindMetaClassDescription(hash), nullptr) << name;
    // The extension is stored without a leading dot.
    EXPECT_STREQ(AocDesc<Chore>()->mExtension, "chore");
}

}  // namespace
