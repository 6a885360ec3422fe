/*
 * Keeps the registry of cached resource records. Each registered record sits in the intrusive set
 * chosen by the hash of its lower-cased name, carries the eInCache flag, holds one handle count on
 * behalf of the cache and adds one to mNumCachedObjects; flushing gives all three back. Lookups
 * lower-case the name first and answer the shared not-found record on a miss. Unloading and
 * flushing walk the global handle list rather than the sets, and read a handle count of exactly 1
 * as held by the cache alone. One walk cursor, mWalkSet with mpWalkNode, serves GetFirstObject and
 * GetNextObject.
 */
#include "resources/cache/ObjCacheMgr.h"

#include "core/debug/ConsoleBase.h"
#include "core/text/StringMask.h"
#include "meta/description/MetaClassDescription.h"
#include "meta/ops/MetaOperationDefaults.h"

// Set by the constructor and cleared by the destructor; the memory and loading screen code reach
// the cache through it.
ObjCacheMgr* ObjCacheMgr::spGlobalObjCache = nullptr;

static String LowerCased(const String& name)
{
    String lower = name;
    lower.ToLower();
    return lower;
}

// A null walk node means no walk is running, so GetNextObject answers not-found until
// GetFirstObject is called.
ObjCacheMgr::ObjCacheMgr() : mNumCachedObjects(0), mWalkSet(0), mpWalkNode(nullptr)
{
    spGlobalObjCache = this;
    HandleBase::Initialize();
}

ObjCacheMgr::~ObjCacheMgr()
{
    // Nothing counts as drawn in the current frame any more.
    ++HandleObjectInfo::smCurrentLockFrame;
    HandleBase::Shutdown();
    // Records whose load failed are flushed first unless they are pinned; the successor is taken
    // before each flush.
    for (HandleObjectInfo* record = HandleObjectInfo::sHandleList.mpHead; record;) {
        HandleObjectInfo* next = record->mpNext;
        if (record->TestFlag(HandleObjectInfo::eInCache) && !record->TestFlag(HandleObjectInfo::eNotUnloadable) &&
            record->TestFlag(HandleObjectInfo::eLoadFailed))
            FlushCachedObject(record);
        record = next;
    }
    // Unpinning comes before FlushAll, so that FlushAll can also unload and flush the records that
    // were pinned.
    UnlockAll();
    FlushAll();
    // What is still held outside lives on unlisted; it is never freed.
    while (HandleObjectInfo* record = HandleObjectInfo::sHandleList.mpHead)
        HandleObjectInfo::sHandleList.remove(record);
    // Cleared only after the flushes above, which still reach the cache through this pointer.
    spGlobalObjCache = nullptr;
    for (HandleObjectInfoSet& set : mCachedObjectSets)
        set.clear();
    mProgressCallbacks.Clear();
}

HandleObjectInfo* ObjCacheMgr::Find(const String& lowerName)
{
    // The set is chosen by the name hash, and the record found is checked against the full name
    // before it is returned. A miss gives null, which the public lookups turn into the not-found
    // record.
    HandleObjectInfoSet& set = mCachedObjectSets[HandleObjectInfo::ComputeHash(lowerName)];
    HandleObjectInfo* record = set.ValueAtKey(lowerName);
    return record && record->mObjectName == lowerName ? record : nullptr;
}

Ptr<HandleObjectInfo> ObjCacheMgr::FindCachedObject(const String& name)
{
    HandleObjectInfo* record = Find(LowerCased(name));
    return record ? Ptr<HandleObjectInfo>(record) : NotFound();
}

bool ObjCacheMgr::ExistObject(const String& name) { return Find(LowerCased(name)) != nullptr; }

