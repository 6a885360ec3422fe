#include "scene/SceneScript.h"

#include "scene/Agent.h"
#include "scene/Scene.h"
#include "scripting/ScriptManager.h"
#include "scripting/ScriptObject.h"
#include "scripting/ScriptValues.h"

#include "lua.h"

bool SceneScriptHooks::TakeSceneOpenedFromTool()
{
    const bool opened = Scene::smOpenedFromTool;
    Scene::smOpenedFromTool = false;
    return opened;
}

const MetaClassDescription* SceneScriptHooks::GetAgentClass()
{
    return MetaClassDescription_Typed<Agent>::GetMetaClassDescription();
}

void SceneScriptHooks::PushAgentProps(lua_State* L, void* agent)
{
    Agent* owner = static_cast<Agent*>(agent);
    const int top = lua_gettop(L);
    if (owner && !owner->mhProps.IsEmpty())
        ScriptManager::PushHandle(L, owner->mhProps, ScriptObject::ePropertySet);
    if (lua_gettop(L) == top)
        lua_pushnil(L);
}

Ptr<Agent> ScriptManager::GetAgentObject(lua_State* L, int index)
{
    if (lua_isstring(L, index))
        return Agent::FindAgent(Symbol(lua_tostring(L, index)));
    Ptr<ScriptObject> object = GetScriptObject(L, index, false);
    return object ? object->GetObjectPtr<Agent>() : nullptr;
}

Ptr<Scene> ScriptManager::GetSceneObject(lua_State* L, int index)
{
    if (lua_isnoneornil(L, index))
        return nullptr;
    if (lua_isstring(L, index))
        return GetResourceHandle<Scene>(L, index).ObjectPointer();
    Ptr<ScriptObject> object = GetScriptObject(L, index, false);
    if (!object)
        return nullptr;
    if (object->mpObjectDescription == MetaClassDescription_Typed<HandleObjectInfo>::GetMetaClassDescription())
        return GetResourceHandle<Scene>(L, index).ObjectPointer();
    Agent* agent = object->GetObjectPtr<Agent>();
    return agent ? agent->mpScene.Get() : nullptr;
}
