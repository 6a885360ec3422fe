/*
 * Keeps, for each agent name, a list of palette class statuses. Each status plays one looping idle
 * (an animation or a chore) on the agent and cross-fades from the status before it. A new status
 * is appended behind the agent's active one, which is the last in the list. It then moves from
 * pending to transitioning in to active, and once fully in it tells its previous status to
 * transition out. A status that finishes fires its completion callbacks and cleans up to the
 * finished state, and the class-level Update deletes finished statuses from the lists. A new
 * status plays at its previous status's priority + 1 and takes over that priority when the
 * previous one completes.
 */
#include "acting/PaletteClassStatus.h"

#include "acting/Style.h"
#include "animation/AnimationManager.h"
#include "animation/Chore.h"
#include "core/debug/ConsoleBase.h"
#include "core/memory/MacHeap.h"
#include "engine/GameEngine.h"
#include "scene/ActorMapServices.h"
#include "scene/Agent.h"

#include <algorithm>
#include <cmath>

// Maps each agent name to its statuses, oldest first.
Map<String, ActingPaletteClass::StatusList> ActingPaletteClass::msPaletteClassStatusMap;
ActingPaletteClass::PaletteClassMonitor ActingPaletteClass::PaletteClassMonitor::msMonitor;

namespace {

typedef ActingPaletteClass::PaletteClassStatus Status;

const Symbol kTalkingIdleKey("Talking Idle");
constexpr float kEpsilon = 0.000001f;
// The floor on a fade-in, so a time of 0 still produces a short fade rather than none.
constexpr float kMinFadeTime = 0.00001f;
// The fade-out time given to a previous status once its successor is fully in.
constexpr float kLeaveTime = 0.01f;

// Treats -1 within 1e-6 as "not set". For example, -1.0000005 is unset, while -0.99 and 0 are real
// times.
bool IsUnset(float value) { return std::fabs(value + 1.0f) <= kEpsilon; }

// The override preference, or -1 (with the console line when it is set).
float TransitionOutOverride()
{
    const float time = Acting::GetPreference(Acting::kStyleIdleTransitionOutTimeOverrideKey, -1.0f);
    if (IsUnset(time))
        return -1.0f;
    ConsoleBase::Log(2) << "    Using the transition OUT override\n";
    return time;
}

// The agent's list, made when missing.
ActingPaletteClass::StatusList& ListOf(const String& agentName)
{
    // Looks the list up again after the insert so the returned reference points at the entry
    // stored in the map.
    ActingPaletteClass::StatusList* list = ActingPaletteClass::msPaletteClassStatusMap.ValueAtKey(agentName);
    if (!list) {
        ActingPaletteClass::msPaletteClassStatusMap.insert(agentName, ActingPaletteClass::StatusList());
        list = ActingPaletteClass::msPaletteClassStatusMap.ValueAtKey(agentName);
    }
    return *list;
}

// A new status behind `current` (the agent's active one, or null), appended to the agent's list.
Status* AppendStatus(const String& agentName, Status* current, int dialogID)
{
    // The new status is pushed onto the list before it is filled in. A finished current status is
    // not linked as the previous one, and the priority steps up from the previous status: a
    // previous priority of 5 gives 6, and no previous status gives kIdlePriority.
    Status* status = new Status();
    ListOf(agentName).Push_Back(Ptr<Status>(status));
    status->mStatusAgentName = agentName;
    status->mpPreviousStatus = current && current->mState != Status::eStatusFinished ? current : nullptr;
    status->mDialogInstanceID = dialogID;
    status->mState = Status::eStatusPending;
    status->mStatusPriority =
        status->mpPreviousStatus ? status->mpPreviousStatus->mStatusPriority + 1 : ActingPaletteClass::kIdlePriority;
    return status;
}

}  // namespace

