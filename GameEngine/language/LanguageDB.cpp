/*
 * Implements the language database list, the game-language preference and line lookup by id. Every
 * database constructed normally joins msLanguageDBList, and destruction removes it.
 * FindResourceGlobal asks FindOnce, which tries the lookup map's dialog graph first and then three
 * passes over the list; a database found through the list moves to the head so later scans reach
 * it first. Alias ids are then followed one step, or along the whole chain when the dialog
 * services allow endless chains, with loop detection.
 */
#include "language/LanguageDB.h"

#include "Platforms/Linux/Platform.h"
#include "core/CoreValueTypesMeta.h"
#include "core/containers/Set.h"
#include "core/debug/ConsoleBase.h"
#include "core/text/Symbol.h"
#include "engine/GameEngine.h"
#include "language/LanguageLookupMap.h"
#include "language/LanguageServices.h"
#include "meta/ops/ContainerMetaOps.h"
#include "meta/ops/MetaOperationDefaults.h"
#include "meta/props/PropertySet.h"
#include "resources/cache/Handle.h"
#include "resources/files/FileSysBase.h"
#include "resources/files/FileSys_Directory.h"

#include <vector>

namespace {

const char* const kGameLanguage = "Game Language";
const char* const kDatabaseExtension = "landb";
// Past this many steps an endless alias chain is taken to loop even when no id came back yet.
constexpr size_t kMaxAliasSteps = 4096;

}  // namespace

const String LanguageDB::msEnglish("english");
const String LanguageDB::msGerman("german");
const String LanguageDB::msFrench("french");
const String LanguageDB::msItalian("italian");
const String LanguageDB::msJapanese("japanese");
const String LanguageDB::msKorean("korean");
const String LanguageDB::msPolish("polish");
const String LanguageDB::msRussian("russian");
const String LanguageDB::msCzech("czech");
const String LanguageDB::msSpanish("spanish");
const String LanguageDB::msPortuguese("portuguese");
const String LanguageDB::msDutch("dutch");
const String LanguageDB::msHungarian("hungarian");
const String LanguageDB::msSimpleChinese("simple chinese");
const String LanguageDB::msTraditionalChinese("traditional chinese");
const String* const LanguageDB::msLanguageNames[kLanguageCount] = {
    &msEnglish,    &msGerman, &msFrench,    &msItalian,       &msJapanese,
    &msKorean,     &msPolish, &msRussian,   &msCzech,         &msSpanish,
    &msPortuguese, &msDutch,  &msHungarian, &msSimpleChinese, &msTraditionalChinese};
LinkedListBase<LanguageDB, 0> LanguageDB::msLanguageDBList;

// Records the engine's project id at construction time, so a later project change does not alter
// existing databases.
LanguageDB::LanguageDB() : mProjectID(uint32_t(GameEngine::mProjectID)) { msLanguageDBList.push_back(this); }

LanguageDB::LanguageDB(const LanguageDB& other)
    : UID::Owner(other), UID::Generator(other), ListNode<LanguageDB, 0>(), mLanguageResources(other.mLanguageResources),
      mRegistry(other.mRegistry), mFlags(other.mFlags), mProjectID(other.mProjectID),
      mExpandedIDRanges(other.mExpandedIDRanges)
{
}

// Copies the UID values directly and leaves both objects' list links as they were;
// mActiveLocalizations is not copied by either copy path.
LanguageDB& LanguageDB::operator=(const LanguageDB& other)
{
    if (this != &other) {
        miUniqueID = other.miUniqueID;
        miNextUniqueID = other.miNextUniqueID;
        mLanguageResources = other.mLanguageResources;
        mRegistry = other.mRegistry;
        mFlags = other.mFlags;
        mProjectID = other.mProjectID;
        mExpandedIDRanges = other.mExpandedIDRanges;
    }
    return *this;
}

// Unlinking on destruction keeps searches from reaching a dead database.
LanguageDB::~LanguageDB() { MarkAsUnused(); }

