/*
 * Implements the item element: its list of exchange ids and the edits on it, the walks that pass
 * language ids, actor styles, unique ids and child setup down to each exchange, its default state
 * set, and its reflection description with the string and int conversions of its playback mode.
 * Exchanges are held only as resource ids in mExchanges and are resolved through
 * Child<DialogExchange> on each use, so the walks skip an id that names nothing. Removing an
 * exchange drops its id from the list first and then asks the owning resource to remove the
 * exchange.
 */
#include "dlg/DialogItem.h"

#include "acting/StyleGuideRef.h"
#include "core/debug/ConsoleBase.h"
#include "dlg/DialogIDList.h"
#include "dlg/DialogResource.h"
#include "dlg/DialogRuntimeServices.h"
#include "meta/ops/ContainerMetaOps.h"
#include "meta/ops/MetaOperationDefaults.h"
#include "meta/props/PropertySet.h"
#include "meta/stream/MetaStream.h"
#include "render/textures/ZqTexture.h"

// The default set's name and the four state keys; CreateDefaultProps writes one value under each
// key, and item instances read and write the same keys in an item's own state set.
const String DialogItem::DefaultPropsName("Default_Dialog_Item.prop");
const String DialogItem::VisibleKey("dlg visible");
const String DialogItem::CurrentExchangeKey("dlg current exchange index");
const String DialogItem::VisitedKey("dlg visited");
const String DialogItem::UsedExchangeIDsKey("dlg used exchange IDs");

namespace {

// "item " followed by a digit from 1 to 9, anywhere in the lower-cased name.
bool IsPlaceholderName(const String& name)
{
    // An empty name counts as a placeholder, so the editor shows text instead of nothing.
    if (name.empty())
        return true;
    const String lower = name.AsLower();
    // Each search restarts one past the previous match, so a later occurrence is still found: in
    // "item x item 2" the match at 0 is followed by 'x', the one at 7 by '2', giving true; "Item
    // 0" or a trailing "item " gives false.
    for (size_t at = lower.find("item "); at != String::npos; at = lower.find("item ", at + 1)) {
        const size_t digit = at + 5;
        if (digit < lower.size() && lower[digit] >= '1' && lower[digit] <= '9')
            return true;
    }
    return false;
}

// The head of the linked list of named values registered on the enum's "mVal" member; null when
// the description or member is missing, which makes both string conversions fail with their line.
const MetaEnumValue* PlaybackModeNames(const MetaClassDescription* pDesc)
{
    const MetaMemberDescription* value = pDesc ? pDesc->GetMemberDescription("mVal") : nullptr;
    return value ? value->GetEnumValues() : nullptr;
}

}  // namespace

DialogItem::DialogItem() : DialogBase(Ptr<DialogResource>())
{
    // Sequential looping is the mode a new item starts with, set before Initialize runs.
    mPlaybackMode.mVal = EnumPlaybackMode::eSequentialLooping;
    Initialize();
}

DialogItem::~DialogItem() = default;

Ptr<DialogExchange> DialogItem::GetExchangeAt(int index)
{
    // Out-of-range positions give a null pointer instead of reading past the list.
    if (index < 0 || index >= mExchanges.mSize)
        return Ptr<DialogExchange>();
    return Child<DialogExchange>(mExchanges[index]);
}

int DialogItem::GetExchangeIndex(Ptr<DialogExchange> exchange)
{
    // A null exchange matches nothing and yields -1; with the same exchange listed twice, the
    // first position wins.
    for (int i = 0; i < mExchanges.mSize; ++i)
        if (exchange && Child<DialogExchange>(mExchanges[i]) == exchange.Get())
            return i;
    return -1;
}

bool DialogItem::HasElemWithID(int id) const { return DialogIDList::Contains(mExchanges, id); }

void DialogItem::RemoveExchange(int index)
{
    if (index < 0 || index >= mExchanges.mSize)
        return;
    // The id is read before RemoveAt shifts the later ids down; without a resource only the list
    // entry goes.
    const int id = mExchanges[index];
    DialogIDList::RemoveAt(mExchanges, index);
    if (mpResource)
        mpResource->RemoveResExchange(id);
}

void DialogItem::RemoveAll()
{
    while (mExchanges.mSize > 0)
        RemoveExchange(mExchanges.mSize - 1);
}

bool DialogItem::ShiftExchange(Ptr<DialogExchange> exchange, ShiftDir dir)
{
    // The position comes from the pointer, so an exchange not in the list passes -1 to the shift.
    return DialogIDList::Shift(mExchanges, GetExchangeIndex(exchange), dir);
}

