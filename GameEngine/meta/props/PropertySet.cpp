// Property sets: keys, lookups through parents, parent and child links, copying.

#include "meta/props/PropertySet.h"

#include "core/containers/DCArrayNM.h"
#include "core/debug/ConsoleBase.h"
#include "meta/ops/ContainerMetaOps.h"
#include "meta/ops/MetaOperationDefaults.h"
#include "meta/props/PropertySetWalk.h"

ZQ_DEFINE_CLASS_GPOOL(PropertySet);
ZQ_DEFINE_CLASS_GPOOL(PropertySet::KeyInfo);
ZQ_DEFINE_CLASS_GPOOL(PropertySet::KeyCallbacks);

// Shared list of sets with pending modifications. A set is on it while eOnModifiedList is set in
// its mModifiedState, which is why the destructor tests that bit before removing it.
LinkedListBase<PropertySet, 0> PropertySet::smModifiedPropertySetList;

// --- walks --------------------------------------------------------------------------------------

uint32_t PropertySetWalk::smDestroyedSets = 0;

// Marks the set for the length of one walk of the given kind. If the set is already marked for
// that kind, a walk further out on the stack is inside it, so reaching it again means a loop of
// parents. That walk is not entered, and mbReportedCycle limits the console line to one per set.
PropertySetWalk::PropertySetWalk(const PropertySet* set, uint8_t kind)
    : mpSet(set), mKind(kind), mbEntered((set->mWalkMarks & kind) == 0)
{
    if (mbEntered) {
        set->mWalkMarks |= kind;
    } else if (!set->mbReportedCycle) {
        set->mbReportedCycle = true;
        ConsoleBase::Log(0) << "PropertySet: \"" << (set->mhSelf ? set->mhSelf->mObjectName : String())
                            << "\" is its own ancestor; the loop is not followed.\n";
    }
}

// Only the walk that set the mark clears it, so a refused re-entry leaves the outer walk's mark in
// place until that walk ends.
PropertySetWalk::~PropertySetWalk()
{
    if (mbEntered)
        mpSet->mWalkMarks &= uint8_t(~mKind);
}

// Copies the child pointers and the destruction counter, so a caller can go through the children
// while they unlink themselves from mChildList.
PropertySetChildren::PropertySetChildren(const PropertySet* set)
    : mpSet(set), mDestroyedSets(PropertySetWalk::smDestroyedSets)
{
    for (const Ptr<PropertySet>& child : set->mChildList)
        mChildren.Push_Back(child.Get());
}

PropertySet* PropertySetChildren::Get(int index)
{
    // The index must be below the number of children copied at construction.
    PropertySet* child = mChildren[index];
    // A set was destroyed meanwhile (unloaded while a parent loaded): only children still
    // linked are visited.
    if (mDestroyedSets != PropertySetWalk::smDestroyedSets) {
        // The counter is global, so the destruction of any set, not only a child, forces each
        // stored pointer to be confirmed against the current list.
        bool linked = false;
        for (const Ptr<PropertySet>& c : mpSet->mChildList)
            linked = linked || c.Get() == child;
        if (!linked)
            return nullptr;
    }
    return child;
}

// --- construction -------------------------------------------------------------------------------

PropertySet::PropertySet()
    : mPropVersion(0), mModifiedState(0), mbHoldsChildLock(false), mbParentsToLink(false), mWalkMarks(0),
      mbReportedCycle(false), mDeliveryDepth(0), mUpdateProcessings(0), mLastUpdate(0)
{
}

// A copy starts as an empty set with no keys, parents or handle. CopyConstructPropertySet is what
// fills a copy made through the description.
PropertySet::PropertySet(const PropertySet&) : PropertySet() {}

PropertySet::~PropertySet()
{
    // Counted first, so any PropertySetChildren snapshot taken earlier rechecks its pointers from
    // now on.
    ++PropertySetWalk::smDestroyedSets;
    // Only a set flagged as listed is unlinked, and the flag is cleared with it.
    if (mModifiedState & eOnModifiedList) {
        smModifiedPropertySetList.remove(this);
        mModifiedState &= ~uint32_t(eOnModifiedList);
    }
    LeavePostLoadQueue();
    // Parents drop this set from their child lists before its keys and callbacks go, so no parent
    // walk of its children reaches it.
    ClearParents();
    mDeliveryDepth = 0;
    ClearKeys(true);
    // Gives back what this set took on its own record: the child lock if AddChild took one, and,
    // for a record outside the cache, the handle count that SetHandleToSelf added.
    if (HandleObjectInfo* record = mhSelf.Get()) {
        if (mbHoldsChildLock)
            record->ModifyLockCount(-1);
        if (!record->TestFlag(HandleObjectInfo::eInCache)) {
            // Handles to a record outside the cache must not reach a dead set.
            if (record->mpHandleObject == this)
                record->SetHandleObjectPointer(nullptr);
            record->ModifyHandleCount(-1);
        }
        mhSelf = nullptr;
    }
    mChildList.clear();
    mParentList.clear();
}

