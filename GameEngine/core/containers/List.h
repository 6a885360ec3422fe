#pragma once
// Doubly linked list of values on the engine heap; no container interface.

#include "core/memory/StdAllocator.h"

#include <list>

template <class T>
class List : public std::list<T, StdAllocator<T>> {
public:
    typedef std::list<T, StdAllocator<T>> Base;
    using Base::Base;

    bool IsElement(const T& value) const
    {
        for (const T& element : *this) {
            if (element == value)
                return true;
        }
        return false;
    }

    // For lists of pointers to owned objects: deletes each object front to back, then empties.
    void clear_and_delete()
    {
        for (T& p : *this)
            delete p;
        this->clear();
    }
};
