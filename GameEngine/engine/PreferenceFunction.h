#pragma once
// A preference callback: calls a function with a key's value when the value has class A; a value
// of another class (a damaged or hand-edited file) reaches no function. Two are equal when they
// call the same function, so a fresh one finds the registered one to remove.

#include "meta/description/MetaClassDescription_Typed.h"
#include "meta/props/FunctionBase.h"

#include <typeinfo>

template <class A, class F>
class PreferenceFunction : public FunctionBase {
public:
    explicit PreferenceFunction(F function) : mFunction(function) { mCallKind = eFunctionByConstRef; }

    bool Equals(const FunctionBase& other) const override
    {
        return typeid(other) == typeid(*this) && static_cast<const PreferenceFunction&>(other).mFunction == mFunction;
    }
    MetaClassDescription* GetArg1MetaClassDescription() const override
    {
        return MetaClassDescription_Typed<A>::GetMetaClassDescription();
    }
    void Call(void* value, const MetaClassDescription* c) const override
    {
        if (value && c == MetaClassDescription_Typed<A>::GetMetaClassDescription())
            mFunction(*static_cast<A*>(value));
    }
    using FunctionBase::Call;

private:
    F mFunction;
};
