// Playback controllers: time, contribution, play state, fades, parent links and the global list.

#include "playback/PlaybackController.h"

#include "core/CoreValueTypesMeta.h"
#include "core/debug/ConsoleBase.h"
#include "core/text/String.h"
#include "meta/description/MetaClassDescription_Typed.h"
#include "scripting/ScriptManager.h"
#include "scripting/ScriptObject.h"

#include <cfloat>
#include <climits>
#include <cmath>
#include <vector>

// Playback controllers keep a time within a length, a contribution weight, play-state flags and
// fades, and pass cached time, contribution and active state down a parent/child tree. Every
// controller joins one global list when constructed and leaves it when destroyed. Each frame
// UpdatePlaybackControllers walks that list: HandleInUpdate consumes Started, turns Ended into end
// and completion callbacks, or calls Advance to move time and fades, and any controller whose
// count is zero is deleted. Contribution changes flow from SetContribution, FadeTo and Advance
// through _SetCachedContribution to watches, children and, while active, mixer entries. Callback
// lists run through RunCallbacks, which copes with entries removing one another.
ZQ_DEFINE_CLASS_GPOOL(PlaybackController);

// The list of every live controller: the constructor pushes onto it, the destructor removes from
// it, and UpdatePlaybackControllers, TerminateAll and SetTimeJumpAll walk it.
LinkedListBase<PlaybackController, 0> PlaybackController::msPlaybackControllerList;

// Null is ignored. The count is only adjusted here; a controller at zero is deleted later, by
// UpdatePlaybackControllers.
void PtrModifyRefCount(PlaybackController* controller, int delta)
{
    if (controller)
        controller->mRefCount += delta;
}

namespace {

// The smooth fade's curve: the Catmull-Rom segment through 0, 0, 1, 1 in the float steps the
// animated values' CatmullRomCurve<float> takes (coefficients -1, 1.5, 0.5, 0; u limited to
// [0, 1], NaN counting as 0).
float SmoothFadeStep(float u)
{
    // The negated test sends NaN as well as negatives to 0.
    if (!(u > 0.0f))
        u = 0.0f;
    else if (u > 1.0f)
        u = 1.0f;
    // Worked values: u = 0 gives 0, u = 0.25 gives 0.203125, u = 0.5 gives 0.5, u = 1 gives 1.
    return ((-1.0f * u + 1.5f) * u + 0.5f) * u + 0.0f;
}

// Calls every entry of a callback list with the controller. The entries are methods taking a
// PlaybackController*, so each is handed the address of that pointer. An entry may remove itself
// or others as it runs (a thread woken by the end of a play kills another thread waiting on the
// same controller, whose entry goes with it): the entries are taken first, and each is called only
// while the list still holds it.
bool IsListed(const Callbacks<PlaybackController*>& list, const FunctionBase* entry)
{
    // A linear walk of the list's links, done once for each entry after the first in RunCallbacks.
    for (const FunctionBase* callable = list.GetFirst(); callable; callable = callable->mpNext) {
        if (callable == entry)
            return true;
    }
    return false;
}

void RunCallbacks(const Callbacks<PlaybackController*>& list, PlaybackController* controller)
{
    // Entries added by a call during this run are not called in it: only the count taken here is
    // copied.
    const int count = list.GetNumCallbacks();
    if (count == 0)
        return;
    // Up to eight entries are copied onto the stack; a longer list uses the vector.
    constexpr int kInline = 8;
    FunctionBase* inlineEntries[kInline];
    std::vector<FunctionBase*> heapEntries;
    FunctionBase** entries = inlineEntries;
    if (count > kInline) {
        heapEntries.resize(size_t(count));
        entries = heapEntries.data();
    }
    int taken = 0;
    for (FunctionBase* callable = list.GetFirst(); callable && taken < count; callable = callable->mpNext)
        entries[taken++] = callable;
    for (int i = 0; i < taken; ++i) {
        // The first entry needs no check since nothing has run yet; each later one is skipped once
        // an earlier call has taken it off the list.
        if (i > 0 && !IsListed(list, entries[i]))
            continue;
        // A local copy, so each callee gets the address of a pointer it may change without
        // touching the caller's.
        PlaybackController* argument = controller;
        entries[i]->Call(&argument, nullptr);
    }
}

// A contribution limited to [0, 1]; NaN gives 0.
float ClampContribution(float v)
{
    // Examples: -0.1 gives 0, 0.4 stays 0.4, 1.3 gives 1.
    if (!(v > 0.0f))
        return 0.0f;
    return v > 1.0f ? 1.0f : v;
}

}  // namespace

