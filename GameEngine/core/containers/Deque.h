#pragma once
// Double-ended queue with the container interface; elements named by position.

#include "core/containers/ContainerInterface.h"
#include "core/memory/StdAllocator.h"

#include <deque>

template <class T>
class Deque : public std::deque<T, StdAllocator<T>>, public ContainerInterface {
public:
    typedef std::deque<T, StdAllocator<T>> Base;
    using Base::Base;
    Deque() = default;
    Deque(const Deque&) = default;
    Deque& operator=(const Deque&) = default;

    // ContainerInterface
    MetaClassDescription* GetContainerDataClassDescription() override { return ContainerClassDescriptionOf<T>(); }
    int GetNumberOfElements() const override { return int(this->size()); }
    String GetElementName(int index) override { return String(index); }

    // An index of 0 or below gives the front, one at or past the count null.
    void* GetElement(int index) override
    {
        if (this->empty() || index >= int(this->size()))
            return nullptr;
        return &(*this)[index > 0 ? size_t(index) : 0];
    }

    // Always appends at the back, whatever the index.
    void AddElement(int, const void*, void* value, const MetaClassDescription*) override
    {
        if (value)
            this->push_back(*static_cast<const T*>(value));
        else
            this->push_back(T());
    }

    void SetElement(int, const void*, void*, const MetaClassDescription*) override {}

    void RemoveElement(int index) override
    {
        if (index < 0 || index >= int(this->size()))
            return;
        this->erase(this->begin() + index);
    }
};
