/*
 * Routes the animated values of played animations to the parts of an agent that consume them, and
 * removes them again when playback completes. A manager is object data on the agent's node, bound
 * to the first agent that fetches it, and listed in a static list of all live managers.
 * ApplyAnimation gathers an animation with its animation-set variants, then hands each value to
 * the skeleton, mover, mesh, style and property targets that the flags allow. It registers
 * RemoveAnimation as the controller's completion callback, which undoes those hand-offs. Each
 * update runs the skeleton and mesh, then mixes the animated properties and writes back the
 * changed ones.
 */
#include "animation/AnimationManager.h"

#include "animated_values/AnimationValueInterface.h"
#include "animated_values/ComputedValue.h"
#include "animation/Animation.h"
#include "animation/AnimationTargets.h"
#include "animation/SkeletonInstance.h"
#include "core/debug/ConsoleBase.h"
#include "core/memory/GPool.h"
#include "core/memory/MacHeap.h"
#include "meta/ops/MetaOperationDefaults.h"
#include "meta/props/PropertySet.h"
#include "resources/cache/Handle.h"
#include "scene/Agent.h"
#include "scene/Node.h"
#include "scene/Scene.h"

#include <cfloat>
#include <cstring>

// The constructor adds each manager to this list and the destructor takes it off;
// UpdateAnimationManagers walks it.
LinkedListBase<AnimationManager, 0> AnimationManager::msAnimationManagerList;

namespace {

// Compared with GetTypeCode in ApplyAnimation to pick the skeleton and mover targets.
constexpr int kValueKindSkeleton = 3;
constexpr int kValueKindMover = 4;
// A round in which the front controller does not leave the set counts as one failure, and failures
// are never reset; the eleventh failure ends RemoveAll.
constexpr int kRemoveAllAttempts = 11;

// Both ranges include their ends, so 16 and 31 are texture kinds and 64 and 96 are vertex kinds;
// any kind outside both is never given to the mesh.
bool IsTextureKind(int kind) { return kind >= 16 && kind <= 31; }
bool IsVertexKind(int kind) { return kind >= 64 && kind <= 96; }

SkeletonInstance* FindSkeleton(Agent& agent)
{
    // Passes create = false, so this only looks up a skeleton and never makes one; null without a
    // node.
    return agent.mpNode ? agent.mpNode->GetObjData<SkeletonInstance>(Symbol::EmptySymbol, false) : nullptr;
}

// A copy of a stored property value for comparing; small classes stay on the stack.
class StoredValueCopy {
public:
    StoredValueCopy(const MetaClassDescription* cls, void* stored) : mpClass(cls)
    {
        // A zero-size class still gets one byte. A null stored value leaves Get() null, which
        // UpdateAnimation treats as changed.
        const size_t size = size_t(cls->mClassSize > 0 ? cls->mClassSize : 1);
        if (!stored)
            return;
        // Classes up to 128 bytes are copied into the 16-byte-aligned inline buffer; larger ones
        // go on MacHeap. A failed allocation leaves the copy null.
        mpCopy = size <= sizeof(mInline) ? static_cast<void*>(mInline) : MacHeap::Alloc(int(size));
        if (mpCopy)
            cls->CopyConstruct(mpCopy, stored);
    }
    ~StoredValueCopy()
    {
        if (!mpCopy)
            return;
        mpClass->Destroy(mpCopy);
        // Only a heap copy is freed; the inline buffer belongs to the object.
        if (mpCopy != static_cast<void*>(mInline))
            MacHeap::Free(mpCopy);
    }
    StoredValueCopy(const StoredValueCopy&) = delete;
    StoredValueCopy& operator=(const StoredValueCopy&) = delete;

    void* Get() const { return mpCopy; }

private:
    const MetaClassDescription* mpClass;
    void* mpCopy = nullptr;
    alignas(16) unsigned char mInline[128];
};

bool Equivalent(const MetaClassDescription* cls, void* a, const void* b)
{
    // Falls back to the default Meta equivalence when the class has no specialization. The
    // operation compares a with info's b and sets mbEqual.
    MetaOperation op = cls->GetOperationSpecialization(eMetaOpEquivalence);
    if (!op)
        op = &Meta::MetaOperation_Equivalence;
    Meta::EquivalenceInfo info = {false, b};
    op(a, cls, nullptr, &info);
    return info.mbEqual;
}

}  // namespace

