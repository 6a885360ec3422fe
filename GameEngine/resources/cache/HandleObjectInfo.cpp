/*
 * Implements the cache record: its construction into the global list, flag and size bookkeeping,
 * handle and lock counting, loading, unloading and saving back. Objects arrive through
 * GetHandleObjectPointer or Load, which run the class's Load operation and install the result with
 * SetHandleObjectPointer; that call runs AddToCache and applies a lock taken while no object
 * existed. ModifyHandleCount raises the two static counters, and FlushAll and GarbageCollect reset
 * them and walk sHandleList to flush or free records. Lock-count transitions send ResourceLock or
 * ResourceUnlock only while an object is present. Load, Unload and the sort helpers stamp the
 * shared frame counters.
 */
#include "resources/cache/HandleObjectInfo.h"

#include "core/debug/ConsoleBase.h"
#include "core/memory/MacHeap.h"
#include "meta/description/MetaClassDescription.h"
#include "meta/ops/MetaOperationDefaults.h"
#include "meta/stream/MetaStream.h"
#include "resources/cache/CacheServices.h"
#include "resources/cache/ObjCacheMgr.h"
#include "resources/files/FileSysBase.h"

ZQ_DEFINE_CLASS_GPOOL(HandleObjectInfo);

LinkedListBase<HandleObjectInfo, 0> HandleObjectInfo::sHandleList;
// Copied into mFrameLastUsed by each use, load attempt and unload.
int32_t HandleObjectInfo::smCurrentFrame = 0;
// IsUnloadable rejects a record whose mFrameLastLocked equals this value.
int32_t HandleObjectInfo::smCurrentLockFrame = 0;
// These counters are hints: a positive value means a pass may find work. Each pass zeroes its
// counter before scanning.
int32_t HandleObjectInfo::sReadyToFlushCount = 0;
int32_t HandleObjectInfo::sReadyToDeleteCount = 0;

namespace {

// These load-state bits are cleared together by ResetLoadStatus and Load. eLoading, eInCache,
// eNotUnloadable and the hash byte lie outside the mask and survive.
constexpr uint32_t kLoadStateMask = HandleObjectInfo::eLoadPending | HandleObjectInfo::eLoadFailed |
                                    HandleObjectInfo::eLoaded | HandleObjectInfo::eUnloaded | HandleObjectInfo::eExists;

// Rounds up to whole KiB: 0 gives 0, 1 gives 1, 1024 gives 1 and 1025 gives 2. The result is
// capped at 65535 so it fits the uint16_t fields.
unsigned SizeInKB(unsigned bytes)
{
    const unsigned kb = (bytes + 1023u) / 1024u;  // 32-bit arithmetic, as the counters are
    return kb < 65535u ? kb : 65535u;
}

// Holds a record for the length of a scope, so that nothing run from inside (memory
// management, progress callbacks, scripts) can flush and free it under its caller.
class RecordHold {
public:
    explicit RecordHold(HandleObjectInfo* record) : mpRecord(record) { mpRecord->ModifyHandleCount(1); }
    // Dropping the count may raise a flush or delete counter, but the record itself is freed only
    // by a later GarbageCollect.
    ~RecordHold() { mpRecord->ModifyHandleCount(-1); }
    RecordHold(const RecordHold&) = delete;
    RecordHold& operator=(const RecordHold&) = delete;

private:
    HandleObjectInfo* mpRecord;
};

}  // namespace

HandleObjectInfo::HandleObjectInfo(const String& name, const MetaClassDescription* cls, void* object)
    : mObjectName(name), mpHandleObject(object), mpClassDescription(cls), mFlags(0), mFrameLastUsed(-1),
      mFrameLastLocked(-1), mHandleCount(0), mLockCount(0), mHeapUsageKB(0), mVramUsageKB(0)
{
    // The name is assigned again here so that its hash lands in the top byte of mFlags, which
    // starts at 0.
    SetObjectName(name);
}

Ptr<HandleObjectInfo> HandleObjectInfo::Alloc(const String& name, const MetaClassDescription* cls, void* object)
{
    // Ptr does no counting for this type, and Alloc raises no counter. A new record with count 0
    // is therefore freed only by a GarbageCollect that some other change triggers.
    HandleObjectInfo* record = new HandleObjectInfo(name, cls, object);
    sHandleList.push_back(record);
    return Ptr<HandleObjectInfo>(record);
}

