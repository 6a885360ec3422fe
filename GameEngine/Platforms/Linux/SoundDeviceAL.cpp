/*
 * Plays sounds through OpenAL, either as a whole sample uploaded to one buffer or as a stream
 * decoded chunk by chunk into a few rotating buffers. Playback runs on channels addressed by
 * generation-tagged handles, and a fixed pool of OpenAL sources is shared among them by
 * audibility, with group volumes and an EAX reverb send applied per source. All state is
 * file-level statics behind one recursive mutex, and Open must succeed before anything else does
 * work. Update collects ended channels, hands out sources, renders loopback output into an
 * optional WAV capture, and then runs callbacks outside the lock before freeing ended channels. A
 * feeder thread refills streams every 20 ms on a real device, while loopback refills inside
 * RenderLoopback.
 */
#include "Platforms/Linux/SoundDeviceAL.h"

#include "Platforms/Linux/SoundDecoder.h"
#include "core/debug/ConsoleBase.h"
#include "resources/files/ReplacementFile.h"

#define AL_ALEXT_PROTOTYPES
#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>
#include <AL/efx.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <string>
#include <thread>
#include <vector>

namespace {

// A stream keeps kStreamBuffers buffers of kStreamChunkSeconds queued: half a second ahead.
const int kStreamBuffers = 4;
const float kStreamChunkSeconds = 0.125f;
// Channel slots. A handle keeps index + 1 in its low 16 bits, so this must stay below 65536.
const int kMaxChannels = 1024;
// Bytes MemAlloc puts before each block to hold the block's total size. Keeping it at 16 keeps the
// returned pointer's offset a multiple of 16.
const size_t kBlockHeader = 16;

}  // namespace

// A loaded sound: either a sample fully uploaded to mBuffer, or a stream that owns a decoder.
// CreateSound builds it and ReleaseSound frees it.
class SoundDeviceSound {
public:
    bool mbStream = false;
    int mChannels = 1;
    int mRate = 44100;
    // Length in frames. For samples it is trimmed to what the decoder actually gave.
    int64_t mFrames = 0;
    // Copied into each channel at PlaySound, so a change only affects channels played afterwards.
    int mLoopCount = 0;
    ALuint mBuffer = 0;                 // samples: the whole sound
    int mPCMBytes = 0;                  // bytes uploaded to mBuffer
    SoundDecoder* mpDecoder = nullptr;  // streams: the one decoder, used by one channel at a time
};

