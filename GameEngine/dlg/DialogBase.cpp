/*
 * Shared base of classic dialog elements. It owns a lazily made rule and an optional style-guide
 * list, and finds its parent and resource through unique ids. It resolves its background chore and
 * dependent-visibility branch, and keeps named default property sets in the global object cache.
 * It streams itself as the reflected members followed by optional rule and style-guide blocks. The
 * flag eHasRule and the field mbHasStyleGuides tell a reader which of those blocks follow, so on
 * writing they must agree with mpRule and mpStyleGuides.
 */
#include "dlg/DialogBase.h"

#include "acting/StyleGuideRef.h"
#include "animation/Chore.h"
#include "core/debug/ConsoleBase.h"
#include "dlg/DialogResource.h"
#include "game_state/GameLogic.h"
#include "game_state/Rule.h"
#include "meta/ops/ContainerMetaOps.h"
#include "meta/ops/MetaOperationDefaults.h"
#include "meta/props/PropertySet.h"
#include "meta/stream/MetaStream.h"
#include "resources/cache/ObjCacheMgr.h"

namespace {

bool IsRecord(const HandleObjectInfo* record)
{
    // The record of the not-found handle is a sentinel and is treated the same as no record.
    return record && record != HandleBase::kNotFound.GetHandleObjectInfo();
}

}  // namespace

DialogBase::DialogBase(Ptr<DialogResource> resource) : mpResource(resource) {}

DialogBase::~DialogBase()
{
    // The element owns both raw pointers. CopyOtherElem copies the rule's contents rather than
    // sharing the pointer.
    delete mpStyleGuides;
    delete mpRule;
}

void DialogBase::GenerateExchangeChores(Ptr<PropertySet>, bool, bool styles)
{
    // Only the styles flag has an effect here; the set and the other flag are ignored.
    if (styles && mpResource)
        mpResource->CalculateActorStyles();
}

bool DialogBase::ShiftSelf(ShiftDir dir)
{
    if (!mpResource)
        return false;
    // A top-level element has no parent (0): it moves in the resource's own lists.
    DialogBase* parent = mParentUID != 0u ? mpResource->GetDialogBaseByUniqueID(mParentUID) : nullptr;
    // The self-check stops an element whose parent id names itself from recursing. A parent id
    // that finds nothing falls back to the resource's lists as well.
    if (parent && parent != this)
        return parent->ShiftSubElem(ToResourceID(), dir);
    return mpResource->ShiftByUniqueId(mUID, dir);
}

MetaClassDescription* DialogBase::GetMetaClassDescription() const
{
    return MetaClassDescription_Typed<DialogBase>::GetMetaClassDescription();
}

// --- the rule ----------------------------------------------------------------------------------

Rule* DialogBase::GetRule()
{
    // Merely asking for the rule creates it and sets eHasRule. SetRuleName and CopyOtherElem
    // therefore always leave a rule behind, and the stream drops it again only if it is empty.
    if (mpRule)
        return mpRule;
    mpRule = new Rule();
    mpRule->mFlags.Set(Rule::eFlagOwnedByDialog);
    mpRule->SetLogicProps(GameLogic::GetProperties());
    mFlags.Set(eHasRule);
    return mpRule;
}

void DialogBase::ClearRule()
{
    delete mpRule;
    mpRule = nullptr;
    mFlags.Clear(eHasRule);
}

void DialogBase::SetRuleName()
{
    Rule* rule = GetRule();
    // An empty rule gets an empty name. Otherwise the name is the resource name, a colon and the
    // editor name, for example "intro:Greeting", or ":Greeting" without a resource.
    if (rule->IsEmpty()) {
        rule->mName = String();
        return;
    }
    String name = mpResource ? mpResource->mName : String();
    name += ":";
    name += GetEditorName(true);
    rule->mName = name;
}

// --- visibility through a branch -----------------------------------------------------------------

bool DialogBase::TestDependentVisBranch() const
{
    if (mDependentVisBranch.empty())
        return true;
    // mbTestingDependentVisBranch is set while the branch's items are tested, so finding it
    // already set means a cycle. The element is then hidden and the cycle logged instead of
    // recursing.
    if (mbTestingDependentVisBranch) {
        // The branch's items depend, directly or through others, on this element's own answer.
        ConsoleBase::Log(0, kConsoleCategory)
            << "TestDependentVisBranch: the visibility of dialog element \""
            << const_cast<DialogBase*>(this)->GetEditorName(false) << "\" depends on itself through branch \""
            << mDependentVisBranch << "\"\n";
        return false;
    }
    Handle<DialogResource> handle = GetResHandle();
    DialogResource* resource = handle.ObjectPointer();
    // The resource is looked up through the cache by name. If it is not cached, the element is
    // hidden, as it is for a branch name that matches nothing.
    if (!resource)
        return false;
    DialogBranch* branch = nullptr;
    // The first branch whose name matches, ignoring case, is used.
    for (auto& entry : resource->mResBranches) {
        if (entry.second && entry.second->mName.IsEquivalentTo(mDependentVisBranch)) {
            branch = entry.second.Get();
            break;
        }
    }
    if (!branch)
        return false;
    mbTestingDependentVisBranch = true;
    bool visible = false;
    // The loop stops at the first item that is visible and not in fallback mode. An empty branch
    // hides the element.
    for (int i = 0; i < branch->mItems.mSize && !visible; ++i) {
        Ptr<DialogItem> item = branch->GetItemAt(i);
        if (item && item->IsInstanceVisible() && !item->mbFallbackModeOn)
            visible = true;
    }
    mbTestingDependentVisBranch = false;
    return visible;
}

