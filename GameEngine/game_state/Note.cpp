/*
 * Holds note data and its persistence. Notes own their entries and collections own their notes
 * through raw-owning Ptr fields, so copies rebuild every object and Clear deletes them. The custom
 * serializers write a count followed by each owned object, because the owning containers are
 * marked not serialized in the class descriptions. On reading, the note serializer renumbers
 * entries while they are built, and restores the note's name from its file name. The collection
 * serializer keys each note by the id it read.
 */
#include "game_state/Note.h"

#include "core/debug/ConsoleBase.h"
#include "meta/ops/ContainerMetaOps.h"
#include "meta/ops/MetaOperationDefaults.h"
#include "meta/stream/MetaStream.h"

#include <ctime>

// Keyed by the name as given. AddCategory compares names with IsEquivalentTo, so a name that
// differs from an existing one only in a way IsEquivalentTo ignores is rejected.
Map<String, NoteCategory> NoteCategory::msCategories;
// Shared by every category, so category ids count up across all AddCategory calls.
UID::Generator NoteCategory::msCategoryIDGen;

const char* const Note::msUserNameKey = "Note User Name";
const char* const Note::msCurrentCategoryKey = "Note Current Category";
const char* const Note::msFilterByCategoryKey = "Note Filter By Category";
const char* const Note::msNoteEditorPosKey = "Note Editor Position";
const Color Note::msMetaColor(0.68f, 0.68f, 0.68f, 1.0f);

// --- date stamps --------------------------------------------------------------------------------

DateStamp::DateStamp() { Stamp(); }

void DateStamp::Stamp()
{
    // localtime_r fills a caller-owned struct, so no shared static buffer from localtime is
    // involved.
    const time_t now = time(nullptr);
    struct tm local {};
    localtime_r(&now, &local);
    // Each field is narrowed to the width of its member; tm_yday reaches 365 and needs the 16-bit
    // member.
    mSec = uint8_t(local.tm_sec);
    mMin = uint8_t(local.tm_min);
    mHour = uint8_t(local.tm_hour);
    mMday = uint8_t(local.tm_mday);
    mMon = uint8_t(local.tm_mon);
    mYear = uint8_t(local.tm_year);
    mWday = uint8_t(local.tm_wday);
    mYday = uint16_t(local.tm_yday);
    mIsdst = uint8_t(local.tm_isdst);
}

// --- categories ---------------------------------------------------------------------------------

void NoteCategory::AddCategory(const String& name, const Color& color)
{
    // The scan is linear rather than a map lookup, so that names matching by IsEquivalentTo are
    // caught, not only identical keys.
    for (const auto& [existing, category] : msCategories) {
        if (existing.IsEquivalentTo(name)) {
            ConsoleBase::Log(1) << "Warning, Note Category with name \"" << name << "\" already exists\n";
            return;
        }
    }
    // operator[] creates the entry; only after the duplicate check has passed does that happen.
    NoteCategory& category = msCategories[name];
    category.miUniqueID = msCategoryIDGen.GetNextUniqueID(true);
    category.mName = name;
    category.mColor = color;
}

// --- notes --------------------------------------------------------------------------------------

Note::Note(const Note& other) : UID::Generator(other), UID::Owner(other) { *this = other; }

Note& Note::operator=(const Note& other)
{
    if (this == &other)
        return *this;
    // The entries held before are deleted first, because Ptr here counts nothing and they would
    // otherwise leak.
    Clear();
    mName = other.mName;
    for (const Ptr<Entry>& entry : other.mEntries)
        mEntries.Push_Back(Ptr<Entry>(entry ? new Entry(*entry) : nullptr));
    // The id and next-id are copied as well, so the copy numbers new entries exactly as the source
    // would.
    miUniqueID = other.miUniqueID;
    miNextUniqueID = other.miNextUniqueID;
    return *this;
}

Note::~Note() { Clear(); }

void Note::Clear()
{
    // DeleteObject frees each entry before the array is emptied; Clear on the array alone would
    // only drop the pointers.
    for (Ptr<Entry>& entry : mEntries)
        entry.DeleteObject();
    mEntries.Clear();
}