// Keeping the top 8 bits of the CRC gives a value in 0..255, which fits kNameHashMask after the
// shift.
int HandleObjectInfo::ComputeHash(const String& name) { return static_cast<int>(name.ComputeCRC(true) >> 24); }

void HandleObjectInfo::SetObjectName(const String& name)
{
    mObjectName = name;
    // The low 24 bits of flags are kept. For example, a hash of 0x5A makes the top byte 0x5A, and
    // GetNameHash returns 90.
    mFlags = (mFlags & ~kNameHashMask) | (static_cast<uint32_t>(ComputeHash(mObjectName)) << kNameHashShift);
}

void HandleObjectInfo::SetObjectInCache(bool inCache)
{
    mFlags = inCache ? (mFlags | eInCache) : (mFlags & ~static_cast<uint32_t>(eInCache));
}

void HandleObjectInfo::LockAsNotUnloadable(bool pinned)
{
    mFlags = pinned ? (mFlags | eNotUnloadable) : (mFlags & ~static_cast<uint32_t>(eNotUnloadable));
}

// The cast cannot truncate, because SizeInKB caps its result at 65535.
void HandleObjectInfo::SetHeapUsage(unsigned bytes) { mHeapUsageKB = static_cast<uint16_t>(SizeInKB(bytes)); }

void HandleObjectInfo::SetVramUsage(unsigned bytes) { mVramUsageKB = static_cast<uint16_t>(SizeInKB(bytes)); }

int HandleObjectInfo::ModifyHandleCount(int delta)
{
    mHandleCount += delta;
    // This matches FlushAll's condition. A count falling from 2 to 1 on a cached record that is
    // neither loaded nor pinned leaves only the cache's own count.
    if (mHandleCount == 1 && delta < 0 && (mFlags & eInCache) && !(mFlags & (eLoaded | eNotUnloadable)))
        ++sReadyToFlushCount;  // only the cache holds a record without an object
    else if (mHandleCount == 0)
        ++sReadyToDeleteCount;
    return mHandleCount;
}

int HandleObjectInfo::ModifyLockCount(int delta)
{
    const int before = mLockCount;
    mLockCount += delta;
    // Without an object the lock is applied when one arrives (SetHandleObjectPointer).
    if (mpHandleObject) {
        // Only the crossing of zero sends an operation. Going from 1 to 2 or from 2 to 1 sends
        // nothing, and going from -1 to 0 sends nothing either.
        if (before <= 0 && mLockCount > 0)
            PerformMetaOperation(mpHandleObject, mpClassDescription, nullptr, eMetaOpResourceLock,
                                 Meta::MetaOperation_ResourceLock, nullptr);
        else if (before > 0 && mLockCount <= 0)
            PerformMetaOperation(mpHandleObject, mpClassDescription, nullptr, eMetaOpResourceUnlock,
                                 Meta::MetaOperation_ResourceUnlock, nullptr);
    }
    return mLockCount;
}

void HandleObjectInfo::SetHandleObjectPointer(void* object)
{
    // Setting the same pointer again does not run AddToCache or ResourceLock a second time.
    if (object == mpHandleObject)
        return;
    if (object && (mFlags & eInCache)) {
        // Classes record their memory sizes here.
        PerformMetaOperation(object, mpClassDescription, nullptr, eMetaOpAddToCache, Meta::MetaOperation_AddToCache,
                             this);
        // This applies a lock taken while the record had no object, which ModifyLockCount skipped.
        if (mLockCount > 0)
            PerformMetaOperation(object, mpClassDescription, nullptr, eMetaOpResourceLock,
                                 Meta::MetaOperation_ResourceLock, nullptr);
    }
    mpHandleObject = object;
}

void HandleObjectInfo::DeleteObject()
{
    void* object = mpHandleObject;
    if (!object)
        return;
    // The pointer is cleared before the delete, so the record never points at a freed object.
    SetHandleObjectPointer(nullptr);
    if (mpClassDescription)
        mpClassDescription->Delete(object);
}

// Setting eLoadPending makes IsLoadable true, so the next GetHandleObjectPointer loads again.
void HandleObjectInfo::ResetLoadStatus() { mFlags = (mFlags & ~kLoadStateMask) | eLoadPending; }

bool HandleObjectInfo::ResourceExists() const
{
    if (mObjectName.empty())
        return false;
    // mbExists starts false, so the answer is false unless the class's operation sets it.
    Meta::ExistsResourceInfo request{mObjectName, false};
    PerformMetaOperation(nullptr, mpClassDescription, nullptr, eMetaOpExistsResource,
                         Meta::MetaOperation_ExistsResource, &request);
    return request.mbExists;
}

