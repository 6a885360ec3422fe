// The idle manager, its groups and the idle instances that cross-fade idle chores in a slot.

#include "acting/IdleManager.h"

#include "animation/Chore.h"
#include "core/debug/ConsoleBase.h"
#include "core/memory/MacHeap.h"
#include "playback/PlaybackController.h"

#include <cmath>
#include <vector>

// The one manager of the program: Initialize creates it when there is none, and Shutdown deletes
// it and sets this back to null.
IdleManager* IdleManager::msIdleManager = nullptr;

// Names of the idle slot default settings: one for the background slot and one for each of slots 1
// to 10.
const String IdleManager::msKeyIdleDefaultSlotDlgBackground("Idle Defaults: Background Slot");
const String IdleManager::msKeyIdleDefaultSlotDlgSlot1("Idle Defaults: Idle Slot 1");
const String IdleManager::msKeyIdleDefaultSlotDlgSlot2("Idle Defaults: Idle Slot 2");
const String IdleManager::msKeyIdleDefaultSlotDlgSlot3("Idle Defaults: Idle Slot 3");
const String IdleManager::msKeyIdleDefaultSlotDlgSlot4("Idle Defaults: Idle Slot 4");
const String IdleManager::msKeyIdleDefaultSlotDlgSlot5("Idle Defaults: Idle Slot 5");
const String IdleManager::msKeyIdleDefaultSlotDlgSlot6("Idle Defaults: Idle Slot 6");
const String IdleManager::msKeyIdleDefaultSlotDlgSlot7("Idle Defaults: Idle Slot 7");
const String IdleManager::msKeyIdleDefaultSlotDlgSlot8("Idle Defaults: Idle Slot 8");
const String IdleManager::msKeyIdleDefaultSlotDlgSlot9("Idle Defaults: Idle Slot 9");
const String IdleManager::msKeyIdleDefaultSlotDlgSlot10("Idle Defaults: Idle Slot 10");
// The text that the ten numbered slot names share before their number.
const String IdleManager::msKeyIdleDefaultSlotDlgSlotBase("Idle Defaults: Idle Slot ");

namespace {

typedef DCArray<Ptr<PlaybackController>> IdleControllerList;

// A time within a millionth of zero, of either sign, counts as zero; Play and Stop treat it as an
// immediate switch.
bool IsZeroTime(float time) { return std::fabs(time) <= 1e-6f; }

// Drops the first entry for `controller`; whether there was one.
bool RemoveFromIdleList(IdleControllerList& list, const PlaybackController* controller)
{
    for (int i = 0; i < list.mSize; ++i) {
        if (list[i].Get() == controller) {
            list.Remove(i);
            return true;
        }
    }
    return false;
}

// Empties `list` into a copy the caller walks: what it calls may change the list.
IdleControllerList TakeIdleList(IdleControllerList& list)
{
    IdleControllerList taken = list;
    list.Clear();
    return taken;
}

}  // namespace

// --- IdleInstance ------------------------------------------------------------------------------

void* IdleInstance::operator new(size_t size) { return MacHeap::Alloc(int(size)); }

// Instances are allocated on and freed from MacHeap.
void IdleInstance::operator delete(void* p) { MacHeap::Free(p); }

// The first chore started in the slot gets its base priority; later fade-ins count up from it (see
// StartChore).
IdleInstance::IdleInstance(IdleConstants::SlotT slot) : mSlot(slot), mNextPriority(GetDefaultBasePriority()) {}

// Clearing ends the current idle and every fading one, so no controller stays tied to a deleted
// instance.
IdleInstance::~IdleInstance() { Clear(); }

bool IdleInstance::IsPlaying() const
{
    // An instance counts as playing while it has a current idle or any controller still fading in
    // or out.
    return mpController || mTransitionInControllers.mSize > 0 || mTransitionOutControllers.mSize > 0;
}

// Removes only this instance's fade-end and completion callbacks; other listeners of the
// controller keep theirs.
void IdleInstance::Detach(PlaybackController* controller)
{
    controller->mFadeCompletedCallbacks.RemoveCallbacks(this);
    controller->mPlaybackCompletedCallbacks.RemoveCallbacks(this);
}

