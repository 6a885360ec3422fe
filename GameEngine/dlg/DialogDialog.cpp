/*
 * Holds one conversation as a list of branch resource ids, resolving each id with
 * Child<DialogBranch> and skipping ids that name no branch. Tree operations such as language ids,
 * exchange chores, actor styles, unique ids and child setup forward to every branch in list order.
 * Editing operations change mBranches through DialogIDList and remove deleted branches from the
 * owning resource. Meta registration exposes the base class, the name and the branch list, and
 * adds a collect operation that can descend into the branches.
 */
#include "dlg/DialogDialog.h"

#include "acting/StyleGuideRef.h"
#include "dlg/DialogIDList.h"
#include "dlg/DialogResource.h"
#include "meta/ops/ContainerMetaOps.h"
#include "meta/ops/MetaOperationDefaults.h"
#include "meta/props/PropertySet.h"

const String DialogDialog::DefaultPropsName("Default_Dialog_Dialog.prop");

DialogDialog::DialogDialog() : DialogBase(Ptr<DialogResource>()) { Initialize(); }

DialogDialog::~DialogDialog() = default;

void DialogDialog::RemoveAll()
{
    // Always removing the last entry keeps the remaining indexes valid while the list shrinks.
    while (mBranches.mSize > 0)
        RemoveBranch(mBranches.mSize - 1);
}

void DialogDialog::GetLangIDs(DArray<int>& ids, bool linesOnly, bool recurse)
{
    // The dialog contributes no ids of its own, so without recursion the output is left untouched.
    if (!recurse)
        return;
    for (int i = 0; i < mBranches.mSize; ++i)
        if (DialogBranch* branch = Child<DialogBranch>(mBranches[i]))
            branch->GetLangIDs(ids, linesOnly, true);
}

void DialogDialog::GetLangIDCounts(DialogLangIDCounts& counts, bool linesOnly, bool recurse)
{
    if (!recurse)
        return;
    for (int i = 0; i < mBranches.mSize; ++i)
        if (DialogBranch* branch = Child<DialogBranch>(mBranches[i]))
            branch->GetLangIDCounts(counts, linesOnly, true);
}

void DialogDialog::GenerateExchangeChores(Ptr<PropertySet> props, bool b, bool styles)
{
    DialogBase::GenerateExchangeChores(props, b, styles);
    // The base call receives the caller's styles flag, while each branch is always called with
    // false.
    for (int i = 0; i < mBranches.mSize; ++i)
        if (DialogBranch* branch = Child<DialogBranch>(mBranches[i]))
            branch->GenerateExchangeChores(props, b, false);
}

void DialogDialog::CalculateActorStyles(Map<String, StyleGuideRef>& inherited)
{
    Map<String, StyleGuideRef> styles;
    // With its own style guides, the dialog merges its overrides into a new map; without them it
    // passes a copy of the inherited map to its branches.
    if (mpStyleGuides)
        UpdateActorStyleOverrides(inherited, styles);
    else
        styles = inherited;
    for (int i = 0; i < mBranches.mSize; ++i)
        if (DialogBranch* branch = Child<DialogBranch>(mBranches[i]))
            branch->CalculateActorStyles(styles);
}

bool DialogDialog::EnsureHasUniqueIDs()
{
    bool all = DialogBase::EnsureHasUniqueIDs();
    for (int i = 0; i < mBranches.mSize; ++i)
        if (DialogBranch* branch = Child<DialogBranch>(mBranches[i]))
            all = branch->EnsureHasUniqueIDs() && all;
    return all;
}

bool DialogDialog::ShiftSubElem(int id, ShiftDir dir)
{
    // The id must be listed and a resource must be present; after that the result is true even
    // when ShiftBranch could not move it.
    if (!HasElemWithID(id) || !mpResource)
        return false;
    ShiftBranch(mpResource->GetRes<DialogBranch>(id), dir);
    return true;
}

int DialogDialog::ToResourceID() { return mpResource ? mpResource->ToID<DialogDialog>(this) : 0; }

void DialogDialog::SetupChildren() const
{
    for (int i = 0; i < mBranches.mSize; ++i) {
        if (DialogBranch* branch = Child<DialogBranch>(mBranches[i])) {
            // The method is const, yet it writes into the children it reaches through their ids.
            branch->mParentUID = mUID;
            branch->SetupChildren();
        }
    }
}

