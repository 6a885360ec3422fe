// The movement classes at start-up (meta/TypeRegistry.h): the walk-box resource, its nested
// classes and their arrays, its handle with the computed-value and mixer operations and the
// handle's animated values, so that property sets and animations can name walk boxes; the
// movers, path movers, path-to modules, walk animators and ballistic moves. The install step puts
// the module set-ups in their rows and answers the mover route, the scene's questions and the
// walk animator reset that chores ask for.

#include "animated_values/AnimatedValueTypes.h"
#include "meta/TypeRegistry.h"
#include "meta/ops/ContainerMetaOps.h"
#include "scene/modules/AgentModules.h"
#include "walking/FootSteps.h"
#include "walking/Mover.h"
#include "walking/PathMover.h"
#include "walking/PathTo.h"
#include "walking/Physics.h"
#include "walking/WalkAnimator.h"
#include "walking/WalkBoxes.h"
#include "walking/WalkingServices.h"

namespace {

void RegisterWalkingClasses()
{
    MetaClassDescription_Typed<WalkBoxes::Edge>::GetMetaClassDescription();
    MetaClassDescription_Typed<SArray<WalkBoxes::Edge, 3>>::GetMetaClassDescription();
    MetaClassDescription_Typed<WalkBoxes::Tri>::GetMetaClassDescription();
    MetaClassDescription_Typed<WalkBoxes::Vert>::GetMetaClassDescription();
    MetaClassDescription_Typed<WalkBoxes::Quad>::GetMetaClassDescription();
    MetaClassDescription_Typed<DCArray<WalkBoxes::Tri>>::GetMetaClassDescription();
    MetaClassDescription_Typed<DCArray<WalkBoxes::Vert>>::GetMetaClassDescription();
    MetaClassDescription_Typed<DCArray<WalkBoxes::Quad>>::GetMetaClassDescription();
    RegisterAnimatedResourceHandle<WalkBoxes>();  // no animation keys a walk-box handle
    MetaClassDescription_Typed<Mover>::GetMetaClassDescription();
    MetaClassDescription_Typed<PathTo>::GetMetaClassDescription();
    MetaClassDescription_Typed<PathMover>::GetMetaClassDescription();
    MetaClassDescription_Typed<WalkAnimator>::GetMetaClassDescription();
    MetaClassDescription_Typed<Physics::State>::GetMetaClassDescription();
    MetaClassDescription_Typed<FootSteps>::GetMetaClassDescription();
}

WalkingMoverServices sMoverServices;
WalkingSceneServices sSceneServices;
WalkingChoreServices sChoreServices;
AnimationMoverServices* spMoverBefore = nullptr;
SceneWalkingServices* spSceneBefore = nullptr;
WalkAnimatorServices* spChoreBefore = nullptr;

void InstallWalkingServices()
{
    SetAgentModuleSetup(eModulePathTo, &PathTo::OnSetupAgent);
    SetAgentModuleSetup(eModuleFootsteps, &FootSteps::OnSetupAgent);
    SetAgentModuleSetup(eModuleWalkAnimator, &WalkAnimator::OnSetupAgent);
    spMoverBefore = AnimationMoverServices::Install(&sMoverServices);
    spSceneBefore = SceneWalkingServices::Install(&sSceneServices);
    spChoreBefore = WalkAnimatorServices::Install(&sChoreServices);
    Physics::Initialize();
}

void RemoveWalkingServices()
{
    Physics::Shutdown();
    WalkAnimatorServices::Restore(&sChoreServices, spChoreBefore);
    SceneWalkingServices::Restore(&sSceneServices, spSceneBefore);
    AnimationMoverServices::Restore(&sMoverServices, spMoverBefore);
    SetAgentModuleSetup(eModuleWalkAnimator, nullptr);
    SetAgentModuleSetup(eModuleFootsteps, nullptr);
    SetAgentModuleSetup(eModulePathTo, nullptr);
}

}  // namespace

extern const Meta::SubsystemRegistration gRegistration_walking;
const Meta::SubsystemRegistration gRegistration_walking = {
    .mpRegisterClasses = &RegisterWalkingClasses,
    .mpInstallServices = &InstallWalkingServices,
    .mpRemoveServices = &RemoveWalkingServices,
};
