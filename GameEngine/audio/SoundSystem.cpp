/*
 * Backs the sound device with a fixed TLSF pool, serves its file reads through the engine's file
 * system, opens it with four channel groups, and drives it once a frame. The pool's byte count
 * (sPoolInUse) and its heap pointer are shared with the device's feeder thread and change only
 * under sgSoundHeapLock. A failed allocation sets sbOutOfMemory, and the next Update consumes it
 * by forcing memory management. Initialize must succeed before Update or Mute do anything, and
 * Shutdown drops every device sound before it closes the device and frees the pool.
 */
#include "audio/SoundSystem.h"

#include "Platforms/Linux/Platform.h"
#include "audio/Sound.h"
#include "audio/SoundData.h"
#include "core/debug/Metrics.h"
#include "core/memory/AllocTypes.h"
#include "core/memory/MacHeap.h"
#include "core/memory/TLSF.h"
#include "engine/GameEngine.h"
#include "engine/SoundReverbPreset.h"
#include "resources/files/FileSysBase.h"

#include <algorithm>

SoundDeviceConfig SoundSystem::smDeviceConfig;
void* SoundSystem::pSoundMem = nullptr;
void* SoundSystem::sgSoundHeap = nullptr;
CRITICAL_SECTION SoundSystem::sgSoundHeapLock;
bool SoundSystem::sbOutOfMemory = false;
bool SoundSystem::sbStarted = false;
int SoundSystem::pVoiceGroup = -1;
int SoundSystem::pMusicGroup = -1;
int SoundSystem::pAmbientGroup = -1;
int SoundSystem::pSFXGroup = -1;
CRITICAL_SECTION SoundSystem::sSoundFileCriticalSection;

namespace {

// Counts each live block as its TLSF block size plus the block header size, so freeing a block
// subtracts exactly what allocating it added.
size_t sPoolInUse = 0;

// Prints only the first failure since the last Update cleared the flag.
void NoteOutOfMemory()
{
    if (!SoundSystem::sbOutOfMemory)
        Platform::PrintDebugTextf("The sound device has run out of memory!\n");
    SoundSystem::sbOutOfMemory = true;
}

void CountBlock(void* block, bool add)
{
    size_t size = tlsf_block_size(block) + tlsf_block_header_size();
    sPoolInUse = add ? sPoolInUse + size : sPoolInUse - size;
}

}  // namespace

void* SoundSystem::SoundAlloc(size_t bytes)
{
    CriticalSectionLock lock(&sgSoundHeapLock);
    void* block = sgSoundHeap ? tlsf_malloc(sgSoundHeap, bytes) : nullptr;
    if (!block)
        NoteOutOfMemory();
    else
        CountBlock(block, true);
    return block;
}

void* SoundSystem::SoundRealloc(void* block, size_t bytes)
{
    CriticalSectionLock lock(&sgSoundHeapLock);
    if (!sgSoundHeap)
        return nullptr;
    // Read before the realloc, because the old block may be moved or released by it; a null block
    // counts as 0.
    size_t old = block ? tlsf_block_size(block) + tlsf_block_header_size() : 0;
    void* moved = tlsf_realloc(sgSoundHeap, block, bytes);
    // On failure with a nonzero request, TLSF leaves the old block in place, so its count stays. A
    // zero-byte request frees the block and returns null, so only the old size is subtracted.
    if (!moved && bytes) {
        NoteOutOfMemory();
        return nullptr;
    }
    sPoolInUse -= old;
    if (moved)
        CountBlock(moved, true);
    return moved;
}

void SoundSystem::SoundFree(void* block)
{
    CriticalSectionLock lock(&sgSoundHeapLock);
    if (!block || !sgSoundHeap)
        return;
    // Counted before tlsf_free, because the block's size is read from its header, which the free
    // list reuses afterwards.
    CountBlock(block, false);
    tlsf_free(sgSoundHeap, block);
}