// --- property entries ---------------------------------------------------------------------------

AnimationManager::AnimatedPropertyValue::~AnimatedPropertyValue()
{
    delete mpKeyFunction;
    mpKeyFunction = nullptr;
    delete mpMixer;
    mpMixer = nullptr;
}

void* AnimationManager::AnimatedPropertyValue::operator new(size_t size)
{
    // Uses a pool sized for this class when one exists and still has a cell; otherwise the heap.
    GPool* pool = GPoolForSize<int(sizeof(AnimatedPropertyValue))>::Get();
    void* cell = pool ? pool->Alloc(int(size), "AnimatedPropertyValue") : nullptr;
    return cell ? cell : MacHeap::Alloc(int(size));
}

void AnimationManager::AnimatedPropertyValue::operator delete(void* p)
{
    GPool* pool = GPoolForSize<int(sizeof(AnimatedPropertyValue))>::Get();
    // A pool's Free returning false marks a block it did not hand out, so that block came from
    // MacHeap.
    if (p && (!pool || !pool->Free(p)))
        MacHeap::Free(p);
}

// --- life -----------------------------------------------------------------------------------------

AnimationManager::AnimationManager() { msAnimationManagerList.push_back(this); }

AnimationManager::~AnimationManager()
{
    // Leaving the list first keeps UpdateAnimationManagers from reaching a manager that is being
    // torn down. RemoveAll then ends the controllers, whose completion callbacks call
    // RemoveAnimation on this manager.
    msAnimationManagerList.remove(this);
    RemoveAll();
    // Controllers RemoveAll could not take off must not call back into a dead manager.
    for (const Ptr<PlaybackController>& controller : mpControllers)
        controller->mPlaybackCompletedCallbacks.RemoveCallbacks(this);
    mpControllers.clear();
    // Deleting an entry also deletes its mixer and key function.
    mAnimatedPropertyValues.clear_and_delete();
    mpAgent = nullptr;
}

void* AnimationManager::operator new(size_t size) { return MacHeap::Alloc(int(size)); }

void AnimationManager::operator delete(void* p) { MacHeap::Free(p); }

AnimationManager* AnimationManager::GetManager(Agent& agent, bool create)
{
    if (!agent.mpNode)
        return nullptr;
    // The node holds the manager. The first agent to fetch it becomes its mpAgent, and an agent
    // without a node gets null.
    AnimationManager* manager = agent.mpNode->GetObjData<AnimationManager>(Symbol::EmptySymbol, create);
    if (manager && !manager->mpAgent)
        manager->mpAgent = &agent;
    return manager;
}

// --- applying -------------------------------------------------------------------------------------

