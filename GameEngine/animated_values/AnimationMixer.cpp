// Mixer entries, the mixers' lists and sorting, scratch memory, and the create-mixer operation of
// the value classes.

#include "animated_values/AnimationMixer.h"

#include "core/CoreValueTypesMeta.h"
#include "core/text/String.h"
#include "engine/GameEngine.h"

#include <cstdint>

// Mixer entries tie a playback controller's animated value to one mixer. Each mixer keeps the
// entries that are active in mActiveValues, ordered by descending priority, and the rest in
// mPendingValues. Changes to an entry's contribution, additive mix or priority only mark the mixer
// and its parents dirty, and SortValues later rebuilds both lists along with the additive flag and
// the lowest partial priority. The scratch allocator hands out aligned blocks from the fast
// buffer, then the temp buffer, then the heap, and gives them all back when it is destroyed.
ZQ_DEFINE_CLASS_GPOOL(AnimationMixerValueInfo);

// --- entries ---------------------------------------------------------------------------------

AnimationMixerValueInfo::AnimationMixerValueInfo(AnimationMixerBase* mixer, PlaybackController* controller,
                                                 AnimationValueInterfaceBase* value, float contribution)
    : mpMixer(mixer), mpController(controller), mpValue(value), mContribution(contribution)
{
    // With a null value no evaluation copy is made.
    if (value)
        mpEvaluationCopy = value->NewEvaluationCopy();
}

AnimationMixerValueInfo::~AnimationMixerValueInfo()
{
    delete mpEvaluationCopy;
    mpEvaluationCopy = nullptr;
    AnimationValueInterfaceBase* value = mpValue;
    mpValue = nullptr;
    if (value) {
        // The value is deleted only when it carries kAnimValue_OwnedByMixer. A nested mixer that
        // is not owned only loses its parent link, so its later SetDirty calls stop at itself.
        if (value->TestFlag(kAnimValue_OwnedByMixer))
            delete value;
        else if (AnimationMixerBase* inner = value->CastToMixer())
            inner->mpParentMixer = nullptr;
    }
    mpController = nullptr;
}

void AnimationMixerValueInfo::UpdateContribution(float oldContribution, float newContribution)
{
    // An entry counts as contributing when its own contribution times the weight reaches 0.00001.
    // For example, 0.5 × 0.00001 = 0.000005 counts as off. The mixer is dirtied only when that
    // on/off state flips.
    const bool was = mContribution * oldContribution >= 0.00001f;
    const bool is = mContribution * newContribution >= 0.00001f;
    if (was != is)
        mpMixer->SetDirty();
}

void AnimationMixerValueInfo::UpdateAdditiveMix(float oldMix, float)
{
    if (!IsActive())
        return;
    const bool additive = mpValue->TestFlag(kAnimValue_Additive);
    const bool was = oldMix < 1.0f || additive;
    // The old state uses the oldMix argument, but the new state reads the controller's current
    // mAdditiveMix rather than the ignored second argument.
    const bool is = additive || mpController->mAdditiveMix < 1.0f;
    if (was != is)
        mpMixer->SetDirty();
}

void AnimationMixerValueInfo::UpdatePriority(int, int)
{
    if (!IsActive())
        return;
    AnimationMixerBase* mixer = mpMixer;
    // Only an entry found in the active list is moved to pending. SortValues will reinsert it at
    // its new priority, so an entry that is already pending needs nothing here.
    for (AnimationMixerValueInfo* e = mixer->mActiveValues.mpHead; e;
         e = e->ListNode<AnimationMixerValueInfo, 0>::mpNext) {
        if (e == this) {
            mixer->mActiveValues.remove(this);
            mixer->mPendingValues.push_back(this);
            mixer->SetDirty();
            return;
        }
    }
}

// --- mixers ----------------------------------------------------------------------------------

AnimationMixerBase::~AnimationMixerBase()
{
    for (LinkedListBase<AnimationMixerValueInfo, 0>* list : {&mActiveValues, &mPendingValues}) {
        // Each entry is detached from its controller before deletion so the controller keeps no
        // dangling pointer.
        while (AnimationMixerValueInfo* entry = list->mpHead) {
            list->remove(entry);
            entry->mpController->RemoveMixedValue(entry);
            delete entry;
        }
    }
    mpParentMixer = nullptr;
}

