/*
 * Holds a dialog resource as six tables of elements keyed by id (dialogs, branches, items,
 * exchanges, lines, texts) and three ordered top-level id lists (dialogs, solo items, texts). It
 * finds elements by name, index or unique id, reorders the top-level lists, and prunes elements no
 * container holds. Writing prunes first, then puts out the plain members, six counts, and each
 * kind's ids followed by its elements. Reading goes the same way and must keep the same kind
 * order. After reading it prunes again, sets up children from the top-level dialogs and solo
 * items, and gives flagged elements their rule names.
 */
#include "dlg/DialogResource.h"

#include "core/debug/ConsoleBase.h"
#include "dlg/DialogIDList.h"
#include "game_state/Rule.h"
#include "language/LanguageResource.h"
#include "meta/ops/ContainerMetaOps.h"
#include "meta/ops/MetaOperationDefaults.h"
#include "meta/stream/MetaStream.h"

#include <algorithm>
#include <vector>

const String DialogResource::msActingCommandBegin("{");
const String DialogResource::msActingCommandEnd("}");
const String DialogResource::msDirectorCommentBegin("[");
const String DialogResource::msDirectorCommentEnd("]");

namespace {

// The resource ids each kind of container holds, as its HasElemWithID answers them.
void AppendChildIDs(const DialogDialog& dialog, std::vector<int>& out)
{
    // A dialog holds branch ids, so a branch is held when any dialog lists it.
    out.insert(out.end(), dialog.mBranches.mpStorage, dialog.mBranches.mpStorage + dialog.mBranches.mSize);
}

void AppendChildIDs(const DialogBranch& branch, std::vector<int>& out)
{
    // A branch holds item ids in three lists, and an item in any one of them counts as held.
    for (const DArray<int>* list : {&branch.mItems, &branch.mEnterItems, &branch.mExitItems})
        out.insert(out.end(), list->mpStorage, list->mpStorage + list->mSize);
}

void AppendChildIDs(const DialogItem& item, std::vector<int>& out)
{
    // An item holds exchange ids.
    out.insert(out.end(), item.mExchanges.mpStorage, item.mExchanges.mpStorage + item.mExchanges.mSize);
}

void AppendChildIDs(const DialogExchange& exchange, std::vector<int>& out)
{
    // Only elements of the line type name a line id, so other element types add nothing here.
    for (int i = 0; i < exchange.mElems.mSize; ++i)
        if (exchange.mElems[i].mType == DialogExchange::eExchangeElemLine)
            out.push_back(exchange.mElems[i].mID);
}

// What a removal says of the element it removes.
const char* KindName(const DialogDialog*) { return "dialog"; }
const char* KindName(const DialogBranch*) { return "dialog branch"; }
const char* KindName(const DialogItem*) { return "dialog item"; }
const char* KindName(const DialogExchange*) { return "dialog exchange"; }
const char* KindName(const DialogLine*) { return "dialog line"; }
const char* KindName(const DialogText*) { return "text"; }

}  // namespace

// Deletes the elements of all six tables.
DialogResource::~DialogResource() { CleanUp(); }

// Makes the default property sets of all six element kinds, once at start-up and not per resource.
void DialogResource::Initialize()
{
    DialogDialog::CreateDefaultProps();
    DialogBranch::CreateDefaultProps();
    DialogItem::CreateDefaultProps();
    DialogExchange::CreateDefaultProps();
    DialogLine::CreateDefaultProps();
    DialogText::CreateDefaultProps();
}

// --- lookups -------------------------------------------------------------------------------------

Ptr<DialogDialog> DialogResource::GetDialog(const String& name)
{
    // Walks the top-level list in order, so when two dialogs have equivalent names the earlier one
    // wins. A listed id with no table entry is skipped, and an empty Ptr means no match.
    for (int i = 0; i < mDialogs.mSize; ++i) {
        Ptr<DialogDialog> dialog = GetRes<DialogDialog>(mDialogs[i]);
        if (dialog && dialog->mName.IsEquivalentTo(name))
            return dialog;
    }
    return Ptr<DialogDialog>();
}

