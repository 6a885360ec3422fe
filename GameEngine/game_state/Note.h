#pragma once
// Notes: authored comments kept with dialog content. A note ("note") is a titled list of entries,
// each written by an author at a time, in a category, with a text; a note collection keeps notes by
// id (dialog exchanges own one). Notes change nothing by themselves: only scripts read them.
//
// Collections own their notes and notes own their entries: copies are deep, clearing deletes.
// Reading a collection that names one note id twice keeps the later note and says so.
//
// Main thread only.

#include "core/containers/DCArray.h"
#include "core/containers/Map.h"
#include "core/debug/UID.h"
#include "core/math/Color.h"
#include "core/memory/Ptr.h"
#include "core/text/String.h"

#include <cstdint>

class MetaClassDescription;

// A broken-down local time, as the operating system's time functions give it.
class DateStamp {
public:
    // Stamped with the current local time.
    DateStamp();
    void Stamp();

    static void InternalGetMetaClassDescription(MetaClassDescription* pDesc);

    uint8_t mSec;
    uint8_t mMin;
    uint8_t mHour;
    uint8_t mMday;   // from 1
    uint8_t mMon;    // from 0
    uint8_t mYear;   // years since 1900, in 8 bits
    uint8_t mWday;   // 0 Sunday
    uint16_t mYday;  // from 0
    uint8_t mIsdst;
};

class NoteCategory : public UID::Owner {
public:
    // Every category by name; emptied at engine shutdown.
    static Map<String, NoteCategory> msCategories;
    static UID::Generator msCategoryIDGen;

    // Adds a category with the next category id; a name taken already (ignoring case) is reported
    // and the existing category is kept as it is.
    static void AddCategory(const String& name, const Color& color);

    MetaClassDescription* GetMetaClassDescription() const override;
    void* GetMetaClassObjPointer() const override { return const_cast<NoteCategory*>(this); }
    static void InternalGetMetaClassDescription(MetaClassDescription* pDesc);

    String mName;
    Color mColor;
};

class Note : public UID::Generator, public UID::Owner {
public:
    class Entry : public UID::Owner {
    public:
        MetaClassDescription* GetMetaClassDescription() const override;
        void* GetMetaClassObjPointer() const override { return const_cast<Entry*>(this); }
        static void InternalGetMetaClassDescription(MetaClassDescription* pDesc);

        String mAuthor;
        DateStamp mStamp;
        String mCategory;
        String mText;
    };

    // Preference keys and a colour reserved for a note editor; nothing here reads them.
    static const char* const msUserNameKey;
    static const char* const msCurrentCategoryKey;
    static const char* const msFilterByCategoryKey;
    static const char* const msNoteEditorPosKey;
    static const Color msMetaColor;

    Note() = default;
    // Deep copies: the entries, the note's id and its generator's next id.
    Note(const Note& other);
    Note& operator=(const Note& other);
    ~Note() override;

    // Deletes every entry.
    void Clear();

    MetaClassDescription* GetMetaClassDescription() const override;
    void* GetMetaClassObjPointer() const override { return const_cast<Note*>(this); }
    static void InternalGetMetaClassDescription(MetaClassDescription* pDesc);

    DCArray<Ptr<Entry>> mEntries;
    String mName;
};

class NoteCollection : public UID::Generator {
public:
    NoteCollection() = default;
    NoteCollection(const NoteCollection& other);
    NoteCollection& operator=(const NoteCollection& other);
    ~NoteCollection() override;

    // The note of that id, or null.
    Ptr<Note> GetNote(int id) const;
    void GetNoteIDs(Set<int>& ids, bool clearFirst) const;
    // Deletes every note and resets the ids, so the next note id is 1.
    void Clear();

    MetaClassDescription* GetMetaClassDescription() const override;
    void* GetMetaClassObjPointer() const override { return const_cast<NoteCollection*>(this); }
    static void InternalGetMetaClassDescription(MetaClassDescription* pDesc);

    Map<int, Ptr<Note>> mNotes;
};

// Notes and entries belong to their owners; pointers count nothing.
inline void PtrModifyRefCount(Note*, int) {}
inline void PtrModifyRefCount(Note::Entry*, int) {}

ZQ_META_CLASS_NAME(DateStamp);
ZQ_META_CLASS_NAME_AS(Note::Entry, "Note::Entry");
ZQ_META_CLASS_NAME(Note);
ZQ_META_CLASS_NAME(NoteCategory);
ZQ_META_CLASS_NAME(NoteCollection);
