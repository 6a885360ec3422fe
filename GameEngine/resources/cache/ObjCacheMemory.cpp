// Cache memory management: unloading cached objects, least recently used first, when the
// heap or the video memory runs low.

#include "resources/cache/ObjCacheMgr.h"

#include "core/debug/ConsoleBase.h"
#include "core/debug/TimeStamp.h"
#include "core/memory/GPool.h"
#include "core/memory/TempBuffer.h"
#include "resources/cache/CacheServices.h"

#include <algorithm>

namespace {

constexpr int64_t kMiB = 1024 * 1024;
constexpr int64_t kHeapLowWater = 8 * kMiB;    // a heap pass starts below this much free
constexpr int64_t kHeapHighWater = 16 * kMiB;  // and frees until this much is free
constexpr int64_t kVramLowWater = 14 * kMiB;
constexpr int64_t kVramHighWater = 32 * kMiB;
constexpr double kPassInterval = 10.0;  // seconds between passes of one kind
// Caps the reclaim attempts in one heap or video memory pass of ManageMemory; a pass also ends
// early when an attempt reports success or frees nothing.
constexpr int kMaxAttempts = 30;

// A total of zero means no separate video memory is reported; GetHeapInUse then adds the estimated
// video usage to the heap figure, and GetVramInUse answers 0.
bool HasOwnVram() { return CacheRenderServices::Get().GetTotalVram() != 0; }

// A strict ordering for std::sort: true when the first record goes before the second in the sorted
// array.
typedef bool (*RecordOrder)(HandleObjectInfo*, HandleObjectInfo*);

// Moves the records that pass `accept` to the head of the list in unloading order.
template <class Accept>
int SortCandidates(Accept accept, RecordOrder order)
{
    // Accepted records are unlinked from the global list into a scratch array, sorted, and pushed
    // back on at the head one by one, so the first n records of the list are the array reversed.
    // With _Compare and last-used frames 10, 5 and 7, the array sorts to 10, 7, 5 and the list
    // starts 5, 7, 10, oldest first. Records that were not accepted keep their order behind them.
    LinkedListBase<HandleObjectInfo, 0>& list = HandleObjectInfo::sHandleList;
    const int total = list.mCount;
    if (total == 0)
        return 0;
    TempBuffer scratch(static_cast<int>(total * sizeof(HandleObjectInfo*)));
    HandleObjectInfo** candidates = reinterpret_cast<HandleObjectInfo**>(scratch.GetBuffer());
    // If the scratch buffer cannot be had, nothing has been unlinked yet, so the list stays as it
    // was and there are no candidates.
    if (!candidates)
        return 0;
    int n = 0;
    for (HandleObjectInfo* record = list.mpHead; record;) {
        // The successor is taken before remove() unlinks the record.
        HandleObjectInfo* next = record->mpNext;
        if (accept(record)) {
            list.remove(record);
            candidates[n++] = record;
        }
        record = next;
    }
    std::sort(candidates, candidates + n, order);
    // Each goes to the head, so the list starts with the last of the array.
    for (int i = 0; i < n; ++i) {
        LinkedListBase<HandleObjectInfo, 0>::iterator head = list.begin();
        list.insert(head, candidates[i]);
    }
    return n;
}

// True for a record used in this frame or the one before, unless includeRecent lets those through.
// At frame 100, a record last used at 99 gives 1 < 2 and is kept out.
bool IsRecentlyUsed(const HandleObjectInfo* record, bool includeRecent)
{
    return !includeRecent && HandleObjectInfo::smCurrentFrame - record->mFrameLastUsed < 2;
}

// Unloads a record and, when the cache alone holds it and it is still unloadable (or empty),
// flushes it.
void UnloadOrFlush(HandleObjectInfo* record)
{
    // A handle count of 1 means only the count the cache took in AddCachedObject is left, so
    // flushing drops the last hold.
    record->Unload();
    if (record->TestFlag(HandleObjectInfo::eInCache) && (!record->mpHandleObject || record->IsUnloadable()) &&
        record->mHandleCount == 1) {
        if (ObjCacheMgr* cache = ObjCacheMgr::spGlobalObjCache)
            cache->FlushCachedObject(record);
    }
}

}  // namespace

// All three orders put later-used records first and, among equals, smaller ones first. After
// SortCandidates reverses them, unloading starts with the oldest record and, within a frame, the
// biggest.
bool HandleObjectInfo::_Compare(HandleObjectInfo* a, HandleObjectInfo* b)
{
    if (a->mFrameLastUsed != b->mFrameLastUsed)
        return a->mFrameLastUsed > b->mFrameLastUsed;
    return a->mHeapUsageKB < b->mHeapUsageKB;
}