// Returns a controller already playing, fading in linearly over fadeIn and looping, or null when
// nothing could play. An animation takes precedence over a chore and needs a found agent and
// manager. A chore plays even without the agent, but the default role is remapped only when the
// agent exists.
Ptr<PlaybackController> PlayLoopingIdle(const AnimOrChore& idle, int priority, const String& agentName,
                                        const Handle<StyleGuide>& guide, float fadeIn)
{
    // When a guide is given, locks its resource on each controller made here.
    auto lockGuide = [&guide](PlaybackController* controller) {
        if (!guide.IsEmpty())
            controller->LockResource(Ptr<HandleObjectInfo>(guide.GetHandleObjectInfo()));
    };
    Agent* agent = Agent::FindAgent(Symbol(agentName));
    if (idle.mhAnim.HasObject()) {
        if (!agent) {
            ConsoleBase::Log(0) << "Play"
                                << " Error, unable to find agent: " << agentName << "\n";
            return Ptr<PlaybackController>();
        }
        Animation* animation = idle.mhAnim.ObjectPointer();
        AnimationManager* manager = AnimationManager::GetManager(*agent, true);
        if (!animation || !manager)
            return Ptr<PlaybackController>();
        Ptr<PlaybackController> controller(new PlaybackController());
        lockGuide(controller.Get());
        controller->SetLength(animation->mLength);
        controller->SetPriority(priority);
        manager->ApplyAnimation(controller, Ptr<Animation>(animation), AnimationManager::eTargetAll);
        controller->SetName(idle.mhAnim.GetObjectName());
        controller->Play();
        controller->FadeIn(fadeIn, PlaybackController::eFadeLinear);
        controller->mFlags.Set(PlaybackController::ePlaybackLooping);
        return controller;
    }
    if (idle.mhChore.HasObject()) {
        Chore* chore = idle.mhChore.ObjectPointer();
        if (!chore)
            return Ptr<PlaybackController>();
        Map<String, String> remap;
        if (agent) {
            // Maps all three spellings of the default role to the agent, so the chore's default
            // role drives this agent.
            for (const char* role : {"default", "Default", "DEFAULT"})
                remap.insert(String(role), agentName);
        }
        Ptr<PlaybackController> controller(new PlaybackController());
        lockGuide(controller.Get());
        chore->CreateInstance(priority, &remap, controller.Get());
        controller->Play();
        controller->FadeIn(fadeIn, PlaybackController::eFadeLinear);
        controller->mFlags.Set(PlaybackController::ePlaybackLooping);
        return controller;
    }
    // Neither is there: a named idle that is missing says so (the agent stands without it).
    if (!idle.mhAnim.LogIfMissing(("Idle of " + agentName).c_str()))
        idle.mhChore.LogIfMissing(("Idle of " + agentName).c_str());
    return Ptr<PlaybackController>();
}

// --- the status ---------------------------------------------------------------------------------

void* Status::operator new(size_t size) { return MacHeap::Alloc(int(size)); }

void Status::operator delete(void* p) { MacHeap::Free(p); }

// Fires the completion callbacks first, so any later status waiting on this one (through
// PreviousPCSComplete) drops its pointer to it. CleanUp then unregisters this status from its own
// previous one.
Status::~PaletteClassStatus()
{
    mCompletionCallbacks(Ptr<PaletteClassStatus>(this));
    CleanUp();
    mCompletionCallbacks.Clear();
    mManualIdle.Clear();
    mhGuide.Clear();
    mpStatusController = nullptr;
}

ActingPaletteGroup* Status::GetGroup() const
{
    return mpPaletteClass ? mpPaletteClass->FindActingPaletteGroupByID(mPaletteGroupID) : nullptr;
}

void Status::Update()
{
    // A pending status starts its fade-in within this same update, so the checks below already see
    // the new state.
    if (mState == eStatusPending)
        TransitionIn();
    if (mState == eStatusTransitioningIn) {
        // A controller completed under the status (its agent went away) counts as fully in.
        if (!mpStatusController || mpStatusController->TestFlag(PlaybackController::ePlaybackCompleted) ||
            std::fabs(mpStatusController->GetContribution() - 1.0f) <= kEpsilon) {
            if (mpPreviousStatus)
                mpPreviousStatus->TransitionOut(kLeaveTime);
            mState = eStatusActive;
        }
    } else if (mState == eStatusTransitioningOut && mpStatusController) {
        // Likewise a completed controller counts as faded out.
        if (mpStatusController->TestFlag(PlaybackController::ePlaybackCompleted) ||
            std::fabs(mpStatusController->GetContribution()) <= kEpsilon)
            TransitionOutComplete();
    }
}

