#pragma once
// AnimationManager: how an animation plays on an agent. It is object data of the agent's node
// under the empty symbol (made on demand through its class description; the node deletes it).
// Applying an animation under a controller hands each value to what it animates, by the target
// flags and the value's kind:
//
//   flag 1  kind 3           the node's SkeletonInstance (found, not made)
//   flag 2  kind 4           the agent's mover (made when missing; AnimationTargets.h)
//   flag 4  kinds 16 to 31   the mesh's textures; kinds 64 to 96 its vertices (AnimationTargets.h)
//   value flag 0x1000        the style module, whatever the target flags
//   flag 8  value flag 0x20  a mixer the manager keeps for the agent's property of the value's name
//
// A value may take several routes, always in this order. When the controller completes, its
// values leave every target (RemoveAnimation, one of the controller's completion callbacks).
//
// Property values: one pooled entry per property key, holding a mixer of the key's value class
// and the property set's key function. UpdateAnimation(8) writes a key only when its mixed value
// differs from the stored one, or once after a value was added (mixer flag 0x2000). A value class
// without a mixer is not routed (one console line).
//
// Every manager sits in one global list in creation order; the frame calls
// UpdateAnimationManagers(-2), which leaves skeletons to be posed on request. Main thread only.

#include "animation/Animation.h"
#include "core/containers/IntrusiveSet.h"
#include "core/containers/LinkedListBase.h"
#include "core/containers/Set.h"
#include "core/memory/Ptr.h"
#include "core/text/String.h"
#include "core/text/Symbol.h"
#include "meta/description/MetaClassNames.h"
#include "playback/PlaybackController.h"
#include "scene/Agent.h"

#include <cstddef>
#include <cstdint>

class AnimationManager;
class AnimationMixerBase;
class AnimationValueInterfaceBase;
class MetaClassDescription;
class PropertyKeyFunction;

// The node owns it.
inline void PtrModifyRefCount(AnimationManager*, int) {}

class AnimationManager : public ListNode<AnimationManager, 0> {
public:
    enum : int {
        eTargetSkeleton = 0x1,
        eTargetMover = 0x2,
        eTargetMesh = 0x4,
        eTargetProperties = 0x8,
        eTargetAll = -1,
        eTargetAllButSkeleton = -2,
    };
    // Mixer flag: the next update writes the property whatever its stored value.
    static constexpr uint32_t kForcePropertyWrite = 0x2000;

    struct TagAnimatedPropertySet {};

    // One animated property key: its mixer and the key function that writes it.
    class AnimatedPropertyValue : public IntrusiveSetHook<TagAnimatedPropertySet> {
    public:
        AnimatedPropertyValue() = default;
        AnimatedPropertyValue(const AnimatedPropertyValue&) = delete;
        AnimatedPropertyValue& operator=(const AnimatedPropertyValue&) = delete;
        // Deletes the key function and the mixer; the hook unlinks the entry.
        ~AnimatedPropertyValue();

        static void* operator new(size_t size);
        static void operator delete(void* p);

        Symbol mKey;
        AnimationMixerBase* mpMixer = nullptr;
        PropertyKeyFunction* mpKeyFunction = nullptr;
    };
    typedef IntrusiveSet<Symbol, AnimatedPropertyValue, TagAnimatedPropertySet> AnimatedPropertySet;

    AnimationManager();
    // Leaves the list, removes every animation, deletes the property entries.
    ~AnimationManager();
    AnimationManager(const AnimationManager&) = delete;
    AnimationManager& operator=(const AnimationManager&) = delete;

    static void* operator new(size_t size);
    static void operator delete(void* p);

    // The agent's manager, made when missing and `create` is set (its agent then set); null for
    // an agent without a node.
    static AnimationManager* GetManager(Agent& agent, bool create);

    // Plays the animation (and its animation-set variants) on the agent under the controller.
    void ApplyAnimation(Ptr<PlaybackController>& controller, Ptr<Animation> animation, int flags);
    // The animation and the variants the agent's animation sets name; each variant found is
    // locked on the controller.
    void GetAnimationSetAnimations(PlaybackController* controller, Ptr<Animation> animation, Set<Ptr<Animation>>& out);
    // A completion callback: the controller's values leave every target.
    void RemoveAnimation(PlaybackController* controller);
    // Stops and completes every playing controller; gives up with a line after eleven attempts
    // that removed nothing.
    void RemoveAll();
    // The first playing controller of the name, or null.
    Ptr<PlaybackController> FindAnimation(const Symbol& name);
    void UpdateAnimation(int flags);
    static void UpdateAnimationManagers(int flags);

    AnimatedPropertyValue* FindAnimatedPropertyValue(const Symbol& key);

    static void InternalGetMetaClassDescription(MetaClassDescription* pDesc);

    Ptr<Agent> mpAgent;
    Set<String> mAnimationSets;
    int32_t mNumAnimations = 0;
    Set<Ptr<PlaybackController>> mpControllers;
    AnimatedPropertySet mAnimatedPropertyValues;

    static LinkedListBase<AnimationManager, 0> msAnimationManagerList;

private:
    void AddPropertyValue(Ptr<PlaybackController>& controller, AnimationValueInterfaceBase* value);
};

inline const Symbol& IntrusiveSetKey(const AnimationManager::AnimatedPropertyValue& entry,
                                     AnimationManager::TagAnimatedPropertySet*)
{
    return entry.mKey;
}

ZQ_META_CLASS_NAME(AnimationManager);
