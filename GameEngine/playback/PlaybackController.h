#pragma once
// PlaybackController: the clock and the weight of everything that plays (an animation on an
// agent, a chore and each of its resources, a sound, a voice line, a text reveal, an idle).
//
// A controller holds a time from 0 to its length, a time scale, a contribution (0 to 1), an
// additive mix and a mixing priority, loops or pauses, fades its contribution over time, and may
// follow a parent, from which it inherits activity, contribution and, on request, time. Every
// live controller sits in one global list (msPlaybackControllerList) that the frame advances
// once (UpdatePlaybackControllers), early in the frame.
//
// Lifetime: Ptr<PlaybackController> counts into mRefCount and never deletes. The per-frame update
// (and GarbageCollect) deletes every controller whose count is 0, whatever its state, and walks
// the list again while a pass deleted something, since a deleted controller releases the
// references it held on others (its parent, its callbacks' objects).
//
// What a controller drives it does not own: each mixer entry that blends a value under a
// controller registers itself (AddMixedValue), and the controller tells those entries about every
// change of its mixer contribution, additive mix and priority, and only about changes. All
// propagation (time to time-following children, contribution down the tree, the mixer entries)
// stops at once when a value does not change, so setting the same value every frame is free.
//
// The scene whose time scale applies is held on the top controller of a parent chain, through
// the PlaybackScene face the scenes implement (a weak reference: a scene that goes away simply
// stops scaling).
//
// Console lines: "Playback Controller has zero length!" (an advance below 0.0001 s of length;
// the controller ends and completes), "Bad time in PlaybackController" (a time that is not finite
// becomes 0), "Possibly leaked playback controller" (scripts released a controller that would
// play forever unattended; it is stopped and completed).
//
// Main thread only; no locks.

#include "core/Flags.h"
#include "core/containers/DCArrayNM.h"
#include "core/containers/LinkedListBase.h"
#include "core/memory/GPool.h"
#include "core/memory/ObjOwner.h"
#include "core/memory/Ptr.h"
#include "core/memory/WeakPtr.h"
#include "core/text/Symbol.h"
#include "meta/description/MetaClassNames.h"
#include "meta/ops/MetaOperation.h"
#include "meta/props/Callbacks.h"
#include "playback/PlaybackFaces.h"
#include "resources/cache/HandleObjectInfo.h"

#include <cmath>

class String;

class PlaybackController;
// Counts into mRefCount; never deletes.
void PtrModifyRefCount(PlaybackController* controller, int delta);

class PlaybackController : public ObjOwner, public ListNode<PlaybackController, 0> {
public:
    enum : int {
        ePlaybackNoPose = 0x1,
        ePlaybackDriven = 0x2,      // not advanced by the frame: its owner or parent sets its time
        ePlaybackStarted = 0x4,     // the next update clears it instead of advancing
        ePlaybackEnded = 0x8,       // the next update runs the end and the completion
        ePlaybackActivated = 0x10,  // switched on itself
        ePlaybackPaused = 0x20,
        ePlaybackLooping = 0x40,
        ePlaybackTimeParent = 0x80,  // the effective time is the parent's
        ePlaybackFadingIn = 0x100,
        ePlaybackFadingOut = 0x200,  // ends when its fade ends
        ePlaybackFading = 0x400,
        ePlaybackScriptLocked = 0x800,  // a script object refers to it
        ePlaybackCompleted = 0x1000,
        ePlaybackVoice = 0x2000,
        ePlaybackRealTime = 0x8000,  // advanced by the real frame time
        ePlaybackMusic = 0x10000,
        ePlaybackEndPause = 0x20000,  // pauses at its end instead of completing
        ePlaybackDrift = 0x40000,     // no leak line when scripts release it
        ePlaybackAmbient = 0x80000,
        ePlaybackResync = 0x100000,  // its time jumped or its scale changed
        ePlaybackDialogLine = 0x400000,
        ePlaybackPauseAtFadeEnd = 0x800000,
        ePlaybackActive = 0x1000000,  // effectively active: the top controller's own activity
        ePlaybackSkipped = 0x2000000,
    };

    enum FadeStyleT : int { eFadeLinear = 0, eFadeSmooth = 1 };

    PlaybackController();
    ~PlaybackController() override;
    PlaybackController(const PlaybackController&) = delete;
    PlaybackController& operator=(const PlaybackController&) = delete;

    ZQ_DECLARE_CLASS_GPOOL(PlaybackController)

    // --- naming and the mixer entries ---
    void SetName(const Symbol& name) { mName = name; }
    void SetName(const String& name);
    // A length that is not a finite number, or is negative, is none (0): such a controller has
    // only the time 0, and playing it completes it at once.
    void SetLength(float length) { mLength = std::isfinite(length) && length > 0.0f ? length : 0.0f; }
    float GetLength() const { return mLength; }
    void SetPriority(int priority);
    int GetPriority() const { return mPriority; }
    void SetAdditiveMix(float mix);
    float GetAdditiveMix() const { return mAdditiveMix; }
    void AddMixedValue(PlaybackMixedValue* entry);
    void RemoveMixedValue(PlaybackMixedValue* entry);
    // Links `watch` here (taking it from the controller it watched): it is told of every change
    // of the cached contribution until it is removed, or until this controller goes.
    void AddContributionWatch(PlaybackContributionWatch* watch);
    void RemoveContributionWatch(PlaybackContributionWatch* watch);
    void LockResource(Ptr<HandleObjectInfo> record);
    void UnlockLockedResources();

