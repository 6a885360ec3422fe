#pragma once
// What the object cache asks of the subsystems above it, one class per answering folder, and the
// heap figures it manages memory by. A default answers as an engine without that subsystem.
//
//   CacheHeapServices     the heap budget and the bytes in use; nobody above answers: the
//                         defaults read MacHeap, tests put in a smaller or fuller heap
//   CacheRenderServices   render/: whether the device is up, its own video memory (0: none, the
//                         estimated video memory then counts as heap), the estimated video memory
//                         render resources use, and the count of coming frames drawn blank
//   CacheScriptServices   scripting/: the loading screen's callback text, run with waiting barred
//                         and results discarded, and a full collection of the script state
//   CacheEngineServices   engine/: the live preferences' record and their writer

#include "core/ServiceSeam.h"
#include "core/memory/MacHeap.h"

#include <cstdint>

class HandleObjectInfo;
class String;

class CacheHeapServices : public ServiceSeam<CacheHeapServices> {
public:
    virtual ~CacheHeapServices() = default;

    virtual int64_t GetHeapSize() { return static_cast<int64_t>(MacHeap::GetHeapSize64()); }
    virtual int64_t GetHeapInUse(HeapType) { return MacHeap::GetNumAllocatedBytes64(); }
};

class CacheRenderServices : public ServiceSeam<CacheRenderServices> {
public:
    virtual ~CacheRenderServices() = default;

    virtual bool IsRenderDeviceInitialized() { return false; }
    virtual int64_t GetTotalVram() { return 0; }
    virtual int64_t GetEstimatedVramUsage() { return 0; }
    virtual int GetRenderDelayFrames() { return mRenderDelayFrames; }
    virtual void SetRenderDelayFrames(int frames) { mRenderDelayFrames = frames; }

protected:
    int mRenderDelayFrames = 0;  // without a device the count is kept here
};

class CacheScriptServices : public ServiceSeam<CacheScriptServices> {
public:
    virtual ~CacheScriptServices() = default;

    virtual void RunLoadingCallback(const String&) {}
    virtual void ScriptGarbageCollect() {}
};

class CacheEngineServices : public ServiceSeam<CacheEngineServices> {
public:
    virtual ~CacheEngineServices() = default;

    virtual HandleObjectInfo* GetPreferencesRecord() { return nullptr; }
    virtual bool SavePrefs(bool) { return false; }
};