PlaybackController::PlaybackController() { msPlaybackControllerList.push_back(this); }

PlaybackController::~PlaybackController()
{
    // Detaching first takes this controller off its parent's child chain and off the parent's
    // completion callbacks.
    if (mpParent)
        RemoveParent(mpParent);
    msPlaybackControllerList.remove(this);
    // Only a controller that the ScriptLock operation marked has a script object to detach.
    if (mFlags.Test(ePlaybackScriptLocked)) {
        // Clearing the script object's pointer runs the ScriptUnlock operation on this controller.
        if (Ptr<ScriptObject> object = ScriptManager::FindScriptObject(this)) {
            object->SetObjectPtr(nullptr, nullptr);
            object->SetTableToGarbageCollect(ScriptManager::GetState(), false);
        }
    }
    // Each lock taken by LockResource is given back once before the list empties.
    UnlockLockedResources();
    FreeOwnedObjects();
    // The head is read again each pass because RemoveContributionWatch unlinks it and clears its
    // mpWatched, so the watch's own StopWatching later finds nothing to undo.
    while (PlaybackContributionWatch* watch = mContributionWatches.mpHead)
        RemoveContributionWatch(watch);
    mFadeCompletedCallbacks.Clear();
    mActivatedCallbacks.Clear();
    mPlaybackCompletedCallbacks.Clear();
    mPlaybackEndCallbacks.Clear();
    // The tree links and scene are dropped last, after the callback lists that could reach them
    // are empty.
    mpNextSibling = nullptr;
    mpFirstChild = nullptr;
    mpParent = nullptr;
    mpScene = nullptr;
}

// --- naming and the mixer entries ------------------------------------------------------------

void PlaybackController::SetName(const String& name) { mName = Symbol(name); }

void PlaybackController::SetPriority(int priority)
{
    // An unchanged priority costs nothing; otherwise each mixer entry is told the old and new
    // value.
    if (priority == mPriority)
        return;
    const int old = mPriority;
    mPriority = priority;
    for (PlaybackMixedValue* entry = mMixedValues.mpHead; entry;) {
        // The next link is read before the call so an entry may unlink itself in UpdatePriority.
        PlaybackMixedValue* next = entry->mpNext;
        entry->UpdatePriority(old, priority);
        entry = next;
    }
}

void PlaybackController::SetAdditiveMix(float mix)
{
    // Exact float comparison; as with priority, each mixer entry gets old and new values.
    if (mix == mAdditiveMix)
        return;
    const float old = mAdditiveMix;
    mAdditiveMix = mix;
    for (PlaybackMixedValue* entry = mMixedValues.mpHead; entry;) {
        PlaybackMixedValue* next = entry->mpNext;
        entry->UpdateAdditiveMix(old, mix);
        entry = next;
    }
}

void PlaybackController::AddMixedValue(PlaybackMixedValue* entry)
{
    if (entry)
        mMixedValues.push_back(entry);
}

void PlaybackController::RemoveMixedValue(PlaybackMixedValue* entry)
{
    if (entry)
        mMixedValues.remove(entry);
}

void PlaybackController::AddContributionWatch(PlaybackContributionWatch* watch)
{
    // A watch follows at most one controller: StopWatching takes it off its previous one before it
    // is linked here.
    if (!watch || watch->mpWatched == this)
        return;
    watch->StopWatching();
    mContributionWatches.push_back(watch);
    watch->mpWatched = this;
}

void PlaybackController::RemoveContributionWatch(PlaybackContributionWatch* watch)
{
    // Only the controller the watch points at can remove it; any other call is ignored.
    if (!watch || watch->mpWatched != this)
        return;
    mContributionWatches.remove(watch);
    watch->mpWatched = nullptr;
}

void PlaybackContributionWatch::StopWatching()
{
    if (mpWatched)
        mpWatched->RemoveContributionWatch(this);
}

// Destroying a watch detaches it, so no controller's list keeps it afterwards.
PlaybackContributionWatch::~PlaybackContributionWatch() { StopWatching(); }

void PlaybackController::LockResource(Ptr<HandleObjectInfo> record)
{
    if (!record)
        return;
    // Each lock raises the record's count by one and keeps the record, so UnlockLockedResources
    // lowers it exactly once.
    record->ModifyLockCount(1);
    mLockedResources.Push_Back(record);
}

void PlaybackController::UnlockLockedResources()
{
    for (Ptr<HandleObjectInfo>& record : mLockedResources) {
        if (record)
            record->ModifyLockCount(-1);
    }
    // Emptied, so a second call unlocks nothing.
    mLockedResources.Clear();
}

