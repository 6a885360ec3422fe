// The untyped face of computed values.

#include "animated_values/ComputedValue.h"

#include "animated_values/PhonemeKey.h"
#include "core/CoreValueTypesMeta.h"
#include "core/memory/MacHeap.h"

// Objects of classes derived from ComputedValueBase come from the engine heap, unless the class
// declares its own operators, as ComputedValueDerived does with its size-class pool.
void* ComputedValueBase::operator new(size_t size) { return MacHeap::Alloc(int(size)); }
void ComputedValueBase::operator delete(void* p) { MacHeap::Free(p); }

// Each call installs operation 48 on that class's description, so code that holds only the
// description can create a typed computed value.
void Meta::MetaCreateComputedValue_InitializeIntrinsics()
{
    CreateComputedValue_IntrinsicMetaOp<Vector3>::Install();
    CreateComputedValue_IntrinsicMetaOp<Quaternion>::Install();
    CreateComputedValue_IntrinsicMetaOp<Transform>::Install();
    CreateComputedValue_IntrinsicMetaOp<float>::Install();
    CreateComputedValue_IntrinsicMetaOp<int>::Install();
    CreateComputedValue_IntrinsicMetaOp<bool>::Install();
    CreateComputedValue_IntrinsicMetaOp<String>::Install();
    CreateComputedValue_IntrinsicMetaOp<Color>::Install();
    CreateComputedValue_IntrinsicMetaOp<PhonemeKey>::Install();
}
