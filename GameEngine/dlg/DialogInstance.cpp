/*
 * Runs one conversation over a dialog resource, either as dialog-level instances keyed by dialog
 * name, of which only the one named by mActiveDialogName is updated, or as a single solo item
 * instance. RunDialog and RunSoloItem each refuse while the other kind is present. PeriodicUpdate
 * ticks the active one inside a DialogCallScope and, once it ends, releases it and calls
 * ExitDialog, which hands this instance's id to every exit callback. Choice queries forward to the
 * active dialog's current branch. Background chores are kept by name with a priority stack: each
 * add pushes a priority and each remove pops one, and the chore stops only when its stack empties.
 */
#include "dlg/DialogInstance.h"

#include "acting/ActingPaletteClass.h"
#include "animation/Chore.h"
#include "core/debug/ConsoleBase.h"
#include "dlg/DialogBranchInstance.h"
#include "dlg/DialogDialogInstance.h"
#include "dlg/DialogItemInstance.h"
#include "dlg/DialogManager.h"
#include "dlg/DialogResource.h"
#include "meta/description/MetaClassDescription_Typed.h"
#include "playback/PlaybackController.h"
#include "render/textures/ZqTexture.h"

void DialogInstance::BGChoreState::InternalGetMetaClassDescription(MetaClassDescription* pDesc)
{
    // The controller pointer has no description of its own: only the stack is described.
    static MetaMemberDescription m[1];
    ZQ_META_MEMBER(pDesc, m[0], BGChoreState, mPriorityStack, 0);
}

DialogInstance::DialogInstance(const Handle<DialogResource>& resource, const Function1<int>& inputCallback)
    : mInputCallback(inputCallback)
{
    mhDialogResource = resource;
}

DialogInstance::~DialogInstance()
{
    // Teardown order: acting palettes for this id end first, then the background chores fade or
    // end, then the dialog instances are released, and the solo instance goes last.
    ActingPaletteClass::TerminateActivePaletteClasses(mInstanceID.mID);
    RemoveAllPlayingBGChores();
    ClearDialogs();
    DialogItemInstance* solo = mpSoloInstance;
    // The member is cleared before the release, so it never points at an instance that is being
    // released.
    mpSoloInstance = nullptr;
    DialogRelease(solo);
}

DialogResource* DialogInstance::GetResource() const
{
    // ObjectPointer is reached through a const_cast because this method is const.
    return const_cast<HandleLock<DialogResource>&>(mhDialogResource).ObjectPointer();
}

int DialogInstance::OwnID() const
{
    // -1 when there is no manager or the manager does not hold this instance.
    const int held = DialogManager::msDialogManager ? DialogManager::msDialogManager->GetInstanceID(this) : -1;
    // A request dropped before it started is no longer held: its own id still names it.
    return held != -1 ? held : mInstanceID.mID;
}

void DialogInstance::RunDialog(const String& dialog, const String& branch)
{
    // A solo item and interactive dialogs never run on the same instance.
    if (mpSoloInstance) {
        ConsoleBase::Log(0, DialogBase::kConsoleCategory)
            << "Error, attempted to run a dialog on a dialog instance already running a solo item\n";
        return;
    }
    // Without a resource the conversation ends at once, and the exit callbacks run.
    if (!GetResource()) {
        ExitDialog();
        return;
    }
    mActiveDialogName = dialog;
    DialogDialogInstance* const* found = mDlgDlgInstances.ValueAtKey(dialog);
    // An existing instance resumes with its branch stack unchanged; `branch` is used only when a
    // new instance is made.
    DialogDialogInstance* instance = found ? *found : InsertNewDlgDlgInstance(dialog, branch);
    if (!instance) {
        // The resource has no such dialog: the conversation ends.
        ExitDialog();
        return;
    }
    instance->Run();
}

