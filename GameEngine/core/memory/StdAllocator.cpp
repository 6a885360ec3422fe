/*
 * Reports on standard error how many elements of what size could not be allocated, then aborts the
 * program.
 */
#include "core/memory/StdAllocator.h"

#include <cstdio>
#include <cstdlib>

void StdAllocatorDetail::OutOfMemory(size_t count, size_t elementSize)
{
    std::fprintf(stderr, "StdAllocator: out of memory for %zu elements of %zu bytes\n", count, elementSize);
    std::abort();
}