bool DialogItem::ShiftSubElem(int id, ShiftDir dir)
{
    // Membership is checked against the id list, then the exchange is fetched from the resource by
    // that id and shifted by pointer.
    if (!HasElemWithID(id) || !mpResource)
        return false;
    ShiftExchange(mpResource->GetRes<DialogExchange>(id), dir);
    return true;
}

bool DialogItem::IsInstanceVisible() { return DialogRuntimeServices::Get().IsItemInstanceVisible(*this); }

int DialogItem::ToResourceID() { return mpResource ? mpResource->ToID<DialogItem>(this) : 0; }

String DialogItem::GetEditorName(bool refresh)
{
    // A non-placeholder name wins; otherwise each fallback is tried only when the one before is
    // empty, and once a first line exists its text is returned even if empty, so the name is
    // reached only when there is no first exchange or line.
    Ptr<DialogExchange> first = GetExchangeAt(0);
    if (!IsPlaceholderName(mName))
        return mName;
    String text = mDispTextProxy.GetText(refresh);
    if (!text.empty())
        return text;
    if (first) {
        text = first->mDispTextProxy.GetText(refresh);
        if (!text.empty())
            return text;
        if (Ptr<DialogLine> line = first->GetLineAt(0))
            return line->mLangResProxy.GetText(refresh);
    }
    return mName;
}

void DialogItem::SetupChildren() const
{
    for (int i = 0; i < mExchanges.mSize; ++i) {
        if (DialogExchange* exchange = Child<DialogExchange>(mExchanges[i])) {
            // Each exchange gets this item's UID as parent before its own children are set up, so
            // the links are built from the top down.
            exchange->mParentUID = mUID;
            exchange->SetupChildren();
        }
    }
}

void DialogItem::GetLangIDs(DArray<int>& ids, bool linesOnly, bool recurse)
{
    // The item's own display text counts only when not limited to lines and its proxy names a
    // valid language resource; ids already in the array stay, and repeats are appended again.
    if (!linesOnly && mDispTextProxy.HasValidLangRes())
        ids.Push_Back(mDispTextProxy.GetID());
    if (!recurse)
        return;
    for (int i = 0; i < mExchanges.mSize; ++i)
        if (DialogExchange* exchange = Child<DialogExchange>(mExchanges[i]))
            exchange->GetLangIDs(ids, linesOnly, true);
}

void DialogItem::GetLangIDCounts(DialogLangIDCounts& counts, bool linesOnly, bool recurse)
{
    // The same walk as GetLangIDs, but each id's count is bumped, so an id used by both the item
    // and one of its lines ends with a count of 2.
    if (!linesOnly && mDispTextProxy.HasValidLangRes())
        ++counts[mDispTextProxy.GetID()];
    if (!recurse)
        return;
    for (int i = 0; i < mExchanges.mSize; ++i)
        if (DialogExchange* exchange = Child<DialogExchange>(mExchanges[i]))
            exchange->GetLangIDCounts(counts, linesOnly, true);
}

void DialogItem::CalculateActorStyles(Map<String, StyleGuideRef>& inherited)
{
    // With style guides of its own the item layers its overrides over the inherited map into a
    // fresh one; otherwise it passes a copy on, so its exchanges never change the caller's map.
    Map<String, StyleGuideRef> styles;
    if (mpStyleGuides)
        UpdateActorStyleOverrides(inherited, styles);
    else
        styles = inherited;
    for (int i = 0; i < mExchanges.mSize; ++i)
        if (DialogExchange* exchange = Child<DialogExchange>(mExchanges[i]))
            exchange->CalculateActorStyles(styles);
}

bool DialogItem::EnsureHasUniqueIDs()
{
    // Every exchange is visited even after one fails, because the result is combined after each
    // call; the result is true only if the base and every present exchange report true.
    bool all = DialogBase::EnsureHasUniqueIDs();
    for (int i = 0; i < mExchanges.mSize; ++i)
        if (DialogExchange* exchange = Child<DialogExchange>(mExchanges[i]))
            all = exchange->EnsureHasUniqueIDs() && all;
    return all;
}

MetaClassDescription* DialogItem::GetMetaClassDescription() const
{
    return MetaClassDescription_Typed<DialogItem>::GetMetaClassDescription();
}

void DialogItem::CreateDefaultProps()
{
    // Built fresh and handed to CacheDefaultProps under DefaultPropsName, the same name
    // GetDefaultProps looks up; the used-ids key starts as an empty array.
    PropertySet* set = new PropertySet();
    set->SetKeyValue<bool>(Symbol(VisibleKey), true);
    set->SetKeyValue<int>(Symbol(CurrentExchangeKey), 0);
    set->SetKeyValue<bool>(Symbol(VisitedKey), false);
    set->SetKeyValue<DCArray<ZqULong>>(Symbol(UsedExchangeIDsKey), DCArray<ZqULong>());
    CacheDefaultProps(DefaultPropsName, set);
}

