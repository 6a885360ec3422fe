/*
 * New places each object inside an ObjWrapper and pushes it onto mpObjList. Because
 * ObjWrapperBase's destructor is virtual, DestroyObjects can run T's destructor without knowing T.
 * NewNoDestruct and NewArrayNoDestruct construct objects without registering them, so their
 * destructors never run. Each Page is a header at the front of its engine-heap block, and its data
 * begins kPageDataOffset bytes later.
 */
#pragma once
// Bump allocation over a chain of engine-heap pages; nothing is freed singly.
// FreeAll empties the pages for reuse, ReleaseAll gives them back. Objects
// placed with New are destroyed (newest first) by either.

#include "core/memory/AllocTypes.h"
#include "core/memory/MacHeap.h"

#include <cstddef>
#include <new>
#include <utility>

class LinearHeap {
public:
    class ObjWrapperBase {
    public:
        virtual ~ObjWrapperBase() {}
        // Links the wrappers newest first, which gives the order in which they are destroyed.
        ObjWrapperBase* mpNext = nullptr;
    };

    template <class T>
    class ObjWrapper : public ObjWrapperBase {
    public:
        template <class... Args>
        explicit ObjWrapper(Args&&... args) : mObj(std::forward<Args>(args)...)
        {
        }
        T mObj;
    };

    struct Page {
        // Counts the data bytes only, not the header.
        int mCapacity;
        int mUsed;
        Page* mpNext;
        char* Data() { return reinterpret_cast<char*>(this) + kPageDataOffset; }
    };
    // Page data starts on a boundary the engine heap's alignment keeps.
    static constexpr int kPageDataOffset = 32;
    static_assert(sizeof(Page) <= size_t(kPageDataOffset), "page header fits before the data");

    LinearHeap(int pageSize, HeapType heapType, AllocTypes allocType)
        : mDefaultPageSize(pageSize), mHeapType(heapType), mAllocType(allocType)
    {
    }
    // Returns every page and destroys the registered objects.
    ~LinearHeap() { ReleaseAll(); }
    LinearHeap(const LinearHeap&) = delete;
    LinearHeap& operator=(const LinearHeap&) = delete;

    // align (a power of two) applies when above 1. Null on bad arguments or no memory.
    void* Alloc(int size, int align);

    template <class T, class... Args>
    T* New(int align = int(alignof(T)), Args&&... args)
    {
        // The wrapper's size includes its vtable pointer and link. Its alignment is at least the
        // wrapper's own, even if a smaller align is asked for.
        void* p = Alloc(int(sizeof(ObjWrapper<T>)), MaxAlign(align, int(alignof(ObjWrapper<T>))));
        if (!p)
            return nullptr;
        ObjWrapper<T>* wrapper = new (p) ObjWrapper<T>(std::forward<Args>(args)...);
        wrapper->mpNext = mpObjList;
        mpObjList = wrapper;
        ++mObjCount;
        return &wrapper->mObj;
    }

    template <class T>
    T* NewNoDestruct(int align = int(alignof(T)))
    {
        void* p = Alloc(int(sizeof(T)), MaxAlign(align, int(alignof(T))));
        return p ? new (p) T() : nullptr;
    }

    template <class T>
    T* NewArrayNoDestruct(int count, int align = int(alignof(T)))
    {
        // The byte count must fit in an int: with sizeof(T) 16, count may be at most 134217727.
        if (count < 0 || size_t(count) > size_t(0x7FFFFFFF) / sizeof(T))
            return nullptr;
        void* p = Alloc(int(sizeof(T) * size_t(count)), MaxAlign(align, int(alignof(T))));
        if (!p)
            return nullptr;
        T* array = static_cast<T*>(p);
        for (int i = 0; i < count; ++i)
            new (array + i) T();
        return array;
    }

    void FreeAll();
    void ReleaseAll();

    int GetPageCount() const { return mPageCount; }
    int GetObjectCount() const { return mObjCount; }
    int GetTotalPageBytes() const { return mTotalPageBytes; }
    int GetDefaultPageSize() const { return mDefaultPageSize; }
    HeapType GetHeapType() const { return mHeapType; }
    AllocTypes GetAllocType() const { return mAllocType; }
    Page* GetFirstPage() const { return mpFirstPage; }
    Page* GetCurrentPage() const { return mpCurrentPage; }

private:
    // A requested alignment never falls below the type's own alignment.
    static int MaxAlign(int a, int b) { return a > b ? a : b; }
    void DestroyObjects();

    Page* mpFirstPage = nullptr;
    Page* mpCurrentPage = nullptr;
    ObjWrapperBase* mpObjList = nullptr;
    int mPageCount = 0;
    int mObjCount = 0;
    int mTotalPageBytes = 0;
    int mDefaultPageSize;
    HeapType mHeapType;
    AllocTypes mAllocType;
};
