#pragma once
// Stored callables: something to call later with one argument known by its class description.
// Every callable is also a node of one intrusive callback list (Callbacks<T>), which owns it.
//
//   Method1<T, A>  a method of T taking an A (by value, reference, pointer or const reference),
//                  bound to one object through Ptr<T> (so it counts as a reference to it)
//   Function1<A>   a free function taking an A by value or by const reference
//
// Called with an untyped value (a property key's, whose class comes from a file), both call only
// with a value of the class they take: a value of another class is ignored with a console line.

// The core value types are named wherever an argument's class is looked up, so a callable taking
// a Vector3 or a Symbol finds the same description in every unit, not null where a unit lacked this.
#include "core/CoreValueTypesMeta.h"
#include "core/containers/LinkedListBase.h"
#include "core/memory/GPool.h"
#include "core/memory/MacHeap.h"
#include "core/memory/Ptr.h"
#include "meta/description/MetaClassDescription_Typed.h"

#include <cstddef>
#include <cstdint>
#include <typeinfo>

class FunctionBase : public ListNode<FunctionBase, 0> {
public:
    // What Call passes to the target.
    enum CallKind : uint16_t {
        eNone = 0,
        eFunctionByVal = 1,
        eFunctionByConstRef = 4,
        ePropertyKeyFunction = 3,
        eMethodByVal = 6,
        eMethodByRef = 7,
        eMethodByPtr = 8,
        eMethodByConstRef = 9,
        eLuaFunction = 16,
    };
    enum : uint16_t {
        kNotOwnedByList = 0x1,  // removing it from a list does not delete it
    };

    FunctionBase() : mCallKind(eNone), mFlags(0) {}
    FunctionBase(const FunctionBase& other)
        : ListNode<FunctionBase, 0>(), mCallKind(other.mCallKind), mFlags(other.mFlags)
    {
    }
    FunctionBase& operator=(const FunctionBase&) = delete;
    virtual ~FunctionBase();

    virtual void* GetMethodObj() const;
    // Whether both call the same target on the same object. Only the same callable matches
    // unless a class says more.
    virtual bool Equals(const FunctionBase& other) const;
    virtual MetaClassDescription* GetArg1MetaClassDescription() const;
    virtual MetaClassDescription* GetArg2MetaClassDescription() const;
    virtual MetaClassDescription* GetArg3MetaClassDescription() const;
    virtual MetaClassDescription* GetArg4MetaClassDescription() const;
    virtual void ResetMethodObjectPointer(void* pObj);
    virtual void Call(void* pArg1, const MetaClassDescription* pArg1Desc) const;
    virtual void Call(void* pArg1, const MetaClassDescription* pArg1Desc, void* pArg2,
                      const MetaClassDescription* pArg2Desc) const;
    virtual void Call(void* pArg1, const MetaClassDescription* pArg1Desc, void* pArg2,
                      const MetaClassDescription* pArg2Desc, void* pArg3, const MetaClassDescription* pArg3Desc) const;
    virtual void Call(void* pArg1, const MetaClassDescription* pArg1Desc, void* pArg2,
                      const MetaClassDescription* pArg2Desc, void* pArg3, const MetaClassDescription* pArg3Desc,
                      void* pArg4, const MetaClassDescription* pArg4Desc) const;

    // Whether a value of class `given` may go where `wanted` is taken: yes when either is not
    // known (the caller vouches for the value), else only for the same class. No: a console line.
    static bool AcceptsArgument(const MetaClassDescription* given, const MetaClassDescription* wanted);
    // The console line of a value refused: its class and the one wanted, by name.
    static void ReportIgnoredArgument(const MetaClassDescription* given, const char* wantedName);

    template <class A>
    void operator()(const A& argument) const
    {
        Call(const_cast<A*>(&argument), MetaClassDescriptionIfDescribed<A>());
    }
    // For lists whose targets take the argument by pointer.
    template <class A>
    void operator()(A* argument) const
    {
        Call(argument, MetaClassDescriptionIfDescribed<A>());
    }

    uint16_t mCallKind;
    uint16_t mFlags;
};

// Callables are owned by their lists, not counted.
inline void PtrModifyRefCount(FunctionBase*, int) {}

// Callables come from the size-class pool whose cells hold the callable's own size; the engine
// heap serves when there is no such pool.
template <size_t N>
struct FunctionCell {
    static void* Alloc()
    {
        GPool* pool = GPoolForSize<int(N)>::Get();
        void* cell = pool ? pool->Alloc(int(N), "FunctionBase") : nullptr;
        return cell ? cell : MacHeap::Alloc(int(N));
    }
    static void Free(void* p)
    {
        GPool* pool = GPoolForSize<int(N)>::Get();
        if (!pool || !pool->Free(p))
            MacHeap::Free(p);
    }
};

template <class T, class A, class H = Ptr<T>>
class Method1 : public FunctionBase {
public:
    typedef void (T::*tMethodByVal)(A);
    typedef void (T::*tMethodByRef)(A&);
    typedef void (T::*tMethodByPtr)(A*);
    typedef void (T::*tMethodByConstRef)(const A&);

