#pragma once
// LanguageLookupMap: the one resource "LanguageLookup.llm" that tells, for a line id, which dialog
// graph carries the language database holding it. The line search asks it first.
//
// Each entry (DlgIDSet) gives an inclusive range of ids, single ids outside it, and the graph. The
// graph's class lives with the dialog graphs; its handle is described through ForeignHandle.h.

#include "core/containers/DCArray.h"
#include "core/containers/Set.h"
#include "core/math/TRange.h"
#include "language/LocalizeInfo.h"
#include "resources/cache/HandleBase.h"

class MetaClassDescription;
template <class T>
class Handle;

class LanguageLookupMap {
public:
    static const char* const msMapName;  // "LanguageLookup.llm"

    class DlgIDSet {
    public:
        static void InternalGetMetaClassDescription(MetaClassDescription* pDesc);

        TRange<ZqULong> mIDRange;
        Set<ZqULong> mAdditionalIDs;
        HandleBase mhDlg;  // Handle<Dlg>
    };

    // A handle named msMapName; the map loads on first use.
    static Handle<LanguageLookupMap> GetMap();

    // The graph for an id: the first range match whose graph is loaded, else the first match among
    // the additional ids whose graph is loaded, else the last match of either kind (not loaded),
    // else the empty handle.
    HandleBase LookupDlgForLanguageID(uint32_t id) const;

    static void InternalGetMetaClassDescription(MetaClassDescription* pDesc);

    DCArray<DlgIDSet> mIDSets;
};

ZQ_META_CLASS_NAME_AS(LanguageLookupMap::DlgIDSet, "LanguageLookupMap::DlgIDSet");
ZQ_META_CLASS_NAME(LanguageLookupMap);
