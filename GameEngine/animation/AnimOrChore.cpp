/*
 * Holds a reference to either an animation or a chore, with at most one of its two handles set at
 * a time. One flag records whether this object holds one lock count on each set handle's record.
 * Lock, Clear and the two setters pair every count they add with one they remove, and a held lock
 * moves to the new record when a handle is replaced. The meta operations cover conversion from
 * either handle type, name-based equality, filename parsing and name output. They also load
 * dependent resources through the set handle, and the registration step installs the type as an
 * animated value.
 */
#include "animation/AnimOrChore.h"

#include "animated_values/AnimatedValueTypes.h"
#include "animated_values/AnimationMixer.h"
#include "animated_values/ComputedValue.h"
#include "animation/AnimationRegistrationSteps.h"
#include "meta/description/MetaClassDescription_Typed.h"
#include "meta/ops/ContainerMetaOps.h"
#include "meta/ops/MetaOperationDefaults.h"

AnimOrChore& AnimOrChore::operator=(const AnimOrChore& other)
{
    if (this != &other) {
        // Read before Clear, which drops the flag; the lock is then retaken on the copied handles'
        // records.
        const bool locked = mbLocked;
        // Releases this object's counts on the old records before their handles are overwritten.
        Clear();
        mhAnim = other.mhAnim;
        mhChore = other.mhChore;
        if (locked)
            Lock();
    }
    return *this;
}

// Applies delta to the record of each handle that yields one; a handle without a record is
// skipped, so the same records must be present when the counts are removed.
void AnimOrChore::ChangeLocks(int delta)
{
    if (HandleObjectInfo* record = mhAnim.GetHandleObjectInfo())
        record->ModifyLockCount(delta);
    if (HandleObjectInfo* record = mhChore.GetHandleObjectInfo())
        record->ModifyLockCount(delta);
}

void AnimOrChore::Lock()
{
    // A second Lock adds nothing, so one Clear always balances it.
    if (mbLocked)
        return;
    ChangeLocks(1);
    mbLocked = true;
}

void AnimOrChore::Clear()
{
    if (mbLocked) {
        ChangeLocks(-1);
        mbLocked = false;
    }
    mhAnim.Clear();
    mhChore.Clear();
}

void AnimOrChore::SetFileName(const String& name)
{
    Clear();
    // The last dot decides, e.g. "a.b.anm" gives "anm"; a name without a dot leaves the reference
    // empty.
    const size_t dot = name.rfind('.');
    if (dot == String::npos)
        return;
    const String extension = name.substr(dot + 1);
    // The extensions come from the class descriptions (Animation's is "anm"); a null one never
    // matches.
    const char* choreExtension = MetaClassDescription_Typed<Chore>::GetMetaClassDescription()->mExtension;
    const char* animExtension = MetaClassDescription_Typed<Animation>::GetMetaClassDescription()->mExtension;
    if (choreExtension && extension == choreExtension)
        mhChore = Handle<Chore>(name);
    else if (animExtension && extension == animExtension)
        mhAnim = Handle<Animation>(name);
}

void AnimOrChore::SetAnimation(const Handle<Animation>& handle)
{
    const bool locked = mbLocked;
    // The count comes off the old record before the swap and goes onto the new one after, so the
    // lock follows the handle.
    if (locked)
        ChangeLocks(-1);
    mhChore.Clear();
    mhAnim = handle;
    if (locked)
        ChangeLocks(1);
}

void AnimOrChore::SetChore(const Handle<Chore>& handle)
{
    const bool locked = mbLocked;
    if (locked)
        ChangeLocks(-1);
    mhAnim.Clear();
    mhChore = handle;
    if (locked)
        ChangeLocks(1);
}

String AnimOrChore::GetName() const
{
    // The animation's name wins only when non-empty; otherwise the chore's name is returned, even
    // if it is empty.
    if (!mhAnim.IsEmpty() && !mhAnim.GetObjectName().empty())
        return mhAnim.GetObjectName();
    if (!mhChore.IsEmpty())
        return mhChore.GetObjectName();
    return String();
}

float AnimOrChore::GetLength() const
{
    if (mhAnim.HasObject()) {
        Animation* animation = mhAnim.ObjectPointer();
        // Length 0 when the pointer is null despite HasObject.
        return animation ? animation->mLength : 0.0f;
    }
    if (mhChore.HasObject()) {
        Chore* chore = mhChore.ObjectPointer();
        return chore ? chore->mLength : 0.0f;
    }
    return 0.0f;
}

void* AnimOrChore::GetObjectPointer() const
{
    if (mhAnim.HasObject())
        return mhAnim.ObjectPointer();
    // The chore handle only has to be non-empty here, whereas the animation handle needed
    // HasObject.
    if (mhChore.IsEmpty())
        return nullptr;
    return mhChore.ObjectPointer();
}

const MetaClassDescription* AnimOrChore::GetObjectMetaClassDescription() const
{
    // Falls back to Chore's description even when neither handle is set, so pair it with
    // GetObjectPointer's null check.
    if (mhAnim.HasObject())
        return MetaClassDescription_Typed<Animation>::GetMetaClassDescription();
    return MetaClassDescription_Typed<Chore>::GetMetaClassDescription();
}

