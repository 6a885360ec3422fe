/*
 * Implements the scene's answers to the Lua host by forwarding to Agent and Scene. Class
 * descriptions come from the typed meta registry, agents are found by symbol, and an agent's
 * property set is pushed as a script handle.
 */
#include "scene/SceneScript.h"

#include "meta/description/MetaClassDescription_Typed.h"
#include "scene/Agent.h"
#include "scene/Scene.h"
#include "scripting/ScriptManager.h"
#include "scripting/ScriptObject.h"
#include "scripting/ScriptValues.h"

#include "lua.h"

bool SceneScriptServices::TakeSceneOpenedFromTool()
{
    // Read and clear: a second call returns false until Scene::smOpenedFromTool is set again.
    const bool opened = Scene::smOpenedFromTool;
    Scene::smOpenedFromTool = false;
    return opened;
}

const MetaClassDescription* SceneScriptServices::GetAgentClass()
{
    return MetaClassDescription_Typed<Agent>::GetMetaClassDescription();
}

void SceneScriptServices::PushAgentProps(lua_State* L, void* agent)
{
    Agent* owner = static_cast<Agent*>(agent);
    // Comparing the stack height before and after pushes exactly one value: nil for a null agent,
    // an empty props handle, or a PushHandle that pushed nothing.
    const int top = lua_gettop(L);
    if (owner && !owner->mhProps.IsEmpty())
        ScriptManager::PushHandle(L, owner->mhProps, ScriptObject::ePropertySet);
    if (lua_gettop(L) == top)
        lua_pushnil(L);
}

Agent* SceneScriptServices::FindAgent(const Symbol& name) { return Agent::FindAgent(name); }

String SceneScriptServices::GetAgentName(Agent& agent) { return agent.GetName(); }

Scene* SceneScriptServices::GetAgentScene(Agent& agent) { return agent.mpScene.Get(); }

const MetaClassDescription* SceneScriptServices::GetSceneClass()
{
    return MetaClassDescription_Typed<Scene>::GetMetaClassDescription();
}
