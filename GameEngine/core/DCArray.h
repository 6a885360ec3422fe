/*
 * A growable array that also answers the reflection layer's ContainerInterface, so elements can be
 * counted, fetched, added, set and removed by index. All storage work goes to DCArrayDetail
 * functions, which take mpStorage, mSize and mCapacity by reference and update them. The interface
 * methods check their index, report a bad one through ReportBadIndex and return, and otherwise
 * call Push_Back, Resize, Clear and Remove.
 */
#pragma once
// The engine's main sequence type: a growable array with the container interface.
// Default appends grow by max(count, 4), copying appends by max(count, 10); clearing keeps storage.

#include "core/ContainerInterface.h"
#include "core/DCArrayNM.h"

template <class T>
class DCArray : public ContainerInterface {
public:
    DCArray() : mSize(0), mCapacity(0), mpStorage(nullptr) {}
    // The copy starts as an empty array and then goes through operator=, so copying and assigning
    // share one path.
    DCArray(const DCArray& other) : ContainerInterface(), mSize(0), mCapacity(0), mpStorage(nullptr)
    {
        *this = other;
    }
    ~DCArray() override { DCArrayDetail::Destroy(mpStorage, mSize, mCapacity); }

    DCArray& operator=(const DCArray& other)
    {
        // Self-assignment is skipped so Assign never copies from the storage it is replacing.
        if (this != &other)
            DCArrayDetail::Assign(mpStorage, mSize, mCapacity, other.mpStorage, other.mSize, other.mCapacity);
        return *this;
    }

    bool Resize(int delta) { return DCArrayDetail::Resize(mpStorage, mSize, mCapacity, delta); }
    // Both return null only when the engine heap has no room.
    T* Push_Back() { return DCArrayDetail::PushBackDefault(mpStorage, mSize, mCapacity); }
    T* Push_Back(const T& value) { return DCArrayDetail::PushBackCopy(mpStorage, mSize, mCapacity, value); }
    void Remove(int index) { DCArrayDetail::RemoveAt(mpStorage, mSize, index); }
    void Clear(int first = 0) { DCArrayDetail::ClearFrom(mpStorage, mSize, first); }

    // No bounds check here, unlike GetElement; index must be in [0, mSize).
    T& operator[](int index) { return mpStorage[index]; }
    const T& operator[](int index) const { return mpStorage[index]; }
    T* begin() { return mpStorage; }
    // end is one past the last live element, so a range-for visits mSize elements, not mCapacity.
    T* end() { return mpStorage + mSize; }
    const T* begin() const { return mpStorage; }
    const T* end() const { return mpStorage + mSize; }

    // ContainerInterface
    MetaClassDescription* GetContainerDataClassDescription() override { return ContainerClassDescriptionOf<T>(); }
    int GetNumberOfElements() const override { return mSize; }
    String GetElementName(int index) override { return String(index); }

    void* GetElement(int index) override
    {
        if (index < 0 || index >= mSize) {
            ReportBadIndex("GetElement", index, mSize);
            return nullptr;
        }
        return mpStorage + index;
    }

    // count is the wanted number of live elements: Resize(count) runs first, then Clear(count)
    // when the array is longer, then default-built elements fill up from mSize to count.
    void AllocateElements(int count) override
    {
        // The slots brought into use are default-built so every live slot holds an element.
        if (count < 0) {
            ReportBadIndex("AllocateElements", count, mSize);
            return;
        }
        // When Resize fails, no element is built and mSize is unchanged.
        if (!Resize(count))
            return;
        if (count < mSize)
            Clear(count);
        // mSize rises once per built element, so it only ever counts slots that hold an element.
        while (mSize < count)
            new (mpStorage + mSize++) T();
    }

    void ClearElements() override { Clear(0); }
    void RemoveElement(int index) override { Remove(index); }

    // index may equal mSize, which appends. For [a,b,c] with index 1, Push_Back gives [a,b,c,_],
    // the loop moves c and then b right to give [a,b,b,c], and SetElement writes slot 1.
    void AddElement(int index, const void* key, void* value, const MetaClassDescription* valueClass) override
    {
        if (index < 0 || index > mSize) {
            ReportBadIndex("AddElement", index, mSize);
            return;
        }
        if (!Push_Back())
            return;
        for (int k = mSize - 1; k > index; --k)
            mpStorage[k] = std::move(mpStorage[k - 1]);
        SetElement(index, key, value, valueClass);
    }

    // The key and value class are ignored and value is read as a T; a null value resets the slot
    // to a default T.
    void SetElement(int index, const void*, void* value, const MetaClassDescription*) override
    {
        if (index < 0 || index >= mSize) {
            ReportBadIndex("SetElement", index, mSize);
            return;
        }
        if (value)
            mpStorage[index] = *static_cast<const T*>(value);
        else
            mpStorage[index] = T();
    }

    // mSize counts live elements, mCapacity counts allocated slots, and mpStorage stays null until
    // the first allocation.
    int mSize;
    int mCapacity;
    T* mpStorage;
};

// Descriptions and meta operations: in every unit that can ask for one of these classes.
#include "meta/ContainerMetaOps.h"