Ptr<HandleObjectInfo> ObjCacheMgr::RetrieveObject(const String& name, const MetaClassDescription* cls)
{
    // An empty name never registers anything.
    if (name.empty())
        return NotFound();
    if (HandleObjectInfo* record = Find(LowerCased(name))) {
        // A name already registered under another class counts as a miss rather than becoming a
        // second entry.
        if (cls && cls != record->mpClassDescription)
            return NotFound();
        return Ptr<HandleObjectInfo>(record);
    }
    if (!cls)
        cls = MetaClassDescription::FindMetaClassDescriptionByExtention(name.Extention().c_str());
    if (!cls)
        return NotFound();
    // Pending: nothing is read until a handle asks for the object.
    return AddCachedObject(name, nullptr, cls);
}

Ptr<HandleObjectInfo> ObjCacheMgr::AddCachedObject(const String& name, void* object, const MetaClassDescription* cls)
{
    const String lower = LowerCased(name);
    if (Find(lower)) {
        // One entry per name: a second record would count as registered without being findable.
        ConsoleBase::Log(0) << "AddCachedObject"
                            << ": \"" << lower << "\" is already in the cache.\n";
        return NotFound();
    }
    return AddCachedObject(HandleObjectInfo::Alloc(lower, cls, object));
}

Ptr<HandleObjectInfo> ObjCacheMgr::AddCachedObject(Ptr<HandleObjectInfo> record)
{
    HandleObjectInfo* r = record.Get();
    // The record comes back unchanged when it is null, the not-found record or already registered,
    // so adding it twice does no harm.
    if (!r || r == HandleBase::kNotFound.mpHandleObjectInfo || r->TestFlag(HandleObjectInfo::eInCache))
        return record;
    if (Find(r->mObjectName)) {
        ConsoleBase::Log(0) << "AddCachedObject"
                            << ": \"" << r->mObjectName << "\" is already in the cache.\n";
        return NotFound();
    }
    r->SetObjectInCache(true);
    // A record with an object counts as loaded at once, and its object gets the add-to-cache
    // operation; a record without one waits as load-pending.
    if (r->mpHandleObject) {
        r->mFlags |= HandleObjectInfo::eLoaded;
        PerformMetaOperation(r->mpHandleObject, r->mpClassDescription, nullptr, eMetaOpAddToCache,
                             Meta::MetaOperation_AddToCache, r);
    } else {
        r->mFlags |= HandleObjectInfo::eLoadPending;
    }
    mCachedObjectSets[r->GetNameHash()].insert(*r);
    // The cache's own hold: UnloadPass and FlushAll read a handle count of 1 as nobody else
    // holding the record.
    r->ModifyHandleCount(1);
    ++mNumCachedObjects;
    return record;
}

bool ObjCacheMgr::FlushCachedObject(HandleObjectInfo* record)
{
    if (!record)
        return true;
    ConsoleBase::Log(2) << "FlushCachedObject"
                        << ": Flushing \"" << record->mObjectName << "\"\n";
    // A failed load is never unloaded. A registered record is unloaded only when it is loaded, and
    // an unregistered one always.
    if (!record->TestFlag(HandleObjectInfo::eLoadFailed) &&
        (!record->TestFlag(HandleObjectInfo::eInCache) || record->TestFlag(HandleObjectInfo::eLoaded)))
        record->Unload();
    // Only a registered record gives back the cache's count: flushing twice must not release
    // a count some handle holds.
    if (record->TestFlag(HandleObjectInfo::eInCache)) {
        if (record->mpHandleObject) {
            // Records are freed without their objects: one whose object is locked or pinned stays
            // registered (a later unloading pass takes it), any other gives its object up now.
            if (record->mLockCount > 0 || record->TestFlag(HandleObjectInfo::eNotUnloadable))
                return true;
            record->DeleteObject();
        }
        record->SetObjectInCache(false);
        HandleObjectInfoSet& set = mCachedObjectSets[record->GetNameHash()];
        auto it = set.find(record->mObjectName);
        // Erased only when the set's entry for this name is this very record, so flushing one
        // record never removes another that shares its name.
        if (it != set.end() && &*it == record) {
            set.erase(it);
            --mNumCachedObjects;
        }
        // Gives back the hold taken in AddCachedObject.
        record->ModifyHandleCount(-1);
    }
    return true;
}

