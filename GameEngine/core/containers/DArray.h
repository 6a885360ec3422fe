#pragma once
// Growable array of plain data: no element constructor or destructor ever runs, storage moves
// with byte copies. Users read and write mSize and the slots directly.

#include "core/containers/DCArrayNM.h"

#include <cstring>
#include <type_traits>

template <class T>
class DArray {
    static_assert(std::is_trivially_copyable_v<T>, "DArray holds plain data only");

public:
    DArray() : mSize(0), mCapacity(0), mpStorage(nullptr) {}
    DArray(const DArray& other) : DArray() { *this = other; }
    ~DArray() { MacHeap::Free(mpStorage); }

    DArray& operator=(const DArray& other)
    {
        if (this == &other)
            return *this;
        mSize = 0;
        if (mpStorage && mCapacity < other.mCapacity) {
            MacHeap::Free(mpStorage);
            mpStorage = nullptr;
            mCapacity = 0;
        }
        const int capacity = mCapacity > other.mCapacity ? mCapacity : other.mCapacity;
        if (capacity > 0 && !mpStorage && !(mpStorage = DCArrayDetail::AllocateSlots<T>(capacity)))
            return *this;
        mCapacity = capacity;
        if (other.mSize > 0)
            std::memcpy(static_cast<void*>(mpStorage), other.mpStorage, size_t(other.mSize) * sizeof(T));
        mSize = other.mSize;
        return *this;
    }

    // Changes the capacity by `delta`; false (array unchanged) when the heap has no room.
    bool Resize(int delta)
    {
        if (delta == 0)
            return true;
        long long capacity = (long long)mCapacity + delta;
        if (capacity < 0)
            capacity = 0;
        T* fresh = nullptr;
        if (capacity > 0 && !(fresh = DCArrayDetail::AllocateSlots<T>(capacity)))
            return false;
        const int kept = mSize < capacity ? mSize : int(capacity);
        if (kept > 0)
            std::memcpy(static_cast<void*>(fresh), mpStorage, size_t(kept) * sizeof(T));
        MacHeap::Free(mpStorage);
        mpStorage = fresh;
        mSize = kept;
        mCapacity = int(capacity);
        return true;
    }

    // The stream reader's append: a full array grows by its count, or by 8 when empty.
    T* Push_Back(const T& value)
    {
        if (mSize == mCapacity) {
            T copy = value;
            if (!Resize(mSize ? mSize : 8))
                return nullptr;
            mpStorage[mSize] = copy;
        } else {
            mpStorage[mSize] = value;
        }
        return &mpStorage[mSize++];
    }

    T& operator[](int index) { return mpStorage[index]; }
    const T& operator[](int index) const { return mpStorage[index]; }

    int mSize;
    int mCapacity;
    T* mpStorage;
};
