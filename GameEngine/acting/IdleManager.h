#pragma once
// The idle manager: idle chores (looping body language) played in numbered slots of named groups,
// with cross-fades between them.
//
// IdleManager::msIdleManager (made by the acting start-up step, deleted at shutdown) owns the
// groups by name; a group owns one IdleInstance per slot. An instance plays at most one current
// idle; newer idles fade in over it and older ones fade out:
//
//   Ptr<IdleGroup> group = IdleManager::msIdleManager->GetIdleGroup(Symbol("dlg 7"), true);
//   group->GetIdleInstance(IdleConstants::eSlotIdle1, true)
//       ->Play(hChore, IdleConstants::eTransitionDefault, IdleConstants::kTransitionTimeUnspecified);
//   ...
//   group->StopAllIdles(IdleConstants::eTransitionDefault, IdleConstants::kTransitionTimeUnspecified);
//
// Each new idle's chore plays at the instance's next priority (the base priority for its first,
// then base + 1, base + 2, ...); the newest fade-in to finish becomes current at the base priority
// and ends every other idle still fading in; a Play while fades run detaches the earlier fade-ins
// from becoming current. Styles 1 and times -1 take the slot's defaults (IdleSlotDefaults); a time
// of 0, given or taken from the defaults, makes the change immediate. A missing chore stops the
// slot instead.
//
// Once a frame the manager removes every group none of whose instances plays, so a group lives
// from its creation until the frame after its idles all finished: create and play in one go.
//
// An instance has callbacks exactly on the controllers it lists (fade completion, and completion
// of the controller itself): a controller that ends without finishing its fade (a fade-out from
// nothing, a chore stopped elsewhere) leaves its list when it completes. Clearing or deleting an
// instance ends everything it plays and takes its callbacks off.
//
// Groups and instances live on the engine heap and are owned by their containers: the Ptrs here do
// not count. Main thread only.

#include "acting/IdleSlotDefaults.h"
#include "core/containers/DCArray.h"
#include "core/containers/Map.h"
#include "core/memory/Ptr.h"
#include "core/text/String.h"
#include "core/text/Symbol.h"
#include "core/thread/Periodic.h"
#include "resources/cache/Handle.h"

#include <cstddef>

class Chore;
class IdleGroup;
class IdleInstance;
class PlaybackController;

// Owned by their containers.
inline void PtrModifyRefCount(IdleGroup*, int) {}
inline void PtrModifyRefCount(IdleInstance*, int) {}
void PtrModifyRefCount(PlaybackController* controller, int delta);

class IdleInstance {
public:
    static void* operator new(size_t size);
    static void operator delete(void* p);

    explicit IdleInstance(IdleConstants::SlotT slot);
    ~IdleInstance();
    IdleInstance(const IdleInstance&) = delete;
    IdleInstance& operator=(const IdleInstance&) = delete;

    void Play(const Handle<Chore>& chore, IdleConstants::TransitionStyleT style, float time);
    void Stop(IdleConstants::TransitionStyleT style, float time);
    // A current idle, or any idle fading in or out.
    bool IsPlaying() const;
    // Ends and releases every controller (current, fading out, fading in).
    void Clear();

    // Fade callbacks: a fade-in finished (or an immediate change), a fade-out finished.
    void TransitionInComplete(PlaybackController* controller);
    void TransitionOutComplete(PlaybackController* controller);
    // A listed controller completed: it leaves its list.
    void ControllerCompleted(PlaybackController* controller);

    // The slot's defaults, looked up afresh; the built-in ones where the slot has none.
    float GetDefaultTransitionInTime() const;
    float GetDefaultTransitionTime() const;
    float GetDefaultTransitionOutTime() const;
    IdleConstants::TransitionStyleT GetDefaultTransitionInStyle() const;
    IdleConstants::TransitionStyleT GetDefaultTransitionStyle() const;
    IdleConstants::TransitionStyleT GetDefaultTransitionOutStyle() const;
    int GetDefaultBasePriority() const;

    const IdleConstants::SlotT mSlot;
    Ptr<PlaybackController> mpController;
    DCArray<Ptr<PlaybackController>> mTransitionInControllers;   // oldest first
    DCArray<Ptr<PlaybackController>> mTransitionOutControllers;  // oldest first
    int mNextPriority;

private:
    // A new controller playing the chore at the next priority.
    Ptr<PlaybackController> StartChore(Chore& chore);
    // Takes this instance's callbacks off the controller.
    void Detach(PlaybackController* controller);
    // Detaches, stops, ends and completes the controller.
    void End(PlaybackController* controller);
    void WatchCompletion(PlaybackController* controller);
    void EndTransitionIns(const PlaybackController* except);
    void DetachTransitionInFades();
};

class IdleGroup {
public:
    static void* operator new(size_t size);
    static void operator delete(void* p);

    IdleGroup() = default;
    ~IdleGroup();
    IdleGroup(const IdleGroup&) = delete;
    IdleGroup& operator=(const IdleGroup&) = delete;

    Ptr<IdleInstance> FindIdleInstance(IdleConstants::SlotT slot) const;
    // Null when the slot has one already.
    Ptr<IdleInstance> CreateIdleInstance(IdleConstants::SlotT slot);
    // Found, else made (whatever the flag).
    Ptr<IdleInstance> GetIdleInstance(IdleConstants::SlotT slot, bool create);
    bool RemoveIdleInstance(IdleConstants::SlotT slot);
    void Clear();
    // Stop on every instance, in slot order.
    void StopAllIdles(IdleConstants::TransitionStyleT style, float time);
    int GetNumPlayingIdleInstances() const;

    Map<int, Ptr<IdleInstance>> mIdleInstances;
};

class IdleManager : public Periodic {
public:
    IdleManager() = default;
    ~IdleManager() override;
    IdleManager(const IdleManager&) = delete;
    IdleManager& operator=(const IdleManager&) = delete;

    Ptr<IdleGroup> FindIdleGroup(const Symbol& name) const;
    // Null when the name is taken.
    Ptr<IdleGroup> CreateIdleGroup(const Symbol& name);
    // Found, else made when `create` is set, else null.
    Ptr<IdleGroup> GetIdleGroup(const Symbol& name, bool create);
    bool RemoveIdleGroup(const Symbol& name);
    void Clear();
    // Removes every group in which nothing plays.
    void PeriodicCall() override;

    // The start-up and shutdown steps: make and delete msIdleManager.
    static void Initialize();
    static void Shutdown();

    Map<Symbol, Ptr<IdleGroup>> mIdleGroups;

    static IdleManager* msIdleManager;

    // The preference keys of the slot defaults.
    static const String msKeyIdleDefaultSlotDlgBackground;
    static const String msKeyIdleDefaultSlotDlgSlot1, msKeyIdleDefaultSlotDlgSlot2, msKeyIdleDefaultSlotDlgSlot3,
        msKeyIdleDefaultSlotDlgSlot4, msKeyIdleDefaultSlotDlgSlot5, msKeyIdleDefaultSlotDlgSlot6,
        msKeyIdleDefaultSlotDlgSlot7, msKeyIdleDefaultSlotDlgSlot8, msKeyIdleDefaultSlotDlgSlot9,
        msKeyIdleDefaultSlotDlgSlot10;
    static const String msKeyIdleDefaultSlotDlgSlotBase;  // "Idle Defaults: Idle Slot "; not used
};