MetaClassDescription* LanguageDB::GetMetaClassDescription() const
{
    return MetaClassDescription_Typed<LanguageDB>::GetMetaClassDescription();
}

// --- the game language ---

String LanguageDB::GetGameLanguage()
{
    // With no preference set, the result is an empty string.
    PropertySet* live = GameEngine::GetPreferencesSet();
    const String* value = live ? live->GetKeyValue<String>(Symbol(kGameLanguage), true) : nullptr;
    return value ? *value : String();
}

void LanguageDB::SetGameLanguage(const String& name)
{
    String language = name.AsLower();
    if (language.empty())
        language = msEnglish;
    FileSysBase* fs = FileSysBase::pgFileSys;
    // The database-file check runs only from packed data; otherwise any name is accepted as given.
    if (Platform::smInstance && Platform::smInstance->IsRunningFromPack() && fs) {
        // An empty base name yields just the suffix: for "german" this is "_german.landb", matched
        // against the end of each lower-cased resource name.
        const String suffix = CreateFilenameForLanguage(String(), language);
        Set<String> names;
        fs->GetResourceNames(names, MetaClassDescription_Typed<LanguageDB>::GetMetaClassDescription());
        bool found = false;
        for (const String& resource : names) {
            if (resource.AsLower().EndsWith(suffix)) {
                found = true;
                break;
            }
        }
        if (!found)
            language = msEnglish;
    }
    if (PropertySet* live = GameEngine::GetPreferencesSet()) {
        const String* stored = live->GetKeyValue<String>(Symbol(kGameLanguage), true);
        // Writes only when the stored value is missing or different.
        if (!stored || *stored != language)
            live->SetKeyValue<String>(Symbol(kGameLanguage), language);
    }
    if (fs) {
        // The search uses a forward-slash copy of the path, while the log prints the folder as
        // built.
        String folder = fs->GetHomeDirName(FileSysBase::kHomeGameData) + "Localized/" + language + "/";
        String path = folder;
        path.BackSlashesToForward();
        if (fs->FindDirectory(path)) {
            ConsoleBase::Log(0) << "Enabled Localized directory " << folder << "\n";
            GameEngine::EnabledLocalizedData(language, true);
        }
    }
    // Runs on every call, even when the language did not change.
    GameEngine::ResetAllLanguageLocalizations();
}

String LanguageDB::GetActiveLanguage()
{
    Map<String, bool> languages;
    Map<String, bool> others;
    GameEngine::GetAvailableLocalizations(languages, others);
    // Returns the first enabled key in the map's iteration order; the second map is ignored.
    for (const auto& entry : languages) {
        if (GameEngine::IsLocalizationEnabled(entry.first))
            return entry.first;
    }
    return msEnglish;
}

bool LanguageDB::IsLanguageName(const String& name)
{
    for (const String* language : msLanguageNames) {
        if (name.IsEquivalentTo(*language))
            return true;
    }
    return false;
}

String LanguageDB::CreateFilenameForLanguage(const String& name, const String& language)
{
    String base = name;
    base.RemoveExtention();
    // For example, "Intro.dlg" with "German" gives "intro_german.landb", because the whole result
    // is lower-cased.
    String result = base + "_" + language + "." + kDatabaseExtension;
    result.ToLower();
    return result;
}

// --- finding lines ---

LanguageRes* LanguageDB::FindLine(uint32_t id) { return mLanguageResources.ValueAtKey(ZqULong(id)); }

bool LanguageDB::IsIDWithinLanguageIDRanges(uint32_t id) const
{
    // Id 0 counts as inside the ranges of every database.
    if (id == 0)
        return true;
    for (const ProjectDatabaseIDPair& pair : mExpandedIDRanges) {
        // Each declared pair spans from the first UID entry to the maximum entry id under that
        // project and database id.
        const uint32_t low = LanguageRes::ConstructID(pair.mProjectID, uint32_t(pair.mDBID), uint32_t(UID::msFirstUID));
        const uint32_t high =
            LanguageRes::ConstructID(pair.mProjectID, uint32_t(pair.mDBID), LanguageRes::msResIDRange.max);
        if (low <= id && id <= high)
            return true;
    }
    return false;
}

