#pragma once
// The sound device: the small sound library the audio folder plays through, on OpenAL Soft.
//
// It opens the default output device, else OpenAL Soft's loopback device, which renders only when
// asked (each Update renders the time it is given and discards it or appends it to a WAV file;
// tests render themselves and read the samples back). It decodes sounds through the caller's file
// callbacks: whole into one OpenAL buffer ("samples"), or piece by piece into a queue of buffers
// kept half a second ahead ("streams"; a feeder thread refills them on a real device, Update does
// on the loopback device, so that its output does not depend on timing).
//
// A channel is one playing of a sound, named by a handle that goes stale when the channel ends.
// Its gain is channel volume x group volume x master volume; groups sit under the master group.
// At most kSourceCount channels hold an OpenAL source; when a channel asks for one and none is
// free, Update gives the sources to the most audible channels and the others turn virtual. The
// end and virtual callbacks are called from Update on the calling thread, never from inside the
// library. Each channel also sends into one reverb slot holding the scene's preset, with the gain
// 10^(room level / 2000) (room level in millibels, 0 full, -10000 none).
//
// Memory: sounds, decoders and stream chunks come from the caller's memory callbacks; the figure
// is the bytes held there plus the PCM bytes uploaded to OpenAL buffers plus what the streams'
// decoders keep on their libraries' own heaps (a module, a MIDI song and its bank: SoundDecoder.h).
// libsndfile keeps its own small state on malloc, as does the loopback device's render buffer.
//
// Results are ints: kSoundOK or one of the kSoundErr values below. Every call is thread safe.

#include <cstddef>
#include <cstdint>

enum SoundResult {
    kSoundOK = 0,
    kSoundErrChannelStolen = 11,
    kSoundErrFileEOF = 22,
    kSoundErrFileNotFound = 23,
    kSoundErrFormat = 25,
    kSoundErrInvalidHandle = 36,
    kSoundErrInvalidParam = 37,
    kSoundErrMemory = 43,
    kSoundErrNotReady = 46,
};

// File access of the decoders. The handle is the opener's; positions are absolute bytes.
struct SoundFileCallbacks {
    int (*mpOpen)(const char* name, unsigned* fileSize, void** handle, void** userData) = nullptr;
    int (*mpClose)(void* handle, void* userData) = nullptr;
    int (*mpRead)(void* handle, void* buffer, unsigned bytes, unsigned* bytesRead, void* userData) = nullptr;
    int (*mpSeek)(void* handle, unsigned position, void* userData) = nullptr;
};

// Memory of the layer. Realloc answers null on failure and leaves the old block as it was.
struct SoundMemoryCallbacks {
    void* (*mpAlloc)(size_t bytes) = nullptr;
    void* (*mpRealloc)(void* block, size_t bytes) = nullptr;
    void (*mpFree)(void* block) = nullptr;
};

// The reverb of the scene: the fields of OpenAL Soft's EFX reverb presets, in their order, so
// that a preset of AL/efx-presets.h initialises one. A gain of 0 is no reverb at all.
struct SoundReverbProperties {
    float mDensity;
    float mDiffusion;
    float mGain;
    float mGainHF;
    float mGainLF;
    float mDecayTime;
    float mDecayHFRatio;
    float mDecayLFRatio;
    float mReflectionsGain;
    float mReflectionsDelay;
    float mReflectionsPan[3];
    float mLateReverbGain;
    float mLateReverbDelay;
    float mLateReverbPan[3];
    float mEchoTime;
    float mEchoDepth;
    float mModulationTime;
    float mModulationDepth;
    float mAirAbsorptionGainHF;
    float mHFReference;
    float mLFReference;
    float mRoomRolloffFactor;
    int mDecayHFLimit;
};

struct SoundDeviceConfig {
    // Skip the default device and open the loopback device.
    bool mbForceLoopback = false;
    // The loopback device's format: 1 (mono) or 2 channels, 32-bit float or 16-bit samples.
    int mLoopbackRate = 44100;
    int mLoopbackChannels = 2;
    bool mbLoopbackFloat = true;
    // Whether Update renders the loopback device (false: the caller renders with RenderLoopback).
    bool mbLoopbackRenderInUpdate = true;
    // Where Update appends the loopback device's output (16-bit PCM WAV, written through a temporary
    // beside it that Close renames over it); null: discarded.
    const char* mpCapturePath = nullptr;
};

// Creation modes (or-ed).
const unsigned kSoundModeStream = 0x1;    // decode piece by piece while playing
const unsigned kSoundModeRawPCM16 = 0x2;  // the file is headerless 16-bit PCM (channels and rate given)

