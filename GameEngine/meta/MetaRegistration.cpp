// The meta subsystem at start-up (meta/TypeRegistry.h): the intrinsic handler installers, its
// records, and the property set with its handle.

#include "meta/TypeRegistry.h"
#include "meta/description/MetaClassDescription_Typed.h"
#include "meta/ops/IntrinsicMetaOps.h"
#include "meta/ops/MetaOperationDefaults.h"
#include "meta/props/MovieCaptureInfo.h"
#include "meta/props/PropertySet.h"
#include "resources/cache/Handle.h"

namespace {

// In this order. The animation subsystem's registration adds the animation-mixer and
// computed-value installers.
void InstallMetaIntrinsics()
{
    Meta::MetaSerialize_InitializeIntrinsics();
    Meta::MetaToString_InitializeIntrinsics();
    Meta::MetaFromString_InitializeIntrinsics();
    Meta::MetaMouseWheel_InitializeIntrinsics();
    Meta::MetaObjectState_InitializeIntrinsics();
    Meta::MetaCreateKeyFramedValue_InitializeIntrinsics();
    Meta::MetaAllocHandleObjectInfo_Initialize();
    Meta::MetaEquivalence_InitializeIntrinsics();
    Meta::MetaInterpolate_InitializeIntrinsics();
    Meta::MetaConvertFrom_InitializeIntrinsics();
    Meta::MetaComparison_InitializeIntrinsics();
    Meta::MetaArithmetic_InitializeIntrinsics();
}

void RegisterMetaClasses() { MetaClassDescription_Typed<MovieCaptureInfo>::GetMetaClassDescription(); }

// A resource class, then its handle class.
void RegisterMetaResources()
{
    MetaClassDescription_Typed<PropertySet>::GetMetaClassDescription();
    MetaClassDescription_Typed<Handle<PropertySet>>::GetMetaClassDescription();
}

}  // namespace

extern const Meta::SubsystemRegistration gRegistration_meta;
const Meta::SubsystemRegistration gRegistration_meta = {
    .mpInstallIntrinsics = &InstallMetaIntrinsics,
    .mpRegisterClasses = &RegisterMetaClasses,
    .mpRegisterResources = &RegisterMetaResources,
};
