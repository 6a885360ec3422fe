#pragma once
// The typed forms of the host's value conversions (ScriptManager.h has the rest): pushing a
// value of a described class, reading a resource argument into a Handle of its class, and
// pushing a handle's table.

#include "meta/description/MetaClassDescription_Typed.h"
#include "resources/cache/Handle.h"
#include "scripting/ScriptManager.h"

template <class T>
void ScriptManager::PushObject(lua_State* L, const T& value)
{
    PushObject(L, const_cast<T*>(&value), MetaClassDescription_Typed<T>::GetMetaClassDescription());
}

template <class T>
Handle<T> ScriptManager::GetResourceHandle(lua_State* L, int index, const char* extension)
{
    return Handle<T>(GetResourceHandle(L, index, extension, MetaClassDescription_Typed<T>::GetMetaClassDescription()));
}

template <class T>
int ScriptManager::PushHandle(lua_State* L, const Handle<T>& handle, int kind)
{
    return PushHandle(L, static_cast<const HandleBase&>(handle), kind);
}
