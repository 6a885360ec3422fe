/*
 * Implements the branch element, which holds three lists of item resource ids (general, enter and
 * exit) and resolves each id to its item through the resource. Removal, shifting and child setup
 * walk the lists in general, enter, exit order. Language ids, styles, unique-id checks and chore
 * generation walk them in enter, exit, general order. On read, serialization folds the older
 * single enter and exit ids into their lists. Collecting typed data descends into the items only
 * when the collector's flag bit 0 is set.
 */
#include "dlg/DialogBranch.h"

#include "acting/StyleGuideRef.h"
#include "dlg/DialogIDList.h"
#include "dlg/DialogResource.h"
#include "meta/ops/ContainerMetaOps.h"
#include "meta/ops/MetaOperationDefaults.h"
#include "meta/props/PropertySet.h"
#include "meta/stream/MetaStream.h"

// Name under which the branch class's default state set is cached and looked up.
const String DialogBranch::DefaultPropsName("Default_Dialog_Branch.prop");
const String DialogBranch::msEnterItemText("Enter");
const String DialogBranch::msExitItemText("Exit");

namespace {

// An older file's single item id joins its list (once) and is cleared.
void UpgradeSingleID(int& single, DArray<int>& list)
{
    // An id of 0 means no item was stored.
    if (single == 0)
        return;
    // The id is not pushed twice if the list already holds it.
    if (!DialogIDList::Contains(list, single))
        list.Push_Back(single);
    // Clearing the single id leaves the list as the only place the item is named.
    single = 0;
}

}  // namespace

// Starts without a resource, so ToResourceID gives 0 until one is set.
DialogBranch::DialogBranch() : DialogBase(Ptr<DialogResource>()) { Initialize(); }

DialogBranch::~DialogBranch() = default;

Ptr<DialogItem> DialogBranch::ItemOf(const DArray<int>& list, int index)
{
    // An index outside the list gives an empty pointer; for example, index 3 in a three-id list.
    if (index < 0 || index >= list.mSize)
        return Ptr<DialogItem>();
    return Child<DialogItem>(list[index]);
}

Ptr<DialogItem> DialogBranch::GetItemAt(int index) { return ItemOf(mItems, index); }

Ptr<DialogItem> DialogBranch::GetEnterItemAt(int index) { return ItemOf(mEnterItems, index); }

Ptr<DialogItem> DialogBranch::GetExitItemAt(int index) { return ItemOf(mExitItems, index); }

bool DialogBranch::HasElemWithID(int id) const
{
    return DialogIDList::Contains(mItems, id) || DialogIDList::Contains(mEnterItems, id) ||
           DialogIDList::Contains(mExitItems, id);
}

int DialogBranch::GetGeneralItemIndex(DArray<int>& list, DialogItem* item)
{
    // The first matching position wins. A null item never matches, so the result is -1.
    for (int i = 0; i < list.mSize; ++i)
        if (item && Child<DialogItem>(list[i]) == item)
            return i;
    return -1;
}

void DialogBranch::RemoveGeneralItem(DArray<int>& list, int index)
{
    if (index < 0 || index >= list.mSize)
        return;
    const int id = list[index];
    // The id leaves the list before its item is deleted. Without a resource, the id is only
    // dropped from the list.
    DialogIDList::RemoveAt(list, index);
    if (mpResource)
        mpResource->RemoveResItem(id);
}

void DialogBranch::RemoveAll()
{
    // Removing from the end keeps the remaining indices valid; with three items, indices 2, 1 and
    // 0 go in turn.
    for (DArray<int>* list : {&mItems, &mEnterItems, &mExitItems})
        while (list->mSize > 0)
            RemoveGeneralItem(*list, list->mSize - 1);
}

bool DialogBranch::ShiftItem(DialogItem* item, ShiftDir dir)
{
    // Tries each list in turn and stops at the first whose Shift succeeds. Lists that lack the
    // item are handed index -1.
    for (DArray<int>* list : {&mItems, &mEnterItems, &mExitItems})
        if (DialogIDList::Shift(*list, GetGeneralItemIndex(*list, item), dir))
            return true;
    return false;
}

