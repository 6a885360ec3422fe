#pragma once
// Mover: moves an agent's node by animation. Animations and chores may carry two node-motion
// values of class Transform (value kind 4): "absoluteNode", a transform the node should take,
// and "relativeNode", a velocity in the agent's own frame. The agent's animation manager routes
// them here (AnimationTargets.h); the mover keeps one mixer per kind, made on the first value of
// that kind, and once a frame writes the mixed result into the node's local transform:
//
//   relative (dt > 0 only): the mixed velocity's translation, turned by the node's rotation,
//       times dt, added to the translation; its rotation is dropped. The relative mixer leaves
//       out values of paused controllers, so a paused walk does not drift.
//   absolute: the node's transform moves towards the mixed transform by the mixed translation
//       and rotation weights, then takes the mixed additive part.
//
// The node is invalidated on every update, also when nothing changed. Bit 0x4 of mFlags
// switches the mover off (scripts): it then leaves the node alone but keeps its values.
//
// One mover per agent, object data of the agent's node under the empty symbol. Every mover sits
// in msMoverList in creation order; UpdateMovers updates them all. A controller's values leave
// when it completes (RemoveAnimation is one of its completion callbacks). Main thread only.

#include "core/containers/LinkedListBase.h"
#include "core/containers/Set.h"
#include "core/memory/Ptr.h"
#include "meta/description/MetaClassDescription_Typed.h"
#include "meta/description/MetaClassNames.h"
#include "playback/PlaybackController.h"

#include <cstddef>
#include <cstdint>

class Agent;
class Animation;
class AnimationMixerBase;
class AnimationValueInterfaceBase;
class Mover;

// Movers belong to their agent's node.
inline void PtrModifyRefCount(Mover*, int) {}

class Mover : public ListNode<Mover, 0> {
public:
    static constexpr uint32_t kMoverOff = 0x4;

    // On the engine heap, as the node's attachments are freed.
    static void* operator new(size_t size);
    static void operator delete(void* p);

    Mover();
    ~Mover();
    Mover(const Mover&) = delete;
    Mover& operator=(const Mover&) = delete;

    // The agent's mover, made (and bound) when missing and `create` is set; null without a node.
    static Mover* GetMover(Agent& agent, bool create);

    void SetAgent(Ptr<Agent> agent) { mpAgent = agent; }
    // Registers the controller (once); the animation is not used. Always true.
    bool ApplyAnimation(Ptr<PlaybackController>& controller, Ptr<Animation> animation);
    // One value of the controller: "absoluteNode" or "relativeNode" of class Transform, else
    // ignored. Always true.
    bool AddAnimatedValue(Ptr<PlaybackController>& controller, Ptr<AnimationValueInterfaceBase> value);
    // The controller's values leave both mixers.
    void RemoveAnimation(PlaybackController* controller);
    void Update(float dt);
    static void UpdateMovers(float dt);

    bool IsOff() const { return (mFlags & kMoverOff) != 0; }
    void SetOff(bool off) { mFlags = off ? (mFlags | kMoverOff) : (mFlags & ~kMoverOff); }

    static void InternalGetMetaClassDescription(MetaClassDescription* pDesc);

    uint32_t mFlags = 0;
    Ptr<Agent> mpAgent;
    AnimationMixerBase* mpAbsoluteMixer = nullptr;
    AnimationMixerBase* mpRelativeMixer = nullptr;
    Set<Ptr<PlaybackController>> mControllers;

    static LinkedListBase<Mover, 0> msMoverList;

private:
    AnimationMixerBase* MakeMixer(const char* name);
};

ZQ_META_CLASS_NAME(Mover);
