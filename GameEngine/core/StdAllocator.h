#pragma once
// Allocators of the standard containers the engine uses: nodes and blocks come from the engine
// heap, so they are counted with the rest of the engine's memory.

#include "core/MacHeap.h"

#include <climits>
#include <cstddef>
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
}  // namespace StdAllocatorDetail

template <class T>
class StdAllocator {
public:
    typedef T value_type;
    typedef std::size_t size_type;
    typedef std::ptrdiff_t difference_type;
    typedef std::true_type is_always_equal;
    typedef std::true_type propagate_on_container_move_assignment;

    template <class U>
    struct rebind {
        typedef StdAllocator<U> other;
    };

    StdAllocator() = default;
    template <class U>
    StdAllocator(const StdAllocator<U>&) {}

    T* allocate(size_type n)
    {
        void* block = MacHeap::Alloc(StdAllocatorDetail::CheckedBytes(n, sizeof(T)));
        if (!block)
            StdAllocatorDetail::OutOfMemory(n, sizeof(T));
        return static_cast<T*>(block);
    }
    void deallocate(T* p, size_type) { MacHeap::Free(p); }
    size_type max_size() const { return size_type(INT_MAX) / sizeof(T); }

    template <class U>
    bool operator==(const StdAllocator<U>&) const { return true; }
};

// The same with a fixed heap type passed to every allocation.
template <class T, HeapType H>
class StdAllocatorH {
public:
    typedef T value_type;
    typedef std::size_t size_type;
    typedef std::ptrdiff_t difference_type;
    typedef std::true_type is_always_equal;
    typedef std::true_type propagate_on_container_move_assignment;

    template <class U>
    struct rebind {
        typedef StdAllocatorH<U, H> other;
    };

    StdAllocatorH() = default;
    template <class U>
    StdAllocatorH(const StdAllocatorH<U, H>&) {}

    T* allocate(size_type n)
    {
        void* block = MacHeap::Alloc(H, long(StdAllocatorDetail::CheckedBytes(n, sizeof(T))));
        if (!block)
            StdAllocatorDetail::OutOfMemory(n, sizeof(T));
        return static_cast<T*>(block);
    }
    void deallocate(T* p, size_type) { MacHeap::Free(p); }
    size_type max_size() const { return size_type(INT_MAX) / sizeof(T); }

    template <class U>
    bool operator==(const StdAllocatorH<U, H>&) const { return true; }
};
