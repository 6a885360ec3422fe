#pragma once
// The engine's main sequence type: a growable array with the container interface.
// Default appends grow by max(count, 4), copying appends by max(count, 10); clearing keeps storage.

#include "core/containers/ContainerInterface.h"
#include "core/containers/DCArrayNM.h"
#include "meta/description/ContainerMetaNames.h"

template <class T>
class DCArray : public ContainerInterface, public DCArrayNM<T> {
    typedef DCArrayNM<T> Array;

public:
    // Storage, growth, copying and destruction are the plain array's. The interface is the first
    // base, so the three fields follow its table.
    DCArray() = default;
    DCArray(const DCArray&) = default;
    DCArray& operator=(const DCArray&) = default;
    ~DCArray() override = default;

    using Array::mSize;
    using Array::mpStorage;
    using Array::Clear;
    using Array::Push_Back;
    using Array::Resize;

    void Remove(int index) { DCArrayDetail::RemoveAt(mpStorage, mSize, index); }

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

    void AllocateElements(int count) override
    {
        // The slots brought into use are default-built so every live slot holds an element.
        if (count < 0) {
            ReportBadIndex("AllocateElements", count, mSize);
            return;
        }
        if (!Resize(count))
            return;
        if (count < mSize)
            Clear(count);
        while (mSize < count)
            new (mpStorage + mSize++) T();
    }

    void ClearElements() override { Clear(0); }
    void RemoveElement(int index) override { Remove(index); }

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
};
