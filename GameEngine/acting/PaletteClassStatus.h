#pragma once
// The moods agents stand in at run time. A status is one agent in one palette class and group of a
// style guide, or in a manual idle (an animation or chore given directly). While it lives it plays
// the idle on the agent on a looping controller that fades in over the previous status's idle,
// writes the group's talking idle into the agent's "Talking Idle", and fades out when it is replaced
// or ended. Every agent has a list of statuses in ActingPaletteClass::msPaletteClassStatusMap,
// oldest first; the last one is the agent's active status.
//
//   Handle<StyleGuide> guide("hero.style");
//   ActingPaletteClass::AgentTransitionPaletteClass("hero", guide, guide->FindPaletteClass("Calm"), -1, -1);
//
// Each status is a Periodic and steps its own state machine once a frame:
//
//   1 pending -> 2 transitioning in (the idle fades in) -> 3 active (the previous status is told
//   to leave in 0.01 s) -> 4 transitioning out (the idle fades out) -> 5 finished
//
// A status that can play nothing goes from 1 straight to 3. Completion always runs the completion
// callbacks in state 3 and ends in 5; the monitor (a Periodic older than every status, so called
// after them) deletes finished statuses. A new status blends one priority above the one it
// replaces and drops back to that priority once the old one has completed.
//
// A status does not own its class: a palette class that dies deletes its statuses first
// (ActingStatusServices). Main thread only.

#include "acting/ActingPaletteClass.h"
#include "acting/StyleGuide.h"
#include "animation/AnimOrChore.h"
#include "core/thread/Periodic.h"
#include "meta/props/Callbacks.h"
#include "playback/PlaybackController.h"
#include "scene/SceneServices.h"

#include <cstddef>

// Plays `idle` (an animation or a chore) on the named agent at `priority`, fading in over `fadeIn`,
// looping; a guide given stays loaded while the controller lives. Null when nothing can play.
Ptr<PlaybackController> PlayLoopingIdle(const AnimOrChore& idle, int priority, const String& agentName,
                                        const Handle<StyleGuide>& guide, float fadeIn);

class ActingPaletteClass::PaletteClassStatus : public Periodic {
public:
    enum : int {
        eStatusPending = 1,
        eStatusTransitioningIn = 2,
        eStatusActive = 3,
        eStatusTransitioningOut = 4,
        eStatusFinished = 5,
    };
    enum : int { eKindClass = 1, eKindManual = 2 };

    PaletteClassStatus() = default;
    PaletteClassStatus(const PaletteClassStatus&) = delete;
    PaletteClassStatus& operator=(const PaletteClassStatus&) = delete;
    // Calls the completion callbacks, cleans up and releases everything it holds.
    ~PaletteClassStatus() override;

    static void* operator new(size_t size);
    static void operator delete(void* p);

    void PeriodicCall() override { Update(); }
    // One step of the state machine.
    void Update();
    // Starts the idle (pending statuses only).
    void TransitionIn();
    // Starts leaving over `time` seconds; -1 takes the group's time.
    void TransitionOut(float time);
    // Finishes leaving at once.
    void TransitionOutComplete();
    // Releases the controller and the links; finished.
    void CleanUp();
    // Registered on the previous status: it has completed.
    void PreviousPCSComplete(Ptr<PaletteClassStatus> previous);
    // One title's special case of the transition time; false (and 0) everywhere else.
    bool OverriddenTransitionTime(float& time) const;

    // The group of this status in its class, or null.
    ActingPaletteGroup* GetGroup() const;

    String mStatusAgentName;
    ActingPaletteClass* mpPaletteClass = nullptr;  // not owned; null for a manual status
    int mPaletteGroupID = -1;
    Ptr<PlaybackController> mpStatusController;
    PaletteClassStatus* mpPreviousStatus = nullptr;  // not owned
    int mDialogInstanceID = -1;
    int mState = eStatusPending;
    int mStatusPriority = kIdlePriority;
    Handle<StyleGuide> mhGuide;
    AnimOrChore mManualIdle;
    int mStatusKind = eKindClass;
    Callbacks<Ptr<PaletteClassStatus>> mCompletionCallbacks;
};

// Statuses are deleted by the sweep, by DeleteAllPaletteClassStatus and with their class, never
// through references.
inline void PtrModifyRefCount(ActingPaletteClass::PaletteClassStatus*, int) {}

// Sweeps finished statuses once a frame.
class ActingPaletteClass::PaletteClassMonitor : public Periodic {
public:
    void PeriodicCall() override { ActingPaletteClass::Update(); }

    static PaletteClassMonitor msMonitor;
};

// What acting answers at start-up: the statuses of a class that dies (below), and the end of the
// game world.
class PaletteClassStatusServices : public ActingStatusServices {
public:
    void DeletePaletteClassStatuses(ActingPaletteClass* paletteClass) override
    {
        ActingPaletteClass::DeletePaletteClassStatuses(paletteClass);
    }
};

class PaletteClassSceneServices : public SceneActingServices {
public:
    void ActingPaletteClassDeleteAllPaletteClassStatus() override { ActingPaletteClass::DeleteAllPaletteClassStatus(); }
};
