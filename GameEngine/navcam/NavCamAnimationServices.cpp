// The navigation camera's steps that the animation resource answers: "NavCam - Animation" bound
// to an animation (the camera's authored track), and let go with the camera. Installed at start-up
// (NavCamRegistration.cpp). A chore reference plays the chore's agent of the camera agent's name:
// its agent instance (an animation of mixers, merged under the camera's controller) is the
// camera's authored animation.

#include "navcam/NavCamAnimationServices.h"

#include "animated_values/ComputedValue.h"
#include "animation/AnimOrChore.h"
#include "animation/Animation.h"
#include "animation/AnimationManager.h"
#include "animation/AnimationTargets.h"
#include "animation/ChoreInst.h"
#include "core/containers/Map.h"
#include "meta/props/FunctionBase.h"
#include "meta/props/PropertySet.h"
#include "navcam/NavCam.h"

namespace {

// The authored "absoluteNode" Transform value: its value and additive parts combined.
class AnimationPoseSource final : public NavCamTransformSource {
public:
    Transform GetComputedValue(float time, float) override { return mpValue->GetComputedValue<Transform>(time); }
    AnimationValueInterfaceBase* mpValue = nullptr;
};

// The authored "Field of View" float value: its value, contribution and additive part.
class AnimationFieldOfViewSource final : public NavCamFloatSource {
public:
    void Evaluate(float time, float& value, float& contribution, float& additive) override
    {
        ComputedValue<float> computed;
        mpValue->ComputeValue(&computed, time, 1.0f);
        value = computed.mValue;
        contribution = computed.mContribution;
        additive = computed.mAdditiveValue;
    }
    AnimationValueInterfaceBase* mpValue = nullptr;
};

// A camera's authored animation: locked while bound; for a chore, the agent instance it owns.
class AnimationBinding final : public NavCamAnimation {
public:
    // The binding owns the chore agent instance and deletes it here; the animation and chore locks
    // are released with the members.
    ~AnimationBinding() override { delete mpChoreAgentInst; }
    // A binding built from a chore is named after the chore, any other after the animation.
    String GetName() const override { return mpChoreAgentInst ? mhChore.GetObjectName() : mhAnimation.GetObjectName(); }
    // Without an animation, for example a chore whose instance was never made, the length is 0.
    float GetLength() const override { return mpAnimation ? mpAnimation->mLength : 0.0f; }
    // Looks the value up again on each call and gives out the binding's own pose source, so the
    // returned pointer lives as long as the binding; null when the animation has no "absoluteNode"
    // Transform value.
    NavCamTransformSource* FindAbsoluteNode() override
    {
        mPose.mpValue = mpAnimation ? mpAnimation->FindAnimatedValue<Transform>(Symbol("absoluteNode")).Get() : nullptr;
        return mPose.mpValue ? &mPose : nullptr;
    }
    NavCamFloatSource* FindFieldOfView() override
    {
        mFieldOfView.mpValue =
            mpAnimation ? mpAnimation->FindAnimatedValue<float>(Symbol("Field of View")).Get() : nullptr;
        return mFieldOfView.mpValue ? &mFieldOfView : nullptr;
    }

    HandleLock<Animation> mhAnimation;
    HandleLock<Chore> mhChore;
    ChoreAgentInst* mpChoreAgentInst = nullptr;
    // Either the locked animation's object or the chore agent instance; null means nothing is
    // bound.
    Animation* mpAnimation = nullptr;
    AnimationPoseSource mPose;
    AnimationFieldOfViewSource mFieldOfView;
};

// At most one binding per camera, owned by this map; ReleaseBinding erases an entry and deletes
// its binding.
Map<NavCam*, AnimationBinding*> sBindings;

// "NavCam - Animation": a handle of an animation (other classes are reported and ignored).
class AnimationKeyCallback final : public FunctionBase {
public:
    explicit AnimationKeyCallback(NavCam* camera) : mpCamera(camera) {}
    void* GetMethodObj() const override { return mpCamera; }
    MetaClassDescription* GetArg1MetaClassDescription() const override
    {
        return MetaClassDescription_Typed<Handle<Animation>>::GetMetaClassDescription();
    }
    // Compares by camera only, so two callbacks for the same camera count as equal.
    bool Equals(const FunctionBase& other) const override
    {
        const auto* that = dynamic_cast<const AnimationKeyCallback*>(&other);
        return that && that->mpCamera == mpCamera;
    }
    void Call(void* value, const MetaClassDescription* description) const override
    {
        // A null value changes nothing and keeps the current binding.
        if (!value)
            return;
        if (description && (description->mClassFlags & kMetaClass_Handle) &&
            description == MetaClassDescription_Typed<Handle<Animation>>::GetMetaClassDescription()) {
            NavCamAnimationServices::SetAnimationReference(*mpCamera, *static_cast<HandleBase*>(value));
        } else if (description == MetaClassDescription_Typed<Handle<Chore>>::GetMetaClassDescription()) {
            NavCamAnimationServices::SetChoreReference(*mpCamera, *static_cast<HandleBase*>(value));
        } else if (description == MetaClassDescription_Typed<AnimOrChore>::GetMetaClassDescription()) {
            // The reference is stored on the camera. A set animation handle wins over the chore.
            // When both handles are empty, the empty animation handle goes to
            // SetAnimationReference, which finds no object and releases the binding.
            const AnimOrChore& reference = *static_cast<const AnimOrChore*>(value);
            mpCamera->mhNavCamAnim = reference;
            if (!reference.mhAnim.IsEmpty() || reference.mhChore.IsEmpty())
                NavCamAnimationServices::SetAnimationReference(*mpCamera, reference.mhAnim);
            else
                NavCamAnimationServices::SetChoreReference(*mpCamera, reference.mhChore);
        } else {
            // Any other value class, such as a plain string, is reported and leaves the binding as
            // it is.
            ReportIgnoredArgument(description, "Handle<Animation>");
        }
    }
    using FunctionBase::Call;

