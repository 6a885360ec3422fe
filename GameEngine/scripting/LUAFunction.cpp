// Lua callables for the engine's callback lists, and the host's calls into Lua by name and by
// reference.
#include "scripting/LUAFunction.h"

#include "core/CoreValueTypesMeta.h"
#include "core/debug/ConsoleBase.h"
#include "core/text/String.h"
#include "meta/props/PropertySet.h"
#include "scripting/ScriptManager.h"
#include "scripting/ScriptObject.h"

#include "lauxlib.h"
#include "lua.h"

#include <typeinfo>

ZQ_DEFINE_CLASS_GPOOL(LUAFunction);
ZQ_DEFINE_CLASS_GPOOL(LUAPropertyKeyCallback);

LinkedListBase<LUAFunction, 0> LUAFunction::sLuaFunctionList;

namespace {

// The key callback that is taking itself out of its set: it matches only itself then, not a twin
// with the same key, set and function.
const LUAPropertyKeyCallback* spRemovingSelf = nullptr;

// A stack index that names a value: pseudo-indices, and plain ones within the stack.
bool NamesValue(lua_State* L, int index)
{
    return index <= LUA_REGISTRYINDEX || (index > 0) || (index < 0 && -index <= lua_gettop(L));
}

}  // namespace

LUAFunction::LUAFunction() : mFunctionRef(-1)
{
    mCallKind = eLuaFunction;
    sLuaFunctionList.push_back(this);
}

LUAFunction::LUAFunction(int stackIndex) : LUAFunction()
{
    lua_State* G = ScriptManager::spGlobalState;
    if (!G || !NamesValue(G, stackIndex))
        return;
    lua_pushvalue(G, stackIndex);
    mFunctionRef = luaL_ref(G, LUA_GLOBALSINDEX);
}

LUAFunction::LUAFunction(const String& name) : LUAFunction() { LUAFunction::SetLuaFunction(name); }

LUAFunction::~LUAFunction()
{
    sLuaFunctionList.remove(this);
    ReleaseReference();
}

void LUAFunction::ReleaseReference()
{
    if (mFunctionRef != -1 && ScriptManager::spGlobalState)
        luaL_unref(ScriptManager::spGlobalState, LUA_GLOBALSINDEX, mFunctionRef);
    mFunctionRef = -1;
}

bool LUAFunction::SameFunction(const LUAFunction& other) const
{
    if (other.mFunctionRef == mFunctionRef)
        return true;
    lua_State* G = ScriptManager::spGlobalState;
    if (!G || mFunctionRef == -1 || other.mFunctionRef == -1)
        return false;
    lua_rawgeti(G, LUA_GLOBALSINDEX, mFunctionRef);
    lua_rawgeti(G, LUA_GLOBALSINDEX, other.mFunctionRef);
    const bool same = lua_rawequal(G, -1, -2) != 0;
    lua_pop(G, 2);
    return same;
}

bool LUAFunction::Equals(const FunctionBase& other) const
{
    if (typeid(other) != typeid(LUAFunction))
        return false;
    return SameFunction(static_cast<const LUAFunction&>(other));
}

MetaClassDescription* LUAFunction::GetArg1MetaClassDescription() const
{
    return MetaClassDescription_Typed<LUAFunction>::GetMetaClassDescription();
}

void LUAFunction::Call(void* value, const MetaClassDescription* cls) const
{
    lua_State* G = ScriptManager::spGlobalState;
    if (mFunctionRef == -1 || !G || !lua_checkstack(G, 3))
        return;
    const int top = lua_gettop(G);
    lua_rawgeti(G, LUA_GLOBALSINDEX, mFunctionRef);
    ScriptManager::PushObject(G, value, cls);
    ScriptManager::Execute(G, top + 1);
    lua_settop(G, top);
}

void LUAFunction::SetLuaFunction(const String& name)
{
    ReleaseReference();
    lua_State* G = ScriptManager::spGlobalState;
    if (name.empty() || !G)
        return;
    lua_getfield(G, LUA_GLOBALSINDEX, name.c_str());
    mFunctionRef = luaL_ref(G, LUA_GLOBALSINDEX);
}

void LUAFunction::Clear() { ReleaseReference(); }

void LUAFunction::ClearLuaFunctions()
{
    // A key callback that clears itself may leave its set, which deletes it: read the next first.
    for (LUAFunction* function = sLuaFunctionList.mpHead; function;) {
        LUAFunction* next = static_cast<ListNode<LUAFunction, 0>*>(function)->mpNext;
        function->Clear();
        function = next;
    }
}

// --- key callbacks ---

LUAPropertyKeyCallback::LUAPropertyKeyCallback() {}

LUAPropertyKeyCallback::~LUAPropertyKeyCallback() {}

bool LUAPropertyKeyCallback::Equals(const FunctionBase& other) const
{
    if (spRemovingSelf == this)
        return &other == this;
    if (typeid(other) != typeid(LUAPropertyKeyCallback))
        return false;
    const LUAPropertyKeyCallback& that = static_cast<const LUAPropertyKeyCallback&>(other);
    return that.mKey == mKey && that.mpSet.Get() == mpSet.Get() && SameFunction(that);
}

