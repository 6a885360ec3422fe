/*
 * Runs one branch instance: Run advances through begin, enter, choices and exit phases, each phase
 * gated by its own flag so that re-entering Run resumes where the branch stopped. At most one item
 * instance plays at a time, held in mpItemInstance. PeriodicUpdate drives it and, when it
 * finishes, records its exit trigger or branch link and then calls Exit, asks for a jump, or
 * re-enters Run. The dialog reads the outcome through GetResult, GetDialogAction and
 * GetJumpTarget. Each method that can reach a script holds a DialogCallScope and returns as soon
 * as mCalls reports the branch released.
 */
#include "dlg/DialogBranchInstance.h"

#include "dlg/DialogInstance.h"
#include "dlg/DialogItemInstance.h"
#include "dlg/DialogManager.h"
#include "dlg/DialogUI.h"
#include "engine/GameEngine.h"
#include "meta/description/MetaClassDescription_Typed.h"
#include "render/textures/ZqTexture.h"

namespace {

// False when no dialog manager exists, so callers fall back to their ordinary behavior.
bool BranchSwitch(int flag)
{
    return DialogManager::msDialogManager && DialogManager::msDialogManager->TestBehaviorFlag(flag);
}

}  // namespace

DialogBranchInstance::DialogBranchInstance(Ptr<DialogBranch> branch, const String& stateName, int instanceID,
                                           int bgPriority)
    : DialogBaseInstance<DialogBranch>(branch, stateName, instanceID, bgPriority)
{
}

DialogBranchInstance::~DialogBranchInstance()
{
    // The item instance is released last and through DialogRelease, so an item whose call is still
    // on the stack is deleted only when that call returns.
    StopBackgroundChore();
    mItemChoices.Clear();
    ReleaseItemInstance();
}

MetaClassDescription* DialogBranchInstance::GetMetaClassDescription() const
{
    return MetaClassDescription_Typed<DialogBranchInstance>::GetMetaClassDescription();
}

int DialogBranchInstance::ListSize(ItemList list) const
{
    // Zero for a missing element keeps every loop below from calling ListItem, which reads
    // mpElement without a check.
    if (!mpElement)
        return 0;
    switch (list) {
    case eItems:
        return mpElement->mItems.mSize;
    case eEnterItems:
        return mpElement->mEnterItems.mSize;
    case eExitItems:
        return mpElement->mExitItems.mSize;
    }
    return 0;
}

Ptr<DialogItem> DialogBranchInstance::ListItem(ItemList list, int index) const
{
    switch (list) {
    case eItems:
        return mpElement->GetItemAt(index);
    case eEnterItems:
        return mpElement->GetEnterItemAt(index);
    case eExitItems:
        return mpElement->GetExitItemAt(index);
    }
    return Ptr<DialogItem>();
}

Ptr<DialogItem> DialogBranchInstance::FirstVisible(ItemList list)
{
    const int count = ListSize(list);
    for (int i = 0; i < count; ++i) {
        Ptr<DialogItem> item = ListItem(list, i);
        // Fallback items are never returned here; FallbackOf is the only place in this file that
        // selects them for an enter or exit item.
        if (item && item->IsInstanceVisible() && !item->mbFallbackModeOn)
            return item;
    }
    return Ptr<DialogItem>();
}

Ptr<DialogItem> DialogBranchInstance::FallbackOf(ItemList list, int zeroCountsAs)
{
    const int count = ListSize(list);
    for (int i = 0; i < count; ++i) {
        Ptr<DialogItem> item = ListItem(list, i);
        if (!item || !item->mbFallbackModeOn || !item->IsInstanceVisible())
            continue;
        // A fallback input of 0 stands for the list's own category. For example, an enter fallback
        // with input 0 is checked as category 1, so it plays only when GetVisibleEnterItem finds
        // nothing.
        const int input = item->mFallbackInput == 0 ? zeroCountsAs : item->mFallbackInput;
        if (FallbackCategorySatisfied(DialogItem::FallbackInputT(input)))
            return item;
    }
    return Ptr<DialogItem>();
}

