#pragma once
// The one object cache (spGlobalObjCache). Registered resource records sit in 256 name-ordered
// sets chosen by the name hash byte; names are lower-cased before they are hashed, compared or
// stored. The cache finds or registers records by name and class, flushes and unloads them,
// runs the per-frame upkeep (memory management, then freeing records nobody holds) and carries
// the loading screen. What it needs of the subsystems above it, it asks through the classes of
// resources/cache/CacheServices.h. Main thread only; no lock.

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

typedef IntrusiveSet<String, HandleObjectInfo, TagHandleObjectInfoSet, std::less<String>> HandleObjectInfoSet;

class ObjCacheMgr {
public:
    static constexpr int kNumSets = 256;

    ObjCacheMgr();
    ~ObjCacheMgr();
    ObjCacheMgr(const ObjCacheMgr&) = delete;
    ObjCacheMgr& operator=(const ObjCacheMgr&) = delete;

    static ObjCacheMgr* spGlobalObjCache;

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
};
