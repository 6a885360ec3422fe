// Language databases (".landb") and the lookup map (".llm"): the input is loaded through the
// object cache as each, and written back, as a tool saving them would. A database that loads is
// searched the way lines are found (by its own ids, by declared ranges, with aliases followed, as a
// line resource) and its lines asked for text, prefix and length; the map is asked for graphs.
#include "FuzzSupport.h"

#include "language/LanguageDB.h"
#include "language/LanguageLookupMap.h"
#include "language/LanguageResProxy.h"
#include "meta/description/MetaClassDescription_Typed.h"
#include "resources/cache/Handle.h"

namespace {

void Ask(LanguageDB& db)
{
    const LocalizeInfo* active = db.GetActiveLocalizations();
    int asked = 0;
    for (auto& [id, line] : db.mLanguageResources) {
        if (++asked > 64)
            break;
        line.GetText(*active, false);
        line.GetText(LocalizeInfo(1 | 0x100), true);
        line.GetPrefix(*active, false);
        line.GetLength(*active);
        line.RetrieveAnimation(false);
        LanguageDB::FindResourceGlobal(id, nullptr, true);
        LanguageResProxy(id).GetText(true, false);
        Handle<LanguageRes> resource(String(uint32_t(id)) + ".lang");
        resource.ObjectPointer();
    }
    for (const ProjectDatabaseIDPair& pair : db.mExpandedIDRanges)
        db.IsIDWithinLanguageIDRanges(LanguageRes::ConstructID(pair.mProjectID, uint32_t(pair.mDBID), 7));
    db.Clear();
}

}  // namespace

ZQ_FUZZ_TARGET(Language, const uint8_t* data, size_t size)
{
    zqfuzz::Begin();
    zqfuzz::Put("fuzz.landb", data, size);
    zqfuzz::Put("fuzz.llm", data, size);
    {
        Handle<LanguageDB> database("fuzz.landb");
        if (LanguageDB* db = database.ObjectPointer()) {
            zqfuzz::WriteObject("out.landb", db, MetaClassDescription_Typed<LanguageDB>::GetMetaClassDescription());
            Ask(*db);
        }
        Handle<LanguageLookupMap> map("fuzz.llm");
        if (LanguageLookupMap* lookup = map.ObjectPointer()) {
            zqfuzz::WriteObject("out.llm", lookup,
                                MetaClassDescription_Typed<LanguageLookupMap>::GetMetaClassDescription());
            for (uint32_t id : {0u, 1u, LanguageRes::ConstructID(3, 5, 2), 0xFFFFFFFFu})
                lookup->LookupDlgForLanguageID(id);
        }
    }
    zqfuzz::End();
    return 0;
}
