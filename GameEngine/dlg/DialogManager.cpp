/*
 * Keeps the classic dialog system's conversations as a process-wide singleton. Running
 * conversations live in mInstances keyed by id. A single slot holds one pending dialog request,
 * either new or a continue, and a map holds pending solo items. RunDialog and ContinueDialog only
 * queue requests. PeriodicCall updates each running conversation, removes and releases those that
 * have exited, then starts the queued requests. Every slot is emptied before callbacks run, so
 * requests made from inside them wait for the next step. While the dialog graph system is enabled,
 * PeriodicCall does nothing else, and switching to it ends every classic dialog.
 */
#include "dlg/DialogManager.h"

#include "core/debug/ConsoleBase.h"
#include "dlg/DialogBase.h"
#include "dlg/DialogDialogInstance.h"
#include "dlg/DialogInstance.h"
#include "dlg/DialogItemInstance.h"
#include "dlg/DialogResource.h"
#include "dlg/DialogUI.h"
#include "engine/EngineLanguageServices.h"
#include "game_state/SaveLoadManager.h"
#include "meta/props/PropertySet.h"
#include "scripting/ScriptManager.h"

const String DialogManager::kRuntimDlgLogicName("runtime_dialog_logic.prop");
DialogManager* DialogManager::msDialogManager = nullptr;

void DialogManager::Pending::InternalGetMetaClassDescription(MetaClassDescription*) {}

namespace {

// Ids stay positive: 5 gives 6, while 0x7FFFFFFF, 0 and -3 all give 1.
int NextID(int id) { return id >= 0x7FFFFFFF || id < 1 ? 1 : id + 1; }

// Own keys a modification pass will not take away.
int CountLiveOwnKeys(PropertySet& set)
{
    Set<Symbol> keys;
    set.GetKeys(keys, false);
    int count = 0;
    for (const Symbol& key : keys) {
        const PropertySet::KeyInfo* info = set.GetKeyInfo(key, false, false);
        if (info && !(info->mFlags & PropertySet::KeyInfo::eRemoved))
            ++count;
    }
    return count;
}

}  // namespace

DialogManager::~DialogManager() { DeleteAll(); }

// Repeated calls keep the first manager.
void DialogManager::CreateDialogManager()
{
    if (!msDialogManager)
        msDialogManager = new DialogManager();
}

void DialogManager::DestroyDialogManager()
{
    // Deleted while still reachable: the conversations' destructors ask the manager.
    delete msDialogManager;
    // Cleared so a later CreateDialogManager builds a fresh manager.
    msDialogManager = nullptr;
}

void DialogManager::Initialize()
{
    // Pins the runtime dialog state set so it is not unloaded; nothing happens when the handle has
    // no object record.
    Handle<PropertySet> state = GetAllDlgState();
    if (HandleObjectInfo* record = state.GetHandleObjectInfo())
        record->LockAsNotUnloadable(true);
}

Handle<PropertySet> DialogManager::GetAllDlgState()
{
    return SaveLoadManager::GetRuntimeProperties(kRuntimDlgLogicName);
}

void DialogManager::ClearAllDlgState()
{
    Handle<PropertySet> state = GetAllDlgState();
    if (PropertySet* set = state.ObjectPointer())
        set->ClearKeys(false);
}

