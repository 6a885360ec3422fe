#pragma once
// The implementations behind an open sound data, one per kind of file: "aud" files (an engine
// header before Ogg Vorbis audio), "vox" files (an engine header before Speex packets, decoded
// here) and everything the sound device reads itself. The chosen one is built inside its sound
// data's own storage. Each holds at most one device sound; those that do sit in the loaded-sound
// list, least recently used first.

#include "Platforms/Linux/SoundDeviceAL.h"
#include "core/Flags.h"
#include "core/containers/LinkedListBase.h"
#include "core/text/String.h"

#include <speex/speex_bits.h>

class SoundData;
class AudioData;
class VoiceData;

class SoundDataImpl : public ListNode<SoundDataImpl, 0> {
public:
    SoundDataImpl() = default;
    virtual ~SoundDataImpl();
    SoundDataImpl(const SoundDataImpl&) = delete;
    SoundDataImpl& operator=(const SoundDataImpl&) = delete;

    virtual void Open(const String& name, const Flags& flags) = 0;
    // Seconds; 0 without a device sound.
    virtual float GetLength();

    // Attach (and list) and release (and unlist) the device sound.
    void SetFMODSound(SoundDeviceSound* sound);
    void ClearFMODSound();

    SoundData* mpOwner = nullptr;
    bool mbStream = false;
    SoundDeviceSound* mpSound = nullptr;

protected:
    // Creates the device sound with the mode and settings, as a stream or a sample; on success
    // attaches it with the loop count. Returns the device's result.
    int CreateDeviceSound(const String& name, bool stream, unsigned mode, const SoundCreateInfo& info, float length);
};

// Files the sound device reads itself (wav, aif, ogg, flac, mp3, mod, mid; wma and wmv give no sound).
class SoundDataDeviceImpl : public SoundDataImpl {
public:
    void Open(const String& name, const Flags& flags) override;
};

// "aud": an AudioData header, then Ogg Vorbis audio from the header's data offset on.
class SoundDataAudImpl : public SoundDataImpl {
public:
    ~SoundDataAudImpl() override;
    void Open(const String& name, const Flags& flags) override;
    static void Initialize();
    static void Shutdown();

    AudioData* mpHeader = nullptr;
};

// "vox": a VoiceData header, then Speex packets decoded on demand into 16-bit PCM.
class SoundDataVoxImpl : public SoundDataImpl {
public:
    ~SoundDataVoxImpl() override;
    void Open(const String& name, const Flags& flags) override;
    float GetLength() override;
    static void Initialize();
    static void Shutdown();

    VoiceData* mpVoiceData = nullptr;
    SpeexBits mBits = {};
    bool mbBitsReady = false;
    void* mpDecoder = nullptr;
    int mLastDecodedPacket = -1;
    unsigned mReadPosition = 0;

    static SoundDataVoxImpl* spVoxStreamGettingCreated;
};
