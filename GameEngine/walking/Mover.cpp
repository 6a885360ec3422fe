/*
 * Moves an agent's node with Transform values taken from playing controllers. ApplyAnimation
 * registers a controller once and hooks RemoveAnimation to its completion. AddAnimatedValue feeds
 * that controller's "absoluteNode" or "relativeNode" values into one of two mixers, each made on
 * first use. Update writes the mixed result into the node's local transform. Each mover sits in
 * msMoverList from construction to destruction, and UpdateMovers walks that list.
 */
#include "walking/Mover.h"

#include "animated_values/AnimationMixer.h"
#include "animated_values/ComputedValue.h"
#include "animation/Animation.h"
#include "core/math/Transform.h"
#include "core/memory/MacHeap.h"
#include "meta/description/MetaMemberDescription.h"
#include "scene/Agent.h"
#include "scene/Node.h"

#include <cfloat>

LinkedListBase<Mover, 0> Mover::msMoverList;

namespace {

// The symbols are built on first use and not during static initialization.
const Symbol& AbsoluteNodeName()
{
    static const Symbol sName("absoluteNode");
    return sName;
}

const Symbol& RelativeNodeName()
{
    static const Symbol sName("relativeNode");
    return sName;
}

}  // namespace

Mover::Mover() { msMoverList.push_back(this); }

Mover::~Mover()
{
    // The first controller is copied before RemoveAnimation erases it from the set. Each pass
    // removes one controller, so the loop ends, and no mixer still refers to a controller when the
    // mixers are deleted below.
    while (!mControllers.empty()) {
        Ptr<PlaybackController> first = *mControllers.begin();
        RemoveAnimation(first.Get());
    }
    delete mpAbsoluteMixer;
    delete mpRelativeMixer;
    mpAbsoluteMixer = mpRelativeMixer = nullptr;
    msMoverList.remove(this);
    mpAgent = nullptr;
}

Mover* Mover::GetMover(Agent& agent, bool create)
{
    Node* node = agent.GetNode();
    if (!node)
        return nullptr;
    Mover* mover = node->GetObjData<Mover>(Symbol::EmptySymbol, create);
    // An existing mover keeps the agent it is already bound to.
    if (mover && !mover->mpAgent)
        mover->SetAgent(&agent);
    return mover;
}

bool Mover::ApplyAnimation(Ptr<PlaybackController>& controller, Ptr<Animation>)
{
    // A null or already registered controller returns at once, so it never gets a second
    // completion callback.
    if (!controller || mControllers.find(controller) != mControllers.end())
        return true;
    controller->mPlaybackCompletedCallbacks.AddCallback(this, &Mover::RemoveAnimation);
    mControllers.insert(controller);
    return true;
}

AnimationMixerBase* Mover::MakeMixer(const char* name)
{
    const MetaClassDescription* cls = MetaClassDescription_Typed<Transform>::GetMetaClassDescription();
    MetaOperation create = cls->GetOperationSpecialization(eMetaOpCreateAnimMixer);
    AnimationMixerCreateInfo info = {0, nullptr};
    // Falls back to the generic Transform mixer if the class has no create operation, if that
    // operation fails, or if it makes no mixer.
    if (!create || create(nullptr, cls, nullptr, &info) != eMetaOp_Succeed || !info.mpMixer)
        info.mpMixer = CreateAnimationMixer<Transform>(0);
    info.mpMixer->mName = Symbol(name);
    return info.mpMixer;
}

bool Mover::AddAnimatedValue(Ptr<PlaybackController>& controller, Ptr<AnimationValueInterfaceBase> value)
{
    if (!controller || !value)
        return true;
    const bool absolute = value->mName == AbsoluteNodeName();
    if (!absolute && value->mName != RelativeNodeName())
        return true;
    if (value->GetValueClassDescription() != MetaClassDescription_Typed<Transform>::GetMetaClassDescription())
        return true;
    AnimationMixerBase*& mixer = absolute ? mpAbsoluteMixer : mpRelativeMixer;
    if (!mixer) {
        mixer = MakeMixer(absolute ? "absoluteNode" : "relativeNode");
        if (!absolute)
            mixer->mFlags |= int32_t(kAnimValue_MixerSkipPaused);
    }
    // Each value gets full weight over the whole time range.
    mixer->AddValue(controller.Get(), value, 1.0f, nullptr, -FLT_MAX, FLT_MAX);
    return true;
}

void Mover::RemoveAnimation(PlaybackController* controller)
{
    if (!controller)
        return;
    if (mpAbsoluteMixer)
        mpAbsoluteMixer->RemoveValue(controller);
    if (mpRelativeMixer)
        mpRelativeMixer->RemoveValue(controller);
    controller->mPlaybackCompletedCallbacks.RemoveCallbacks(this);
    mControllers.erase(Ptr<PlaybackController>(controller));
}

void Mover::Update(float dt)
{
    if (IsOff() || !mpAgent)
        return;
    Node* node = mpAgent->GetNode();
    if (!node)
        return;
    Transform t = node->mLocal;
    // Only the velocity's translation is used, turned into the node's frame. For example, a
    // velocity of (0, 0, 2) with dt 0.5 moves the node 1 unit along its facing.
    if (dt > 0.0f && mpRelativeMixer) {
        const Transform velocity = mpRelativeMixer->GetBlendedValue<Transform>(Transform::kIdentity, 0.0f);
        t.mTrans = t.mTrans + (velocity.mTrans * t.mRot) * dt;
    }
    if (mpAbsoluteMixer) {
        ComputedValue<Transform> target;
        mpAbsoluteMixer->ComputeValue(&target, 1.0f, 1.0f);
        // The node moves towards the mixed target by the mixer's weights, then the mixed additive
        // part is applied on top.
        target.Interpolate(&t, 1.0f);
        t *= target.mAdditiveValue;
    }
    node->mLocal = t;
    node->Invalidate();
}

void Mover::UpdateMovers(float dt)
{
    for (Mover* mover = msMoverList.mpHead; mover;) {
        // The next link is read before the update, so the walk does not depend on the current
        // mover's link afterwards.
        Mover* next = mover->mpNext;
        mover->Update(dt);
        mover = next;
    }
}

void Mover::InternalGetMetaClassDescription(MetaClassDescription* pDesc)
{
    static MetaMemberDescription sAgent;
    ZQ_META_MEMBER(pDesc, sAgent, Mover, mpAgent, 0);
}

void* Mover::operator new(size_t size) { return MacHeap::Alloc(int(size)); }

void Mover::operator delete(void* p) { MacHeap::Free(p); }