namespace {

// One playback slot. It is live while mbUsed is set, and ReleaseChannel resets it to defaults with
// the next generation so older handles stop matching.
struct Channel {
    // Never 0: ReleaseChannel skips 0 when the count wraps.
    uint16_t mGeneration = 1;
    bool mbUsed = false;
    SoundDeviceSound* mpSound = nullptr;
    int mGroup = SoundDeviceAL::kMasterGroup;
    float mVolume = 1.0f;
    float mFrequency = 0.0f;
    bool mbPaused = false;
    // Non-zero loops. Streams count a positive value down at each wrap, while a negative value
    // never runs out.
    int mLoopCount = 0;
    void* mpUserData = nullptr;
    SoundChannelCallback mpCallback = nullptr;
    int mSource = -1;        // index into the sources, -1 without
    bool mbPending = false;  // waits for a source
    bool mbVirtual = false;  // lost its source: silent until stopped
    bool mbStarted = false;  // the source has been played
    bool mbEnded = false;    // ended by itself; freed after its callback
    // Reverb send in hundredths of a decibel, clamped to -10000..0 by SetReverbRoomLevel.
    int mRoomLevel = 0;
    int64_t mPosition = 0;  // frame where the source starts (samples) or the first queued buffer starts (streams)
    // Frames held by each queued stream buffer, oldest first, parallel to mQueuedIds.
    int mQueuedFrames[kStreamBuffers] = {};
    ALuint mQueuedIds[kStreamBuffers] = {};
    int mQueuedCount = 0;
    int64_t mDecodeFrame = 0;  // streams: next frame to decode
    bool mbStreamEnd = false;  // streams: nothing more to queue
};

struct Group {
    bool mbUsed = false;
    float mVolume = 1.0f;
    bool mbMute = false;
};

// A callback to run after the lock is dropped. mType is 0 when the channel ended and 1 when it
// turned virtual.
struct ChannelEvent {
    SoundChannelHandle mHandle;
    SoundChannelCallback mpCallback;
    int mType;
};

// Recursive because public methods call each other while holding it (Update calls RenderLoopback),
// and the feeder takes it from its own thread.
std::recursive_mutex sLock;
SoundMemoryCallbacks sMemory;
SoundFileCallbacks sFiles;
SoundDeviceConfig sConfig;
std::string sCapturePath;
bool sbCaptureFailed = false;
ALCdevice* spDevice = nullptr;
ALCcontext* spContext = nullptr;
bool sbLoopback = false;
int sOutputRate = 0;
// Sources, their send filters and their stream buffers, all indexed by source. Each source owns
// kStreamBuffers buffers, used only by the stream channel that holds that source.
ALuint sSources[SoundDeviceAL::kSourceCount] = {};
ALuint sFilters[SoundDeviceAL::kSourceCount] = {};
ALuint sStreamBuffers[SoundDeviceAL::kSourceCount][kStreamBuffers] = {};
// Index of the channel holding each source, or -1. Open sets every entry to -1.
int sSourceOwner[SoundDeviceAL::kSourceCount];
ALuint sSlot = 0;
ALuint sEffect = 0;
bool sbHaveEfx = false;
SoundReverbProperties sReverb = {};
bool sbReverbSet = false;
Channel sChannels[kMaxChannels];
Group sGroups[SoundDeviceAL::kMaxGroups];
// Bytes held through MemAlloc, including the headers.
int64_t sHeldBytes = 0;
int64_t sPCMBytes = 0;
int64_t sDecoderBytes = 0;  // what the streams' decoders keep on their libraries' own heaps
// Peak of the three byte counts, updated by NoteBytes after each growth.
int64_t sMaxBytes = 0;
// Fractional frames left over from earlier Updates, so rendering at uneven frame times does not
// drift.
double sRenderCarry = 0.0;
ReplacementFile* spCaptureFile = nullptr;  // the capture's temporary, renamed over its file at Close
FILE* spCapture = nullptr;                 // a stream on a copy of the temporary's descriptor
uint32_t sCaptureBytes = 0;
std::vector<char> sRenderScratch;
std::thread sFeeder;
std::atomic<bool> sbFeederStop{false};
std::condition_variable_any sFeederWake;

// --- memory ---

void NoteBytes() { sMaxBytes = std::max(sMaxBytes, sHeldBytes + sPCMBytes + sDecoderBytes); }

// Allocates bytes plus the header through the user allocator when one is set, and stores the total
// in front. For example, 100 bytes allocates a 116-byte block, adds 116 to sHeldBytes and returns
// block + 16.
void* MemAlloc(size_t bytes)
{
    size_t total = bytes + kBlockHeader;
    void* block = sMemory.mpAlloc ? sMemory.mpAlloc(total) : std::malloc(total);
    if (!block)
        return nullptr;
    *static_cast<size_t*>(block) = total;
    sHeldBytes += int64_t(total);
    NoteBytes();
    return static_cast<char*>(block) + kBlockHeader;
}

// Takes only pointers from MemAlloc: it steps back over the header to read the size it subtracts,
// then frees through the same allocator choice.
void MemFree(void* data)
{
    if (!data)
        return;
    void* block = static_cast<char*>(data) - kBlockHeader;
    sHeldBytes -= int64_t(*static_cast<size_t*>(block));
    if (sMemory.mpFree)
        sMemory.mpFree(block);
    else
        std::free(block);
}

// Constructs T in place in MemAlloc memory. Returns null when the allocation fails.
template <class T>
T* MemNew()
{
    void* p = MemAlloc(sizeof(T));
    return p ? new (p) T() : nullptr;
}

// Runs the destructor and returns the memory through MemFree. Null is ignored.
template <class T>
void MemDelete(T* p)
{
    if (!p)
        return;
    p->~T();
    MemFree(p);
}

// --- channels ---

SoundChannelHandle MakeHandle(int index)
{
    // Generation in the high 16 bits, index + 1 in the low. For example, index 5 at generation 3
    // gives 0x00030006. The low half is never 0, so a handle of 0 never names a channel.
    return (uint32_t(sChannels[index].mGeneration) << 16) | uint32_t(index + 1);
}

// Reverses MakeHandle. A handle of 0 gives index -1, and a handle whose generation no longer
// matches, because its channel was released and reused, is rejected.
Channel* FindChannel(SoundChannelHandle handle)
{
    int index = int(handle & 0xFFFF) - 1;
    if (index < 0 || index >= kMaxChannels)
        return nullptr;
    Channel& channel = sChannels[index];
    if (!channel.mbUsed || channel.mGeneration != uint16_t(handle >> 16))
        return nullptr;
    return &channel;
}

// Master gain times the channel's own group gain, where a mute counts as 0. For example, master
// 0.5 and group 0.8 give 0.4.
float GroupGain(int group)
{
    const Group& master = sGroups[SoundDeviceAL::kMasterGroup];
    float gain = master.mbMute ? 0.0f : master.mVolume;
    if (group != SoundDeviceAL::kMasterGroup) {
        const Group& own = sGroups[group];
        gain *= own.mbMute ? 0.0f : own.mVolume;
    }
    return gain;
}

float Audibility(const Channel& channel) { return channel.mVolume * GroupGain(channel.mGroup); }

// Without a source only the channel's state counts; AttachSource applies it later. The gain is
// clamped to 1 even though the volumes themselves may go higher.
void ApplyGain(Channel& channel)
{
    if (channel.mSource >= 0)
        alSourcef(sSources[channel.mSource], AL_GAIN, std::clamp(Audibility(channel), 0.0f, 1.0f));
}

// Pitch is the channel frequency over the sound's rate. For example, 22050 Hz on a 44100 Hz sound
// plays at 0.5.
void ApplyPitch(Channel& channel)
{
    if (channel.mSource < 0 || !channel.mpSound)
        return;
    float pitch = channel.mFrequency / float(channel.mpSound->mRate);
    // OpenAL takes no pitch of 0; a stopped frequency plays as slowly as it can.
    alSourcef(sSources[channel.mSource], AL_PITCH, std::clamp(pitch, 1.0f / 1024.0f, 255.0f));
}

// Turns the room level into a send gain of 10^(level/2000): -2000 gives 0.1, and -10000 or below
// gives 0. The per-source lowpass keeps full high frequencies, so it only scales the send level.
void ApplySend(Channel& channel)
{
    if (channel.mSource < 0 || !sbHaveEfx)
        return;
    float gain = channel.mRoomLevel <= -10000 ? 0.0f : std::pow(10.0f, float(channel.mRoomLevel) / 2000.0f);
    ALuint filter = sFilters[channel.mSource];
    alFilterf(filter, AL_LOWPASS_GAIN, std::clamp(gain, 0.0f, 1.0f));
    alFilterf(filter, AL_LOWPASS_GAINHF, 1.0f);
    alSource3i(sSources[channel.mSource], AL_AUXILIARY_SEND_FILTER, ALint(sSlot), 0, ALint(filter));
}

// Frames of the sound's own rate the stream decodes into one buffer.
int ChunkFrames(const SoundDeviceSound& sound) { return std::max(256, int(float(sound.mRate) * kStreamChunkSeconds)); }

// Decodes one chunk of a stream into the given buffer; wraps at the end when looping. Returns the
// frames queued (0: the stream has ended).
int FillStreamBuffer(Channel& channel, ALuint buffer)
{
    SoundDeviceSound& sound = *channel.mpSound;
    // For example, a 44100 Hz stereo stream takes 5512 frames per chunk, or 22048 bytes.
    int frames = ChunkFrames(sound);
    size_t bytes = size_t(frames) * size_t(sound.mChannels) * 2;
    int16_t* pcm = static_cast<int16_t*>(MemAlloc(bytes));
    // A failed allocation returns 0 without marking the end, so a later refill tries again.
    if (!pcm)
        return 0;
    int got = 0;
    bool ended = false;
    bool progress = true;  // frames came since the last wrap: a sound that gives none stops
    while (got < frames) {
        // The decoder is shared by whichever channel last played this sound, so it seeks only when
        // it is not already at this channel's next frame.
        if (sound.mpDecoder->Tell() != channel.mDecodeFrame)
            sound.mpDecoder->Seek(channel.mDecodeFrame);
        int n = int(sound.mpDecoder->Read(pcm + size_t(got) * size_t(sound.mChannels), frames - got));
        got += n;
        channel.mDecodeFrame += n;
        if (n > 0) {
            progress = true;
            continue;
        }
        // A read of 0 wraps to frame 0 while loops remain, but only if the pass since the last
        // wrap gave frames. A sound that yields nothing therefore ends instead of spinning here.
        if (channel.mLoopCount != 0 && progress) {
            progress = false;
            channel.mDecodeFrame = 0;
            if (channel.mLoopCount > 0)
                channel.mLoopCount--;
            continue;
        }
        ended = true;
        break;
    }
    // An empty chunk is not queued. Callers never ask for more than kStreamBuffers queued entries.
    if (got > 0) {
        alBufferData(buffer, sound.mChannels == 2 ? AL_FORMAT_STEREO16 : AL_FORMAT_MONO16, pcm,
                     ALsizei(size_t(got) * size_t(sound.mChannels) * 2), sound.mRate);
        alSourceQueueBuffers(sSources[channel.mSource], 1, &buffer);
        channel.mQueuedIds[channel.mQueuedCount] = buffer;
        channel.mQueuedFrames[channel.mQueuedCount++] = got;
    }
    MemFree(pcm);
    if (ended)
        channel.mbStreamEnd = true;
    return got;
}

// Takes the processed buffers off a streaming channel's source and queues fresh ones.
void RefillStream(Channel& channel)
{
    // Samples and channels without a source have nothing to refill.
    if (channel.mSource < 0 || !channel.mpSound || !channel.mpSound->mbStream)
        return;
    ALuint source = sSources[channel.mSource];
    ALint processed = 0;
    alGetSourcei(source, AL_BUFFERS_PROCESSED, &processed);
    // Each processed buffer moves mPosition past its frames, so mPosition stays the start of the
    // first buffer still queued, which is where AL_SAMPLE_OFFSET counts from.
    while (processed-- > 0 && channel.mQueuedCount > 0) {
        ALuint buffer = 0;
        alSourceUnqueueBuffers(source, 1, &buffer);
        channel.mPosition += channel.mQueuedFrames[0];
        // Shifts the oldest entry out of both parallel arrays.
        std::memmove(channel.mQueuedFrames, channel.mQueuedFrames + 1, sizeof(int) * (kStreamBuffers - 1));
        std::memmove(channel.mQueuedIds, channel.mQueuedIds + 1, sizeof(ALuint) * (kStreamBuffers - 1));
        channel.mQueuedCount--;
    }
    // Every buffer not queued is filled, in the order of the source's own buffers.
    for (int i = 0; i < kStreamBuffers && !channel.mbStreamEnd && channel.mQueuedCount < kStreamBuffers; ++i) {
        ALuint buffer = sStreamBuffers[channel.mSource][i];
        if (std::find(channel.mQueuedIds, channel.mQueuedIds + channel.mQueuedCount, buffer) ==
            channel.mQueuedIds + channel.mQueuedCount)
            FillStreamBuffer(channel, buffer);
    }
    // A source that ran dry before its refill plays on from what is queued now.
    ALint state = 0;
    alGetSourcei(source, AL_SOURCE_STATE, &state);
    if (state == AL_STOPPED && channel.mbStarted && !channel.mbPaused && channel.mQueuedCount > 0)
        alSourcePlay(source);
}

// Queues a stream from channel.mPosition on the channel's (empty) source.
void StartStream(Channel& channel)
{
    // Callers clear the source's buffers first (AL_BUFFER 0). Decoding restarts at mPosition and
    // fills buffers until all are queued or the stream ends.
    channel.mQueuedCount = 0;
    channel.mbStreamEnd = false;
    channel.mDecodeFrame = channel.mPosition;
    for (int i = 0; i < kStreamBuffers && !channel.mbStreamEnd; ++i)
        FillStreamBuffer(channel, sStreamBuffers[channel.mSource][i]);
}

// mPosition plus the source's sample offset, wrapped by the sound's length so a looping sample
// reports a frame inside the sound. For example, mPosition 11024 with offset 300 gives 11324.
int64_t CurrentFrame(const Channel& channel)
{
    int64_t frame = channel.mPosition;
    if (channel.mSource >= 0) {
        ALint offset = 0;
        alGetSourcei(sSources[channel.mSource], AL_SAMPLE_OFFSET, &offset);
        frame += offset;
    }
    int64_t length = channel.mpSound ? channel.mpSound->mFrames : 0;
    if (length > 0)
        frame %= length;
    return frame;
}

// Puts a source under a channel and sets it up from the channel's state.
void AttachSource(Channel& channel, int source)
{
    // The channel's index comes from its place in sChannels.
    int index = int(&channel - sChannels);
    sSourceOwner[source] = index;
    channel.mSource = source;
    channel.mbPending = false;
    ALuint id = sSources[source];
    // Clears whatever the source held before, so a queue or buffer from its last owner is gone.
    alSourcei(id, AL_BUFFER, 0);
    if (channel.mpSound->mbStream) {
        alSourcei(id, AL_LOOPING, AL_FALSE);
        StartStream(channel);
    } else {
        alSourcei(id, AL_BUFFER, ALint(channel.mpSound->mBuffer));
        alSourcei(id, AL_LOOPING, channel.mLoopCount != 0 ? AL_TRUE : AL_FALSE);
        // A sample starts at the saved frame, and mPosition drops to 0 because the source's offset
        // now carries the position.
        alSourcei(id, AL_SAMPLE_OFFSET, ALint(channel.mPosition));
        channel.mPosition = 0;
    }
    ApplyGain(channel);
    ApplyPitch(channel);
    ApplySend(channel);
    // A paused channel gets its source but stays unstarted, so CollectEnds leaves it alone until
    // SetPaused plays it.
    if (!channel.mbPaused) {
        alSourcePlay(id);
        channel.mbStarted = true;
    }
}

// Takes the source from a channel; the channel keeps its position.
void DetachSource(Channel& channel)
{
    // An ended channel's position is left as is. Otherwise the live frame is saved so a later
    // AttachSource resumes from there.
    if (channel.mSource < 0)
        return;
    if (!channel.mbEnded)
        channel.mPosition = CurrentFrame(channel);
    ALuint id = sSources[channel.mSource];
    alSourceStop(id);
    alSourcei(id, AL_BUFFER, 0);
    sSourceOwner[channel.mSource] = -1;
    channel.mSource = -1;
    channel.mQueuedCount = 0;
}

// Lowest free source index, or -1 when all are held.
int FreeSource()
{
    for (int i = 0; i < SoundDeviceAL::kSourceCount; ++i) {
        if (sSourceOwner[i] < 0)
            return i;
    }
    return -1;
}

// Stops and frees the source, then resets the slot. The generation wraps from 65535 to 1, skipping
// 0.
void ReleaseChannel(Channel& channel)
{
    DetachSource(channel);
    uint16_t generation = uint16_t(channel.mGeneration + 1);
    channel = Channel();
    channel.mGeneration = generation ? generation : 1;
}

// Gives the sources to the most audible channels that want one; the others turn virtual.
void AssignSources(std::vector<ChannelEvent>& events)
{
    // Only runs when some live channel waits for a source. Otherwise holders keep theirs
    // unchanged.
    bool anyPending = false;
    for (const Channel& channel : sChannels)
        anyPending |= channel.mbUsed && channel.mbPending;
    if (!anyPending)
        return;
    std::vector<int> order;
    for (int i = 0; i < kMaxChannels; ++i) {
        const Channel& channel = sChannels[i];
        // Candidates are channels holding or wanting a source. Ended and virtual ones never return
        // here, so a virtual channel stays silent until it is stopped.
        if (channel.mbUsed && !channel.mbEnded && !channel.mbVirtual && (channel.mbPending || channel.mSource >= 0))
            order.push_back(i);
    }
    // Loudest first; among equals, those already holding a source keep it, then the oldest.
    std::stable_sort(order.begin(), order.end(), [](int a, int b) {
        float ga = Audibility(sChannels[a]);
        float gb = Audibility(sChannels[b]);
        if (ga != gb)
            return ga > gb;
        return (sChannels[a].mSource >= 0) > (sChannels[b].mSource >= 0);
    });
    // Every candidate ranked past the number of sources loses its source and turns virtual, and
    // gets a type 1 event when it has a callback.
    for (size_t rank = SoundDeviceAL::kSourceCount; rank < order.size(); ++rank) {
        Channel& channel = sChannels[order[rank]];
        DetachSource(channel);
        channel.mbPending = false;
        channel.mbVirtual = true;
        if (channel.mpCallback)
            events.push_back({MakeHandle(order[rank]), channel.mpCallback, 1});
    }
    // Pending channels in the top ranks take the sources freed above, lowest index first.
    for (size_t rank = 0; rank < order.size() && rank < size_t(SoundDeviceAL::kSourceCount); ++rank) {
        Channel& channel = sChannels[order[rank]];
        if (channel.mbPending) {
            int source = FreeSource();
            if (source >= 0)
                AttachSource(channel, source);
        }
    }
}

// Marks the channels whose sources have played out as ended.
void CollectEnds(std::vector<ChannelEvent>& events)
{
    // Unstarted, paused, sourceless and already ended channels are skipped. A stream is refilled
    // first, and a stream is checked for stopping only once its last chunk is queued, so a source
    // that merely ran dry is not taken for an end.
    for (int i = 0; i < kMaxChannels; ++i) {
        Channel& channel = sChannels[i];
        if (!channel.mbUsed || channel.mSource < 0 || !channel.mbStarted || channel.mbPaused || channel.mbEnded)
            continue;
        if (channel.mpSound->mbStream) {
            RefillStream(channel);
            if (!channel.mbStreamEnd)
                continue;
        }
        ALint state = 0;
        alGetSourcei(sSources[channel.mSource], AL_SOURCE_STATE, &state);
        if (state != AL_STOPPED)
            continue;
        channel.mbEnded = true;
        DetachSource(channel);
        // The event is queued even without a callback, because Deliver frees the ended channel
        // only through its event.
        events.push_back({MakeHandle(i), channel.mpCallback, 0});
    }
}

void RefillAllStreams()
{
    for (Channel& channel : sChannels) {
        if (channel.mbUsed && !channel.mbEnded && channel.mSource >= 0 && channel.mpSound->mbStream)
            RefillStream(channel);
    }
}

// Holds sLock while refilling. wait_for releases it while sleeping, for up to 20 ms or until Close
// notifies.
void FeederLoop()
{
    std::unique_lock<std::recursive_mutex> lock(sLock);
    while (!sbFeederStop) {
        RefillAllStreams();
        sFeederWake.wait_for(lock, std::chrono::milliseconds(20));
    }
}

// --- capture ---

void PutLE(unsigned char* at, uint32_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        at[i] = (unsigned char)(value >> (8 * i));
}

// A 16-bit PCM header with the given data size. For stereo at 48000 Hz the byte rate is 192000 and
// the block align is 4. Open writes it with 0 and Close rewrites it with the final count; the seek
// to the end lets appends carry on after it.
void WriteWavHeader(FILE* file, uint32_t dataBytes)
{
    unsigned char header[44] = {'R', 'I', 'F', 'F', 0, 0, 0,  0, 'W', 'A', 'V', 'E', 'f', 'm',
                                't', ' ', 16,  0,   0, 0, 1,  0, 0,   0,   0,   0,   0,   0,
                                0,   0,   0,   0,   0, 0, 16, 0, 'd', 'a', 't', 'a'};
    int channels = sConfig.mLoopbackChannels;
    PutLE(header + 4, 36 + dataBytes, 4);
    PutLE(header + 22, uint32_t(channels), 2);
    PutLE(header + 24, uint32_t(sOutputRate), 4);
    PutLE(header + 28, uint32_t(sOutputRate * channels * 2), 4);
    PutLE(header + 32, uint32_t(channels * 2), 2);
    PutLE(header + 40, dataBytes, 4);
    std::fseek(file, 0, SEEK_SET);
    std::fwrite(header, 1, sizeof(header), file);
    std::fseek(file, 0, SEEK_END);
}

// A capture the caller asked for and cannot have: shown, and remembered for CaptureFailed.
void CaptureError(const char* step, const char* what)
{
    sbCaptureFailed = true;
    ConsoleBase::Log(0, nullptr) << "SoundDeviceAL::" << step << ": " << what << " the sound capture \""
                                 << sCapturePath.c_str() << "\": " << std::strerror(errno) << "\n";
}

// The capture is written through a temporary of its own beside its file (never through what lies
// at a name a link or a FIFO could be planted at), with a stream that can seek back to the header.
// Null, with errno, when it cannot be had.
FILE* OpenCapture()
{
    spCaptureFile = new ReplacementFile();
    FILE* file = nullptr;
    if (spCaptureFile->Open(String(sCapturePath.c_str())))
        file = spCaptureFile->OpenStream();
    else
        errno = spCaptureFile->GetErrorNumber();
    if (!file) {
        // errno is saved across the delete, which could change it.
        const int error = errno;
        delete spCaptureFile;
        spCaptureFile = nullptr;
        errno = error;
    }
    return file;
}

// Converts each rendered sample to 16-bit little-endian whatever the loopback format is. For
// example, a float 0.5 becomes lround(16383.5) = 16384, and out-of-range values clamp to ±32767.
void AppendCapture(const void* samples, int frames)
{
    if (!spCapture)
        return;
    int count = frames * sConfig.mLoopbackChannels;
    std::vector<unsigned char> bytes(size_t(count) * 2);
    for (int i = 0; i < count; ++i) {
        float value = sConfig.mbLoopbackFloat ? static_cast<const float*>(samples)[i]
                                              : float(static_cast<const int16_t*>(samples)[i]) / 32768.0f;
        long s = std::lround(std::clamp(value, -1.0f, 1.0f) * 32767.0f);
        PutLE(&bytes[size_t(i) * 2], uint32_t(int16_t(s)) & 0xFFFF, 2);
    }
    std::fwrite(bytes.data(), 1, bytes.size(), spCapture);
    // Counts the data bytes for the header Close writes.
    sCaptureBytes += uint32_t(bytes.size());
}

bool OpenContext(bool loopback)
{
    // Asks for more mono sources than the pool uses.
    int monoSources = SoundDeviceAL::kSourceCount + 8;
    if (loopback) {
        spDevice = alcLoopbackOpenDeviceSOFT(nullptr);
        if (!spDevice)
            return false;
        // The limiter and HRTF are off, so rendered output is the plain mix in the configured
        // channels, sample type and rate.
        ALCint attrs[] = {ALC_FORMAT_CHANNELS_SOFT,
                          sConfig.mLoopbackChannels == 1 ? ALC_MONO_SOFT : ALC_STEREO_SOFT,
                          ALC_FORMAT_TYPE_SOFT,
                          sConfig.mbLoopbackFloat ? ALC_FLOAT_SOFT : ALC_SHORT_SOFT,
                          ALC_FREQUENCY,
                          sConfig.mLoopbackRate,
                          ALC_OUTPUT_LIMITER_SOFT,
                          ALC_FALSE,
                          ALC_HRTF_SOFT,
                          ALC_FALSE,
                          ALC_MONO_SOURCES,
                          monoSources,
                          ALC_MAX_AUXILIARY_SENDS,
                          1,
                          0};
        spContext = alcCreateContext(spDevice, attrs);
    } else {
        spDevice = alcOpenDevice(nullptr);
        if (!spDevice)
            return false;
        ALCint attrs[] = {ALC_MONO_SOURCES, monoSources, ALC_MAX_AUXILIARY_SENDS, 1, 0};
        spContext = alcCreateContext(spDevice, attrs);
    }
    // On failure, both the device and the context are released and their pointers cleared, so the
    // other mode can be tried.
    if (!spContext || !alcMakeContextCurrent(spContext)) {
        if (spContext)
            alcDestroyContext(spContext);
        alcCloseDevice(spDevice);
        spContext = nullptr;
        spDevice = nullptr;
        return false;
    }
    sbLoopback = loopback;
    ALCint rate = 0;
    alcGetIntegerv(spDevice, ALC_FREQUENCY, 1, &rate);
    // Loopback reports the configured rate, and a real device reports whatever rate it chose.
    sOutputRate = loopback ? sConfig.mLoopbackRate : int(rate);
    return true;
}

// A gain of 0 or less detaches the effect, which silences the reverb. Otherwise every property is
// loaded and the effect is attached again, because a slot takes an effect's values only when the
// effect is attached.
void ApplyReverb()
{
    if (!sbHaveEfx)
        return;
    const SoundReverbProperties& r = sReverb;
    if (r.mGain <= 0.0f) {
        alAuxiliaryEffectSloti(sSlot, AL_EFFECTSLOT_EFFECT, AL_EFFECT_NULL);
        return;
    }
    alEffectf(sEffect, AL_EAXREVERB_DENSITY, r.mDensity);
    alEffectf(sEffect, AL_EAXREVERB_DIFFUSION, r.mDiffusion);
    alEffectf(sEffect, AL_EAXREVERB_GAIN, r.mGain);
    alEffectf(sEffect, AL_EAXREVERB_GAINHF, r.mGainHF);
    alEffectf(sEffect, AL_EAXREVERB_GAINLF, r.mGainLF);
    alEffectf(sEffect, AL_EAXREVERB_DECAY_TIME, r.mDecayTime);
    alEffectf(sEffect, AL_EAXREVERB_DECAY_HFRATIO, r.mDecayHFRatio);
    alEffectf(sEffect, AL_EAXREVERB_DECAY_LFRATIO, r.mDecayLFRatio);
    alEffectf(sEffect, AL_EAXREVERB_REFLECTIONS_GAIN, r.mReflectionsGain);
    alEffectf(sEffect, AL_EAXREVERB_REFLECTIONS_DELAY, r.mReflectionsDelay);
    alEffectfv(sEffect, AL_EAXREVERB_REFLECTIONS_PAN, r.mReflectionsPan);
    alEffectf(sEffect, AL_EAXREVERB_LATE_REVERB_GAIN, r.mLateReverbGain);
    alEffectf(sEffect, AL_EAXREVERB_LATE_REVERB_DELAY, r.mLateReverbDelay);
    alEffectfv(sEffect, AL_EAXREVERB_LATE_REVERB_PAN, r.mLateReverbPan);
    alEffectf(sEffect, AL_EAXREVERB_ECHO_TIME, r.mEchoTime);
    alEffectf(sEffect, AL_EAXREVERB_ECHO_DEPTH, r.mEchoDepth);
    alEffectf(sEffect, AL_EAXREVERB_MODULATION_TIME, r.mModulationTime);
    alEffectf(sEffect, AL_EAXREVERB_MODULATION_DEPTH, r.mModulationDepth);
    alEffectf(sEffect, AL_EAXREVERB_AIR_ABSORPTION_GAINHF, r.mAirAbsorptionGainHF);
    alEffectf(sEffect, AL_EAXREVERB_HFREFERENCE, r.mHFReference);
    alEffectf(sEffect, AL_EAXREVERB_LFREFERENCE, r.mLFReference);
    alEffectf(sEffect, AL_EAXREVERB_ROOM_ROLLOFF_FACTOR, r.mRoomRolloffFactor);
    alEffecti(sEffect, AL_EAXREVERB_DECAY_HFLIMIT, r.mDecayHFLimit);
    alAuxiliaryEffectSloti(sSlot, AL_EFFECTSLOT_EFFECT, ALint(sEffect));
}

// Callbacks run without the lock, so they may call back into the device. Type 1 (virtual) passes 1
// as the third argument.
void Deliver(const std::vector<ChannelEvent>& events)
{
    for (const ChannelEvent& event : events) {
        if (event.mpCallback)
            event.mpCallback(event.mHandle, event.mType, event.mType == 1 ? 1 : 0, 0);
    }
    std::lock_guard<std::recursive_mutex> lock(sLock);
    // Handles are looked up again, since a callback may have stopped its channel. Only channels
    // still ended are freed; virtual ones stay.
    for (const ChannelEvent& event : events) {
        Channel* channel = FindChannel(event.mHandle);
        if (channel && channel->mbEnded)
            ReleaseChannel(*channel);
    }
}

}  // namespace