size_t SoundSystem::GetPoolBytesInUse()
{
    CriticalSectionLock lock(&sgSoundHeapLock);
    return sPoolInUse;
}

// A negative file size is reported as 0; without a file system the open fails as not found.
int SoundSystem::SoundFileOpen(const char* name, unsigned* fileSize, void** handle, void** userData)
{
    CriticalSectionLock lock(&sSoundFileCriticalSection);
    *handle = nullptr;
    if (userData)
        *userData = nullptr;
    FileSysBase* fileSys = FileSysBase::pgFileSys;
    FileInterface* file = fileSys ? fileSys->OpenFile(String(name), kFileModeRead, kFilePlain) : nullptr;
    if (!file)
        return kSoundErrFileNotFound;
    *fileSize = unsigned(std::max(0, file->FileSize()));
    *handle = file;
    return kSoundOK;
}

int SoundSystem::SoundFileClose(void* handle, void*)
{
    CriticalSectionLock lock(&sSoundFileCriticalSection);
    if (handle && FileSysBase::pgFileSys)
        FileSysBase::pgFileSys->CloseFile(static_cast<FileInterface*>(handle));
    return kSoundOK;
}

int SoundSystem::SoundFileRead(void* handle, void* buffer, unsigned bytes, unsigned* bytesRead, void*)
{
    CriticalSectionLock lock(&sSoundFileCriticalSection);
    *bytesRead = 0;
    if (!handle)
        return kSoundOK;
    int got = static_cast<FileInterface*>(handle)->Read(static_cast<char*>(buffer), int(bytes));
    *bytesRead = unsigned(std::max(0, got));
    // A short read reports end of file while still giving the bytes that did arrive.
    return *bytesRead == bytes ? kSoundOK : kSoundErrFileEOF;
}

int SoundSystem::SoundFileSeek(void* handle, unsigned position, void*)
{
    CriticalSectionLock lock(&sSoundFileCriticalSection);
    if (handle)
        static_cast<FileInterface*>(handle)->Seek(int(position), kSeekStart);
    return kSoundOK;
}

bool SoundSystem::Initialize()
{
    if (sbStarted)
        return true;
    InitializeCriticalSection(&sgSoundHeapLock);
    InitializeCriticalSection(&sSoundFileCriticalSection);
    // The pool is kPoolSize (0xF00000 = 15728640 bytes) plus TLSF's own overhead, aligned as TLSF
    // requires. If this allocation fails, sgSoundHeap stays null and every SoundAlloc fails and
    // marks out of memory.
    unsigned bytes = unsigned(kPoolSize + tlsf_overhead());
    pSoundMem = MacHeap::AllocAligned(eAudio, long(bytes), tlsf_align_size());
    sgSoundHeap = pSoundMem ? tlsf_create(pSoundMem, bytes) : nullptr;
    sPoolInUse = 0;
    sbOutOfMemory = false;

    // The callbacks are installed before the device opens, so its first allocations and reads
    // already go through the pool and the file system.
    SoundMemoryCallbacks memory;
    memory.mpAlloc = &SoundAlloc;
    memory.mpRealloc = &SoundRealloc;
    memory.mpFree = &SoundFree;
    SoundDeviceAL::SetMemoryCallbacks(memory);
    SoundFileCallbacks files;
    files.mpOpen = &SoundFileOpen;
    files.mpClose = &SoundFileClose;
    files.mpRead = &SoundFileRead;
    files.mpSeek = &SoundFileSeek;
    SoundDeviceAL::SetFileCallbacks(files);
    SoundData::InitializeLocks();
    Sound::Initialize();

    if (!SoundDeviceAL::Open(smDeviceConfig)) {
        ConsoleBase::Log(1) << "SoundSystem::Initialize: no sound device\n";
        // The default memory callbacks are restored before the pool is freed, so the device never
        // allocates from released memory.
        SoundDeviceAL::SetMemoryCallbacks(SoundMemoryCallbacks());
        if (pSoundMem)
            MacHeap::Free(pSoundMem);
        pSoundMem = nullptr;
        sgSoundHeap = nullptr;
        return false;
    }
    SoundDeviceAL::CreateGroup("voice", &pVoiceGroup);
    SoundDeviceAL::CreateGroup("music", &pMusicGroup);
    SoundDeviceAL::CreateGroup("ambient", &pAmbientGroup);
    SoundDeviceAL::CreateGroup("sfx", &pSFXGroup);
    sbStarted = true;
    return true;
}