bool ObjCacheMgr::FlushCachedObject(HandleBase& handle)
{
    HandleObjectInfo* record = handle.mpHandleObjectInfo;
    // The handle lets go before the flush, so it no longer points at the record.
    handle.Clear();
    return FlushCachedObject(record);
}

void ObjCacheMgr::RenameCachedObject(String oldName, String newName)
{
    oldName.ToLower();
    newName.ToLower();
    HandleObjectInfo* record = Find(oldName);
    // Names are compared lower-cased, so a rename that only changes case does nothing.
    if (!record || oldName == newName)
        return;
    if (Find(newName)) {
        ConsoleBase::Log(0) << "RenameCachedObject"
                            << ": \"" << newName << "\" is already in the cache.\n";
        return;
    }
    // The set depends on the name hash, so the record leaves the set of its old name before the
    // rename and joins the set of its new name afterwards.
    mCachedObjectSets[record->GetNameHash()].erase(mCachedObjectSets[record->GetNameHash()].iterator_to(*record));
    record->SetObjectInCache(false);
    record->SetObjectName(newName);
    record->SetObjectInCache(true);
    mCachedObjectSets[record->GetNameHash()].insert(*record);
}

// Counts every unloadable record of the class, or of any class when anyClass is set. Records held
// only by the cache are flushed; the others are only unloaded. The return counts candidates, while
// acted counts each flush and each Unload that returned true.
int ObjCacheMgr::UnloadPass(const MetaClassDescription* cls, bool anyClass, int& acted)
{
    int count = 0;
    acted = 0;
    for (HandleObjectInfo* record = HandleObjectInfo::sHandleList.mpHead; record;) {
        HandleObjectInfo* next = record->mpNext;
        if (record->IsUnloadable() && (anyClass || record->mpClassDescription == cls)) {
            ++count;
            if (record->mHandleCount == 1) {
                FlushCachedObject(record);
                ++acted;
            } else if (record->Unload()) {
                ++acted;
            }
        }
        record = next;
    }
    return count;
}

int ObjCacheMgr::UnloadAllOfType(const MetaClassDescription* cls)
{
    int acted = 0;
    const int count = UnloadPass(cls, false, acted);
    ConsoleBase::Log(2) << "UnloadAllOfType"
                        << " : Unloaded " << count << " objects\n";
    // The count is of candidates found, including those whose unload was refused.
    return count;
}

int ObjCacheMgr::UnloadAllUnloadable()
{
    int acted = 0;
    const int count = UnloadPass(nullptr, true, acted);
    ConsoleBase::Log(2) << "UnloadAllUnloadable"
                        << " : Unloaded " << count << " objects\n";
    return count;
}

int ObjCacheMgr::FlushAll()
{
    // Repeat while a pass still changes something: refused unloads count as unloaded, so a
    // record that stays unloadable (pending with an object) would otherwise repeat forever.
    for (;;) {
        int acted = 0;
        const int count = UnloadPass(nullptr, true, acted);
        ConsoleBase::Log(2) << "UnloadAllUnloadable"
                            << " : Unloaded " << count << " objects\n";
        if (count == 0 || acted == 0)
            break;
    }
    // In the second phase each record that is not yet loaded gets a progress call, and any record
    // then held only by the cache is flushed.
    for (HandleObjectInfo* record = HandleObjectInfo::sHandleList.mpHead; record;) {
        if (record->NotLoaded()) {
            // The callbacks may let go of the record's other holders, and may load, which can
            // flush and free records: hold this one, and take its successor afterwards.
            record->ModifyHandleCount(1);
            ShowProgress();
            record->ModifyHandleCount(-1);
            HandleObjectInfo* next = record->mpNext;
            if (record->TestFlag(HandleObjectInfo::eInCache) && (!record->mpHandleObject || record->IsUnloadable()) &&
                record->mHandleCount == 1) {
                FlushCachedObject(record);
                // The list may have changed during the flush, so the walk starts over from the
                // head.
                next = HandleObjectInfo::sHandleList.mpHead;
            }
            record = next;
        } else {
            record = record->mpNext;
        }
    }
    // The count returned comes from HandleObjectInfo::FlushAll, not from the passes above.
    const int flushed = HandleObjectInfo::FlushAll();
    HandleObjectInfo::GarbageCollect();
    return flushed;
}