// --- background chore ----------------------------------------------------------------------------

Handle<Chore> DialogBase::GetBackgroundChore(bool useParent)
{
    const HandleObjectInfo* record = mhBackgroundChore.GetHandleObjectInfo();
    // The element's own chore is used if its record is real and either loaded or named and
    // loadable. Otherwise the parent's own chore is tried, one level only, since the parent is
    // asked with useParent false.
    if (IsRecord(record) && (record->mpHandleObject || (!record->mObjectName.empty() && record->IsLoadable())))
        return mhBackgroundChore;
    if (useParent && mpResource && mParentUID != 0u) {
        DialogBase* parent = mpResource->GetDialogBaseByUniqueID(mParentUID);
        if (parent && parent != this)
            return parent->GetBackgroundChore(false);
    }
    return Handle<Chore>();
}

Handle<DialogResource> DialogBase::GetResHandle() const
{
    ObjCacheMgr* cache = ObjCacheMgr::spGlobalObjCache;
    if (!cache || !mpResource)
        return Handle<DialogResource>();
    Ptr<HandleObjectInfo> record = cache->FindCachedObject(mpResource->mName);
    if (!IsRecord(record.Get()))
        return Handle<DialogResource>();
    return Handle<DialogResource>(record);
}

void DialogBase::CopyOtherElem(const DialogBase& other)
{
    // A resource the element already has is kept. The type, rule, chore and branch name are always
    // taken from the other, while the style guides are not copied.
    if (!mpResource)
        mpResource = other.mpResource;
    mDialogElemType = other.mDialogElemType;
    // The other's rule is copied by value into this element's rule, which is made if needed. When
    // the other has no rule, this element's rule is left as it is.
    if (other.mpRule)
        *GetRule() = *other.mpRule;
    mhBackgroundChore = other.mhBackgroundChore;
    mDependentVisBranch = other.mDependentVisBranch;
}

// --- actor styles --------------------------------------------------------------------------------

String DialogBase::ActorKey(StyleGuideRef& ref)
{
    // The key is the style guide's object name without extension and lowercased, so "Hero.style"
    // and "hero.STYLE" give the same key "hero".
    String key = ref.GetStyleGuide().GetObjectName();
    key.RemoveExtention();
    key.ToLower();
    return key;
}

void DialogBase::UpdateActorStyleOverrides(Map<String, StyleGuideRef>& inherited, Map<String, StyleGuideRef>& out)
{
    if (mpStyleGuides) {
        for (int i = 0; i < mpStyleGuides->mSize; ++i) {
            StyleGuideRef& ref = (*mpStyleGuides)[i];
            const String key = ActorKey(ref);
            // Only this element's first reference for an actor counts; later ones are warned about
            // and skipped.
            if (out.find(key) != out.end()) {
                ConsoleBase::Log(0, kConsoleCategory)
                    << "UpdateActorStyleOverrides"
                    << " Warning: dialog element \"" << GetEditorName(false)
                    << "\" has > 1 style guide reference for actor \"" << key << "\"\n";
                continue;
            }
            out.insert(key, ref);
        }
    }
    // Inherited entries are added only for actors this element does not override itself.
    for (auto& entry : inherited)
        if (out.find(entry.first) == out.end())
            out.insert(entry.first, entry.second);
}

// --- default sets --------------------------------------------------------------------------------

void DialogBase::CacheDefaultProps(const String& name, PropertySet* set)
{
    ObjCacheMgr* cache = ObjCacheMgr::spGlobalObjCache;
    // The call takes ownership of `set`, and every path that does not hand it to the cache deletes
    // it.
    if (!cache) {
        delete set;
        return;
    }
    Ptr<HandleObjectInfo> record = cache->FindCachedObject(name);
    if (!IsRecord(record.Get())) {
        record = cache->AddCachedObject<PropertySet>(name, set);
        if (!IsRecord(record.Get())) {
            delete set;
            return;
        }
    } else if (!record->mpHandleObject && record->mpClassDescription == Handle<PropertySet>::GetClass()) {
        // Named by a handle before it was made: the record takes the set.
        record->SetHandleObjectPointer(set);
    } else {
        // Also reached for a record of another class: the set is deleted and that record is still
        // locked below.
        delete set;  // made at an earlier start: that one stays
    }
    // Locking keeps whichever default set the record holds from being unloaded.
    record->LockAsNotUnloadable(true);
}

