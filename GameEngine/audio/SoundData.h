#pragma once
// The sound resource ("wav", "vox", "aud", "mp3", "ogg", "aif", "wma", "wmv", "mid", "mod"). Loading
// reads nothing: it only settles the name under which the sound exists (the asked name, else the
// same name ending in "vox", "aud", "wav" or "mid"). The device sound is made on first need by
// Open, through the implementation the name's ending selects, and closed again by memory
// management (least recently used first, never while a channel plays it), by the end of a voice's
// last channel, or on destruction.
//
// Main thread; memory management and the loaded-sound list have their own locks, since channel
// ends may close sound data from the device's update.

#include "audio/SoundDataImpl.h"
#include "core/Flags.h"
#include "core/containers/LinkedListBase.h"
#include "core/memory/Ptr.h"
#include "core/text/String.h"
#include "meta/description/MetaClassNames.h"
#include "meta/ops/MetaOperation.h"

#include <algorithm>
#include <cstddef>

class HandleObjectInfo;
class MetaClassDescription;
class MetaMemberDescription;
class Symbol;

class SoundData : public ListNode<SoundData, 0> {
public:
    enum { eOpenAsSample = 0x1, eOpenAsStream = 0x2, eBusy = 0x4 };

    SoundData();
    ~SoundData();
    SoundData(const SoundData&) = delete;
    SoundData& operator=(const SoundData&) = delete;

    void Open();
    void Close();
    SoundDeviceSound* GetFMODSound();
    float GetLength();
    // A channel of a sound starts or ends on this data. False (nothing counted) when a stream is
    // asked for a third channel.
    bool AddSoundChannel(bool voice);
    void RemoveSoundChannel(bool voice);

    // Closes the least recently used sound data that no channel plays while the device's memory
    // is over GetMemPoolManageMemorySize (all of them when forced); answers the bytes freed.
    static int ManageMemory(bool force);
    // The device's memory: the pool's bytes in use plus the PCM in its buffers.
    static int GetLibraryMemory();
    // Releases every device sound (the device is about to close).
    static void ReleaseAllSounds();
    static void InitializeLocks();
    // The names of the chore control values a sound follows: "pan" (kept) and "pitch".
    static const Symbol& sPan();
    static const Symbol& sPitch();

    static void InternalGetMetaClassDescription(MetaClassDescription* pDesc);
    static MetaOpResult MetaOperation_Load(void*, const MetaClassDescription*, const MetaMemberDescription*, void*);
    static MetaOpResult MetaOperation_ExistsResource(void*, const MetaClassDescription*, const MetaMemberDescription*,
                                                     void*);
    static MetaOpResult MetaOperation_AddToCache(void*, const MetaClassDescription*, const MetaMemberDescription*,
                                                 void*);
    static MetaOpResult MetaOperation_GetLength(void*, const MetaClassDescription*, const MetaMemberDescription*,
                                                void*);
    static MetaOpResult MetaOperation_LoadDependentResources(void*, const MetaClassDescription*,
                                                             const MetaMemberDescription*, void*);
    // Starts a sound on the controller of the chore resource being merged (the argument is the
    // chore agent's PlaybackChoreAgent face), driven by the resource's "pan" and "pitch" curves.
    static MetaOpResult MetaOperation_AddToChoreInst(void*, const MetaClassDescription*, const MetaMemberDescription*,
                                                     void*);
    static MetaOpResult MetaOperation_Succeed(void*, const MetaClassDescription*, const MetaMemberDescription*, void*);
    static MetaOpResult MetaOperation_GetDefaultFadeTime(void*, const MetaClassDescription*,
                                                         const MetaMemberDescription*, void*);
    static MetaOpResult MetaOperation_GatherStats(void*, const MetaClassDescription*, const MetaMemberDescription*,
                                                  void*);

    static constexpr size_t kImplStorageSize =
        std::max({sizeof(SoundDataDeviceImpl), sizeof(SoundDataAudImpl), sizeof(SoundDataVoxImpl)});
    static constexpr size_t kImplStorageAlign =
        std::max({alignof(SoundDataDeviceImpl), alignof(SoundDataAudImpl), alignof(SoundDataVoxImpl)});

    String mName;
    SoundDataImpl* mpImpl = nullptr;
    int mChannelCount = 0;
    Flags mFlags;
    int mLastPlayID = -1;
    alignas(kImplStorageAlign) unsigned char mImplStorage[kImplStorageSize];
    Ptr<HandleObjectInfo> mhCacheRecord;
};

// The name under which a sound exists, or empty.
String _SoundDataName(const String& name);

ZQ_META_CLASS_NAME(SoundData);
