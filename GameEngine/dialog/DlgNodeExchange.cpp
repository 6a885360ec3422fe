/*
 * Defines the exchange node, which holds a chore handle, an ordered list of entries naming lines
 * or notes by id and type, and optional note and line collections it allocates and deletes itself.
 * The collection getters create a collection on first use and set the matching flag. The clear
 * methods delete or empty a collection and then prune entries that no longer resolve.
 * Serialization handles the described members first, then the notes and lines only when their
 * flags are set, so the flags decide what follows in the stream.
 */
#include "dialog/DlgNodeExchange.h"

#include "animation/Chore.h"
#include "dialog/DlgLine.h"
#include "dialog/runtime/DlgNodeInstanceChorePlayer.h"
#include "game_state/Note.h"
#include "meta/description/MetaClassDescription_Typed.h"
#include "meta/ops/MetaOperationDefaults.h"
#include "meta/stream/MetaStream.h"

ZQ_DLG_NODE_CLASS_DEFINE(DlgNodeExchange, DlgNodeFactoryExchange, "Exchange", DlgConstants::eDlgNodeClassID_Exchange,
                         0x51)

Map<String, String> DlgNodeExchange::msAgentRemapMap;

DlgNodeExchange::DlgNodeExchange() : DlgNode(DlgConstants::eCCUnspecified) {}

// The collections are copied into new objects, so each node deletes only its own, and a collection
// absent in other is not created here.
DlgNodeExchange::DlgNodeExchange(const DlgNodeExchange& other)
    : DlgNode(other), mhChore(other.mhChore), mEntries(other.mEntries)
{
    if (other.mpNoteCollection)
        mpNoteCollection = new NoteCollection(*other.mpNoteCollection);
    if (other.mpLineCollection)
        mpLineCollection = new DlgLineCollection(*other.mpLineCollection);
}

DlgNodeExchange::~DlgNodeExchange()
{
    delete mpNoteCollection;
    delete mpLineCollection;
}

// Inserts a pointer to each line's language proxy held inside the collection. The result is true
// only when there is at least one line, and false when there is no collection.
bool DlgNodeExchange::CollectLanguage(Set<Ptr<LanguageResProxy>>& lines)
{
    if (!mpLineCollection)
        return false;
    for (auto& entry : mpLineCollection->mLines)
        lines.insert(Ptr<LanguageResProxy>(&entry.second.mLangResProxy));
    return !mpLineCollection->mLines.empty();
}

Ptr<DlgNodeInstance> DlgNodeExchange::CreateInstance(Ptr<DlgContext> context, const Handle<Dlg>& dlg)
{
    if (!context)
        return Ptr<DlgNodeInstance>();
    Ptr<DlgNodeInstance> instance(new DlgNodeInstanceExchange(context, dlg, WeakPtr<DlgNode>(this)));
    if (instance)
        instance->Init();
    return instance;
}

// Even a lookup creates the collection and sets kFlagHasLines; an empty one is deleted again on
// the next write by MetaOperation_Serialize.
DlgLineCollection* DlgNodeExchange::GetLineCollection()
{
    if (!mpLineCollection) {
        mpLineCollection = new DlgLineCollection();
        mFlags.mFlags |= kFlagHasLines;
    }
    return mpLineCollection;
}

NoteCollection* DlgNodeExchange::GetNoteCollection()
{
    if (!mpNoteCollection) {
        mpNoteCollection = new NoteCollection();
        mFlags.mFlags |= kFlagHasNotes;
    }
    return mpNoteCollection;
}

// May create an empty line collection as a side effect.
DlgLine* DlgNodeExchange::GetLine(int id) { return GetLineCollection()->GetLine(id); }

// Appends matching ids in entry order and returns only how many were added, not the array's size.
int DlgNodeExchange::GetEntryIDs(EntryType type, DCArray<int>& ids) const
{
    int added = 0;
    for (const Entry& entry : mEntries) {
        if (entry.mType == type) {
            ids.Push_Back(entry.mID);
            ++added;
        }
    }
    return added;
}

void DlgNodeExchange::CleanupEntries()
{
    DCArray<Entry> kept;
    for (const Entry& entry : mEntries) {
        bool exists = true;
        if (entry.mType == eLine)
            exists = mpLineCollection && mpLineCollection->GetLine(entry.mID);
        else if (entry.mType == eNote)
            exists = mpNoteCollection && mpNoteCollection->GetNote(entry.mID);
        if (exists)
            kept.Push_Back(entry);
    }
    mEntries = kept;
}