// --- collections --------------------------------------------------------------------------------

NoteCollection::NoteCollection(const NoteCollection& other) : UID::Generator(other) { *this = other; }

NoteCollection& NoteCollection::operator=(const NoteCollection& other)
{
    if (this == &other)
        return *this;
    Clear();
    // Each note is deep-copied with Note's copy constructor under the same id; null slots are kept
    // as null.
    for (const auto& [id, note] : other.mNotes)
        mNotes[id] = note ? new Note(*note) : nullptr;
    // Only the next id is taken from the generator, after Clear has reset it.
    miNextUniqueID = other.miNextUniqueID;
    return *this;
}

NoteCollection::~NoteCollection() { Clear(); }

Ptr<Note> NoteCollection::GetNote(int id) const
{
    // ValueAtKey gives null for a missing id, which becomes an empty Ptr.
    const Ptr<Note>* note = mNotes.ValueAtKey(id);
    return note ? *note : Ptr<Note>();
}

void NoteCollection::GetNoteIDs(Set<int>& ids, bool clearFirst) const
{
    // With clearFirst false the ids are added to those already in the set, so several collections
    // can be merged into one set.
    if (clearFirst)
        ids.clear();
    for (const auto& entry : mNotes)
        ids.insert(entry.first);
}

void NoteCollection::Clear()
{
    for (auto& entry : mNotes)
        entry.second.DeleteObject();
    mNotes.clear();
    // Reset runs after the notes are gone, so the next note made gets id 1 again.
    Reset();
}

// --- serialization ------------------------------------------------------------------------------