void LUAPropertyKeyCallback::Call(void*, const MetaClassDescription*) const
{
    lua_State* G = ScriptManager::spGlobalState;
    if (mFunctionRef == -1 || !G || !lua_checkstack(G, 4))
        return;
    const int top = lua_gettop(G);
    lua_rawgeti(G, LUA_GLOBALSINDEX, mFunctionRef);
    ScriptManager::PushObject(G, const_cast<Symbol*>(&mKey),
                              MetaClassDescription_Typed<Symbol>::GetMetaClassDescription());
    Ptr<PropertySet> set = mpSet;
    ScriptManager::PushPropertyValue(G, set, mKey, true);
    ScriptManager::Execute(G, top + 1);
    lua_settop(G, top);
}

void LUAPropertyKeyCallback::SetLuaFunction(lua_State* L, int stackIndex)
{
    ReleaseReference();
    lua_State* G = ScriptManager::spGlobalState;
    if (!L || !G || !NamesValue(L, stackIndex))
        return;
    lua_pushvalue(L, stackIndex);
    if (L != G)
        ScriptManager::Lua_Xmove(L, G, 1);
    mFunctionRef = luaL_ref(G, LUA_GLOBALSINDEX);
}

void LUAPropertyKeyCallback::SetLuaFunction(const String& name) { LUAFunction::SetLuaFunction(name); }

void LUAPropertyKeyCallback::Clear()
{
    LUAFunction::Clear();
    PropertySet* set = mpSet.Get();
    if (!set)
        return;
    // The set deletes this callback when it owns it: nothing of it is touched afterwards.
    const LUAPropertyKeyCallback* const outer = spRemovingSelf;
    spRemovingSelf = this;
    set->RemoveCallback(mKey, this);
    spRemovingSelf = outer;
}

// --- calls by name and by reference ---

bool ScriptManager::ExistFunction(const String& name)
{
    lua_State* G = spGlobalState;
    if (!G || name.empty())
        return false;
    lua_pushstring(G, name.c_str());
    lua_rawget(G, LUA_GLOBALSINDEX);
    const bool exists = lua_isfunction(G, -1);
    lua_pop(G, 1);
    return exists;
}

bool ScriptManager::PushFunction(lua_State* L, const String& name, int& index)
{
    lua_pushstring(L, name.c_str());
    lua_rawget(L, LUA_GLOBALSINDEX);
    index = lua_gettop(L);
    if (lua_isfunction(L, -1))
        return true;
    ConsoleBase::Log(0, "ScriptError") << "Function \"" << name << "\" does not exist.\n";
    return false;
}

void ScriptManager::CallFunction(const String& name) { CallFunction(name, nullptr, nullptr); }

void ScriptManager::CallFunction(const String& name, Ptr<ScriptObject> first, Ptr<ScriptObject> second)
{
    lua_State* G = spGlobalState;
    if (!G || !lua_checkstack(G, 6))
        return;
    const int top = lua_gettop(G);
    int index = 0;
    if (PushFunction(G, name, index)) {
        // The tables also go below the function, where they stay until the call has returned: a
        // function that lets go of its arguments and collects cannot have an object deleted that
        // the callers still point at.
        int tables = 0;
        for (ScriptObject* object : {first.Get(), second.Get()}) {
            if (object) {
                object->PushTable(G, false);
                lua_insert(G, index++);
                ++tables;
            }
        }
        for (int i = 1; i <= tables; ++i)
            lua_pushvalue(G, top + i);
        Execute(G, index);
    }
    lua_settop(G, top);
}

void ScriptManager::CallFunctionNoThread(const String& name)
{
    lua_State* G = spGlobalState;
    if (!G || !lua_checkstack(G, 2))
        return;
    const int top = lua_gettop(G);
    int index = 0;
    if (PushFunction(G, name, index))
        ExecuteNoThread(G, index);
    lua_settop(G, top);
}

void ScriptManager::CallFunctionNoThread(int reference, const String& text)
{
    lua_State* G = spGlobalState;
    if (!G || reference <= 0 || !lua_checkstack(G, 3))
        return;
    const int top = lua_gettop(G);
    lua_rawgeti(G, LUA_GLOBALSINDEX, reference);
    lua_pushstring(G, text.c_str());
    ExecuteNoThread(G, top + 1);
    lua_settop(G, top);
}

int ScriptManager::ReferenceFunction(const String& name)
{
    lua_State* G = spGlobalState;
    if (!G || name.empty())
        return 0;
    lua_pushstring(G, name.c_str());
    lua_rawget(G, LUA_GLOBALSINDEX);
    if (!lua_isfunction(G, -1))
        ConsoleBase::Log(0, "ScriptOutput") << "Lua Function " << name << " can not be found!\n";
    if (lua_isnil(G, -1)) {
        lua_pop(G, 1);
        return 0;
    }
    return luaL_ref(G, LUA_GLOBALSINDEX);
}

// The calls that hand input events to Lua (PushInputEvent, PushInputEventToHandler) join here
// with the input maps: their event tables carry agents.

void ScriptManager::UnReferenceFunction(int reference)
{
    // 0 and -1 are "none"; releasing 0 would empty the globals table's free list.
    if (spGlobalState && reference > 0)
        luaL_unref(spGlobalState, LUA_GLOBALSINDEX, reference);
}
