#pragma once
// Counted pointers in described classes and containers: every Ptr<T> (and WeakPtr<T>) shares one
// description, which is never streamed (a pointer means nothing in a file), so an array of them
// streams only its count. In container names a pointer keeps its own type, "DCArray<Ptr<Agent> >".

#include "meta/description/MetaClassNames.h"

class MetaClassDescription;
template <class T>
class MetaClassDescription_Typed;

template <class T>
class Ptr;

// The one description of counted pointers: "Ptr<PtrBase>", class flag 0x1, no function table.
MetaClassDescription* PtrBase_GetMetaClassDescription();

template <class T>
requires requires(MetaTypeNameBuilder& b) { MetaClassName<T>::Append(b); }
struct MetaClassName<Ptr<T>> {
    static void Append(MetaTypeNameBuilder& builder)
    {
        builder.Begin("Ptr");
        builder.template Arg<T>();
        builder.End();
    }
};

template <class T>
class MetaClassDescription_Typed<Ptr<T>> {
public:
    static MetaClassDescription* GetMetaClassDescription() { return PtrBase_GetMetaClassDescription(); }
};

// Weak pointers mean nothing in a file either: a described member of one is never streamed.
template <class T>
class WeakPtr;

template <class T>
class MetaClassDescription_Typed<WeakPtr<T>> {
public:
    static MetaClassDescription* GetMetaClassDescription() { return PtrBase_GetMetaClassDescription(); }
};
