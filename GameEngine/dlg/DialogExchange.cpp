/*
 * Answers queries over the exchange's ordered element list and edits it, resolving only line-kind
 * elements through Child<DialogLine> and skipping any id that resolves to nothing. Every walk that
 * reaches the lines (language ids, id counts, unique ids, parent setup, typed collection) descends
 * only through line elements, so other kinds are kept but never visited. Line removal always goes
 * through RemoveLastLine, so each removed line also leaves the resource when there is one. The
 * meta description registers the base class and nine members and installs specialized panel,
 * serialize and typed-collect operations.
 */
#include "dlg/DialogExchange.h"

#include "animation/Chore.h"
#include "dlg/DialogResource.h"
#include "game_state/Rule.h"
#include "meta/ops/ContainerMetaOps.h"
#include "meta/ops/MetaOperationDefaults.h"
#include "meta/props/PropertySet.h"
#include "meta/stream/MetaStream.h"
#include "render/textures/ZqTexture.h"

const String DialogExchange::DefaultPropsName("Default_Dialog_Exchange.prop");
String DialogExchange::kLangResExtension;

DialogExchange::DialogExchange() : DialogBase(Ptr<DialogResource>()) { Initialize(); }

// The chore handle is released in the destructor body, before any member is destroyed.
DialogExchange::~DialogExchange() { mhChore.Clear(); }

void DialogExchange::FilterElems(ExchangeElemType kind, DArray<int>& ids) const
{
    // Only the count is reset, so any ids the caller already had are dropped rather than appended
    // to.
    ids.mSize = 0;
    for (int i = 0; i < mElems.mSize; ++i)
        if (mElems[i].mType == kind)
            ids.Push_Back(mElems[i].mID);
}

int DialogExchange::GetNumLines() const
{
    int count = 0;
    for (int i = 0; i < mElems.mSize; ++i)
        if (mElems[i].mType == eExchangeElemLine)
            ++count;
    return count;
}

Ptr<DialogLine> DialogExchange::GetLineAt(int index)
{
    for (int i = 0; i < mElems.mSize; ++i)
        if (mElems[i].mType == eExchangeElemLine && index-- == 0)
            return Child<DialogLine>(mElems[i].mID);
    // Reached when the index is negative or not below the number of line elements.
    return Ptr<DialogLine>();
}

bool DialogExchange::HasElemWithID(int id) const
{
    for (int i = 0; i < mElems.mSize; ++i)
        if (mElems[i].mType == eExchangeElemLine && mElems[i].mID == id)
            return true;
    return false;
}

bool DialogExchange::RemoveLastLine()
{
    // Walking from the end finds the last line element first, and any later elements of other
    // kinds stay in place.
    for (int i = mElems.mSize - 1; i >= 0; --i) {
        if (mElems[i].mType != eExchangeElemLine)
            continue;
        const int id = mElems[i].mID;
        // Later elements move down one place to keep their order. Example: [A, L, B] with L at 1
        // becomes [A, B, B], and the size drop to 2 leaves [A, B].
        for (int j = i; j + 1 < mElems.mSize; ++j)
            mElems[j] = mElems[j + 1];
        --mElems.mSize;
        // Without a resource, only the element list changes.
        if (mpResource)
            mpResource->RemoveResLine(id);
        return true;
    }
    return false;
}

void DialogExchange::RemoveAll()
{
    // Each call takes out one line, so the lines go last first and each is removed from the
    // resource. The loop ends when no line element remains.
    while (RemoveLastLine()) {
    }
    // The elements of other kinds, which RemoveLastLine never touches, are dropped here.
    mElems.mSize = 0;
    mNotes.Clear();
}

bool DialogExchange::IsInstanceVisible()
{
    if (mFlags.Test(eHasRule))
        return GetRule()->TestConditions();
    return true;
}

// 0 when the exchange has no resource.
int DialogExchange::ToResourceID() { return mpResource ? mpResource->ToID<DialogExchange>(this) : 0; }

String DialogExchange::GetEditorName(bool refresh)
{
    String text = mDispTextProxy.GetText(refresh);
    // The first line's text is used only when the display text is empty and a first line resolves;
    // otherwise the empty text is returned.
    if (text.empty())
        if (Ptr<DialogLine> line = GetLineAt(0))
            text = line->mLangResProxy.GetText(refresh);
    return text;
}

void DialogExchange::SetupChildren() const
{
    // A const method can still set the parent uid, because it writes through the child pointers.
    for (int i = 0; i < mElems.mSize; ++i)
        if (mElems[i].mType == eExchangeElemLine)
            if (DialogLine* line = Child<DialogLine>(mElems[i].mID))
                line->mParentUID = mUID;
}

void DialogExchange::GetLangIDs(DArray<int>& ids, bool linesOnly, bool recurse)
{
    // The exchange's own display-text id is appended only when more than lines is asked for and
    // its proxy holds a valid resource. The ids are appended, never cleared.
    if (!linesOnly && mDispTextProxy.HasValidLangRes())
        ids.Push_Back(mDispTextProxy.GetID());
    if (!recurse)
        return;
    for (int i = 0; i < mElems.mSize; ++i)
        if (mElems[i].mType == eExchangeElemLine)
            if (DialogLine* line = Child<DialogLine>(mElems[i].mID))
                line->GetLangIDs(ids, linesOnly, true);
}