void SoundDeviceAL::SetMemoryCallbacks(const SoundMemoryCallbacks& callbacks)
{
    std::lock_guard<std::recursive_mutex> lock(sLock);
    sMemory = callbacks;
}

// The default file callbacks for sounds created without their own.
void SoundDeviceAL::SetFileCallbacks(const SoundFileCallbacks& callbacks)
{
    std::lock_guard<std::recursive_mutex> lock(sLock);
    sFiles = callbacks;
}

// A call while a device is open returns true and keeps the old configuration.
bool SoundDeviceAL::Open(const SoundDeviceConfig& config)
{
    std::lock_guard<std::recursive_mutex> lock(sLock);
    if (spDevice)
        return true;
    sConfig = config;
    sCapturePath = config.mpCapturePath ? config.mpCapturePath : "";
    sbCaptureFailed = false;
    // The path has already been copied into sCapturePath, so the caller's pointer is not kept.
    sConfig.mpCapturePath = nullptr;
    // Any value but 1 is treated as stereo.
    if (sConfig.mLoopbackChannels != 1)
        sConfig.mLoopbackChannels = 2;
    // Tries a real device unless loopback is forced, then falls back to loopback.
    if (!(config.mbForceLoopback ? false : OpenContext(false)) && !OpenContext(true)) {
        ConsoleBase::Log(1, nullptr) << "SoundDeviceAL::Open: no sound device opens\n";
        return false;
    }
    // No distance attenuation, and every source sits at the listener's origin, so sounds play
    // unpositioned.
    alDistanceModel(AL_NONE);
    alGenSources(kSourceCount, sSources);
    for (int i = 0; i < kSourceCount; ++i) {
        sSourceOwner[i] = -1;
        alSourcei(sSources[i], AL_SOURCE_RELATIVE, AL_TRUE);
        alSource3f(sSources[i], AL_POSITION, 0.0f, 0.0f, 0.0f);
        alSourcef(sSources[i], AL_ROLLOFF_FACTOR, 0.0f);
        alGenBuffers(kStreamBuffers, sStreamBuffers[i]);
    }
    sbHaveEfx = alcIsExtensionPresent(spDevice, "ALC_EXT_EFX") != ALC_FALSE;
    if (sbHaveEfx) {
        alGenAuxiliaryEffectSlots(1, &sSlot);
        alGenEffects(1, &sEffect);
        alEffecti(sEffect, AL_EFFECT_TYPE, AL_EFFECT_EAXREVERB);
        alGenFilters(kSourceCount, sFilters);
        for (int i = 0; i < kSourceCount; ++i)
            alFilteri(sFilters[i], AL_FILTER_TYPE, AL_FILTER_LOWPASS);
        // Any EFX error here leaves the reverb and the sends unused.
        sbHaveEfx = alGetError() == AL_NO_ERROR;
    }
    for (Group& group : sGroups)
        group = Group();
    sGroups[kMasterGroup].mbUsed = true;
    sbReverbSet = false;
    sRenderCarry = 0.0;
    // Capture happens only in loopback; a failure is logged and remembered, and playback goes on
    // without it.
    if (sbLoopback && !sCapturePath.empty()) {
        spCapture = OpenCapture();
        sCaptureBytes = 0;
        if (spCapture)
            WriteWavHeader(spCapture, 0);
        else
            CaptureError("Open", "cannot write");
    }
    // Only a real device needs the feeder. Loopback refills as it renders.
    if (!sbLoopback) {
        sbFeederStop = false;
        sFeeder = std::thread(FeederLoop);
    }
    return true;
}