MetaOpResult AnimOrChore::MetaOperation_ConvertFrom(void* pObj, const MetaClassDescription* pClassDescription,
                                                    const MetaMemberDescription* pContextDescription, void* pUserData)
{
    AnimOrChore* self = static_cast<AnimOrChore*>(pObj);
    const Meta::ConvertFromInfo* info = static_cast<const Meta::ConvertFromInfo*>(pUserData);
    if (info && info->mpFrom) {
        // Matched by the source's exact description pointer; any other source type goes to the
        // default conversion.
        if (info->mpFromObjDescription == MetaClassDescription_Typed<Handle<Animation>>::GetMetaClassDescription()) {
            self->SetAnimation(*static_cast<const Handle<Animation>*>(info->mpFrom));
            return eMetaOp_Succeed;
        }
        if (info->mpFromObjDescription == MetaClassDescription_Typed<Handle<Chore>>::GetMetaClassDescription()) {
            self->SetChore(*static_cast<const Handle<Chore>*>(info->mpFrom));
            return eMetaOp_Succeed;
        }
    }
    return Meta::MetaOperation_ConvertFrom(pObj, pClassDescription, pContextDescription, pUserData);
}

MetaOpResult AnimOrChore::MetaOperation_Equivalence(void* pObj, const MetaClassDescription*,
                                                    const MetaMemberDescription*, void* pUserData)
{
    Meta::EquivalenceInfo* info = static_cast<Meta::EquivalenceInfo*>(pUserData);
    // Compared by name; a missing other gives false, and the operation itself still succeeds.
    info->mbEqual =
        info->mpOther && *static_cast<AnimOrChore*>(pObj) == *static_cast<const AnimOrChore*>(info->mpOther);
    return eMetaOp_Succeed;
}

MetaOpResult AnimOrChore::MetaOperation_FromString(void* pObj, const MetaClassDescription*,
                                                   const MetaMemberDescription*, void* pUserData)
{
    // Every string succeeds; one without a known extension just leaves the reference empty.
    static_cast<AnimOrChore*>(pObj)->SetFileName(*static_cast<const String*>(pUserData));
    return eMetaOp_Succeed;
}

MetaOpResult AnimOrChore::MetaOperation_ToString(void* pObj, const MetaClassDescription*, const MetaMemberDescription*,
                                                 void* pUserData)
{
    *static_cast<String*>(pUserData) = static_cast<AnimOrChore*>(pObj)->GetName();
    return eMetaOp_Succeed;
}

MetaOpResult AnimOrChore::MetaOperation_LoadDependentResources(void* pObj, const MetaClassDescription*,
                                                               const MetaMemberDescription*, void* pUserData)
{
    AnimOrChore* self = static_cast<AnimOrChore*>(pObj);
    // Chosen by name, not by whether the object is loaded; the animation handle is tried before
    // the chore's.
    if (!self->mhAnim.GetObjectName().empty())
        return PerformMetaOperation(
            &self->mhAnim, MetaClassDescription_Typed<Handle<Animation>>::GetMetaClassDescription(), nullptr,
            eMetaOpLoadDependantResources, Meta::MetaOperation_LoadDependantResources, pUserData);
    if (!self->mhChore.GetObjectName().empty())
        return PerformMetaOperation(
            &self->mhChore, MetaClassDescription_Typed<Handle<Chore>>::GetMetaClassDescription(), nullptr,
            eMetaOpLoadDependantResources, Meta::MetaOperation_LoadDependantResources, pUserData);
    return eMetaOp_Succeed;
}

void AnimOrChore::InternalGetMetaClassDescription(MetaClassDescription* pDesc)
{
    static MetaMemberDescription m[2];
    static MetaOperationDescription sConvertFrom, sEquivalence, sFromString, sLoadDependents, sToString;
    pDesc->mClassFlags |= kMetaClass_Intrinsic;
    ZQ_META_MEMBER(pDesc, m[0], AnimOrChore, mhAnim, 0);
    ZQ_META_MEMBER(pDesc, m[1], AnimOrChore, mhChore, 0);
    ContainerMeta::Install(pDesc, sConvertFrom, eMetaOpConvertFrom, &AnimOrChore::MetaOperation_ConvertFrom);
    ContainerMeta::Install(pDesc, sEquivalence, eMetaOpEquivalence, &AnimOrChore::MetaOperation_Equivalence);
    ContainerMeta::Install(pDesc, sFromString, eMetaOpFromString, &AnimOrChore::MetaOperation_FromString);
    ContainerMeta::Install(pDesc, sLoadDependents, eMetaOpLoadDependantResources,
                           &AnimOrChore::MetaOperation_LoadDependentResources);
    ContainerMeta::Install(pDesc, sToString, eMetaOpToString, &AnimOrChore::MetaOperation_ToString);
}

void AnimationRegistrationSteps::RegisterAnimOrChoreClasses()
{
    // Makes both descriptions before the animated-value and mixer registrations that rely on them.
    MetaClassDescription_Typed<AnimOrChore>::GetMetaClassDescription();
    MetaClassDescription_Typed<Handle<AnimOrChore>>::GetMetaClassDescription();
    RegisterAnimatedValueType<AnimOrChore>();
    CreateAnimMixer_IntrinsicMetaOp<AnimOrChore>::Install();
    CreateComputedValue_IntrinsicMetaOp<AnimOrChore>::Install();
}