void IdleInstance::End(PlaybackController* controller)
{
    // The controller is detached first, so a completion reported by Stop or
    // DoPlaybackEndAndComplete no longer reaches this instance's handlers; the local Ptr holds it
    // through those calls.
    Ptr<PlaybackController> keep(controller);
    Detach(controller);
    controller->Stop();
    controller->DoPlaybackEndAndComplete();
}

// Lets a controller that finishes on its own be dropped from the current field and from both lists
// (ControllerCompleted).
void IdleInstance::WatchCompletion(PlaybackController* controller)
{
    controller->mPlaybackCompletedCallbacks.AddCallback(this, &IdleInstance::ControllerCompleted);
}

// Ends every fading-in controller except `except`. That one leaves the list too but keeps playing,
// which TransitionInComplete needs for the idle that becomes current.
void IdleInstance::EndTransitionIns(const PlaybackController* except)
{
    IdleControllerList fading = TakeIdleList(mTransitionInControllers);
    for (int i = 0; i < fading.mSize; ++i) {
        if (fading[i].Get() != except)
            End(fading[i]);
    }
}

// Only the fade-end callbacks go, so earlier fade-ins keep their list place and completion watch
// but can no longer become current.
void IdleInstance::DetachTransitionInFades()
{
    for (int i = 0; i < mTransitionInControllers.mSize; ++i)
        mTransitionInControllers[i]->mFadeCompletedCallbacks.RemoveCallbacks(this);
}

Ptr<PlaybackController> IdleInstance::StartChore(Chore& chore)
{
    Ptr<PlaybackController> controller(new PlaybackController());
    // Each chore gets the next priority, above the current idle. With a base of 10, the current
    // idle holds 10 and fade-ins started over it get 11, 12 and so on, so the newest lies on top.
    const int priority = mNextPriority++;
    chore.CreateInstance(priority, nullptr, controller.Get());
    return controller;
}

void IdleInstance::Play(const Handle<Chore>& hChore, IdleConstants::TransitionStyleT style, float time)
{
    // A handle with no object stops the slot with the same style and time; a handle whose object
    // cannot be loaded is logged first and then does the same.
    const bool exists = hChore.HasObject();
    Chore* chore = exists ? hChore.ObjectPointer() : nullptr;
    if (!chore) {
        if (exists)
            ConsoleBase::Log(0) << "Idle chore \"" << hChore.GetObjectName() << "\" could not be loaded\n";
        Stop(style, time);
        return;
    }
    const bool playing = IsPlaying();
    // An unset style takes the slot's cross-fade default while something plays, else its fade-in
    // default.
    if (style == IdleConstants::eTransitionDefault)
        style = playing ? GetDefaultTransitionStyle() : GetDefaultTransitionInStyle();
    // An explicit zero time switches at once, whatever style was asked for.
    if (IsZeroTime(time))
        style = IdleConstants::eTransitionImmediate;
    // An unset time takes the matching default, chosen between playing and not playing the same
    // way as the style.
    if (IdleConstants::IsUnspecifiedTime(time))
        time = playing ? GetDefaultTransitionTime() : GetDefaultTransitionInTime();
    // A default time of 0 is immediate too: a fade-in over nothing would start at full weight and
    // never report its end, so the idle would never become current.
    if (IsZeroTime(time))
        style = IdleConstants::eTransitionImmediate;

    // Earlier fade-ins no longer become current by themselves.
    DetachTransitionInFades();

    // Immediate: the chore starts at full weight and becomes current at once, which ends the
    // previous current idle and every fade-in.
    if (style == IdleConstants::eTransitionImmediate) {
        Ptr<PlaybackController> controller = StartChore(*chore);
        controller->Play();
        controller->mFlags.Set(PlaybackController::ePlaybackLooping);
        TransitionInComplete(controller);
        return;
    }
    // Styles other than linear and ease start nothing; the earlier fade-ins stay listed but
    // detached.
    if (style != IdleConstants::eTransitionLinear && style != IdleConstants::eTransitionEase)
        return;
    const PlaybackController::FadeStyleT fade =
        style == IdleConstants::eTransitionLinear ? PlaybackController::eFadeLinear : PlaybackController::eFadeSmooth;
    // Listed while it fades in. TransitionInComplete makes it current when the fade ends, or
    // ControllerCompleted drops it if playback ends first.
    Ptr<PlaybackController> controller = StartChore(*chore);
    mTransitionInControllers.Push_Back(controller);
    controller->mFadeCompletedCallbacks.AddCallback(this, &IdleInstance::TransitionInComplete);
    WatchCompletion(controller);
    controller->FadeIn(time, fade);
    controller->mFlags.Set(PlaybackController::ePlaybackLooping);
}