// The feeder is joined before taking the lock, since it needs the lock to finish its refill and
// see the stop flag.
void SoundDeviceAL::Close()
{
    if (sFeeder.joinable()) {
        sbFeederStop = true;
        sFeederWake.notify_all();
        sFeeder.join();
    }
    std::lock_guard<std::recursive_mutex> lock(sLock);
    if (!spDevice)
        return;
    // Channels are released before the sources are deleted, so no channel keeps a source index.
    for (Channel& channel : sChannels) {
        if (channel.mbUsed)
            ReleaseChannel(channel);
    }
    alDeleteSources(kSourceCount, sSources);
    for (int i = 0; i < kSourceCount; ++i)
        alDeleteBuffers(kStreamBuffers, sStreamBuffers[i]);
    if (sbHaveEfx) {
        alAuxiliaryEffectSloti(sSlot, AL_EFFECTSLOT_EFFECT, AL_EFFECT_NULL);
        alDeleteAuxiliaryEffectSlots(1, &sSlot);
        alDeleteEffects(1, &sEffect);
        alDeleteFilters(kSourceCount, sFilters);
    }
    alcMakeContextCurrent(nullptr);
    alcDestroyContext(spContext);
    alcCloseDevice(spDevice);
    spContext = nullptr;
    spDevice = nullptr;
    sbLoopback = false;
    if (spCapture) {
        // Finalizes the header, and commits the temporary over the capture file only if the writes
        // and the close succeeded.
        WriteWavHeader(spCapture, sCaptureBytes);
        bool ok = !std::ferror(spCapture);
        ok = std::fclose(spCapture) == 0 && ok;
        spCapture = nullptr;
        if (ok && !spCaptureFile->Commit()) {
            errno = spCaptureFile->GetErrorNumber();
            ok = false;
        }
        if (!ok)
            CaptureError("Close", "cannot write");
        delete spCaptureFile;  // removes a temporary never committed
        spCaptureFile = nullptr;
    }
    // Frees the render scratch's memory, not just its contents.
    std::vector<char>().swap(sRenderScratch);
}

