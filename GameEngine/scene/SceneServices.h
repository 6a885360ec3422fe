#pragma once
// What agents and scenes ask of subsystems built later, through one object the way the lifecycle
// asks LifecycleServices. A default means "that subsystem is not built": nothing hangs on a node,
// no trigger holds an agent, no skeleton has bones, nothing waits to be restored, and no entry
// inherits from a referenced scene.
//
//   walking            WalkAnimatorSetHidden (the walk animator on the agent's node, if any)
//   triggers           TriggerClearAgent
//   agent playback     SkeletonBoneNode (a bone node of the skeleton instance on the node)
//   game state         SaveLoadManagerRestoreAgents
//   agents of a scene  ClearDeepReferencedAgents, BuildDeepReferenceAgentParents

#include "scene/Scene.h"

class Agent;
class Node;
class Symbol;

class SceneServices {
public:
    virtual ~SceneServices() = default;

    // The installed services (never null: the defaults when none is installed). Installing
    // answers the previous ones (null for the defaults).
    static SceneServices& Get();
    static SceneServices* Install(SceneServices* services);

    virtual void WalkAnimatorSetHidden(Agent&, bool) {}
    virtual void TriggerClearAgent(Agent&) {}
    virtual Node* SkeletonBoneNode(Agent&, const Symbol&) { return nullptr; }
    virtual void SaveLoadManagerRestoreAgents() {}
    // Around writing an entry that inherits from the same-named entry of `deepScene`: its
    // inherited parents taken off the entry's scene set, and put back after.
    virtual void ClearDeepReferencedAgents(Scene& /*deepScene*/, Scene::AgentInfo&) {}
    virtual void BuildDeepReferenceAgentParents(Scene& /*deepScene*/, Scene::AgentInfo&) {}
};