namespace {

// Steps 1 to 5 of a search: the lookup map's graph, then the database the id names, the first
// database declaring a range that holds it, every database. Null when nowhere. `viaMap` says
// whether the lookup map's graph answered.
LanguageRes* FindOnce(uint32_t id, Ptr<LanguageDB>* db, bool& viaMap)
{
    // Cleared first so that every list path reports false.
    viaMap = false;
    Handle<LanguageLookupMap> map = LanguageLookupMap::GetMap();
    if (const LanguageLookupMap* lookup = map.ObjectPointer()) {
        const HandleBase graph = lookup->LookupDlgForLanguageID(id);
        // Asking for the graph's object loads it when it is not loaded yet.
        if (!graph.IsEmpty() && graph.GetHandleObjectPointer()) {
            if (LanguageDB* graphDB = LanguageDialogServices::Get().GetLangDB(graph)) {
                if (LanguageRes* line = graphDB->FindLine(id)) {
                    if (db)
                        *db = graphDB;
                    viaMap = true;
                    return line;
                }
            }
        }
    }

    LinkedListBase<LanguageDB, 0>& list = LanguageDB::msLanguageDBList;
    auto searchable = [](const LanguageDB* candidate) {
        return !candidate->mFlags.Test(LanguageDB::eExcludeFromSearch);
    };
    LanguageDB* found = nullptr;
    LanguageRes* line = nullptr;

    uint32_t project = 0, database = 0, entry = 0;
    // Splits the id into project, database id and entry, which the first pass matches against
    // miUniqueID and mProjectID.
    LanguageRes::ParseID(id, project, database, entry);
    for (LanguageDB* candidate : list) {
        if (searchable(candidate) && uint32_t(candidate->miUniqueID) == database &&
            uint32_t(candidate->mProjectID) == project) {
            if ((line = candidate->FindLine(id)))
                found = candidate;
            // The first database matching both numbers ends this pass even when it lacks the line,
            // leaving the next passes to search.
            break;
        }
    }
    if (!found) {
        for (LanguageDB* candidate : list) {
            if (searchable(candidate) && candidate->IsIDWithinLanguageIDRanges(id)) {
                if ((line = candidate->FindLine(id)))
                    found = candidate;
                // Likewise, only the first database whose ranges hold the id is tried in this
                // pass.
                break;
            }
        }
    }
    if (!found) {
        for (LanguageDB* candidate : list) {
            if (searchable(candidate) && (line = candidate->FindLine(id))) {
                found = candidate;
                break;
            }
        }
    }
    if (!found)
        return nullptr;
    // The move to the head happens only when the caller asked for the database; a hit through the
    // lookup map returned earlier and moves nothing.
    if (db) {
        *db = found;
        // Skips the relink when the database is already at the head.
        if (list.mpHead != found) {
            list.remove(found);
            LinkedListBase<LanguageDB, 0>::iterator head = list.begin();
            list.insert(head, found);
        }
    }
    return line;
}

}  // namespace

