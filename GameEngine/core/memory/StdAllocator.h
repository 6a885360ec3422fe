#pragma once
// Allocators of the standard containers the engine uses: nodes and blocks come from the engine
// heap, so they are counted with the rest of the engine's memory.

#include "core/memory/MacHeap.h"

#include <climits>
#include <cstddef>
#include <cstdint>
#include <type_traits>

namespace StdAllocatorDetail {
// A standard container cannot take a null block: running out of heap here ends the program
// with a message instead of a wild write.
[[noreturn]] void OutOfMemory(size_t count, size_t elementSize);

inline int CheckedBytes(size_t count, size_t elementSize)
{
    if (count > size_t(INT_MAX) / elementSize)
        OutOfMemory(count, elementSize);
    return int(count * elementSize);
}

// The engine heap as the allocators' source, with or without a heap type.
struct EngineHeap {
    static void* base_allocate(int32_t bytes) { return MacHeap::Alloc(int(bytes)); }
    static void base_deallocate(void* block, int32_t) { MacHeap::Free(block); }
};

template <HeapType H>
struct EngineHeapOfType {
    static void* base_allocate(int32_t bytes) { return MacHeap::Alloc(H, long(bytes)); }
    static void base_deallocate(void* block, int32_t) { MacHeap::Free(block); }
};
}  // namespace StdAllocatorDetail

// A stateless allocator over Heap, whose static base_allocate(int32_t bytes) and
// base_deallocate(void*, int32_t bytes) move the blocks; the heaps take 32-bit sizes.
template <class T, class Heap>
class HeapAllocator {
public:
    typedef T value_type;
    typedef std::size_t size_type;
    typedef std::ptrdiff_t difference_type;
    typedef std::true_type is_always_equal;
    typedef std::true_type propagate_on_container_move_assignment;

    template <class U>
    struct rebind {
        typedef HeapAllocator<U, Heap> other;
    };

    HeapAllocator() = default;
    template <class U>
    HeapAllocator(const HeapAllocator<U, Heap>&)
    {
    }

    T* allocate(size_type n)
    {
        void* block = Heap::base_allocate(StdAllocatorDetail::CheckedBytes(n, sizeof(T)));
        if (!block)
            StdAllocatorDetail::OutOfMemory(n, sizeof(T));
        return static_cast<T*>(block);
    }
    void deallocate(T* p, size_type n) { Heap::base_deallocate(p, int32_t(n * sizeof(T))); }
    size_type max_size() const { return size_type(INT_MAX) / sizeof(T); }

    template <class U>
    bool operator==(const HeapAllocator<U, Heap>&) const
    {
        return true;
    }
};

template <class T>
using StdAllocator = HeapAllocator<T, StdAllocatorDetail::EngineHeap>;

// The same with a fixed heap type passed to every allocation.
template <class T, HeapType H>
using StdAllocatorH = HeapAllocator<T, StdAllocatorDetail::EngineHeapOfType<H>>;