bool HandleObjectInfo::_CompareRender(HandleObjectInfo* a, HandleObjectInfo* b)
{
    if (a->mFrameLastUsed != b->mFrameLastUsed)
        return a->mFrameLastUsed > b->mFrameLastUsed;
    return a->mVramUsageKB < b->mVramUsageKB;
}

bool HandleObjectInfo::_CompareAll(HandleObjectInfo* a, HandleObjectInfo* b)
{
    if (a->mFrameLastUsed != b->mFrameLastUsed)
        return a->mFrameLastUsed > b->mFrameLastUsed;
    // Without separate video memory both usages count against the heap, so the tie-break uses
    // their sum.
    return static_cast<int>(a->mHeapUsageKB) + static_cast<int>(a->mVramUsageKB) <
           static_cast<int>(b->mHeapUsageKB) + static_cast<int>(b->mVramUsageKB);
}

// With separate video memory, records that use no heap are left out, since unloading them frees
// none. The class filter applies only when cls is given.
int HandleObjectInfo::SortUnloadableList(const MetaClassDescription* cls, bool includeRecent)
{
    const bool ownVram = HasOwnVram();
    return SortCandidates(
        [&](HandleObjectInfo* r) {
            return !IsRecentlyUsed(r, includeRecent) && (!cls || r->mpClassDescription == cls) &&
                   (!ownVram || r->mHeapUsageKB != 0) && r->IsUnloadable();
        },
        ownVram ? &_Compare : &_CompareAll);
}

int HandleObjectInfo::SortUnloadableRenderList(bool includeRecent)
{
    return SortCandidates(
        [&](HandleObjectInfo* r) {
            // Only records that hold video memory are candidates.
            return !IsRecentlyUsed(r, includeRecent) && r->mVramUsageKB != 0 && r->IsUnloadable();
        },
        &_CompareRender);
}

int64_t ObjCacheMgr::GetHeapInUse(HeapType type)
{
    int64_t used = CacheHeapServices::Get().GetHeapInUse(type);
    if (!HasOwnVram())
        used += CacheRenderServices::Get().GetEstimatedVramUsage();  // without video memory of its own it is heap
    return used;
}

int64_t ObjCacheMgr::GetVramInUse() { return HasOwnVram() ? CacheRenderServices::Get().GetEstimatedVramUsage() : 0; }

int ObjCacheMgr::GetHeapFree(HeapType type)
{
    // In 64 bits: a budget above 2 GiB must not read as a negative (exhausted) heap.
    const int64_t free = CacheHeapServices::Get().GetHeapSize() - GetHeapInUse(type);
    // Example: a 3 GiB budget with 1 GiB in use leaves 2 GiB, which is one above INT32_MAX, so the
    // caller reads INT32_MAX.
    return static_cast<int>(std::clamp<int64_t>(free, INT32_MIN, INT32_MAX));
}

bool ObjCacheMgr::ReclaimMemory(uint32_t bytes, HeapType type, const MetaClassDescription* cls, bool includeRecent)
{
    // Movie players give back nothing on this platform; the pools may.
    GPool::ManageMemory();
    const int64_t before = GetHeapInUse(type);
    // The target never goes below zero: with 20 MiB in use and 30 MiB asked for, the target is 0.
    // A negative reading leaves the target at that reading.
    const int64_t target = before - std::min<int64_t>(bytes, std::max<int64_t>(before, 0));
    const int n = HandleObjectInfo::SortUnloadableList(cls, includeRecent);
    HandleObjectInfo* record = HandleObjectInfo::sHandleList.mpHead;
    for (int i = 0; i < n && record; ++i) {
        // The successor is read before the record is unloaded or flushed, because flushing may
        // take the record out of the cache.
        HandleObjectInfo* next = record->mpNext;
        UnloadOrFlush(record);
        // Usage is measured after every record, so the walk stops as soon as the target is met
        // instead of unloading all n candidates.
        if (GetHeapInUse(type) <= target)
            break;
        record = next;
    }
    HandleObjectInfo::FlushAll();
    HandleObjectInfo::GarbageCollect();
    const int64_t after = GetHeapInUse(type);
    ConsoleBase::Log(0) << "Reclaimed " << (before - after) << " bytes from heap " << type << " (" << bytes
                        << " bytes requested) : \n";
    if (after > target)
        ConsoleBase::Log(0) << "Failed to reclaim requested memory!\n";
    // True only when usage ends strictly below the target; FlushToTarget passes this on, and
    // ManageMemory stops its loop on true.
    return after < target;
}

bool ObjCacheMgr::FlushToTarget(int64_t targetBytes, HeapType type, const MetaClassDescription* cls)
{
    const int64_t used = GetHeapInUse(type);
    // A negative target, or usage already at or under the target, needs no work and counts as
    // success.
    if (targetBytes < 0 || used <= targetBytes)
        return true;
    const int64_t excess = used - targetBytes;
    // The excess is clamped to what the 32-bit request can hold.
    return ReclaimMemory(static_cast<uint32_t>(std::min<int64_t>(excess, UINT32_MAX)), type, cls, false);
}

