// The untyped face of computed values.

#include "animated_values/ComputedValue.h"

#include "core/memory/MacHeap.h"

void* ComputedValueBase::operator new(size_t size) { return MacHeap::Alloc(int(size)); }
void ComputedValueBase::operator delete(void* p) { MacHeap::Free(p); }