Handle<PropertySet> DialogItem::GetDefaultProps() { return FindDefaultProps(DefaultPropsName); }

MetaOpResult DialogItem::MetaOperation_Serialize(void* pObj, const MetaClassDescription* pClassDescription,
                                                 const MetaMemberDescription* pContextDescription, void* pUserData)
{
    // The members alone; unlike the older form, a failed walk fails the element.
    return Meta::MetaOperation_Serialize(pObj, pClassDescription, pContextDescription, pUserData) == eMetaOp_Fail
               ? eMetaOp_Fail
               : eMetaOp_Succeed;
}

MetaOpResult DialogItem::MetaOperation_CollectTyped(void* pObj, const MetaClassDescription* pClassDescription,
                                                    const MetaMemberDescription* pContextDescription, void* pUserData)
{
    DialogItem* item = static_cast<DialogItem*>(pObj);
    // The generic walk sees mExchanges only as integers, so the exchange objects are visited here,
    // and only when bit 1 of the collect flags is set.
    Meta::MetaOperation_CollectTyped(pObj, pClassDescription, pContextDescription, pUserData);
    if (!(static_cast<Meta::CollectTypedInfo*>(pUserData)->mFlags & 1))
        return eMetaOp_Succeed;
    MetaClassDescription* exchangeClass = MetaClassDescription_Typed<DialogExchange>::GetMetaClassDescription();
    for (int i = 0; i < item->mExchanges.mSize; ++i)
        if (DialogExchange* exchange = item->Child<DialogExchange>(item->mExchanges[i]))
            PerformMetaOperation(exchange, exchangeClass, nullptr, eMetaOpCollectTyped,
                                 Meta::MetaOperation_CollectTyped, pUserData);
    return eMetaOp_Succeed;
}

void DialogItem::InternalGetMetaClassDescription(MetaClassDescription* pDesc)
{
    // Slot 0 holds the base class and slots 1 to 16 the sixteen members, so adding a member means
    // growing this array; all descriptions are static so the pointers handed to pDesc stay valid
    // after return.
    static MetaMemberDescription m[17];
    static MetaOperationDescription sPanel = {eMetaOpAddToPanel, &MetaOperation_AddToPanel, nullptr};
    static MetaOperationDescription sSerialize = {eMetaOpSerialize, &MetaOperation_Serialize, nullptr};
    static MetaOperationDescription sCollect = {eMetaOpCollectTyped, &MetaOperation_CollectTyped, nullptr};
    MetaAddBaseClass<DialogItem, DialogBase>(pDesc, &m[0], "Baseclass_DialogBase");
    ZQ_META_MEMBER(pDesc, m[1], DialogItem, mExchanges, 0);
    ZQ_META_MEMBER(pDesc, m[2], DialogItem, mName, 0);
    ZQ_META_MEMBER(pDesc, m[3], DialogItem, mDispTextProxy, 0);
    ZQ_META_MEMBER(pDesc, m[4], DialogItem, mPlaybackMode, 0);
    ZQ_META_MEMBER(pDesc, m[5], DialogItem, mEnterScript, 0);
    ZQ_META_MEMBER(pDesc, m[6], DialogItem, mExitScript, 0);
    ZQ_META_MEMBER(pDesc, m[7], DialogItem, mExitTrigger, 0);
    ZQ_META_MEMBER(pDesc, m[8], DialogItem, mBranchLink, 0);
    ZQ_META_MEMBER(pDesc, m[9], DialogItem, mbSpoken, 0);
    ZQ_META_MEMBER(pDesc, m[10], DialogItem, mbFallbackModeOn, 0);
    ZQ_META_MEMBER(pDesc, m[11], DialogItem, mFallbackInput, 0);
    ZQ_META_MEMBER(pDesc, m[12], DialogItem, mbResetCurExchangeOnBranchReEntry, 0);
    ZQ_META_MEMBER(pDesc, m[13], DialogItem, mbAllowAutoActing, 0);
    ZQ_META_MEMBER(pDesc, m[14], DialogItem, mbCutscene, 0);
    ZQ_META_MEMBER(pDesc, m[15], DialogItem, mhTexture, 0);
    ZQ_META_MEMBER(pDesc, m[16], DialogItem, mUserData, 0);
    pDesc->InstallSpecializedMetaOperation(&sPanel);
    pDesc->InstallSpecializedMetaOperation(&sSerialize);
    pDesc->InstallSpecializedMetaOperation(&sCollect);
}