void AnimationMixerBase::AddValue(PlaybackController* pController, Ptr<AnimationValueInterfaceBase> value, float weight,
                                  Ptr<TransitionRemapper>, float, float)
{
    // A null controller or value adds nothing.
    if (!pController || !value)
        return;
    AnimationMixerValueInfo* entry = new AnimationMixerValueInfo(this, pController, value, weight);
    if (entry->IsActive()) {
        InsertActiveValue(entry);
        // A partial active entry makes this mixer additive immediately. It also lowers
        // mLowestPartialPriority if its priority is lower.
        if (entry->IsPartial()) {
            SetAdditive(true);
            if (pController->mPriority < mLowestPartialPriority)
                mLowestPartialPriority = pController->mPriority;
        }
    } else {
        mPendingValues.push_back(entry);
    }
    pController->AddMixedValue(entry);
    // The parent link lets a nested mixer's SetDirty reach this mixer.
    if (AnimationMixerBase* inner = value->CastToMixer())
        inner->mpParentMixer = this;
}

void AnimationMixerBase::RemoveValue(PlaybackController* pController)
{
    if (!pController)
        return;
    bool partialRemoved = false;
    for (LinkedListBase<AnimationMixerValueInfo, 0>* list : {&mActiveValues, &mPendingValues}) {
        for (AnimationMixerValueInfo* entry = list->mpHead; entry;) {
            // The next pointer is read before the entry can be deleted.
            AnimationMixerValueInfo* next = entry->ListNode<AnimationMixerValueInfo, 0>::mpNext;
            if (entry->mpController.Get() == pController) {
                if (list == &mActiveValues && entry->IsPartial())
                    partialRemoved = true;
                list->remove(entry);
                pController->RemoveMixedValue(entry);
                delete entry;
            }
            entry = next;
        }
    }
    // Removing only pending entries or non-partial active entries leaves the mixer clean.
    if (partialRemoved)
        SetDirty();
}

void AnimationMixerBase::InsertActiveValue(AnimationMixerValueInfo* entry)
{
    const int priority = entry->GetPriority();
    for (AnimationMixerValueInfo* e = mActiveValues.mpHead; e; e = e->ListNode<AnimationMixerValueInfo, 0>::mpNext) {
        // A new entry goes before the first entry whose priority is equal or lower, so it precedes
        // existing ties. For example, inserting 3 into 5,3,1 gives 5,3(new),3,1.
        if (e->GetPriority() <= priority) {
            LinkedListBase<AnimationMixerValueInfo, 0>::iterator at(e);
            mActiveValues.insert(at, entry);
            return;
        }
    }
    mActiveValues.push_back(entry);
}

void AnimationMixerBase::SetDirty()
{
    // Dirtiness climbs every parent, so the top mixer resorts before evaluating.
    for (AnimationMixerBase* mixer = this; mixer; mixer = mixer->mpParentMixer)
        mixer->mFlags = int32_t(uint32_t(mixer->mFlags) | kAnimValue_MixerDirty);
}

void AnimationMixerBase::SetAdditive(bool additive)
{
    // An unchanged flag does not dirty the parent.
    if (TestFlag(kAnimValue_Additive) == additive)
        return;
    mFlags = int32_t(additive ? (uint32_t(mFlags) | kAnimValue_Additive) : (uint32_t(mFlags) & ~kAnimValue_Additive));
    if (mpParentMixer)
        mpParentMixer->SetDirty();
}