// Makes `controller` the current idle, whether its fade-in has just ended or Play started it
// immediately.
void IdleInstance::TransitionInComplete(PlaybackController* controller)
{
    Ptr<PlaybackController> keep(controller);
    Detach(controller);
    // The previous current idle leaves the field before it is ended.
    if (mpController && mpController.Get() != controller) {
        Ptr<PlaybackController> previous = mpController;
        mpController = nullptr;
        End(previous);
    }
    EndTransitionIns(controller);
    mpController = controller;
    WatchCompletion(controller);
    // Back to the base priority with the counter one above it, so the next fade-in again starts
    // over the current idle: with base 10, current 10 and next 11.
    const int base = GetDefaultBasePriority();
    controller->SetPriority(base);
    mNextPriority = base + 1;
}

void IdleInstance::Stop(IdleConstants::TransitionStyleT style, float time)
{
    // An unset style takes the slot's fade-out default; the immediate style means a stop time of
    // 0, whatever `time` says.
    if (style == IdleConstants::eTransitionDefault)
        style = GetDefaultTransitionOutStyle();
    float stopTime = 0.0f;
    if (style != IdleConstants::eTransitionImmediate)
        stopTime = IdleConstants::IsUnspecifiedTime(time) ? GetDefaultTransitionOutTime() : time;

    // Done before anything else, so no fade-in becomes current while the slot is stopping.
    DetachTransitionInFades();

    // A zero or negative stop time ends the current idle and all fade-ins at once.
    if (IsZeroTime(stopTime) || stopTime < 0.0f) {
        if (mpController) {
            Ptr<PlaybackController> current = mpController;
            mpController = nullptr;
            End(current);
        }
        EndTransitionIns(nullptr);
        return;  // fading-out idles go on
    }
    if (style != IdleConstants::eTransitionLinear && style != IdleConstants::eTransitionEase)
        return;  // fading-in idles stay listed
    const PlaybackController::FadeStyleT fade =
        style == IdleConstants::eTransitionLinear ? PlaybackController::eFadeLinear : PlaybackController::eFadeSmooth;
    // The current idle joins the fade-ins, so all of them leave in one pass and fade out over the
    // same time.
    if (mpController) {
        mTransitionInControllers.Push_Back(mpController);
        mpController = nullptr;
    }
    IdleControllerList leaving = TakeIdleList(mTransitionInControllers);
    for (int i = 0; i < leaving.mSize; ++i) {
        PlaybackController* controller = leaving[i];
        // Each loses its fade-in callback and completion watch first, then gets new ones for the
        // fade-out.
        Detach(controller);
        // Listed before the fade starts: a fade-out from nothing completes at once, without
        // reporting the fade's end, and takes it off the list again.
        mTransitionOutControllers.Push_Back(leaving[i]);
        controller->mFadeCompletedCallbacks.AddCallback(this, &IdleInstance::TransitionOutComplete);
        WatchCompletion(controller);
        controller->FadeOut(stopTime, fade);
    }
}

// A finished fade-out only stops being tracked here; nothing here stops the controller.
void IdleInstance::TransitionOutComplete(PlaybackController* controller)
{
    Ptr<PlaybackController> keep(controller);
    Detach(controller);
    RemoveFromIdleList(mTransitionOutControllers, controller);
}

// Whichever place holds the finished controller lets it go: the current field or either list.
void IdleInstance::ControllerCompleted(PlaybackController* controller)
{
    Ptr<PlaybackController> keep(controller);
    Detach(controller);
    if (mpController.Get() == controller)
        mpController = nullptr;
    RemoveFromIdleList(mTransitionInControllers, controller);
    RemoveFromIdleList(mTransitionOutControllers, controller);
}

