#pragma once
// For subsystems above the animated values whose classes animate: the start-up steps that make
// their animated values known (meta/TypeRegistry.h). A registration's resource step gives a
// resource class's handle its computed-value and mixer operations; its animated-value step asks
// for the keyframe, packed and constant values of a value type, which animation files name by
// hash, so that they are in the registry before any animation is read.

#include "animated_values/AnimatedHandleOps.h"
#include "animated_values/CompressedKeys.h"
#include "animated_values/KeyframedValue.h"
#include "animated_values/SingleValue.h"

// A resource class and its handle, described and nothing more: the handles of classes that no
// animated value carries (chores embed them, property sets name them) make neither computed values
// nor mixers.
template <class R>
void RegisterResourceHandle()
{
    MetaClassDescription_Typed<R>::GetMetaClassDescription();
    MetaClassDescription_Typed<Handle<R>>::GetMetaClassDescription();
}

// The resource class, its handle, then the handle's operations 48 and 7.
template <class R>
void RegisterAnimatedResourceHandle()
{
    MetaClassDescription_Typed<R>::GetMetaClassDescription();
    MetaClassDescription_Typed<Handle<R>>::GetMetaClassDescription();
    MetaOperations<Handle<R>>::InstallCreateComputedValue();
    MetaOperations<Handle<R>>::Install();
}

// A value type's keyframe, packed and constant values.
template <class T>
void RegisterAnimatedValueType()
{
    MetaClassDescription_Typed<KeyframedValue<T>>::GetMetaClassDescription();
    MetaClassDescription_Typed<CompressedKeys<T>>::GetMetaClassDescription();
    MetaClassDescription_Typed<SingleValue<T>>::GetMetaClassDescription();
}
