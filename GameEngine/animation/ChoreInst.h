#pragma once
// Chore playback. Chore::CreateInstance makes a ChoreInst on the caller's controller (which owns
// it as attached object data under the empty name) and, for every chore agent found in the world,
// a ChoreAgentInst: an Animation whose values are mixers, one per value name, value class and kind.
// Each enabled resource of the agent gets a child controller of the chore's; the resource's object
// adds itself to the agent instance through the add-to-chore-instance operation (its argument is
// the agent instance's PlaybackChoreAgent face), and so does the resource's control animation,
// whose "time", "contribution" and "additive" curves then steer the child every frame
// (UpdateChoreInstances). The agent instance is finally played on the agent's animation manager
// under the chore's controller.
//
// Lifetime: an instance is listed (smChoreInstList) until its controller completes; completion
// releases the controller and the sync curves, but the instance and its agent instances live on,
// attached to the controller, until the controller is deleted.
//
// Console lines: level 3 "Remapping chore agent "<name>" to world agent "<name>"", level 2
// "ChoreInst::Build() - <name> not found! Replacing with current scene: <name>", level 0
// "<chore>: Chore agent "<name>" could not be found in the world.", level 0
// "PlaybackCompleted: "<chore>" is reseting nav cameras...", and a level-0 line when a chore is met
// again while it is being merged (it is not merged a second time).
//
// Main thread only.

#include "animation/Animation.h"
#include "animation/Chore.h"
#include "core/ServiceSeam.h"
#include "core/containers/DCArray.h"
#include "core/containers/LinkedListBase.h"
#include "core/containers/Map.h"
#include "core/memory/Ptr.h"
#include "playback/PlaybackController.h"
#include "playback/PlaybackFaces.h"
#include "resources/cache/Handle.h"

#include <map>
#include <memory>

class Agent;
class ChoreControlCurve;
class ChoreInst;
class Scene;
class Skeleton;

// Chore instances and their agent instances are owned by containment, not counted.
inline void PtrModifyRefCount(ChoreInst*, int) {}

// What chore playback asks of folders above this one. Defaults do nothing (the answering code is
// not built or not linked).
class ChoreServices : public ServiceSeam<ChoreServices> {
public:
    virtual ~ChoreServices() = default;
    // Every navigation camera back to its start (a completed chore whose flags ask for it).
    virtual void ResetNavCams() {}
};

// The agent's walk animator, as chores find it: reset when a chore that moves the agent starts.
// The movement code answers; the default finds no walk animator.
class WalkAnimatorServices : public ServiceSeam<WalkAnimatorServices> {
public:
    virtual ~WalkAnimatorServices() = default;
    // Resets the agent's walk animator; false when the agent has none.
    virtual bool Reset(Agent&) { return false; }
};

class ChoreAgentInst : public Animation, public ListNode<ChoreAgentInst, 0>, public PlaybackChoreAgent {
public:
    // One control curve driving one resource controller.
    class SyncValue : public ListNode<SyncValue, 0> {
    public:
        static void* operator new(size_t size);
        static void operator delete(void* p);
        Ptr<PlaybackController> mpController;
        AnimationValueInterfaceBase* mpValue = nullptr;
    };

    ChoreAgentInst();
    ~ChoreAgentInst() override;
    ChoreAgentInst(const ChoreAgentInst&) = delete;
    ChoreAgentInst& operator=(const ChoreAgentInst&) = delete;

    const MetaClassDescription* GetMetaClassDescription() const override;

    void SetAgent(Ptr<ChoreAgent> choreAgent, Ptr<Agent> agent);
    void SetController(Ptr<PlaybackController> controller);
    void SetCurrentTime(float time);
    void Update();
    // Hands the value to this instance's mixer of its name, class and kind, under the resource's
    // controller, within the chore-time window; false when refused.
    bool AddAnimatedValue(Ptr<PlaybackController>& controller, Ptr<AnimationValueInterfaceBase> value, float start,
                          float end);
    void SetTargetedBlockingValue(Ptr<AnimationValueInterfaceBase> blocking, Ptr<AnimationValueInterfaceBase> time);
    void PlaybackActivated(PlaybackController* controller);
    void PlaybackCompleted(PlaybackController* controller);