// Ends the current idle, then every fade-out, then every fade-in; each leaves its field or list
// before it is ended.
void IdleInstance::Clear()
{
    if (mpController) {
        Ptr<PlaybackController> current = mpController;
        mpController = nullptr;
        End(current);
    }
    IdleControllerList out = TakeIdleList(mTransitionOutControllers);
    for (int i = 0; i < out.mSize; ++i)
        End(out[i]);
    EndTransitionIns(nullptr);
}

// Each default getter reads the slot's IdleSlotDefaults when it has some and the value there is
// set, else the shared constant: a slot whose fade-in time is unspecified uses
// kDefaultTransitionTime.
float IdleInstance::GetDefaultTransitionInTime() const
{
    const IdleSlotDefaults* defaults = IdleSlotDefaults::FindDefaults(mSlot);
    return defaults && defaults->mTransitionInDefault.mTransitionTime != IdleConstants::kTransitionTimeUnspecified
               ? defaults->mTransitionInDefault.mTransitionTime
               : IdleConstants::kDefaultTransitionTime;
}

float IdleInstance::GetDefaultTransitionTime() const
{
    const IdleSlotDefaults* defaults = IdleSlotDefaults::FindDefaults(mSlot);
    return defaults && defaults->mTransitionDefault.mTransitionTime != IdleConstants::kTransitionTimeUnspecified
               ? defaults->mTransitionDefault.mTransitionTime
               : IdleConstants::kDefaultTransitionTime;
}

float IdleInstance::GetDefaultTransitionOutTime() const
{
    const IdleSlotDefaults* defaults = IdleSlotDefaults::FindDefaults(mSlot);
    return defaults && defaults->mTransitionOutDefault.mTransitionTime != IdleConstants::kTransitionTimeUnspecified
               ? defaults->mTransitionOutDefault.mTransitionTime
               : IdleConstants::kDefaultTransitionTime;
}

IdleConstants::TransitionStyleT IdleInstance::GetDefaultTransitionInStyle() const
{
    const IdleSlotDefaults* defaults = IdleSlotDefaults::FindDefaults(mSlot);
    return defaults && defaults->mTransitionInDefault.mTransitionStyle != IdleConstants::eTransitionDefault
               ? defaults->mTransitionInDefault.mTransitionStyle
               : IdleConstants::kDefaultTransitionStyle;
}

IdleConstants::TransitionStyleT IdleInstance::GetDefaultTransitionStyle() const
{
    const IdleSlotDefaults* defaults = IdleSlotDefaults::FindDefaults(mSlot);
    return defaults && defaults->mTransitionDefault.mTransitionStyle != IdleConstants::eTransitionDefault
               ? defaults->mTransitionDefault.mTransitionStyle
               : IdleConstants::kDefaultTransitionStyle;
}

IdleConstants::TransitionStyleT IdleInstance::GetDefaultTransitionOutStyle() const
{
    const IdleSlotDefaults* defaults = IdleSlotDefaults::FindDefaults(mSlot);
    return defaults && defaults->mTransitionOutDefault.mTransitionStyle != IdleConstants::eTransitionDefault
               ? defaults->mTransitionOutDefault.mTransitionStyle
               : IdleConstants::kDefaultTransitionStyle;
}

// The priority the current idle is held at; fade-ins count up from it.
int IdleInstance::GetDefaultBasePriority() const
{
    const IdleSlotDefaults* defaults = IdleSlotDefaults::FindDefaults(mSlot);
    return defaults && defaults->mBasePriority != IdleConstants::kPriorityUnspecified
               ? defaults->mBasePriority
               : IdleConstants::kDefaultBasePriority;
}

// --- IdleGroup ---------------------------------------------------------------------------------

void* IdleGroup::operator new(size_t size) { return MacHeap::Alloc(int(size)); }

void IdleGroup::operator delete(void* p) { MacHeap::Free(p); }

IdleGroup::~IdleGroup() { Clear(); }

Ptr<IdleInstance> IdleGroup::FindIdleInstance(IdleConstants::SlotT slot) const
{
    // A null Ptr when the slot has no instance.
    const Ptr<IdleInstance>* found = mIdleInstances.ValueAtKey(slot);
    return found ? *found : Ptr<IdleInstance>();
}