// The name must match exactly one of a dialog or a solo item, or -1 is returned and nothing is
// queued. The new conversation is created at once but only starts on a later PeriodicCall.
int DialogManager::RunDialog(const Handle<DialogResource>& resource, const String& name, const String& branch)
{
    DialogResource* dialogs = resource.ObjectPointer();
    if (!dialogs) {
        ConsoleBase::Log(0, DialogBase::kConsoleCategory) << "Invalid handle to DialogResource"
                                                          << "\n";
        return -1;
    }
    Ptr<DialogDialog> dialog = dialogs->GetDialog(name);
    Ptr<DialogItem> solo = dialogs->GetSoloItem(name, false);
    if (dialog && solo) {
        ConsoleBase::Log(0, DialogBase::kConsoleCategory)
            << "Error: Dialog resource \"" << resource.GetObjectName()
            << "\" has both a dialog and solo item with name \"" << name << "\"\n";
        return -1;
    }
    if (!dialog && !solo) {
        ConsoleBase::Log(0, DialogBase::kConsoleCategory)
            << "Error: Dialog resource \"" << resource.GetObjectName()
            << "\" has neither a dialog nor solo item with name \"" << name << "\"\n";
        return -1;
    }

    const int id = GenerateNextInstanceID();
    DialogInstance* instance = new DialogInstance(resource, Function1<int>(&DialogUI::DisplayDialogOptions));
    instance->SetInstanceID(id);
    Pending request;
    request.mpInstance = instance;
    request.mName = name;
    // Solo requests touch neither the current dialog nor the pending slot, so several can wait at
    // once.
    if (!dialog) {
        mPendingSoloItems.insert(id, request);
        return id;
    }

    request.mBranch = branch;
    // The running dialog is only asked to exit; it stays in mInstances until PeriodicCall sees it
    // has exited.
    if (mCurrentDialogID > 0 && GetDialogInstance(mCurrentDialogID))
        StopDialog(mCurrentDialogID);
    // A dialog request still waiting goes; its scripts wake once this one holds the slot.
    const int droppedID = mPendingDialogID;
    // A pending continue owns nothing, because its conversation already lives in mInstances, so
    // only a pending new request is ended here.
    DialogInstance* dropped = mbPendingDialogIsContinue ? nullptr : TakePendingDialog();
    mPendingDialogID = id;
    mPendingDialog = request;
    mbPendingDialogIsContinue = false;
    if (dropped)
        EndDroppedRequest(dropped, droppedID);
    return id;
}

// Returns false when no running conversation has `id`. Asking the current dialog for the one it is
// already running logs the message and queues nothing. Otherwise the pending slot becomes a
// continue for that conversation, replacing any earlier request.
bool DialogManager::ContinueDialog(int id, const String& dialog, const String& branch)
{
    DialogInstance** found = mInstances.ValueAtKey(id);
    if (!found || !*found)
        return false;
    DialogInstance* instance = *found;
    DialogDialogInstance* active = instance->GetActiveDlgDlgInstance();
    if (active && id == mCurrentDialogID && active->mpElement && active->mpElement->mName.IsEquivalentTo(dialog)) {
        ConsoleBase::Log(0, DialogBase::kConsoleCategory) << "trying to run dialog twice\n";
        return true;
    }
    const int droppedID = mPendingDialogID;
    DialogInstance* dropped = mbPendingDialogIsContinue ? nullptr : TakePendingDialog();
    mPendingDialogID = id;
    mPendingDialog.mpInstance = instance;
    mPendingDialog.mName = dialog;
    mPendingDialog.mBranch = branch;
    mbPendingDialogIsContinue = true;
    if (dropped)
        EndDroppedRequest(dropped, droppedID);
    return true;
}

// Empties the slot and hands back the conversation only for a new request, since that request owns
// it; a continue gives null.
DialogInstance* DialogManager::TakePendingDialog()
{
    if (mPendingDialogID == -1)
        return nullptr;
    DialogInstance* instance = mbPendingDialogIsContinue ? nullptr : mPendingDialog.mpInstance;
    mPendingDialogID = -1;
    mPendingDialog = Pending();
    mbPendingDialogIsContinue = false;
    return instance;
}

void DialogManager::EndDroppedRequest(DialogInstance* instance, int)
{
    instance->ExitDialog();
    DialogRelease(instance);
}

// Tried in order: running, pending dialog, pending solo. A running conversation is only asked to
// exit and is removed later by PeriodicCall, while a pending one is released here. Returns false
// for an unknown id.
bool DialogManager::StopDialog(int id)
{
    if (DialogInstance** running = mInstances.ValueAtKey(id); running && *running) {
        (*running)->ExitDialog();
        return true;
    }
    if (mPendingDialogID != -1 && mPendingDialogID == id) {
        if (DialogInstance* dropped = TakePendingDialog())
            EndDroppedRequest(dropped, id);
        return true;
    }
    if (Pending* solo = mPendingSoloItems.ValueAtKey(id)) {
        DialogInstance* dropped = solo->mpInstance;
        mPendingSoloItems.Erase(id);
        if (dropped)
            EndDroppedRequest(dropped, id);
        return true;
    }
    return false;
}