// The description's copy: the source's own keys and values and its direct parents.
static void CopyConstructPropertySet(void* pDest, void* pSrc)
{
    // A null destination or source makes nothing.
    if (!pDest || !pSrc)
        return;
    // Placement-constructs an empty set, then imports only the source's own keys (withParentKeys
    // false) and its direct parents (importParents true). The empty reference handle means no key
    // or parent is filtered out.
    PropertySet* set = ::new (pDest) PropertySet();
    set->ImportKeysValuesAndParents(*static_cast<const PropertySet*>(pSrc), false, true, Handle<PropertySet>());
}

// --- parents ------------------------------------------------------------------------------------

PropertySet* PropertySet::ParentSet(const Handle<PropertySet>& parent)
{
    // Yields the object only for a record whose class is PropertySet and whose handle has an
    // object. A record of another class, or one with no object, gives null.
    HandleObjectInfo* record = parent.GetHandleObjectInfo();
    if (!record || record->mpClassDescription != Handle<PropertySet>::GetClass() || !parent.HasObject())
        return nullptr;
    return parent.ObjectPointer();
}

template <class Visit>
bool PropertySet::WalkParents(Visit&& visit) const
{
    // Returns true only when every parent was visited without the visitor stopping. It returns
    // false both when the visitor returned true and when this set is already inside a walk of this
    // kind, so callers read their result from what they captured.
    PropertySetWalk walk(this, PropertySetWalk::eParents);
    if (!walk.Entered())
        return false;
    for (const Handle<PropertySet>& parent : mParentList) {
        if (visit(parent))
            return false;
    }
    return true;
}

template <class Visit>
bool PropertySet::WalkParentSets(Visit&& visit) const
{
    // Each parent in memory that is visited also completes a back link that ParentsAddChild
    // deferred (mbParentsToLink), so lookups finish late parent links as they go.
    return WalkParents([&](const Handle<PropertySet>& parent) {
        PropertySet* set = ParentSet(parent);
        if (set && mbParentsToLink)
            const_cast<PropertySet*>(this)->LinkLateParent(set, parent);
        // Parents not in memory are skipped, so every lookup sees only loaded parents.
        return set && visit(set);
    });
}

// A parent record left to load again after running out of memory (not a missing resource).
bool PropertySet::ParentStillToLoad(const Handle<PropertySet>& parent)
{
    // True only for a PropertySet record with no object yet that can load and has not failed. A
    // failed or unloadable record counts as settled, so the deferred-link flag can clear.
    HandleObjectInfo* record = parent.GetHandleObjectInfo();
    return record && record->mpClassDescription == Handle<PropertySet>::GetClass() && !record->mpHandleObject &&
           record->IsLoadable() && !record->TestFlag(HandleObjectInfo::eLoadFailed);
}

void PropertySet::LinkLateParent(PropertySet* parent, const Handle<PropertySet>& handle)
{
    // The back link is added only if the parent does not already list this set, so a set is never
    // a child twice.
    bool linked = false;
    for (const Ptr<PropertySet>& child : parent->mChildList)
        linked = linked || child.Get() == this;
    if (!linked) {
        Handle<PropertySet> self(handle);
        parent->AddChild(this, self);
    }
    // Recomputed over all parents, so the flag stays set while any other parent is still to load.
    // For example, with two deferred parents, linking the first leaves it true.
    mbParentsToLink = false;
    for (const Handle<PropertySet>& other : mParentList)
        mbParentsToLink = mbParentsToLink || ParentStillToLoad(other);
}

// --- lookup -------------------------------------------------------------------------------------