Handle<PropertySet> DialogBase::FindDefaultProps(const String& name)
{
    ObjCacheMgr* cache = ObjCacheMgr::spGlobalObjCache;
    if (!cache)
        return Handle<PropertySet>();
    Ptr<HandleObjectInfo> record = cache->FindCachedObject(name);
    // A record of any other class is refused, so a name reused for another type yields an empty
    // handle.
    if (!IsRecord(record.Get()) || record->mpClassDescription != Handle<PropertySet>::GetClass())
        return Handle<PropertySet>();
    return Handle<PropertySet>(record);
}

// --- stream --------------------------------------------------------------------------------------

MetaOpResult DialogBase::MetaOperation_Serialize(void* pObj, const MetaClassDescription* pClassDescription,
                                                 const MetaMemberDescription* pContextDescription, void* pUserData)
{
    DialogBase* elem = static_cast<DialogBase*>(pObj);
    MetaStream* stream = static_cast<MetaStream*>(pUserData);
    if (!elem || !stream)
        return eMetaOp_Fail;
    // An empty rule is never written (nor kept).
    if (elem->mFlags.Test(eHasRule) && (!elem->mpRule || elem->mpRule->IsEmpty()))
        elem->ClearRule();
    if (stream->IsWrite())
        elem->mbHasStyleGuides = elem->mpStyleGuides != nullptr;
    // The reflected members, including mFlags and mbHasStyleGuides, go first. On reading, the
    // values just read therefore decide whether the rule and list blocks follow.
    bool ok = Meta::MetaOperation_Serialize(pObj, pClassDescription, pContextDescription, pUserData) != eMetaOp_Fail;
    const bool reading = stream->IsRead();
    // After a bad read the extra blocks are skipped. On a good read GetRule makes the rule that
    // receives the block.
    if (elem->mFlags.Test(eHasRule) && !(reading && stream->IsBad())) {
        Rule* rule = elem->GetRule();
        ok = PerformMetaOperation(rule, MetaClassDescription_Typed<Rule>::GetMetaClassDescription(), nullptr,
                                  eMetaOpSerialize, Meta::MetaOperation_Serialize, stream) != eMetaOp_Fail &&
             ok;
    }
    if (elem->mbHasStyleGuides && !(reading && stream->IsBad())) {
        // Reading replaces any existing list with a fresh empty one before filling it.
        if (reading) {
            delete elem->mpStyleGuides;
            elem->mpStyleGuides = new DCArray<StyleGuideRef>();
        }
        ok = PerformMetaOperation(elem->mpStyleGuides,
                                  MetaClassDescription_Typed<DCArray<StyleGuideRef>>::GetMetaClassDescription(),
                                  nullptr, eMetaOpSerialize, Meta::MetaOperation_Serialize, stream) != eMetaOp_Fail &&
             ok;
    }
    // A stream left bad by reading fails the whole operation, even when each block reported
    // success.
    if (reading && stream->IsBad())
        ok = false;
    return ok ? eMetaOp_Succeed : eMetaOp_Fail;
}

void DialogBase::InternalGetMetaClassDescription(MetaClassDescription* pDesc)
{
    // The array size must match the eight members registered below.
    static MetaMemberDescription m[8];
    static MetaOperationDescription sSerialize = {eMetaOpSerialize, &MetaOperation_Serialize, nullptr};
    ZQ_META_MEMBER(pDesc, m[0], DialogBase, mDialogElemType, kMetaMember_EnumInt);
    ZQ_META_MEMBER(pDesc, m[1], DialogBase, mUID, 0);
    ZQ_META_MEMBER(pDesc, m[2], DialogBase, mhBackgroundChore, 0);
    ZQ_META_MEMBER(pDesc, m[3], DialogBase, mbHasStyleGuides, 0);
    ZQ_META_MEMBER(pDesc, m[4], DialogBase, mDependentVisBranch, 0);
    ZQ_META_MEMBER(pDesc, m[5], DialogBase, mDescriptiveName, 0);
    ZQ_META_MEMBER(pDesc, m[6], DialogBase, mFlags, 0);
    ZQ_META_MEMBER(pDesc, m[7], DialogBase, mTaskID, 0);
    pDesc->InstallSpecializedMetaOperation(&sSerialize);
}