// The ids and both pending slots are captured before any exit runs. Requests made by exit
// callbacks therefore survive, and erasures during the walk do not disturb it.
void DialogManager::StopAll()
{
    DArray<int> running;
    for (const auto& entry : mInstances)
        running.Push_Back(entry.first);
    const int pendingID = mPendingDialogID;
    DialogInstance* pending = TakePendingDialog();
    Map<int, Pending> solos;
    solos.swap(mPendingSoloItems);

    for (int i = 0; i < running.mSize; ++i) {
        if (DialogInstance** found = mInstances.ValueAtKey(running[i]); found && *found)
            (*found)->ExitDialog();
    }
    if (pending)
        EndDroppedRequest(pending, pendingID);
    for (auto& entry : solos) {
        if (entry.second.mpInstance)
            EndDroppedRequest(entry.second.mpInstance, entry.first);
    }
}

void DialogManager::DeleteAll()
{
    // Every slot is emptied before anything is deleted: a chore ended by a deletion may wake a
    // script that makes a new request, which then waits for the next step.
    Map<int, DialogInstance*> running;
    running.swap(mInstances);
    DialogInstance* pending = TakePendingDialog();
    Map<int, Pending> solos;
    solos.swap(mPendingSoloItems);
    // The chore agent remapping is reset along with the conversations.
    mChoreAgentRemap.clear();
    mCurrentDialogID = -1;

    for (auto& entry : running)
        DialogRelease(entry.second);
    DialogRelease(pending);
    for (auto& entry : solos)
        DialogRelease(entry.second.mpInstance);
}

void DialogManager::Shutdown()
{
    // The state set is pinned again before the conversations are deleted and its keys cleared.
    Initialize();
    DeleteAll();
    ClearAllDlgState();
}

// Returns true while the dialog graph system is enabled. mbStepsSeenLive records that the classic
// system was live at the last check, so the ending runs only on the first enabled check after a
// disabled one. For checks giving disabled, disabled, enabled, enabled, it runs once, on the
// third.
bool DialogManager::FollowLiveSystem()
{
    if (!EngineDialogServices::Get().Dialog20Enabled()) {
        mbStepsSeenLive = true;
        return false;
    }
    if (mbStepsSeenLive) {
        mbStepsSeenLive = false;
        EndForDialogGraphs();
    }
    return true;
}

void DialogManager::EndForDialogGraphs()
{
    // Nothing held: the timed texts of dialogs already over run out as they would have.
    if (!IsInstanceActive())
        return;
    ConsoleBase::Log(0, DialogBase::kConsoleCategory)
        << "Warning, the dialog graphs are the live dialog system now; every classic dialog is ended.\n";
    // As at a scene change, with the waiters woken: nothing would ever end these dialogs now.
    if (DialogUI::msDialogUI)
        DialogUI::msDialogUI->ShutDown();
    // StopAll asks running conversations to exit and releases the pending ones; DeleteAll then
    // releases the running ones.
    StopAll();
    DeleteAll();
}

