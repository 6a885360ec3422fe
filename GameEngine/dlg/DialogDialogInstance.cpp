/*
 * Plays a conversation as a stack of branch instances, of which only the top one runs.
 * PeriodicUpdate updates the top branch and then reads its outcome: it ends the dialog on action
 * 2, pops on another action or when the branch finishes, or pushes the jump target above it.
 * Because a jump keeps the jumping branch below, finishing the target returns to that branch, and
 * Run resumes it where it stopped. Branch instances are freed through DialogRelease, so one whose
 * call is still on the stack is deleted later.
 */
#include "dlg/DialogDialogInstance.h"

#include "core/debug/ConsoleBase.h"
#include "dlg/DialogBranchInstance.h"
#include "meta/description/MetaClassDescription_Typed.h"

// Defined empty, so the stack's Ptr entries do no reference counting and ownership rests with
// PopBranch and ClearBranchStack.
void PtrModifyRefCount(DialogBranchInstance*, int) {}

DialogDialogInstance::DialogDialogInstance(Ptr<DialogDialog> dialog, const String& stateName, int instanceID,
                                           int bgPriority, const String& startBranch)
    : DialogBaseInstance<DialogDialog>(dialog, stateName, instanceID, bgPriority)
{
    if (!mpElement)
        return;
    // An empty name means the branch "start". If no branch is found, the stack stays empty and the
    // first Run exits.
    Ptr<DialogBranch> first = startBranch.empty() ? mpElement->GetStartBranch() : mpElement->GetBranch(startBranch);
    if (first)
        PushBranch(first);
}

DialogDialogInstance::~DialogDialogInstance()
{
    StopBackgroundChore();
    ClearBranchStack();
}

MetaClassDescription* DialogDialogInstance::GetMetaClassDescription() const
{
    return MetaClassDescription_Typed<DialogDialogInstance>::GetMetaClassDescription();
}

void DialogDialogInstance::PushBranch(Ptr<DialogBranch> branch)
{
    // Each level deeper gets a higher priority. For example, with a multiplier of 20 and a dialog
    // priority of 5, the first branch gets 25 and a jumped-to branch above it gets 45.
    const int priority = DialogBranchInstance::kBGPriorityMultiplier * (mBranchStack.mSize + 1) + mBGChorePriority;
    mBranchStack.Push_Back(
        Ptr<DialogBranchInstance>(new DialogBranchInstance(branch, String(), mDialogInstanceID, priority)));
}

void DialogDialogInstance::PopBranch()
{
    if (mBranchStack.mSize == 0)
        return;
    DialogBranchInstance* top = mBranchStack[mBranchStack.mSize - 1].Get();
    // The branch is taken off the stack before its release, so anything reached during its
    // deletion sees the stack without it.
    mBranchStack.RemoveElement(mBranchStack.mSize - 1);
    DialogRelease(top);
}

DialogBranchInstance* DialogDialogInstance::CurrentBranchInstance() const
{
    return mBranchStack.mSize > 0 ? mBranchStack[mBranchStack.mSize - 1].Get() : nullptr;
}

void DialogDialogInstance::Run()
{
    DialogBranchInstance* top = CurrentBranchInstance();
    if (!top) {
        Exit();
        return;
    }
    DialogCallScope<DialogDialogInstance> scope(this);
    RunBackgroundChore();
    DialogCallScope<DialogBranchInstance> branchScope(top);
    top->Run();
}

void DialogDialogInstance::PeriodicUpdate()
{
    DialogBranchInstance* top = CurrentBranchInstance();
    if (!top)
        return;
    DialogCallScope<DialogDialogInstance> scope(this);
    {
        DialogCallScope<DialogBranchInstance> branchScope(top);
        top->PeriodicUpdate();
        // The branch's own call may have released it or replaced the stack, for example through
        // SetActiveBranch, so its outcome is no longer read.
        if (mCalls.IsReleased() || top->mCalls.IsReleased() || CurrentBranchInstance() != top)
            return;  // the stack changed under the branch's own call
    }
    const int action = top->GetDialogAction();
    const int result = top->GetResult();
    if (action == 2) {
        Exit();
        return;
    }
    // Any nonzero action other than 2 pops the branch; values other than 1 also log a warning.
    if (action != 0) {
        if (action != 1)
            ConsoleBase::Log(0, DialogBase::kConsoleCategory)
                << "Warning, exit trigger " << action << " is not known; the branch is left\n";
        PopAndContinue();
        return;
    }
    if (result == DialogBranchInstance::eResultFinished) {
        PopAndContinue();
        return;
    }
    if (result != DialogBranchInstance::eResultJump)
        return;
    // A jump.
    const String target = top->GetJumpTarget();
    // A jump to a name that matches no branch is logged, and the branch is popped as though it had
    // finished.
    Ptr<DialogBranch> branch = mpElement ? mpElement->GetBranch(target) : Ptr<DialogBranch>();
    if (!branch) {
        ConsoleBase::Log(0, DialogBase::kConsoleCategory)
            << "Error, attempt to jump to branch " << target << " failed, unable to find branch\n";
        PopAndContinue();
        return;
    }
    // The jumping branch stays on the stack beneath the target, and Run starts the new top.
    top->PrepForJump();
    PushBranch(branch);
    Run();
}

void DialogDialogInstance::PopAndContinue()
{
    if (mBranchStack.mSize == 0) {
        Exit();
        return;
    }
    // If the pop empties the stack, the following Run calls Exit.
    PopBranch();
    Run();
}

void DialogDialogInstance::Exit()
{
    StopBackgroundChore();
    ClearBranchStack();
    mbExited = true;
}

void DialogDialogInstance::ClearBranchStack()
{
    // The stack is copied and cleared before any release so that re-entrant calls see it empty;
    // branches are then released from the top down.
    DCArray<Ptr<DialogBranchInstance>> stack = mBranchStack;
    mBranchStack.Clear();
    for (int i = stack.mSize - 1; i >= 0; --i)
        DialogRelease(stack[i].Get());
}

void DialogDialogInstance::SetActiveBranch(const String& branch)
{
    // An unknown name leaves the stack empty.
    ClearBranchStack();
    if (Ptr<DialogBranch> found = mpElement ? mpElement->GetBranch(branch) : Ptr<DialogBranch>())
        PushBranch(found);
}

void DialogDialogInstance::SetExecutingItemComplete()
{
    if (DialogBranchInstance* top = CurrentBranchInstance())
        top->SetExecutingItemComplete();
}

void DialogDialogInstance::Suspend()
{
    if (mbSuspended)
        return;
    mbSuspended = true;
    StopBackgroundChore();
    mbBGChoreStarted = false;
    // Each branch on the stack is suspended, not only the top one.
    for (int i = 0; i < mBranchStack.mSize; ++i)
        if (mBranchStack[i])
            mBranchStack[i]->Suspend();
}

void DialogDialogInstance::Reanimate()
{
    if (!mbSuspended)
        return;
    RunBackgroundChore();
    for (int i = 0; i < mBranchStack.mSize; ++i)
        if (mBranchStack[i])
            mBranchStack[i]->Reanimate();
    mbSuspended = false;
}