bool DialogBranch::ShiftSubElem(int id, ShiftDir dir)
{
    if (!HasElemWithID(id) || !mpResource)
        return false;
    // ShiftItem's result is ignored: true means the id belongs to this branch, not that the item
    // moved.
    ShiftItem(Child<DialogItem>(id), dir);
    return true;
}

int DialogBranch::ToResourceID() { return mpResource ? mpResource->ToID<DialogBranch>(this) : 0; }

void DialogBranch::SetupChildren() const
{
    for (const DArray<int>* list : {&mItems, &mEnterItems, &mExitItems}) {
        for (int i = 0; i < list->mSize; ++i) {
            if (DialogItem* item = Child<DialogItem>((*list)[i])) {
                // Each item takes the branch's unique id as its parent, then passes its own id
                // down to its children.
                item->mParentUID = mUID;
                item->SetupChildren();
            }
        }
    }
}

void DialogBranch::GetLangIDs(DArray<int>& ids, bool linesOnly, bool recurse)
{
    // A branch has no language ids of its own, so without recursion there is nothing to add.
    if (!recurse)
        return;
    for (DArray<int>* list : {&mEnterItems, &mExitItems, &mItems})
        for (int i = 0; i < list->mSize; ++i)
            if (DialogItem* item = Child<DialogItem>((*list)[i]))
                item->GetLangIDs(ids, linesOnly, true);
}

void DialogBranch::GetLangIDCounts(DialogLangIDCounts& counts, bool linesOnly, bool recurse)
{
    if (!recurse)
        return;
    for (DArray<int>* list : {&mEnterItems, &mExitItems, &mItems})
        for (int i = 0; i < list->mSize; ++i)
            if (DialogItem* item = Child<DialogItem>((*list)[i]))
                item->GetLangIDCounts(counts, linesOnly, true);
}

void DialogBranch::CalculateActorStyles(Map<String, StyleGuideRef>& inherited)
{
    Map<String, StyleGuideRef> styles;
    // The branch's own guides override the inherited ones; without guides the inherited map passes
    // down unchanged, and every item receives the merged map.
    if (mpStyleGuides)
        UpdateActorStyleOverrides(inherited, styles);
    else
        styles = inherited;
    for (DArray<int>* list : {&mEnterItems, &mExitItems, &mItems})
        for (int i = 0; i < list->mSize; ++i)
            if (DialogItem* item = Child<DialogItem>((*list)[i]))
                item->CalculateActorStyles(styles);
}

bool DialogBranch::EnsureHasUniqueIDs()
{
    // The base answers true only when the branch's own unique id is nonzero.
    bool all = DialogBase::EnsureHasUniqueIDs();
    for (DArray<int>* list : {&mEnterItems, &mExitItems, &mItems})
        for (int i = 0; i < list->mSize; ++i)
            if (DialogItem* item = Child<DialogItem>((*list)[i]))
                all = item->EnsureHasUniqueIDs() && all;
    return all;
}

void DialogBranch::GenerateExchangeChores(Ptr<PropertySet> props, bool b, bool styles)
{
    // Actor styles are recomputed once, in the base call; items get false so they do not repeat
    // it.
    DialogBase::GenerateExchangeChores(props, b, styles);
    for (DArray<int>* list : {&mEnterItems, &mExitItems, &mItems})
        for (int i = 0; i < list->mSize; ++i)
            if (DialogItem* item = Child<DialogItem>((*list)[i]))
                item->GenerateExchangeChores(props, b, false);
}

MetaClassDescription* DialogBranch::GetMetaClassDescription() const
{
    return MetaClassDescription_Typed<DialogBranch>::GetMetaClassDescription();
}

void DialogBranch::CreateDefaultProps() { CacheDefaultProps(DefaultPropsName, new PropertySet()); }

