#pragma once
// DialogBranchInstance: a branch that plays on its dialog's stack. Each Run resumes the phase it
// is in:
//   begin    the items marked for it reset, the branch-begin callback, the enter script (once)
//   enter    an enter item plays (the first visible non-fallback one, else a satisfied fallback)
//   choices  the visible non-fallback items are offered (else the satisfied fallback items) and
//            the branch waits for SelectItem; the chosen item plays, then choices again
//   exit     nothing to offer, or an item's exit trigger: the exit item plays, then the exit
//            script (once), the branch-end callback, and the branch reports finished
// An item that finishes with a branch link (or a jump asked from outside) makes the branch ask
// its dialog for a jump; its trigger wins over the link. What the dialog does with a finished
// branch is mDialogAction: 0 go back to the branch below, 1 the same, 2 end the dialog.
//
// Offered choices are read through temporary item instances (their text, first line, texture).
// Main thread only.

#include "core/containers/DCArray.h"
#include "dlg/DialogBaseInstance.h"
#include "dlg/DialogBranch.h"
#include "dlg/DialogItem.h"
#include "resources/cache/Handle.h"

class DialogItemInstance;
class ZqTexture;

class DialogBranchInstance : public DialogBaseInstance<DialogBranch> {
public:
    static constexpr int kBGPriorityMultiplier = 20;

    // mResult: what the branch asks of its dialog.
    enum { eResultNone = 0, eResultFinished = 1, eResultJump = 2 };
    // mRunningItemKind
    enum { eRunningEnterItem = 0, eRunningChosenItem = 1, eRunningExitItem = 2 };

    DialogBranchInstance(Ptr<DialogBranch> branch, const String& stateName, int instanceID, int bgPriority);
    DialogBranchInstance(const DialogBranchInstance&) = delete;
    DialogBranchInstance& operator=(const DialogBranchInstance&) = delete;
    ~DialogBranchInstance() override;

    void Run();
    void PeriodicUpdate();
    void Exit();
    // The offered item at `index` plays (0-based; outside the choices nothing happens).
    void SelectItem(int index);
    void RunItem(Ptr<DialogItem> item);
    void PrepForJump();
    // A temporary item instance puts the item back to its first exchange.
    void ResetItemExchangeState(Ptr<DialogItem> item);
    // A jump asked from outside: at the next step while the player chooses, else when the item ends.
    void RequestJump(const String& branch) { mJumpRequest = branch; }

    Ptr<DialogItem> GetVisibleEnterItem();
    Ptr<DialogItem> GetVisibleExitItem();
    Ptr<DialogItem> GetFallbackEnterItem();
    Ptr<DialogItem> GetFallbackExitItem();
    bool FallbackCategorySatisfied(DialogItem::FallbackInputT input);

    int GetNumItemChoices() const { return mItemChoices.mSize; }
    Symbol ItemUserDataAtIndex(int index);
    String ItemNameAtIndex(int index);
    String ItemFirstLineTextAtIndex(int index);
    String ItemDisplayTextAtIndex(int index);
    Handle<ZqTexture> ItemTextureAtIndex(int index);
    Ptr<DialogItem> ItemChoiceAt(int index) const;

    void SetExecutingItemComplete();
    DialogItemInstance* GetItemInstance() const { return mpItemInstance; }
    int GetResult() const { return mResult; }
    int GetDialogAction() const { return mDialogAction; }
    const String& GetJumpTarget() const { return mJumpTarget; }

    void Suspend() override;
    void Reanimate() override;
    MetaClassDescription* GetMetaClassDescription() const override;
    void* GetMetaClassObjPointer() const override { return const_cast<DialogBranchInstance*>(this); }

private:
    enum ItemList { eItems, eEnterItems, eExitItems };
    int ListSize(ItemList list) const;
    Ptr<DialogItem> ListItem(ItemList list, int index) const;
    // The first visible item of a list that is not a fallback item.
    Ptr<DialogItem> FirstVisible(ItemList list);
    // The first visible fallback item of a list whose category is satisfied.
    Ptr<DialogItem> FallbackOf(ItemList list, int zeroCountsAs);
    void CallInputCallback();
    void ReleaseItemInstance();
    // A question-only item instance, deleted right after.
    DialogItemInstance* TemporaryItem(int index);

    bool mbItemsReset = false;
    bool mbBegun = false;
    bool mbExitScriptRun = false;
    bool mbEnterDone = false;
    bool mbExitItemDone = false;
    int mResult = eResultNone;
    int mPendingExitTrigger = 0;
    int mDialogAction = 0;
    String mJumpTarget;
    int mRunningItemKind = eRunningEnterItem;
    DialogItemInstance* mpItemInstance = nullptr;
    DCArray<Ptr<DialogItem>> mItemChoices;
    String mJumpRequest;
};

ZQ_META_CLASS_NAME(DialogBranchInstance);
