// The effect system's classes at start-up (meta/TypeRegistry.h): effect binaries and the records
// of their blocks. Its install step answers the render device for the effect system and the
// after effects.

#include "effects/ZqEffectBinary.h"
#include "effects/ZqEffectsManager.h"
#include "effects/after/ZqAfterEffectManager.h"
#include "meta/TypeRegistry.h"
#include "meta/ops/ContainerMetaOps.h"
#include "render/RenderServices.h"

namespace {

void RegisterEffectsClasses()
{
    MetaClassDescription_Typed<ZqVertexDeclaration>::GetMetaClassDescription();
    MetaClassDescription_Typed<ZqEffectBinaryData>::GetMetaClassDescription();
    MetaClassDescription_Typed<ZqEffectBinaryDataCg>::GetMetaClassDescription();
    MetaClassDescription_Typed<ZqEffectBinaryDataCg::ParameterLocation>::GetMetaClassDescription();
    MetaClassDescription_Typed<ZqEffectBinaryDataCg::ConstAssignment>::GetMetaClassDescription();
    MetaClassDescription_Typed<ZqEffectBinaryDataCg::Pass>::GetMetaClassDescription();
    MetaClassDescription_Typed<ZqEffectBinaryDataCg::Technique>::GetMetaClassDescription();
    MetaClassDescription_Typed<DCArray<ZqEffectBinaryDataCg::ParameterLocation>>::GetMetaClassDescription();
    MetaClassDescription_Typed<DCArray<ZqEffectBinaryDataCg::ConstAssignment>>::GetMetaClassDescription();
    MetaClassDescription_Typed<DCArray<ZqEffectBinaryDataCg::Pass>>::GetMetaClassDescription();
    MetaClassDescription_Typed<DCArray<ZqEffectBinaryDataCg::Technique>>::GetMetaClassDescription();
    MetaClassDescription_Typed<ZqEffectBinaryDataAsm_GL>::GetMetaClassDescription();
    MetaClassDescription_Typed<ZqEffectBinaryDataCg_GL>::GetMetaClassDescription();
    MetaClassDescription_Typed<ZqEffectBinary>::GetMetaClassDescription();
}

// Starting and stopping the effect system with the device, choosing the first technique, and
// making and releasing the after effects and their buffers.
class EffectsRenderServices : public RenderEffectServices {
public:
    bool EffectsSystemExists() override { return true; }
    void InitEffectsSystem() override { ZqEffectsManager::ZqInitEffectsSystem(); }
    void ReleaseEffectsSystem() override { ZqEffectsManager::ZqReleaseEffectsSystem(); }
    void SetEffectTechnique(int technique) override { ZqEffectsManager::SetEffectTechnique(technique); }
    void ForgetAfterEffectRenderTarget() override { ZqAfterEffectBufferManager::ForgetCurrentRenderTarget(); }
    void ReleaseAllAfterEffectBuffers() override { ZqAfterEffectBufferManager::ReleaseAll(); }
    void ReleaseAllAfterEffects() override { ZqAfterEffectManager::ReleaseAllAfterEffect(); }
    void ReleaseAfterEffectResources() override { ZqAfterEffectManager::ReleaseResources(); }
    // The device ignores whether every after effect could be made.
    void PrepareAfterEffects() override { ZqAfterEffectManager::PrepareAfterEffects(); }
    void InitAfterEffectBuffers() override { ZqAfterEffectBufferManager::Init(); }
};

EffectsRenderServices sRenderServices;
RenderEffectServices* spRenderServicesBefore = nullptr;

void InstallEffectsServices() { spRenderServicesBefore = RenderEffectServices::Install(&sRenderServices); }

void RemoveEffectsServices() { RenderEffectServices::Restore(&sRenderServices, spRenderServicesBefore); }

}  // namespace

extern const Meta::SubsystemRegistration gRegistration_effects;
const Meta::SubsystemRegistration gRegistration_effects = {
    .mpRegisterClasses = &RegisterEffectsClasses,
    .mpInstallServices = &InstallEffectsServices,
    .mpRemoveServices = &RemoveEffectsServices,
};
