/*
 * Resolves a line id to its language line at each call and reads the text, prefix or flags for the
 * localizations active in the database that holds the line. GetLanguageRes is the single lookup
 * path the three readers share. Each reader makes a fresh LocalizeInfo, which the lookup fills
 * only when a database is found. The meta description registers the id as the only member, with
 * object-state and to-string operations.
 */
#include "language/LanguageResProxy.h"

#include "language/LanguageDB.h"
#include "meta/description/MetaClassDescription_Typed.h"
#include "meta/ops/MetaOperationDefaults.h"

LanguageRes* LanguageResProxy::GetLanguageRes(LocalizeInfo& localizations, bool followAlias) const
{
    // Id 0 means no line: the lookup is skipped and localizations is left untouched.
    if (uint32_t(mID) == 0)
        return nullptr;
    Ptr<LanguageDB> db;
    // The lookup also returns the database the line came from, so that database's own active
    // localizations are used.
    LanguageRes* line = LanguageDB::FindResourceGlobal(mID, &db, followAlias);
    if (db)
        localizations = *db->GetActiveLocalizations();
    return line;
}

String LanguageResProxy::GetText(bool followAlias, bool) const
{
    LocalizeInfo localizations;
    const LanguageRes* line = GetLanguageRes(localizations, followAlias);
    return line ? line->GetText(localizations, false) : String();
}

String LanguageResProxy::GetPrefix(bool followAlias, bool) const
{
    LocalizeInfo localizations;
    const LanguageRes* line = GetLanguageRes(localizations, followAlias);
    return line ? line->GetPrefix(localizations, false) : String();
}

const Flags& LanguageResProxy::GetFlags(bool followAlias, bool) const
{
    // A function-local static lets a miss return a reference that outlives the call; every miss
    // returns this same object.
    static const Flags sNoFlags;
    LocalizeInfo localizations;
    const LanguageRes* line = GetLanguageRes(localizations, followAlias);
    return line ? line->mFlags : sNoFlags;
}

MetaOpResult LanguageResProxy::MetaOperation_ObjectState(void* pObj, const MetaClassDescription* pClassDescription,
                                                         const MetaMemberDescription* pContextDescription,
                                                         void* pUserData)
{
    // The operation reports success whatever the default object-state check returns.
    Meta::MetaOperation_ObjectState(pObj, pClassDescription, pContextDescription, pUserData);
    return eMetaOp_Succeed;
}

MetaOpResult LanguageResProxy::MetaOperation_ToString(void* pObj, const MetaClassDescription*,
                                                      const MetaMemberDescription*, void* pUserData)
{
    // Both the object and the output String are required. The text is read with aliases followed,
    // so an id with no line writes an empty string.
    if (!pObj || !pUserData)
        return eMetaOp_Fail;
    *static_cast<String*>(pUserData) = static_cast<const LanguageResProxy*>(pObj)->GetText(true, false);
    return eMetaOp_Succeed;
}

void LanguageResProxy::InternalGetMetaClassDescription(MetaClassDescription* pDesc)
{
    static MetaMemberDescription m[1];
    static MetaOperationDescription sObjectState = {eMetaOpObjectState, &MetaOperation_ObjectState, nullptr};
    static MetaOperationDescription sToString = {eMetaOpToString, &MetaOperation_ToString, nullptr};
    // mID is the only described member, so streaming and the generic operations see just the id.
    ZQ_META_MEMBER(pDesc, m[0], LanguageResProxy, mID, 0);
    pDesc->InstallSpecializedMetaOperation(&sObjectState);
    pDesc->InstallSpecializedMetaOperation(&sToString);
}