// Only a pending status starts. The fade-in time is chosen in this order: the transition-in
// override (only when there is no previous status), otherwise the group-to-group idle time. A
// game-specific override then replaces either, and the result is clamped to at least 0.00001.
void Status::TransitionIn()
{
    if (mState != eStatusPending)
        return;
    float time = -1.0f;
    bool haveTime = false;
    if (!mpPreviousStatus) {
        time = Acting::GetPreference(Acting::kStyleIdleTransitionInTimeOverrideKey, -1.0f);
        if (!IsUnset(time)) {
            ConsoleBase::Log(2) << "Using the transition in override\n";
            haveTime = true;
        }
    }
    if (!haveTime) {
        const ActingPaletteGroup* newGroup = GetGroup();
        const ActingPaletteGroup* oldGroup = mpPreviousStatus ? mpPreviousStatus->GetGroup() : nullptr;
        time = ActingPaletteClass::GetIdleTransitionTime(oldGroup, newGroup);
    }
    float overridden = 0.0f;
    if (OverriddenTransitionTime(overridden))
        time = overridden;
    if (mpPreviousStatus) {
        // Removing before adding keeps a single registration when a status is restarted and runs
        // this method again.
        mpPreviousStatus->mCompletionCallbacks.RemoveCallback(this, &PaletteClassStatus::PreviousPCSComplete);
        mpPreviousStatus->mCompletionCallbacks.AddCallback(this, &PaletteClassStatus::PreviousPCSComplete);
    }
    ActingPaletteGroup* group = GetGroup();
    time = std::max(time, kMinFadeTime);
    AnimOrChore idle;
    // A named manual idle takes precedence over the group's idle.
    if (!mManualIdle.GetName().empty())
        idle = mManualIdle;
    else if (group)
        idle = group->mIdle;
    mpStatusController = PlayLoopingIdle(idle, mStatusPriority, mStatusAgentName, mhGuide, time);
    if (mpStatusController)
        mState = eStatusTransitioningIn;
    // Publishes the group's talking idle on the agent, or an empty one when there is no group.
    if (Agent* agent = Agent::FindAgent(Symbol(mStatusAgentName))) {
        if (PropertySet* props = agent->GetRuntimeProperties())
            props->SetKeyValue<AnimOrChore>(kTalkingIdleKey, group ? group->mTalkingIdle : AnimOrChore());
    }
    // Starts the new idle at the same phase as the old one. For example, an old controller at time
    // 1.5 of length 3.0 starts the new one at 50%.
    if (mpStatusController && mpPreviousStatus && mpPreviousStatus->mpStatusController) {
        PlaybackController* previous = mpPreviousStatus->mpStatusController.Get();
        mpStatusController->SetTimePercent(previous->GetTime() / previous->GetLength());
    }
    // When nothing could play, the status becomes active at once and its previous status leaves,
    // so the chain still moves on.
    if (mState != eStatusTransitioningIn) {
        if (mpPreviousStatus)
            mpPreviousStatus->TransitionOut(kLeaveTime);
        mState = eStatusActive;
    }
}

// A status with no controller, or one that is neither fading in nor active, completes at once. A
// time of -1 takes the group's idle transition time toward no group. A positive time fades out
// linearly, and any other time stops the idle immediately and completes the status.
void Status::TransitionOut(float time)
{
    if (!mpStatusController || (mState != eStatusTransitioningIn && mState != eStatusActive)) {
        TransitionOutComplete();
        return;
    }
    if (IsUnset(time))
        time = ActingPaletteClass::GetIdleTransitionTime(GetGroup(), nullptr);
    if (time > 0.0f) {
        mpStatusController->FadeOut(time, PlaybackController::eFadeLinear);
        mState = eStatusTransitioningOut;
        return;
    }
    Ptr<PlaybackController> controller = mpStatusController;
    controller->Stop();
    controller->DoPlaybackCompleted();
    TransitionOutComplete();
}

// Also tells the previous status to leave, fires the completion callbacks, and then CleanUp leaves
// this status finished, ready for Update to delete it.
void Status::TransitionOutComplete()
{
    if (mpPreviousStatus)
        mpPreviousStatus->TransitionOut(kLeaveTime);
    mState = eStatusActive;
    mCompletionCallbacks(Ptr<PaletteClassStatus>(this));
    CleanUp();
}