PropertySet::KeyInfo* PropertySet::GetKeyInfo(const Symbol& key, bool create, bool searchParents)
{
    // A local record is returned before any creation or parent search.
    if (KeyInfo* own = mKeyMap.ValueAtKey(key))
        return own;
    // A missing key is made locally even when a parent has it, and the parent's value is not
    // copied here (PromoteKeyToLocal does that). The new record is announced before the caller
    // gives it a value.
    if (create) {
        KeyInfo* info = new KeyInfo;
        if (!info)
            return nullptr;
        info->mKeyName = key;
        mKeyMap.insert(*info);
        MarkKeyModified(this, key);
        return info;
    }
    if (!searchParents)
        return nullptr;
    KeyInfo* found = nullptr;
    // Parents are tried in list order, each through its own ancestors first. With parents A then B
    // both holding the key, A's record is returned.
    WalkParentSets([&](PropertySet* set) { return (found = set->GetKeyInfo(key, false, true)) != nullptr; });
    return found;
}

bool PropertySet::ExistKey(const Symbol& key, bool searchParents) const
{
    if (mKeyMap.find(key) != mKeyMap.end())
        return true;
    // Parents are consulted only when the key is not local and the caller asks for it.
    return searchParents && ExistParentKey(key);
}

bool PropertySet::ExistParentKey(const Symbol& key) const
{
    bool found = false;
    // The result is assigned and returned in one step, so the walk stops at the first parent whose
    // chain has the key.
    WalkParentSets([&](PropertySet* set) { return found = set->ExistKey(key, true); });
    return found;
}

void* PropertySet::GetBlindKeyValue(const Symbol& key, bool searchParents)
{
    // Gives the raw data with no class. GetKeyMetaClassDescription, which follows the same parent
    // order, tells its class.
    if (KeyInfo* own = mKeyMap.ValueAtKey(key))
        return own->mValue.GetData();
    if (!searchParents)
        return nullptr;
    void* found = nullptr;
    WalkParentSets([&](PropertySet* set) { return (found = set->GetBlindKeyValue(key, true)) != nullptr; });
    return found;
}

const MetaClassDescription* PropertySet::GetKeyMetaClassDescription(const Symbol& key)
{
    KeyInfo* info = GetKeyInfo(key, false, true);
    return info ? info->mValue.GetDescription() : nullptr;
}

void PropertySet::GetKeys(Set<Symbol>& keys, bool withParents) const
{
    for (const KeyInfo& info : mKeyMap)
        keys.insert(info.mKeyName);
    if (!withParents)
        return;
    // Ancestors' keys are added recursively into the same set, so a key held both here and in a
    // parent is listed once.
    WalkParentSets([&](PropertySet* set) {
        set->GetKeys(keys, true);
        return false;
    });
}

// The set a lookup reads the key from: this one if it holds the key locally, otherwise the first
// parent chain that does.
const PropertySet* PropertySet::FindRetrievingSet(const Symbol& key) const
{
    if (mKeyMap.find(key) != mKeyMap.end())
        return this;
    const PropertySet* found = nullptr;
    WalkParentSets([&](PropertySet* set) { return (found = set->FindRetrievingSet(key)) != nullptr; });
    return found;
}

// The first parent that has the key decides: the ancestor it got the key from, or itself.
const PropertySet* PropertySet::FindIntroducingSet(const Symbol& key) const
{
    const PropertySet* found = nullptr;
    bool walkedAll = WalkParentSets([&](PropertySet* set) {
        if (!set->ExistKey(key, true))
            return false;
        // A parent holding the key only through its own parents passes the question up. The answer
        // is therefore the farthest ancestor in the first chain that holds the key: with
        // this->A->B and the key on both A and B, the answer is B.
        found = set->ExistParentKey(key) ? set->FindIntroducingSet(key) : set;
        return true;
    });
    // A parent decided, or this set is in a loop of parents (found is null then).
    if (!walkedAll)
        return found;
    // No parent has the key, so this set introduces it only if it holds it locally.
    return ExistKey(key, false) ? this : nullptr;
}

Handle<PropertySet> PropertySet::GetPropertySetKeyIsRetrievedFrom(const Symbol& key) const
{
    const PropertySet* set = FindRetrievingSet(key);
    return set ? set->GetHandle() : Handle<PropertySet>();
}

Handle<PropertySet> PropertySet::GetPropertySetKeyIsIntroducedFrom(const Symbol& key) const
{
    const PropertySet* set = FindIntroducingSet(key);
    return set ? set->GetHandle() : Handle<PropertySet>();
}

