/*
 * Runs the chore and exchange dialog nodes. Each starts a PlaybackController for its chore on its
 * first update and then polls it on every running update until it completes. The shared base reads
 * up to two crossfade windows from the chore. It fades the new chore in over a controller that an
 * earlier node left waiting in the running instance's private property set. At its own outgoing
 * window it parks its controller there and finishes early. Update must call
 * CrossfadeOnInitialUpdate once, right after playback starts, and RunningUpdate on each later
 * update.
 */
#include "dialog/runtime/DlgNodeInstanceChorePlayer.h"

#include "animated_values/KeyframedValue.h"
#include "animation/Chore.h"
#include "core/debug/ConsoleBase.h"
#include "core/math/TRange.h"
#include "dialog/Dlg.h"
#include "dialog/DlgNodeChore.h"
#include "dialog/DlgNodeExchange.h"
#include "dialog/runtime/DlgContextVisitor.h"
#include "dialog/runtime/DlgManager.h"
#include "meta/description/MetaClassDescription_Typed.h"
#include "playback/PlaybackController.h"

#include <algorithm>
#include <cstring>

namespace {

// FindDialogChoreCrossfadeKeys looks this up on the first resource of the first ".scene" agent
// that carries it.
const Symbol kCrossfadeValue("Chore Crossfade");

// Names the running instance for the voice lines of the chore instance being made.
class ChoreOwnerScope {
public:
    // Sets the ID only when a manager exists. The destructor writes UID::msUninitUID rather than
    // any earlier value, so nested scopes would clear an outer scope's ID.
    explicit ChoreOwnerScope(int id)
    {
        if (DlgManager* manager = DlgManager::GetManager())
            manager->mChoreInstanceOwnerID = id;
    }
    ~ChoreOwnerScope()
    {
        if (DlgManager* manager = DlgManager::GetManager())
            manager->mChoreInstanceOwnerID = UID::msUninitUID;
    }
    // Copying is deleted so the reset happens once per scope.
    ChoreOwnerScope(const ChoreOwnerScope&) = delete;
    ChoreOwnerScope& operator=(const ChoreOwnerScope&) = delete;
};

// Compares bytes, so case matters: "a.SCENE" does not match. A name shorter than the suffix
// returns false.
bool EndsWithScene(const String& name)
{
    static constexpr char kSuffix[] = ".scene";
    // sizeof counts the terminating null, so the length is 6.
    constexpr size_t length = sizeof(kSuffix) - 1;
    return name.size() >= length && std::memcmp(name.c_str() + name.size() - length, kSuffix, length) == 0;
}

}  // namespace

// --- the chore player --------------------------------------------------------------------------------

void DlgNodeInstanceChorePlayer::CrossfadePending::InternalGetMetaClassDescription(MetaClassDescription* pDesc)
{
    pDesc->mClassFlags |= kMetaClass_EditorHide;
}

DlgNodeInstanceChorePlayer::DlgNodeInstanceChorePlayer(Ptr<DlgContext> context, const Handle<Dlg>& dlg,
                                                       WeakPtr<DlgNode> node)
    : DlgNodeInstance(context, dlg, node)
{
}

DlgNodeInstanceChorePlayer::~DlgNodeInstanceChorePlayer() = default;

void DlgNodeInstanceChorePlayer::Pause()
{
    if (mpController)
        mpController->Pause();
}

// Play is called only on a paused controller, so a resume without an earlier pause does nothing.
void DlgNodeInstanceChorePlayer::Resume()
{
    if (mpController && mpController->GetPaused())
        mpController->Play();
}

void DlgNodeInstanceChorePlayer::StopActivity()
{
    if (!mpController)
        return;
    if (mbControllerHandedOff) {
        // The waiting value keeps the chore playing.
        mpController = nullptr;
        return;
    }
    // A completed controller is not stopped again, so this path runs its end and completion at
    // most once.
    if (!mpController->TestFlag(PlaybackController::ePlaybackCompleted)) {
        mpController->Stop();
        mpController->DoPlaybackEndAndComplete();
    }
    // Stopping without a hand-off also stops any chore still waiting from an earlier node,
    // including one this node was fading over.
    ClearPendingCrossfade(Ptr<DlgContext>(this));
    mpController = nullptr;
}