// --- the playback mode ---------------------------------------------------------------------------

void DialogItem::EnumPlaybackMode::InternalGetMetaClassDescription(MetaClassDescription* pDesc)
{
    static MetaMemberDescription sValue;
    static MetaMemberDescription sBase;
    // One entry per mode; these names are what FromString matches and ToString returns.
    static MetaEnumValue sNames[7];
    static MetaOperationDescription sConvert = {eMetaOpConvertFrom, &MetaOperation_ConvertFrom, nullptr};
    static MetaOperationDescription sFromString = {eMetaOpFromString, &MetaOperation_FromString, nullptr};
    static MetaOperationDescription sToString = {eMetaOpToString, &MetaOperation_ToString, nullptr};
    MetaDescribeEnumeration<EnumPlaybackMode>(pDesc, &sValue, &sBase);
    sValue.AddEnumValue(&sNames[0], "sequential_looping", eSequentialLooping);
    sValue.AddEnumValue(&sNames[1], "sequential_repeat_final", eSequentialRepeatFinal);
    sValue.AddEnumValue(&sNames[2], "sequential_die_off", eSequentialDieOff);
    sValue.AddEnumValue(&sNames[3], "shuffle_repeat_all", eShuffleRepeatAll);
    sValue.AddEnumValue(&sNames[4], "shuffle_repeat_final", eShuffleRepeatFinal);
    sValue.AddEnumValue(&sNames[5], "shuffle_die_off", eShuffleDieOff);
    sValue.AddEnumValue(&sNames[6], "first_then_shuffle_repeat_remaining", eFirstThenShuffleRepeatRemaining);
    pDesc->InstallSpecializedMetaOperation(&sConvert);
    pDesc->InstallSpecializedMetaOperation(&sFromString);
    pDesc->InstallSpecializedMetaOperation(&sToString);
}

MetaOpResult DialogItem::EnumPlaybackMode::MetaOperation_ConvertFrom(void* pObj,
                                                                     const MetaClassDescription* pClassDescription,
                                                                     const MetaMemberDescription* pContextDescription,
                                                                     void* pUserData)
{
    const Meta::ConvertFromInfo* info = static_cast<const Meta::ConvertFromInfo*>(pUserData);
    // Only an int source is copied straight into mVal, with no check that it is one of the seven
    // modes; any other source type goes to the generic conversion.
    if (info && info->mpFrom &&
        info->mpFromObjDescription == MetaClassDescription_Typed<int>::GetMetaClassDescription()) {
        static_cast<EnumPlaybackMode*>(pObj)->mVal = *static_cast<const int*>(info->mpFrom);
        return eMetaOp_Succeed;
    }
    return Meta::MetaOperation_ConvertFrom(pObj, pClassDescription, pContextDescription, pUserData);
}

MetaOpResult DialogItem::EnumPlaybackMode::MetaOperation_FromString(void* pObj,
                                                                    const MetaClassDescription* pClassDescription,
                                                                    const MetaMemberDescription*, void* pUserData)
{
    const String& text = *static_cast<const String*>(pUserData);
    // Takes the first registered value whose name equals the text, case included;
    // "Shuffle_Die_Off" matches nothing, and mVal keeps its old value.
    for (const MetaEnumValue* value = PlaybackModeNames(pClassDescription); value; value = value->mpNext) {
        if (text == value->mpEnumName) {
            static_cast<EnumPlaybackMode*>(pObj)->mVal = value->mEnumIntValue;
            return eMetaOp_Succeed;
        }
    }
    ConsoleBase::Log(0) << "MetaOperation_FromString: "
                        << "EnumPlaybackMode"
                        << " - Enum value \"" << text << "\" not found!\n";
    return eMetaOp_Fail;
}

MetaOpResult DialogItem::EnumPlaybackMode::MetaOperation_ToString(void* pObj,
                                                                  const MetaClassDescription* pClassDescription,
                                                                  const MetaMemberDescription*, void* pUserData)
{
    const int number = static_cast<const EnumPlaybackMode*>(pObj)->mVal;
    // Maps the number back to the first registered name with that value; a number such as 9 has
    // none and the output string is not written.
    for (const MetaEnumValue* value = PlaybackModeNames(pClassDescription); value; value = value->mpNext) {
        if (value->mEnumIntValue == number) {
            *static_cast<String*>(pUserData) = value->mpEnumName;
            return eMetaOp_Succeed;
        }
    }
    ConsoleBase::Log(0) << "MetaOperation_Totring: "
                        << "EnumPlaybackMode"
                        << " - Value \"" << number << "\" not found!\n";
    return eMetaOp_Fail;
}