Ptr<DialogDialog> DialogResource::GetDialogAt(int index)
{
    // Out-of-range indexes give an empty Ptr: with three dialogs, index 3 or -1 finds nothing.
    return index >= 0 && index < mDialogs.mSize ? GetRes<DialogDialog>(mDialogs[index]) : Ptr<DialogDialog>();
}

Ptr<DialogItem> DialogResource::GetSoloItem(const String& name, bool visibleOnly)
{
    for (int i = 0; i < mSoloItems.mSize; ++i) {
        Ptr<DialogItem> item = GetRes<DialogItem>(mSoloItems[i]);
        // With visibleOnly, an invisible item of the name is passed over, so a later visible item
        // of the same name can be returned instead.
        if (item && item->mName.IsEquivalentTo(name) && (!visibleOnly || item->IsInstanceVisible()))
            return item;
    }
    return Ptr<DialogItem>();
}

Ptr<DialogItem> DialogResource::GetSoloItemAt(int index)
{
    return index >= 0 && index < mSoloItems.mSize ? GetRes<DialogItem>(mSoloItems[index]) : Ptr<DialogItem>();
}

Ptr<DialogText> DialogResource::GetText(const String& name)
{
    for (int i = 0; i < mTexts.mSize; ++i) {
        Ptr<DialogText> text = GetRes<DialogText>(mTexts[i]);
        if (text && text->mName.IsEquivalentTo(name))
            return text;
    }
    return Ptr<DialogText>();
}

Ptr<DialogText> DialogResource::GetTextAt(int index)
{
    return index >= 0 && index < mTexts.mSize ? GetRes<DialogText>(mTexts[index]) : Ptr<DialogText>();
}

DialogBase* DialogResource::GetDialogBaseByUniqueID(ZqULong uid)
{
    // Each kind is tried in a fixed order, and the first table holding the unique id decides the
    // result. Null comes back when no table holds it.
    if (Ptr<DialogDialog> e = GetResByUniqueID<DialogDialog>(uid))
        return e.Get();
    if (Ptr<DialogBranch> e = GetResByUniqueID<DialogBranch>(uid))
        return e.Get();
    if (Ptr<DialogItem> e = GetResByUniqueID<DialogItem>(uid))
        return e.Get();
    if (Ptr<DialogExchange> e = GetResByUniqueID<DialogExchange>(uid))
        return e.Get();
    if (Ptr<DialogLine> e = GetResByUniqueID<DialogLine>(uid))
        return e.Get();
    if (Ptr<DialogText> e = GetResByUniqueID<DialogText>(uid))
        return e.Get();
    return nullptr;
}

// --- shifting ------------------------------------------------------------------------------------

namespace {

// Branches, exchanges and lines have no top-level list, so this gives null and Shift refuses them.
template <class T>
DArray<int>* TopLevelList(DialogResource&)
{
    return nullptr;
}
template <>
DArray<int>* TopLevelList<DialogDialog>(DialogResource& res)
{
    return &res.mDialogs;
}
template <>
DArray<int>* TopLevelList<DialogItem>(DialogResource& res)
{
    return &res.mSoloItems;
}
template <>
DArray<int>* TopLevelList<DialogText>(DialogResource& res)
{
    return &res.mTexts;
}

}  // namespace

template <class T>
bool DialogResource::Shift(T* element, DialogBase::ShiftDir dir)
{
    // An id of 0 is treated as no id, and the element is refused like a kind without a list.
    const int id = ToID<T>(element);
    DArray<int>* list = TopLevelList<T>(*this);
    if (id == 0 || !list)
        return false;
    return DialogIDList::Shift(*list, DialogIDList::IndexOf(*list, id), dir);
}

template bool DialogResource::Shift<DialogDialog>(DialogDialog*, DialogBase::ShiftDir);
template bool DialogResource::Shift<DialogItem>(DialogItem*, DialogBase::ShiftDir);
template bool DialogResource::Shift<DialogText>(DialogText*, DialogBase::ShiftDir);

