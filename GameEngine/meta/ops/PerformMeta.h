#pragma once
// One operation on one typed value: the value's description, a null member and the operation's
// default. Light on includes so the container headers can use it for element and key names.

#include "meta/description/MetaClassDescription_Typed.h"
#include "meta/ops/MetaOperation.h"

class String;

namespace Meta {
struct ObjectStateInfo;
MetaOpResult MetaOperation_ToString(void*, const MetaClassDescription*, const MetaMemberDescription*, void*);
MetaOpResult MetaOperation_FromString(void*, const MetaClassDescription*, const MetaMemberDescription*, void*);
MetaOpResult MetaOperation_ObjectState(void*, const MetaClassDescription*, const MetaMemberDescription*, void*);
}  // namespace Meta

// The value's text into *out; a class without a text form leaves *out as it was.
template <class T>
void PerformMeta_ToString(String* out, T& value)
{
    PerformMetaOperation(&value, MetaClassDescription_Typed<T>::GetMetaClassDescription(), nullptr, eMetaOpToString,
                         Meta::MetaOperation_ToString, out);
}

template <class T>
void PerformMeta_ToString(String* out, T* value)
{
    PerformMeta_ToString(out, *value);
}

// The value from *text; a class without a text form stays as it was.
template <class T>
void PerformMeta_FromString(String* text, T& value)
{
    PerformMetaOperation(&value, MetaClassDescription_Typed<T>::GetMetaClassDescription(), nullptr, eMetaOpFromString,
                         Meta::MetaOperation_FromString, text);
}

// Continues the digest in *state with the value; false when the value's digest failed.
template <class T>
bool PerformMetaObjectState(Meta::ObjectStateInfo* state, T* value)
{
    return PerformMetaOperation(value, MetaClassDescription_Typed<T>::GetMetaClassDescription(), nullptr,
                                eMetaOpObjectState, Meta::MetaOperation_ObjectState, state) != eMetaOp_Fail;
}