Handle<PropertySet> PropertySet::GetHandle() const
{
    PropertySet* self = const_cast<PropertySet*>(this);
    // The handle is found on first request. It comes from the first child's parent handle whose
    // record points at this set, or else from a new unnamed record. If a set has children but its
    // first child holds no matching record, the result is an empty handle.
    if (!mhSelf) {
        if (!mChildList.empty()) {
            // A child links to this set through one of its parent handles.
            if (PropertySet* child = mChildList.front().Get()) {
                for (const Handle<PropertySet>& parent : child->mParentList) {
                    HandleObjectInfo* record = parent.GetHandleObjectInfo();
                    if (record && record->mpHandleObject == this) {
                        self->SetHandleToSelf(Ptr<HandleObjectInfo>(record));
                        break;
                    }
                }
            }
        } else {
            // An unnamed record outside the cache.
            self->SetHandleToSelf(Handle<PropertySet>(this, String(), false));
        }
    }
    return Handle<PropertySet>(mhSelf);
}

void PropertySet::SetHandleToSelf(Ptr<HandleObjectInfo> record)
{
    // Only a newly held record is counted: the set holds it once.
    if (!record || mhSelf)
        return;
    mhSelf = record;
    // A cached record is not counted here, and the destructor likewise releases only a record
    // outside the cache, so the count taken and the count given back match.
    if (!record->TestFlag(HandleObjectInfo::eInCache))
        record->ModifyHandleCount(1);
}

void PropertySet::SetHandleToSelf(const Handle<PropertySet>& self)
{
    SetHandleToSelf(Ptr<HandleObjectInfo>(self.GetHandleObjectInfo()));
}

// --- changing keys ------------------------------------------------------------------------------

bool PropertySet::KeyInfo::SetValue(PropertySet* owner, void* value, const MetaClassDescription* c)
{
    // Out of memory the key is left without a value (and false is the answer), announced all
    // the same: its old value is gone.
    const bool stored = mValue.SetData(value, c);
    // Changing any key of a cached set locks its record against unloading, so a cache purge cannot
    // drop the change. The flag test means the line and the lock come only for a record not
    // already marked.
    HandleObjectInfo* record = owner->mhSelf.Get();
    if (record && record->TestFlag(HandleObjectInfo::eInCache) && !record->TestFlag(HandleObjectInfo::eNotUnloadable)) {
        ConsoleBase::Log(2) << "\"" << record->mObjectName << "\" has been modified, marking it a non-purgable.\n";
        record->LockAsNotUnloadable(true);
    }
    // Announced whether or not the store succeeded.
    owner->MarkKeyModified(owner, mKeyName);
    return stored;
}

// A value of a class that cannot be made or copied is refused, with a line: the key stays as it was.
static bool Holdable(const void* value, const MetaClassDescription* c)
{
    if (PropertyValue::CanHold(value, c))
        return true;
    ConsoleBase::Log(0) << "A property value of class \"" << c->GetToolDescriptionName().c_str() << "\" cannot be "
                        << (value ? "copied" : "made") << "; the key is left as it was.\n";
    return false;
}

void PropertySet::SetKeyValue(const Symbol& key, void* value, const MetaClassDescription* c)
{
    // A refused class leaves an existing local value untouched rather than erasing it.
    if (!Holdable(value, c))
        return;
    // No parent search: the key is set locally even when a parent supplies it, so the local value
    // hides the parent's.
    if (KeyInfo* info = GetKeyInfo(key, true, false))
        info->SetValue(this, value, c);
}

void PropertySet::CreateKey(const Symbol& key, const MetaClassDescription* c)
{
    // An existing local key is left as it is, value included. Only a new key gets a default-made
    // value (null source).
    if (mKeyMap.find(key) != mKeyMap.end() || !Holdable(nullptr, c))
        return;
    KeyInfo* info = new KeyInfo;
    if (!info)
        return;
    info->mKeyName = key;
    // Inserted before the value is announced, so children see this set as its source.
    mKeyMap.insert(*info);
    info->SetValue(this, nullptr, c);
    // Marks the set as having gained keys, in addition to the per-key announcement from SetValue.
    SetModified(eKeysOrParentsAdded);
}

// Copies an inherited value into a local key, so later parent changes no longer reach it. Unlike
// SetKeyValue, it stores directly: there is no per-key announcement and no cache lock, only the
// set-level mark.
void PropertySet::PromoteKeyToLocal(const Symbol& key)
{
    // A key already local, removed or not, is left alone.
    if (mKeyMap.find(key) != mKeyMap.end())
        return;
    KeyInfo* inherited = GetKeyInfo(key, false, true);
    if (!inherited || !Holdable(inherited->mValue.GetData(), inherited->mValue.GetDescription()))
        return;
    KeyInfo* info = new KeyInfo;
    if (!info)
        return;
    info->mKeyName = key;
    info->mValue.SetData(inherited->mValue.GetData(), inherited->mValue.GetDescription());
    mKeyMap.insert(*info);
    SetModified(eKeysOrParentsAdded);
}

