#pragma once
// Growable array for element types without a class description; the storage rules shared with
// DCArray live here. Storage is one engine-heap block; elements are built in place.

#include "core/containers/ContainerInterface.h"
#include "core/memory/MacHeap.h"

#include <bits/stl_function.h>  // std::less alone
#include <climits>
#include <cstddef>
#include <new>
#include <utility>

namespace DCArrayDetail {

template <class T>
T* AllocateSlots(long long count)
{
    static_assert(alignof(T) <= alignof(std::max_align_t), "engine heap blocks are max_align_t aligned");
    if (count <= 0)
        return nullptr;
    T* slots = nullptr;
    if (count <= (long long)(INT_MAX / sizeof(T)))
        slots = static_cast<T*>(MacHeap::Alloc(int(count * (long long)sizeof(T))));
    if (!slots)
        ContainerInterface::ReportNoStorage(int(count < INT_MAX ? count : INT_MAX), sizeof(T));
    return slots;
}

// Changes the capacity by `delta`, keeping the elements that still fit. On a failed allocation
// the array is left as it was and the result is false.
template <class T>
bool Resize(T*& storage, int& size, int& capacity, int delta)
{
    if (delta == 0)
        return true;
    long long newCapacity = (long long)capacity + delta;
    if (newCapacity < 0)
        newCapacity = 0;
    T* fresh = nullptr;
    if (newCapacity >= 1 && !(fresh = AllocateSlots<T>(newCapacity)))
        return false;
    const int kept = size < newCapacity ? size : int(newCapacity);
    for (int i = 0; i < kept; ++i)
        new (fresh + i) T(std::move(storage[i]));
    for (int i = 0; i < size; ++i)
        storage[i].~T();
    MacHeap::Free(storage);
    storage = fresh;
    size = kept;
    capacity = int(newCapacity);
    return true;
}

// Makes the target a copy of the source, keeping the larger of the two capacities.
template <class T>
void Assign(T*& storage, int& size, int& capacity, const T* sourceStorage, int sourceSize, int sourceCapacity)
{
    for (int i = 0; i < size; ++i)
        storage[i].~T();
    size = 0;
    if (storage && capacity < sourceCapacity) {
        MacHeap::Free(storage);
        storage = nullptr;
        capacity = 0;
    }
    const int newCapacity = capacity > sourceCapacity ? capacity : sourceCapacity;
    if (newCapacity > 0 && !storage && !(storage = AllocateSlots<T>(newCapacity)))
        return;
    capacity = newCapacity;
    for (int i = 0; i < sourceSize; ++i)
        new (storage + i) T(sourceStorage[i]);
    size = sourceSize;
}

template <class T>
void Destroy(T*& storage, int& size, int& capacity)
{
    for (int i = 0; i < size; ++i)
        storage[i].~T();
    size = 0;
    capacity = 0;
    MacHeap::Free(storage);
    storage = nullptr;
}

// Room for one more element, growing by max(size, minimum) when full.
template <class T>
bool MakeRoom(T*& storage, int& size, int& capacity, int minimum)
{
    return size < capacity || Resize(storage, size, capacity, size > minimum ? size : minimum);
}

template <class T>
T* PushBackCopy(T*& storage, int& size, int& capacity, const T& value)
{
    if (size == capacity) {
        // The value may live in the storage about to be replaced.
        const std::less<const T*> before;
        if (!before(&value, storage) && before(&value, storage + size)) {
            T copy(value);
            return PushBackCopy(storage, size, capacity, copy);
        }
        if (!MakeRoom(storage, size, capacity, 10))
            return nullptr;
    }
    T* slot = new (storage + size) T(value);
    ++size;
    return slot;
}

template <class T>
T* PushBackDefault(T*& storage, int& size, int& capacity)
{
    if (!MakeRoom(storage, size, capacity, 4))
        return nullptr;
    T* slot = new (storage + size) T();
    ++size;
    return slot;
}

// Destroys the elements from `first` on; capacity and storage stay.
template <class T>
void ClearFrom(T* storage, int& size, int first)
{
    if (first < 0 || first > size) {
        ContainerInterface::ReportBadIndex("Clear", first, size);
        return;
    }
    for (int i = first; i < size; ++i)
        storage[i].~T();
    size = first;
}

// Removes one element closing the gap; an index past the end removes the last element.
template <class T>
void RemoveAt(T* storage, int& size, int index)
{
    if (size == 0)
        return;
    if (index < 0) {
        ContainerInterface::ReportBadIndex("RemoveElement", index, size);
        return;
    }
    for (int k = index; k < size - 1; ++k)
        storage[k] = std::move(storage[k + 1]);
    --size;
    storage[size].~T();
}

}  // namespace DCArrayDetail

template <class T>
class DCArrayNM {
public:
    DCArrayNM() : mSize(0), mCapacity(0), mpStorage(nullptr) {}
    DCArrayNM(const DCArrayNM& other) : DCArrayNM() { *this = other; }
    ~DCArrayNM() { DCArrayDetail::Destroy(mpStorage, mSize, mCapacity); }

    DCArrayNM& operator=(const DCArrayNM& other)
    {
        if (this != &other)
            DCArrayDetail::Assign(mpStorage, mSize, mCapacity, other.mpStorage, other.mSize, other.mCapacity);
        return *this;
    }

    bool Resize(int delta) { return DCArrayDetail::Resize(mpStorage, mSize, mCapacity, delta); }
    // Both return null only when the engine heap has no room.
    T* Push_Back() { return DCArrayDetail::PushBackDefault(mpStorage, mSize, mCapacity); }
    T* Push_Back(const T& value) { return DCArrayDetail::PushBackCopy(mpStorage, mSize, mCapacity, value); }
    void Clear(int first = 0) { DCArrayDetail::ClearFrom(mpStorage, mSize, first); }

    T& operator[](int index) { return mpStorage[index]; }
    const T& operator[](int index) const { return mpStorage[index]; }
    T* begin() { return mpStorage; }
    T* end() { return mpStorage + mSize; }
    const T* begin() const { return mpStorage; }
    const T* end() const { return mpStorage + mSize; }

    int mSize;
    int mCapacity;
    T* mpStorage;
};