    NavCam* mpCamera;
};

}  // namespace

// Detaches the camera first, so it never points at a binding while that binding is being changed.
// It reuses the camera's existing binding if there is one, otherwise it makes and maps a new one.
void NavCamAnimationServices::SetAnimationReference(NavCam& camera, const HandleBase& reference)
{
    camera.SetAnimation(nullptr);
    AnimationBinding* binding = nullptr;
    auto found = sBindings.find(&camera);
    if (found != sBindings.end()) {
        binding = found->second;
    } else {
        binding = new AnimationBinding();
        sBindings[&camera] = binding;
    }
    binding->mhAnimation = Handle<Animation>(reference.GetHandleObjectInfo());
    // When the handle names nothing or yields no object, the whole binding is dropped and the
    // camera keeps no authored animation.
    binding->mpAnimation = binding->mhAnimation.GetHandleObjectInfo() ? binding->mhAnimation.ObjectPointer() : nullptr;
    if (!binding->mpAnimation) {
        ReleaseBinding(camera);
        return;
    }
    camera.SetAnimation(binding);
}

void NavCamAnimationServices::SetChoreReference(NavCam& camera, const HandleBase& reference)
{
    // Releases any earlier binding first, so every early return below leaves the camera without an
    // authored animation.
    ReleaseBinding(camera);
    HandleLock<Chore> chore;
    chore = Handle<Chore>(reference.GetHandleObjectInfo());
    Chore* object = chore.GetHandleObjectInfo() ? chore.ObjectPointer() : nullptr;
    NavCamController* internal = camera.GetController();
    PlaybackController* controller = internal ? internal->GetPlaybackController() : nullptr;
    // Needs the chore's object, a bound camera agent and the playback controller of the camera's
    // internal controller.
    if (!object || !camera.mpAgent || !controller)
        return;
    // The chore must have an agent with the camera agent's name; with none, nothing is bound.
    const int index = object->FindAgent(camera.mpAgent->GetName());
    if (index < 0)
        return;
    // The chore's resources are loaded before the agent instance is created from them.
    object->LoadResources();
    auto* binding = new AnimationBinding();
    binding->mhChore = chore;
    // The instance is created on the camera's controller, so its mixers play under that
    // controller; the binding owns the instance and deletes it.
    binding->mpChoreAgentInst =
        object->CreateAgentInstance(object->GetAgent(index), camera.mpAgent, Ptr<PlaybackController>(controller));
    binding->mpAnimation = binding->mpChoreAgentInst;
    sBindings[&camera] = binding;
    camera.SetAnimation(binding);
}

// The entry is erased before the binding is deleted. The camera's animation is cleared only when
// it is this binding, so a camera set to another animation keeps it.
void NavCamAnimationServices::ReleaseBinding(NavCam& camera)
{
    auto found = sBindings.find(&camera);
    if (found == sBindings.end())
        return;
    AnimationBinding* binding = found->second;
    sBindings.erase(found);
    if (camera.mpNavCamAnimation == binding)
        camera.SetAnimation(nullptr);
    delete binding;
}

int NavCamAnimationServices::GetBindingCount() { return int(sBindings.size()); }

void NavCamAnimationServices::BindAnimationKey(NavCam& camera, PropertySet& props)
{
    // Each call adds a new callback object for this camera under "NavCam - Animation".
    props.AddCallback(Symbol(NavCam::kAnimationKey), new AnimationKeyCallback(&camera));
}

void NavCamAnimationServices::ReleaseAnimation(NavCam& camera) { ReleaseBinding(camera); }

// Prepares the agent's mover and creates its animation manager if it has none (true).
void NavCamAnimationServices::PrepareAgent(Agent& agent)
{
    AnimationMoverServices::Get().PrepareMover(agent);
    AnimationManager::GetManager(agent, true);
}

// Does nothing until the camera has an internal controller with a playback controller. The
// manager's agent is set before the camera itself is applied as an animation to all targets.
void NavCamAnimationServices::ApplyAnimation(NavCam& camera, Agent& agent)
{
    NavCamController* internal = camera.GetController();
    PlaybackController* controller = internal ? internal->GetPlaybackController() : nullptr;
    AnimationManager* manager = controller ? AnimationManager::GetManager(agent, true) : nullptr;
    if (!manager)
        return;
    manager->mpAgent = &agent;
    Ptr<PlaybackController> playing(controller);
    manager->ApplyAnimation(playing, Ptr<Animation>(&camera), AnimationManager::eTargetAll);
}

// Only an existing manager is updated (false creates none), and only its skeleton targets; the
// mover then updates with a time step of 0.
void NavCamAnimationServices::UpdateTargetPose(Agent& agent)
{
    if (AnimationManager* manager = AnimationManager::GetManager(agent, false))
        manager->UpdateAnimation(AnimationManager::eTargetSkeleton);
    AnimationMoverServices::Get().UpdateMover(agent, 0.0f);
}
