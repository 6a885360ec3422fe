/*
 * Reads the header of a Speex voice file through the reflection layer, checks it, and decodes PCM
 * on demand from packets that stay in the file. On read, Serialize records the stream's file name
 * and the offset where the packet bytes begin, then keeps a cloned file handle. Initialize then
 * builds the bit buffer and decoder, and takes mPacketSamples from the decoder's frame size.
 * GetPCMData maps a sample span onto packets: whole packets go straight to the output, and split
 * ones go through a scratch packet shared by all voices and keyed by voice and index. A
 * caller-held lastDecodedPacket detects jumps, and each jump rebuilds the decoder.
 */
#include "audio/VoiceData.h"

#include "audio/HeaderWriteback.h"
#include "core/debug/ConsoleBase.h"
#include "core/thread/CriticalSection.h"
#include "meta/description/MetaClassDescription_Typed.h"
#include "meta/ops/ContainerMetaOps.h"
#include "meta/ops/MetaOperationDefaults.h"
#include "meta/stream/MetaStream.h"
#include "resources/archive/Blowfish.h"
#include "resources/cache/HandleObjectInfo.h"
#include "resources/files/FileSysBase.h"

#include <speex/speex.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

// One section guards the scratch packet, its owner fields and every file read; it is only taken
// once InitializeLock has set sbLockMade.
CRITICAL_SECTION sVoiceDataCriticalSection;
bool sbLockMade = false;

// One decoded packet, shared by every voice: whose packet it holds.
int16_t tempSampleBuffer[VoiceData::kScratchSamples];
// Null owner and packet -1 match no voice and no valid index, so the first DecodeToScratch always
// decodes.
const VoiceData* tempSampleVoiceData = nullptr;
int tempSamplePacket = -1;

// Scoped guard. Win32 critical sections are re-entrant for the owning thread, so GetPCMData can
// hold the lock while GetPCMPacket takes it again.
struct VoiceLock {
    VoiceLock()
    {
        if (sbLockMade)
            EnterCriticalSection(&sVoiceDataCriticalSection);
    }
    ~VoiceLock()
    {
        if (sbLockMade)
            LeaveCriticalSection(&sVoiceDataCriticalSection);
    }
};

}  // namespace

// Later calls return at once, so the section is initialized only once.
void VoiceData::InitializeLock()
{
    if (sbLockMade)
        return;
    InitializeCriticalSection(&sVoiceDataCriticalSection);
    sbLockMade = true;
}

// Giving up scratch ownership keeps a later voice allocated at the same address from taking this
// voice's decoded packet as its own.
VoiceData::~VoiceData()
{
    VoiceLock lock;
    if (mpFile && FileSysBase::pgFileSys)
        FileSysBase::pgFileSys->CloseFile(mpFile);
    mpFile = nullptr;
    delete[] mpPacketBuffer;
    mpPacketBuffer = nullptr;
    if (tempSampleVoiceData == this)
        tempSampleVoiceData = nullptr;
}

// The load operation fills request.mpObject and mbLoaded. An object built but not reported loaded,
// or left by a failed operation, is deleted through the class description so the caller only ever
// gets a usable voice or null.
VoiceData* VoiceData::Load(const String& name)
{
    Meta::LoadInfo request{name, 0, nullptr, false};
    const MetaClassDescription* desc = MetaClassDescription_Typed<VoiceData>::GetMetaClassDescription();
    MetaOpResult result = PerformMetaOperation(nullptr, desc, nullptr, eMetaOpLoad, Meta::MetaOperation_Load, &request);
    VoiceData* data = static_cast<VoiceData*>(request.mpObject);
    if (result != eMetaOp_Fail && request.mbLoaded && data)
        return data;
    if (data)
        desc->Delete(data);
    return nullptr;
}

// Mode must index speex_mode_list in NewDecoder. Positions must rise strictly from 0 and stay
// below mAllPacketsSize, so every PacketLength is at least 1. For example, {0, 40, 95} with 130
// bytes gives lengths 40, 55 and 35.
bool VoiceData::CheckHeader() const
{
    if (mMode < 0 || mMode > 2 || mSampleRate < 1 || mSampleRate > 48000 || mPacketSamples < 1 ||
        mPacketSamples > kScratchSamples || mAllPacketsSize < 0 || mPacketPositions.mSize < 1 ||
        !std::isfinite(mLength) || mLength < 0.0f)
        return false;
    int previous = -1;
    for (int i = 0; i < mPacketPositions.mSize; ++i) {
        int position = mPacketPositions.mpStorage[i];
        if (position <= previous || position >= mAllPacketsSize)
            return false;
        previous = position;
    }
    return mPacketPositions.mpStorage[0] == 0;
}

