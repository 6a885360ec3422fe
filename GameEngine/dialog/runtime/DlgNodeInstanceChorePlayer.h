#pragma once
// The runtime of the nodes that play chores: the chore node and the exchange node (the models:
// dialog/DlgNodeChore.h, dialog/DlgNodeExchange.h), over one base, DlgNodeInstanceChorePlayer,
// which owns the playing chore's controller, forwards pause and resume to it, stops it, and
// cross-fades the chores of consecutive nodes of one running dialog.
//
// Cross-fades: a chore marks its windows with a boolean keyed value "Chore Crossfade" on the chore
// resource named like its ".scene" agent (true inside a window). A chore that reaches its outgoing
// window finishes its node early and leaves its controller, still playing, in the running
// instance's private set under "chore crossfade pending". The next chore-playing node of that
// instance starts its chore inside its incoming window (or at 0 without one), as far in as the old
// chore is past its window's opening, fades it in over the rest of the shorter window at a priority
// above the old one, and when the fade is over stops the old chore and puts its own priority back.
// At most one chore waits per running instance: a newer one stops the older first. A waiting
// chore also stops when the next chore node stops without handing off, or when the instance ends.
//
// When one update both completes the incoming fade and reaches the outgoing window (windows that
// touch, or a long frame across both), the fade completes first and the hand-off follows, so a
// node never stops the chore it has just handed off.
//
// The exchange node plays its chore at 9900 through the exchange agent remap; without a chore that
// loads, a line-bearing exchange plays an empty generated chore ("Exchange-generated chore" on the
// controller, which completes at once). While either node makes its chore instance, the manager's
// mChoreInstanceOwnerID names the running instance, so voice lines tag their controllers with it.

#include "core/memory/Ptr.h"
#include "dialog/runtime/DlgNodeInstance.h"
#include "meta/description/MetaClassNames.h"
#include "resources/cache/Handle.h"

#include <cstdint>

class Chore;
class PlaybackController;
void PtrModifyRefCount(PlaybackController* controller, int delta);
template <class T>
class TRange;

class DlgNodeInstanceChorePlayer : public DlgNodeInstance {
public:
    // The chore left playing for the next chore node, in the running instance's private set.
    class CrossfadePending {
    public:
        static void InternalGetMetaClassDescription(MetaClassDescription* pDesc);

        Ptr<PlaybackController> mpController;  // the outgoing chore, kept alive here
        float mStartTime = 0.0f;               // its time when its window opened
        float mLength = 0.0f;                  // its window's length
    };

    static constexpr Symbol msKeyPendingCrossfade = Symbol::Constant("chore crossfade pending");

    DlgNodeInstanceChorePlayer(Ptr<DlgContext> context, const Handle<Dlg>& dlg, WeakPtr<DlgNode> node);
    // Lets go of the controller without stopping it.
    ~DlgNodeInstanceChorePlayer() override = 0;

    void Pause() override;
    void Resume() override;
    void StopActivity() override;
    // The chore the node plays; empty when the node is gone.
    virtual Handle<Chore> GetPlayerChore() = 0;

    // Once, right after the chore started: reads the windows and fades in over a waiting chore.
    void CrossfadeOnInitialUpdate();
    // Every later update: completes an incoming fade, then hands off at the outgoing window (the
    // state becomes 3).
    void CrossfadeInProgressUpdate();
    // The chore's windows (0, 1 or 2; a window still open at the last sample does not count).
    static int FindDialogChoreCrossfadeKeys(const Handle<Chore>& chore, TRange<float>& first, TRange<float>& second);
    void PopulateChoreCrossfadeInfo(const Handle<Chore>& chore);
    void InitiateCrossfade();
    void InitiatePendingCrossfade();
    void CrossfadeCompleted();
    // Whether a chore of this running instance waits to be faded over.
    bool IsContextCurrentlyCrossfadingChore();

    // Stops (with its end and completion) and removes the context's waiting chore.
    static void ClearPendingCrossfade(Ptr<DlgContext> context);
    // A running instance ends: its waiting chore stops.
    static void OnInstanceEnding(Ptr<DlgContext> context);
    // The waiting value of the context; null when there is none.
    static CrossfadePending* GetPendingCrossfade(Ptr<DlgContext> context);

    Ptr<PlaybackController> mpController;
    int mSavedPriority = -1;
    bool mbPriorityRaised = false;
    float mCrossfadeEndTime = -1.0f;  // controller time at which the incoming fade is over; <= 0: none
    bool mbControllerHandedOff = false;
    bool mbHasIncomingCrossfade = false;
    float mIncomingCrossfadeStart = 0.0f;
    float mIncomingCrossfadeLength = 0.0f;
    bool mbHasOutgoingCrossfade = false;
    float mOutgoingCrossfadeStart = 0.0f;
    float mOutgoingCrossfadeLength = 0.0f;

protected:
    // The running state's step: the cross-fade, then completion once the controller completed.
    int RunningUpdate();
};

class DlgNodeInstanceChore : public DlgNodeInstanceChorePlayer {
public:
    using DlgNodeInstanceChorePlayer::DlgNodeInstanceChorePlayer;
    ~DlgNodeInstanceChore() override;

    void Accept(Ptr<DlgContextVisitor> visitor) override;
    int Update() override;
    Handle<Chore> GetPlayerChore() override;
};

class DlgNodeInstanceExchange : public DlgNodeInstanceChorePlayer {
public:
    static constexpr const char* kGeneratedChoreName = "Exchange-generated chore";

    using DlgNodeInstanceChorePlayer::DlgNodeInstanceChorePlayer;
    ~DlgNodeInstanceExchange() override;

    void Accept(Ptr<DlgContextVisitor> visitor) override;
    int Update() override;
    void StopActivity() override;
    Handle<Chore> GetPlayerChore() override;
    // An empty chore under an in-memory handle for a node with line entries; else empty.
    Handle<Chore> BuildChore();
};

ZQ_META_CLASS_NAME_AS(DlgNodeInstanceChorePlayer::CrossfadePending, "DlgNodeInstanceChorePlayer::CrossfadePending");