Ptr<DialogItem> DialogBranchInstance::GetVisibleEnterItem()
{
    // With the behavior flag set, the first enter item is taken whatever its visibility or
    // fallback mode; an empty list gives null.
    if (BranchSwitch(DialogManager::eBCEnterItemBehavior))
        return ListSize(eEnterItems) > 0 ? ListItem(eEnterItems, 0) : Ptr<DialogItem>();
    return FirstVisible(eEnterItems);
}

Ptr<DialogItem> DialogBranchInstance::GetVisibleExitItem()
{
    // For one named game, the first exit item is taken whatever its visibility or fallback mode.
    if (String(GameEngine::mGameName).IsEquivalentTo(String("Vorn1")))
        return ListSize(eExitItems) > 0 ? ListItem(eExitItems, 0) : Ptr<DialogItem>();
    return FirstVisible(eExitItems);
}

Ptr<DialogItem> DialogBranchInstance::GetFallbackEnterItem() { return FallbackOf(eEnterItems, 1); }

Ptr<DialogItem> DialogBranchInstance::GetFallbackExitItem() { return FallbackOf(eExitItems, 3); }

bool DialogBranchInstance::FallbackCategorySatisfied(DialogItem::FallbackInputT input)
{
    // 1 is satisfied when there is no visible enter item, 2 when no item is offered through
    // FirstVisible, and 3 when there is no visible exit item; any other value is never satisfied.
    switch (int(input)) {
    case 1:
        return !GetVisibleEnterItem();
    case 2:
        return !FirstVisible(eItems);
    case 3:
        return !GetVisibleExitItem();
    default:
        return false;
    }
}

void DialogBranchInstance::CallInputCallback()
{
    if (DialogInstance* conversation = GetDialogInstance())
        conversation->CallInputCallback();
}

void DialogBranchInstance::Run()
{
    DialogCallScope<DialogBranchInstance> scope(this);
    mResult = eResultNone;
    RunBackgroundChore();
    // Only the first Run of this instance resets the exchanges of items flagged for reset on
    // re-entry; later Runs of the same instance skip this.
    if (!mbItemsReset) {
        mbItemsReset = true;
        for (ItemList list : {eItems, eEnterItems, eExitItems}) {
            const int count = ListSize(list);
            for (int i = 0; i < count; ++i) {
                Ptr<DialogItem> item = ListItem(list, i);
                if (item && item->mbResetCurExchangeOnBranchReEntry)
                    ResetItemExchangeState(item);
            }
        }
    }
    if (!mbBegun) {
        mbBegun = true;
        // The callback may release the branch, so the flag is set before it runs and the release
        // is checked right after.
        if (DialogUI::msDialogUI)
            DialogUI::msDialogUI->DoBranchBeginCallback(mDialogInstanceID);
        if (mCalls.IsReleased())
            return;
        RunScript(mpElement->mEnterScript);
        // A script that started an item or set a result has already decided what the branch does
        // next, so the enter item and choices are skipped.
        if (mCalls.IsReleased() || mpItemInstance || mResult != eResultNone)
            return;  // a script chose for the branch meanwhile
    }
    Ptr<DialogItem> enter = GetVisibleEnterItem();
    if (!enter)
        enter = GetFallbackEnterItem();
    // The enter item is looked up on every Run but plays only until PeriodicUpdate marks it done
    // and calls Run again, which then falls through to the choices.
    if (!mbEnterDone && enter) {
        mRunningItemKind = eRunningEnterItem;
        RunItem(enter);
        return;
    }

    // Set here as well so that a branch with no enter item at all never looks for one again.
    mbEnterDone = true;
    mItemChoices.Clear();
    const int count = ListSize(eItems);
    for (int i = 0; i < count; ++i) {
        Ptr<DialogItem> item = ListItem(eItems, i);
        if (item && item->IsInstanceVisible() && !item->mbFallbackModeOn)
            mItemChoices.Push_Back(item);
    }
    if (mItemChoices.mSize == 0) {
        for (int i = 0; i < count; ++i) {
            Ptr<DialogItem> item = ListItem(eItems, i);
            if (!item || !item->IsInstanceVisible() || !item->mbFallbackModeOn)
                continue;
            // Fallback choices with input 0 count as category 2. For example, if every offered
            // item is hidden and one visible fallback item has input 0, category 2 is satisfied
            // because FirstVisible finds nothing, so that fallback becomes the only choice.
            const int input = item->mFallbackInput == 0 ? 2 : item->mFallbackInput;
            if (FallbackCategorySatisfied(DialogItem::FallbackInputT(input)))
                mItemChoices.Push_Back(item);
        }
    }
    // With choices, the branch waits for the input callback to lead to SelectItem; with none, it
    // goes straight to Exit.
    if (mItemChoices.mSize > 0)
        CallInputCallback();
    else
        Exit();
}