void DialogInstance::RunSoloItem(const String& name)
{
    // A solo item and interactive dialogs never run on the same instance.
    if (!mDlgDlgInstances.empty()) {
        ConsoleBase::Log(0, DialogBase::kConsoleCategory)
            << "Error, attempted to run a solo item on a dialog instance already running an interactive dialog\n";
        return;
    }
    DialogResource* resource = GetResource();
    if (!resource) {
        ExitDialog();
        return;
    }
    Ptr<DialogItem> item = resource->GetSoloItem(name, true);
    if (!item) {
        ExitDialog();
        return;
    }
    // Any earlier solo instance is released before the new one replaces it.
    DialogRelease(mpSoloInstance);
    mpSoloInstance = new DialogItemInstance(item, String(), OwnID(), DialogItemInstance::kBGPrioritySolo);
    DialogItemInstance* solo = mpSoloInstance;
    DialogCallScope<DialogItemInstance> scope(solo);
    solo->Run();
}

void DialogInstance::PeriodicUpdate()
{
    // Only the dialog named as active is updated; the others keep their stacks and wait.
    if (DialogDialogInstance* active = GetActiveDlgDlgInstance()) {
        bool exited = false;
        {
            DialogCallScope<DialogDialogInstance> scope(active);
            active->PeriodicUpdate();
            // HasExited is read only when the instance was not released during its own update.
            exited = !active->mCalls.IsReleased() && active->HasExited();
        }
        if (exited) {
            // Runs after the scope has closed: every dialog instance is released, then the exit
            // callbacks run.
            ClearDialogs();
            ExitDialog();
        }
    }
    if (DialogItemInstance* solo = mpSoloInstance) {
        bool finished = false;
        {
            DialogCallScope<DialogItemInstance> scope(solo);
            solo->PeriodicUpdate();
            String jump;
            // The jump target is not used for a solo item.
            finished = !solo->mCalls.IsReleased() && solo->IsFinished(jump);
        }
        // The release happens only when the same solo instance is still held, so a solo instance
        // put in place during the update is kept.
        if (finished && mpSoloInstance == solo) {
            mpSoloInstance = nullptr;
            DialogRelease(solo);
            ExitDialog();
        }
    }
}

// Takes `entry` out of `list` without deleting it.
static void DetachCallback(Callbacks<int>& list, FunctionBase* entry)
{
    // The flags are saved and the not-owned bit is set so the removal does not delete the entry;
    // the saved flags are then restored.
    const uint16_t flags = entry->mFlags;
    entry->mFlags |= FunctionBase::kNotOwnedByList;
    list.RemoveCallback(entry);
    entry->mFlags = flags;
}

void DialogInstance::ExitDialog()
{
    // The callbacks move to a list of this exit: a woken thread runs at once and may kill another
    // waiter, whose removal then reaches that list rather than an entry the walk still holds.
    Ending ending;
    while (FunctionBase* entry = mExitCallbacks.GetFirst()) {
        DetachCallback(mExitCallbacks, entry);
        ending.mCallbacks.AddCallback(entry);
    }
    // Exits nest through mpEnding: an exit started from inside a callback pushes its own Ending
    // and restores this one when it is done.
    ending.mpOuter = mpEnding;
    mpEnding = &ending;
    const int id = OwnID();
    // Each entry is detached before it is called with the id, then deleted unless its flags say
    // the list does not own it. Example: with A and B queued, if A kills B, B's removal reaches
    // ending.mCallbacks and the loop never calls B.
    while (FunctionBase* entry = ending.mCallbacks.GetFirst()) {
        DetachCallback(ending.mCallbacks, entry);
        (*entry)(id);
        if (!(entry->mFlags & FunctionBase::kNotOwnedByList))
            delete entry;
    }
    mpEnding = ending.mpOuter;
    // Set only after every callback has run; clearing the name makes GetActiveDlgDlgInstance
    // return null from here on.
    mbExited = true;
    mActiveDialogName = String();
}

void DialogInstance::ClearDialogs()
{
    Map<String, DialogDialogInstance*> dialogs;
    // The member map is already empty while the instances are released, so anything that reaches
    // back into it finds no dialogs.
    dialogs.swap(mDlgDlgInstances);
    for (auto& entry : dialogs)
        DialogRelease(entry.second);
}

DialogDialogInstance* DialogInstance::GetActiveDlgDlgInstance()
{
    if (mActiveDialogName.empty())
        return nullptr;
    DialogDialogInstance* const* found = mDlgDlgInstances.ValueAtKey(mActiveDialogName);
    return found ? *found : nullptr;
}

DialogBranchInstance* DialogInstance::GetActiveBranch()
{
    DialogDialogInstance* active = GetActiveDlgDlgInstance();
    return active ? active->CurrentBranchInstance() : nullptr;
}