// --- time ------------------------------------------------------------------------------------

void PlaybackController::SetTime(float time)
{
    // Worked values with length 2: looping 5 gives 1, not looping 5 gives 2, -0.5 gives 1.5 either
    // way, 2 stays 2; length 0 gives 0; NaN is logged and gives 0.
    float result = time;
    bool bad = !std::isfinite(time);
    // The negated test also treats a NaN length as no length.
    if (!bad && !(mLength > 0.0f)) {
        result = 0.0f;  // a controller of no length has no other time
    } else if (!bad) {
        if (time > mLength) {
            if (mFlags.Test(ePlaybackLooping)) {
                result = std::fmod(time, mLength);
                if (result < 0.0f)
                    result += mLength;
            } else {
                result = mLength;
            }
        } else if (time < 0.0f) {
            result = std::fmod(time, mLength);
            if (result < 0.0f)
                result += mLength;
        }
        // Keeps the wrapped result inside [0, length] after the float adds above.
        if (mLength > 0.0f) {
            if (result < 0.0f)
                result = 0.0f;
            else if (result > mLength)
                result = mLength;
        }
        bad = !std::isfinite(result);
    }
    mTime = result;
    if (bad) {
        ConsoleBase::Log(0) << "Bad time in PlaybackController\n";
        mTime = 0.0f;
    }
    // A time-parented controller's cached time comes from its parent, so its own SetTime leaves
    // it; otherwise the cached time follows mTime and goes down to each time-parented child, which
    // pass it further through _SetCachedTime.
    if (!mFlags.Test(ePlaybackTimeParent) && mTime != mCachedTime) {
        mCachedTime = mTime;
        for (PlaybackController* child = mpFirstChild; child; child = child->mpNextSibling) {
            if (child->mFlags.Test(ePlaybackTimeParent))
                child->_SetCachedTime(mTime);
        }
    }
}

float PlaybackController::GetTimeScale() const
{
    const PlaybackScene* scene = mpScene.Get();
    // Example: own scale 2 under a scene scale of 0.5 gives 1. Only this controller's own scene is
    // read here, while GetScene looks at the top of the tree.
    return scene ? mTimeScale * scene->GetPlaybackTimeScale() : mTimeScale;
}

void PlaybackController::SetTimeParent()
{
    // With a parent the cached time follows it at once; without one it stays as it is until
    // SetParent copies it.
    mFlags.Set(ePlaybackTimeParent);
    if (mpParent)
        _SetCachedTime(mpParent->mCachedTime);
}

void PlaybackController::SetScene(PlaybackScene* scene)
{
    Ptr<PlaybackController> top = GetTopParent();
    // The scene is stored only on the top of the tree; every controller below reaches it through
    // GetScene.
    top->mpScene = scene;
}

PlaybackScene* PlaybackController::GetScene() const
{
    const PlaybackController* top = this;
    while (top->mpParent)
        top = top->mpParent;
    return top->mpScene.Get();
}

void PlaybackController::_SetCachedTime(float time)
{
    // An unchanged time stops the recursion, so a subtree already in step is not walked.
    if (time == mCachedTime)
        return;
    mCachedTime = time;
    for (PlaybackController* child = mpFirstChild; child; child = child->mpNextSibling) {
        if (child->mFlags.Test(ePlaybackTimeParent))
            child->_SetCachedTime(time);
    }
}

// --- contribution ----------------------------------------------------------------------------

void PlaybackController::_SetCachedContribution(float contribution, bool updateMixer)
{
    // Exact comparison; an unchanged contribution also stops the walk to children.
    if (contribution == mCachedContribution)
        return;
    const float old = mCachedContribution;
    mCachedContribution = contribution;
    for (PlaybackContributionWatch* watch = mContributionWatches.mpHead; watch;) {
        PlaybackContributionWatch* next = watch->mpNext;
        watch->ContributionChanged(this, old, contribution);
        watch = next;
    }
    // Each child's cached contribution is its own times this one's: a parent at 0.5 and a child at
    // 0.8 give 0.4; a grandchild at 0.5 below that gives 0.2.
    for (PlaybackController* child = mpFirstChild; child; child = child->mpNextSibling)
        child->_SetCachedContribution(contribution * child->mContribution, updateMixer);
    // Mixer entries see the contribution only while active; _SetCachedActive keeps them at 0
    // otherwise.
    if (updateMixer && mFlags.Test(ePlaybackActive))
        _SetCachedMixerContribution(contribution);
}