bool SoundDeviceAL::CaptureFailed()
{
    std::lock_guard<std::recursive_mutex> lock(sLock);
    return sbCaptureFailed;
}

bool SoundDeviceAL::IsOpen()
{
    std::lock_guard<std::recursive_mutex> lock(sLock);
    return spDevice != nullptr;
}

bool SoundDeviceAL::IsLoopback()
{
    std::lock_guard<std::recursive_mutex> lock(sLock);
    return spDevice && sbLoopback;
}

int SoundDeviceAL::GetOutputRate() { return sOutputRate; }

// Ends are collected before sources are handed out, so sources freed by ended channels go to
// waiting ones in the same Update.
void SoundDeviceAL::Update(float seconds)
{
    std::vector<ChannelEvent> events;
    {
        std::lock_guard<std::recursive_mutex> lock(sLock);
        if (!spDevice)
            return;
        CollectEnds(events);
        AssignSources(events);
        if (sbLoopback && sConfig.mbLoopbackRenderInUpdate && seconds > 0.0f) {
            // For example, 0.016 s at 44100 Hz adds 705.6: 705 frames render now and 0.6 carries
            // to the next Update.
            sRenderCarry += double(seconds) * double(sOutputRate);
            int frames = int(sRenderCarry);
            sRenderCarry -= frames;
            if (frames > 0) {
                // 4 bytes per float sample, 2 per 16-bit sample.
                size_t bytes = size_t(frames) * size_t(sConfig.mLoopbackChannels) * (sConfig.mbLoopbackFloat ? 4 : 2);
                if (sRenderScratch.size() < bytes)
                    sRenderScratch.resize(bytes);
                RenderLoopback(sRenderScratch.data(), frames);
                AppendCapture(sRenderScratch.data(), frames);
            }
        }
    }
    Deliver(events);
}

