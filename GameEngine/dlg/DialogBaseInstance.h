#pragma once
// DialogBaseInstance<T>: what the element instances of a running classic conversation share
// (T = DialogDialog, DialogBranch or DialogItem). An element instance ties its model element to its
// conversation (by instance id: it never holds the DialogInstance, it asks the manager each time),
// to the element's state set and to the element's background chore.
//
// State set: the runtime state set "runtime_dialog_logic.prop" holds one PropertySet per element
// with state, under the element's unique id in decimal (its state name); the set's parent is the
// element class's default set, so a key it lacks reads as the default. GetProps makes the set on
// first use. When the instance goes, CleanProps drops the keys equal to the defaults and queues the
// set, which the manager removes at its next step if it has no keys of its own by then; a new
// instance of the element made before that keeps it (CancelPendingPropRemoval). Values are read
// through the parents; a value of another class than the key's counts as the default, with a line.
//
// Background chore: started once per run (RunBackgroundChore) at the instance's priority, when the
// element's own chore exists; added to the conversation's pool when the manager's switch 4 is set
// or the chore is not playing yet, and then owned: only an owner removes it again.
//
// Owners delete element instances through DialogRelease (dlg/DialogCallScope.h). Main thread only.

#include "core/memory/Ptr.h"
#include "core/text/String.h"
#include "core/text/Symbol.h"
#include "dlg/DialogCallScope.h"
#include "meta/description/MetaClassNames.h"

class DialogDialog;
class DialogBranch;
class DialogItem;
class DialogInstance;
class MetaClassDescription;
class PropertySet;

template <class T>
class DialogBaseInstance {
public:
    // An empty state name means the element's unique id in decimal.
    DialogBaseInstance(Ptr<T> element, const String& stateName, int instanceID, int bgPriority);
    DialogBaseInstance(const DialogBaseInstance& other);
    DialogBaseInstance& operator=(const DialogBaseInstance&) = delete;
    virtual ~DialogBaseInstance();
    virtual void Suspend() {}
    virtual void Reanimate() {}
    virtual MetaClassDescription* GetMetaClassDescription() const;
    virtual void* GetMetaClassObjPointer() const { return const_cast<DialogBaseInstance*>(this); }

    // The element's state set, made on first use (null without a runtime state set).
    PropertySet* GetProps();
    bool PropsExist() const;
    void CleanProps();
    void CancelPendingPropRemoval();

    // True when this call started the chore (or found it playing).
    bool RunBackgroundChore();
    void StopBackgroundChore();
    // A non-empty text runs as a script chunk.
    static void RunScript(const String& script);

    // The conversation, when the manager still holds it.
    DialogInstance* GetDialogInstance() const;

    Ptr<T> mpElement;
    String mStateName;
    int mDialogInstanceID;
    bool mbBGChoreStarted = false;
    bool mbSuspended = false;
    int mBGChorePriority;
    bool mbBGChoreOwned = false;
    DialogCalls mCalls;

protected:
    // The chore's name and the conversation, noted for removal; the owner flag cleared.
    String StopBackgroundChoreStage1();
    void StopBackgroundChoreStage2(const String& chore);
};

extern template class DialogBaseInstance<DialogDialog>;
extern template class DialogBaseInstance<DialogBranch>;
extern template class DialogBaseInstance<DialogItem>;

ZQ_META_CLASS_NAME_AS(DialogBaseInstance<DialogDialog>, "DialogBaseInstance<DialogDialog>");
ZQ_META_CLASS_NAME_AS(DialogBaseInstance<DialogBranch>, "DialogBaseInstance<DialogBranch>");
ZQ_META_CLASS_NAME_AS(DialogBaseInstance<DialogItem>, "DialogBaseInstance<DialogItem>");