// Only the three top-level kinds can be shifted; any other unique id gives false.
bool DialogResource::ShiftByUniqueId(ZqULong uid, DialogBase::ShiftDir dir)
{
    if (Ptr<DialogDialog> dialog = GetResByUniqueID<DialogDialog>(uid))
        return Shift<DialogDialog>(dialog.Get(), dir);
    if (Ptr<DialogItem> item = GetResByUniqueID<DialogItem>(uid))
        return Shift<DialogItem>(item.Get(), dir);
    if (Ptr<DialogText> text = GetResByUniqueID<DialogText>(uid))
        return Shift<DialogText>(text.Get(), dir);
    return false;
}

// --- removals ------------------------------------------------------------------------------------

template <class T>
void DialogResource::RemoveBasic(int id)
{
    // Only the element's own table is touched here. The callers below also drop the id from a
    // top-level list where the kind has one.
    Map<int, Ptr<T>>& table = GetResMap<T>();
    auto it = table.find(id);
    // Listed twice, or held by two containers of which one went first: nothing left to remove.
    if (it == table.end())
        return;
    // The entry leaves the table before RemoveAll runs, so a second removal of the same id met
    // during that work finds nothing and returns.
    T* element = it->second.Get();
    table.erase(it);
    if (element) {
        element->RemoveAll();
        delete element;
    }
}

// Deletes every element of one table and empties it. Unlike RemoveBasic it does not call RemoveAll
// on each element.
template <class T>
void DialogResource::CleanUp()
{
    Map<int, Ptr<T>>& table = GetResMap<T>();
    for (auto& entry : table)
        delete entry.second.Get();
    table.clear();
}

void DialogResource::RemoveResDialog(int id)
{
    // Table first, then the id leaves mDialogs, so lookups by index no longer reach it.
    RemoveBasic<DialogDialog>(id);
    DialogIDList::RemoveAll(mDialogs, id);
}

// Branches, exchanges and lines have no top-level list, so only their table entry goes.
void DialogResource::RemoveResBranch(int id) { RemoveBasic<DialogBranch>(id); }

void DialogResource::RemoveResItem(int id)
{
    RemoveBasic<DialogItem>(id);
    DialogIDList::RemoveAll(mSoloItems, id);
}

void DialogResource::RemoveResExchange(int id) { RemoveBasic<DialogExchange>(id); }

void DialogResource::RemoveResLine(int id) { RemoveBasic<DialogLine>(id); }

void DialogResource::RemoveResText(int id)
{
    RemoveBasic<DialogText>(id);
    DialogIDList::RemoveAll(mTexts, id);
}

void DialogResource::CleanUp()
{
    CleanUp<DialogDialog>();
    CleanUp<DialogBranch>();
    CleanUp<DialogItem>();
    CleanUp<DialogExchange>();
    CleanUp<DialogLine>();
    CleanUp<DialogText>();
}

template <class Child, class Parent>
void DialogResource::CollectUnused(DArray<int>& unused)
{
    // The output is emptied first, so one DArray can be reused across calls. Example: dialogs
    // holding branches {7,3} and a branch table of {3,5,7} sort to held {3,7} and give unused {5}.
    unused.mSize = 0;
    // One sorted list of every id the parents hold, searched per child: the same answer as asking
    // each parent's HasElemWithID, without a walk over the parents per child.
    std::vector<int> held;
    for (auto& entry : GetResMap<Parent>())
        if (entry.second)
            AppendChildIDs(*entry.second, held);
    std::sort(held.begin(), held.end());
    for (auto& entry : GetResMap<Child>())
        if (!std::binary_search(held.begin(), held.end(), entry.first))
            unused.Push_Back(entry.first);
}

namespace {

// Ids of the table that `listed` does not hold, ascending.
template <class T>
void CollectUnlisted(Map<int, Ptr<T>>& table, const DArray<int>& listed, const DArray<int>* alsoListed,
                     DArray<int>& unused)
{
    // A table entry is unused when the top-level list does not hold its id: with mTexts {2} and
    // texts 1 and 2, text 1 is collected.
    std::vector<int> held(listed.mpStorage, listed.mpStorage + listed.mSize);
    std::sort(held.begin(), held.end());
    unused.mSize = 0;
    for (auto& entry : table)
        if (!std::binary_search(held.begin(), held.end(), entry.first) &&
            !(alsoListed && DialogIDList::Contains(*alsoListed, entry.first)))
            unused.Push_Back(entry.first);
}

}  // namespace