DialogItemInstance* DialogInstance::GetActiveDlgItemInstance()
{
    // A solo instance takes precedence over any branch.
    if (mpSoloInstance)
        return mpSoloInstance;
    DialogBranchInstance* branch = GetActiveBranch();
    return branch ? branch->GetItemInstance() : nullptr;
}

DialogDialogInstance* DialogInstance::GetDlgDlgInstance(const String& dialog)
{
    for (auto& entry : mDlgDlgInstances) {
        DialogDialogInstance* instance = entry.second;
        // Matches by each model's name with IsEquivalentTo in a linear search, not by map key as
        // RunDialog does.
        if (instance && instance->mpElement && instance->mpElement->mName.IsEquivalentTo(dialog))
            return instance;
    }
    return nullptr;
}

DialogDialogInstance* DialogInstance::InsertNewDlgDlgInstance(const String& dialog, const String& branch)
{
    DialogResource* resource = GetResource();
    Ptr<DialogDialog> model = resource ? resource->GetDialog(dialog) : Ptr<DialogDialog>();
    if (!model) {
        ConsoleBase::Log(0, DialogBase::kConsoleCategory) << "Error, unable to find dialog \"" << dialog << "\"\n";
        return nullptr;
    }
    // A new instance gets priority -998 and this instance's id, and starts at `branch`.
    auto* instance = new DialogDialogInstance(model, String(), OwnID(), DialogDialogInstance::kBaseBGPriority, branch);
    // An instance already under that key is released before it is replaced.
    if (DialogDialogInstance* const* old = mDlgDlgInstances.ValueAtKey(dialog))
        DialogRelease(*old);
    mDlgDlgInstances[dialog] = instance;
    return instance;
}

void DialogInstance::SetActiveBranch(const String& dialog, const String& branch)
{
    DialogResource* resource = GetResource();
    Ptr<DialogDialog> model = resource ? resource->GetDialog(dialog) : Ptr<DialogDialog>();
    if (!model) {
        ConsoleBase::Log(0, DialogBase::kConsoleCategory)
            << "SetActiveBranch could not find dialog \"" << dialog << "\"\n";
        return;
    }
    // Both names are checked before anything is created, so a bad branch leaves the instances
    // unchanged.
    if (!model->GetBranch(branch)) {
        ConsoleBase::Log(0, DialogBase::kConsoleCategory)
            << "SetActiveBranch could not find branch \"" << branch << "\" in dialog \"" << dialog << "\"\n";
        return;
    }
    DialogDialogInstance* instance = GetDlgDlgInstance(dialog);
    if (!instance)
        instance = InsertNewDlgDlgInstance(dialog, String());
    if (instance)
        instance->SetActiveBranch(branch);
}

int DialogInstance::GetNumItemChoices()
{
    DialogBranchInstance* branch = GetActiveBranch();
    return branch ? branch->GetNumItemChoices() : 0;
}

void DialogInstance::SelectItem(int index)
{
    if (DialogBranchInstance* branch = GetActiveBranch())
        branch->SelectItem(index);
}

Symbol DialogInstance::ItemUserDataAtIndex(int index)
{
    DialogBranchInstance* branch = GetActiveBranch();
    return branch ? branch->ItemUserDataAtIndex(index) : Symbol();
}

String DialogInstance::ItemNameAtIndex(int index)
{
    DialogBranchInstance* branch = GetActiveBranch();
    return branch ? branch->ItemNameAtIndex(index) : String();
}

String DialogInstance::ItemFirstLineTextAtIndex(int index)
{
    DialogBranchInstance* branch = GetActiveBranch();
    return branch ? branch->ItemFirstLineTextAtIndex(index) : String();
}

String DialogInstance::ItemDisplayTextAtIndex(int index)
{
    DialogBranchInstance* branch = GetActiveBranch();
    return branch ? branch->ItemDisplayTextAtIndex(index) : String();
}

Handle<ZqTexture> DialogInstance::ItemTextureAtIndex(int index)
{
    DialogBranchInstance* branch = GetActiveBranch();
    return branch ? branch->ItemTextureAtIndex(index) : Handle<ZqTexture>();
}

void DialogInstance::CallInputCallback() { mInputCallback(OwnID()); }

