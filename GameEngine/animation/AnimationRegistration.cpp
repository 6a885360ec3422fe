// The animation classes at start-up (meta/TypeRegistry.h): the animation resource, the bit-packed
// tracks and poses its files hold, the vertex tracks and the skeleton resource.

#include "animation/AnimationRegistrationSteps.h"
#include "meta/TypeRegistry.h"

namespace {

void RegisterAnimationFolderClasses()
{
    AnimationRegistrationSteps::RegisterCompressedTrackClasses();
    AnimationRegistrationSteps::RegisterVertexTrackClasses();
}

void RegisterAnimationFolderResources()
{
    AnimationRegistrationSteps::RegisterAnimationClasses();
    AnimationRegistrationSteps::RegisterSkeletonClasses();
}

void InstallAnimationFolderServices() { AnimationRegistrationSteps::InstallSkeletonServices(); }

void RemoveAnimationFolderServices() { AnimationRegistrationSteps::RemoveSkeletonServices(); }

}  // namespace

extern const Meta::SubsystemRegistration gRegistration_animation;
const Meta::SubsystemRegistration gRegistration_animation = {
    .mpRegisterClasses = &RegisterAnimationFolderClasses,
    .mpRegisterResources = &RegisterAnimationFolderResources,
    .mpInstallServices = &InstallAnimationFolderServices,
    .mpRemoveServices = &RemoveAnimationFolderServices,
};
