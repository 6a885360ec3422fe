#pragma once
// Stored callables that call a Lua function: they sit in the engine's callback lists beside
// native callables (call kind 16).
//
// LUAFunction holds a reference (an integer key of the globals table) to a Lua function, taken
// from a global's name when the name is set, or from a value on the global state's stack.  Called
// with an engine value, it pushes the value by its class and runs the function through
// ScriptManager::Execute: a new script thread while threads may wait, else a plain protected
// call.  LUAPropertyKeyCallback watches one key of one property set and calls its function with
// the key and the key's value at the moment of the call.
//
// Every live callable sits in sLuaFunctionList; ClearLuaFunctions drops every reference when the
// Lua state shuts down, so a callable that survives a restart calls nothing until its function is
// set again.  A callable releases its own reference when it is destroyed.  Main thread only.

#include "core/containers/LinkedListBase.h"
#include "core/memory/GPool.h"
#include "core/memory/Ptr.h"
#include "core/text/Symbol.h"
#include "meta/description/MetaClassNames.h"
#include "meta/props/FunctionBase.h"

struct lua_State;

class PropertySet;
class String;

class LUAFunction : public FunctionBase, public ListNode<LUAFunction, 0> {
public:
    ZQ_DECLARE_CLASS_GPOOL(LUAFunction)

    LUAFunction();
    // A reference to the value at that index of the global state's stack.
    explicit LUAFunction(int stackIndex);
    explicit LUAFunction(const String& name);
    ~LUAFunction() override;
    LUAFunction(const LUAFunction&) = delete;
    LUAFunction& operator=(const LUAFunction&) = delete;

    // True when the other is a plain Lua callable with the same reference or a raw-equal function.
    bool Equals(const FunctionBase& other) const override;
    MetaClassDescription* GetArg1MetaClassDescription() const override;
    void Call(void* value, const MetaClassDescription* cls) const override;
    using FunctionBase::Call;

    // Releases the old reference; references what the global of that name holds (nothing for an
    // empty name, none for nil).
    virtual void SetLuaFunction(const String& name);
    // Releases the reference.
    virtual void Clear();

    static void ClearLuaFunctions();

    int GetReference() const { return mFunctionRef; }

    static LinkedListBase<LUAFunction, 0> sLuaFunctionList;

protected:
    // Whether both references name the same Lua value.
    bool SameFunction(const LUAFunction& other) const;
    void ReleaseReference();

    int mFunctionRef;
};

class LUAPropertyKeyCallback : public LUAFunction {
public:
    ZQ_DECLARE_CLASS_GPOOL(LUAPropertyKeyCallback)

    LUAPropertyKeyCallback();
    ~LUAPropertyKeyCallback() override;

    // True when the other is a key callback of the same key and set with the same function.
    bool Equals(const FunctionBase& other) const override;
    MetaClassDescription* GetArg1MetaClassDescription() const override { return mpValueClass; }
    // Calls the function with the key (a symbol) and the key's current value in the set.
    void Call(void* value, const MetaClassDescription* cls) const override;
    using FunctionBase::Call;

    // References the value at that index of L (moved to the global state); the previous
    // reference is released.
    void SetLuaFunction(lua_State* L, int stackIndex);
    void SetLuaFunction(const String& name) override;
    // LUAFunction::Clear, then leaves the set's callbacks of its key (which deletes it when the
    // set owns it).
    void Clear() override;

    Symbol mKey;
    Ptr<PropertySet> mpSet;
    MetaClassDescription* mpValueClass = nullptr;
};

ZQ_META_CLASS_NAME(LUAFunction);