// The crossfade step may already set the state to finished on a hand-off. A completed controller
// then goes through StopActivity, which only drops the reference when the controller was handed
// off.
int DlgNodeInstanceChorePlayer::RunningUpdate()
{
    CrossfadeInProgressUpdate();
    if (mpController && mpController->TestFlag(PlaybackController::ePlaybackCompleted)) {
        StopActivity();
        mState = eStateFinished;
    }
    return mState;
}

void DlgNodeInstanceChorePlayer::CrossfadeOnInitialUpdate()
{
    // The windows must be read first, because InitiateCrossfade uses the incoming flag and lengths
    // they set.
    PopulateChoreCrossfadeInfo(GetPlayerChore());
    InitiateCrossfade();
}

void DlgNodeInstanceChorePlayer::CrossfadeInProgressUpdate()
{
    // The incoming fade completes before a hand-off of the same update: completing it stops the
    // waiting chore, which after the hand-off would be this node's own.
    if (mpController && mCrossfadeEndTime > 0.0f && mCrossfadeEndTime <= mpController->GetTime())
        CrossfadeCompleted();
    // The test is >=, so a window opening at time 0 hands off on the first running update.
    if (mbHasOutgoingCrossfade && mpController && mpController->GetTime() >= mOutgoingCrossfadeStart) {
        InitiatePendingCrossfade();
        mState = eStateFinished;
    }
}

int DlgNodeInstanceChorePlayer::FindDialogChoreCrossfadeKeys(const Handle<Chore>& handle, TRange<float>& first,
                                                             TRange<float>& second)
{
    Chore* chore = handle.ObjectPointer();
    if (!chore)
        return 0;
    KeyframedValue<bool>* value = nullptr;
    // The search stops at the first ".scene" agent that has a resource of its name whose first
    // resource carries the value. Agents that fail any test are skipped.
    for (int i = 0; i < chore->GetNumAgents() && !value; ++i) {
        Ptr<ChoreAgent> agent = chore->GetAgent(i);
        if (!agent || !EndsWithScene(agent->GetAgentName()))
            continue;
        DArray<int> resources;
        if (!chore->FindResource(agent->GetAgentName(), resources) || resources.mSize == 0)
            continue;
        Ptr<ChoreResource> resource = chore->GetResource(resources[0]);
        if (resource)
            value = resource->GetKeyedControllValue<bool>(kCrossfadeValue);
    }
    if (!value)
        return 0;
    // Samples are walked in stored order. A true sample outside a window opens one at its time,
    // and a false sample inside closes it; repeats change nothing. Example:
    // (1,T),(1.5,T),(2,F),(5,T),(6,F) give first=[1,2], second=[5,6] and count 2. A window still
    // open at the end has its min written but is not counted.
    bool inside = false;
    int count = 0;
    TRange<float>* target = &first;
    for (const auto& sample : value->mSamples) {
        if (sample.mValue && !inside) {
            target->min = sample.mTime;
            inside = true;
        } else if (!sample.mValue && inside) {
            target->max = sample.mTime;
            ++count;
            if (count == 2)
                break;
            target = &second;
            inside = false;
        }
    }
    return count;
}

void DlgNodeInstanceChorePlayer::PopulateChoreCrossfadeInfo(const Handle<Chore>& chore)
{
    TRange<float> first;
    TRange<float> second;
    const int windows = FindDialogChoreCrossfadeKeys(chore, first, second);
    const bool pending = IsContextCurrentlyCrossfadingChore();
    // Both flags are reset on every call, so values from an earlier call never carry over.
    mbHasOutgoingCrossfade = false;
    mbHasIncomingCrossfade = false;
    // When a chore is waiting, the first window is this chore's incoming one and a second window
    // becomes its outgoing one. Example: [1,2],[5,6] give an incoming start of 1 and length of 1,
    // and an outgoing start of 5 and length of 1.
    if (pending) {
        // With no windows, the chore fades in from time 0 over the waiting chore's whole window
        // length and has no outgoing window.
        if (windows == 0) {
            const CrossfadePending* waiting = GetPendingCrossfade(Ptr<DlgContext>(this));
            mIncomingCrossfadeStart = 0.0f;
            mIncomingCrossfadeLength = waiting ? waiting->mLength : 0.0f;
            mbHasIncomingCrossfade = true;
            return;
        }
        mIncomingCrossfadeStart = first.min;
        mIncomingCrossfadeLength = first.max - first.min;
        mbHasIncomingCrossfade = true;
        if (windows == 2) {
            mOutgoingCrossfadeStart = second.min;
            mOutgoingCrossfadeLength = second.max - second.min;
            mbHasOutgoingCrossfade = true;
        }
        return;
    }
    // With nothing waiting, the first window is the outgoing one and any second window is ignored.
    if (windows >= 1) {
        mOutgoingCrossfadeStart = first.min;
        mOutgoingCrossfadeLength = first.max - first.min;
        mbHasOutgoingCrossfade = true;
    }
}