void DialogResource::RemoveUnusedElems()
{
    DArray<int> unused;
    // Logs every removal to the dialog console category, naming the element and the resource.
    auto say = [this](const char* kind, const String& what) {
        ConsoleBase::Log(0, DialogBase::kConsoleCategory)
            << "Removing unreferenced " << kind << what << " from resource " << mName << "\n";
    };

    // Dialogs go first, and each step looks only at parents still in their tables. Branches held
    // only by a dialog removed here therefore count as unused in the same pass, and so on down to
    // lines.
    CollectUnlisted(mResDialogs, mDialogs, nullptr, unused);
    for (int i = 0; i < unused.mSize; ++i)
        if (Ptr<DialogDialog> dialog = GetRes<DialogDialog>(unused[i])) {
            say("dialog ", dialog->mName);
            RemoveResDialog(unused[i]);
        }

    CollectUnused<DialogBranch, DialogDialog>(unused);
    for (int i = 0; i < unused.mSize; ++i)
        if (Ptr<DialogBranch> branch = GetRes<DialogBranch>(unused[i])) {
            say("dialog branch ", branch->mName);
            RemoveResBranch(unused[i]);
        }

    // Items: held by no branch and not a solo item.
    {
        // An item is held either as a solo item or by any branch, so both sources go into one
        // sorted list before the search.
        std::vector<int> held(mSoloItems.mpStorage, mSoloItems.mpStorage + mSoloItems.mSize);
        for (auto& entry : mResBranches)
            if (entry.second)
                AppendChildIDs(*entry.second, held);
        std::sort(held.begin(), held.end());
        unused.mSize = 0;
        for (auto& entry : mResItems)
            if (!std::binary_search(held.begin(), held.end(), entry.first))
                unused.Push_Back(entry.first);
    }
    for (int i = 0; i < unused.mSize; ++i)
        if (Ptr<DialogItem> item = GetRes<DialogItem>(unused[i])) {
            say("dialog item ", item->mName);
            RemoveResItem(unused[i]);
        }

    CollectUnused<DialogExchange, DialogItem>(unused);
    for (int i = 0; i < unused.mSize; ++i)
        if (GetRes<DialogExchange>(unused[i])) {
            // Exchanges carry no name, so the line shows only the kind.
            say("dialog exchange", String());
            RemoveResExchange(unused[i]);
        }

    CollectUnused<DialogLine, DialogExchange>(unused);
    for (int i = 0; i < unused.mSize; ++i)
        if (Ptr<DialogLine> line = GetRes<DialogLine>(unused[i])) {
            // Lines are named by their text, looked up through their language resource proxy.
            say("dialog line ", line->mLangResProxy.GetText(true));
            RemoveResLine(unused[i]);
        }

    // Texts have no parent kind; only mTexts holds them.
    CollectUnlisted(mResTexts, mTexts, nullptr, unused);
    for (int i = 0; i < unused.mSize; ++i)
        if (Ptr<DialogText> text = GetRes<DialogText>(unused[i])) {
            say("text ", text->mName);
            RemoveResText(unused[i]);
        }
}

// --- actor styles --------------------------------------------------------------------------------

void DialogResource::CalculateActorStyles()
{
    // Each top-level dialog and solo item starts from a fresh, empty style map, so one element's
    // styles never carry into the next.
    for (int i = 0; i < mDialogs.mSize; ++i)
        if (Ptr<DialogDialog> dialog = GetRes<DialogDialog>(mDialogs[i])) {
            Map<String, StyleGuideRef> none;
            dialog->CalculateActorStyles(none);
        }
    for (int i = 0; i < mSoloItems.mSize; ++i)
        if (Ptr<DialogItem> item = GetRes<DialogItem>(mSoloItems[i])) {
            Map<String, StyleGuideRef> none;
            item->CalculateActorStyles(none);
        }
}

// --- stream --------------------------------------------------------------------------------------