bool HandleObjectInfo::CheckResourceExists()
{
    if (ResourceExists()) {
        mFlags |= eExists;
        return true;
    }
    // A missing resource is marked eLoadFailed, which is sticky: Load then returns false at once
    // until ResetLoadStatus clears it.
    mFlags = (mFlags & ~static_cast<uint32_t>(eExists)) | eLoadFailed;
    return false;
}

void* HandleObjectInfo::GetHandleObjectPointer()
{
    mFrameLastUsed = smCurrentFrame;
    // Only pending or unloaded records load here. A failed record, or one with an empty name,
    // returns null without trying.
    if (!mpHandleObject && !mObjectName.empty() && IsLoadable())
        Load(String());
    return mpHandleObject;
}

bool HandleObjectInfo::Load(const String& fileName)
{
    // A load that reaches this record again from inside its own load returns false instead of
    // recursing.
    if (mFlags & eLoading)
        return false;
    RecordHold hold(this);
    // Memory management runs only when a load may follow; loaded and failed records return just
    // below. The hold keeps this record alive through it.
    if (!(mFlags & (eLoaded | eLoadFailed)))
        ObjCacheMgr::ManageMemory();
    if (mFlags & eLoadFailed)
        return false;
    mFrameLastUsed = smCurrentFrame;
    if (mFlags & eLoaded)
        return true;

    mFlags |= eLoading;
    ObjCacheMgr::ShowProgress();
    // Every load-state bit is cleared, eExists included, while eLoading survives because it lies
    // outside the mask.
    mFlags &= ~kLoadStateMask;
    // The previous object is deleted before the new load, which is what Revert relies on.
    DeleteObject();

    // fileName chooses only the source; the record keeps its own name.
    Meta::LoadInfo request{fileName.empty() ? mObjectName : fileName, 0, nullptr, false};
    // A change in the thread's failed-allocation count during the load marks the failure as
    // out-of-memory rather than a bad resource.
    const int64_t failedAllocations = MacHeap::GetThreadFailedAllocationCount();
    const MetaOpResult result =
        PerformMetaOperation(nullptr, mpClassDescription, nullptr, eMetaOpLoad, Meta::MetaOperation_Load, &request);
    // A loader that made an object but then failed (a corrupt file) hands back a broken
    // object: it is thrown away, never installed.
    const bool loaded = result != eMetaOp_Fail && request.mbLoaded && request.mpObject;
    if (!loaded && request.mpObject && mpClassDescription)
        mpClassDescription->Delete(request.mpObject);

    if (loaded) {
        mFlags |= eLoaded | eExists;
        SetHandleObjectPointer(request.mpObject);
        if (!fileName.empty()) {
            // The object carries the record's name, not the file's.
            PerformMetaOperation(mpHandleObject, mpClassDescription, nullptr, eMetaOpSetObjectName,
                                 Meta::MetaOperation_SetObjectName, &mObjectName);
        }
        // mSize is in bytes and is stored in KiB.
        SetHeapUsage(static_cast<unsigned>(request.mSize));
        ConsoleBase::Log(2, "Cache") << "Loaded: " << mObjectName << "\n";
    } else if (MacHeap::GetThreadFailedAllocationCount() != failedAllocations) {
        // Short of memory, which says nothing about the resource: the next use tries again.
        mFlags |= eLoadPending;
        ConsoleBase::Log(1, "Cache") << "Failed to load: " << mObjectName << "\n";
        ConsoleBase::Log(0, "Cache") << "Out of memory loading \"" << mObjectName << "\"; the next use tries again\n";
    } else {
        mFlags |= eLoadFailed;
        ConsoleBase::Log(1, "Cache") << "Failed to load: " << mObjectName << "\n";
    }
    // There is no return between setting and clearing eLoading, so it is cleared on every path.
    mFlags &= ~static_cast<uint32_t>(eLoading);
    return loaded;
}

bool HandleObjectInfo::Unload()
{
    if (!mpHandleObject || mLockCount > 0 || (mFlags & (eNotUnloadable | eLoadPending | eLoadFailed)))
        return false;
    ConsoleBase::Log(2) << "Unload : Unloading: " << mObjectName << " (" << (smCurrentFrame - mFrameLastUsed)
                        << " frames old.)\n";
    // eExists is kept, and eLoadPending makes the next use reload the object.
    mFlags = (mFlags & ~static_cast<uint32_t>(eLoaded)) | eUnloaded | eLoadPending;
    mFrameLastUsed = smCurrentFrame;
    DeleteObject();
    return true;
}