void DialogExchange::GetLangIDCounts(DialogLangIDCounts& counts, bool linesOnly, bool recurse)
{
    // Each occurrence adds one, so an id reached twice counts 2.
    if (!linesOnly && mDispTextProxy.HasValidLangRes())
        ++counts[mDispTextProxy.GetID()];
    if (!recurse)
        return;
    for (int i = 0; i < mElems.mSize; ++i)
        if (mElems[i].mType == eExchangeElemLine)
            if (DialogLine* line = Child<DialogLine>(mElems[i].mID))
                line->GetLangIDCounts(counts, linesOnly, true);
}

void DialogExchange::CalculateActorStyles(Map<String, StyleGuideRef>& inherited)
{
    // Clearing first keeps styles from an earlier call from lingering when the inherited map
    // changes.
    mActorStyles.clear();
    UpdateActorStyleOverrides(inherited, mActorStyles);
}

bool DialogExchange::EnsureHasUniqueIDs()
{
    bool all = DialogBase::EnsureHasUniqueIDs();
    for (int i = 0; i < mElems.mSize; ++i)
        if (mElems[i].mType == eExchangeElemLine)
            if (DialogLine* line = Child<DialogLine>(mElems[i].mID))
                all = line->EnsureHasUniqueIDs() && all;
    return all;
}

MetaClassDescription* DialogExchange::GetMetaClassDescription() const
{
    return MetaClassDescription_Typed<DialogExchange>::GetMetaClassDescription();
}

void DialogExchange::CreateDefaultProps() { CacheDefaultProps(DefaultPropsName, new PropertySet()); }

Handle<PropertySet> DialogExchange::GetDefaultProps() { return FindDefaultProps(DefaultPropsName); }

MetaOpResult DialogExchange::MetaOperation_Serialize(void* pObj, const MetaClassDescription* pClassDescription,
                                                     const MetaMemberDescription* pContextDescription, void* pUserData)
{
    // The members alone; unlike the older form, a failed walk fails the element.
    return Meta::MetaOperation_Serialize(pObj, pClassDescription, pContextDescription, pUserData) == eMetaOp_Fail
               ? eMetaOp_Fail
               : eMetaOp_Succeed;
}

MetaOpResult DialogExchange::MetaOperation_CollectTyped(void* pObj, const MetaClassDescription* pClassDescription,
                                                        const MetaMemberDescription* pContextDescription,
                                                        void* pUserData)
{
    DialogExchange* exchange = static_cast<DialogExchange*>(pObj);
    // The exchange's own members are collected first, and the lines are walked only when the
    // lowest bit of the info's flags is set.
    Meta::MetaOperation_CollectTyped(pObj, pClassDescription, pContextDescription, pUserData);
    if (!(static_cast<Meta::CollectTypedInfo*>(pUserData)->mFlags & 1))
        return eMetaOp_Succeed;
    // Fetched once and shared by every line the walk visits.
    MetaClassDescription* lineClass = MetaClassDescription_Typed<DialogLine>::GetMetaClassDescription();
    for (int i = 0; i < exchange->mElems.mSize; ++i)
        if (exchange->mElems[i].mType == eExchangeElemLine)
            if (DialogLine* line = exchange->Child<DialogLine>(exchange->mElems[i].mID))
                PerformMetaOperation(line, lineClass, nullptr, eMetaOpCollectTyped, Meta::MetaOperation_CollectTyped,
                                     pUserData);
    return eMetaOp_Succeed;
}

void DialogExchange::ExchangeElem::InternalGetMetaClassDescription(MetaClassDescription* pDesc)
{
    // Static, so these descriptions last for the whole program.
    static MetaMemberDescription m[2];
    ZQ_META_MEMBER(pDesc, m[0], ExchangeElem, mID, 0);
    // Described as an enum int, so kinds without a name keep their value.
    ZQ_META_MEMBER(pDesc, m[1], ExchangeElem, mType, kMetaMember_EnumInt);
}

void DialogExchange::InternalGetMetaClassDescription(MetaClassDescription* pDesc)
{
    // Ten slots: one for the base class and nine for the members below.
    static MetaMemberDescription m[10];
    static MetaOperationDescription sPanel = {eMetaOpAddToPanel, &MetaOperation_AddToPanel, nullptr};
    static MetaOperationDescription sSerialize = {eMetaOpSerialize, &MetaOperation_Serialize, nullptr};
    static MetaOperationDescription sCollect = {eMetaOpCollectTyped, &MetaOperation_CollectTyped, nullptr};
    MetaAddBaseClass<DialogExchange, DialogBase>(pDesc, &m[0], "Baseclass_DialogBase");
    ZQ_META_MEMBER(pDesc, m[1], DialogExchange, mElems, 0);
    ZQ_META_MEMBER(pDesc, m[2], DialogExchange, mBranchLink, 0);
    ZQ_META_MEMBER(pDesc, m[3], DialogExchange, mEnterScript, 0);
    ZQ_META_MEMBER(pDesc, m[4], DialogExchange, mExitScript, 0);
    ZQ_META_MEMBER(pDesc, m[5], DialogExchange, mDispTextProxy, 0);
    ZQ_META_MEMBER(pDesc, m[6], DialogExchange, mExitTrigger, 0);
    ZQ_META_MEMBER(pDesc, m[7], DialogExchange, mhChore, 0);
    ZQ_META_MEMBER(pDesc, m[8], DialogExchange, mhTexture, 0);
    ZQ_META_MEMBER(pDesc, m[9], DialogExchange, mNotes, 0);
    // These three operations of this class are served by the functions above.
    pDesc->InstallSpecializedMetaOperation(&sPanel);
    pDesc->InstallSpecializedMetaOperation(&sSerialize);
    pDesc->InstallSpecializedMetaOperation(&sCollect);
}