bool DlgNodeInstanceChorePlayer::IsContextCurrentlyCrossfadingChore()
{
    const CrossfadePending* waiting = GetPendingCrossfade(Ptr<DlgContext>(this));
    // This is false once ClearPendingCrossfade has nulled the entry's controller, even while the
    // key still exists.
    return waiting && waiting->mpController;
}

void DlgNodeInstanceChorePlayer::InitiateCrossfade()
{
    if (!mpController)
        return;
    const CrossfadePending* waiting = GetPendingCrossfade(Ptr<DlgContext>(this));
    if (!waiting || !waiting->mpController)
        return;
    PlaybackController* old = waiting->mpController.Get();
    PlaybackController* own = mpController.Get();
    // Raises this chore to one above the old chore unless it is already higher, saving the
    // original for CrossfadeCompleted. Example: own 5, old 7 gives own 8, saved 5.
    if (own->GetPriority() <= old->GetPriority()) {
        mbPriorityRaised = true;
        mSavedPriority = own->GetPriority();
        own->SetPriority(old->GetPriority() + 1);
    }
    // elapsed is how far the old chore is past its window's opening. Example: the waiting entry
    // has start 10 and length 2, the old time is 10.5, and the incoming window has start 1 and
    // length 1.5. Then elapsed is 0.5, the own time becomes 1.5, the fade is min(2,1.5)-0.5=1.0,
    // and the end time is 2.5.
    const float elapsed = old->GetTime() - waiting->mStartTime;
    const float start = mbHasIncomingCrossfade ? mIncomingCrossfadeStart : 0.0f;
    // If the old chore has not reached its window yet, this chore starts at its window start
    // instead.
    own->SetTime(elapsed < 0.0f ? start : start + elapsed);
    float fade = std::min(waiting->mLength, mIncomingCrossfadeLength) - std::max(elapsed, 0.0f);
    // These clamps keep the fade from running past the end of either chore.
    fade = std::min(fade, old->GetLength() - old->GetTime());
    fade = std::min(fade, own->GetLength() - own->GetTime());
    mCrossfadeEndTime = own->GetTime() + fade;
    own->FadeIn(fade, PlaybackController::eFadeLinear);
}

void DlgNodeInstanceChorePlayer::InitiatePendingCrossfade()
{
    Ptr<DlgContext> self(this);
    // Clearing first stops any chore already waiting, so at most one waits per context.
    ClearPendingCrossfade(self);
    PropertySet* props = GetPrivateProps();
    if (!mpController || !mbHasOutgoingCrossfade || !props)
        return;
    // The entry holds its own reference. mpController stays set here, and mbControllerHandedOff
    // makes StopActivity drop it without stopping it.
    CrossfadePending waiting;
    waiting.mpController = mpController;
    waiting.mStartTime = mOutgoingCrossfadeStart;
    waiting.mLength = mOutgoingCrossfadeLength;
    props->SetKeyValue(msKeyPendingCrossfade, waiting);
    mbControllerHandedOff = true;
}

void DlgNodeInstanceChorePlayer::CrossfadeCompleted()
{
    // Stops and removes the chore that was faded over, then restores the saved priority. Setting
    // the end time to -1 keeps CrossfadeInProgressUpdate from completing again.
    ClearPendingCrossfade(Ptr<DlgContext>(this));
    if (mbPriorityRaised && mpController) {
        mpController->SetPriority(mSavedPriority);
        mbPriorityRaised = false;
    }
    mCrossfadeEndTime = -1.0f;
}

