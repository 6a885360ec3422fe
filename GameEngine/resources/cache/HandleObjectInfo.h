#pragma once
// The cache record behind every resource handle: the resource name, the loaded object (or
// none), its class, state flags with the name hash in the top byte, usage stamps, a handle
// count, a lock count and the object's memory sizes.
//
// Records come from one pool, sit in one global list (sHandleList) and are freed only by
// GarbageCollect, once no handle holds them; freeing a record never deletes its object.
// Objects are loaded through the class's Load operation the first time a handle asks for
// them. Main thread only: nothing here is locked.

#include "core/containers/IntrusiveSet.h"
#include "core/containers/LinkedListBase.h"
#include "core/memory/GPool.h"
#include "core/memory/Ptr.h"
#include "core/text/String.h"
#include "meta/description/MetaClassNames.h"
#include "meta/ops/MetaOperation.h"

#include <cstdint>

class MetaClassDescription;
class MetaMemberDescription;

// Tag of the hook by which a record sits in one of the object cache's name sets.
struct TagHandleObjectInfoSet {};

class HandleObjectInfo : public ListNode<HandleObjectInfo, 0>, public IntrusiveSetHook<TagHandleObjectInfoSet> {
public:
    ZQ_DECLARE_CLASS_GPOOL(HandleObjectInfo)

    enum : uint32_t {
        eNotUnloadable = 0x00000001,  // pinned: no unloading pass or memory management touches it
        eInCache = 0x00000002,        // registered; the cache holds one handle count
        eLoadPending = 0x00001000,    // load on next use
        eLoadFailed = 0x00002000,     // last load failed or the resource is missing; sticky (a load
                                      // that ran out of memory leaves the record pending instead)
        eLoaded = 0x00004000,
        eUnloaded = 0x00008000,  // unloaded; the resource is known to exist
        eLoading = 0x00010000,
        eExists = 0x00020000,

        kLoadableMask = eLoadPending | eUnloaded,
        kNameHashShift = 24,
        kNameHashMask = 0xFF000000u,
    };

    // A record from the pool, appended to sHandleList; handle count 0.
    static Ptr<HandleObjectInfo> Alloc(const String& name, const MetaClassDescription* cls, void* object);

    // Loads from fileName, or from the record's own name when it is empty. True when loaded.
    bool Load(const String& fileName);
    // Deletes the object unless locked, pinned, pending or failed; true when it did.
    bool Unload();
    // ResetLoadStatus, then Load; always true.
    bool Revert(const String& fileName);
    // Writes the object back to its existing file.
    bool QuickSave();
    // Asks the class whether the resource exists and records the answer in the flags.
    bool CheckResourceExists();
    // Asks the class whether the resource exists; the flags stay as they are.
    bool ResourceExists() const;
    // Forgets the load state (the object stays): the next use loads again.
    void ResetLoadStatus();

    // Object access: stamps the frame, loads on first use when loadable. Null when missing.
    void* GetHandleObjectPointer();

    int ModifyHandleCount(int delta);
    int ModifyLockCount(int delta);

    void SetHandleObjectPointer(void* object);
    void SetObjectName(const String& name);
    void SetObjectInCache(bool inCache);
    void LockAsNotUnloadable(bool pinned);
    // Sizes in bytes, stored in KiB rounded up, saturating at 65535.
    void SetHeapUsage(unsigned bytes);
    void SetVramUsage(unsigned bytes);

    // High 8 bits of the name's exact CRC-32: the cache's set index.
    static int ComputeHash(const String& name);
    int GetNameHash() const { return int(mFlags >> kNameHashShift); }

    // Deferred passes: flush records only the cache holds without a loaded object, free
    // records nobody holds. Each does nothing unless its counter says something changed.
    static int FlushAll();
    static int GarbageCollect();

    // In the cache, not pinned, failed or not loaded, and held by more than the cache.
    bool NotLoaded() const;
    // A candidate for unloading: in the cache, not pinned or loading, unlocked, holding an
    // object, and not drawn in the current render frame.
    bool IsUnloadable() const;
    bool IsLoadable() const { return (mFlags & kLoadableMask) != 0; }
    bool TestFlag(uint32_t mask) const { return (mFlags & mask) != 0; }

    // Unloading orders (a before b): most recently used first, then the smallest.
    static bool _Compare(HandleObjectInfo* a, HandleObjectInfo* b);
    static bool _CompareRender(HandleObjectInfo* a, HandleObjectInfo* b);
    static bool _CompareAll(HandleObjectInfo* a, HandleObjectInfo* b);
    // Move the unloading candidates to the head of sHandleList, least recently used and
    // largest first; return how many there are.
    static int SortUnloadableList(const MetaClassDescription* cls, bool includeRecent);
    static int SortUnloadableRenderList(bool includeRecent);

    static void InternalGetMetaClassDescription(MetaClassDescription* pDesc);
    // A script value starts or stops referring to the record: a handle count each.
    static MetaOpResult MetaOperation_ScriptLock(void*, const MetaClassDescription*, const MetaMemberDescription*,
                                                 void*);
    static MetaOpResult MetaOperation_ScriptUnlock(void*, const MetaClassDescription*, const MetaMemberDescription*,
                                                   void*);
    static MetaOpResult MetaOperation_ToString(void*, const MetaClassDescription*, const MetaMemberDescription*, void*);
    static MetaOpResult MetaOperation_GetObjectName(void*, const MetaClassDescription*, const MetaMemberDescription*,
                                                    void*);

    HandleObjectInfo(const String& name, const MetaClassDescription* cls, void* object);
    ~HandleObjectInfo() = default;
    HandleObjectInfo(const HandleObjectInfo&) = delete;
    HandleObjectInfo& operator=(const HandleObjectInfo&) = delete;

    String mObjectName;
    void* mpHandleObject;
    const MetaClassDescription* mpClassDescription;
    uint32_t mFlags;
    int32_t mFrameLastUsed;
    int32_t mFrameLastLocked;
    int32_t mHandleCount;
    int32_t mLockCount;
    uint16_t mHeapUsageKB;
    uint16_t mVramUsageKB;

    static LinkedListBase<HandleObjectInfo, 0> sHandleList;
    static int32_t smCurrentFrame;
    static int32_t smCurrentLockFrame;
    static int32_t sReadyToFlushCount;
    static int32_t sReadyToDeleteCount;

private:
    friend class ObjCacheMgr;

    void DeleteObject();
};

// Records live as long as their handle count says; Ptr counts nothing.
inline void PtrModifyRefCount(HandleObjectInfo*, int) {}

inline const String& IntrusiveSetKey(const HandleObjectInfo& record, TagHandleObjectInfoSet*)
{
    return record.mObjectName;
}

ZQ_META_CLASS_NAME(HandleObjectInfo);
