#pragma once
// DialogManager: the owner of every classic conversation that plays. Scripts ask it to run a
// dialog or a solo item of a dialog resource by name and get an instance id back (1 and up,
// wrapping from 0x7FFFFFFF to 1; -1 means none), by which they wait for it, stop it, continue it
// in another dialog of its resource, read and select its choices. A request waits until the
// frame's manager step (PeriodicCall), which updates the running conversations, deletes those that
// have ended (reporting their end to the dialog interface) and then starts the requests.
//
// There is one pending dialog at a time: a new dialog request tells the current dialog to exit
// and replaces a dialog request still waiting. Solo items play side by side, any number, and never
// become the current dialog. Every element keeps its progress in the runtime state set
// "runtime_dialog_logic.prop" (saved with the game), under the element's unique id in decimal.
//
//   int id = DialogManager::msDialogManager->RunDialog(Handle<DialogResource>("demo.dlg"), "Greeting", "");
//   ...                                               // PeriodicCall starts it; choices arrive
//   DialogManager::msDialogManager->GetDialogInstance(id)->SelectItem(0);
//
// A request that goes before it starts (stopped, replaced, or dropped by StopAll) runs its
// completion callbacks once the manager's slots are settled, so a script waiting on it wakes;
// DeleteAll (a scene change, loading a game, shutdown) ends everything without any callback.
//
// While the dialog graphs are the live system the step does nothing, so requests made then wait.
// When the graphs become live while classic dialogs play (the one-way switch), the first step that
// sees it ends the classic side as a scene change does, with a line and the waiters woken: the
// interface shut down, every conversation stopped and deleted, so no chore plays on and no script
// waits for ever.
// Scripts woken inside these calls may make new requests and stops: the walks take their entries
// one by one and requests made meanwhile wait for the next step.
//
// msDialogManager is made by the folder's install step and deleted by its remove step. Main
// thread only.

#include "core/containers/DArray.h"
#include "core/containers/DCArray.h"
#include "core/containers/Map.h"
#include "core/memory/Ptr.h"
#include "core/text/String.h"
#include "meta/description/MetaClassNames.h"
#include "resources/cache/Handle.h"

class DialogInstance;
class DialogItem;
class DialogResource;
class MetaClassDescription;
class PropertySet;

class DialogManager {
public:
    // A request not started yet; its instance belongs to the manager.
    struct Pending {
        DialogInstance* mpInstance = nullptr;
        String mName;
        String mBranch;

        static void InternalGetMetaClassDescription(MetaClassDescription* pDesc);
    };

    // mBehaviorFlags, each set by one script function and never cleared.
    enum : int {
        eBCEnterItemBehavior = 0x1,      // a branch's enter item is its first, untested
        eBCItemExecuteBehavior = 0x2,    // an invisible item still does its exit work
        eBGChoreBehaviorVersion2 = 0x4,  // every element adds its background chore
        eAllowDispTextForEmptyExchangesBehavior = 0x8,
    };

    static const String kRuntimDlgLogicName;  // "runtime_dialog_logic.prop"
    static constexpr int kDialogChorePriority = 9900;

    DialogManager() = default;
    // Deletes everything once more.
    ~DialogManager();
    DialogManager(const DialogManager&) = delete;
    DialogManager& operator=(const DialogManager&) = delete;

    // The install and remove steps: make and delete msDialogManager.
    static void CreateDialogManager();
    static void DestroyDialogManager();

    // Start-up (classic dialogs live): the runtime state set fetched and pinned in the cache.
    static void Initialize();
    static Handle<PropertySet> GetAllDlgState();
    // Every element's progress forgotten.
    static void ClearAllDlgState();

    // A dialog or solo item of the resource by name; `branch` names a dialog's start branch (empty:
    // "start"). The new id, or -1 with a line when the name is both or neither.
    int RunDialog(const Handle<DialogResource>& resource, const String& name, const String& branch);
    // The running conversation `id` goes on in another dialog of its resource at the next step;
    // false when `id` does not run.
    bool ContinueDialog(int id, const String& dialog, const String& branch);
    // Ends a running conversation, or drops a request; false for an id that names neither.
    bool StopDialog(int id);
    void StopAll();
    // Deletes every conversation and request without any callback.
    void DeleteAll();
    // Shutdown: DeleteAll, then the runtime state set cleared.
    void Shutdown();