    Method1(T* pObj, tMethodByVal method) : mObject(pObj) { Bind(eMethodByVal).mByVal = method; }
    Method1(T* pObj, tMethodByRef method) : mObject(pObj) { Bind(eMethodByRef).mByRef = method; }
    Method1(T* pObj, tMethodByPtr method) : mObject(pObj) { Bind(eMethodByPtr).mByPtr = method; }
    Method1(T* pObj, tMethodByConstRef method) : mObject(pObj) { Bind(eMethodByConstRef).mByConstRef = method; }
    ~Method1() override {}

    static void* operator new(size_t) { return FunctionCell<sizeof(Method1)>::Alloc(); }
    static void operator delete(void* p) { FunctionCell<sizeof(Method1)>::Free(p); }

    void* GetMethodObj() const override { return static_cast<void*>(mObject.Get()); }

    bool Equals(const FunctionBase& other) const override
    {
        if (typeid(other) != typeid(*this))
            return false;
        const Method1& that = static_cast<const Method1&>(other);
        if (that.mCallKind != mCallKind || that.mObject.Get() != mObject.Get())
            return false;
        switch (mCallKind) {
        case eMethodByVal:
            return that.mMethod.mByVal == mMethod.mByVal;
        case eMethodByRef:
            return that.mMethod.mByRef == mMethod.mByRef;
        case eMethodByPtr:
            return that.mMethod.mByPtr == mMethod.mByPtr;
        case eMethodByConstRef:
            return that.mMethod.mByConstRef == mMethod.mByConstRef;
        default:
            return false;
        }
    }

    MetaClassDescription* GetArg1MetaClassDescription() const override { return MetaClassDescriptionIfDescribed<A>(); }

    void ResetMethodObjectPointer(void* pObj) override { mObject = static_cast<T*>(pObj); }

    void Call(A& argument) const
    {
        // Nothing of this callable is touched after the target returns: the target may have
        // removed (and so deleted) it.
        T* object = mObject.Get();
        if (!object)
            return;
        switch (mCallKind) {
        case eMethodByVal:
            (object->*mMethod.mByVal)(argument);
            break;  // a copy lives for the call
        case eMethodByRef:
            (object->*mMethod.mByRef)(argument);
            break;
        case eMethodByPtr:
            (object->*mMethod.mByPtr)(&argument);
            break;
        case eMethodByConstRef:
            (object->*mMethod.mByConstRef)(argument);
            break;
        default:
            break;
        }
    }

    void Call(void* pArg, const MetaClassDescription* pArgDesc) const override
    {
        if (pArg && AcceptsArgument(pArgDesc, MetaClassDescriptionIfDescribed<A>()))
            Call(*static_cast<A*>(pArg));
    }
    using FunctionBase::Call;

private:
    union MethodWords {
        tMethodByVal mByVal;
        tMethodByRef mByRef;
        tMethodByPtr mByPtr;
        tMethodByConstRef mByConstRef;
    };

    MethodWords& Bind(CallKind kind)
    {
        mCallKind = kind;
        return mMethod;
    }

    MethodWords mMethod;
    H mObject;
};

template <class A>
class Function1 : public FunctionBase {
public:
    typedef void (*tFuncByVal)(A);
    typedef void (*tFuncByConstRef)(const A&);

    explicit Function1(tFuncByVal function)
    {
        mCallKind = eFunctionByVal;
        mFunction.mByVal = function;
    }
    explicit Function1(tFuncByConstRef function)
    {
        mCallKind = eFunctionByConstRef;
        mFunction.mByConstRef = function;
    }
    ~Function1() override {}

    static void* operator new(size_t) { return FunctionCell<sizeof(Function1)>::Alloc(); }
    static void operator delete(void* p) { FunctionCell<sizeof(Function1)>::Free(p); }

    bool Equals(const FunctionBase& other) const override
    {
        if (typeid(other) != typeid(*this))
            return false;
        const Function1& that = static_cast<const Function1&>(other);
        if (that.mCallKind != mCallKind)
            return false;
        return mCallKind == eFunctionByVal ? that.mFunction.mByVal == mFunction.mByVal
                                           : that.mFunction.mByConstRef == mFunction.mByConstRef;
    }

    MetaClassDescription* GetArg1MetaClassDescription() const override { return MetaClassDescriptionIfDescribed<A>(); }

    void Call(A& argument) const
    {
        if (mCallKind == eFunctionByVal) {
            if (mFunction.mByVal)
                mFunction.mByVal(argument);
        } else if (mCallKind >= 2 && mCallKind <= 5) {
            if (mFunction.mByConstRef)
                mFunction.mByConstRef(argument);
        }
    }

    void Call(void* pArg, const MetaClassDescription* pArgDesc) const override
    {
        if (pArg && AcceptsArgument(pArgDesc, MetaClassDescriptionIfDescribed<A>()))
            Call(*static_cast<A*>(pArg));
    }
    using FunctionBase::Call;

private:
    union {
        tFuncByVal mByVal;
        tFuncByConstRef mByConstRef;
    } mFunction;
};
