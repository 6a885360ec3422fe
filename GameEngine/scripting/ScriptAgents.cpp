// Agent and scene arguments of script functions; the agents and scenes are asked through
// ScriptSceneServices.
#include "core/text/Symbol.h"
#include "meta/description/MetaClassDescription_Typed.h"
#include "resources/cache/HandleBase.h"
#include "resources/cache/HandleObjectInfo.h"
#include "scripting/ScriptManager.h"
#include "scripting/ScriptObject.h"
#include "scripting/ScriptServices.h"

#include "lua.h"

namespace {

// A scene resource argument: the scene extension replaces the name's; loaded on demand.
Scene* SceneResource(lua_State* L, int index, const MetaClassDescription* sceneClass)
{
    HandleBase handle = ScriptManager::GetResourceHandle(L, index, ScriptManager::OwnExtension(), sceneClass);
    return static_cast<Scene*>(handle.GetHandleObjectPointer());
}

}  // namespace

// These overloads leave the count of an Agent or a Scene unchanged, whatever the delta.
void PtrModifyRefCount(Agent*, int) {}

void PtrModifyRefCount(Scene*, int) {}

// A string is taken as the agent's name and looked up by its symbol. lua_isstring is also true for
// a number, so a number is looked up by its text. Anything else must be a script object holding an
// agent; otherwise the result is null.
Ptr<Agent> ScriptManager::GetAgentObject(lua_State* L, int index)
{
    ScriptSceneServices& scenes = ScriptSceneServices::Get();
    if (lua_isstring(L, index))
        return scenes.FindAgent(Symbol(lua_tostring(L, index)));
    const MetaClassDescription* agentClass = scenes.GetAgentClass();
    Ptr<ScriptObject> object = GetScriptObject(L, index, false);
    return object && agentClass ? static_cast<Agent*>(object->GetObjectPtr(agentClass)) : nullptr;
}

Ptr<Scene> ScriptManager::GetSceneObject(lua_State* L, int index)
{
    // A missing or nil argument answers null before any service is asked.
    if (lua_isnoneornil(L, index))
        return nullptr;
    ScriptSceneServices& scenes = ScriptSceneServices::Get();
    const MetaClassDescription* sceneClass = scenes.GetSceneClass();
    if (lua_isstring(L, index))
        return sceneClass ? SceneResource(L, index, sceneClass) : nullptr;
    Ptr<ScriptObject> object = GetScriptObject(L, index, false);
    if (!object)
        return nullptr;
    // A script object holding a resource handle is read again at the same index as a scene
    // resource. Any other object is taken as an agent, and the answer is that agent's scene.
    if (object->mpObjectDescription == MetaClassDescription_Typed<HandleObjectInfo>::GetMetaClassDescription())
        return sceneClass ? SceneResource(L, index, sceneClass) : nullptr;
    const MetaClassDescription* agentClass = scenes.GetAgentClass();
    Agent* agent = agentClass ? static_cast<Agent*>(object->GetObjectPtr(agentClass)) : nullptr;
    return agent ? scenes.GetAgentScene(*agent) : nullptr;
}
