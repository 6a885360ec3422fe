// The PropertySet collection of script functions, so far the write of a key: PropertySet(set, key,
// value) writes an existing key of the set (or of an ancestor, into the set), converting the value
// to the key's class; a key found nowhere is not made, and the host reports it.

#include "meta/props/PropertySet.h"
#include "scripting/LuaFunctionRegistration.h"
#include "scripting/ScriptManager.h"

#include "lua.h"

namespace {

int luaPropertySet(lua_State* L)
{
    Handle<PropertySet> set = ScriptManager::GetResourceHandle<PropertySet>(L, 1);
    const Symbol key = ScriptManager::PopSymbol(L, 2);
    if (set.ObjectPointer())
        ScriptManager::SetPropertyValue(L, set, key, 3);
    lua_settop(L, 0);
    return 0;
}

LuaFunctionRegObject sPropertySet(gLuaCollectionLuaPropertySet, luaPropertySet, "PropertySet");

}  // namespace