    // PlaybackChoreAgent
    PlaybackController* GetCurrentResourceController() const override { return mpCurrentResourceController.Get(); }
    const PlaybackControlCurve* GetCurrentControlCurve(const Symbol& name) const override;

    static ChoreAgentInst* FromOperationArgument(void* pUserData)
    {
        return static_cast<ChoreAgentInst*>(PlaybackChoreAgent::FromOperationArgument(pUserData));
    }

    static void InternalGetMetaClassDescription(MetaClassDescription* pDesc);

    ChoreInst* mpChoreInst = nullptr;
    Ptr<ChoreAgent> mpChoreAgent;
    Ptr<Agent> mpAgent;
    Ptr<PlaybackController> mpController;
    HandleLock<Skeleton> mhSkeleton;
    AnimationValueInterfaceBase* mpTargetedBlockingValue = nullptr;
    AnimationValueInterfaceBase* mpTargetedTimeValue = nullptr;
    ChoreResource* mpCurrentResource = nullptr;
    Ptr<PlaybackController> mpCurrentResourceController;
    LinkedListBase<SyncValue, 0> mTimeSyncValues;
    LinkedListBase<SyncValue, 0> mContributionSyncValues;
    LinkedListBase<SyncValue, 0> mAdditiveSyncValues;
    // The resource controllers merged, in merge order.
    DCArray<Ptr<PlaybackController>> mResourceControllers;

private:
    void ClearSyncValues();
    float GroupContribution(AnimationValueInterfaceBase* value, int kind, bool& accepted);
    // Float views of control values handed out through the face; they live as long as this instance.
    mutable std::map<const AnimationValueInterfaceBase*, std::unique_ptr<ChoreControlCurve>> mCurves;
    String mCameraLayerName;
    Scene* mpCameraLayerScene = nullptr;
};

inline void PtrModifyRefCount(ChoreAgentInst*, int) {}

class ChoreInst : public ListNode<ChoreInst, 0> {
public:
    ChoreInst();
    ~ChoreInst();
    ChoreInst(const ChoreInst&) = delete;
    ChoreInst& operator=(const ChoreInst&) = delete;

    // From the engine heap: controllers delete what they own through the class description.
    static void* operator new(size_t size);
    static void operator delete(void* p);
    // The instance attached to a controller, or null.
    static ChoreInst* FindOn(PlaybackController* controller);

    void SetChore(const Handle<Chore>& chore);
    void SetController(Ptr<PlaybackController> controller);
    void Build(const Map<String, String>* remap);
    Ptr<ChoreAgentInst> BuildAgentInst(Ptr<ChoreAgent> choreAgent, Ptr<Agent> agent);
    Ptr<Chore> GetChore() const;
    Ptr<ChoreAgentInst> GetChoreAgentInst(Ptr<Agent> agent) const;
    Ptr<ChoreAgentInst> GetAgentInst(const String& agentName) const;
    String GetRemappedAgentName(const String& name) const;
    void Update();
    void Clear();
    void PlaybackCompleted(PlaybackController* controller);

    static void UpdateChoreInstances();

    static void InternalGetMetaClassDescription(MetaClassDescription* pDesc);

    HandleLock<Chore> mhChore;
    Ptr<PlaybackController> mpController;
    Map<String, String> mAgentNameMap;
    LinkedListBase<ChoreAgentInst, 0> mAgentInstList;

    static LinkedListBase<ChoreInst, 0> smChoreInstList;

private:
    bool mbListed = false;
};

// The add-to-chore-instance handlers of this folder: an animation's values join the agent
// instance, a chore's matching agent plays inside the outer chore.
MetaOpResult Animation_AddToChoreInst(void*, const MetaClassDescription*, const MetaMemberDescription*, void*);
MetaOpResult Chore_AddToChoreInst(void*, const MetaClassDescription*, const MetaMemberDescription*, void*);

ZQ_META_CLASS_NAME(ChoreAgentInst);
ZQ_META_CLASS_NAME(ChoreInst);