void DialogResource::WriteDialogElems(DArray<int>& ids, DArray<DialogBase*>& elems, MetaStream& stream)
{
    // All ids go out first, then all elements in the same order, so the reader pairs them by
    // index. A failed element marks the stream bad but the rest are still written.
    for (int i = 0; i < ids.mSize; ++i)
        stream.serialize_int(ids[i]);
    for (int i = 0; i < elems.mSize; ++i) {
        DialogBase* elem = elems[i];
        if (PerformMetaOperation(elem->GetMetaClassObjPointer(), elem->GetMetaClassDescription(), nullptr,
                                 eMetaOpSerialize, Meta::MetaOperation_Serialize, &stream) == eMetaOp_Fail)
            stream.MarkBad("a dialog element could not be written");
    }
    // Both arrays are emptied for reuse by the caller.
    ids.mSize = 0;
    elems.mSize = 0;
}

template <class T>
void DialogResource::WriteSection(MetaStream& stream)
{
    DArray<int> ids;
    DArray<DialogBase*> elems;
    // Ids and elements are taken from one walk of the table, so index i of each names the same
    // element.
    for (auto& entry : GetResMap<T>()) {
        ids.Push_Back(entry.first);
        elems.Push_Back(entry.second.Get());
    }
    WriteDialogElems(ids, elems, stream);
}

template <class T>
bool DialogResource::ReadDialogElems(int count, MetaStream& stream)
{
    DArray<int> ids;
    // Reading ids stops early once the stream is bad; the elements are then not read at all.
    for (int i = 0; i < count && !stream.IsBad(); ++i) {
        int id = 0;
        stream.serialize_int(id);
        ids.Push_Back(id);
    }
    MetaClassDescription* cls = MetaClassDescription_Typed<T>::GetMetaClassDescription();
    Map<int, Ptr<T>>& table = GetResMap<T>();
    bool ok = !stream.IsBad();
    // The loop stops at the first failed element, and false goes back to the caller.
    for (int i = 0; i < ids.mSize && ok; ++i) {
        T* elem = new T();
        ok = PerformMetaOperation(elem, cls, nullptr, eMetaOpSerialize, Meta::MetaOperation_Serialize, &stream) !=
                 eMetaOp_Fail &&
             !stream.IsBad();
        // Set even when the read failed, as the element still enters the table below.
        elem->mpResource = this;
        // What was read goes into the table even when the read failed, so the resource deletes it.
        auto found = table.find(ids[i]);
        // Ids {4,4} in one section keep the second element; the first is deleted and a line is
        // logged.
        if (found != table.end()) {
            ConsoleBase::Log(0, DialogBase::kConsoleCategory)
                << "ReadDialogElems: resource " << mName << " holds the " << KindName(elem) << " id " << ids[i]
                << " twice; the earlier one is deleted\n";
            delete found->second.Get();
            found->second = elem;
        } else {
            table.insert(ids[i], Ptr<T>(elem));
        }
    }
    return ok;
}

template <class T>
void DialogResource::SetRuleNames()
{
    // Only elements flagged eHasRule get their rule name; others are left as they are.
    for (auto& entry : GetResMap<T>())
        if (entry.second && entry.second->mFlags.Test(DialogBase::eHasRule))
            entry.second->SetRuleName();
}

