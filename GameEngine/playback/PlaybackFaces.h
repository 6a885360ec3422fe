#pragma once
// The faces through which a playback controller reaches what lies above it.
//
//   PlaybackMixedValue  a mixer entry blending a value under a controller: the controller keeps
//                       its entries in a list of its own and tells each about every change of
//                       its mixer contribution, additive mix and priority (after storing the new
//                       value). The animated values' mixer entries implement it.
//   PlaybackContributionWatch  something waiting on a controller's contribution (a silent sound
//                       kept off the frame's update): linked on one controller at a time, told of
//                       every change of the controller's cached contribution (after storing the
//                       new value), whether set on the controller or reaching it from a parent,
//                       until it is removed or the controller goes. Sleeping sounds implement it.
//   PlaybackScene       a scene, as far as controllers care: its time scale. Scenes implement it;
//                       controllers hold one weakly, so a scene that goes away stops scaling.
//   PlaybackChoreAgent  a chore's agent instance while one of its chore resources is merged, as a
//                       handler below the animation folder sees it (a sound's): the resource's
//                       own controller and its named control curves ("pan", "pitch") as floats.
//                       The animation folder's ChoreAgentInst implements it.
//
// The add-to-chore-instance operation (eMetaOpAddToChoreInst) always carries a PlaybackChoreAgent*
// as its argument, made by ToOperationArgument (RunAddToChoreInst does it). A handler recovers
// the face with FromOperationArgument; the animation folder's handlers turn it back into their
// ChoreAgentInst the same way. Passing the face, not the instance, keeps the argument meaningful
// whatever the order of ChoreAgentInst's bases.

#include "core/containers/LinkedListBase.h"
#include "core/memory/WeakPtr.h"
#include "meta/ops/MetaOperation.h"
#include "meta/ops/MetaOperationDefaults.h"

class PlaybackController;
class Symbol;

class PlaybackMixedValue : public ListNode<PlaybackMixedValue, 0> {
public:
    virtual void UpdateContribution(float oldContribution, float newContribution) = 0;
    virtual void UpdateAdditiveMix(float oldMix, float newMix) = 0;
    virtual void UpdatePriority(int oldPriority, int newPriority) = 0;

protected:
    PlaybackMixedValue() = default;
    ~PlaybackMixedValue() = default;
};

class PlaybackContributionWatch : public ListNode<PlaybackContributionWatch, 0> {
public:
    // May remove this watch (through the controller or StopWatching), no other.
    virtual void ContributionChanged(PlaybackController* controller, float oldContribution, float newContribution) = 0;
    PlaybackController* GetWatchedController() const { return mpWatched; }
    void StopWatching();

protected:
    PlaybackContributionWatch() = default;
    ~PlaybackContributionWatch();  // stops watching
    PlaybackContributionWatch(const PlaybackContributionWatch&) = delete;
    PlaybackContributionWatch& operator=(const PlaybackContributionWatch&) = delete;

private:
    friend class PlaybackController;
    PlaybackController* mpWatched = nullptr;
};

class PlaybackScene : public WeakPointerID {
public:
    virtual float GetPlaybackTimeScale() const = 0;
};

// A float curve of a chore resource's control animation. It lives as long as the chore resource
// (the chore stays loaded while an instance of it plays); holders own nothing of it.
class PlaybackControlCurve {
public:
    // The curve's value at `time` (seconds on the resource's controller); `current` when the
    // curve holds no keys.
    virtual float Evaluate(float time, float current) const = 0;

protected:
    PlaybackControlCurve() = default;
    ~PlaybackControlCurve() = default;
};

class PlaybackChoreAgent {
public:
    // The controller made for the resource being merged; null outside a merge.
    virtual PlaybackController* GetCurrentResourceController() const = 0;
    // The current resource's control value of that name as a float curve; null outside a merge
    // or when the resource has no such value.
    virtual const PlaybackControlCurve* GetCurrentControlCurve(const Symbol& name) const = 0;

    void* ToOperationArgument() { return this; }
    static PlaybackChoreAgent* FromOperationArgument(void* pUserData)
    {
        return static_cast<PlaybackChoreAgent*>(pUserData);
    }

protected:
    PlaybackChoreAgent() = default;
    ~PlaybackChoreAgent() = default;
};

// Runs the add-to-chore-instance operation on an object with the face as its argument; the
// default handler answers failure (the class adds nothing).
inline MetaOpResult RunAddToChoreInst(void* pObj, const MetaClassDescription* pClassDescription,
                                      PlaybackChoreAgent* pAgent)
{
    return PerformMetaOperation(pObj, pClassDescription, nullptr, eMetaOpAddToChoreInst,
                                Meta::MetaOperation_AddToChoreInst, pAgent->ToOperationArgument());
}