bool PropertySet::RemoveKey(const Symbol& key)
{
    KeyInfo* info = mKeyMap.ValueAtKey(key);
    if (!info)
        return false;
    // Removal only flags the record, which stays in the map with its value, so UnRemoveKey can
    // restore it.
    info->mFlags |= KeyInfo::eRemoved;
    MarkKeyModified(this, key);
    SetModified(eKeysRemoved);
    return true;
}

bool PropertySet::UnRemoveKey(const Symbol& key)
{
    KeyInfo* info = mKeyMap.ValueAtKey(key);
    if (!info)
        return false;
    // Restoring sends no announcement and sets no modified state, unlike removal.
    info->mFlags &= ~uint32_t(KeyInfo::eRemoved);
    return true;
}

void PropertySet::RemoveRedundantKeys()
{
    for (KeyInfo& info : mKeyMap) {
        const MetaClassDescription* c = info.mValue.GetDescription();
        // Keys flagged eKept, and keys whose value has no class, are never judged redundant.
        if ((info.mFlags & KeyInfo::eKept) || !c)
            continue;
        for (const Handle<PropertySet>& parent : mParentList) {
            PropertySet* set = ParentSet(parent);
            // Each parent is asked with its own ancestors searched, so the comparison is against
            // the value a lookup through that parent would find.
            KeyInfo* inherited = set ? set->GetKeyInfo(info.mKeyName, false, true) : nullptr;
            // Values of different classes are never the same (and cannot be compared).
            if (!inherited || !inherited->mValue.GetData() || inherited->mValue.GetDescription() != c)
                continue;
            Meta::EquivalenceInfo equal = {false, inherited->mValue.GetData()};
            PerformMetaOperation(info.mValue.GetData(), c, nullptr, eMetaOpEquivalence, Meta::MetaOperation_Equivalence,
                                 &equal);
            // The key is flagged removed as soon as one parent yields an equivalent value. For
            // example, a local 5 and a parent's 5 of the same class: removed, and the other
            // parents are not consulted.
            if (equal.mbEqual) {
                RemoveKey(info.mKeyName);
                break;
            }
        }
    }
}

void PropertySet::DestroyKey(KeyInfo* info)
{
    // The record leaves the map before it is deleted, so the map never holds a freed record.
    mKeyMap.erase(mKeyMap.iterator_to(*info));
    delete info;
}

void PropertySet::ClearKeys(bool alsoCallbacks)
{
    // Every record is deleted outright, removed or not, with no announcements.
    mKeyMap.clear_and_delete();
    if (alsoCallbacks)
        DeleteAllCallbacks();
}

void PropertySet::ImportKeysValuesAndParents(const PropertySet& source, bool withParentKeys, bool importParents,
                                             Handle<PropertySet> reference)
{
    PropertySet& from = const_cast<PropertySet&>(source);
    // A non-empty reference restricts the import to keys that the reference set or its ancestors
    // have, and to that one parent. If the reference has no set in memory, no key passes.
    PropertySet* referenceSet = reference.IsEmpty() ? nullptr : ParentSet(reference);
    Set<Symbol> keys;
    from.GetKeys(keys, withParentKeys);
    for (const Symbol& key : keys) {
        // Values are read through the source's parents even when only its own keys were listed.
        // Keys without a value are skipped.
        void* value = from.GetBlindKeyValue(key, true);
        if (!value || (!reference.IsEmpty() && !(referenceSet && referenceSet->ExistKey(key, true))))
            continue;
        KeyInfo* info = from.GetKeyInfo(key, false, true);
        // Each value goes through SetKeyValue, so it is copied, announced, and may lock this set's
        // cached record.
        SetKeyValue(key, value, info ? info->mValue.GetDescription() : nullptr);
    }
    if (!importParents)
        return;
    Set<Handle<PropertySet>> parents;
    from.GetParents(parents, withParentKeys);
    for (const Handle<PropertySet>& p : parents) {
        Handle<PropertySet> parent = p;
        // A parent that is this set, or already an ancestor, is skipped. The others are added
        // without announcing (announce false).
        if (ParentSet(parent) == this || IsMyParent(parent, true))
            continue;
        if (!reference.IsEmpty() && !parent.EqualTo(reference))
            continue;
        AddParent(parent, false);
    }
}

