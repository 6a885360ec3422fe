// The effect system's classes at start-up (meta/TypeRegistry.h): effect binaries and the records
// of their blocks. At program start it also installs the render device's effect-system services
// unless something else was installed first, and makes assembly blocks build ZqAsmEffect_GL.

#include "effects/ZqEffectBinary.h"
#include "effects/ZqEffectsRenderServices.h"
#include "effects/gl/ZqAsmEffect_GL.h"
#include "effects/gl/ZqCgEffect_GL.h"
#include "meta/TypeRegistry.h"
#include "meta/ops/ContainerMetaOps.h"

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

ZqEffectsRenderServices sRenderServices;

RenderServices* spRenderServicesBefore = nullptr;

void InstallEffectsServices()
{
    // Assembly blocks build the assembly-program effect unless something else was installed.
    if (!ZqEffectBinaryDataAsm_GL::smEffectFactory)
        ZqAsmEffect_GL::InstallFactory();
    if (!ZqEffectBinaryDataCg_GL::smEffectFactory)
        ZqCgEffect_GL::InstallFactory();
    spRenderServicesBefore = RenderServices::Install(&sRenderServices);
}

void RemoveEffectsServices()
{
    if (&RenderServices::Get() == &sRenderServices)
        RenderServices::Install(spRenderServicesBefore);
    spRenderServicesBefore = nullptr;
}

}  // namespace

extern const Meta::SubsystemRegistration gRegistration_effects;
const Meta::SubsystemRegistration gRegistration_effects = {
    .mpRegisterClasses = &RegisterEffectsClasses,
    .mpInstallServices = &InstallEffectsServices,
    .mpRemoveServices = &RemoveEffectsServices,
};