// Unregisters from the previous status so its completion no longer calls into this one, then
// clears the links and marks the status finished.
void Status::CleanUp()
{
    if (mpPreviousStatus) {
        mpPreviousStatus->mCompletionCallbacks.RemoveCallback(this, &PaletteClassStatus::PreviousPCSComplete);
        mpPreviousStatus = nullptr;
    }
    mState = eStatusFinished;
    mpStatusController = nullptr;
    mpPaletteClass = nullptr;
}

// Inherits the finished predecessor's priority and reapplies it to the controller. For example, a
// previous status at 100 and this one at 101 leaves this one at 100, so the next status is built
// on it as 101.
void Status::PreviousPCSComplete(Ptr<PaletteClassStatus> previous)
{
    if (!previous)
        return;
    mStatusPriority = previous->mStatusPriority;
    if (mpStatusController)
        mpStatusController->SetPriority(mStatusPriority);
    previous->mCompletionCallbacks.RemoveCallback(this, &PaletteClassStatus::PreviousPCSComplete);
    mpPreviousStatus = nullptr;
}

// Applies only in one game and for one agent name. When both statuses have a class and exactly one
// of the two class names starts with "b", the fade time becomes 0.05; otherwise time stays 0 and
// false is returned.
bool Status::OverriddenTransitionTime(float& time) const
{
    time = 0.0f;
    const String gameName(GameEngine::mGameName);
    if (!gameName.StartsWith("TarnikPlossum1") || !mStatusAgentName.IsEquivalentTo("Plossum"))
        return false;
    if (!mpPaletteClass || !mpPreviousStatus || !mpPreviousStatus->mpPaletteClass)
        return false;
    const bool newB = mpPaletteClass->mName.StartsWith("b");
    const bool oldB = mpPreviousStatus->mpPaletteClass->mName.StartsWith("b");
    if (newB == oldB)
        return false;
    time = 0.05f;
    return true;
}

// --- the class-level operations -----------------------------------------------------------------

bool ActingPaletteClass::GetAgentActivePaletteClassStatus(const String& agentName, PaletteClassStatus** out)
{
    StatusList* list = msPaletteClassStatusMap.ValueAtKey(agentName);
    // The active status is the last one in the agent's list; an empty or missing list yields null.
    PaletteClassStatus* status = list && list->mSize > 0 ? (*list)[list->mSize - 1].Get() : nullptr;
    if (out)
        *out = status;
    return status != nullptr;
}

bool ActingPaletteClass::AgentTransitionPaletteClass(const String& agentName, Handle<StyleGuide>& guide,
                                                     Ptr<ActingPaletteClass> paletteClass, int groupID, int dialogID)
{
    PaletteClassStatus* current = nullptr;
    GetAgentActivePaletteClassStatus(agentName, &current);
    // A group id of -1 selects the class's default group, or stays -1 when the class has none.
    if (paletteClass && groupID == -1) {
        const ActingPaletteGroup* group = paletteClass->GetDefaultActingPaletteGroup();
        groupID = group ? group->miUniqueID : -1;
    }
    if (current && paletteClass && current->mStatusKind == PaletteClassStatus::eKindClass &&
        current->mpPaletteClass == paletteClass.Get() && current->mPaletteGroupID == groupID) {
        // The same class and group already fading in or active means there is nothing to do. A
        // matching status that is leaving or finished is put back to pending and started again.
        if (current->mState != PaletteClassStatus::eStatusTransitioningOut &&
            current->mState != PaletteClassStatus::eStatusFinished)
            return false;
        current->mState = PaletteClassStatus::eStatusPending;
        current->TransitionIn();
    }
    // A null class stops the active status, using the transition-out override or, failing that,
    // the group's time.
    if (!paletteClass) {
        if (current)
            current->TransitionOut(TransitionOutOverride());
        return true;
    }
    // An id that names no group of the class is taken as no group: nothing plays for it.
    const ActingPaletteGroup* group = paletteClass->FindActingPaletteGroupByID(groupID);
    PaletteClassStatus* status = AppendStatus(agentName, current, dialogID);
    status->mpPaletteClass = paletteClass.Get();
    status->mPaletteGroupID = group ? group->miUniqueID : -1;
    status->mhGuide = guide;
    status->mStatusKind = PaletteClassStatus::eKindClass;
    status->Update();
    return true;
}

