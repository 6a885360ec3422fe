#include "meta/stream/BinaryBuffer.h"

#include "core/debug/ConsoleBase.h"
#include "core/memory/MacHeap.h"
#include "meta/stream/MetaStream.h"

#include <cstring>

namespace {

// Bytes read from a stream in one go.
const int kReadSlice = 65536;

}  // namespace

BinaryBuffer::BinaryBuffer(const BinaryBuffer& other) { SetData(other.mDataSize, other.mpData); }

BinaryBuffer& BinaryBuffer::operator=(const BinaryBuffer& other)
{
    if (this != &other)
        SetData(other.mDataSize, other.mpData);
    return *this;
}

BinaryBuffer::~BinaryBuffer() { SetData(0, nullptr); }

bool BinaryBuffer::SetData(int size, const void* bytes)
{
    // The new block is filled before the old one goes: `bytes` may point into it.
    char* block = nullptr;
    if (size >= 1) {
        block = static_cast<char*>(MacHeap::Alloc(size));
        if (block) {
            if (bytes)
                memcpy(block, bytes, size_t(size));
            else
                memset(block, 0, size_t(size));
        } else {
            ConsoleBase::Log(0) << "BinaryBuffer: no memory for " << size << " bytes\n";
        }
    }
    if (mpData)
        MacHeap::Free(mpData);
    mpData = block;
    mDataSize = block ? size : 0;
    return block || size < 1;
}

MetaOpResult BinaryBuffer::MetaOperation_Serialize(void* pObj, const MetaClassDescription*,
                                                   const MetaMemberDescription*, void* pUserData)
{
    BinaryBuffer* buffer = static_cast<BinaryBuffer*>(pObj);
    MetaStream* stream = static_cast<MetaStream*>(pUserData);
    int32_t size = buffer->mDataSize;
    stream->serialize_int32(size);
    if (stream->IsWrite()) {
        if (size > 0)
            stream->serialize_bytes(buffer->mpData, size);
        return eMetaOp_Succeed;
    }
    buffer->SetData(0, nullptr);
    if (stream->IsBad())
        return eMetaOp_Fail;
    // The count comes from the file: it must be a real size and fit in what is left.
    if (!stream->CheckElementCount(size, 1))
        return eMetaOp_Fail;
    if (size == 0)
        return eMetaOp_Succeed;
    // The file may state more than it delivers: the block grows as the bytes arrive.
    char* block = nullptr;
    int capacity = 0;
    for (int done = 0; done < size;) {
        const int want = size - done < kReadSlice ? size - done : kReadSlice;
        if (done + want > capacity) {
            int64_t grown = int64_t(capacity) * 2 > done + want ? int64_t(capacity) * 2 : done + want;
            if (grown > size)
                grown = size;
            char* bigger = static_cast<char*>(MacHeap::Alloc(int(grown)));
            if (!bigger) {
                MacHeap::Free(block);
                stream->MarkBad("no memory for a byte buffer");
                return eMetaOp_Fail;
            }
            if (done > 0)
                memcpy(bigger, block, size_t(done));
            MacHeap::Free(block);
            block = bigger;
            capacity = int(grown);
        }
        stream->serialize_bytes(block + done, want);
        if (stream->IsBad()) {
            MacHeap::Free(block);
            return eMetaOp_Fail;
        }
        done += want;
    }
    // The last growth was capped at the size: the block is exactly the buffer's.
    buffer->mpData = block;
    buffer->mDataSize = size;
    return eMetaOp_Succeed;
}

void BinaryBuffer::InternalGetMetaClassDescription(MetaClassDescription* pDesc)
{
    static MetaMemberDescription sDataSize;
    static MetaOperationDescription sSerialize;
    ZQ_META_MEMBER(pDesc, sDataSize, BinaryBuffer, mDataSize, 0);
    sSerialize.mId = eMetaOpSerialize;
    sSerialize.mpOpFn = &BinaryBuffer::MetaOperation_Serialize;
    pDesc->InstallSpecializedMetaOperation(&sSerialize);
}