// --- parents and children -----------------------------------------------------------------------

bool PropertySet::IsAncestorOrSelf(const PropertySet* candidate) const
{
    if (candidate == this)
        return true;
    bool found = false;
    // Recurses through parents in memory. The loop guard of WalkParentSets ends the search inside
    // a cycle with found left false.
    WalkParentSets([&](PropertySet* set) { return found = set->IsAncestorOrSelf(candidate); });
    return found;
}

bool PropertySet::HasDescendant(const PropertySet* set) const
{
    // Linked children never form a loop (every link is checked), but the walk keeps a list of
    // the sets it met all the same: it must end whatever it finds.
    DCArrayNM<const PropertySet*> seen;
    DCArrayNM<const PropertySet*> pending;
    pending.Push_Back(this);
    // Depth-first with an explicit stack. It returns as soon as `set` appears as a child of any
    // set visited; with A->B->C, A.HasDescendant(C) is true once B's children are read.
    while (pending.mSize > 0) {
        const PropertySet* at = pending[pending.mSize - 1];
        pending.Clear(pending.mSize - 1);
        for (const Ptr<PropertySet>& child : at->mChildList) {
            const PropertySet* c = child.Get();
            if (c == set)
                return true;
            bool met = false;
            for (const PropertySet* s : seen)
                met = met || s == c;
            // Null children are neither followed nor recorded.
            if (!met && c) {
                seen.Push_Back(c);
                pending.Push_Back(c);
            }
        }
    }
    return false;
}

void PropertySet::ReportLoop(const String& parentName) const
{
    ConsoleBase::Log(0) << "PropertySet: \"" << (mhSelf ? mhSelf->mObjectName : String()) << "\" cannot take \""
                        << parentName << "\" as a parent: the link would close a loop.\n";
}

bool PropertySet::AddParent(Handle<PropertySet>& parent, bool announce)
{
    // A handle with no object counts as success, and nothing is linked.
    if (!parent.HasObject())
        return true;
    PropertySet* set = ParentSet(parent);
    // This set itself, or a set that inherits from this one: a loop.
    if (set && set->IsAncestorOrSelf(this)) {
        ReportLoop(parent.GetObjectName());
        return false;
    }
    // Returns false for any existing ancestor, direct or through other parents, so a parent is
    // never listed twice.
    if (IsMyParent(parent, true))
        return false;  // an ancestor already
    // A parent not in memory is still listed, but without a back link.
    mParentList.push_back(parent);
    if (set)
        set->AddChild(this, parent);
    // With announce, every key visible through the new parent is announced on this set, since
    // lookups may now find different values.
    if (announce) {
        SetModified(eKeysOrParentsAdded);
        if (set) {
            Set<Symbol> keys;
            set->GetKeys(keys, true);
            for (const Symbol& key : keys)
                MarkKeyModified(this, key);
        }
    }
    return true;
}

void PropertySet::RemoveParent(Handle<PropertySet>& parent, PropertyLocalKeyOptions options)
{
    if (!parent.HasObject())
        return;
    PropertySet* set = ParentSet(parent);
    // Collected before unlinking, because only while the parent is still linked can
    // FindIntroducingSet trace local keys back to it.
    DCArrayNM<Symbol> introduced;
    for (const KeyInfo& info : mKeyMap) {
        const PropertySet* from = FindIntroducingSet(info.mKeyName);
        if (from && from == set)
            introduced.Push_Back(info.mKeyName);
    }
    if (set)
        set->RemoveChild(this);
    // Every entry equal to the handle is removed, not only the first.
    mParentList.remove_if([&](const Handle<PropertySet>& p) { return p.EqualTo(parent); });
    // Only the two remove options flag those keys removed; eKeepLocalKeys leaves them as they are.
    if (options == eRemoveLocalKeys || options == eRemoveLocalKeysAlso) {
        for (const Symbol& key : introduced)
            RemoveKey(key);
    }
    SetModified(eKeysRemoved | eParentRemoved);
}