MetaClassDescription* DialogDialog::GetMetaClassDescription() const
{
    return MetaClassDescription_Typed<DialogDialog>::GetMetaClassDescription();
}

Ptr<DialogBranch> DialogDialog::GetBranch(const String& name)
{
    for (int i = 0; i < mBranches.mSize; ++i) {
        DialogBranch* branch = Child<DialogBranch>(mBranches[i]);
        // The comparison ignores case, and the first match in list order wins.
        if (branch && branch->mName.IsEquivalentTo(name))
            return branch;
    }
    return Ptr<DialogBranch>();
}

Ptr<DialogBranch> DialogDialog::GetBranchAt(int index)
{
    if (index < 0 || index >= mBranches.mSize)
        return Ptr<DialogBranch>();
    return Child<DialogBranch>(mBranches[index]);
}

int DialogDialog::GetBranchIndex(Ptr<DialogBranch> branch)
{
    for (int i = 0; i < mBranches.mSize; ++i)
        if (branch && Child<DialogBranch>(mBranches[i]) == branch.Get())
            return i;
    return -1;
}

bool DialogDialog::ShiftBranch(Ptr<DialogBranch> branch, ShiftDir dir)
{
    return DialogIDList::Shift(mBranches, GetBranchIndex(branch), dir);
}

void DialogDialog::RemoveBranch(int index)
{
    if (index < 0 || index >= mBranches.mSize)
        return;
    // The id is read before removal so that the resource can still be told which branch to delete.
    const int id = mBranches[index];
    DialogIDList::RemoveAt(mBranches, index);
    if (mpResource)
        mpResource->RemoveResBranch(id);
}

bool DialogDialog::HasElemWithID(int id) const { return DialogIDList::Contains(mBranches, id); }

void DialogDialog::CreateDefaultProps() { CacheDefaultProps(DefaultPropsName, new PropertySet()); }

Handle<PropertySet> DialogDialog::GetDefaultProps() { return FindDefaultProps(DefaultPropsName); }

MetaOpResult DialogDialog::MetaOperation_CollectTyped(void* pObj, const MetaClassDescription* pClassDescription,
                                                      const MetaMemberDescription* pContextDescription, void* pUserData)
{
    DialogDialog* dialog = static_cast<DialogDialog*>(pObj);
    Meta::MetaOperation_CollectTyped(pObj, pClassDescription, pContextDescription, pUserData);
    // Flag bit 1 decides whether the collect descends into the branches; the dialog's own members
    // are always collected.
    if (!(static_cast<Meta::CollectTypedInfo*>(pUserData)->mFlags & 1))
        return eMetaOp_Succeed;
    MetaClassDescription* branchClass = MetaClassDescription_Typed<DialogBranch>::GetMetaClassDescription();
    for (int i = 0; i < dialog->mBranches.mSize; ++i)
        if (DialogBranch* branch = dialog->Child<DialogBranch>(dialog->mBranches[i]))
            PerformMetaOperation(branch, branchClass, nullptr, eMetaOpCollectTyped, Meta::MetaOperation_CollectTyped,
                                 pUserData);
    return eMetaOp_Succeed;
}

void DialogDialog::InternalGetMetaClassDescription(MetaClassDescription* pDesc)
{
    // Three members: the base class, the name and the branch list.
    static MetaMemberDescription m[3];
    static MetaOperationDescription sPanel = {eMetaOpAddToPanel, &MetaOperation_AddToPanel, nullptr};
    static MetaOperationDescription sCollect = {eMetaOpCollectTyped, &MetaOperation_CollectTyped, nullptr};
    MetaAddBaseClass<DialogDialog, DialogBase>(pDesc, &m[0], "Baseclass_DialogBase");
    ZQ_META_MEMBER(pDesc, m[1], DialogDialog, mName, 0);
    ZQ_META_MEMBER(pDesc, m[2], DialogDialog, mBranches, 0);
    pDesc->InstallSpecializedMetaOperation(&sPanel);
    pDesc->InstallSpecializedMetaOperation(&sCollect);
}