LanguageRes* LanguageDB::FindResourceGlobal(uint32_t id, Ptr<LanguageDB>* db, bool followAlias)
{
    bool viaMap = false;
    LanguageRes* line = FindOnce(id, db, viaMap);
    // The lookup map's answer is final: no alias is followed on that path.
    if (!followAlias || !line || viaMap || uint32_t(line->mIDAlias) == 0)
        return line;
    const bool endless = LanguageDialogServices::Get().AllowEndlessLangAliasChain();
    // Example: A aliases B, and B aliases C. Without endless chains, the result is B's line, with
    // its alias left unfollowed. With them, visited grows {A, B, C} and C's line is returned once
    // its alias is 0.
    std::vector<uint32_t> visited{id};
    while (true) {
        const uint32_t next = line->mIDAlias;
        // Cleared before each step, so a step that finds nothing leaves the caller's pointer null.
        if (db)
            *db = nullptr;
        if (endless) {
            for (uint32_t seen : visited) {
                // For example, A aliasing B aliasing A finds A already in visited and returns
                // null; chains longer than kMaxAliasSteps stop the same way.
                if (seen == next || visited.size() > kMaxAliasSteps) {
                    ConsoleBase::Log(0) << "Language line alias chain from id " << id << " comes back to id " << next
                                        << "; no line\n";
                    return nullptr;
                }
            }
            visited.push_back(next);
        }
        line = FindOnce(next, db, viaMap);
        if (!endless || !line || viaMap || uint32_t(line->mIDAlias) == 0)
            return line;
    }
}

void LanguageDB::FindLoadedDBsContainingID(uint32_t id, DCArray<Ptr<LanguageDB>>& out, bool skipExcluded)
{
    for (LanguageDB* db : msLanguageDBList) {
        if (skipExcluded && db->mFlags.Test(eExcludeFromSearch))
            continue;
        if (db->FindLine(id))
            out.Push_Back(Ptr<LanguageDB>(db));
    }
}

// --- the database ---

void LanguageDB::Clear()
{
    mLanguageResources.clear();
    mRegistry.Clear();
    Reset();
}

void LanguageDB::MarkAsUnused() { msLanguageDBList.remove(this); }

// The head has no previous node, so it is checked separately; any other linked node has mpPrev
// set.
bool LanguageDB::IsListed() const { return msLanguageDBList.mpHead == this || mpPrev != nullptr; }

const LocalizeInfo* LanguageDB::GetActiveLocalizations()
{
    // Recomputed from the registry on every call, overwriting the previous result.
    mActiveLocalizations.ReflectActive(mRegistry);
    return &mActiveLocalizations;
}

// --- description ---

void ProjectDatabaseIDPair::InternalGetMetaClassDescription(MetaClassDescription* pDesc)
{
    static MetaMemberDescription m[2];
    ZQ_META_MEMBER(pDesc, m[0], ProjectDatabaseIDPair, mProjectID, 0);
    ZQ_META_MEMBER(pDesc, m[1], ProjectDatabaseIDPair, mDBID, 0);
}

namespace {

// The stored members through the generic serialization, nothing more.
MetaOpResult SerializeLanguageDB(void* pObj, const MetaClassDescription* pClassDescription,
                                 const MetaMemberDescription* pContextDescription, void* pUserData)
{
    return Meta::MetaOperation_Serialize(pObj, pClassDescription, pContextDescription, pUserData);
}

}  // namespace

void LanguageDB::InternalGetMetaClassDescription(MetaClassDescription* pDesc)
{
    static MetaMemberDescription m[7];
    static MetaOperationDescription sSerialize = {eMetaOpSerialize, &SerializeLanguageDB, nullptr};
    // Ties the "landb" extension to this class.
    pDesc->mExtension = kDatabaseExtension;
    // The two UID bases are described first, followed by the five stored members.
    MetaAddBaseClass<LanguageDB, UID::Owner>(pDesc, &m[0], "Baseclass_UID::Owner");
    MetaAddBaseClass<LanguageDB, UID::Generator>(pDesc, &m[1], "Baseclass_UID::Generator");
    ZQ_META_MEMBER(pDesc, m[2], LanguageDB, mLanguageResources, 0);
    ZQ_META_MEMBER(pDesc, m[3], LanguageDB, mRegistry, 0);
    ZQ_META_MEMBER(pDesc, m[4], LanguageDB, mFlags, 0);
    ZQ_META_MEMBER(pDesc, m[5], LanguageDB, mProjectID, 0);
    ZQ_META_MEMBER(pDesc, m[6], LanguageDB, mExpandedIDRanges, 0);
    pDesc->InstallSpecializedMetaOperation(&sSerialize);
}