MetaOpResult DialogResource::MetaOperation_Serialize(void* pObj, const MetaClassDescription* pClassDescription,
                                                     const MetaMemberDescription* pContextDescription, void* pUserData)
{
    DialogResource* res = static_cast<DialogResource*>(pObj);
    MetaStream* stream = static_cast<MetaStream*>(pUserData);
    // Without an object or a stream nothing is done and the operation fails.
    if (!res || !stream)
        return eMetaOp_Fail;
    // Pruning before the counts are taken makes the counts match the sections written below.
    if (stream->IsWrite())
        res->RemoveUnusedElems();
    // The resource takes its name from the stream's file name, on reading and writing alike.
    res->mName = stream->mFileName.FileName();
    // The plain members (next-id counters, the top-level lists and the others not marked as
    // unserialized) go first. A failed read also marks the stream bad.
    if (Meta::MetaOperation_Serialize(pObj, pClassDescription, pContextDescription, pUserData) == eMetaOp_Fail) {
        if (stream->IsRead())
            stream->MarkBad("the dialog resource's members do not read");
        return eMetaOp_Fail;
    }

    // On writing these are the table sizes; on reading serialize_int overwrites them. The order
    // dialogs, branches, items, exchanges, lines, texts must match the sections below.
    int counts[6] = {int(res->mResDialogs.size()),   int(res->mResBranches.size()), int(res->mResItems.size()),
                     int(res->mResExchanges.size()), int(res->mResLines.size()),    int(res->mResTexts.size())};
    for (int& count : counts)
        stream->serialize_int(count);

    if (stream->IsWrite()) {
        res->WriteSection<DialogDialog>(*stream);
        res->WriteSection<DialogBranch>(*stream);
        res->WriteSection<DialogItem>(*stream);
        res->WriteSection<DialogExchange>(*stream);
        // Line rules are emptied in memory too, not only in the written data.
        for (auto& entry : res->mResLines)
            if (entry.second && entry.second->mpRule)
                entry.second->mpRule->Clear();  // lines never keep a rule in the file
        res->WriteSection<DialogLine>(*stream);
        res->WriteSection<DialogText>(*stream);
        return stream->IsBad() ? eMetaOp_Fail : eMetaOp_Succeed;
    }

    // Each element takes at least its id and four bytes.
    long long total = 0;
    // A negative count fails at once, before anything is read.
    for (int count : counts) {
        if (count < 0) {
            stream->MarkBad("a dialog element count is negative");
            return eMetaOp_Fail;
        }
        total += count;
    }
    // Each element needs at least 8 bytes, so counts summing to 1000 need 8000 bytes left. The sum
    // is in long long, so six large counts times 8 cannot overflow.
    if (stream->IsBad() || total * 8 > stream->GetBytesLeft()) {
        stream->MarkBad("a dialog element count runs past the end of its data");
        return eMetaOp_Fail;
    }
    // The && stops at the first kind that fails, so later kinds are not read.
    const bool read = res->ReadDialogElems<DialogDialog>(counts[0], *stream) &&
                      res->ReadDialogElems<DialogBranch>(counts[1], *stream) &&
                      res->ReadDialogElems<DialogItem>(counts[2], *stream) &&
                      res->ReadDialogElems<DialogExchange>(counts[3], *stream) &&
                      res->ReadDialogElems<DialogLine>(counts[4], *stream) &&
                      res->ReadDialogElems<DialogText>(counts[5], *stream);
    // A failure leaves the elements already read in their tables, where CleanUp deletes them
    // later.
    if (!read || stream->IsBad()) {
        stream->MarkBad("a dialog element does not read");
        return eMetaOp_Fail;
    }

    // Pruning comes before SetupChildren, so children are set up only for elements some container
    // still holds.
    res->RemoveUnusedElems();
    for (int i = 0; i < res->mDialogs.mSize; ++i)
        if (Ptr<DialogDialog> dialog = res->GetRes<DialogDialog>(res->mDialogs[i]))
            dialog->SetupChildren();
    for (int i = 0; i < res->mSoloItems.mSize; ++i)
        if (Ptr<DialogItem> item = res->GetRes<DialogItem>(res->mSoloItems[i]))
            item->SetupChildren();
    res->SetRuleNames<DialogDialog>();
    res->SetRuleNames<DialogBranch>();
    res->SetRuleNames<DialogItem>();
    res->SetRuleNames<DialogExchange>();
    res->SetRuleNames<DialogLine>();
    res->SetRuleNames<DialogText>();
    return eMetaOp_Succeed;
}

MetaOpResult DialogResource::MetaOperation_SetObjectName(void* pObj, const MetaClassDescription*,
                                                         const MetaMemberDescription*, void* pUserData)
{
    // Both pointers must be given; either way the operation reports success.
    if (pObj && pUserData)
        static_cast<DialogResource*>(pObj)->mName = *static_cast<const String*>(pUserData);
    return eMetaOp_Succeed;
}