Ptr<IdleInstance> IdleGroup::CreateIdleInstance(IdleConstants::SlotT slot)
{
    // Creates only for a free slot; a null Ptr when the slot already has an instance.
    if (mIdleInstances.ValueAtKey(slot))
        return Ptr<IdleInstance>();
    Ptr<IdleInstance> instance(new IdleInstance(slot));
    mIdleInstances.insert(slot, instance);
    return instance;
}

Ptr<IdleInstance> IdleGroup::GetIdleInstance(IdleConstants::SlotT slot, bool)
{
    // Finds the slot's instance or creates one.
    Ptr<IdleInstance> instance = FindIdleInstance(slot);
    return instance ? instance : CreateIdleInstance(slot);
}

bool IdleGroup::RemoveIdleInstance(IdleConstants::SlotT slot)
{
    Ptr<IdleInstance> instance = FindIdleInstance(slot);
    if (!instance)
        return false;
    // The map entry goes first, then the instance is deleted, which clears it and ends its
    // controllers.
    mIdleInstances.Erase(slot);
    delete instance.Get();
    return true;
}

void IdleGroup::Clear()
{
    // The slots are collected first because each removal erases from the map being walked.
    std::vector<int> slots;
    for (const auto& entry : mIdleInstances)
        slots.push_back(entry.first);
    for (int slot : slots)
        RemoveIdleInstance(slot);
}

void IdleGroup::StopAllIdles(IdleConstants::TransitionStyleT style, float time)
{
    // Every instance starts stopping with the same style and time; none is removed from the group.
    for (auto& entry : mIdleInstances)
        entry.second->Stop(style, time);
}

int IdleGroup::GetNumPlayingIdleInstances() const
{
    int playing = 0;
    for (const auto& entry : mIdleInstances) {
        if (entry.second->IsPlaying())
            ++playing;
    }
    return playing;
}

// --- IdleManager -------------------------------------------------------------------------------

IdleManager::~IdleManager() { Clear(); }

Ptr<IdleGroup> IdleManager::FindIdleGroup(const Symbol& name) const
{
    // A null Ptr when no group has that name.
    const Ptr<IdleGroup>* found = mIdleGroups.ValueAtKey(name);
    return found ? *found : Ptr<IdleGroup>();
}

Ptr<IdleGroup> IdleManager::CreateIdleGroup(const Symbol& name)
{
    // A null Ptr when a group of that name already exists.
    if (mIdleGroups.ValueAtKey(name))
        return Ptr<IdleGroup>();
    Ptr<IdleGroup> group(new IdleGroup());
    mIdleGroups.insert(name, group);
    return group;
}

Ptr<IdleGroup> IdleManager::GetIdleGroup(const Symbol& name, bool create)
{
    Ptr<IdleGroup> group = FindIdleGroup(name);
    // With `create` false, an unknown name gives a null Ptr.
    if (!group && create)
        group = CreateIdleGroup(name);
    return group;
}

bool IdleManager::RemoveIdleGroup(const Symbol& name)
{
    Ptr<IdleGroup> group = FindIdleGroup(name);
    if (!group)
        return false;
    mIdleGroups.Erase(name);
    // Deleting the group deletes all its instances and so ends their idles.
    delete group.Get();
    return true;
}

void IdleManager::Clear()
{
    std::vector<Symbol> names;
    for (const auto& entry : mIdleGroups)
        names.push_back(entry.first);
    for (const Symbol& name : names)
        RemoveIdleGroup(name);
}

void IdleManager::PeriodicCall()
{
    // Removes every group with no playing instance, including a group with no instances at all;
    // the names are collected first, as in Clear.
    std::vector<Symbol> idle;
    for (const auto& entry : mIdleGroups) {
        if (entry.second->GetNumPlayingIdleInstances() == 0)
            idle.push_back(entry.first);
    }
    for (const Symbol& name : idle)
        RemoveIdleGroup(name);
}

void IdleManager::Initialize()
{
    // Does nothing when a manager already exists.
    if (!msIdleManager)
        msIdleManager = new IdleManager();
}

void IdleManager::Shutdown()
{
    // Deleting the manager removes every group; a second call deletes nothing.
    delete msIdleManager;
    msIdleManager = nullptr;
}
