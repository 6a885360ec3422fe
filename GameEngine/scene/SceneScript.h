#pragma once
// The scenes' answers to the Lua host (scripting/ScriptServices.h): the agent class (whose tables
// carry "mProps", the table of the agent's runtime property set), agents by name, an agent's name
// and scene, the scene class and the scene class's "opened from tool" flag. The scene subsystem
// installs them at start-up.

#include "scripting/ScriptServices.h"

class SceneScriptServices : public ScriptSceneServices {
public:
    const MetaClassDescription* GetAgentClass() override;
    void PushAgentProps(lua_State* L, void* agent) override;
    Agent* FindAgent(const Symbol& name) override;
    String GetAgentName(Agent& agent) override;
    Scene* GetAgentScene(Agent& agent) override;
    const MetaClassDescription* GetSceneClass() override;
    bool TakeSceneOpenedFromTool() override;
};