void PlaybackController::_SetCachedMixerContribution(float contribution)
{
    if (contribution == mCachedMixerContribution)
        return;
    const float old = mCachedMixerContribution;
    mCachedMixerContribution = contribution;
    for (PlaybackMixedValue* entry = mMixedValues.mpHead; entry;) {
        PlaybackMixedValue* next = entry->mpNext;
        entry->UpdateContribution(old, contribution);
        entry = next;
    }
}

void PlaybackController::_SetCachedActive(bool active, bool force)
{
    // Force pushes the state through the subtree even when the flag already matches; SetParent and
    // RemoveParent use it to bring a moved subtree in step.
    if (!force && active == mFlags.Test(ePlaybackActive))
        return;
    mFlags.Set(ePlaybackActive, active);
    for (PlaybackController* child = mpFirstChild; child; child = child->mpNextSibling)
        child->_SetCachedActive(active, force);
    // Active passes the cached contribution to the mixer entries, inactive passes 0.
    _SetCachedMixerContribution(active ? mCachedContribution : 0.0f);
}

void PlaybackController::UpdateCachedContribution(bool updateMixer)
{
    // A root uses its own contribution; a child weighs its own by the parent's cached one.
    _SetCachedContribution(mpParent ? mContribution * mpParent->mCachedContribution : mContribution, updateMixer);
}

void PlaybackController::SetContribution(float contribution)
{
    mContribution = contribution;
    UpdateCachedContribution(true);
}

void PlaybackController::FadeTo(float time, float from, float to, bool pauseAtEnd, FadeStyleT style)
{
    // A real fade starts at the current cached time with the contribution set to from, and Advance
    // moves it towards to. Only ePlaybackFading is set; callers set FadingIn or FadingOut.
    if (from != to && time > 0.0f) {
        mFadeStartTime = mCachedTime;
        mFadeTime = time;
        mFadeFrom = from;
        mFadeTo = to;
        mFadeStyle = style;
        mContribution = from;
        UpdateCachedContribution(true);
        mFlags.Set(ePlaybackFading);
        if (pauseAtEnd)
            mFlags.Set(ePlaybackPauseAtFadeEnd);
    } else {
        // No change or no time: the contribution jumps to the target, all fade flags are cleared,
        // and pauseAtEnd pauses at once.
        mContribution = to;
        UpdateCachedContribution(true);
        mFlags.Clear(ePlaybackFadingIn | ePlaybackFadingOut | ePlaybackFading | ePlaybackPauseAtFadeEnd);
        if (pauseAtEnd)
            Pause();
    }
}

void PlaybackController::FadeOut(float time, FadeStyleT style)
{
    // A time or contribution that is not a number completes at once too: a fade that could never
    // end would leave the controller playing at nothing.
    if (!(mCachedContribution > 0.0f) || !(time > 0.0f)) {
        // Held so the callbacks below cannot have this controller deleted under them.
        Ptr<PlaybackController> self(this);
        mFlags.Clear(ePlaybackStarted | ePlaybackPaused);
        if (mFlags.Test(ePlaybackActive))
            DoActivated(false);
        DoPlaybackCompleted();
        return;
    }
    // FadingOut makes the end of the fade in Advance set ePlaybackEnded, which the next update
    // turns into end and completion callbacks.
    mFlags.Clear(ePlaybackPauseAtFadeEnd | ePlaybackFading | ePlaybackFadingIn);
    mFlags.Set(ePlaybackFadingOut);
    FadeTo(time, mCachedContribution, 0.0f, false, style);
}

void PlaybackController::FadeIn(float time, FadeStyleT style)
{
    if (time > 0.0f) {
        mFlags.Clear(ePlaybackPauseAtFadeEnd | ePlaybackFading | ePlaybackFadingOut);
        mFlags.Set(ePlaybackFadingIn);
        // Rises from 0 to the current cached contribution: a controller at 0.6 drops to 0 and
        // fades back up to 0.6. With no time there is no fade, but it still activates.
        FadeTo(time, 0.0f, mCachedContribution, false, style);
    }
    if (!mFlags.Test(ePlaybackActive))
        DoActivated(true);
    mFlags.Set(ePlaybackStarted);
    mFlags.Clear(ePlaybackPaused);
}

