#pragma once
// What the animation manager hands values to above this folder: the agent's mesh object
// (mesh/), its mover (the movement code) and its style module (the moods code). Each is an upward
// seam with do-nothing defaults: without the answering folder the agent has no such target and
// its values are dropped. Main thread only.

#include "core/ServiceSeam.h"
#include "core/containers/Map.h"
#include "core/memory/Ptr.h"
#include "core/text/Symbol.h"

class Agent;
class Animation;
class AnimationValueInterfaceBase;
class PlaybackController;

// The agent's mesh object (found on its node, never made here).
class AnimationMeshServices : public ServiceSeam<AnimationMeshServices> {
public:
    virtual ~AnimationMeshServices() = default;

    virtual bool HasMesh(Agent&) { return false; }
    // A texture value (kinds 16 to 31) and a vertex value (kinds 64 to 96); false: not bound.
    virtual bool AddAnimatedTextureValue(Agent&, Ptr<PlaybackController>&, Ptr<AnimationValueInterfaceBase>)
    {
        return false;
    }
    virtual bool AddAnimatedVertexValue(Agent&, Ptr<PlaybackController>&, Ptr<AnimationValueInterfaceBase>)
    {
        return false;
    }
    virtual void RemoveAnimation(Agent&, PlaybackController*) {}
    virtual void UpdateAnimation(Agent&) {}
    // The mesh object made ready to draw (its textures loaded), as before its first draw.
    virtual void PrepareToRender(Agent&) {}
    // The resource-group weights of the vertex animation of that name in the agent's mesh (chore
    // resources filter vertex values by them); null when there is no mesh, it does not load, or
    // it has no such vertex animation.
    virtual const Map<Symbol, float>* GetVertexAnimationGroups(Agent&, const Symbol&) { return nullptr; }
};

// The agent's mover: made when missing, told of each animation once and given its node-motion
// values (kind 4). It takes its values back through its own completion callback.
class AnimationMoverServices : public ServiceSeam<AnimationMoverServices> {
public:
    virtual ~AnimationMoverServices() = default;

    // The mover found or made, bound to the agent.
    virtual void PrepareMover(Agent&) {}
    virtual void ApplyAnimation(Agent&, Ptr<PlaybackController>&, Animation*) {}
    virtual void AddAnimatedValue(Agent&, Ptr<PlaybackController>&, Ptr<AnimationValueInterfaceBase>) {}
    // The mover brought up to date at once.
    virtual void UpdateMover(Agent&, float) {}
};

// The agent's style module (found, never made): values flagged for the style.
class AnimationStyleServices : public ServiceSeam<AnimationStyleServices> {
public:
    virtual ~AnimationStyleServices() = default;

    virtual bool HasStyle(Agent&) { return false; }
    virtual void AddAnimatedValue(Agent&, Ptr<PlaybackController>&, Ptr<AnimationValueInterfaceBase>) {}
    virtual void RemoveAnimation(Agent&, PlaybackController*) {}
};
