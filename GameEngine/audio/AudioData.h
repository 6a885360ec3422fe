#pragma once
// The header of an "aud" file: an object stream holding a file name and a length (neither used at
// run time) and, after them, the wave-format fields of the Ogg Vorbis audio that fills the rest of
// the file. Reading records where the audio starts; the aud kind of sound data hands that offset
// to the device. Loaded by class, not by extension.

#include "core/containers/DArray.h"
#include "core/memory/Ptr.h"
#include "core/text/String.h"
#include "meta/description/MetaClassNames.h"
#include "meta/ops/MetaOperation.h"

#include <cstdint>

class HandleObjectInfo;
class MetaClassDescription;
class MetaMemberDescription;

// The wave-format header of RIFF WAVE files.
struct AudioWaveFormat {
    uint16_t mFormatTag = 0;
    uint16_t mChannels = 0;
    uint32_t mSamplesPerSec = 0;
    uint32_t mAvgBytesPerSec = 0;
    uint16_t mBlockAlign = 0;
    uint16_t mBitsPerSample = 0;
    uint16_t mExtraSize = 0;
};

class AudioData {
public:
    AudioData() = default;
    virtual ~AudioData() = default;

    // Loads the header of a file through the reflection layer; null (nothing said) when it does
    // not load.
    static AudioData* Load(const String& name);

    static void InternalGetMetaClassDescription(MetaClassDescription* pDesc);
    static MetaOpResult MetaOperation_Serialize(void*, const MetaClassDescription*, const MetaMemberDescription*,
                                                void*);
    // Writes the header back in front of the file's audio (the argument, a String, names the
    // file whose access mode the new file takes; null: this one's).
    static MetaOpResult MetaOperation_Writeback(void*, const MetaClassDescription*, const MetaMemberDescription*,
                                                void*);

    String mFilename;
    float mLength = 0.0f;
    AudioWaveFormat mWaveFormat;
    Ptr<HandleObjectInfo> mhCacheRecord;
    String mStreamName;
    int mDataOffset = 0;
    int mDataSize = 0;
};

ZQ_META_CLASS_NAME(AudioData);
