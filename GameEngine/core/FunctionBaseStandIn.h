#pragma once
// Minimal stored callable used by the console until the reflection layer's
// callables are in the tree.  Same names and call shape as the real one.

class MetaClassDescription;

class FunctionBase {
public:
    virtual ~FunctionBase() {}
    virtual void Call(void* pArg, const MetaClassDescription* pArgDesc) const = 0;

    template <class A>
    void operator()(const A& arg) const { Call(const_cast<A*>(&arg), nullptr); }
};

// Callables are not counted: whoever adds one keeps it.
inline void PtrModifyRefCount(FunctionBase*, int) {}
