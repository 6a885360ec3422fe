/*
 * Reads and writes the header of an aud file through the reflection layer. Load runs the meta load
 * operation, whose serialize step reads the reflected members, then the wave-format fields, and
 * records where the audio after the header starts and how long it is. Writeback writes the header
 * back in front of that audio. Both operations are installed on the class description next to the
 * two reflected members.
 */
#include "audio/AudioData.h"

#include "audio/HeaderWriteback.h"
#include "core/debug/ConsoleBase.h"
#include "meta/description/MetaClassDescription_Typed.h"
#include "meta/ops/ContainerMetaOps.h"
#include "meta/ops/MetaOperationDefaults.h"
#include "meta/stream/MetaStream.h"
#include "resources/files/FileInterface.h"

AudioData* AudioData::Load(const String& name)
{
    Meta::LoadInfo request{name, 0, nullptr, false};
    const MetaClassDescription* desc = MetaClassDescription_Typed<AudioData>::GetMetaClassDescription();
    MetaOpResult result = PerformMetaOperation(nullptr, desc, nullptr, eMetaOpLoad, Meta::MetaOperation_Load, &request);
    AudioData* data = static_cast<AudioData*>(request.mpObject);
    // Success needs a non-failing operation, the loaded flag and an object; any object made on a
    // failed load is deleted through the class description.
    if (result != eMetaOp_Fail && request.mbLoaded && data)
        return data;
    if (data)
        desc->Delete(data);
    return nullptr;
}

MetaOpResult AudioData::MetaOperation_Serialize(void* pObj, const MetaClassDescription* pClassDescription,
                                                const MetaMemberDescription* pContextDescription, void* pUserData)
{
    AudioData* audio = static_cast<AudioData*>(pObj);
    MetaStream* stream = static_cast<MetaStream*>(pUserData);
    if (!audio || !stream)
        return eMetaOp_Fail;
    // The reflected members come first, so the wave format always follows them in the stream.
    if (Meta::MetaOperation_Serialize(pObj, pClassDescription, pContextDescription, pUserData) == eMetaOp_Fail)
        return eMetaOp_Fail;
    AudioWaveFormat& format = audio->mWaveFormat;
    if (stream->IsRead()) {
        // On read the format starts fresh, and mExtraSize, which the stream does not carry, is set
        // to 20.
        format = AudioWaveFormat();
        format.mExtraSize = 20;
    }
    // Two words after the format are written as zeros and read into a throwaway array.
    uint32_t unused[2] = {0, 0};
    stream->serialize_uint16(format.mChannels);
    stream->serialize_uint16(format.mBitsPerSample);
    stream->serialize_uint32(format.mSamplesPerSec);
    stream->serialize_uint32(format.mAvgBytesPerSec);
    stream->serialize_uint16(format.mBlockAlign);
    stream->serialize_uint16(format.mFormatTag);
    stream->serialize_uint32(unused[0]);
    stream->serialize_uint32(unused[1]);
    // Writing stops after the header; the audio itself is not part of the object stream.
    if (stream->IsWrite())
        return eMetaOp_Succeed;
    if (stream->IsBad())
        return eMetaOp_Fail;
    audio->mStreamName = stream->mFileName;
    // The audio starts where the header ends and runs to the end of the file, e.g. a 1000-byte
    // file with a 60-byte header gives 940.
    audio->mDataOffset = stream->Tell();
    FileInterface* file = stream->GetFile();
    audio->mDataSize = file ? file->FileSize() - audio->mDataOffset : 0;
    // No file, or nothing after the header, fails the read and marks the stream bad.
    if (audio->mDataSize <= 0) {
        ConsoleBase::Log(1) << "AudioData::MetaOperation_Serialize: no audio after the header of " << audio->mStreamName
                            << "\n";
        stream->MarkBad("audio data");
        return eMetaOp_Fail;
    }
    return eMetaOp_Succeed;
}

MetaOpResult AudioData::MetaOperation_Writeback(void* pObj, const MetaClassDescription* pClassDescription,
                                                const MetaMemberDescription*, void* pUserData)
{
    AudioData* audio = static_cast<AudioData*>(pObj);
    if (!audio)
        return eMetaOp_Fail;
    const String* modeOf = static_cast<const String*>(pUserData);
    // A null argument passes an empty String as the name of the file whose mode is taken.
    if (!WriteBackSoundHeader(audio, pClassDescription, audio->mStreamName, audio->mDataOffset,
                              modeOf ? *modeOf : String()))
        return eMetaOp_Fail;
    return eMetaOp_Succeed;
}

void AudioData::InternalGetMetaClassDescription(MetaClassDescription* pDesc)
{
    static MetaMemberDescription sFilename, sLength;
    static MetaOperationDescription sSerialize, sWriteback;
    ZQ_META_MEMBER(pDesc, sFilename, AudioData, mFilename, 0);
    ZQ_META_MEMBER(pDesc, sLength, AudioData, mLength, 0);
    ContainerMeta::Install(pDesc, sSerialize, eMetaOpSerialize, &MetaOperation_Serialize);
    ContainerMeta::Install(pDesc, sWriteback, eMetaOpWriteback, &MetaOperation_Writeback);
}