bool ActingPaletteClass::AgentTransitionPaletteClassManual(const String& agentName, AnimOrChore idle, int dialogID)
{
    PaletteClassStatus* current = nullptr;
    GetAgentActivePaletteClassStatus(agentName, &current);
    if (current && current->mStatusKind == PaletteClassStatus::eKindManual && !current->mManualIdle.GetName().empty() &&
        bool(current->mManualIdle) != bool(idle))
        return false;
    // An idle with an empty name means "no manual idle": the active status is stopped, as for a
    // null class.
    if (idle.GetName().empty()) {
        if (current)
            current->TransitionOut(TransitionOutOverride());
        return true;
    }
    PaletteClassStatus* status = AppendStatus(agentName, current, dialogID);
    status->mpPaletteClass = nullptr;
    status->mPaletteGroupID = -1;
    status->mManualIdle = idle;
    status->mStatusKind = PaletteClassStatus::eKindManual;
    status->Update();
    return true;
}

// Ends every status belonging to the dialog, then clears the idle style properties on each agent
// that had one. The list key is mapped through the actor map to an agent name, and the finished
// statuses are deleted by the class-level Update at the end.
void ActingPaletteClass::TerminateActivePaletteClasses(int dialogID)
{
    DCArray<String> touched;
    for (auto& entry : msPaletteClassStatusMap) {
        bool matched = false;
        // By index: ending a status never changes the lists.
        for (int i = 0; i < entry.second.mSize; ++i) {
            PaletteClassStatus* status = entry.second[i].Get();
            if (status->mDialogInstanceID != dialogID)
                continue;
            matched = true;
            status->TransitionOut(-1.0f);
            status->TransitionOutComplete();
        }
        if (matched)
            touched.Push_Back(entry.first);
    }
    for (int i = 0; i < touched.mSize; ++i) {
        const String agentName = ActorMapServices::Get().GameActorToAgent(touched[i]);
        Agent* agent = agentName.empty() ? nullptr : Agent::FindAgent(Symbol(agentName));
        PropertySet* props = agent ? agent->GetRuntimeProperties() : nullptr;
        if (!props)
            continue;
        Style::SetAgentStyleIdlesOn(*props, false);
        props->SetKeyValue<String>(Style::styleIdleKey, String());
        props->SetKeyValue<String>(Style::styleGuideKey, String());
    }
    Update();
}

void ActingPaletteClass::Update()
{
    for (auto& entry : msPaletteClassStatusMap) {
        StatusList& list = entry.second;
        // The index advances only past statuses that are kept, since Remove shifts the later ones
        // down.
        for (int i = 0; i < list.mSize;) {
            PaletteClassStatus* status = list[i].Get();
            if (status->mState != PaletteClassStatus::eStatusFinished) {
                ++i;
                continue;
            }
            list.Remove(i);
            delete status;
        }
    }
}

void ActingPaletteClass::DeleteAllPaletteClassStatus()
{
    for (auto& entry : msPaletteClassStatusMap) {
        StatusList& list = entry.second;
        // Deletes every status whatever its state. Each is taken out of the list before it is
        // deleted, because its destructor still fires completion callbacks.
        while (list.mSize > 0) {
            PaletteClassStatus* status = list[0].Get();
            list.Remove(0);
            delete status;
        }
    }
}

void ActingPaletteClass::DeletePaletteClassStatuses(ActingPaletteClass* paletteClass)
{
    // A null class deletes nothing; otherwise only the statuses that point at this class are
    // removed and deleted.
    if (!paletteClass)
        return;
    for (auto& entry : msPaletteClassStatusMap) {
        StatusList& list = entry.second;
        for (int i = 0; i < list.mSize;) {
            PaletteClassStatus* status = list[i].Get();
            if (status->mpPaletteClass != paletteClass) {
                ++i;
                continue;
            }
            list.Remove(i);
            delete status;
        }
    }
}