void ObjCacheMgr::UnlockAll()
{
    for (HandleObjectInfo* record = HandleObjectInfo::sHandleList.mpHead; record; record = record->mpNext) {
        // Only registered records are unpinned.
        if (record->TestFlag(HandleObjectInfo::eInCache) && record->TestFlag(HandleObjectInfo::eNotUnloadable))
            record->LockAsNotUnloadable(false);
    }
}

void ObjCacheMgr::UpdateCache()
{
    ManageMemory();
    HandleObjectInfo::GarbageCollect();
}

Ptr<HandleObjectInfo> ObjCacheMgr::GetFirstObject()
{
    for (int i = 0; i < kNumSets; ++i) {
        HandleObjectInfoSet& set = mCachedObjectSets[i];
        if (set.empty() || set.begin()->TestFlag(HandleObjectInfo::eLoadFailed))
            continue;
        mWalkSet = i;
        mpWalkNode = &*set.begin();
        return Ptr<HandleObjectInfo>(mpWalkNode);
    }
    // With no set to start, the cursor is parked past the last set, so GetNextObject answers
    // not-found.
    mWalkSet = kNumSets;
    mpWalkNode = nullptr;
    return NotFound();
}

Ptr<HandleObjectInfo> ObjCacheMgr::GetNextObject()
{
    // A walk whose record left the cache meanwhile ends.
    if (!mpWalkNode || mWalkSet < 0 || mWalkSet >= kNumSets ||
        !mpWalkNode->IntrusiveSetHook<TagHandleObjectInfoSet>::is_linked())
        return NotFound();
    HandleObjectInfoSet& current = mCachedObjectSets[mWalkSet];
    // The iterator is rebuilt from the node on each call, so no iterator is kept between calls.
    auto it = current.iterator_to(*mpWalkNode);
    if (++it != current.end()) {
        mpWalkNode = &*it;
        return Ptr<HandleObjectInfo>(mpWalkNode);
    }
    // At the end of a set, the walk moves on to the next non-empty set in index order.
    for (int i = mWalkSet + 1; i < kNumSets; ++i) {
        if (!mCachedObjectSets[i].empty()) {
            mWalkSet = i;
            mpWalkNode = &*mCachedObjectSets[i].begin();
            return Ptr<HandleObjectInfo>(mpWalkNode);
        }
    }
    mWalkSet = kNumSets;
    mpWalkNode = nullptr;
    return NotFound();
}

Ptr<HandleObjectInfo> ObjCacheMgr::FindLoadedCachedObject(const void* object)
{
    // A linear search over every registered record; the first record whose object is the given
    // pointer is returned.
    for (HandleObjectInfoSet& set : mCachedObjectSets) {
        for (HandleObjectInfo& record : set) {
            if (record.mpHandleObject == object)
                return Ptr<HandleObjectInfo>(&record);
        }
    }
    return NotFound();
}

void ObjCacheMgr::GetCachedObjects(Set<String>& names, StringMask* mask)
{
    for (HandleObjectInfoSet& set : mCachedObjectSets) {
        for (HandleObjectInfo& record : set) {
            // With no mask every name is taken; stored names are lower-case.
            if (!mask || !(*mask != record.mObjectName))
                names.insert(record.mObjectName);
        }
    }
}