void PlaybackController::Crossfade(Ptr<PlaybackController> out, Ptr<PlaybackController> in, float time, float target,
                                   FadeStyleT style)
{
    // A target of -1, within 0.000001, means the outgoing controller's cached contribution, or 1
    // with none; an outgoing at 0.7 makes the incoming one fade to 0.7.
    if (target >= -1.000001f && target <= -0.999999f)
        target = out ? out->mCachedContribution : 1.0f;
    if (out)
        out->FadeOut(time, style);
    if (in)
        in->FadeTo(time, in->mCachedContribution, target, false, style);
}

void PlaybackController::EndFade()
{
    Ptr<PlaybackController> self(this);  // a callback may collect unreferenced controllers
    // The fade fields are zeroed only after the callbacks have run.
    RunCallbacks(mFadeCompletedCallbacks, this);
    mFadeStartTime = 0.0f;
    mFadeTime = 0.0f;
    mFadeFrom = 0.0f;
    mFadeTo = 0.0f;
}

// --- play state ------------------------------------------------------------------------------

void PlaybackController::Play()
{
    // Started is consumed by the next HandleInUpdate, so the frame after Play does not advance
    // time.
    if (!mFlags.Test(ePlaybackActive))
        DoActivated(true);
    mFlags.Set(ePlaybackStarted);
    mFlags.Clear(ePlaybackPaused);
}

void PlaybackController::Pause()
{
    if (!mFlags.Test(ePlaybackActive))
        DoActivated(true);
    // Paused stops Advance, and GetPaused reads this flag on the top of the tree.
    mFlags.Set(ePlaybackStarted | ePlaybackPaused);
}

void PlaybackController::Stop()
{
    // Stop deactivates without end or completion callbacks.
    mFlags.Clear(ePlaybackStarted | ePlaybackPaused);
    if (mFlags.Test(ePlaybackActive))
        DoActivated(false);
}

void PlaybackController::Activated(bool active)
{
    // Acts only when the requested state differs from the effective one.
    if (active == mFlags.Test(ePlaybackActive))
        return;
    DoActivated(active);
}

void PlaybackController::DoActivated(bool active)
{
    Ptr<PlaybackController> self(this);
    // ePlaybackActivated records this controller's own request; ePlaybackActive is the effective
    // state, which only a root sets here, while a child follows its parent through
    // _SetCachedActive.
    mFlags.Set(ePlaybackActivated, active);
    if (!mpParent)
        _SetCachedActive(active, false);
    RunCallbacks(mActivatedCallbacks, this);
}

void PlaybackController::DoPlaybackCompleted()
{
    Ptr<PlaybackController> self(this);
    // Deactivates first, then runs the callbacks, then marks completion; children detach through
    // the RemoveParent entries SetParent put on this list.
    if (mFlags.Test(ePlaybackActive))
        DoActivated(false);
    RunCallbacks(mPlaybackCompletedCallbacks, this);
    mFlags.Set(ePlaybackCompleted);
}

void PlaybackController::DoPlaybackEndAndComplete()
{
    Ptr<PlaybackController> self(this);
    // End callbacks always run before the completion ones.
    RunCallbacks(mPlaybackEndCallbacks, this);
    DoPlaybackCompleted();
}

bool PlaybackController::GetPaused() const
{
    // Pause is a property of the whole tree: only the top's flag counts.
    const PlaybackController* top = this;
    while (top->mpParent)
        top = top->mpParent;
    return top->mFlags.Test(ePlaybackPaused);
}

// --- hierarchy -------------------------------------------------------------------------------

void PlaybackController::SetParent(Ptr<PlaybackController> parent)
{
    // A controller has one parent; the old link goes before the new one is made.
    if (mpParent)
        RemoveParent(mpParent);
    mpParent = parent;
    if (!parent)
        return;
    // The parent's completion runs RemoveParent for this child, so a completed parent detaches its
    // children.
    parent->mPlaybackCompletedCallbacks.AddCallback(this, &PlaybackController::RemoveParent);
    // New children go to the head of the parent's chain.
    mpNextSibling = parent->mpFirstChild;
    parent->mpFirstChild = this;
    if (mFlags.Test(ePlaybackTimeParent))
        _SetCachedTime(parent->mCachedTime);
    // Contribution is brought in step without the mixer; the forced active update just after
    // pushes the mixer value.
    _SetCachedContribution(mContribution * parent->mCachedContribution, false);
    _SetCachedActive(parent->mFlags.Test(ePlaybackActive), true);
}

