#include "meta/TypeRegistry.h"

#include "core/CoreValueTypesMeta.h"
#include "core/DCArray.h"
#include "core/Map.h"
#include "core/Set.h"
#include "core/StringFilter.h"
#include "core/UID.h"
#include "meta/ContainerMetaOps.h"
#include "meta/IntrinsicMetaOps.h"
#include "meta/MetaClassDescription_Typed.h"
#include "meta/MetaOperationDefaults.h"
#include "meta/MovieCaptureInfo.h"
#include "meta/PropertySet.h"
#include "resources/Handle.h"

#include <initializer_list>

// Each subsystem adds its classes to the tables below, in its group; nothing else changes.

namespace {

typedef void (*InstallerFn)();

template <class T>
constexpr MetaClassDescriptionGetter kDesc = &MetaClassDescription_Typed<T>::GetMetaClassDescription;

// Step 1, in this order. The animation subsystem adds
// Meta::MetaCreateAnimMixer_InitializeIntrinsics after the key-framed value step and
// Meta::MetaCreateComputedValue_InitializeIntrinsics at the end.
const std::initializer_list<InstallerFn> kIntrinsicInstallers = {
    &Meta::MetaSerialize_InitializeIntrinsics,
    &Meta::MetaToString_InitializeIntrinsics,
    &Meta::MetaFromString_InitializeIntrinsics,
    &Meta::MetaMouseWheel_InitializeIntrinsics,
    &Meta::MetaObjectState_InitializeIntrinsics,
    &Meta::MetaCreateKeyFramedValue_InitializeIntrinsics,
    &Meta::MetaAllocHandleObjectInfo_Initialize,
    &Meta::MetaEquivalence_InitializeIntrinsics,
    &Meta::MetaInterpolate_InitializeIntrinsics,
    &Meta::MetaConvertFrom_InitializeIntrinsics,
    &Meta::MetaComparison_InitializeIntrinsics,
    &Meta::MetaArithmetic_InitializeIntrinsics,
};

// Step 2: classes that streams must find by hash before anything else asks for them. A class
// its own unit describes at static initialisation belongs here too: after a shutdown nothing
// else would describe it again.
const std::initializer_list<MetaClassDescriptionGetter> kStartupClasses = {
    // values and small records
    kDesc<Color>,
    kDesc<Polar>,
    kDesc<Symbol>,
    kDesc<Vector2>,
    kDesc<Vector3>,
    kDesc<UID::Generator>,
    kDesc<UID::Owner>,
    kDesc<StringFilter>,
    kDesc<MovieCaptureInfo>,
    // enumerations
    // render state
    // resources and their parts
    // animation keys and values
    // procedural animation
    // dialog graphs
    // arrays
    kDesc<DCArray<bool>>,
    kDesc<DCArray<Color>>,
    kDesc<DCArray<DCArray<String>>>,
    kDesc<DCArray<float>>,
    kDesc<DCArray<int>>,
    kDesc<DCArray<String>>,
    kDesc<DCArray<Vector3>>,
    kDesc<DCArray<Handle<PropertySet>>>,
    // maps and sets
    kDesc<Map<String, bool>>,
    kDesc<Map<String, float>>,
    kDesc<Map<String, int>>,
    kDesc<Map<String, String>>,
    kDesc<Map<String, DCArray<String>>>,
    kDesc<Map<String, Vector3>>,
    kDesc<Map<Symbol, Symbol>>,
    kDesc<Set<String>>,
};

// Step 3 (Initialize2): a resource class, its handle class, and the installer of the handle's
// animation-mixer operation, Resource<X>(&MetaOperations<Handle<X>>::Install) once the animation
// subsystem supplies it. Order matters.
struct ResourceClass {
    MetaClassDescriptionGetter mpClass;
    MetaClassDescriptionGetter mpHandleClass;
    InstallerFn mpInstallHandleOperations;
};

template <class X>
constexpr ResourceClass Resource(InstallerFn installHandleOperations = nullptr)
{
    return {kDesc<X>, kDesc<Handle<X>>, installHandleOperations};
}

const std::initializer_list<ResourceClass> kResourceClasses = {
    Resource<PropertySet>(),
};

// Then, per animated value type, its key-framed, compressed and single-value classes (the
// animated-value subsystem adds them). Order matters.
struct AnimatedValueClasses {
    MetaClassDescriptionGetter mpKeyframed;
    MetaClassDescriptionGetter mpCompressedKeys;
    MetaClassDescriptionGetter mpSingleValue;
};

const std::initializer_list<AnimatedValueClasses> kAnimatedValueClasses = {
};

void Request(MetaClassDescriptionGetter getter)
{
    if (getter)
        getter();
}

}  // namespace

namespace Meta {

void Initialize()
{
    for (InstallerFn install : kIntrinsicInstallers)
        install();
    for (MetaClassDescriptionGetter getter : kStartupClasses)
        Request(getter);
    Initialize2();
}

void Initialize2()
{
    for (const ResourceClass& resource : kResourceClasses) {
        Request(resource.mpClass);
        Request(resource.mpHandleClass);
        if (resource.mpInstallHandleOperations)
            resource.mpInstallHandleOperations();
    }
    for (const AnimatedValueClasses& value : kAnimatedValueClasses) {
        Request(value.mpKeyframed);
        Request(value.mpCompressedKeys);
        Request(value.mpSingleValue);
    }
}

}  // namespace Meta
