// The walk-box classes at start-up (meta/TypeRegistry.h): the resource, its nested classes and
// their arrays, and its handle with the computed-value and mixer operations and the handle's
// animated values, so that property sets and animations can name walk boxes.

#include "animated_values/AnimatedValueTypes.h"
#include "meta/TypeRegistry.h"
#include "meta/ops/ContainerMetaOps.h"
#include "walking/WalkBoxes.h"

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
    RegisterAnimatedResourceHandle<WalkBoxes>();
    RegisterAnimatedValueType<Handle<WalkBoxes>>();
}

}  // namespace

extern const Meta::SubsystemRegistration gRegistration_walking;
const Meta::SubsystemRegistration gRegistration_walking = {
    .mpRegisterClasses = &RegisterWalkingClasses,
};
