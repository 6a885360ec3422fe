// The animated values at start-up (meta/TypeRegistry.h): the mixers and computed values of the
// intrinsic value classes, the computed values and mixers of script enumerations, the mixer of
// phoneme keys, the handle operations of the animatable resource classes, and the keyframe,
// packed and constant values of each value type, which animation files name by hash.

#include "animated_values/AnimatedHandleOps.h"
#include "animated_values/AnimationMixer.h"
#include "animated_values/BlockingValue.h"
#include "animated_values/CompressedKeys.h"
#include "animated_values/ComputedValue.h"
#include "animated_values/KeyframedValue.h"
#include "animated_values/PhonemeKey.h"
#include "animated_values/SingleValue.h"
#include "effects/ZqEffectBinary.h"
#include "meta/TypeRegistry.h"
#include "meta/props/PropertySet.h"
#include "render/textures/ZqTexture.h"
#include "scripting/ScriptEnum.h"

namespace {

// The first step: the mixers, then the computed values, of the intrinsic value classes.
void InstallAnimatedValueIntrinsics()
{
    Meta::MetaCreateAnimMixer_InitializeIntrinsics();
    Meta::MetaCreateComputedValue_InitializeIntrinsics();
}

void RegisterAnimatedValueClasses()
{
    static MetaOperationDescription sCreateComputedValue = {eMetaOpCreateComputedValue,
                                                            &MetaOperation_CreateComputedValueOf<ScriptEnum>, nullptr};
    MetaClassDescription_Typed<ScriptEnum>::GetMetaClassDescription()->InstallSpecializedMetaOperation(
        &sCreateComputedValue);
    CreateAnimMixer_IntrinsicMetaOp<ScriptEnum>::Install();
    CreateAnimMixer_IntrinsicMetaOp<PhonemeKey>::Install();
    MetaClassDescription_Typed<BlockingValue>::GetMetaClassDescription();
}

// A resource class, its handle, then the handle's computed-value and mixer operations.
template <class R>
void RegisterAnimatedHandle()
{
    MetaClassDescription_Typed<R>::GetMetaClassDescription();
    MetaClassDescription_Typed<Handle<R>>::GetMetaClassDescription();
    MetaOperations<Handle<R>>::InstallCreateComputedValue();
    MetaOperations<Handle<R>>::Install();
}

// In the order of the resource classes; the others join with their subsystems.
void RegisterAnimatedResources()
{
    RegisterAnimatedHandle<PropertySet>();
    RegisterAnimatedHandle<ZqTexture>();
    RegisterAnimatedHandle<ZqEffectBinary>();
}

template <class T>
void RegisterValueType()
{
    MetaClassDescription_Typed<KeyframedValue<T>>::GetMetaClassDescription();
    MetaClassDescription_Typed<CompressedKeys<T>>::GetMetaClassDescription();
    MetaClassDescription_Typed<SingleValue<T>>::GetMetaClassDescription();
}

// In the order animation files expect; the value types of later subsystems join with them.
void RegisterAnimatedValueTypes()
{
    RegisterValueType<bool>();
    RegisterValueType<Color>();
    RegisterValueType<float>();
    RegisterValueType<Handle<ZqTexture>>();
    RegisterValueType<int>();
    RegisterValueType<PhonemeKey>();
    RegisterValueType<Quaternion>();
    RegisterValueType<ScriptEnum>();
    RegisterValueType<String>();
    RegisterValueType<Transform>();
    RegisterValueType<Vector3>();
}

}  // namespace

extern const Meta::SubsystemRegistration gRegistration_animated_values;
const Meta::SubsystemRegistration gRegistration_animated_values = {
    .mpInstallIntrinsics = &InstallAnimatedValueIntrinsics,
    .mpRegisterClasses = &RegisterAnimatedValueClasses,
    .mpRegisterResources = &RegisterAnimatedResources,
    .mpRegisterAnimatedValues = &RegisterAnimatedValueTypes,
};