void AnimationManager::ApplyAnimation(Ptr<PlaybackController>& controller, Ptr<Animation> animation, int flags)
{
    if (!controller || !animation) {
        // Names the missing piece: a null controller is reported first, even when the animation is
        // also missing.
        ConsoleBase::Log(0) << "AnimationManager::ApplyAnimation: no " << (controller ? "animation" : "controller")
                            << " to play\n";
        return;
    }
    if (!mpAgent) {
        ConsoleBase::Log(0) << "AnimationManager::ApplyAnimation: the manager has no agent\n";
        return;
    }
    Agent& agent = *mpAgent;
    // A controller without a scene takes the agent's scene.
    if (!controller->GetScene() && agent.mpScene)
        controller->SetScene(agent.mpScene.Get());

    Set<Ptr<Animation>> animations;
    GetAnimationSetAnimations(controller, animation, animations);

    // Dropping the flag when there is no skeleton keeps the loop below from using a null skeleton.
    SkeletonInstance* skeleton = (flags & eTargetSkeleton) ? FindSkeleton(agent) : nullptr;
    if (!skeleton)
        flags &= ~eTargetSkeleton;
    AnimationMoverServices& mover = AnimationMoverServices::Get();
    // The mover gets the whole requested animation once, before its per-value mover values; set
    // variants are not passed here.
    if (flags & eTargetMover) {
        mover.PrepareMover(agent);
        mover.ApplyAnimation(agent, controller, animation.Get());
    }
    AnimationMeshServices& mesh = AnimationMeshServices::Get();
    if ((flags & eTargetMesh) && !mesh.HasMesh(agent))
        flags &= ~eTargetMesh;
    AnimationStyleServices& style = AnimationStyleServices::Get();
    // Style support is looked up at most once, and only when a value carries kAnimValue_Style.
    bool styleLooked = false;
    bool hasStyle = false;

    for (const Ptr<Animation>& playing : animations) {
        ++mNumAnimations;
        mpControllers.insert(controller);
        // Locking the animation's cache record on the controller keeps the resource loaded while
        // the controller plays it.
        if (HandleObjectInfo* record = playing->GetCacheRecord())
            controller->LockResource(Ptr<HandleObjectInfo>(record));
        // By index: a target may run code that looks at the animation, never at its list's storage.
        for (int i = 0; i < playing->mValues.mSize; ++i) {
            Ptr<AnimationValueInterfaceBase> value = playing->mValues[i];
            if (!value)
                continue;
            // The checks are independent, so one value can reach several targets; only texture and
            // vertex exclude each other.
            const int kind = value->GetTypeCode();
            if ((flags & eTargetSkeleton) && kind == kValueKindSkeleton)
                skeleton->AddAnimatedValue(controller, value);
            if ((flags & eTargetMover) && kind == kValueKindMover)
                mover.AddAnimatedValue(agent, controller, value);
            if (flags & eTargetMesh) {
                if (IsTextureKind(kind))
                    mesh.AddAnimatedTextureValue(agent, controller, value);
                else if (IsVertexKind(kind))
                    mesh.AddAnimatedVertexValue(agent, controller, value);
            }
            if (value->TestFlag(kAnimValue_Style)) {
                if (!styleLooked) {
                    hasStyle = style.HasStyle(agent);
                    styleLooked = true;
                }
                if (hasStyle)
                    style.AddAnimatedValue(agent, controller, value);
            }
            if ((flags & eTargetProperties) && value->TestFlag(kAnimValue_Property))
                AddPropertyValue(controller, value.Get());
        }
    }
    // Registered once per call, after every value is handed out, so completion runs
    // RemoveAnimation for this controller.
    controller->mPlaybackCompletedCallbacks.AddCallback(this, &AnimationManager::RemoveAnimation);
}

void AnimationManager::AddPropertyValue(Ptr<PlaybackController>& controller, AnimationValueInterfaceBase* value)
{
    const Symbol& key = value->mName;
    PropertySet* props = mpAgent->mhProps.ObjectPointer();
    // Keys that the agent's property set does not report are skipped without a mixer. A key it
    // knows is promoted before its entry is made.
    if (!props || !props->ExistKey(key, true))
        return;
    props->PromoteKeyToLocal(key);

    AnimatedPropertyValue* entry = FindAnimatedPropertyValue(key);
    // One entry per key. The first value makes the mixer through its class's CreateAnimMixer
    // operation; a class without one is logged and that value is not played.
    if (!entry) {
        const MetaClassDescription* cls = value->GetValueClassDescription();
        MetaOperation create = cls ? cls->GetOperationSpecialization(eMetaOpCreateAnimMixer) : nullptr;
        AnimationMixerCreateInfo info = {0, nullptr};
        if (!create || create(nullptr, cls, nullptr, &info) != eMetaOp_Succeed || !info.mpMixer) {
            ConsoleBase::Log(0) << "AnimationManager: property values of class "
                                << (cls && cls->mTypeName ? cls->mTypeName : "(none)")
                                << " have no mixer; the value is not played\n";
            return;
        }
        info.mpMixer->mName = key;
        entry = new AnimatedPropertyValue();
        entry->mKey = key;
        entry->mpMixer = info.mpMixer;
        entry->mpKeyFunction = props->AllocateKeyFunction(key);
        mAnimatedPropertyValues.insert(*entry);
    }
    // Later values for the key join the same mixer at weight 1 with no remapper, using the widest
    // float range for the last two arguments.
    entry->mpMixer->AddValue(controller, Ptr<AnimationValueInterfaceBase>(value), 1.0f, Ptr<TransitionRemapper>(),
                             -FLT_MAX, FLT_MAX);
    // The next UpdateAnimation writes this property even when the mixed result equals the stored
    // value.
    entry->mpMixer->mFlags = int32_t(uint32_t(entry->mpMixer->mFlags) | kForcePropertyWrite);
}