void DialogInstance::SetExecutingItemComplete()
{
    // A solo instance takes precedence over the active dialog.
    if (mpSoloInstance) {
        mpSoloInstance->SetGameExecutionComplete(true);
        return;
    }
    if (DialogDialogInstance* active = GetActiveDlgDlgInstance())
        active->SetExecutingItemComplete();
}

void DialogInstance::AddPlayingBGChore(const String& chore, int priority)
{
    // Re-adding a playing chore switches it to the new priority and pushes it. Example: add at 5
    // then at 10 gives [5, 10] playing at 10; one remove leaves [5] at 5, and a second remove
    // stops the chore.
    if (BGChoreState* state = mPlayingBGChores.ValueAtKey(chore)) {
        if (state->mChorePBC)
            state->mChorePBC->SetPriority(priority);
        state->mPriorityStack.Push_Back(priority);
        return;
    }
    // The entry is made even when the chore does not load, so a later remove still pops a matching
    // priority.
    BGChoreState& state = mPlayingBGChores[chore];
    Handle<Chore> handle(chore);
    Chore* resource = handle.ObjectPointer();
    // The fade time is non-zero only for chores flagged eFadeInOut.
    const float fadeTime = resource && resource->mFlags.Test(Chore::eFadeInOut) ? Chore::GetChoreFadeTime() : 0.0f;
    if (resource) {
        Ptr<PlaybackController> controller(new PlaybackController());
        state.mChorePBC = controller;
        DialogManager* manager = DialogManager::msDialogManager;
        // This instance's id is the executing id only while the chore instance is created; it is
        // reset to -1 afterwards.
        if (manager)
            manager->SetExecutingInstanceID(OwnID());
        resource->CreateInstance(priority, nullptr, controller.Get());
        // Looping follows the chore's background-loop flag in both directions.
        if (resource->mFlags.Test(Chore::eLoopBackground))
            controller->mFlags.Set(PlaybackController::ePlaybackLooping);
        else
            controller->mFlags.Clear(PlaybackController::ePlaybackLooping);
        if (manager)
            manager->SetExecutingInstanceID(-1);
        if (fadeTime > 0.0f)
            controller->FadeIn(fadeTime, PlaybackController::eFadeLinear);
        else
            controller->Play();
    }
    // The map may have moved while the chore was made: find the entry again.
    if (BGChoreState* entry = mPlayingBGChores.ValueAtKey(chore))
        entry->mPriorityStack.Push_Back(priority);
}

void DialogInstance::RemovePlayingBGChore(const String& chore)
{
    BGChoreState* state = mPlayingBGChores.ValueAtKey(chore);
    if (!state)
        return;
    // The guard keeps an empty stack from going below 0.
    if (state->mPriorityStack.mSize > 0)
        --state->mPriorityStack.mSize;
    if (state->mPriorityStack.mSize > 0) {
        if (state->mChorePBC)
            state->mChorePBC->SetPriority(state->mPriorityStack[state->mPriorityStack.mSize - 1]);
        return;
    }
    // The controller is copied before Erase, because `state` points into the map entry that Erase
    // removes.
    Ptr<PlaybackController> controller = state->mChorePBC;
    mPlayingBGChores.Erase(chore);
    if (!controller)
        return;
    Handle<Chore> handle(chore);
    Chore* resource = handle.ObjectPointer();
    // The chore fades out only when it is flagged eFadeInOut and the fade time is positive;
    // otherwise it ends at once.
    if (resource && resource->mFlags.Test(Chore::eFadeInOut) && Chore::GetChoreFadeTime() > 0.0f)
        controller->FadeOut(Chore::GetChoreFadeTime(), PlaybackController::eFadeLinear);
    else
        controller->DoPlaybackEndAndComplete();
}

void DialogInstance::RemoveAllPlayingBGChores()
{
    // The names are gathered first because RemovePlayingBGChore erases entries from the map being
    // walked.
    DCArray<String> names;
    for (const auto& entry : mPlayingBGChores)
        names.Push_Back(entry.first);
    for (int i = 0; i < names.mSize; ++i) {
        ConsoleBase::Log(2) << "Removing BG Chore: " << names[i] << "\n";
        RemovePlayingBGChore(names[i]);
    }
}
