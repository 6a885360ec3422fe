/*
 * Creates, maps and frees vertex stream storage, either an engine-heap block for system-memory
 * usage or an OpenGL array buffer otherwise. CreateStream releases earlier storage through Free,
 * then records the counts, type and usage. Lock and Unlock bracket each access to mpData, and
 * mbLocked tracks whether a mapping or heap pointer is current. SetData and SetConstantValue copy
 * caller vertices in, and the table below answers the GL type and size by mType.
 */
#include "render/buffers/ZqVertexBuffer.h"

#include "core/memory/MacHeap.h"
#include "render/device/RenderDevice.h"
#include "render/device/ZqGL.h"

#include <cstring>

namespace {

// By mType: the OpenGL component type and count of the stream as a whole.
struct GLLayout {
    GLenum mType;
    int mSize;
};
// There is one entry per VBType value below eVBTypeCount; GetGLType and GetGLSize fall back when
// mType is out of range.
constexpr GLLayout kVBTypeLayout[ZqVertexBuffer::eVBTypeCount] = {
    {GL_UNSIGNED_BYTE, 0}, {GL_FLOAT, 3}, {GL_FLOAT, 3}, {GL_FLOAT, 2}, {GL_FLOAT, 3},
    {GL_UNSIGNED_BYTE, 4}, {GL_FLOAT, 1}, {GL_SHORT, 2}, {GL_BYTE, 3},  {GL_SHORT, 2},
};

}  // namespace

unsigned VTypeToGLenum(int componentType)
{
    switch (componentType) {
    case eVertexComponentFloat:
        return GL_FLOAT;
    case eVertexComponentByte:
        return GL_BYTE;
    case eVertexComponentUByte:
        return GL_UNSIGNED_BYTE;
    case eVertexComponentShort:
        return GL_SHORT;
    case eVertexComponentUShort:
        return GL_UNSIGNED_SHORT;
    case eVertexComponentInt:
        return GL_INT;
    case eVertexComponentUInt:
        return GL_UNSIGNED_INT;
    default:
        // This covers eVertexComponentNone as well as unknown values.
        return 0;
    }
}

ZqVertexBuffer::ZqVertexBuffer()
    : mNumVerts(0), mVertSize(0), mType(0), mUsage(eVBUsageStatic), mFlags(0), mScale{1.0f, 1.0f, 1.0f, 1.0f},
      mGLBuffer(0), mbLocked(false), mbConstant(false), mpData(nullptr), mConstantValue{}
{
}

// The copy starts with no GL buffer or heap block, so the two destructors never release the same
// storage.
ZqVertexBuffer::ZqVertexBuffer(const ZqVertexBuffer&) : ZqVertexBuffer() {}

ZqVertexBuffer::~ZqVertexBuffer() { Free(); }

// Free releases the heap block, or unmaps a still-mapped GL buffer before deleting it. The unmap
// and delete entry points are tested for null first, and the counts are kept.
void ZqVertexBuffer::Free()
{
    if (mUsage == eVBUsageSystemMemory) {
        if (mpData)
            MacHeap::Free(mpData);
    } else {
        if (mbLocked && mGLBuffer && zqgl.UnmapBuffer) {
            zqgl.BindBuffer(GL_ARRAY_BUFFER, mGLBuffer);
            zqgl.UnmapBuffer(GL_ARRAY_BUFFER);
        }
        if (mGLBuffer && zqgl.DeleteBuffers)
            zqgl.DeleteBuffers(1, &mGLBuffer);
    }
    mGLBuffer = 0;
    mpData = nullptr;
    mbLocked = false;
    SetEstimatedVramUsage(0);
}