void DialogManager::PeriodicCall()
{
    if (FollowLiveSystem())
        return;

    // Element state sets left with no keys of their own go.
    if (mPropsToCheck.mSize > 0) {
        DCArray<String> names = mPropsToCheck;
        mPropsToCheck.Clear();
        Handle<PropertySet> state = GetAllDlgState();
        if (PropertySet* all = state.ObjectPointer()) {
            for (int i = 0; i < names.mSize; ++i) {
                const Symbol key(names[i]);
                PropertySet* element = all->GetKeyValue<PropertySet>(key, false);
                if (element && CountLiveOwnKeys(*element) == 0)
                    all->RemoveKey(key);
            }
        }
    }

    // The update: each conversation once, in ascending id; those that have exited are noted.
    DArray<int> ids;
    for (const auto& entry : mInstances)
        ids.Push_Back(entry.first);
    DArray<int> exitedIDs;
    DArray<DialogInstance*> exited;
    for (int i = 0; i < ids.mSize; ++i) {
        DialogInstance** found = mInstances.ValueAtKey(ids[i]);
        if (!found)
            continue;
        DialogInstance* instance = *found;
        if (!instance) {
            if (ids[i] == mCurrentDialogID)
                mCurrentDialogID = -1;
            continue;
        }
        bool hasExited = false;
        {
            DialogCallScope<DialogInstance> scope(instance);
            instance->PeriodicUpdate();
            // Exit is read inside the call scope, and only while mCalls is not released.
            hasExited = !instance->mCalls.IsReleased() && instance->HasExited();
        }
        if (hasExited) {
            exitedIDs.Push_Back(ids[i]);
            exited.Push_Back(instance);
        }
    }

    // The ends: all noted ones leave the map first, then each is deleted and reported.
    DArray<int> endedIDs;
    DArray<DialogInstance*> ended;
    for (int i = 0; i < exitedIDs.mSize; ++i) {
        DialogInstance** found = mInstances.ValueAtKey(exitedIDs[i]);
        if (!found || *found != exited[i])
            continue;  // deleted meanwhile
        mInstances.Erase(exitedIDs[i]);
        endedIDs.Push_Back(exitedIDs[i]);
        ended.Push_Back(exited[i]);
    }
    for (int i = 0; i < endedIDs.mSize; ++i) {
        const int id = endedIDs[i];
        // Read before DialogRelease, since the conversation is not touched after it. The end
        // callback fires only for conversations showing subtitles, while EndUI fires for every
        // ended one.
        const bool showSubtitles = ended[i]->GetShowSubtitles();
        DialogRelease(ended[i]);
        if (id == mCurrentDialogID)
            mCurrentDialogID = -1;
        if (showSubtitles && DialogUI::msDialogUI)
            DialogUI::msDialogUI->DoDlgEndCallback(id);
        if (DialogUI::msDialogUI)
            DialogUI::msDialogUI->EndUI(id);
    }

    // Queued requests start after the update, so a conversation started this step gets its first
    // update on the next.
    ExecutePeriodic();
    // A switch made by a script this step ran ends the dialogs now, outside the walks.
    FollowLiveSystem();
}

void DialogManager::ExecutePeriodic()
{
    StartPendingDialog();
    StartPendingSoloItems();
}

// A continue is dropped quietly unless the same conversation is still mapped under its id and has
// not exited. A new request enters mInstances. The current id is set before the begin callback,
// and RunDialog is skipped if that callback released the conversation.
void DialogManager::StartPendingDialog()
{
    if (mPendingDialogID == -1)
        return;
    // The request leaves its slot before anything runs: a request made by the callbacks waits for
    // the next step.
    const int id = mPendingDialogID;
    const Pending request = mPendingDialog;
    const bool isContinue = mbPendingDialogIsContinue;
    mPendingDialogID = -1;
    mPendingDialog = Pending();
    mbPendingDialogIsContinue = false;

    DialogInstance* instance = request.mpInstance;
    if (!instance)
        return;
    if (isContinue) {
        DialogInstance** found = mInstances.ValueAtKey(id);
        if (!found || *found != instance || instance->HasExited())
            return;
    } else {
        mInstances.insert(id, instance);
    }
    mCurrentDialogID = id;
    DialogCallScope<DialogInstance> scope(instance);
    if (DialogUI::msDialogUI)
        DialogUI::msDialogUI->DoDlgBeginCallback(id);
    if (!instance->mCalls.IsReleased())
        instance->RunDialog(request.mName, request.mBranch);
}

// The ids are captured up front, so solo requests made by these callbacks wait for the next step.
// Each request leaves the map before it runs. The begin callback fires only when the item is
// missing or marked spoken.
void DialogManager::StartPendingSoloItems()
{
    DArray<int> ids;
    for (const auto& entry : mPendingSoloItems)
        ids.Push_Back(entry.first);
    for (int i = 0; i < ids.mSize; ++i) {
        Pending* found = mPendingSoloItems.ValueAtKey(ids[i]);
        if (!found)
            continue;
        const Pending request = *found;
        mPendingSoloItems.Erase(ids[i]);
        DialogInstance* instance = request.mpInstance;
        if (!instance)
            continue;
        mInstances.insert(ids[i], instance);
        DialogCallScope<DialogInstance> scope(instance);
        DialogResource* dialogs = instance->GetResource();
        Ptr<DialogItem> item = dialogs ? dialogs->GetSoloItem(request.mName, false) : Ptr<DialogItem>();
        if ((!item || item->mbSpoken) && DialogUI::msDialogUI)
            DialogUI::msDialogUI->DoDlgBeginCallback(ids[i]);
        if (!instance->mCalls.IsReleased())
            instance->RunSoloItem(request.mName);
    }
}

