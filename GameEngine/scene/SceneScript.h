#pragma once
// What the Lua host asks of agents and scenes: the agent class (whose tables carry "mProps", the
// table of the agent's runtime property set) and the scene class's "opened from tool" flag. The
// engine's own hooks derive from these; ScriptManager::GetAgentObject and GetSceneObject are
// defined beside them.

#include "scripting/ScriptHostHooks.h"

class SceneScriptHooks : public ScriptHostHooks {
public:
    bool TakeSceneOpenedFromTool() override;
    const MetaClassDescription* GetAgentClass() override;
    void PushAgentProps(lua_State* L, void* agent) override;
};