AnimationManager::AnimatedPropertyValue* AnimationManager::FindAnimatedPropertyValue(const Symbol& key)
{
    return mAnimatedPropertyValues.ValueAtKey(key);
}

void AnimationManager::GetAnimationSetAnimations(PlaybackController* controller, Ptr<Animation> animation,
                                                 Set<Ptr<Animation>>& out)
{
    if (!animation)
        return;
    out.insert(animation);
    HandleObjectInfo* record = animation->GetCacheRecord();
    if (!record || mAnimationSets.empty())
        return;
    const String& name = record->mObjectName;
    const size_t underscore = name.find('_');
    // Everything from the first underscore on is kept, or the whole name when there is none. For
    // example, object name walk_loop with set happy gives the candidate happy_loop.
    const String suffix = underscore == String::npos ? name : String(name.substr(underscore));
    for (const String& set : mAnimationSets) {
        const String candidate = set + suffix;
        // A candidate whose symbol equals this animation's mName is skipped.
        if (Symbol(candidate) == animation->mName)
            continue;
        Handle<Animation> variant(candidate);
        // Only variants that are already loaded are added, and each one is locked on the
        // controller when a controller is given.
        if (variant.IsEmpty() || !variant.HasObject())
            continue;
        Animation* loaded = variant.ObjectPointer();
        if (!loaded)
            continue;
        if (controller)
            controller->LockResource(Ptr<HandleObjectInfo>(variant.GetHandleObjectInfo()));
        out.insert(Ptr<Animation>(loaded));
    }
}

// --- removing -------------------------------------------------------------------------------------

void AnimationManager::RemoveAnimation(PlaybackController* controller)
{
    // Undoes ApplyAnimation for one controller: the skeleton, mesh, style and every property mixer
    // drop its values, then its completion callback is removed.
    if (!controller)
        return;
    --mNumAnimations;
    mpControllers.erase(Ptr<PlaybackController>(controller));
    if (mpAgent) {
        if (SkeletonInstance* skeleton = FindSkeleton(*mpAgent))
            skeleton->RemoveAnimation(controller);
        AnimationMeshServices& mesh = AnimationMeshServices::Get();
        if (mesh.HasMesh(*mpAgent))
            mesh.RemoveAnimation(*mpAgent, controller);
        AnimationStyleServices& style = AnimationStyleServices::Get();
        if (style.HasStyle(*mpAgent))
            style.RemoveAnimation(*mpAgent, controller);
    }
    for (AnimatedPropertyValue& entry : mAnimatedPropertyValues)
        entry.mpMixer->RemoveValue(controller);
    controller->mPlaybackCompletedCallbacks.RemoveCallback(this, &AnimationManager::RemoveAnimation);
}

void AnimationManager::RemoveAll()
{
    int failures = 0;
    while (!mpControllers.empty()) {
        const size_t before = mpControllers.size();
        // The local Ptr keeps the controller alive while ending it. Its completion callback is
        // expected to erase it from mpControllers through RemoveAnimation.
        Ptr<PlaybackController> controller = *mpControllers.begin();
        controller->Stop();
        controller->DoPlaybackEndAndComplete();
        // A round that removed nothing counts as a failure; the same front controller is retried
        // on the next round.
        if (mpControllers.size() == before && ++failures >= kRemoveAllAttempts) {
            ConsoleBase::Log(0) << "Can't remove all animations!\n";
            return;
        }
    }
}

