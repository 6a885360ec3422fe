#pragma once
// LanguageDB ("landb"): a language database of the dialog graphs, the lines of one graph (embedded
// in it, or its per-language companion file) keyed by line id, with the registry of localization
// names its variants use. Every live database sits in one list; FindResourceGlobal finds a line of
// any of them by its id alone and moves the database it found it in to the head.
//
// This class also keeps the game language of the dialog graphs: the preference "Game Language",
// switched by SetGameLanguage, and the fifteen language names.
//
// A copy holds the source's stored members, is in no list and takes no links; destroying it leaves
// the list as it was. Ptr<LanguageDB> counts nothing: a database lives as long as its owner.

#include "core/Flags.h"
#include "core/containers/DCArray.h"
#include "core/containers/LinkedListBase.h"
#include "core/containers/Map.h"
#include "core/debug/UID.h"
#include "core/memory/Ptr.h"
#include "language/LanguageRes.h"
#include "language/LocalizeInfo.h"

class MetaClassDescription;

class ProjectDatabaseIDPair {
public:
    static void InternalGetMetaClassDescription(MetaClassDescription* pDesc);

    ZqULong mProjectID;
    int mDBID = UID::msUninitUID;
};

class LanguageDB : public UID::Owner, public UID::Generator, public ListNode<LanguageDB, 0> {
public:
    enum { eExcludeFromSearch = 1 };
    static constexpr int kLanguageCount = 15;

    static const String msEnglish, msGerman, msFrench, msItalian, msJapanese, msKorean, msPolish, msRussian, msCzech,
        msSpanish, msPortuguese, msDutch, msHungarian, msSimpleChinese, msTraditionalChinese;
    // The fifteen names in index order (index i + 1).
    static const String* const msLanguageNames[kLanguageCount];
    static LinkedListBase<LanguageDB, 0> msLanguageDBList;

    // Empty, for the engine's current project, no database id; appended to the list.
    LanguageDB();
    LanguageDB(const LanguageDB& other);
    LanguageDB& operator=(const LanguageDB& other);
    ~LanguageDB() override;

    MetaClassDescription* GetMetaClassDescription() const override;
    void* GetMetaClassObjPointer() const override { return const_cast<LanguageDB*>(this); }

    // --- the game language ---
    // "Game Language" of the live preferences (parents searched), as stored; empty when absent.
    static String GetGameLanguage();
    // Lower-cased, empty giving "english"; from packed data a language without a database file
    // gives "english" too. Stores the preference when it differs, enables the language's localized
    // folder when there is one, and resets the language localizations.
    static void SetGameLanguage(const String& language);
    // The first enabled language folder under "Localized/", else "english".
    static String GetActiveLanguage();
    static bool IsLanguageName(const String& name);
    // The name without its extension, "_", the language, ".landb", all lower-cased.
    static String CreateFilenameForLanguage(const String& name, const String& language);

    // --- finding lines ---
    // The line with this id in any live database, or null. `db` (optional) gets the database it was
    // found in and, for a listed database, that database moves to the head of the list; it stays as
    // the caller set it when nothing is found. `followAlias` follows one alias step (or the whole
    // chain with the graphs' endless-alias switch; a chain that comes back to an id gives null with
    // a console line).
    static LanguageRes* FindResourceGlobal(uint32_t id, Ptr<LanguageDB>* db, bool followAlias);
    // Appends, in list order, every listed database that holds the id; `skipExcluded` passes over
    // those excluded from searches.
    static void FindLoadedDBsContainingID(uint32_t id, DCArray<Ptr<LanguageDB>>& out, bool skipExcluded);

    bool IsIDWithinLanguageIDRanges(uint32_t id) const;
    // Removes every line, empties the registry and resets the entry numbers.
    void Clear();
    // Leaves the list: no global search finds this database any more.
    void MarkAsUnused();
    bool IsListed() const;
    // The active localizations for this database's registry; valid as long as the database, its
    // value changes at the next call.
    const LocalizeInfo* GetActiveLocalizations();
    // The line with this id in this database, or null.
    LanguageRes* FindLine(uint32_t id);

    static void InternalGetMetaClassDescription(MetaClassDescription* pDesc);

    Map<ZqULong, LanguageRes> mLanguageResources;
    LocalizationRegistry mRegistry;
    Flags mFlags;
    ZqULong mProjectID;
    DCArray<ProjectDatabaseIDPair> mExpandedIDRanges;

private:
    static LanguageRes* FindResourceGlobalStep(uint32_t id, Ptr<LanguageDB>* db, bool followAlias, int depth);

    LocalizeInfo mActiveLocalizations;  // not stored
};

// Databases live as long as their owners; pointers count nothing.
inline void PtrModifyRefCount(LanguageDB*, int) {}

ZQ_META_CLASS_NAME(ProjectDatabaseIDPair);
ZQ_META_CLASS_NAME(LanguageDB);