namespace {

MetaClassDescription* EntryClass() { return MetaClassDescription_Typed<Note::Entry>::GetMetaClassDescription(); }
MetaClassDescription* NoteClass() { return MetaClassDescription_Typed<Note>::GetMetaClassDescription(); }

MetaOpResult SerializeNote(void* pObj, const MetaClassDescription* pClassDescription,
                           const MetaMemberDescription* pContextDescription, void* pUserData)
{
    Note* note = static_cast<Note*>(pObj);
    MetaStream* stream = static_cast<MetaStream*>(pUserData);
    // The default serializer handles the bases and mName; mEntries is marked not serialized, so
    // the entries are streamed by hand below. A failure here is remembered but does not stop the
    // entries.
    bool ok = Meta::MetaOperation_Serialize(pObj, pClassDescription, pContextDescription, pUserData) != eMetaOp_Fail;
    MetaClassDescription* entryClass = EntryClass();
    if (stream->IsWrite()) {
        // Writing leaves the note as it was, its id generator included.
        ContainerMeta::WriteElementCount(stream, note->mEntries.mSize);
        for (Ptr<Note::Entry>& entry : note->mEntries) {
            // A failing entry marks the result as failed, but the remaining entries are still
            // written.
            if (PerformMetaOperation(entry.Get(), entryClass, nullptr, eMetaOpSerialize, Meta::MetaOperation_Serialize,
                                     stream) == eMetaOp_Fail)
                ok = false;
        }
        return ok ? eMetaOp_Succeed : eMetaOp_Fail;
    }
    // The minimum streamed size of one entry is passed along with the stream when the count is
    // read; a negative count is treated as failure below.
    const int count = ContainerMeta::ReadElementCount(stream, ContainerMeta::MinimumStreamedBytes(entryClass, stream));
    // Entries read are numbered by the generator while they are made, then take their stored ids;
    // the generator keeps its stored next id.
    const int32_t storedNext = note->GetNextUniqueID(true);
    // Reading stops as soon as the stream goes bad; entries made up to that point stay in the
    // note.
    for (int i = 0; i < count && !stream->IsBad(); ++i) {
        Note::Entry* entry = new Note::Entry();
        // The id from the generator is only provisional, because serializing the entry's
        // UID::Owner base overwrites it with the stored id.
        entry->miUniqueID = note->GetNextUniqueID(true);
        note->mEntries.Push_Back(Ptr<Note::Entry>(entry));
        if (PerformMetaOperation(entry, entryClass, nullptr, eMetaOpSerialize, Meta::MetaOperation_Serialize, stream) ==
            eMetaOp_Fail)
            ok = false;
    }
    note->miNextUniqueID = storedNext;
    // Failure is reported after the generator has been restored, so even a failed read leaves the
    // next id as it was stored.
    if (count < 0 || stream->IsBad())
        return eMetaOp_Fail;
    // The file's base name decides the note's name. For example, a stream from "intro.note"
    // holding mName "old" gives base "intro" and extension "note", so mName becomes "intro" and
    // the file is marked for writeback.
    String base = stream->mFileName.FileName();
    const String extension = base.Extention();
    base.RemoveExtention();
    if (!base.IsEquivalentTo(note->mName) && extension.IsEquivalentTo("note")) {
        ConsoleBase::Log(0) << "Warning, serialized note \"" << stream->mFullName
                            << "\" has incorrect internal name.  Updating... \n";
        note->mName = base;
        MetaStream::SetWriteback();
    }
    return ok ? eMetaOp_Succeed : eMetaOp_Fail;
}

MetaOpResult SerializeNoteCollection(void* pObj, const MetaClassDescription* pClassDescription,
                                     const MetaMemberDescription* pContextDescription, void* pUserData)
{
    NoteCollection* collection = static_cast<NoteCollection*>(pObj);
    MetaStream* stream = static_cast<MetaStream*>(pUserData);
    // As with notes, the default pass covers the generator base, and mNotes is streamed by hand.
    bool ok = Meta::MetaOperation_Serialize(pObj, pClassDescription, pContextDescription, pUserData) != eMetaOp_Fail;
    MetaClassDescription* noteClass = NoteClass();
    if (stream->IsWrite()) {
        ContainerMeta::WriteElementCount(stream, int(collection->mNotes.size()));
        for (auto& [id, note] : collection->mNotes) {
            // A null note counts as a failure; the rest are still written.
            if (!note || PerformMetaOperation(note.Get(), noteClass, nullptr, eMetaOpSerialize,
                                              Meta::MetaOperation_Serialize, stream) == eMetaOp_Fail)
                ok = false;
        }
        return ok ? eMetaOp_Succeed : eMetaOp_Fail;
    }
    const int count = ContainerMeta::ReadElementCount(stream, ContainerMeta::MinimumStreamedBytes(noteClass, stream));
    for (int i = 0; i < count && !stream->IsBad(); ++i) {
        Note* note = new Note();
        if (PerformMetaOperation(note, noteClass, nullptr, eMetaOpSerialize, Meta::MetaOperation_Serialize, stream) ==
            eMetaOp_Fail)
            ok = false;
        // The key is the id read from the note's own data. It is only known after the note is
        // serialized, so the slot is found only then.
        Ptr<Note>& slot = collection->mNotes[note->miUniqueID];
        if (slot) {
            ConsoleBase::Log(0) << "Warning, a note collection holds note id " << note->miUniqueID
                                << " twice; the earlier note is dropped\n";
            slot.DeleteObject();
        }
        slot = note;
    }
    if (count < 0 || stream->IsBad())
        return eMetaOp_Fail;
    return ok ? eMetaOp_Succeed : eMetaOp_Fail;
}

// Installed for the panel and text-target operations, so that those operations do nothing for a
// note and report success.
MetaOpResult Nothing(void*, const MetaClassDescription*, const MetaMemberDescription*, void*)
{
    return eMetaOp_Succeed;
}

}  // namespace

MetaClassDescription* NoteCategory::GetMetaClassDescription() const
{
    return MetaClassDescription_Typed<NoteCategory>::GetMetaClassDescription();
}

MetaClassDescription* Note::Entry::GetMetaClassDescription() const { return EntryClass(); }

MetaClassDescription* Note::GetMetaClassDescription() const { return NoteClass(); }

MetaClassDescription* NoteCollection::GetMetaClassDescription() const
{
    return MetaClassDescription_Typed<NoteCollection>::GetMetaClassDescription();
}