void AnimationMixerBase::SortValues()
{
    // Inactive entries collect here and return to mPendingValues only after the drain loop below.
    // Pushing them straight back would make that loop never finish.
    LinkedListBase<AnimationMixerValueInfo, 0> pending;
    bool additive = false;
    int lowest = kNoPartialPriority;
    auto account = [&](AnimationMixerValueInfo* entry) {
        // Dirty nested mixers are sorted first, depth first, as each entry is accounted.
        if (AnimationMixerBase* inner = entry->mpValue->CastToMixer()) {
            if (inner->TestFlag(kAnimValue_MixerDirty))
                inner->SortValues();
        }
        if (entry->IsPartial()) {
            additive = true;
            if (entry->GetPriority() < lowest)
                lowest = entry->GetPriority();
        }
    };
    for (AnimationMixerValueInfo* entry = mActiveValues.mpHead; entry;) {
        AnimationMixerValueInfo* next = entry->ListNode<AnimationMixerValueInfo, 0>::mpNext;
        if (!entry->IsActive()) {
            mActiveValues.remove(entry);
            pending.push_back(entry);
        } else {
            account(entry);
        }
        entry = next;
    }
    while (AnimationMixerValueInfo* entry = mPendingValues.mpHead) {
        mPendingValues.remove(entry);
        if (entry->IsActive()) {
            InsertActiveValue(entry);
            account(entry);
        } else {
            pending.push_back(entry);
        }
    }
    while (AnimationMixerValueInfo* entry = pending.mpHead) {
        pending.remove(entry);
        mPendingValues.push_back(entry);
    }
    // Both results are recomputed from scratch. With no partial entries the priority stays
    // kNoPartialPriority and the mixer stops being additive.
    mLowestPartialPriority = lowest;
    SetAdditive(additive);
    mFlags = int32_t(uint32_t(mFlags) & ~kAnimValue_MixerDirty);
}

void AnimationMixer_ComputeValue(AnimationMixerBase* mixer, ComputedValue<Transform>* out)
{
    if (mixer && out)
        AnimationMixerDetail::Compute<Transform>(*mixer, *out);
}

// --- scratch ---------------------------------------------------------------------------------

AnimationMixerScratch::AnimationMixerScratch()
    : mFastMark(GameEngine::GetFastBufferMarker()), mTempMark(GameEngine::GetTempBufferMarker())
{
}

AnimationMixerScratch::~AnimationMixerScratch()
{
    // The markers saved at construction are restored after the heap blocks are freed, releasing
    // fast and temp space taken since then.
    for (void* block : mpHeap)
        MacHeap::Free(block);
    GameEngine::SetFastBufferMarker(mFastMark);
    GameEngine::SetTempBufferMarker(mTempMark);
}

void* AnimationMixerScratch::Take(size_t bytes, size_t alignment)
{
    // The padding of alignment − 1 guarantees that an aligned address still leaves the requested
    // bytes. The cap keeps the size within the int the allocators take.
    const size_t padded = bytes + alignment - 1;
    if (padded > size_t(0x7FFFFFFF))
        return nullptr;
    void* block = GameEngine::AllocFastBuffer(int(padded));
    if (!block)
        block = GameEngine::AllocTempBuffer(int(padded));
    if (!block) {
        // The heap is used only while an mpHeap slot is empty. When every slot is full the result
        // is null.
        for (void*& slot : mpHeap) {
            if (!slot) {
                slot = MacHeap::Alloc(int(padded));
                block = slot;
                break;
            }
        }
    }
    if (!block)
        return nullptr;
    // The mask needs a power-of-two alignment. For example, block 0x1003 with alignment 16 gives
    // (0x1003+15)&~15 = 0x1010.
    const uintptr_t at = (reinterpret_cast<uintptr_t>(block) + alignment - 1) & ~uintptr_t(alignment - 1);
    return reinterpret_cast<void*>(at);
}

// --- the create-mixer operation ----------------------------------------------------------------

void Meta::MetaCreateAnimMixer_InitializeIntrinsics()
{
    // These are the intrinsic value classes whose descriptions get the create-mixer operation.
    CreateAnimMixer_IntrinsicMetaOp<Vector3>::Install();
    CreateAnimMixer_IntrinsicMetaOp<Quaternion>::Install();
    CreateAnimMixer_IntrinsicMetaOp<Transform>::Install();
    CreateAnimMixer_IntrinsicMetaOp<float>::Install();
    CreateAnimMixer_IntrinsicMetaOp<int>::Install();
    CreateAnimMixer_IntrinsicMetaOp<bool>::Install();
    CreateAnimMixer_IntrinsicMetaOp<String>::Install();
    CreateAnimMixer_IntrinsicMetaOp<Color>::Install();
}