// The default member serialization runs first. Writing then appends the raw packet bytes after the
// header. Reading leaves the packets in the file and only notes where they start.
MetaOpResult VoiceData::MetaOperation_Serialize(void* pObj, const MetaClassDescription* pClassDescription,
                                                const MetaMemberDescription* pContextDescription, void* pUserData)
{
    VoiceLock lock;
    VoiceData* voice = static_cast<VoiceData*>(pObj);
    MetaStream* stream = static_cast<MetaStream*>(pUserData);
    if (!voice || !stream)
        return eMetaOp_Fail;
    if (Meta::MetaOperation_Serialize(pObj, pClassDescription, pContextDescription, pUserData) == eMetaOp_Fail)
        return eMetaOp_Fail;
    if (stream->IsWrite()) {
        if (voice->mpPacketBuffer && voice->mAllPacketsSize > 0)
            stream->serialize_bytes(voice->mpPacketBuffer, voice->mAllPacketsSize);
        return eMetaOp_Succeed;
    }
    // Path and offset are set before the check so the failure line can name the file.
    voice->mPath = stream->mFileName;
    voice->mDataOffset = stream->Tell();
    if (stream->IsBad() || !voice->CheckHeader()) {
        ConsoleBase::Log(1) << "VoiceData::MetaOperation_Serialize: bad voice header in " << voice->mPath << "\n";
        stream->MarkBad("voice header");
        return eMetaOp_Fail;
    }
    FileInterface* file = stream->GetFile();
    // The file must hold all packet bytes past the header. For example, size 1000 and offset 200
    // leave 800 bytes, which is fewer than 900 stated, so the load fails.
    if (file && file->FileSize() - voice->mDataOffset < voice->mAllPacketsSize) {
        ConsoleBase::Log(1) << "VoiceData::MetaOperation_Serialize: " << voice->mPath << " holds "
                            << file->FileSize() - voice->mDataOffset << " packet bytes of " << voice->mAllPacketsSize
                            << "\n";
        stream->MarkBad("voice packets");
        return eMetaOp_Fail;
    }
    // With no file behind the stream, mpFile stays null and Initialize opens the file by name
    // instead.
    voice->mpFile = file ? file->Clone() : nullptr;
    return eMetaOp_Succeed;
}

// Must run before decoding: the decoder's frame size becomes mPacketSamples, which sets every
// output length and packet span.
void VoiceData::Initialize(SpeexBits& bits, void*& decoder)
{
    VoiceLock lock;
    speex_bits_init(&bits);
    int frame = 0;
    decoder = NewDecoder(frame);
    // The scratch packet bounds every frame (the header check already did for the stated one).
    mPacketSamples = std::clamp(frame, 1, kScratchSamples);
    // The file is opened by name only when no clone was kept.
    if (!mpFile && FileSysBase::pgFileSys)
        mpFile = FileSysBase::pgFileSys->OpenFile(mPath.FileName(), kFileModeRead, kFilePlain);
}

// Enhancement is switched on, and the header's rate is applied. frame is zeroed first, so an
// unanswered size query leaves 0, which Initialize's clamp lifts to 1.
void* VoiceData::NewDecoder(int& frame) const
{
    void* decoder = speex_decoder_init(speex_mode_list[mMode]);
    int on = 1;
    speex_decoder_ctl(decoder, SPEEX_SET_ENH, &on);
    frame = 0;
    speex_decoder_ctl(decoder, SPEEX_GET_FRAME_SIZE, &frame);
    int rate = mSampleRate;
    speex_decoder_ctl(decoder, SPEEX_SET_SAMPLING_RATE, &rate);
    return decoder;
}

// The frame size of the new decoder is discarded, so mPacketSamples stays as Initialize set it.
void VoiceData::RestartDecoder(void*& decoder) const
{
    if (decoder)
        speex_decoder_destroy(decoder);
    int frame = 0;
    decoder = NewDecoder(frame);
}

// A null decoder is allowed and is left null.
void VoiceData::DestroyDecoder(SpeexBits& bits, void*& decoder)
{
    VoiceLock lock;
    if (decoder)
        speex_decoder_destroy(decoder);
    decoder = nullptr;
    speex_bits_destroy(&bits);
}

// The last packet ends at mAllPacketsSize. The index is not checked here; GetPCMPacket checks it
// before calling.
int VoiceData::PacketLength(int index) const
{
    int start = mPacketPositions.mpStorage[index];
    int end = index + 1 < mPacketPositions.mSize ? mPacketPositions.mpStorage[index + 1] : mAllPacketsSize;
    return end - start;
}