// Returns false without a loopback device or for zero frames.
bool SoundDeviceAL::RenderLoopback(void* out, int frames)
{
    std::lock_guard<std::recursive_mutex> lock(sLock);
    if (!spDevice || !sbLoopback || frames <= 0)
        return false;
    // Rendered in pieces no longer than a stream chunk, each after a refill, so that streams
    // never run dry however much is asked for at once.
    size_t frameBytes = size_t(sConfig.mLoopbackChannels) * (sConfig.mbLoopbackFloat ? 4 : 2);
    // Half a stream chunk, at least 64 frames: 3000 frames at 48000 Hz.
    int piece = std::max(64, int(float(sOutputRate) * kStreamChunkSeconds * 0.5f));
    char* at = static_cast<char*>(out);
    while (frames > 0) {
        RefillAllStreams();
        int n = std::min(frames, piece);
        alcRenderSamplesSOFT(spDevice, at, n);
        at += size_t(n) * frameBytes;
        frames -= n;
    }
    return true;
}

// Streams keep the decoder. Samples are decoded whole into one OpenAL buffer, after which the
// decoder is freed. On any failure *out stays null and nothing is kept.
int SoundDeviceAL::CreateSound(const char* name, unsigned mode, const SoundCreateInfo* info, SoundDeviceSound** out)
{
    std::lock_guard<std::recursive_mutex> lock(sLock);
    if (!out)
        return kSoundErrInvalidParam;
    *out = nullptr;
    if (!spDevice)
        return kSoundErrNotReady;
    SoundCreateInfo defaults;
    const SoundCreateInfo& settings = info ? *info : defaults;
    const SoundFileCallbacks& files = settings.mpFileCallbacks ? *settings.mpFileCallbacks : sFiles;
    SoundDecoder* decoder = MemNew<SoundDecoder>();
    if (!decoder)
        return kSoundErrMemory;
    int result = decoder->Open(name, files, settings.mFileOffset, (mode & kSoundModeRawPCM16) != 0, settings.mChannels,
                               settings.mDefaultFrequency, settings.mpBankName);
    if (result != kSoundOK) {
        MemDelete(decoder);
        return result;
    }
    SoundDeviceSound* sound = MemNew<SoundDeviceSound>();
    if (!sound) {
        MemDelete(decoder);
        return kSoundErrMemory;
    }
    sound->mChannels = decoder->Channels();
    sound->mRate = decoder->Rate();
    sound->mFrames = decoder->Frames();
    if (mode & kSoundModeStream) {
        sound->mbStream = true;
        sound->mpDecoder = decoder;
        sDecoderBytes += decoder->HeldBytes();
        NoteBytes();
        *out = sound;
        return kSoundOK;
    }
    size_t bytes = size_t(sound->mFrames) * size_t(sound->mChannels) * 2;
    // At least 2 bytes, so a sound that reports 0 frames still gets a block and then fails with a
    // format error.
    int16_t* pcm = static_cast<int16_t*>(MemAlloc(std::max<size_t>(bytes, 2)));
    if (!pcm) {
        MemDelete(decoder);
        MemDelete(sound);
        return kSoundErrMemory;
    }
    int64_t got = decoder->Read(pcm, sound->mFrames);
    MemDelete(decoder);
    if (got <= 0) {
        MemFree(pcm);
        MemDelete(sound);
        return kSoundErrFormat;
    }
    // The length becomes what was actually decoded.
    sound->mFrames = got;
    sound->mPCMBytes = int(got * sound->mChannels * 2);
    alGenBuffers(1, &sound->mBuffer);
    alBufferData(sound->mBuffer, sound->mChannels == 2 ? AL_FORMAT_STEREO16 : AL_FORMAT_MONO16, pcm,
                 ALsizei(sound->mPCMBytes), sound->mRate);
    MemFree(pcm);
    // Checks the buffer upload; a failure deletes the buffer and the sound.
    if (alGetError() != AL_NO_ERROR) {
        alDeleteBuffers(1, &sound->mBuffer);
        MemDelete(sound);
        return kSoundErrFormat;
    }
    sPCMBytes += sound->mPCMBytes;
    NoteBytes();
    *out = sound;
    return kSoundOK;
}

// Channels playing the sound are released first, so no source still holds its buffer when it is
// deleted.
int SoundDeviceAL::ReleaseSound(SoundDeviceSound* sound)
{
    std::lock_guard<std::recursive_mutex> lock(sLock);
    if (!sound)
        return kSoundErrInvalidParam;
    for (Channel& channel : sChannels) {
        if (channel.mbUsed && channel.mpSound == sound)
            ReleaseChannel(channel);
    }
    if (sound->mBuffer) {
        alDeleteBuffers(1, &sound->mBuffer);
        sPCMBytes -= sound->mPCMBytes;
    }
    if (sound->mpDecoder)
        sDecoderBytes -= sound->mpDecoder->HeldBytes();
    MemDelete(sound->mpDecoder);
    MemDelete(sound);
    return kSoundOK;
}

// For example, 88200 frames at 44100 Hz gives 2000 ms. A rate of 0 divides by 1.
int SoundDeviceAL::GetSoundLength(SoundDeviceSound* sound, unsigned* milliseconds)
{
    if (!sound || !milliseconds)
        return kSoundErrInvalidParam;
    *milliseconds = unsigned(sound->mFrames * 1000 / std::max(1, sound->mRate));
    return kSoundOK;
}