bool ZqVertexBuffer::CreateStream(int numVerts, int vertSize, int type, int usage)
{
    Free();
    mbConstant = false;
    mNumVerts = numVerts > 0 ? numVerts : 0;
    mVertSize = vertSize > 0 ? vertSize : 0;
    mType = type;
    mUsage = usage;
    const int64_t bytes = int64_t(mNumVerts) * mVertSize;
    if (usage == eVBUsageSystemMemory) {
        // The heap is used only for 1 to INT32_MAX bytes. Otherwise mpData stays null and Lock
        // fails.
        if (bytes > 0 && bytes <= INT32_MAX)
            mpData = MacHeap::Alloc(int(bytes));
    } else if (mNumVerts > 0) {
        zqgl.GenBuffers(1, &mGLBuffer);
        // Only static streams get storage here, with no initial data; a dynamic stream gets its
        // storage at each Lock.
        if (usage == eVBUsageStatic && bytes <= UINT32_MAX) {
            zqgl.BindBuffer(GL_ARRAY_BUFFER, mGLBuffer);
            RenderDevice::AllocateGLBuffer(GL_ARRAY_BUFFER, uint32_t(bytes), nullptr, GL_STATIC_DRAW);
        }
        // The VRAM estimate is capped at UINT32_MAX.
        SetEstimatedVramUsage(uint32_t(std::min<int64_t>(bytes, UINT32_MAX)));
    }
    return true;
}

void ZqVertexBuffer::AddVertexComponent(int kind, uint32_t offset, uint32_t count, int componentType)
{
    // Out-of-range kinds are ignored, and a second call for the same kind overwrites the first.
    if (kind < 0 || kind >= eVertexStreamCount)
        return;
    mComponents[kind].mOffset = offset;
    mComponents[kind].mCount = count;
    mComponents[kind].mType = componentType;
}

bool ZqVertexBuffer::Lock(bool readOnly)
{
    if (mNumVerts <= 0)
        return false;
    // An already locked stream returns true without remapping, so a single Unlock ends nested
    // locks.
    if (mbLocked)
        return true;
    if (mUsage == eVBUsageSystemMemory) {
        mbLocked = mpData != nullptr;
        return mbLocked;
    }
    if (!mGLBuffer)
        return false;
    zqgl.BindBuffer(GL_ARRAY_BUFFER, mGLBuffer);
    GLenum access = readOnly ? GL_READ_ONLY : GL_READ_WRITE;
    // A dynamic stream gets fresh GL_STREAM_DRAW storage mapped write-only, so earlier contents
    // are gone whatever readOnly says.
    if (mUsage == eVBUsageDynamic) {
        RenderDevice::AllocateGLBuffer(GL_ARRAY_BUFFER, uint32_t(mNumVerts) * uint32_t(mVertSize), nullptr,
                                       GL_STREAM_DRAW);
        access = GL_WRITE_ONLY;
    }
    mpData = zqgl.MapBuffer(GL_ARRAY_BUFFER, access);
    mbLocked = mpData != nullptr;
    return mbLocked;
}

bool ZqVertexBuffer::Unlock()
{
    if (!mbLocked)
        return true;
    if (mUsage == eVBUsageSystemMemory) {
        mbLocked = false;
        return true;
    }
    zqgl.BindBuffer(GL_ARRAY_BUFFER, mGLBuffer);
    // When UnmapBuffer returns false, the stream stays locked with mpData kept, and Unlock returns
    // false.
    if (zqgl.UnmapBuffer(GL_ARRAY_BUFFER)) {
        mpData = nullptr;
        mbLocked = false;
    }
    return !mbLocked;
}

void ZqVertexBuffer::SetData(int index, const void* source)
{
    if (!mbLocked || !mpData || !source || index < 0 || index >= mNumVerts)
        return;
    std::memcpy(static_cast<uint8_t*>(mpData) + size_t(index) * size_t(mVertSize), source, size_t(mVertSize));
}

void ZqVertexBuffer::SetConstantValue(const void* source)
{
    if (!source)
        return;
    // This copies min(mVertSize, 16) bytes; a 12-byte vertex leaves the last 4 bytes as they were.
    const size_t bytes = mVertSize < int(sizeof(mConstantValue)) ? size_t(mVertSize) : sizeof(mConstantValue);
    std::memcpy(mConstantValue, source, bytes);
    mbConstant = true;
}

unsigned ZqVertexBuffer::GetGLType() const
{
    return mType >= 0 && mType < eVBTypeCount ? kVBTypeLayout[mType].mType : GL_UNSIGNED_BYTE;
}

int ZqVertexBuffer::GetGLSize() const { return mType >= 0 && mType < eVBTypeCount ? kVBTypeLayout[mType].mSize : 0; }
