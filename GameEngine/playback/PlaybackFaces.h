#pragma once
// The faces through which a playback controller reaches what lies above it.
//
//   PlaybackMixedValue  a mixer entry blending a value under a controller: the controller keeps
//                       its entries in a list of its own and tells each about every change of
//                       its mixer contribution, additive mix and priority (after storing the new
//                       value). The animated values' mixer entries implement it.
//   PlaybackScene       a scene, as far as controllers care: its time scale. Scenes implement it;
//                       controllers hold one weakly, so a scene that goes away stops scaling.

#include "core/containers/LinkedListBase.h"
#include "core/memory/WeakPtr.h"

class PlaybackMixedValue : public ListNode<PlaybackMixedValue, 0> {
public:
    virtual void UpdateContribution(float oldContribution, float newContribution) = 0;
    virtual void UpdateAdditiveMix(float oldMix, float newMix) = 0;
    virtual void UpdatePriority(int oldPriority, int newPriority) = 0;

protected:
    PlaybackMixedValue() = default;
    ~PlaybackMixedValue() = default;
};

class PlaybackScene : public WeakPointerID {
public:
    virtual float GetPlaybackTimeScale() const = 0;
};
