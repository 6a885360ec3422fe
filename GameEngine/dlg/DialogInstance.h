#pragma once
// DialogInstance: one classic conversation, the thing an instance id names. It plays dialogs of
// one resource, one at a time (a DialogDialogInstance per dialog it has entered, kept by the
// dialog's name as requested), or one solo item (a DialogItemInstance), never both. It holds the
// completion callbacks through which waiting scripts wake (ExitDialog), the background chores its
// elements share, and whether its lines show subtitles.
//
// Background chores are pooled by chore name: the first element that adds a chore starts it on a
// controller of its own (faded in over the chore fade time when the chore's flag 2 says so,
// looping with flag 4); later additions only push their priority, which the controller takes;
// each removal pops one, and the last ends the chore (faded out with flag 2). With the manager's
// switch 4 unset an element finds a chore playing and neither adds nor owns it.
//
// The manager owns the instance; the instance owns its element instances (which find it again by
// id through the manager) and keeps its resource locked in the cache. Deleting it ends the acting
// its lines started, its background chores and its element instances, without its completion
// callbacks. Main thread only.

#include "core/containers/DArray.h"
#include "core/containers/DCArray.h"
#include "core/containers/Map.h"
#include "core/memory/Ptr.h"
#include "core/text/String.h"
#include "core/text/Symbol.h"
#include "dlg/DialogCallScope.h"
#include "language/DialogInstanceID.h"
#include "meta/props/Callbacks.h"
#include "resources/cache/Handle.h"

class DialogBranchInstance;
class DialogDialogInstance;
class DialogItemInstance;
class DialogResource;
class PlaybackController;
class ZqTexture;

class DialogInstance {
public:
    // The tag a line's controller carries under "dialog_instance".
    typedef DialogInstanceID InstanceID;

    // A background chore playing for the conversation.
    struct BGChoreState {
        DArray<int> mPriorityStack;
        Ptr<PlaybackController> mChorePBC;

        static void InternalGetMetaClassDescription(MetaClassDescription* pDesc);
    };

    // `inputCallback` is called with the id when a branch offers choices.
    DialogInstance(const Handle<DialogResource>& resource, const Function1<int>& inputCallback);
    ~DialogInstance();
    DialogInstance(const DialogInstance&) = delete;
    DialogInstance& operator=(const DialogInstance&) = delete;

    void RunDialog(const String& dialog, const String& branch);
    void RunSoloItem(const String& name);
    void PeriodicUpdate();
    // Runs the completion callbacks registered now, then marks the conversation exited. Each leaves
    // the list before it runs, and one removed meanwhile (RemoveExitCallback: a woken script
    // killing another waiting thread) is not called; callbacks added meanwhile wait for a later
    // exit.
    void ExitDialog();
    void ClearDialogs();

    bool GetShowSubtitles() const { return mbShowSubtitles; }
    void SetShowSubtitles(bool show) { mbShowSubtitles = show; }
    bool HasExited() const { return mbExited; }
    void SetInstanceID(int id) { mInstanceID.mID = id; }
    Callbacks<int>& GetExitCallbacks() { return mExitCallbacks; }
    // Removes the first completion callback bound to `object` and `method`, also from the callbacks
    // an exit is calling now.
    template <class O, class M>
    bool RemoveExitCallback(O* object, M method)
    {
        for (Ending* ending = mpEnding; ending; ending = ending->mpOuter)
            if (ending->mCallbacks.RemoveCallback(object, method))
                return true;
        return mExitCallbacks.RemoveCallback(object, method);
    }
    DialogResource* GetResource() const;
    const String& GetActiveDialogName() const { return mActiveDialogName; }

    DialogItemInstance* GetSoloInstance() const { return mpSoloInstance; }
    DialogDialogInstance* GetActiveDlgDlgInstance();
    DialogBranchInstance* GetActiveBranch();
    DialogItemInstance* GetActiveDlgItemInstance();
    // The first dialog-level instance whose dialog has this name, ignoring case.
    DialogDialogInstance* GetDlgDlgInstance(const String& dialog);
    // Null, with a line, when the resource has no such dialog.
    DialogDialogInstance* InsertNewDlgDlgInstance(const String& dialog, const String& branch);
    // The dialog's only branch becomes `branch` (it runs when the dialog runs next).
    void SetActiveBranch(const String& dialog, const String& branch);

    // The choices of the active branch (0-based); neutral answers without one.
    int GetNumItemChoices();
    void SelectItem(int index);
    Symbol ItemUserDataAtIndex(int index);
    String ItemNameAtIndex(int index);
    String ItemFirstLineTextAtIndex(int index);
    String ItemDisplayTextAtIndex(int index);
    Handle<ZqTexture> ItemTextureAtIndex(int index);

    void CallInputCallback();
    // A timed text has shown its exchange: the playing item is complete.
    void SetExecutingItemComplete();

    bool IsBGChorePlaying(const String& chore) const { return mPlayingBGChores.find(chore) != mPlayingBGChores.end(); }
    void AddPlayingBGChore(const String& chore, int priority);
    void RemovePlayingBGChore(const String& chore);
    void RemoveAllPlayingBGChores();
    const Map<String, BGChoreState>& GetPlayingBGChores() const { return mPlayingBGChores; }

    DialogCalls mCalls;

private:
    // The completion callbacks an exit is calling; exits may nest.
    struct Ending {
        Callbacks<int> mCallbacks;
        Ending* mpOuter = nullptr;
    };

    int OwnID() const;

    bool mbShowSubtitles = true;
    bool mbExited = false;
    HandleLock<DialogResource> mhDialogResource;
    Function1<int> mInputCallback;
    Callbacks<int> mExitCallbacks;
    Ending* mpEnding = nullptr;
    Map<String, DialogDialogInstance*> mDlgDlgInstances;
    String mActiveDialogName;
    DialogItemInstance* mpSoloInstance = nullptr;
    InstanceID mInstanceID;
    Map<String, BGChoreState> mPlayingBGChores;
};

ZQ_META_CLASS_NAME_AS(DialogInstance::BGChoreState, "DialogInstance::BGChoreState");