bool ObjCacheMgr::ReclaimVram(uint32_t bytes, bool includeRecent)
{
    const int64_t before = GetVramInUse();
    // Clamped at zero: asking for 32 MiB with 20 MiB in use aims at 0.
    const int64_t target = std::max<int64_t>(before - static_cast<int64_t>(bytes), 0);
    const int n = HandleObjectInfo::SortUnloadableRenderList(includeRecent);
    HandleObjectInfo* record = HandleObjectInfo::sHandleList.mpHead;
    for (int i = 0; i < n && record; ++i) {
        HandleObjectInfo* next = record->mpNext;
        UnloadOrFlush(record);
        // Without video memory figures there is no measure: one record per call.
        if (!HasOwnVram() || CacheRenderServices::Get().GetEstimatedVramUsage() <= target)
            break;
        record = next;
    }
    HandleObjectInfo::FlushAll();
    HandleObjectInfo::GarbageCollect();
    const int64_t after = GetVramInUse();
    ConsoleBase::Log(0) << "Reclaimed " << (before - after) << " bytes of vram (" << bytes << " bytes requested) : \n";
    if (after > target)
        ConsoleBase::Log(0) << "Failed to reclaim requested vram!\n";
    return after < target;
}

void ObjCacheMgr::ManageMemory()
{
    static int sCount = 0;
    // A nested call only undoes its own increment and returns, so one pass runs at a time, and the
    // outer call's closing decrement brings the count back to 0.
    if (++sCount > 1) {
        --sCount;  // a call from inside a running pass
        return;
    }
    static TimeStamp sManageHeapTimer;
    static TimeStamp sManageVramTimer;
    CacheRenderServices& render = CacheRenderServices::Get();

    int64_t free = GetHeapFree(-1);
    // A heap pass needs both less than 8 MiB free and more than 10 s since the last heap pass.
    if (free < kHeapLowWater && sManageHeapTimer.Elapsed() > kPassInterval) {
        CacheScriptServices::Get().ScriptGarbageCollect();
        ConsoleBase::Log(0) << "ManageMemory"
                            << ": Freeing memory on frame " << HandleObjectInfo::smCurrentFrame << "...\n";
        // Each attempt asks to bring usage 16 MiB below its current value: at 100 MiB in use the
        // target is 84 MiB. The loop goes on while less than 16 MiB is free, for up to 30
        // attempts.
        for (int attempt = 0; attempt < kMaxAttempts && free < kHeapHighWater; ++attempt) {
            const int64_t used = GetHeapInUse(-1);
            // With less than 16 MiB in use the target is negative, and FlushToTarget reports
            // success at once.
            if (FlushToTarget(used - kHeapHighWater, -1, nullptr))
                break;
            // Unchanged usage means another attempt would find nothing either.
            if (GetHeapInUse(-1) == used) {
                ConsoleBase::Log(0) << "Failed in attempt to reclaim memory.\n";
                break;
            }
            free = GetHeapFree(-1);
        }
        // The timer is stamped whatever the outcome, so even a pass that failed waits 10 s before
        // the next one.
        sManageHeapTimer.Stamp();
    }

    if (render.GetTotalVram() > 0) {
        int64_t freeVram = render.GetTotalVram() - GetVramInUse();
        if (freeVram < kVramLowWater && sManageVramTimer.Elapsed() > kPassInterval) {
            ConsoleBase::Log(0) << "ManageMemory"
                                << ": Freeing vram on frame " << HandleObjectInfo::smCurrentFrame << "...\n";
            // The loop also stops once less than 32 MiB is in use, because a 32 MiB request can
            // then never end below its target. Example: with 256 MiB total and 250 MiB used, 6 MiB
            // is free, and one attempt aims at 218 MiB.
            for (int attempt = 0; attempt < kMaxAttempts && freeVram < kVramHighWater && render.GetTotalVram() != 0 &&
                                  GetVramInUse() >= kVramHighWater;
                 ++attempt) {
                const int64_t used = GetVramInUse();
                if (ReclaimVram(static_cast<uint32_t>(kVramHighWater), false))
                    break;
                if (GetVramInUse() == used) {
                    ConsoleBase::Log(0) << "Failed in attempt to reclaim VRAM.\n";
                    break;
                }
                freeVram = render.GetTotalVram() - GetVramInUse();
            }
            sManageVramTimer.Stamp();
        }
    }

    // Runs on every call, whether a pass ran or not, before the guard is released.
    HandleObjectInfo::FlushAll();
    --sCount;
}