DlgNodeInstanceChorePlayer::CrossfadePending* DlgNodeInstanceChorePlayer::GetPendingCrossfade(Ptr<DlgContext> context)
{
    PropertySet* props = context ? context->GetPrivateProps() : nullptr;
    return props ? props->GetKeyValue<CrossfadePending>(msKeyPendingCrossfade, false) : nullptr;
}

void DlgNodeInstanceChorePlayer::ClearPendingCrossfade(Ptr<DlgContext> context)
{
    PropertySet* props = context ? context->GetPrivateProps() : nullptr;
    if (!props || !props->ExistKey(msKeyPendingCrossfade, false))
        return;
    // The controller moves to a local and the entry is nulled, so
    // IsContextCurrentlyCrossfadingChore reads false during the callbacks. The local reference
    // keeps the controller alive after the key goes.
    Ptr<PlaybackController> controller;
    if (CrossfadePending* waiting = props->GetKeyValue<CrossfadePending>(msKeyPendingCrossfade, false)) {
        controller = waiting->mpController;
        waiting->mpController = nullptr;
    }
    // The key goes first: the controller's callbacks may look for a waiting chore again.
    props->RemoveKey(msKeyPendingCrossfade);
    if (controller) {
        controller->Stop();
        controller->DoPlaybackEndAndComplete();
    }
}

void DlgNodeInstanceChorePlayer::OnInstanceEnding(Ptr<DlgContext> context) { ClearPendingCrossfade(context); }

// --- the chore node ----------------------------------------------------------------------------------

DlgNodeInstanceChore::~DlgNodeInstanceChore() = default;

void DlgNodeInstanceChore::Accept(Ptr<DlgContextVisitor> visitor)
{
    if (visitor)
        visitor->VisitDlgNodeInstanceChore(Ptr<DlgNodeInstanceChore>(this));
}

Handle<Chore> DlgNodeInstanceChore::GetPlayerChore()
{
    Ptr<DlgNodeChore> node = GetDlgNodeAs<DlgNodeChore>();
    return node ? node->mChore : Handle<Chore>();
}

int DlgNodeInstanceChore::Update()
{
    // When BeginUpdate refuses or an evaluation finishes, the state is returned unchanged.
    if (!BeginUpdate())
        return mState;
    if (FinishEvaluation())
        return mState;
    // On the first update, the execution is counted and the state defaults to finished, so a
    // missing node, chore or controller completes the node at once.
    if (mState == eStateNotStarted) {
        Ptr<DlgNodeChore> node = GetDlgNodeAs<DlgNodeChore>();
        if (node)
            IncrementIDExecutionCount(node->GetID());
        mState = eStateFinished;
        Handle<Chore> handle = GetPlayerChore();
        Chore* chore = handle.ObjectPointer();
        if (!node || !chore)
            return mState;
        // A fade-in happens only when the chore's own flag asks for it; otherwise playback starts
        // directly.
        const float fadeIn = chore->mFlags.Test(Chore::eFadeInOut) ? Chore::GetChoreFadeTime() : 0.0f;
        {
            // The owner scope covers only making the controller and the chore instance.
            ChoreOwnerScope owner(miUniqueID);
            mpController = new PlaybackController();
            if (!mpController)
                return mState;
            chore->CreateInstance(node->mPriority, nullptr, mpController.Get());
        }
        mpController->mFlags.Set(PlaybackController::ePlaybackLooping, node->mLooping);
        if (fadeIn > 0.0f)
            mpController->FadeIn(fadeIn, PlaybackController::eFadeLinear);
        else
            mpController->Play();
        // This may call FadeIn again when a chore is waiting to be faded over.
        CrossfadeOnInitialUpdate();
        mState = eStateRunning;
        return mState;
    }
    if (mState == eStateRunning)
        return RunningUpdate();
    return mState;
}

// --- the exchange node -------------------------------------------------------------------------------

DlgNodeInstanceExchange::~DlgNodeInstanceExchange() = default;

