#pragma once
// DialogDialogInstance: a dialog a conversation has entered. It keeps a stack of branch instances,
// the branch that plays on top and the branches it jumped from below. Each frame step it updates
// the top branch and does what the branch asks: a finished branch is popped and the one below runs
// again (where it stood: its begin callback and enter item are not repeated); a branch that asks
// for a jump stays below a new instance of the target branch; exit trigger 2 ends the dialog, and
// so does an empty stack. Background chores: the dialog at its own priority (-998 for a
// conversation's dialogs), each branch at 20 x its depth above it (-978, -958 ...).
//
// A finished branch whose exit trigger is not 0, 1 or 2 (a damaged file) is taken as 1, with a
// line. Main thread only.

#include "core/containers/DCArray.h"
#include "dlg/DialogBaseInstance.h"
#include "dlg/DialogDialog.h"

class DialogBranchInstance;
// The stack's pointers count nothing: the dialog-level instance deletes its branches.
void PtrModifyRefCount(DialogBranchInstance*, int);

class DialogDialogInstance : public DialogBaseInstance<DialogDialog> {
public:
    static constexpr int kBaseBGPriority = -998;

    // The first branch is `startBranch` (empty: "start"); none found leaves the stack empty.
    DialogDialogInstance(Ptr<DialogDialog> dialog, const String& stateName, int instanceID, int bgPriority,
                         const String& startBranch);
    DialogDialogInstance(const DialogDialogInstance&) = delete;
    DialogDialogInstance& operator=(const DialogDialogInstance&) = delete;
    ~DialogDialogInstance() override;

    void Run();
    void PeriodicUpdate();
    void Exit();
    void PopAndContinue();
    void ClearBranchStack();
    // The stack becomes the one branch of that name (nothing runs); a missing branch empties it.
    void SetActiveBranch(const String& branch);
    DialogBranchInstance* CurrentBranchInstance() const;
    void SetExecutingItemComplete();
    bool HasExited() const { return mbExited; }
    int GetStackDepth() const { return mBranchStack.mSize; }

    void Suspend() override;
    void Reanimate() override;
    MetaClassDescription* GetMetaClassDescription() const override;
    void* GetMetaClassObjPointer() const override { return const_cast<DialogDialogInstance*>(this); }

private:
    // A new instance of the branch on top, at the priority of its depth.
    void PushBranch(Ptr<DialogBranch> branch);
    void PopBranch();

    DCArray<Ptr<DialogBranchInstance>> mBranchStack;
    bool mbExited = false;
};

ZQ_META_CLASS_NAME(DialogDialogInstance);