// Truncates toward zero. For example, 16000 Hz × 2.5 s = 40000 samples, but 100 packets of 320
// allow only 32000, so the result is 32000.
int64_t VoiceData::GetSampleCount() const
{
    // The stated length in whole samples, never past the packets.
    double samples = double(mSampleRate) * double(mLength);
    double packets = double(mPacketPositions.mSize) * double(mPacketSamples);
    return int64_t(std::clamp(samples, 0.0, packets));
}

// The output is zeroed first, so a bad index, a missing decoder or a failed read returns a full
// packet of silence. The return value is always mPacketSamples × 2.
int VoiceData::GetPCMPacket(SpeexBits& bits, void*& decoder, int index, char* out)
{
    VoiceLock lock;
    const int bytesOut = mPacketSamples * 2;
    std::memset(out, 0, size_t(bytesOut));
    if (index < 0 || index >= mPacketPositions.mSize || !decoder)
        return bytesOut;
    int length = PacketLength(index);
    std::vector<char> packet(size_t(std::max(length, 1)));
    int got = 0;
    if (mpFile) {
        // The file lock keeps the seek and read together when other code shares the handle.
        mpFile->Lock();
        mpFile->Seek(mDataOffset + mPacketPositions.mpStorage[index], kSeekStart);
        got = mpFile->Read(packet.data(), length);
        mpFile->Unlock();
    }
    if (got != length) {
        ConsoleBase::Log(1) << "VoiceData::GetPCMPacket: Failed to read packet " << index << " of " << mPath << "\n";
        return bytesOut;
    }
    // A freshly reset cipher runs on each enciphered packet, and only whole 8-byte blocks are
    // deciphered. For example, length 29 deciphers 24 bytes and leaves the last 5 as they are.
    if (mbEncrypted && index % kCipherPeriod == 0 && length > 8) {
        Blowfish cipher;
        cipher.Reset();
        cipher.Decrypt(packet.data(), unsigned(length - length % 8));
    }
    speex_bits_read_from(&bits, packet.data(), length);
    // The decoder writes one frame, which is mPacketSamples 16-bit samples after Initialize. A
    // decode error is only logged; the bytes return as written.
    if (speex_decode_int(decoder, &bits, reinterpret_cast<spx_int16_t*>(out)) != 0)
        ConsoleBase::Log(1) << "Failed to decode "
                            << (mpFile && !mpFile->GetFilename().empty() ? mpFile->GetFilename() : mPath) << "\n";
    return bytesOut;
}

// A hit returns without touching the decoder or lastDecodedPacket. Otherwise a new decoder is made
// when another voice owns the scratch or when index does not follow the last decoded packet.
void VoiceData::DecodeToScratch(SpeexBits& bits, void*& decoder, int& lastDecodedPacket, int index)
{
    if (tempSampleVoiceData == this && tempSamplePacket == index)
        return;
    if ((tempSampleVoiceData && tempSampleVoiceData != this) || index != lastDecodedPacket + 1)
        RestartDecoder(decoder);
    GetPCMPacket(bits, decoder, index, reinterpret_cast<char*>(tempSampleBuffer));
    tempSampleVoiceData = this;
    tempSamplePacket = index;
    lastDecodedPacket = index;
}

// Negative firstSample counts as 0, and outBytes / 2 drops an odd byte. For example, n = 320,
// firstSample 500 and 640 samples give a = 500, b = 1140. Packet 1 copies 140 samples via scratch,
// packet 2 decodes whole into out + 140, and packet 3 copies 180 samples at out + 460.
void VoiceData::GetPCMData(SpeexBits& bits, void*& decoder, int& lastDecodedPacket, int64_t firstSample, char* out,
                           int outBytes)
{
    VoiceLock lock;
    std::memset(out, 0, size_t(std::max(outBytes, 0)));
    const int64_t n = mPacketSamples;
    const int64_t packets = mPacketPositions.mSize;
    const int64_t a = std::max<int64_t>(firstSample, 0);
    // b never passes the last packet, so the rest of the output stays zero.
    const int64_t b = std::min<int64_t>(a + outBytes / 2, packets * n);
    if (!decoder || n < 1 || a >= b)
        return;
    int16_t* samples = reinterpret_cast<int16_t*>(out);
    for (int64_t i = a / n; i <= (b - 1) / n; ++i) {
        const int64_t ps = i * n;
        const int64_t pe = ps + n;
        const int64_t from = std::max(a, ps);
        const int64_t to = std::min(b, pe);
        if (from == ps && to == pe) {
            // A whole packet: straight into the output, from a new decoder when the sequence jumps.
            if (i != lastDecodedPacket + 1)
                RestartDecoder(decoder);
            GetPCMPacket(bits, decoder, int(i), reinterpret_cast<char*>(samples + (ps - a)));
            lastDecodedPacket = int(i);
            continue;
        }
        DecodeToScratch(bits, decoder, lastDecodedPacket, int(i));
        // from - a and from - ps place the overlap in the output and in the scratch packet
        // respectively.
        std::memcpy(samples + (from - a), tempSampleBuffer + (from - ps), size_t(to - from) * 2);
    }
}