Ptr<PlaybackController> AnimationManager::FindAnimation(const Symbol& name)
{
    // Returns the first controller whose name matches, or an empty Ptr.
    for (const Ptr<PlaybackController>& controller : mpControllers) {
        if (controller->mName == name)
            return controller;
    }
    return Ptr<PlaybackController>();
}

// --- updating -------------------------------------------------------------------------------------

void AnimationManager::UpdateAnimation(int flags)
{
    if (!mpAgent)
        return;
    Agent& agent = *mpAgent;
    // A hidden agent skips only the skeleton update; its mesh and properties still update.
    if ((flags & eTargetSkeleton) && !agent.mbHidden) {
        if (SkeletonInstance* skeleton = FindSkeleton(agent))
            skeleton->UpdateAnimation();
    }
    if (flags & eTargetMesh) {
        AnimationMeshServices& mesh = AnimationMeshServices::Get();
        if (mesh.HasMesh(agent))
            mesh.UpdateAnimation(agent);
    }
    if (!(flags & eTargetProperties) || mAnimatedPropertyValues.empty())
        return;
    PropertySet* props = agent.mhProps.ObjectPointer();
    if (!props)
        return;
    for (AnimatedPropertyValue& entry : mAnimatedPropertyValues) {
        void* stored = props->GetBlindKeyValue(entry.mKey, true);
        if (!stored)
            continue;
        AnimationMixerBase* mixer = entry.mpMixer;
        const MetaClassDescription* cls = mixer->GetValueClassDescription();
        MetaOperation create = cls ? cls->GetOperationSpecialization(eMetaOpCreateComputedValue) : nullptr;
        ComputedValueBase* computed = nullptr;
        // An entry whose class cannot make a computed value is skipped for this update.
        if (!create || create(nullptr, cls, nullptr, &computed) != eMetaOp_Succeed || !computed)
            continue;
        // A key whose stored class is not the mixer's cannot be compared: it is written.
        const bool sameClass = props->GetKeyMetaClassDescription(entry.mKey) == cls;
        {
            // The stored value is copied before the key function can write, so the comparison sees
            // the value as it was before this update.
            StoredValueCopy copy(cls, sameClass ? stored : nullptr);
            mixer->ComputeValue(computed->GetComputedValue(), 0.0f, 1.0f);
            if (computed->HasContribution()) {
                const bool forced = mixer->TestFlag(kForcePropertyWrite);
                const bool changed = !sameClass || !copy.Get() || !Equivalent(cls, computed->GetValue(), copy.Get());
                if ((forced || changed) && entry.mpKeyFunction) {
                    entry.mpKeyFunction->Call(computed->GetValue(), cls);
                    // The force flag is cleared only after a write, so a forced write waits until
                    // the entry has a key function.
                    mixer->mFlags = int32_t(uint32_t(mixer->mFlags) & ~kForcePropertyWrite);
                }
            }
        }
        // The computed value is made and deleted on every update.
        delete computed;
    }
}

void AnimationManager::UpdateAnimationManagers(int flags)
{
    for (AnimationManager* manager = msAnimationManagerList.mpHead; manager;) {
        // Reading the next link first lets the walk continue even if a manager's update takes it
        // off the list.
        AnimationManager* next = manager->mpNext;
        manager->UpdateAnimation(flags);
        manager = next;
    }
}

void AnimationManager::InternalGetMetaClassDescription(MetaClassDescription* pDesc)
{
    // The meta description lists the agent, the animation count and the controllers.
    static MetaMemberDescription m[3];
    ZQ_META_MEMBER(pDesc, m[0], AnimationManager, mpAgent, 0);
    ZQ_META_MEMBER(pDesc, m[1], AnimationManager, mNumAnimations, 0);
    ZQ_META_MEMBER(pDesc, m[2], AnimationManager, mpControllers, 0);
}