// Skips ids held by running conversations. With mNextInstanceID at 3 and ids 3 and 4 running, it
// returns 5 and leaves 6 as the next.
int DialogManager::GenerateNextInstanceID()
{
    int candidate = mNextInstanceID;
    while (mInstances.find(candidate) != mInstances.end()) {
        candidate = NextID(candidate);
        mNextInstanceID = candidate;
    }
    mNextInstanceID = NextID(candidate);
    return candidate;
}

// Looked up in order: running, pending dialog, pending solo.
DialogInstance* DialogManager::GetDialogInstance(int id)
{
    if (DialogInstance** running = mInstances.ValueAtKey(id))
        return *running;
    if (mPendingDialogID != -1 && mPendingDialogID == id)
        return mPendingDialog.mpInstance;
    if (Pending* solo = mPendingSoloItems.ValueAtKey(id))
        return solo->mpInstance;
    return nullptr;
}

// A linear search over all three places; -1 for null or unknown.
int DialogManager::GetInstanceID(const DialogInstance* instance) const
{
    if (!instance)
        return -1;
    for (const auto& entry : mInstances)
        if (entry.second == instance)
            return entry.first;
    if (mPendingDialogID != -1 && mPendingDialog.mpInstance == instance)
        return mPendingDialogID;
    for (const auto& entry : mPendingSoloItems)
        if (entry.second.mpInstance == instance)
            return entry.first;
    return -1;
}

bool DialogManager::IsInstanceActive() const
{
    return !mInstances.empty() || mPendingDialogID != -1 || !mPendingSoloItems.empty();
}

bool DialogManager::IsPendingSoloItemInstance(int id) const { return mPendingSoloItems.ValueAtKey(id) != nullptr; }

Ptr<DialogItem> DialogManager::GetPendingSoloItem(int id) const
{
    const Pending* solo = mPendingSoloItems.ValueAtKey(id);
    DialogResource* dialogs = solo && solo->mpInstance ? solo->mpInstance->GetResource() : nullptr;
    return dialogs ? dialogs->GetSoloItem(solo->mName, true) : Ptr<DialogItem>();
}

// Only a running conversation counts; a pending request under mCurrentDialogID gives null.
DialogInstance* DialogManager::GetCurrentDialog()
{
    if (mCurrentDialogID <= 0)
        return nullptr;
    DialogInstance** found = mInstances.ValueAtKey(mCurrentDialogID);
    return found ? *found : nullptr;
}

// Without a current dialog, the id of the only solo conversation is returned; two solo
// conversations give -1.
int DialogManager::GetCurrentSingleDialogInstanceID() const
{
    if (mCurrentDialogID >= 1)
        return mCurrentDialogID;
    int only = -1;
    int count = 0;
    for (const auto& entry : mInstances) {
        if (entry.second && entry.second->GetSoloInstance()) {
            only = entry.first;
            ++count;
        }
    }
    return count == 1 ? only : -1;
}

int DialogManager::GetNumSoloInstanceIDs() const
{
    int count = 0;
    for (const auto& entry : mInstances)
        count += entry.second && entry.second->GetSoloInstance() ? 1 : 0;
    return count;
}

void DialogManager::GetAllSoloInstanceIDs(DArray<int>& ids) const
{
    // The output is emptied first, so earlier contents never mix in.
    ids.mSize = 0;
    for (const auto& entry : mInstances)
        if (entry.second && entry.second->GetSoloInstance())
            ids.Push_Back(entry.first);
}

// Does nothing when the id is unknown or no item is playing.
void DialogManager::AdvanceInstanceCurrentLine(int id)
{
    DialogInstance** found = mInstances.ValueAtKey(id);
    if (!found || !*found)
        return;
    if (DialogItemInstance* item = (*found)->GetActiveDlgItemInstance())
        item->AdvanceCurrentLine();
}

void DialogManager::AdvanceAllInstancesCurrentLine()
{
    for (const auto& entry : mInstances)
        AdvanceInstanceCurrentLine(entry.first);
}

// With the callback name set to X and uid 42, this runs the script X(42). The uid is cut to 32
// bits, and nothing runs when no name is set.
void DialogManager::DoExchangeRepeatedCallback(ZqULong uid)
{
    if (mExchangeRepeatedCallback.empty())
        return;
    ScriptManager::Execute(mExchangeRepeatedCallback + "(" + String(uint32_t(uid)) + ")");
}