void DlgNodeExchange::ClearLineCollection(bool deleteIt)
{
    if (!mpLineCollection)
        return;
    // Deleting also clears the flag so serialization no longer expects the collection, while
    // emptying keeps both the object and the flag.
    if (deleteIt) {
        delete mpLineCollection;
        mpLineCollection = nullptr;
        mFlags.mFlags &= ~kFlagHasLines;
    } else {
        mpLineCollection->Clear();
    }
    CleanupEntries();
}

void DlgNodeExchange::ClearNoteCollection(bool deleteIt)
{
    if (!mpNoteCollection)
        return;
    if (deleteIt) {
        delete mpNoteCollection;
        mpNoteCollection = nullptr;
        mFlags.mFlags &= ~kFlagHasNotes;
    } else {
        mpNoteCollection->Clear();
    }
    CleanupEntries();
}

MetaOpResult DlgNodeExchange::MetaOperation_Serialize(void* pObj, const MetaClassDescription* pClassDescription,
                                                      const MetaMemberDescription* pContextDescription, void* pUserData)
{
    DlgNodeExchange* node = static_cast<DlgNodeExchange*>(pObj);
    MetaStream* stream = static_cast<MetaStream*>(pUserData);
    if (!node || !stream)
        return eMetaOp_Fail;
    // On write, empty collections are deleted first, which clears their flags so nothing is
    // written for them.
    if (stream->IsWrite()) {
        if (node->mpNoteCollection && node->mpNoteCollection->mNotes.empty())
            node->ClearNoteCollection(true);
        if (node->mpLineCollection && node->mpLineCollection->mLines.empty())
            node->ClearLineCollection(true);
    }
    // The described members, including the base's flags, are handled before the flag tests below,
    // so on read the flags are known by the time they are tested.
    if (Meta::MetaOperation_Serialize(pObj, pClassDescription, pContextDescription, pUserData) == eMetaOp_Fail ||
        stream->IsBad())
        return eMetaOp_Fail;
    bool ok = true;
    if (node->mFlags.Test(kFlagHasNotes)) {
        // On read this creates the collection that the data is read into.
        NoteCollection* notes = node->GetNoteCollection();
        ok = PerformMetaOperation(notes, notes->GetMetaClassDescription(), nullptr, eMetaOpSerialize,
                                  Meta::MetaOperation_Serialize, stream) != eMetaOp_Fail;
    }
    if (ok && node->mFlags.Test(kFlagHasLines)) {
        DlgLineCollection* lines = node->GetLineCollection();
        ok = PerformMetaOperation(lines, lines->GetMetaClassDescription(), nullptr, eMetaOpSerialize,
                                  Meta::MetaOperation_Serialize, stream) != eMetaOp_Fail;
    }
    // A failure that left the stream unmarked is marked here so the caller sees a reason.
    if (!ok || stream->IsBad()) {
        if (!stream->IsBad())
            stream->MarkBad("an exchange's notes or lines that cannot be read");
        return eMetaOp_Fail;
    }
    return eMetaOp_Succeed;
}

void DlgNodeExchange::Entry::InternalGetMetaClassDescription(MetaClassDescription* pDesc)
{
    static MetaMemberDescription m[2];
    ZQ_META_MEMBER(pDesc, m[0], Entry, mID, 0);
    ZQ_META_MEMBER(pDesc, m[1], Entry, mType, 0);
}

// The described order is chore handle, base, entries; the specialized serializer installed below
// then adds the notes and lines after them.
void DlgNodeExchange::InternalGetMetaClassDescription(MetaClassDescription* pDesc)
{
    static MetaMemberDescription m[3];
    pDesc->mClassFlags |= kMetaClass_EditorHide;
    ZQ_META_MEMBER(pDesc, m[0], DlgNodeExchange, mhChore, 0);
    MetaAddBaseClass<DlgNodeExchange, DlgNode>(pDesc, &m[1], "Baseclass_DlgNode");
    ZQ_META_MEMBER(pDesc, m[2], DlgNodeExchange, mEntries, 0);
    static MetaOperationDescription sSerialize = {eMetaOpSerialize, &MetaOperation_Serialize, nullptr};
    pDesc->InstallSpecializedMetaOperation(&sSerialize);
}