bool HandleObjectInfo::Revert(const String& fileName)
{
    ResetLoadStatus();
    // Load's result is dropped; the caller learns it from the flags.
    Load(fileName);
    return true;
}

bool HandleObjectInfo::QuickSave()
{
    if ((mFlags & eLoadFailed) || ((mFlags & eInCache) && !(mFlags & eLoaded)))
        Load(String());

    String path = mObjectName;
    FileSysBase* fs = FileSysBase::pgFileSys;
    // found is false when there is no file system.
    const bool found = fs && fs->CompleteFileName(path);
    CacheEngineServices& engine = CacheEngineServices::Get();
    // The engine says why its preferences cannot be saved (no user folder, one that cannot be
    // written) better than a missing file would; "Saved to" only follows a save.
    if (engine.GetPreferencesRecord() == this) {
        // found only decides whether "Saved to" is logged; the return value is the engine's save
        // result.
        const bool saved = engine.SavePrefs(true);
        if (found && saved)
            ConsoleBase::Log(0, "FileSystem") << "QuickSave"
                                              << ": Saved to \"" << path << "\".\n";
        return saved;
    }
    if (!found) {
        ConsoleBase::Log(0, "FileSystem") << "QuickSave"
                                          << ": No file named \"" << mObjectName << "\" could be found!\n";
        return false;
    }
    // Nothing to write must not replace the file with an empty stream.
    void* object = GetHandleObjectPointer();
    if (!object) {
        ConsoleBase::Log(0, "FileSystem") << "QuickSave"
                                          << ": \"" << mObjectName << "\" is not loaded.\n";
        return false;
    }
    MetaStream stream;
    if (!stream.Open(path, eMetaStream_Write, 0))
        return false;
    const MetaOpResult result = PerformMetaOperation(object, mpClassDescription, nullptr, eMetaOpSerialize,
                                                     Meta::MetaOperation_Serialize, &stream);
    // The stream is closed even when serialization failed, and both steps must succeed for the
    // save to count.
    const bool closed = stream.Close();
    return closed && result != eMetaOp_Fail;
}

bool HandleObjectInfo::NotLoaded() const
{
    return (mFlags & eInCache) && !(mFlags & eNotUnloadable) && ((mFlags & eLoadFailed) || !(mFlags & eLoaded)) &&
           mHandleCount != 1;
}

bool HandleObjectInfo::IsUnloadable() const
{
    return (mFlags & eInCache) && !(mFlags & (eNotUnloadable | eLoading)) && mLockCount <= 0 && mpHandleObject &&
           mFrameLastLocked != smCurrentLockFrame;
}

int HandleObjectInfo::GarbageCollect()
{
    if (sReadyToDeleteCount < 1)
        return 0;
    // The counter is zeroed before the scan, so releases that happen later request another pass.
    sReadyToDeleteCount = 0;
    int freed = 0;
    for (HandleObjectInfo* record = sHandleList.mpHead; record;) {
        // next is read before the record can be removed and deleted.
        HandleObjectInfo* next = record->mpNext;
        // Only a count of exactly 0 frees a record; negative counts stay in the list.
        if (record->mHandleCount == 0) {
            sHandleList.remove(record);
            delete record;  // the object, if any, is not ours to delete
            ++freed;
        }
        record = next;
    }
    return freed;
}

int HandleObjectInfo::FlushAll()
{
    if (sReadyToFlushCount < 1)
        return 0;
    // The counter is zeroed even when there is no cache, so the work waits until the counter rises
    // again.
    sReadyToFlushCount = 0;
    ObjCacheMgr* cache = ObjCacheMgr::spGlobalObjCache;
    if (!cache)
        return 0;
    int flushed = 0;
    for (HandleObjectInfo* record = sHandleList.mpHead; record;) {
        // next is read before FlushCachedObject runs, so the walk continues whatever that call
        // does to this record.
        HandleObjectInfo* next = record->mpNext;
        // This is the condition under which ModifyHandleCount raised the counter: cached, neither
        // loaded nor pinned, and held only by the cache.
        if ((record->mFlags & eInCache) && !(record->mFlags & (eLoaded | eNotUnloadable)) &&
            record->mHandleCount == 1) {
            cache->FlushCachedObject(record);
            ++flushed;
        }
        record = next;
    }
    return flushed;
}
