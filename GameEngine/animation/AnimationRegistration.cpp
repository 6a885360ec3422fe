// The animation classes at start-up (meta/TypeRegistry.h): the animation resource, the bit-packed
// tracks and poses its files hold, the vertex tracks and the skeleton resource; and the animated
// values of meshes, fonts, vertices and sounds, whose classes lie beside or below the animated
// values' layer and so are joined here, above both, in every program that can read an animation.

#include "animated_values/AnimatedValueTypes.h"
#include "animated_values/AnimationMixer.h"
#include "animation/AnimationRegistrationSteps.h"
#include "audio/AudioData.h"
#include "audio/SoundData.h"
#include "audio/VoiceData.h"
#include "language/LanguageDatabase.h"
#include "language/LanguageRes.h"
#include "meta/TypeRegistry.h"
#include "render_resources/D3DMesh.h"
#include "render_resources/Font.h"
#include "render_resources/ZqVertexBufferSample.h"

namespace {

void RegisterAnimationFolderClasses()
{
    AnimationRegistrationSteps::RegisterCompressedTrackClasses();
    AnimationRegistrationSteps::RegisterVertexTrackClasses();
}

void RegisterAnimationFolderResources()
{
    AnimationRegistrationSteps::RegisterAnimationClasses();
    RegisterAnimatedResourceHandle<D3DMesh>();
    RegisterAnimatedResourceHandle<Font>();
    RegisterAnimatedResourceHandle<AudioData>();
    RegisterAnimatedResourceHandle<SoundData>();
    RegisterAnimatedResourceHandle<VoiceData>();
    // Line handles make computed values (48) and no mixers (7): a line is never blended.
    MetaClassDescription_Typed<Handle<LanguageRes>>::GetMetaClassDescription();
    MetaClassDescription_Typed<HandleLock<LanguageRes>>::GetMetaClassDescription();
    MetaOperations<Handle<LanguageRes>>::InstallCreateComputedValue();
    // The classic database and its lines: both operations; a blend of lines takes the incoming one.
    RegisterAnimatedResourceHandle<LanguageDatabase>();
    RegisterAnimatedResourceHandle<LanguageResource>();
    AnimationRegistrationSteps::RegisterSkeletonClasses();
    AnimationRegistrationSteps::RegisterChoreClasses();
    AnimationRegistrationSteps::RegisterChorePlayback();
    AnimationRegistrationSteps::RegisterProceduralClasses();
    AnimationRegistrationSteps::RegisterLipSyncClasses();
}

// Mesh swaps, sound swaps and vertex animation.
void RegisterAnimationFolderValueTypes()
{
    RegisterAnimatedValueType<Handle<D3DMesh>>();
    RegisterAnimatedValueType<Handle<SoundData>>();
    RegisterAnimatedValueType<ZqVertexBufferSample<ZqPositionSampleData, ZqHeapAllocator>>();
    RegisterAnimatedValueType<ZqVertexBufferSample<ZqNormalSampleData, ZqHeapAllocator>>();
    // The samples' mixers (operation 7); they have no free-standing computed value (48).
    CreateAnimMixer_IntrinsicMetaOp<ZqVertexBufferSample<ZqPositionSampleData, ZqHeapAllocator>>::Install();
    CreateAnimMixer_IntrinsicMetaOp<ZqVertexBufferSample<ZqNormalSampleData, ZqHeapAllocator>>::Install();
    AnimationRegistrationSteps::RegisterAnimOrChoreClasses();
}

void InstallAnimationFolderServices()
{
    AnimationRegistrationSteps::InstallSkeletonServices();
    AnimationRegistrationSteps::InstallLipSyncServices();
}

void RemoveAnimationFolderServices()
{
    AnimationRegistrationSteps::RemoveLipSyncServices();
    AnimationRegistrationSteps::RemoveSkeletonServices();
}

}  // namespace

extern const Meta::SubsystemRegistration gRegistration_animation;
const Meta::SubsystemRegistration gRegistration_animation = {
    .mpRegisterClasses = &RegisterAnimationFolderClasses,
    .mpRegisterResources = &RegisterAnimationFolderResources,
    .mpRegisterAnimatedValues = &RegisterAnimationFolderValueTypes,
    .mpInstallServices = &InstallAnimationFolderServices,
    .mpRemoveServices = &RemoveAnimationFolderServices,
};