Handle<PropertySet> DialogBranch::GetDefaultProps() { return FindDefaultProps(DefaultPropsName); }

MetaOpResult DialogBranch::MetaOperation_Serialize(void* pObj, const MetaClassDescription* pClassDescription,
                                                   const MetaMemberDescription* pContextDescription, void* pUserData)
{
    DialogBranch* branch = static_cast<DialogBranch*>(pObj);
    MetaStream* stream = static_cast<MetaStream*>(pUserData);
    const bool ok =
        Meta::MetaOperation_Serialize(pObj, pClassDescription, pContextDescription, pUserData) != eMetaOp_Fail;
    // Old single ids are folded in only after a successful read.
    if (stream->IsRead() && ok) {
        UpgradeSingleID(branch->mEnterItemID, branch->mEnterItems);
        UpgradeSingleID(branch->mExitItemID, branch->mExitItems);
    }
    return ok ? eMetaOp_Succeed : eMetaOp_Fail;
}

MetaOpResult DialogBranch::MetaOperation_CollectTyped(void* pObj, const MetaClassDescription* pClassDescription,
                                                      const MetaMemberDescription* pContextDescription, void* pUserData)
{
    DialogBranch* branch = static_cast<DialogBranch*>(pObj);
    Meta::MetaOperation_CollectTyped(pObj, pClassDescription, pContextDescription, pUserData);
    // Without flag bit 0, only the branch's own members are collected.
    if (!(static_cast<Meta::CollectTypedInfo*>(pUserData)->mFlags & 1))
        return eMetaOp_Succeed;
    MetaClassDescription* itemClass = MetaClassDescription_Typed<DialogItem>::GetMetaClassDescription();
    for (DArray<int>* list : {&branch->mItems, &branch->mEnterItems, &branch->mExitItems})
        for (int i = 0; i < list->mSize; ++i)
            if (DialogItem* item = branch->Child<DialogItem>((*list)[i]))
                PerformMetaOperation(item, itemClass, nullptr, eMetaOpCollectTyped, Meta::MetaOperation_CollectTyped,
                                     pUserData);
    return eMetaOp_Succeed;
}

void DialogBranch::InternalGetMetaClassDescription(MetaClassDescription* pDesc)
{
    static MetaMemberDescription m[10];
    static MetaOperationDescription sPanel = {eMetaOpAddToPanel, &MetaOperation_AddToPanel, nullptr};
    static MetaOperationDescription sSerialize = {eMetaOpSerialize, &MetaOperation_Serialize, nullptr};
    static MetaOperationDescription sCollect = {eMetaOpCollectTyped, &MetaOperation_CollectTyped, nullptr};
    MetaAddBaseClass<DialogBranch, DialogBase>(pDesc, &m[0], "Baseclass_DialogBase");
    ZQ_META_MEMBER(pDesc, m[1], DialogBranch, mName, 0);
    ZQ_META_MEMBER(pDesc, m[2], DialogBranch, mItems, 0);
    // The single ids stay registered so older files can fill them before serialization folds them
    // into the lists.
    ZQ_META_MEMBER(pDesc, m[3], DialogBranch, mEnterItemID, 0);
    ZQ_META_MEMBER(pDesc, m[4], DialogBranch, mExitItemID, 0);
    ZQ_META_MEMBER(pDesc, m[5], DialogBranch, mEnterItems, 0);
    ZQ_META_MEMBER(pDesc, m[6], DialogBranch, mExitItems, 0);
    ZQ_META_MEMBER(pDesc, m[7], DialogBranch, mEnterScript, 0);
    ZQ_META_MEMBER(pDesc, m[8], DialogBranch, mExitScript, 0);
    ZQ_META_MEMBER(pDesc, m[9], DialogBranch, mPersistBGChore, 0);
    pDesc->InstallSpecializedMetaOperation(&sPanel);
    pDesc->InstallSpecializedMetaOperation(&sSerialize);
    pDesc->InstallSpecializedMetaOperation(&sCollect);
}