// The default frequency is the sound's own rate.
int SoundDeviceAL::GetSoundDefaults(SoundDeviceSound* sound, float* frequency)
{
    if (!sound || !frequency)
        return kSoundErrInvalidParam;
    *frequency = float(sound->mRate);
    return kSoundOK;
}

int SoundDeviceAL::SetSoundLoopCount(SoundDeviceSound* sound, int loopCount)
{
    if (!sound)
        return kSoundErrInvalidParam;
    sound->mLoopCount = loopCount;
    return kSoundOK;
}

bool SoundDeviceAL::IsStream(SoundDeviceSound* sound) { return sound && sound->mbStream; }

// The name is ignored. Slots are searched from 1 upward, and kSoundErrMemory means all are in use.
int SoundDeviceAL::CreateGroup(const char*, int* group)
{
    std::lock_guard<std::recursive_mutex> lock(sLock);
    if (!group)
        return kSoundErrInvalidParam;
    for (int i = 1; i < kMaxGroups; ++i) {
        if (!sGroups[i].mbUsed) {
            sGroups[i] = Group();
            sGroups[i].mbUsed = true;
            *group = i;
            return kSoundOK;
        }
    }
    return kSoundErrMemory;
}

// The master group cannot be released. Channels in the released group fall back to master, with
// their gains updated.
int SoundDeviceAL::ReleaseGroup(int group)
{
    std::lock_guard<std::recursive_mutex> lock(sLock);
    if (group <= kMasterGroup || group >= kMaxGroups || !sGroups[group].mbUsed)
        return kSoundErrInvalidParam;
    sGroups[group] = Group();
    for (Channel& channel : sChannels) {
        if (channel.mbUsed && channel.mGroup == group) {
            channel.mGroup = kMasterGroup;
            ApplyGain(channel);
        }
    }
    return kSoundOK;
}

namespace {

// Every live channel's gain is reapplied, since a master change reaches all of them.
int ChangeGroup(int group, float* volume, const bool* mute)
{
    if (group < 0 || group >= SoundDeviceAL::kMaxGroups || !sGroups[group].mbUsed)
        return kSoundErrInvalidParam;
    // The sound system sets every group's volume each frame: an unchanged group leaves the
    // channels' gains as they are.
    if ((!volume || sGroups[group].mVolume == *volume) && (!mute || sGroups[group].mbMute == *mute))
        return kSoundOK;
    if (volume)
        sGroups[group].mVolume = *volume;
    if (mute)
        sGroups[group].mbMute = *mute;
    for (Channel& channel : sChannels) {
        if (channel.mbUsed)
            ApplyGain(channel);
    }
    return kSoundOK;
}

}  // namespace

int SoundDeviceAL::SetGroupVolume(int group, float volume)
{
    std::lock_guard<std::recursive_mutex> lock(sLock);
    return ChangeGroup(group, &volume, nullptr);
}

int SoundDeviceAL::GetGroupVolume(int group, float* volume)
{
    std::lock_guard<std::recursive_mutex> lock(sLock);
    if (group < 0 || group >= kMaxGroups || !sGroups[group].mbUsed || !volume)
        return kSoundErrInvalidParam;
    *volume = sGroups[group].mVolume;
    return kSoundOK;
}

int SoundDeviceAL::SetGroupMute(int group, bool mute)
{
    std::lock_guard<std::recursive_mutex> lock(sLock);
    return ChangeGroup(group, nullptr, &mute);
}

// Finds the lowest free slot with default volume, master group and no callback. It takes a free
// source at once, or else waits as pending for the next Update's AssignSources.
int SoundDeviceAL::PlaySound(SoundDeviceSound* sound, bool paused, SoundChannelHandle* handle)
{
    std::lock_guard<std::recursive_mutex> lock(sLock);
    if (!sound || !handle)
        return kSoundErrInvalidParam;
    *handle = 0;
    if (!spDevice)
        return kSoundErrNotReady;
    // A stream has one decoder: playing it again takes it from the channel that had it.
    if (sound->mbStream) {
        for (Channel& channel : sChannels) {
            if (channel.mbUsed && channel.mpSound == sound)
                ReleaseChannel(channel);
        }
    }
    int index = -1;
    for (int i = 0; i < kMaxChannels && index < 0; ++i) {
        if (!sChannels[i].mbUsed)
            index = i;
    }
    if (index < 0)
        return kSoundErrMemory;
    Channel& channel = sChannels[index];
    channel.mbUsed = true;
    channel.mpSound = sound;
    channel.mFrequency = float(sound->mRate);
    channel.mLoopCount = sound->mLoopCount;
    channel.mbPaused = paused;
    int source = FreeSource();
    if (source >= 0)
        AttachSource(channel, source);
    else
        channel.mbPending = true;
    *handle = MakeHandle(index);
    return kSoundOK;
}

// An ended channel stays valid and reports false until Deliver frees it. A virtual or pending
// channel reports true.
int SoundDeviceAL::IsPlaying(SoundChannelHandle handle, bool* playing)
{
    std::lock_guard<std::recursive_mutex> lock(sLock);
    Channel* channel = FindChannel(handle);
    if (!channel)
        return kSoundErrInvalidHandle;
    if (playing)
        *playing = !channel->mbEnded;
    return kSoundOK;
}

// Releases at once; no callback runs for this channel.
int SoundDeviceAL::Stop(SoundChannelHandle handle)
{
    std::lock_guard<std::recursive_mutex> lock(sLock);
    Channel* channel = FindChannel(handle);
    if (!channel)
        return kSoundErrInvalidHandle;
    ReleaseChannel(*channel);
    return kSoundOK;
}

// Without a source, only the flag changes, and AttachSource honours it later.
int SoundDeviceAL::SetPaused(SoundChannelHandle handle, bool paused)
{
    std::lock_guard<std::recursive_mutex> lock(sLock);
    Channel* channel = FindChannel(handle);
    if (!channel)
        return kSoundErrInvalidHandle;
    if (channel->mbPaused == paused)
        return kSoundOK;
    channel->mbPaused = paused;
    // Playing an unstarted source here marks it started, so CollectEnds watches it from now on.
    if (channel->mSource >= 0 && !channel->mbEnded) {
        if (paused) {
            alSourcePause(sSources[channel->mSource]);
        } else {
            alSourcePlay(sSources[channel->mSource]);
            channel->mbStarted = true;
        }
    }
    return kSoundOK;
}

int SoundDeviceAL::SetVolume(SoundChannelHandle handle, float volume)
{
    std::lock_guard<std::recursive_mutex> lock(sLock);
    Channel* channel = FindChannel(handle);
    if (!channel)
        return kSoundErrInvalidHandle;
    // Negative volumes become 0. Values above 1 are kept, since they still raise the channel's
    // rank in AssignSources.
    channel->mVolume = std::max(0.0f, volume);
    ApplyGain(*channel);
    return kSoundOK;
}

int SoundDeviceAL::GetVolume(SoundChannelHandle handle, float* volume)
{
    std::lock_guard<std::recursive_mutex> lock(sLock);
    Channel* channel = FindChannel(handle);
    if (!channel)
        return kSoundErrInvalidHandle;
    if (volume)
        *volume = channel->mVolume;
    return kSoundOK;
}