// Creation settings beside the name.
struct SoundCreateInfo {
    unsigned mFileOffset = 0;                             // the sound's bytes start here in the file
    int mChannels = 0;                                    // raw PCM only
    int mDefaultFrequency = 0;                            // raw PCM only
    const SoundFileCallbacks* mpFileCallbacks = nullptr;  // this sound's own; null: the device's
    const char* mpBankName = nullptr;                     // MIDI: the instrument bank, read as the file is
};

class SoundDeviceSound;
typedef uint32_t SoundChannelHandle;  // 0: none

// Channel callback types: 0 the channel ended by itself, 1 the channel became virtual (command 1).
typedef int (*SoundChannelCallback)(SoundChannelHandle channel, int type, int command1, int command2);

class SoundDeviceAL {
public:
    static constexpr int kSourceCount = 24;
    static constexpr int kMasterGroup = 0;
    static constexpr int kMaxGroups = 8;

    static void SetMemoryCallbacks(const SoundMemoryCallbacks& callbacks);
    static void SetFileCallbacks(const SoundFileCallbacks& callbacks);

    // Opens the default device, else the loopback device. False when neither opens.
    static bool Open(const SoundDeviceConfig& config);
    // Stops every channel, releases every sound and closes the device (a capture file is finished).
    static void Close();
    static bool IsOpen();
    static bool IsLoopback();
    static int GetOutputRate();
    // Whether the capture file of the last device opened could not be written (a line said why).
    static bool CaptureFailed();

    // Delivers the channels' end and virtual callbacks, gives out the sources, refills streams,
    // and on the loopback device renders `seconds` of output when the configuration says so.
    static void Update(float seconds);
    // Renders frames of output of the loopback device into out (its configured format). False
    // when no loopback device is open.
    static bool RenderLoopback(void* out, int frames);

    // Sounds.
    static int CreateSound(const char* name, unsigned mode, const SoundCreateInfo* info, SoundDeviceSound** sound);
    static int ReleaseSound(SoundDeviceSound* sound);
    static int GetSoundLength(SoundDeviceSound* sound, unsigned* milliseconds);
    static int GetSoundDefaults(SoundDeviceSound* sound, float* frequency);
    // The loop count of new channels of the sound: -1 forever, 0 once.
    static int SetSoundLoopCount(SoundDeviceSound* sound, int loopCount);
    static bool IsStream(SoundDeviceSound* sound);

    // Groups: the master group is kMasterGroup; created groups sit under it.
    static int CreateGroup(const char* name, int* group);
    static int ReleaseGroup(int group);
    static int SetGroupVolume(int group, float volume);
    static int GetGroupVolume(int group, float* volume);
    static int SetGroupMute(int group, bool mute);

    // Channels. A new channel plays in the master group with volume 1 and the sound's loop count.
    static int PlaySound(SoundDeviceSound* sound, bool paused, SoundChannelHandle* channel);
    static int IsPlaying(SoundChannelHandle channel, bool* playing);
    static int Stop(SoundChannelHandle channel);
    static int SetPaused(SoundChannelHandle channel, bool paused);
    static int SetVolume(SoundChannelHandle channel, float volume);
    static int GetVolume(SoundChannelHandle channel, float* volume);
    static int SetFrequency(SoundChannelHandle channel, float frequency);
    static int SetPosition(SoundChannelHandle channel, unsigned milliseconds);
    static int GetPosition(SoundChannelHandle channel, unsigned* milliseconds);
    static int GetCurrentSound(SoundChannelHandle channel, SoundDeviceSound** sound);
    static int SetChannelGroup(SoundChannelHandle channel, int group);
    static int SetLoopCount(SoundChannelHandle channel, int loopCount);
    static int SetReverbRoomLevel(SoundChannelHandle channel, int roomLevel);
    static int SetUserData(SoundChannelHandle channel, void* userData);
    static int GetUserData(SoundChannelHandle channel, void** userData);
    static int SetCallback(SoundChannelHandle channel, SoundChannelCallback callback);
    // Whether the channel holds an OpenAL source now (false for virtual and pending channels).
    static bool HasSource(SoundChannelHandle channel);

    // The scene's reverb, applied to the one reverb slot.
    static int SetReverbProperties(const SoundReverbProperties& properties);

    // The layer's memory: bytes held from the memory callbacks plus PCM bytes in OpenAL buffers.
    static int GetMemoryStats(int* current, int* maximum);
    // The PCM bytes in OpenAL buffers alone.
    static int GetPCMBytes();
    // What the streams' decoders keep outside the memory callbacks.
    static int GetDecoderBytes();
};