void DialogBranchInstance::SelectItem(int index)
{
    if (index < 0 || index >= mItemChoices.mSize || !mItemChoices[index])
        return;
    Ptr<DialogItem> item = mItemChoices[index];
    mRunningItemKind = eRunningChosenItem;
    RunItem(item);
}

void DialogBranchInstance::RunItem(Ptr<DialogItem> item)
{
    // The previous item instance is released first, which keeps at most one item instance alive
    // per branch.
    ReleaseItemInstance();
    if (!item)
        return;
    DialogItemInstance* instance = new DialogItemInstance(item, String(), mDialogInstanceID,
                                                          mBGChorePriority + DialogItemInstance::kBGPriorityAug);
    // The pointer is stored before Run so that calls reached from the item's scripts already see
    // it as the running item; the scope defers its deletion if one of them releases it.
    mpItemInstance = instance;
    DialogCallScope<DialogItemInstance> scope(instance);
    instance->Run();
}

void DialogBranchInstance::ReleaseItemInstance()
{
    DialogItemInstance* instance = mpItemInstance;
    // The pointer is cleared before the release so that any call reached during deletion sees no
    // running item.
    mpItemInstance = nullptr;
    DialogRelease(instance);
}

void DialogBranchInstance::Exit()
{
    DialogCallScope<DialogBranchInstance> scope(this);
    Ptr<DialogItem> exitItem = GetVisibleExitItem();
    if (!exitItem)
        exitItem = GetFallbackExitItem();
    // The exit item plays first; when it finishes, PeriodicUpdate sets mbExitItemDone and calls
    // Exit again, which then moves on to the exit script.
    if (!mbExitItemDone && exitItem) {
        mRunningItemKind = eRunningExitItem;
        RunItem(exitItem);
        return;
    }
    if (!mbExitScriptRun) {
        mbExitScriptRun = true;
        RunScript(mpElement->mExitScript);
        if (mCalls.IsReleased())
            return;
    }
    if (DialogUI::msDialogUI)
        DialogUI::msDialogUI->DoBranchEndCallback(mDialogInstanceID);
    if (mCalls.IsReleased())
        return;
    StopBackgroundChore();
    // The pending trigger becomes the dialog's instruction. For example, an item that finished
    // with exit trigger 2 makes the dialog end, and trigger 0 makes it return to the branch below.
    mDialogAction = mPendingExitTrigger;
    mResult = eResultFinished;
}

void DialogBranchInstance::PeriodicUpdate()
{
    DialogCallScope<DialogBranchInstance> scope(this);
    if (DialogItemInstance* item = mpItemInstance) {
        String name;
        bool finished = false;
        {
            DialogCallScope<DialogItemInstance> itemScope(item);
            item->PeriodicUpdate();
            if (mCalls.IsReleased())
                return;
            // The item counts as finished only if it was not released during its own update and is
            // still the running item.
            finished = !item->mCalls.IsReleased() && mpItemInstance == item && item->IsFinished(name);
        }
        if (!finished)
            return;
        // A jump requested from outside overrides the branch link that the item finished with.
        if (!mJumpRequest.empty()) {
            name = mJumpRequest;
            mJumpRequest = String();
        }
        const int itemTrigger = item->mpElement ? item->mpElement->mExitTrigger : 0;
        // The larger trigger wins. For example, an element trigger of 0 and an exchange trigger of
        // 1 give 1.
        mPendingExitTrigger = std::max(itemTrigger, item->GetExchangeExitTrigger());
        mJumpTarget = name;
        mResult = eResultNone;
        ReleaseItemInstance();
        mItemChoices.Clear();
        if (mRunningItemKind == eRunningEnterItem)
            mbEnterDone = true;
        else if (mRunningItemKind == eRunningExitItem)
            mbExitItemDone = true;
        // A trigger outranks a link: with trigger 1 and link "X", the branch exits instead of
        // jumping. Once the exit item is done, Exit completes the branch.
        if (mPendingExitTrigger != 0)
            Exit();
        else if (!name.empty())
            mResult = eResultJump;
        else if (mbExitItemDone)
            Exit();
        if (mCalls.IsReleased())
            return;
        // If nothing was decided and no new item is running, the branch offers its choices again;
        // if its dialog is gone or has exited, trigger 2 is forced and Exit runs.
        if (mResult == eResultNone && !mpItemInstance) {
            DialogInstance* conversation = GetDialogInstance();
            if (!conversation || conversation->HasExited()) {
                mPendingExitTrigger = 2;
                Exit();
            } else {
                Run();
            }
        }
        return;
    }
    // With no item running, an outside jump is honored at once.
    if (!mJumpRequest.empty()) {
        mJumpTarget = mJumpRequest;
        mResult = eResultJump;
        mItemChoices.Clear();
        mJumpRequest = String();
    }
}