void PlaybackController::RemoveParent(PlaybackController* parent)
{
    // A pointer that is not the current parent is ignored.
    if (!parent || mpParent.Get() != parent)
        return;
    Ptr<PlaybackController> self(this);  // the callback being removed may hold the last count
    parent->mPlaybackCompletedCallbacks.RemoveCallback(this, &PlaybackController::RemoveParent);
    // The chain has only forward links, so a child that is not first is found by walking the
    // siblings.
    if (parent->mpFirstChild.Get() == this) {
        parent->mpFirstChild = mpNextSibling;
    } else {
        for (PlaybackController* child = parent->mpFirstChild; child; child = child->mpNextSibling) {
            if (child->mpNextSibling.Get() == this) {
                child->mpNextSibling = mpNextSibling;
                break;
            }
        }
    }
    mpParent = nullptr;
    mpNextSibling = nullptr;
    // Once detached, the controller goes back to its own time, its own contribution and its own
    // activation request.
    if (mFlags.Test(ePlaybackTimeParent))
        _SetCachedTime(mTime);
    _SetCachedContribution(mContribution, false);
    _SetCachedActive(mFlags.Test(ePlaybackActivated), true);
}

Ptr<PlaybackController> PlaybackController::GetTopParent()
{
    PlaybackController* top = this;
    // Walks up parent links until one has no parent.
    while (top->mpParent)
        top = top->mpParent;
    return Ptr<PlaybackController>(top);
}

void PlaybackController::ParentActivate(PlaybackController* parent)
{
    // Follows the parent's effective active state; null does nothing.
    if (parent)
        DoActivated(parent->mFlags.Test(ePlaybackActive));
}

void PlaybackController::ParentPlaybackComplete(PlaybackController*) { DoPlaybackCompleted(); }

// --- advancing -------------------------------------------------------------------------------

void PlaybackController::Advance(float gameTime, float realTime)
{
    // Only an activated controller that is neither paused nor driven moves.
    if (!mFlags.Test(ePlaybackActivated) || mFlags.Test(ePlaybackPaused | ePlaybackDriven))
        return;
    // A length that is not a number counts as none too: nothing could ever end it.
    if (!(mLength >= 0.0001f)) {
        // Length below 0.0001 or NaN is reported and ends and completes at once.
        ConsoleBase::Log(0) << "Playback Controller has zero length!\n";
        DoPlaybackEndAndComplete();
        return;
    }
    const PlaybackScene* scene = GetScene();
    const float sceneScale = scene ? scene->GetPlaybackTimeScale() : 1.0f;
    const float step = mFlags.Test(ePlaybackRealTime) ? realTime : gameTime;
    // Example: cached time 0.5, step 0.1, own scale 2, scene scale 1 gives 0.7.
    float t = mCachedTime + step * mTimeScale * sceneScale;

    if (mFlags.Test(ePlaybackFading)) {
        const float from = mFadeFrom;
        const float to = mFadeTo;
        float v;
        if (mFadeStyle == eFadeSmooth) {
            // Smooth: progress is elapsed time over fade time; fade start 1, fade time 2 and t = 2
            // give u = 0.5 and a contribution halfway from from to to.
            v = from + (to - from) * SmoothFadeStep((t - mFadeStartTime) / mFadeTime);
        } else {
            // A child steps its own contribution: its effective one carries the parent's weight.
            v = mContribution + (to - from) / mFadeTime * gameTime;
        }
        // The linear form steps the current contribution: from 1 to 0 over 2 seconds with a step
        // of 0.5 takes off 0.25 each frame.
        mContribution = ClampContribution(v);
        UpdateCachedContribution(true);
        // The end is judged on the controller's own contribution too: under a parent below 1 the
        // effective one would never reach a rising target.
        bool ended = false;
        // A rising fade ends once the own contribution reaches the target; pause-at-end then
        // pauses playback.
        if (to > from) {
            if (mContribution >= to) {
                ended = true;
                mFlags.Clear(ePlaybackFadingIn | ePlaybackFadingOut | ePlaybackFading);
                mContribution = to;
                UpdateCachedContribution(true);
                if (mFlags.Test(ePlaybackPauseAtFadeEnd)) {
                    mFlags.Clear(ePlaybackPauseAtFadeEnd);
                    if (!mFlags.Test(ePlaybackActive))
                        DoActivated(true);
                    mFlags.Set(ePlaybackPaused | ePlaybackStarted);
                }
            }
        } else if (to >= mContribution) {
            // A falling fade, or one with equal ends, finishes once the contribution is at or
            // below the target.
            ended = true;
            mContribution = to;
            UpdateCachedContribution(true);
            mFlags.Clear(ePlaybackFading);
            if (mFlags.Test(ePlaybackFadingOut)) {
                mFlags.Clear(ePlaybackFadingOut);
                mFlags.Set(ePlaybackEnded);
            } else if (mFlags.Test(ePlaybackPauseAtFadeEnd)) {
                if (!mFlags.Test(ePlaybackActive))
                    DoActivated(true);
                mFlags.Set(ePlaybackPaused | ePlaybackStarted);
            }
            mFlags.Clear(ePlaybackPauseAtFadeEnd);
        }
        if (ended)
            EndFade();
    }

    // A time inside [0, length] needs no wrapping or ending.
    if (t >= 0.0f && t <= mLength) {
        SetTime(t);
        return;
    }
    if (mFlags.Test(ePlaybackLooping)) {
        // Whole lengths at once: subtracting one length at a time never ends past 2^24 lengths.
        // A time that is not finite wraps to NaN, which SetTime reports.
        const double length = mLength;
        double wrapped = t;
        double loops = 0.0;  // whole lengths taken off (negative: added)
        if (mTimeScale > 0.0f) {
            if (t > mLength) {
                // Worked values with length 2: t = 5.5 gives 1.5 and 2 loops; t = 4 gives 2 and 1
                // loop.
                wrapped = std::fmod(double(t), length);
                if (wrapped == 0.0)
                    wrapped = length;  // a whole number of lengths stops at the end, not at 0
                loops = std::nearbyint((double(t) - wrapped) / length);
            }
        } else if (t < 0.0f) {
            // Playing backwards with length 2: t = -0.5 gives 1.5 and -1 loop, so one length is
            // added back.
            wrapped = std::fmod(double(t), length);
            if (wrapped < 0.0)
                wrapped += length;
            loops = -std::nearbyint((wrapped - double(t)) / length);
        }
        if (std::isfinite(loops)) {
            // A fade start of 1.5 moves to -0.5 when one length of 2 is taken off, so t minus the
            // start stays unchanged.
            mFadeStartTime = float(double(mFadeStartTime) - loops * length);  // a fade keeps its progress
            // The loop counter grows by whole lengths crossed either way, capped at INT_MAX.
            mLoops = int(std::fmin(double(mLoops) + std::fabs(loops), double(INT_MAX)));
        }
        SetTime(float(wrapped));
        return;
    }
    // Without looping, passing the end holds at the length, marks Ended and pauses when end-pause
    // is set; passing 0 holds at 0 and marks Ended.
    if (t > mLength) {
        SetTime(mLength);
        mFlags.Set(ePlaybackEnded);
        if (mFlags.Test(ePlaybackEndPause))
            mFlags.Set(ePlaybackPaused);
    } else if (t < 0.0f) {
        SetTime(0.0f);
        mFlags.Set(ePlaybackEnded);
    }
}

