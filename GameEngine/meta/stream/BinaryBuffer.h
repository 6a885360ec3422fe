#pragma once
// A raw byte block owned by its holder, streamed as a signed 32-bit byte count and the bytes.
// Effect programs and other opaque payloads travel in it.

#include "meta/description/MetaClassDescription_Typed.h"

#include <cstdint>

class BinaryBuffer {
public:
    BinaryBuffer() = default;
    BinaryBuffer(const BinaryBuffer& other);
    BinaryBuffer& operator=(const BinaryBuffer& other);
    ~BinaryBuffer();

    // Frees the old block; a positive size takes a new one from the engine heap, copied from
    // `bytes` when given and zero-filled otherwise. A size below 1 leaves the buffer empty.
    // False (and empty) when the heap has no room.
    bool SetData(int size, const void* bytes);

    static void InternalGetMetaClassDescription(MetaClassDescription* pDesc);
    static MetaOpResult MetaOperation_Serialize(void* pObj, const MetaClassDescription* pClassDescription,
                                                const MetaMemberDescription* pContextDescription, void* pUserData);

    char* mpData = nullptr;
    int32_t mDataSize = 0;
};
ZQ_META_CLASS_NAME(BinaryBuffer);
