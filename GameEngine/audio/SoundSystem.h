#pragma once
// The sound system: the static service that owns all sound output. It opens the sound device
// (Platforms/Linux/SoundDeviceAL.h) on a memory pool of its own (15 MiB under a TLSF heap), routes
// the device's file reads through the engine's file system, makes the four channel groups under
// the master group, and once a frame applies the scene reverb and the group volumes, updates the
// device and the playing sounds, and has sound data give memory back under pressure.
//
// Main thread, but for the memory and file callbacks, which the device may call from its feeder
// thread: each takes its own lock.

#include "Platforms/Linux/SoundDeviceAL.h"
#include "core/thread/CriticalSection.h"

#include <cstddef>

class SoundSystem {
public:
    // Voice data longer than this is streamed.
    static constexpr float kStreamIfLongerThan = 0.5f;
    static constexpr unsigned kPoolSize = 0xF00000;

    // Opens the device once (the default one, else the loopback device); a second call does
    // nothing. True unless no device opens at all.
    static bool Initialize();
    // The frame's step; answers the bytes memory management gave back.
    static int Update();
    // Mutes or unmutes the master group; nothing before start-up.
    static void Mute(bool mute);
    // Releases the groups, the device and the pool.
    static void Shutdown();
    static int GetMemPoolManageMemorySize() { return 0xC00000; }
    static bool IsStarted() { return sbStarted; }

    // Settings of the device for the next Initialize (the shell's capture file; tests' loopback).
    static SoundDeviceConfig smDeviceConfig;

    // The pool behind the device's memory.
    static void* SoundAlloc(size_t bytes);
    static void* SoundRealloc(void* block, size_t bytes);
    static void SoundFree(void* block);
    // Bytes of the pool in use (its bookkeeping included).
    static size_t GetPoolBytesInUse();

    // The device's file access through the engine's file system.
    static int SoundFileOpen(const char* name, unsigned* fileSize, void** handle, void** userData);
    static int SoundFileClose(void* handle, void* userData);
    static int SoundFileRead(void* handle, void* buffer, unsigned bytes, unsigned* bytesRead, void* userData);
    static int SoundFileSeek(void* handle, unsigned position, void* userData);

    static void* pSoundMem;
    static void* sgSoundHeap;
    static CRITICAL_SECTION sgSoundHeapLock;
    static bool sbOutOfMemory;
    static bool sbStarted;
    static int pVoiceGroup, pMusicGroup, pAmbientGroup, pSFXGroup;
    static CRITICAL_SECTION sSoundFileCriticalSection;
};