int SoundDeviceAL::SetFrequency(SoundChannelHandle handle, float frequency)
{
    std::lock_guard<std::recursive_mutex> lock(sLock);
    Channel* channel = FindChannel(handle);
    if (!channel)
        return kSoundErrInvalidHandle;
    // Negative frequencies become 0, which ApplyPitch plays at its lowest pitch.
    channel->mFrequency = std::max(0.0f, frequency);
    ApplyPitch(*channel);
    return kSoundOK;
}

int SoundDeviceAL::SetPosition(SoundChannelHandle handle, unsigned milliseconds)
{
    std::lock_guard<std::recursive_mutex> lock(sLock);
    Channel* channel = FindChannel(handle);
    if (!channel)
        return kSoundErrInvalidHandle;
    SoundDeviceSound& sound = *channel->mpSound;
    // For example, 1500 ms at 44100 Hz gives frame 66150. A frame at or past the end is rejected.
    int64_t frame = int64_t(milliseconds) * sound.mRate / 1000;
    if (frame >= sound.mFrames)
        return kSoundErrInvalidParam;
    if (channel->mbEnded)
        return kSoundOK;
    // Without a source, the frame is stored for AttachSource to start from.
    if (channel->mSource < 0) {
        channel->mPosition = frame;
        return kSoundOK;
    }
    ALuint id = sSources[channel->mSource];
    // A stream is requeued from the new frame, and it resumes only if it was playing before the
    // stop.
    if (sound.mbStream) {
        ALint state = 0;
        alGetSourcei(id, AL_SOURCE_STATE, &state);
        alSourceStop(id);
        alSourcei(id, AL_BUFFER, 0);
        channel->mPosition = frame;
        StartStream(*channel);
        if (state == AL_PLAYING)
            alSourcePlay(id);
    } else {
        alSourcei(id, AL_SAMPLE_OFFSET, ALint(frame));
    }
    return kSoundOK;
}

int SoundDeviceAL::GetPosition(SoundChannelHandle handle, unsigned* milliseconds)
{
    std::lock_guard<std::recursive_mutex> lock(sLock);
    Channel* channel = FindChannel(handle);
    if (!channel)
        return kSoundErrInvalidHandle;
    if (milliseconds)
        *milliseconds = unsigned(CurrentFrame(*channel) * 1000 / std::max(1, channel->mpSound->mRate));
    return kSoundOK;
}

int SoundDeviceAL::GetCurrentSound(SoundChannelHandle handle, SoundDeviceSound** sound)
{
    std::lock_guard<std::recursive_mutex> lock(sLock);
    Channel* channel = FindChannel(handle);
    if (!channel)
        return kSoundErrInvalidHandle;
    if (sound)
        *sound = channel->mpSound;
    return kSoundOK;
}

// The group must be in use; the new gain applies at once.
int SoundDeviceAL::SetChannelGroup(SoundChannelHandle handle, int group)
{
    std::lock_guard<std::recursive_mutex> lock(sLock);
    Channel* channel = FindChannel(handle);
    if (!channel)
        return kSoundErrInvalidHandle;
    if (group < 0 || group >= kMaxGroups || !sGroups[group].mbUsed)
        return kSoundErrInvalidParam;
    channel->mGroup = group;
    ApplyGain(*channel);
    return kSoundOK;
}

int SoundDeviceAL::SetLoopCount(SoundChannelHandle handle, int loopCount)
{
    std::lock_guard<std::recursive_mutex> lock(sLock);
    Channel* channel = FindChannel(handle);
    if (!channel)
        return kSoundErrInvalidHandle;
    channel->mLoopCount = loopCount;
    if (channel->mpSound->mbStream && channel->mSource >= 0 && !channel->mbStarted) {
        // Nothing played yet: queue again under the new count.
        ALuint id = sSources[channel->mSource];
        alSourceStop(id);
        alSourcei(id, AL_BUFFER, 0);
        StartStream(*channel);
    } else if (channel->mpSound->mbStream && loopCount != 0) {
        // A stream that had queued its end goes on decoding from the start.
        channel->mbStreamEnd = false;
    }
    // A sample loops without end for any non-zero count.
    if (channel->mSource >= 0 && !channel->mpSound->mbStream)
        alSourcei(sSources[channel->mSource], AL_LOOPING, loopCount != 0 ? AL_TRUE : AL_FALSE);
    return kSoundOK;
}

// The clamped level is kept even when EFX is missing or no source is held, and ApplySend uses it
// once a source is attached.
int SoundDeviceAL::SetReverbRoomLevel(SoundChannelHandle handle, int roomLevel)
{
    std::lock_guard<std::recursive_mutex> lock(sLock);
    Channel* channel = FindChannel(handle);
    if (!channel)
        return kSoundErrInvalidHandle;
    channel->mRoomLevel = std::clamp(roomLevel, -10000, 0);
    ApplySend(*channel);
    return kSoundOK;
}

int SoundDeviceAL::SetUserData(SoundChannelHandle handle, void* userData)
{
    std::lock_guard<std::recursive_mutex> lock(sLock);
    Channel* channel = FindChannel(handle);
    if (!channel)
        return kSoundErrInvalidHandle;
    channel->mpUserData = userData;
    return kSoundOK;
}

int SoundDeviceAL::GetUserData(SoundChannelHandle handle, void** userData)
{
    std::lock_guard<std::recursive_mutex> lock(sLock);
    Channel* channel = FindChannel(handle);
    if (!channel)
        return kSoundErrInvalidHandle;
    if (userData)
        *userData = channel->mpUserData;
    return kSoundOK;
}

int SoundDeviceAL::SetCallback(SoundChannelHandle handle, SoundChannelCallback callback)
{
    std::lock_guard<std::recursive_mutex> lock(sLock);
    Channel* channel = FindChannel(handle);
    if (!channel)
        return kSoundErrInvalidHandle;
    channel->mpCallback = callback;
    return kSoundOK;
}

// False for pending, virtual and ended channels, and for stale handles.
bool SoundDeviceAL::HasSource(SoundChannelHandle handle)
{
    std::lock_guard<std::recursive_mutex> lock(sLock);
    Channel* channel = FindChannel(handle);
    return channel && channel->mSource >= 0;
}

int SoundDeviceAL::SetReverbProperties(const SoundReverbProperties& properties)
{
    std::lock_guard<std::recursive_mutex> lock(sLock);
    if (!spDevice)
        return kSoundErrNotReady;
    // Loading the slot anew restarts the reverb's tail: only a change is applied.
    if (sbReverbSet && std::memcmp(&sReverb, &properties, sizeof(properties)) == 0)
        return kSoundOK;
    sReverb = properties;
    sbReverbSet = true;
    ApplyReverb();
    return kSoundOK;
}

// Current and peak bytes across the allocations, the sample buffers and the decoders, capped at
// INT32_MAX.
int SoundDeviceAL::GetMemoryStats(int* current, int* maximum)
{
    std::lock_guard<std::recursive_mutex> lock(sLock);
    if (current)
        *current = int(std::min<int64_t>(sHeldBytes + sPCMBytes + sDecoderBytes, INT32_MAX));
    if (maximum)
        *maximum = int(std::min<int64_t>(sMaxBytes, INT32_MAX));
    return kSoundOK;
}

// Bytes uploaded to sample buffers, capped at INT32_MAX.
int SoundDeviceAL::GetPCMBytes()
{
    std::lock_guard<std::recursive_mutex> lock(sLock);
    return int(std::min<int64_t>(sPCMBytes, INT32_MAX));
}

// Bytes the stream decoders report holding, capped at INT32_MAX.
int SoundDeviceAL::GetDecoderBytes()
{
    std::lock_guard<std::recursive_mutex> lock(sLock);
    return int(std::min<int64_t>(sDecoderBytes, INT32_MAX));
}