    // --- time ---
    void SetTime(float time);
    void SetTimePercent(float percent) { SetTime(percent * mLength); }
    float GetTime() const { return mCachedTime; }
    float GetTimeScale() const;
    void SetTimeScale(float scale) { mTimeScale = scale; }
    void SetTimeParent();
    void SetScene(PlaybackScene* scene);
    PlaybackScene* GetScene() const;

    // --- contribution ---
    void SetContribution(float contribution);
    float GetContribution() const { return mCachedContribution; }
    float GetMixerContribution() const { return mCachedMixerContribution; }
    void FadeTo(float time, float from, float to, bool pauseAtEnd, FadeStyleT style);
    void FadeIn(float time, FadeStyleT style);
    void FadeOut(float time, FadeStyleT style);
    static void Crossfade(Ptr<PlaybackController> out, Ptr<PlaybackController> in, float time, float target,
                          FadeStyleT style);

    // --- play state ---
    void Play();
    void Pause();
    void Stop();
    void Activated(bool active);
    void DoActivated(bool active);
    void DoPlaybackCompleted();
    void DoPlaybackEndAndComplete();
    bool GetPaused() const;
    bool TestFlag(int mask) const { return mFlags.Test(mask); }
    bool IsActive() const { return mFlags.Test(ePlaybackActive); }

    // --- hierarchy ---
    void SetParent(Ptr<PlaybackController> parent);
    void RemoveParent(PlaybackController* parent);
    Ptr<PlaybackController> GetTopParent();
    PlaybackController* GetParent() const { return mpParent; }
    // The methods a chore registers on its own controller for each child.
    void ParentActivate(PlaybackController* parent);
    void ParentPlaybackComplete(PlaybackController* parent);

    // --- the global list ---
    static void UpdatePlaybackControllers(float gameTime, float realTime);
    static void GarbageCollect();
    static void TerminateAll();
    // The resync flag on the top parent of every controller (the game loop resumed).
    static void SetTimeJumpAll();

    // ScriptLock (18), ScriptUnlock (19), GetName (24).
    static MetaOpResult MetaOperation_ScriptLock(void* pObj, const MetaClassDescription*, const MetaMemberDescription*,
                                                 void*);
    static MetaOpResult MetaOperation_ScriptUnlock(void* pObj, const MetaClassDescription*,
                                                   const MetaMemberDescription*, void*);
    static MetaOpResult MetaOperation_GetName(void* pObj, const MetaClassDescription*, const MetaMemberDescription*,
                                              void* pUserData);
    static void InternalGetMetaClassDescription(MetaClassDescription* pDesc);

    // --- fields, in their declared order ---
    float mCachedTime = 0.0f;

private:
    // Written by _SetCachedContribution alone, which tells the contribution watches.
    float mCachedContribution = 1.0f;

public:
    float mCachedMixerContribution = 0.0f;
    int mPriority = 0;
    Flags mFlags;
    Symbol mName;
    int mRefCount = 0;
    float mLength = 0.0f;
    float mTime = 0.0f;
    float mTimeScale = 1.0f;
    float mContribution = 1.0f;
    float mAdditiveMix = 1.0f;
    int mLoops = 0;
    float mFadeStartTime = 0.0f;
    float mFadeTime = 0.0f;
    float mFadeFrom = 0.0f;
    float mFadeTo = 0.0f;
    FadeStyleT mFadeStyle = eFadeLinear;
    DCArrayNM<Ptr<HandleObjectInfo>> mLockedResources;
    WeakPtr<PlaybackScene> mpScene;
    Ptr<PlaybackController> mpParent;
    Ptr<PlaybackController> mpFirstChild;
    Ptr<PlaybackController> mpNextSibling;
    // Called with the controller, by the controller's own operations only: every entry's method
    // takes a PlaybackController*, and calling a list directly would pass the controller itself
    // where the address of such a pointer is expected.
    Callbacks<PlaybackController*> mPlaybackEndCallbacks;
    Callbacks<PlaybackController*> mPlaybackCompletedCallbacks;
    Callbacks<PlaybackController*> mActivatedCallbacks;
    Callbacks<PlaybackController*> mFadeCompletedCallbacks;
    LinkedListBase<PlaybackMixedValue, 0> mMixedValues;
    LinkedListBase<PlaybackContributionWatch, 0> mContributionWatches;

    static LinkedListBase<PlaybackController, 0> msPlaybackControllerList;

private:
    void Advance(float gameTime, float realTime);
    void _SetCachedTime(float time);
    void _SetCachedContribution(float contribution, bool updateMixer);
    void _SetCachedMixerContribution(float contribution);
    void _SetCachedActive(bool active, bool force);
    // The effective contribution from mContribution and the parent's.
    void UpdateCachedContribution(bool updateMixer);
    void EndFade();
    static bool HandleInUpdate(PlaybackController* controller, float gameTime, float realTime);
};

ZQ_META_CLASS_NAME(PlaybackController);
