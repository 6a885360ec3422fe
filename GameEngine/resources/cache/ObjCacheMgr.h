#pragma once
// The one object cache (spGlobalObjCache). Registered resource records sit in 256 name-ordered
// sets chosen by the name hash byte; names are lower-cased before they are hashed, compared or
// stored. The cache finds or registers records by name and class, flushes and unloads them,
// runs the per-frame upkeep (memory management, then freeing records nobody holds) and carries
// the loading screen. Main thread only; no lock.

#include "core/containers/IntrusiveSet.h"
#include "core/containers/Set.h"
#include "core/memory/MacHeap.h"
#include "core/memory/Ptr.h"
#include "core/text/String.h"
#include "meta/description/MetaClassDescription_Typed.h"
#include "meta/props/Callbacks.h"
#include "resources/cache/HandleBase.h"
#include "resources/cache/HandleObjectInfo.h"

#include <bits/stl_function.h>  // std::less alone
#include <cstdint>

class MetaClassDescription;
class StringMask;

// What the cache needs of the services above it: the heap figures, the render device, the
// script host and the engine record. The defaults answer for an engine without a render device
// or scripts: heap figures from MacHeap, no device and no video memory, scripts that do nothing.
class ObjCacheServices {
public:
    virtual ~ObjCacheServices() = default;

    // Heap budget and bytes in use (MacHeap).
    virtual int64_t GetHeapSize();
    virtual int64_t GetHeapInUse(HeapType type);

    // The render device: whether it is up, its own video memory (0: none of its own, estimated
    // video memory then counts as heap), the estimated video memory render resources use, and
    // the count of coming frames in which nothing is drawn.
    virtual bool IsRenderDeviceInitialized() { return false; }
    virtual int64_t GetTotalVram() { return 0; }
    virtual int64_t GetEstimatedVramUsage() { return 0; }
    virtual int GetRenderDelayFrames() { return mRenderDelayFrames; }
    virtual void SetRenderDelayFrames(int frames) { mRenderDelayFrames = frames; }

    // The script host: runs loading-callback text with yielding barred, results discarded;
    // and a full garbage collection of the script state.
    virtual void RunLoadingCallback(const String&) {}
    virtual void ScriptGarbageCollect() {}

    // The engine record: the live preferences' record and their writer.
    virtual HandleObjectInfo* GetPreferencesRecord() { return nullptr; }
    virtual bool SavePrefs(bool) { return false; }

protected:
    int mRenderDelayFrames = 0;
};

typedef IntrusiveSet<String, HandleObjectInfo, TagHandleObjectInfoSet, std::less<String>> HandleObjectInfoSet;

class ObjCacheMgr {
public:
    static constexpr int kNumSets = 256;

    ObjCacheMgr();
    ~ObjCacheMgr();
    ObjCacheMgr(const ObjCacheMgr&) = delete;
    ObjCacheMgr& operator=(const ObjCacheMgr&) = delete;

    static ObjCacheMgr* spGlobalObjCache;

    // Installs the services (null: the defaults) and answers the previous ones.
    static ObjCacheServices* SetServices(ObjCacheServices* services);
    static ObjCacheServices* GetServices() { return spServices; }

    // Lookup and registration. Failed lookups answer the not-found record, never null.
    Ptr<HandleObjectInfo> FindCachedObject(const String& name);
    bool ExistObject(const String& name);
    Ptr<HandleObjectInfo> RetrieveObject(const String& name, const MetaClassDescription* cls);
    Ptr<HandleObjectInfo> AddCachedObject(const String& name, void* object, const MetaClassDescription* cls);
    Ptr<HandleObjectInfo> AddCachedObject(Ptr<HandleObjectInfo> record);
    template <class T>
    Ptr<HandleObjectInfo> AddCachedObject(const String& name, T* object)
    {
        return AddCachedObject(name, object, MetaClassDescription_Typed<T>::GetMetaClassDescription());
    }

    // Unloads when allowed and takes the record out of the cache; a record whose object is
    // locked or pinned keeps it and stays registered. Always true.
    bool FlushCachedObject(HandleObjectInfo* record);
    bool FlushCachedObject(HandleBase& handle);
    void RenameCachedObject(String oldName, String newName);

    int UnloadAllOfType(const MetaClassDescription* cls);
    int UnloadAllUnloadable();
    int FlushAll();
    void UnlockAll();
    // Per frame: memory management, then the records nobody holds are freed.
    void UpdateCache();

    // Walk over the registered records in set and name order; the not-found record ends it.
    Ptr<HandleObjectInfo> GetFirstObject();
    Ptr<HandleObjectInfo> GetNextObject();
    Ptr<HandleObjectInfo> FindLoadedCachedObject(const void* object);
    void GetCachedObjects(Set<String>& names, StringMask* mask);

    int GetNumCachedObjects() const { return mNumCachedObjects; }
    Callbacks<int>& GetProgressCallbacks() { return mProgressCallbacks; }

    // Memory management (ObjCacheMemory.cpp).
    static void ManageMemory();
    static bool ReclaimMemory(uint32_t bytes, HeapType type, const MetaClassDescription* cls, bool includeRecent);
    static bool FlushToTarget(int64_t targetBytes, HeapType type, const MetaClassDescription* cls);
    static bool ReclaimVram(uint32_t bytes, bool includeRecent);
    static int GetHeapFree(HeapType type);
    static int64_t GetHeapInUse(HeapType type);
    static int64_t GetVramInUse();

    // Loading screen (LoadingScreen.cpp).
    static void ShowProgress();
    static void ShowLoadingScreen();
    static void SetLoadingCallback(const String& text);
    static void ClearLoadingCallback();
    static void ProcessPendingLoadingCallback();
    static const String& GetLoadingCallback();

private:
    HandleObjectInfo* Find(const String& lowerName);
    static Ptr<HandleObjectInfo> NotFound() { return Ptr<HandleObjectInfo>(HandleBase::kNotFound.mpHandleObjectInfo); }
    // One unloading pass; `acted` counts the records really unloaded or flushed.
    int UnloadPass(const MetaClassDescription* cls, bool anyClass, int& acted);

    Callbacks<int> mProgressCallbacks;
    int32_t mNumCachedObjects;
    HandleObjectInfoSet mCachedObjectSets[kNumSets];
    int32_t mWalkSet;
    HandleObjectInfo* mpWalkNode;

    static ObjCacheServices* spServices;
};