MetaOpResult DialogResource::MetaOperation_OpenEditor(void*, const MetaClassDescription*, const MetaMemberDescription*,
                                                      void*)
{
    // Opening an editor does nothing and always succeeds.
    return eMetaOp_Succeed;
}

void DialogResource::InternalGetMetaClassDescription(MetaClassDescription* pDesc)
{
    // Members 0 to 12 are streamed by the default serializer. The six tables, 13 to 18, are marked
    // not serialized because MetaOperation_Serialize writes and reads them by hand.
    static MetaMemberDescription m[19];
    static MetaOperationDescription sOpenEditor = {eMetaOpOpenEditor, &MetaOperation_OpenEditor, nullptr};
    static MetaOperationDescription sSerialize = {eMetaOpSerialize, &MetaOperation_Serialize, nullptr};
    static MetaOperationDescription sName = {eMetaOpSetObjectName, &MetaOperation_SetObjectName, nullptr};
    // The descriptions are static, so every call fills the same 19 slots and operation entries.
    pDesc->mExtension = kExtension;
    ZQ_META_MEMBER(pDesc, m[0], DialogResource, miNextDialogID, 0);
    ZQ_META_MEMBER(pDesc, m[1], DialogResource, miNextBranchID, 0);
    ZQ_META_MEMBER(pDesc, m[2], DialogResource, miNextItemID, 0);
    ZQ_META_MEMBER(pDesc, m[3], DialogResource, miNextExchangeID, 0);
    ZQ_META_MEMBER(pDesc, m[4], DialogResource, miNextLineID, 0);
    ZQ_META_MEMBER(pDesc, m[5], DialogResource, miNextTextID, 0);
    ZQ_META_MEMBER(pDesc, m[6], DialogResource, miNextChoreID, 0);
    ZQ_META_MEMBER(pDesc, m[7], DialogResource, mDialogs, 0);
    ZQ_META_MEMBER(pDesc, m[8], DialogResource, mSoloItems, 0);
    ZQ_META_MEMBER(pDesc, m[9], DialogResource, mTexts, 0);
    ZQ_META_MEMBER(pDesc, m[10], DialogResource, mProjectID, 0);
    ZQ_META_MEMBER(pDesc, m[11], DialogResource, mResourcePath, 0);
    ZQ_META_MEMBER(pDesc, m[12], DialogResource, mTaskID, 0);
    ZQ_META_MEMBER(pDesc, m[13], DialogResource, mResDialogs, kMetaMember_NotSerialized);
    ZQ_META_MEMBER(pDesc, m[14], DialogResource, mResBranches, kMetaMember_NotSerialized);
    ZQ_META_MEMBER(pDesc, m[15], DialogResource, mResItems, kMetaMember_NotSerialized);
    ZQ_META_MEMBER(pDesc, m[16], DialogResource, mResExchanges, kMetaMember_NotSerialized);
    ZQ_META_MEMBER(pDesc, m[17], DialogResource, mResLines, kMetaMember_NotSerialized);
    ZQ_META_MEMBER(pDesc, m[18], DialogResource, mResTexts, kMetaMember_NotSerialized);
    pDesc->InstallSpecializedMetaOperation(&sOpenEditor);
    pDesc->InstallSpecializedMetaOperation(&sSerialize);
    pDesc->InstallSpecializedMetaOperation(&sName);
}

// Explicit instantiations for all six kinds let other files call these templates, which are
// defined only here.
template void DialogResource::RemoveBasic<DialogDialog>(int);
template void DialogResource::RemoveBasic<DialogBranch>(int);
template void DialogResource::RemoveBasic<DialogItem>(int);
template void DialogResource::RemoveBasic<DialogExchange>(int);
template void DialogResource::RemoveBasic<DialogLine>(int);
template void DialogResource::RemoveBasic<DialogText>(int);
template void DialogResource::CleanUp<DialogDialog>();
template void DialogResource::CleanUp<DialogBranch>();
template void DialogResource::CleanUp<DialogItem>();
template void DialogResource::CleanUp<DialogExchange>();
template void DialogResource::CleanUp<DialogLine>();
template void DialogResource::CleanUp<DialogText>();
