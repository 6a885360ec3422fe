#pragma once
// LanguageDatabase ("langdb"): the classic language database, the lines of one language keyed by
// their integer id in ascending order. One database at a time is the game language database
// (shLangDb): its lines are the resources "<id>.langres", the classic line references read it, and
// installing it opens its base name in "Open Localizations" and makes that name the game language
// of the dialog graphs too.
//
//   LanguageDatabase::SetGameLangDB("german.langdb");      // the preference "Game Language Database"
//   Handle<LanguageDatabase> db = LanguageDatabase::GetGameLangDB();
//   if (LanguageDatabase* lines = db.ObjectPointer())
//       if (Ptr<LanguageResource> line = lines->GetResource(12)) ...
//
// Releasing the game database lets go of every line record that reached its entries, so a held
// "12.langres" handle loads again from the next database rather than pointing into this one; and
// installing one lets line records that failed before (no database, or a line the previous one
// lacked) load again.

#include "core/containers/LinkedListBase.h"
#include "core/containers/Map.h"
#include "core/memory/Ptr.h"
#include "core/text/String.h"
#include "language/LanguageResource.h"
#include "resources/cache/Handle.h"

class LanguageDatabase : public ListNode<LanguageDatabase, 0> {
public:
    static constexpr const char* kExtension = "langdb";

    LanguageDatabase() = default;
    // A copy takes the name and every line.
    LanguageDatabase(const LanguageDatabase& other) = default;
    LanguageDatabase& operator=(const LanguageDatabase& other) = default;

    // Start-up, once the game database is loaded: nothing to do.
    static void Initialize() {}
    // Installs the named database as the game database; the same database again changes nothing.
    // A name that does not load leaves it named and nothing else set (the previous one is released
    // all the same). An empty name installs none.
    static void SetGameLangDB(const String& name);
    static Handle<LanguageDatabase> GetGameLangDB() { return shLangDb; }
    // Releases the game database: its name leaves "Open Localizations", its record becomes
    // unloadable again, its lines' records let go of its entries; the database stays cached.
    static void Shutdown();
    // Every "\r\n", then every remaining "\r", becomes "\n".
    static void EnforceNewlines(String& text);

    // The line under the id, or empty.
    Ptr<LanguageResource> GetResource(int id) const;
    // The first line, in id order, whose stored animation name, else voice name, equals `name`
    // (case counts), else whose id is the non-zero number `name` starts with. An empty name
    // matches nothing.
    Ptr<LanguageResource> GetResourceByFile(const String& name) const;
    // Adds nothing: always empty.
    Ptr<LanguageResource> AddResource(int id);

    const String& GetName() const { return mName; }

    static void InternalGetMetaClassDescription(MetaClassDescription* pDesc);
    static MetaOpResult MetaOperation_Serialize(void*, const MetaClassDescription*, const MetaMemberDescription*,
                                                void*);
    static MetaOpResult MetaOperation_OpenEditor(void*, const MetaClassDescription*, const MetaMemberDescription*,
                                                 void*);

    Map<int, LanguageResource> mLanguageResources;  // stored
    String mName;                                   // the stream's name, taken at every serialization

    static Handle<LanguageDatabase> shLangDb;

private:
    // The lines whose records reach this database's entries let go of them.
    void ReleaseLineRecords();
    // Line records that failed (no database, or a line the last one lacked) may load again.
    static void RetryFailedLines();
};

ZQ_META_CLASS_NAME(LanguageDatabase);
