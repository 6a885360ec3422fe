#pragma once
// Ordered set of unique values with the container interface. Elements are named by position
// ("0", "1", ...) like an array; an element cannot be replaced in place.

#include "core/containers/ContainerInterface.h"
#include "core/containers/ContainersFwd.h"
#include "core/memory/StdAllocator.h"
#include "meta/description/ContainerMetaNames.h"

#include <set>

template <class T, class Cmp>
class Set : public std::set<T, Cmp, StdAllocator<T>>, public ContainerInterface {
public:
    typedef std::set<T, Cmp, StdAllocator<T>> Base;
    using Base::Base;
    Set() = default;
    Set(const Set&) = default;
    Set& operator=(const Set&) = default;

    bool Contains(const T& value) const { return this->find(value) != this->end(); }

    // ContainerInterface
    MetaClassDescription* GetContainerDataClassDescription() override { return ContainerClassDescriptionOf<T>(); }
    int GetNumberOfElements() const override { return int(this->size()); }
    String GetElementName(int index) override { return String(index); }

    // An index of 0 or below gives the first element, one at or past the count null.
    void* GetElement(int index) override
    {
        auto it = ContainerAtPosition(*this, index);
        return it == this->end() ? nullptr : const_cast<T*>(&*it);
    }

    void RemoveElement(int index) override { ContainerEraseAtPosition(*this, index); }

    void AddElement(int, const void*, void* value, const MetaClassDescription*) override
    {
        if (value)
            this->insert(*static_cast<const T*>(value));
        else
            this->insert(T());
    }

    void SetElement(int, const void*, void*, const MetaClassDescription*) override {}
};