void PropertySet::ClearParents()
{
    for (const Handle<PropertySet>& parent : mParentList) {
        HandleObjectInfo* record = parent.GetHandleObjectInfo();
        // Nothing is loaded here: only a parent in memory knows this set as a child.
        if (record && record->mpHandleObject && record->mpClassDescription == Handle<PropertySet>::GetClass())
            static_cast<PropertySet*>(record->mpHandleObject)->RemoveChild(this);
    }
    // Entries whose parent is not in memory are dropped too, with no back link to undo.
    mParentList.clear();
}

void PropertySet::ClearChildren()
{
    if (mChildList.empty())
        return;
    // Children match their parent entry against this handle through EqualTo, so it is built from
    // this set's own record.
    Handle<PropertySet> self(mhSelf);
    // A snapshot is needed because each child's RemoveParent calls RemoveChild on this set, which
    // shrinks mChildList during the loop.
    PropertySetChildren children(this);
    for (int i = 0; i < children.Count(); ++i) {
        if (PropertySet* child = children.Get(i))
            child->RemoveParent(self, eKeepLocalKeys);
    }
}

void PropertySet::Clear()
{
    // Parents first, then children, then keys and callbacks.
    ClearParents();
    ClearChildren();
    ClearKeys(true);
}

void PropertySet::GetParents(Set<Handle<PropertySet>>& parents, bool recursive)
{
    // Only parents in memory are collected. With recursive, their parents follow, and the walk's
    // loop guard stops at a cycle.
    WalkParents([&](const Handle<PropertySet>& parent) {
        if (PropertySet* set = ParentSet(parent)) {
            parents.insert(parent);
            if (recursive)
                set->GetParents(parents, true);
        }
        return false;
    });
}

bool PropertySet::IsMyParent(Handle<PropertySet>& candidate, bool recursive)
{
    if (ParentSet(candidate) == this)
        return true;
    bool found = false;
    // Only a recursive search fetches the parents' sets.
    WalkParents([&](const Handle<PropertySet>& parent) {
        // A direct match ends the walk at once.
        if (parent.EqualTo(candidate))
            return found = true;
        PropertySet* set = recursive ? ParentSet(parent) : nullptr;
        return found = set && set->IsMyParent(candidate, true);
    });
    return found;
}

void PropertySet::AddChild(Ptr<PropertySet> child, Handle<PropertySet>& self)
{
    if (!child)
        return;
    // A set cannot inherit from itself or from a set that inherits from it.
    if (child.Get() == this || child->HasDescendant(this)) {
        child->ReportLoop(self.GetObjectName());
        return;
    }
    // A child already listed is not added again, so the list and the lock stay single.
    for (const Ptr<PropertySet>& c : mChildList) {
        if (c.Get() == child.Get())
            return;
    }
    // The record is taken before it is locked, so the lock always lands on the record that
    // RemoveChild later unlocks.
    SetHandleToSelf(self);
    // The lock is taken once, when the first child arrives, and RemoveChild releases it when the
    // last child leaves. mbHoldsChildLock records that this set holds it, so no unlock is ever
    // unmatched.
    if (mChildList.empty() && mhSelf && !mbHoldsChildLock) {
        mhSelf->ModifyLockCount(1);
        mbHoldsChildLock = true;
    }
    mChildList.push_back(child);
}

void PropertySet::RemoveChild(Ptr<PropertySet> child)
{
    const size_t before = mChildList.size();
    mChildList.remove_if([&](const Ptr<PropertySet>& c) { return c.Get() == child.Get(); });
    // Only a removal that empties a list that was not empty releases the lock.
    if (before != 0 && mChildList.empty() && mbHoldsChildLock) {
        mbHoldsChildLock = false;
        if (mhSelf)
            mhSelf->ModifyLockCount(-1);
    }
}

// Parent lists read from files are linked here. A parent whose link would close a loop leaves
// the list with a line, so no lookup meets the loop: the parent is this set, a set already
// inheriting from it, or a set whose load is still under way on this thread (a load reaches
// other sets only through their parent lists, so that set is this one's descendant).
void PropertySet::ParentsAddChild()
{
    const MetaClassDescription* setClass = Handle<PropertySet>::GetClass();
    for (auto it = mParentList.begin(); it != mParentList.end();) {
        HandleObjectInfo* record = it->GetHandleObjectInfo();
        const bool loading =
            record && record->mpClassDescription == setClass && record->TestFlag(HandleObjectInfo::eLoading);
        PropertySet* set = loading ? nullptr : ParentSet(*it);
        if (loading || (set && (set == this || HasDescendant(set)))) {
            ReportLoop(it->GetObjectName());
            // erase returns the next entry, so the iterator is not advanced again.
            it = mParentList.erase(it);
            continue;
        }
        if (set)
            set->AddChild(this, *it);
        else if (ParentStillToLoad(*it))
            mbParentsToLink = true;
        ++it;
    }
}