void DlgNodeInstanceExchange::Accept(Ptr<DlgContextVisitor> visitor)
{
    if (visitor)
        visitor->VisitDlgNodeInstanceExchange(Ptr<DlgNodeInstanceExchange>(this));
}

Handle<Chore> DlgNodeInstanceExchange::GetPlayerChore()
{
    Ptr<DlgNodeExchange> node = GetDlgNodeAs<DlgNodeExchange>();
    return node ? node->mhChore : Handle<Chore>();
}

// Only an exchange with at least one line entry gets a chore. It is made through the meta class
// description's New and wrapped in a handle with an empty name.
Handle<Chore> DlgNodeInstanceExchange::BuildChore()
{
    Ptr<DlgNodeExchange> node = GetDlgNodeAs<DlgNodeExchange>();
    DCArray<int> lines;
    if (!node || node->GetEntryIDs(DlgNodeExchange::eLine, lines) == 0)
        return Handle<Chore>();
    auto* chore = static_cast<Chore*>(MetaClassDescription_Typed<Chore>::GetMetaClassDescription()->New());
    if (!chore)
        return Handle<Chore>();
    chore->SetLength(100.0f);
    chore->SetLength(-1.0f);
    Handle<Chore> handle(chore, String(), true);
    // The chore keeps its own handle until StopActivity resets it to an empty HandleBase.
    chore->SetHandle(handle);
    return handle;
}

int DlgNodeInstanceExchange::Update()
{
    if (!BeginUpdate())
        return mState;
    if (FinishEvaluation())
        return mState;
    if (mState == eStateNotStarted) {
        Ptr<DlgNodeExchange> node = GetDlgNodeAs<DlgNodeExchange>();
        if (node)
            IncrementIDExecutionCount(node->GetID());
        mState = eStateFinished;
        if (!node)
            return mState;
        // A loaded chore on the node plays at the dialog chore priority through the exchange agent
        // remap.
        if (Chore* chore = node->mhChore.ObjectPointer()) {
            ChoreOwnerScope owner(miUniqueID);
            mpController = new PlaybackController();
            if (mpController)
                chore->CreateInstance(DlgConstants::kDlgChorePriority, DlgNodeExchange::GetAgentRemap(),
                                      mpController.Get());
        } else {
            Handle<Chore> made = BuildChore();
            if (Chore* temporary = made.ObjectPointer()) {
                ChoreOwnerScope owner(miUniqueID);
                mpController = new PlaybackController();
                if (mpController) {
                    mpController->mFlags.Set(PlaybackController::ePlaybackDialogLine);
                    // Storing the chore under kGeneratedChoreName is what lets StopActivity find
                    // it again.
                    mpController->AddObjData(temporary, Symbol(kGeneratedChoreName));
                    temporary->CreateInstance(DlgConstants::kDlgChorePriority, nullptr, mpController.Get());
                    ConsoleBase::Log(0) << "Generating temp chore for Dialog Exchange Node \""
                                        << mhDlg.GetObjectName().c_str() << ": " << node->mName.GetToolString().c_str()
                                        << "\"\n";
                }
            }
        }
        if (!mpController)
            return mState;
        // Looping is always cleared for exchanges, whatever the chore set.
        mpController->mFlags.Clear(PlaybackController::ePlaybackLooping);
        mpController->Play();
        CrossfadeOnInitialUpdate();
        mState = eStateRunning;
        return mState;
    }
    if (mState == eStateRunning)
        return RunningUpdate();
    return mState;
}

void DlgNodeInstanceExchange::StopActivity()
{
    // This override has no hand-off check and does not clear a waiting chore. It sets resync
    // before stopping a controller that has not completed.
    if (!mpController)
        return;
    if (!mpController->TestFlag(PlaybackController::ePlaybackCompleted)) {
        mpController->mFlags.Set(PlaybackController::ePlaybackResync);
        mpController->Stop();
        mpController->DoPlaybackEndAndComplete();
    }
    // Only a generated chore is found under this name; its self-handle is reset before the
    // controller is dropped.
    if (Chore* chore = mpController->GetObjData<Chore>(Symbol(kGeneratedChoreName), false))
        chore->SetHandle(HandleBase());
    mpController = nullptr;
}