void DialogBranchInstance::PrepForJump()
{
    // Only a background chore this branch owns, and not marked to persist, is stopped before the
    // dialog pushes the jump target.
    if (mpElement && !mpElement->mPersistBGChore && mbBGChoreOwned) {
        StopBackgroundChore();
        mbBGChoreStarted = false;
    }
}

void DialogBranchInstance::ResetItemExchangeState(Ptr<DialogItem> item)
{
    if (!item)
        return;
    // The temporary lives on the stack and is destroyed when this method returns.
    DialogItemInstance temporary(item, String(), mDialogInstanceID,
                                 mBGChorePriority + DialogItemInstance::kBGPriorityAug);
    temporary.ResetExchangeState();
}

Ptr<DialogItem> DialogBranchInstance::ItemChoiceAt(int index) const
{
    return index >= 0 && index < mItemChoices.mSize ? mItemChoices[index] : Ptr<DialogItem>();
}

DialogItemInstance* DialogBranchInstance::TemporaryItem(int index)
{
    // The caller owns the returned instance and must delete it; the three callers below delete it
    // right after reading.
    Ptr<DialogItem> item = ItemChoiceAt(index);
    if (!item)
        return nullptr;
    return new DialogItemInstance(item, String(), mDialogInstanceID,
                                  mBGChorePriority + DialogItemInstance::kBGPriorityAug);
}

Symbol DialogBranchInstance::ItemUserDataAtIndex(int index)
{
    Ptr<DialogItem> item = ItemChoiceAt(index);
    return item ? item->mUserData : Symbol();
}

String DialogBranchInstance::ItemNameAtIndex(int index)
{
    Ptr<DialogItem> item = ItemChoiceAt(index);
    return item ? item->mName : String();
}

String DialogBranchInstance::ItemFirstLineTextAtIndex(int index)
{
    DialogItemInstance* temporary = TemporaryItem(index);
    if (!temporary)
        return String();
    String text = temporary->GetFirstLineText();
    delete temporary;
    return text;
}

String DialogBranchInstance::ItemDisplayTextAtIndex(int index)
{
    DialogItemInstance* temporary = TemporaryItem(index);
    if (!temporary)
        return String();
    String text = temporary->GetItemInGameDisplayText();
    delete temporary;
    return text;
}

Handle<ZqTexture> DialogBranchInstance::ItemTextureAtIndex(int index)
{
    DialogItemInstance* temporary = TemporaryItem(index);
    if (!temporary)
        return Handle<ZqTexture>();
    Handle<ZqTexture> texture = temporary->GetItemTexture();
    delete temporary;
    return texture;
}

void DialogBranchInstance::SetExecutingItemComplete()
{
    if (mpItemInstance)
        mpItemInstance->SetGameExecutionComplete(true);
}

void DialogBranchInstance::Suspend()
{
    // Repeated calls do nothing until Reanimate clears the flag.
    if (mbSuspended)
        return;
    mbSuspended = true;
    StopBackgroundChore();
    mbBGChoreStarted = false;
}

void DialogBranchInstance::Reanimate()
{
    if (!mbSuspended)
        return;
    // The chore is restarted before the flag is cleared.
    RunBackgroundChore();
    mbSuspended = false;
}
