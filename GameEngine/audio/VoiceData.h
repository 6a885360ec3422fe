#pragma once
// The header of a "vox" file and its decoder: an object stream of the voice's settings and packet
// positions, followed by Speex packets (one frame each, mono). Some packets may be enciphered:
// when mbEncrypted is set, every 64th packet (0, 64, 128 ...) longer than 8 bytes has its whole
// 8-byte blocks enciphered with the engine's cipher.
//
// The packets stay in the file, read through a clone of the file the header came from. Any span
// of samples is decoded on demand: whole packets straight into the caller's buffer, split ones
// through one shared scratch packet, so that a packet split across two reads is decoded once;
// every jump in the packet sequence starts the decoder afresh. Afresh means a new decoder: the
// library's reset request leaves the wideband decoder's low band and part of its history as
// they were, so that a jump would not decode as a stream starting there does.
//
// A header that cannot be decoded (mode outside 0 to 2, a rate outside 1 to 48000, positions not
// ascending inside the packet bytes, no packets, a frame longer than the 1,024-sample scratch)
// fails to load with a console line.
//
// Every operation takes the voice-data lock (the device may read from its feeder thread).

#include "core/containers/DArray.h"
#include "core/memory/Ptr.h"
#include "core/text/String.h"
#include "meta/description/MetaClassNames.h"
#include "meta/ops/MetaOperation.h"

#include <speex/speex_bits.h>

#include <cstdint>

class FileInterface;
class HandleObjectInfo;
class MetaClassDescription;
class MetaMemberDescription;

class VoiceData {
public:
    static constexpr int kScratchSamples = 1024;
    static constexpr int kCipherPeriod = 64;

    VoiceData() = default;
    virtual ~VoiceData();
    VoiceData(const VoiceData&) = delete;
    VoiceData& operator=(const VoiceData&) = delete;

    // Loads the header of a file through the reflection layer; null when it does not load (a bad
    // header says why on the console).
    static VoiceData* Load(const String& name);
    static void InitializeLock();

    // Prepares a bit buffer and a decoder for this voice (the frame size becomes mPacketSamples).
    void Initialize(SpeexBits& bits, void*& decoder);
    static void DestroyDecoder(SpeexBits& bits, void*& decoder);
    int GetPacketCount() const { return mPacketPositions.mSize; }
    // Decodes packet `index` into out (mPacketSamples 16-bit samples); answers the bytes written.
    int GetPCMPacket(SpeexBits& bits, void*& decoder, int index, char* out);
    // Fills out (outBytes bytes) with the samples from firstSample on: decoded where packets
    // exist, zero past them.
    void GetPCMData(SpeexBits& bits, void*& decoder, int& lastDecodedPacket, int64_t firstSample, char* out,
                    int outBytes);
    // The voice's whole samples.
    int64_t GetSampleCount() const;

    static void InternalGetMetaClassDescription(MetaClassDescription* pDesc);
    static MetaOpResult MetaOperation_Serialize(void*, const MetaClassDescription*, const MetaMemberDescription*,
                                                void*);
    static MetaOpResult MetaOperation_GetLength(void*, const MetaClassDescription*, const MetaMemberDescription*,
                                                void*);
    static MetaOpResult MetaOperation_AddToCache(void*, const MetaClassDescription*, const MetaMemberDescription*,
                                                 void*);
    // Writes the header back in front of the packets (the argument as for AudioData's); the
    // packets are then read from the new file.
    static MetaOpResult MetaOperation_Writeback(void*, const MetaClassDescription*, const MetaMemberDescription*,
                                                void*);
    static MetaOpResult MetaOperation_Succeed(void*, const MetaClassDescription*, const MetaMemberDescription*, void*);

    bool mbEncrypted = false;
    float mLength = 0.0f;
    char* mpPacketBuffer = nullptr;  // writing side only
    int mAllPacketsSize = 0;
    int mPacketSamples = 0;
    int mSampleRate = 0;
    int mMode = 0;
    DArray<int> mPacketPositions;
    Ptr<HandleObjectInfo> mhCacheRecord;
    FileInterface* mpFile = nullptr;
    String mPath;
    int mDataOffset = 0;

private:
    bool CheckHeader() const;
    int PacketLength(int index) const;
    // Decodes packet i into the scratch unless it is there already.
    void DecodeToScratch(SpeexBits& bits, void*& decoder, int& lastDecodedPacket, int index);
    // A decoder for this voice's mode and rate; its frame size into `frame`.
    void* NewDecoder(int& frame) const;
    // Replaces the decoder by a new one (a jump in the packet sequence).
    void RestartDecoder(void*& decoder) const;
};

ZQ_META_CLASS_NAME(VoiceData);