    // The frame step; nothing while the dialog graphs are the live system, but the end of every
    // classic dialog at the first step after the switch to them.
    void PeriodicCall();
    // Its last part: the requests start.
    void ExecutePeriodic();

    int GenerateNextInstanceID();
    // The running conversation, else the request, with that id; null for others.
    DialogInstance* GetDialogInstance(int id);
    // The id under which the manager holds `instance`; -1 when nowhere.
    int GetInstanceID(const DialogInstance* instance) const;
    bool IsInstanceActive() const;
    bool IsPendingSoloItemInstance(int id) const;
    // A solo-item request's first visible item of its name; null for other ids.
    Ptr<DialogItem> GetPendingSoloItem(int id) const;
    DialogInstance* GetCurrentDialog();
    int GetCurrentDialogID() const { return mCurrentDialogID; }
    // The current dialog's id, else the one running solo item's, else -1.
    int GetCurrentSingleDialogInstanceID() const;
    int GetNumSoloInstanceIDs() const;
    void GetAllSoloInstanceIDs(DArray<int>& ids) const;
    // The conversation's playing line jumps to its end at the item's next step.
    void AdvanceInstanceCurrentLine(int id);
    void AdvanceAllInstancesCurrentLine();

    void SetChoreAgentRemap(const Map<String, String>& remap) { mChoreAgentRemap = remap; }
    const Map<String, String>& GetChoreAgentRemap() const { return mChoreAgentRemap; }
    void SetExchangeRepeatedCallback(const String& function) { mExchangeRepeatedCallback = function; }
    // "<function>(<uid>)" run as a script chunk when a function is set.
    void DoExchangeRepeatedCallback(ZqULong uid);

    int GetBehaviorFlags() const { return mBehaviorFlags; }
    bool TestBehaviorFlag(int flag) const { return (mBehaviorFlags & flag) != 0; }
    void SetBehaviorFlag(int flag) { mBehaviorFlags |= flag; }

    // An element state set to look at in the next step: removed when it has no keys of its own.
    void QueuePropsCheck(const String& stateName) { mPropsToCheck.Push_Back(stateName); }
    // The conversation whose chore is being made (-1: none); lines tag their controllers with it.
    int GetExecutingInstanceID() const { return mExecutingInstanceID; }
    void SetExecutingInstanceID(int id) { mExecutingInstanceID = id; }

    static DialogManager* msDialogManager;

private:
    // The pending dialog request leaves its slot; its instance is returned (null for none, and
    // for a continue request, whose instance runs).
    DialogInstance* TakePendingDialog();
    // A request that goes before it starts: its waiting scripts are woken, then it is deleted.
    static void EndDroppedRequest(DialogInstance* instance, int id);
    void StartPendingDialog();
    void StartPendingSoloItems();
    // Whether the dialog graphs are live; the first time since a step saw the classic dialogs live,
    // the classic side is ended (EndForDialogGraphs).
    bool FollowLiveSystem();
    // When any conversation or request is held: a line, the interface shut down, every one stopped
    // (waking its waiters) and deleted.
    void EndForDialogGraphs();

    Map<int, DialogInstance*> mInstances;
    Map<int, Pending> mPendingSoloItems;
    DCArray<String> mPropsToCheck;
    int mPendingDialogID = -1;
    Pending mPendingDialog;
    bool mbPendingDialogIsContinue = false;
    int mBehaviorFlags = 0;
    int mCurrentDialogID = -1;
    int mNextInstanceID = 1;
    int mExecutingInstanceID = -1;
    Map<String, String> mChoreAgentRemap;
    String mExchangeRepeatedCallback;
    bool mbStepsSeenLive = false;  // a step has run with the classic dialogs live since the last end
};

ZQ_META_CLASS_NAME_AS(DialogManager::Pending, "DialogManager::Pending");
