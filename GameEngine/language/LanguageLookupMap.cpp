/*
 * Finds, for a line id, the dialog graph whose language database holds it, and describes the map
 * and its entries for serialization; the map is one shared resource reached by its fixed name.
 */
#include "language/LanguageLookupMap.h"

#include "core/CoreValueTypesMeta.h"
#include "language/ForeignHandle.h"
#include "meta/ops/ContainerMetaOps.h"
#include "resources/cache/Handle.h"

const char* const LanguageLookupMap::msMapName = "LanguageLookup.llm";

Handle<LanguageLookupMap> LanguageLookupMap::GetMap() { return Handle<LanguageLookupMap>(msMapName); }

HandleBase LanguageLookupMap::LookupDlgForLanguageID(uint32_t id) const
{
    // Remembers the latest match, so a graph that is not loaded is still returned when no matching
    // graph is loaded; a later match overwrites an earlier one.
    const HandleBase* result = nullptr;
    for (const DlgIDSet& set : mIDSets) {
        if (uint32_t(set.mIDRange.min) <= id && id <= uint32_t(set.mIDRange.max)) {
            result = &set.mhDlg;
            if (set.mhDlg.Loaded())
                return set.mhDlg;
        }
    }
    // Single ids are searched only after the ranges gave no loaded graph, so a loaded range match
    // wins over a loaded single id.
    for (const DlgIDSet& set : mIDSets) {
        if (set.mAdditionalIDs.find(ZqULong(id)) != set.mAdditionalIDs.end()) {
            result = &set.mhDlg;
            if (set.mhDlg.Loaded())
                return set.mhDlg;
        }
    }
    return result ? *result : HandleBase();
}

void LanguageLookupMap::DlgIDSet::InternalGetMetaClassDescription(MetaClassDescription* pDesc)
{
    static MetaMemberDescription m[3];
    ZQ_META_MEMBER(pDesc, m[0], DlgIDSet, mIDRange, 0);
    ZQ_META_MEMBER(pDesc, m[1], DlgIDSet, mAdditionalIDs, 0);
    ZQ_META_FOREIGN_HANDLE_MEMBER(pDesc, m[2], DlgIDSet, mhDlg, eForeignHandle_Dlg);
}

void LanguageLookupMap::InternalGetMetaClassDescription(MetaClassDescription* pDesc)
{
    static MetaMemberDescription m[1];
    pDesc->mExtension = "llm";
    ZQ_META_MEMBER(pDesc, m[0], LanguageLookupMap, mIDSets, 0);
}