// pUserData receives the stated length as a float. The operation succeeds even when either pointer
// is null.
MetaOpResult VoiceData::MetaOperation_GetLength(void* pObj, const MetaClassDescription*, const MetaMemberDescription*,
                                                void* pUserData)
{
    VoiceLock lock;
    if (pObj && pUserData)
        *static_cast<float*>(pUserData) = static_cast<VoiceData*>(pObj)->mLength;
    return eMetaOp_Succeed;
}

// Keeps the cache record handed in as pUserData.
MetaOpResult VoiceData::MetaOperation_AddToCache(void* pObj, const MetaClassDescription*, const MetaMemberDescription*,
                                                 void* pUserData)
{
    VoiceLock lock;
    if (pObj)
        static_cast<VoiceData*>(pObj)->mhCacheRecord = static_cast<HandleObjectInfo*>(pUserData);
    return eMetaOp_Succeed;
}

// pUserData, when set, is a String passed to WriteBackSoundHeader; null passes a default String.
// If reopening fails, mpFile stays null, and GetPCMPacket then logs each read and returns silence.
MetaOpResult VoiceData::MetaOperation_Writeback(void* pObj, const MetaClassDescription* pClassDescription,
                                                const MetaMemberDescription*, void* pUserData)
{
    VoiceLock lock;
    VoiceData* voice = static_cast<VoiceData*>(pObj);
    if (!voice)
        return eMetaOp_Fail;
    const String* modeOf = static_cast<const String*>(pUserData);
    if (!WriteBackSoundHeader(voice, pClassDescription, voice->mPath, voice->mDataOffset, modeOf ? *modeOf : String()))
        return eMetaOp_Fail;
    // The old file is gone from its folder; the packets now lie in the new one.
    FileSysBase* fs = FileSysBase::pgFileSys;
    if (voice->mpFile)
        fs->CloseFile(voice->mpFile);
    voice->mpFile = fs->OpenFile(voice->mPath.FileName(), kFileModeRead, kFilePlain);
    if (!voice->mpFile) {
        ConsoleBase::Log(0) << "VoiceData: unable to open \"" << voice->mPath << "\" again after its writeback\n";
        return eMetaOp_Fail;
    }
    return eMetaOp_Succeed;
}

// Installed for prepare-to-archive, where a voice has nothing to prepare.
MetaOpResult VoiceData::MetaOperation_Succeed(void*, const MetaClassDescription*, const MetaMemberDescription*, void*)
{
    return eMetaOp_Succeed;
}

// Only these seven header fields are described members. mpFile, mPath, mDataOffset, mhCacheRecord
// and mpPacketBuffer are set at run time by the operations installed below.
void VoiceData::InternalGetMetaClassDescription(MetaClassDescription* pDesc)
{
    static MetaMemberDescription sMembers[7];
    static MetaOperationDescription sSerialize, sGetLength, sPrepare, sAddToCache, sWriteback;
    int m = 0;
    ZQ_META_MEMBER(pDesc, sMembers[m++], VoiceData, mbEncrypted, 0);
    ZQ_META_MEMBER(pDesc, sMembers[m++], VoiceData, mLength, 0);
    ZQ_META_MEMBER(pDesc, sMembers[m++], VoiceData, mAllPacketsSize, 0);
    ZQ_META_MEMBER(pDesc, sMembers[m++], VoiceData, mPacketSamples, 0);
    ZQ_META_MEMBER(pDesc, sMembers[m++], VoiceData, mSampleRate, 0);
    ZQ_META_MEMBER(pDesc, sMembers[m++], VoiceData, mMode, 0);
    ZQ_META_MEMBER(pDesc, sMembers[m++], VoiceData, mPacketPositions, 0);
    ContainerMeta::Install(pDesc, sSerialize, eMetaOpSerialize, &MetaOperation_Serialize);
    ContainerMeta::Install(pDesc, sGetLength, eMetaOpGetLength, &MetaOperation_GetLength);
    ContainerMeta::Install(pDesc, sPrepare, eMetaOpPrepareToArchive, &MetaOperation_Succeed);
    ContainerMeta::Install(pDesc, sAddToCache, eMetaOpAddToCache, &MetaOperation_AddToCache);
    ContainerMeta::Install(pDesc, sWriteback, eMetaOpWriteback, &MetaOperation_Writeback);
}