// --- the global list -------------------------------------------------------------------------

bool PlaybackController::HandleInUpdate(PlaybackController* controller, float gameTime, float realTime)
{
    const float step = controller->mFlags.Test(ePlaybackRealTime) ? realTime : gameTime;
    // A zero, negative or NaN step does nothing and returns false, which is what makes
    // GarbageCollect a pure collection.
    if (!(step > 0.0f))
        return false;
    // Each update does one thing: consume Started, handle Ended, or advance.
    if (controller->mFlags.Test(ePlaybackStarted)) {
        controller->mFlags.Clear(ePlaybackStarted);
    } else if (controller->mFlags.Test(ePlaybackEnded)) {
        RunCallbacks(controller->mPlaybackEndCallbacks, controller);
        controller->mFlags.Clear(ePlaybackEnded);
        // A paused controller that ended is deactivated and marked completed without the
        // completion callbacks.
        if (!controller->mFlags.Test(ePlaybackPaused)) {
            controller->DoPlaybackCompleted();
        } else {
            if (controller->mFlags.Test(ePlaybackActive))
                controller->DoActivated(false);
            controller->mFlags.Set(ePlaybackCompleted);
        }
    } else {
        controller->Advance(gameTime, realTime);
    }
    return true;
}

void PlaybackController::UpdatePlaybackControllers(float gameTime, float realTime)
{
    // The controller in hand and the next one are held while callbacks run: a callback that
    // collects unreferenced controllers (a nested GarbageCollect) must delete neither.
    bool firstPass = true;
    // Deleting a controller can drop other counts to zero, so passes repeat until one deletes
    // nothing; only the first pass updates.
    for (;;) {
        int deleted = 0;
        for (PlaybackController* controller = msPlaybackControllerList.mpHead; controller;) {
            Ptr<PlaybackController> next(controller->mpNext);
            if (firstPass) {
                Ptr<PlaybackController> held(controller);
                HandleInUpdate(controller, gameTime, realTime);
            }
            // Tested after held has gone, so only counts held elsewhere keep the controller.
            if (controller->mRefCount == 0) {
                delete controller;
                ++deleted;
            }
            controller = next.Get();
        }
        firstPass = false;
        if (deleted == 0)
            break;
    }
}