// --- descriptions -------------------------------------------------------------------------------

namespace {

MetaOpResult KeyInfoObjectState(void* pObj, const MetaClassDescription*, const MetaMemberDescription*, void* pUserData)
{
    // A key with no value class is reported invalid. Otherwise the value's own object-state
    // operation decides.
    const PropertyValue& value = static_cast<PropertySet::KeyInfo*>(pObj)->mValue;
    if (!value.GetDescription())
        return eMetaOp_Invalid;
    return PerformMetaOperation(value.GetData(), value.GetDescription(), nullptr, eMetaOpObjectState,
                                Meta::MetaOperation_ObjectState, pUserData);
}

MetaOpResult KeyMapObjectState(void* pObj, const MetaClassDescription*, const MetaMemberDescription*, void* pUserData)
{
    // Every record is checked even after one fails. The map fails if any record failed, and an
    // invalid record does not count as a failure.
    MetaClassDescription* keyInfoClass = MetaClassDescription_Typed<PropertySet::KeyInfo>::GetMetaClassDescription();
    bool ok = true;
    for (PropertySet::KeyInfo& info : *static_cast<PropertySet::KeyMap*>(pObj)) {
        if (PerformMetaOperation(&info, keyInfoClass, nullptr, eMetaOpObjectState, Meta::MetaOperation_ObjectState,
                                 pUserData) == eMetaOp_Fail)
            ok = false;
    }
    return ok ? eMetaOp_Succeed : eMetaOp_Fail;
}

}  // namespace

void PropertySet::KeyInfo::InternalGetMetaClassDescription(MetaClassDescription* pDesc)
{
    static MetaMemberDescription sKeyName, sValue;
    static MetaOperationDescription sObjectState;
    ZQ_META_MEMBER(pDesc, sKeyName, KeyInfo, mKeyName, 0);
    ZQ_META_MEMBER(pDesc, sValue, KeyInfo, mValue, 0);
    ContainerMeta::Install(pDesc, sObjectState, eMetaOpObjectState, KeyInfoObjectState);
}

void MetaClassDescriber<PropertySet::KeyMap>::Describe(MetaClassDescription* pDesc)
{
    static MetaOperationDescription sObjectState;
    // The key map as a whole is flagged not serialized; only the object-state check is installed
    // for it here.
    pDesc->mClassFlags |= kMetaClass_NotSerialized;
    ContainerMeta::Install(pDesc, sObjectState, eMetaOpObjectState, KeyMapObjectState);
}

void PropertySet::InternalGetMetaClassDescription(MetaClassDescription* pDesc)
{
    static MetaMemberDescription sVersion, sFlags, sParents, sKeys;
    static MetaOperationDescription sSerialize, sSetObjectName, sAddToCache, sLoad;
    static MetaClassFunctionTable sTable;
    pDesc->mExtension = "prop";
    ZQ_META_MEMBER(pDesc, sVersion, PropertySet, mPropVersion, 0);
    ZQ_META_MEMBER(pDesc, sFlags, PropertySet, mPropertyFlags, 0);
    ZQ_META_MEMBER(pDesc, sParents, PropertySet, mParentList, 0);
    // Keys are described with kMetaMember_NotSerialized, while version, flags and parent list
    // carry flag 0.
    ZQ_META_MEMBER(pDesc, sKeys, PropertySet, mKeyMap, kMetaMember_NotSerialized);
    ContainerMeta::Install(pDesc, sSerialize, eMetaOpSerialize, MetaOperation_Serialize);
    ContainerMeta::Install(pDesc, sSetObjectName, eMetaOpSetObjectName, MetaOperation_SetObjectName);
    ContainerMeta::Install(pDesc, sAddToCache, eMetaOpAddToCache, MetaOperation_AddToCache);
    ContainerMeta::Install(pDesc, sLoad, eMetaOpLoad, MetaOperation_Load);
    // The table is copied before one entry is replaced, so every other function-table entry stays
    // as the description had it. Only copy construction goes through CopyConstructPropertySet.
    sTable = *pDesc->mpFunctionTable;
    sTable.mpCopyConstruct = CopyConstructPropertySet;
    pDesc->mpFunctionTable = &sTable;
}