void DateStamp::InternalGetMetaClassDescription(MetaClassDescription* pDesc)
{
    // Members are registered in field order; this order is the order in the stream.
    static MetaMemberDescription m[9];
    ZQ_META_MEMBER(pDesc, m[0], DateStamp, mSec, 0);
    ZQ_META_MEMBER(pDesc, m[1], DateStamp, mMin, 0);
    ZQ_META_MEMBER(pDesc, m[2], DateStamp, mHour, 0);
    ZQ_META_MEMBER(pDesc, m[3], DateStamp, mMday, 0);
    ZQ_META_MEMBER(pDesc, m[4], DateStamp, mMon, 0);
    ZQ_META_MEMBER(pDesc, m[5], DateStamp, mYear, 0);
    ZQ_META_MEMBER(pDesc, m[6], DateStamp, mWday, 0);
    ZQ_META_MEMBER(pDesc, m[7], DateStamp, mYday, 0);
    ZQ_META_MEMBER(pDesc, m[8], DateStamp, mIsdst, 0);
}

void NoteCategory::InternalGetMetaClassDescription(MetaClassDescription* pDesc)
{
    static MetaMemberDescription m[3];
    // The owner base comes first, so a category's id is streamed before its name and colour.
    MetaAddBaseClass<NoteCategory, UID::Owner>(pDesc, &m[0], "Baseclass_UID::Owner");
    ZQ_META_MEMBER(pDesc, m[1], NoteCategory, mName, 0);
    ZQ_META_MEMBER(pDesc, m[2], NoteCategory, mColor, 0);
}

void Note::Entry::InternalGetMetaClassDescription(MetaClassDescription* pDesc)
{
    static MetaMemberDescription m[5];
    // The entry's stored id comes from this base and replaces the provisional id set in
    // SerializeNote.
    MetaAddBaseClass<Entry, UID::Owner>(pDesc, &m[0], "Baseclass_UID::Owner");
    ZQ_META_MEMBER(pDesc, m[1], Entry, mAuthor, 0);
    ZQ_META_MEMBER(pDesc, m[2], Entry, mStamp, 0);
    ZQ_META_MEMBER(pDesc, m[3], Entry, mCategory, 0);
    ZQ_META_MEMBER(pDesc, m[4], Entry, mText, 0);
}

void Note::InternalGetMetaClassDescription(MetaClassDescription* pDesc)
{
    static MetaMemberDescription m[4];
    static MetaOperationDescription sSerialize = {eMetaOpSerialize, &SerializeNote, nullptr};
    static MetaOperationDescription sPanel = {eMetaOpAddToPanel, &Nothing, nullptr};
    static MetaOperationDescription sText = {eMetaOpSendToTextTarget, &Nothing, nullptr};
    // "note" is the resource extension that SerializeNote checks against the file name.
    pDesc->mExtension = "note";
    MetaAddBaseClass<Note, UID::Generator>(pDesc, &m[0], "Baseclass_UID::Generator");
    MetaAddBaseClass<Note, UID::Owner>(pDesc, &m[1], "Baseclass_UID::Owner");
    // Marked not serialized because SerializeNote writes and reads the entries itself; without the
    // flag the entries would be streamed twice.
    ZQ_META_MEMBER(pDesc, m[2], Note, mEntries, kMetaMember_NotSerialized);
    ZQ_META_MEMBER(pDesc, m[3], Note, mName, 0);
    // This replaces the default serializer, which SerializeNote still calls for the registered
    // members.
    pDesc->InstallSpecializedMetaOperation(&sSerialize);
    pDesc->InstallSpecializedMetaOperation(&sPanel);
    pDesc->InstallSpecializedMetaOperation(&sText);
}

void NoteCollection::InternalGetMetaClassDescription(MetaClassDescription* pDesc)
{
    static MetaMemberDescription m[2];
    static MetaOperationDescription sSerialize = {eMetaOpSerialize, &SerializeNoteCollection, nullptr};
    MetaAddBaseClass<NoteCollection, UID::Generator>(pDesc, &m[0], "Baseclass_UID::Generator");
    // Streamed by SerializeNoteCollection instead, which keys each note by the id it reads.
    ZQ_META_MEMBER(pDesc, m[1], NoteCollection, mNotes, kMetaMember_NotSerialized);
    pDesc->InstallSpecializedMetaOperation(&sSerialize);
}