// Zero steps make HandleInUpdate return at once, leaving only the deletion passes.
void PlaybackController::GarbageCollect() { UpdatePlaybackControllers(0.0f, 0.0f); }

void PlaybackController::TerminateAll()
{
    for (PlaybackController* controller = msPlaybackControllerList.mpHead; controller;) {
        Ptr<PlaybackController> next(controller->mpNext);
        // Each controller gets its end and completion callbacks before the collection.
        controller->DoPlaybackEndAndComplete();
        controller = next.Get();
    }
    GarbageCollect();
}

void PlaybackController::SetTimeJumpAll()
{
    for (PlaybackController* controller : msPlaybackControllerList)
        controller->GetTopParent()->mFlags.Set(ePlaybackResync);
}

// --- description and meta operations --------------------------------------------------------

MetaOpResult PlaybackController::MetaOperation_ScriptLock(void* pObj, const MetaClassDescription*,
                                                          const MetaMemberDescription*, void*)
{
    if (pObj)
        static_cast<PlaybackController*>(pObj)->mFlags.Set(ePlaybackScriptLocked);
    return eMetaOp_Succeed;
}

MetaOpResult PlaybackController::MetaOperation_ScriptUnlock(void* pObj, const MetaClassDescription*,
                                                            const MetaMemberDescription*, void*)
{
    PlaybackController* controller = static_cast<PlaybackController*>(pObj);
    if (!controller)
        return eMetaOp_Succeed;
    Flags& flags = controller->mFlags;
    flags.Clear(ePlaybackScriptLocked);
    // A controller that is not completed, activated, paused or looping, neither fading out nor
    // drifting, is reported and completed when its script lets it go.
    if (!flags.Test(ePlaybackCompleted) && flags.Test(ePlaybackActivated) &&
        flags.Test(ePlaybackPaused | ePlaybackLooping) && !flags.Test(ePlaybackFadingOut) &&
        !flags.Test(ePlaybackDrift)) {
        ConsoleBase::Log(2) << "Possibly leaked playback controller\n";
        Ptr<PlaybackController> self(controller);
        flags.Clear(ePlaybackStarted | ePlaybackPaused);
        if (flags.Test(ePlaybackActive))
            controller->DoActivated(false);
        controller->DoPlaybackCompleted();
    }
    return eMetaOp_Succeed;
}

MetaOpResult PlaybackController::MetaOperation_GetName(void*, const MetaClassDescription*, const MetaMemberDescription*,
                                                       void* pUserData)
{
    if (String* name = static_cast<String*>(pUserData))
        *name = String("Controller");
    return eMetaOp_Succeed;
}

void PlaybackController::InternalGetMetaClassDescription(MetaClassDescription* pDesc)
{
    // Ten members are described; the three operations below are installed on the description.
    static MetaMemberDescription m[10];
    ZQ_META_MEMBER(pDesc, m[0], PlaybackController, mName, 0);
    ZQ_META_MEMBER(pDesc, m[1], PlaybackController, mRefCount, 0);
    ZQ_META_MEMBER(pDesc, m[2], PlaybackController, mLength, 0);
    ZQ_META_MEMBER(pDesc, m[3], PlaybackController, mTime, 0);
    ZQ_META_MEMBER(pDesc, m[4], PlaybackController, mTimeScale, 0);
    ZQ_META_MEMBER(pDesc, m[5], PlaybackController, mContribution, 0);
    ZQ_META_MEMBER(pDesc, m[6], PlaybackController, mAdditiveMix, 0);
    ZQ_META_MEMBER(pDesc, m[7], PlaybackController, mFlags, 0);
    ZQ_META_MEMBER(pDesc, m[8], PlaybackController, mLoops, 0);
    ZQ_META_MEMBER(pDesc, m[9], PlaybackController, mPriority, 0);
    static MetaOperationDescription sOps[3] = {
        {eMetaOpScriptLock, &MetaOperation_ScriptLock, nullptr},
        {eMetaOpScriptUnlock, &MetaOperation_ScriptUnlock, nullptr},
        {eMetaOpGetObjectName, &MetaOperation_GetName, nullptr},
    };
    for (MetaOperationDescription& op : sOps)
        pDesc->InstallSpecializedMetaOperation(&op);
}