int SoundSystem::Update()
{
    if (!sbStarted)
        return 0;
    // A number outside the table keeps the preset in force.
    static int sLastPreset = 0;
    if (GameEngine::mSceneReverb >= 0 && GameEngine::mSceneReverb < SoundReverbPreset::kPresetCount)
        sLastPreset = GameEngine::mSceneReverb;
    SoundDeviceAL::SetReverbProperties(SoundReverbPreset::msPresets[sLastPreset].mProperties);

    // Each group's volume is the product of its mix, user and scene factors; for example 0.8 × 0.5
    // × 1.0 gives 0.4.
    SoundDeviceAL::SetGroupVolume(SoundDeviceAL::kMasterGroup,
                                  GameEngine::mMixMaster * GameEngine::mUserMasterVolume * GameEngine::mSceneMaster);
    SoundDeviceAL::SetGroupVolume(pVoiceGroup,
                                  GameEngine::mMixVoice * GameEngine::mUserVoiceVolume * GameEngine::mSceneVoice);
    SoundDeviceAL::SetGroupVolume(pMusicGroup,
                                  GameEngine::mMixMusic * GameEngine::mUserMusicVolume * GameEngine::mSceneMusic);
    SoundDeviceAL::SetGroupVolume(pAmbientGroup,
                                  GameEngine::mMixAmbient * GameEngine::mUserAmbientVolume * GameEngine::mSceneAmbient);
    SoundDeviceAL::SetGroupVolume(pSFXGroup, GameEngine::mMixSFX * GameEngine::mUserSFXVolume * GameEngine::mSceneSFX);

    // The loopback device renders the real time of the frame.
    SoundDeviceAL::Update(std::clamp(Metrics::mActualFrameTime, 0.0f, 0.2f));
    Sound::UpdateSounds();

    // When an allocation failed since the last frame, every sound data that no channel plays is
    // closed. Clearing the flag afterwards means one failure forces only one such pass.
    int freed = SoundData::ManageMemory(sbOutOfMemory);
    sbOutOfMemory = false;
    return freed;
}

void SoundSystem::Mute(bool mute)
{
    if (sbStarted)
        SoundDeviceAL::SetGroupMute(SoundDeviceAL::kMasterGroup, mute);
}

void SoundSystem::Shutdown()
{
    if (!sbStarted)
        return;
    // Sound data outlive the device in the object cache: their device sounds go now.
    SoundData::ReleaseAllSounds();
    // A group that was never created keeps -1 and is skipped; each slot is reset to -1 for the
    // next start-up.
    for (int* group : {&pVoiceGroup, &pMusicGroup, &pAmbientGroup, &pSFXGroup}) {
        if (*group >= 0)
            SoundDeviceAL::ReleaseGroup(*group);
        *group = -1;
    }
    SoundDeviceAL::Close();
    SoundDeviceAL::SetMemoryCallbacks(SoundMemoryCallbacks());
    {
        CriticalSectionLock lock(&sgSoundHeapLock);
        // Nulled under the heap lock after the device is closed, so any allocation or free that
        // comes in late finds no heap and returns without touching the pool.
        sgSoundHeap = nullptr;
        sPoolInUse = 0;
    }
    MacHeap::Free(pSoundMem);
    pSoundMem = nullptr;
    sbStarted = false;
    // The locks are deleted last; because sbStarted is now false, the next Initialize creates them
    // again.
    DeleteCriticalSection(&sSoundFileCriticalSection);
    DeleteCriticalSection(&sgSoundHeapLock);
}
