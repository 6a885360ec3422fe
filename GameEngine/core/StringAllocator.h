#pragma once
// Storage of every String: a 2 MiB TLSF region made on first use, overflowing to the engine heap.

#include <cstddef>
#include <cstdint>
#include <type_traits>

class StringAllocatorBase {
public:
    static constexpr int32_t kStringHeapSize = 0x200000;

    static void* base_allocate(int32_t bytes);
    // `bytes` is not needed: the address tells which heap the block came from.
    static void base_deallocate(void* block, int32_t bytes);

    // Bytes currently taken from the string region (usable sizes), and the most ever taken.
    static int32_t GetHeapAllocated();
    static int32_t GetHeapMaxAllocated();
    static bool IsInStringHeap(const void* block);
    // Faults found in the region's block structure (0 when sound).
    static int CheckHeap();
};

template <class T>
class StringAllocator {
public:
    typedef T value_type;
    typedef std::size_t size_type;
    typedef std::ptrdiff_t difference_type;
    typedef std::true_type is_always_equal;
    typedef std::true_type propagate_on_container_move_assignment;

    template <class U>
    struct rebind {
        typedef StringAllocator<U> other;
    };

    StringAllocator() = default;
    template <class U>
    StringAllocator(const StringAllocator<U>&) {}

    T* allocate(size_type n)
    {
        return static_cast<T*>(StringAllocatorBase::base_allocate(int32_t(n * sizeof(T))));
    }
    void deallocate(T* p, size_type n)
    {
        StringAllocatorBase::base_deallocate(p, int32_t(n * sizeof(T)));
    }
    // The heap takes 32-bit sizes; the string refuses anything longer before asking.
    size_type max_size() const { return size_type(INT32_MAX) / sizeof(T); }

    template <class U>
    bool operator==(const StringAllocator<U>&) const { return true; }
};
