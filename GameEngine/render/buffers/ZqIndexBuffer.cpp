/*
 * Keeps an index buffer's storage in a shared GLObject: an OpenGL element buffer name, a holder
 * count and, for system-memory usage, a byte block of its own. CreateIndexBuffer sets the format,
 * count and usage and makes the object. Lock exposes the storage through mpData, SetIndexValue
 * writes into it and Unlock closes it again, and SetIndexValue does nothing outside a lock. Copies
 * raise the holder count and ReleaseGLObject lowers it, deleting the GL buffer and the block only
 * when the count reaches zero.
 */
#include "render/buffers/ZqIndexBuffer.h"

#include "render/device/RenderDevice.h"
#include "render/device/ZqGL.h"

#include <cstring>

ZqIndexBuffer::ZqIndexBuffer()
    : mbLocked(false), mFormat(kFormatIndex16), mNumIndicies(0), mFlags(0), mUsage(eIBUsageStatic), mIndexSize(0),
      mpData(nullptr), mpGLObject(nullptr)
{
}

// Members start out empty so that operator=, which releases the current object, finds none to
// release.
ZqIndexBuffer::ZqIndexBuffer(const ZqIndexBuffer& other)
    : ZqRenderResource(other), mbLocked(false), mFormat(kFormatIndex16), mNumIndicies(0), mFlags(0),
      mUsage(eIBUsageStatic), mIndexSize(0), mpData(nullptr), mpGLObject(nullptr)
{
    *this = other;
}

ZqIndexBuffer& ZqIndexBuffer::operator=(const ZqIndexBuffer& other)
{
    if (this == &other)
        return *this;
    ZqRenderResource::operator=(other);
    if (other.mpGLObject)
        ++other.mpGLObject->mHolders;
    ReleaseGLObject();
    mpGLObject = other.mpGLObject;
    mbLocked = other.mbLocked;
    mFormat = other.mFormat;
    mNumIndicies = other.mNumIndicies;
    mIndexSize = other.mIndexSize;
    // mpData is copied as a pointer, so a copy of a locked buffer points at the same mapped
    // storage.
    mpData = other.mpData;
    mFlags = other.mFlags;
    mUsage = other.mUsage;
    return *this;
}

ZqIndexBuffer::~ZqIndexBuffer() { ReleaseGLObject(); }

uint32_t ZqIndexBuffer::GetGLBuffer() const { return mpGLObject ? mpGLObject->mBuffer : 0; }

void ZqIndexBuffer::ReleaseGLObject()
{
    GLObject* object = mpGLObject;
    mpGLObject = nullptr;
    // Only the last holder deletes anything; for example, with two copies, the first release drops
    // mHolders from 2 to 1 and returns.
    if (!object || --object->mHolders > 0)
        return;
    // Skips the GL call when the object has no name, as with system-memory objects made with name
    // 0, or when DeleteBuffers is null.
    if (object->mBuffer && zqgl.DeleteBuffers)
        zqgl.DeleteBuffers(1, &object->mBuffer);
    delete[] object->mpSystem;
    delete object;
}

void ZqIndexBuffer::Free()
{
    ReleaseGLObject();
    mNumIndicies = 0;
    // After Free, mFormat is 0, which matches neither 101 nor 102, until CreateIndexBuffer sets it
    // again.
    mFormat = 0;
    mIndexSize = 0;
    mpData = nullptr;
    mbLocked = false;
    SetEstimatedVramUsage(0);
}

bool ZqIndexBuffer::CreateIndexBuffer(int count, int format, int usage)
{
    mFormat = format;
    mNumIndicies = count > 0 ? count : 0;
    // Any format other than 101 gets 4-byte indices, including 102 and unknown codes.
    mIndexSize = format == kFormatIndex16 ? 2 : 4;
    mUsage = usage;
    // A system-memory buffer drops any previous object and gets a holder of its own with a zeroed
    // block of count times size bytes; for example, 300 16-bit indices take 600 bytes. No GL
    // buffer is named.
    if (mNumIndicies > 0 && usage == eIBUsageSystemMemory) {
        ReleaseGLObject();
        mpData = nullptr;
        mbLocked = false;
        mpGLObject = new GLObject{0, 1};
        mpGLObject->mpSystem = new uint8_t[size_t(mNumIndicies) * size_t(mIndexSize)]();
        return true;
    }
    if (mNumIndicies > 0) {
        // An existing object is reused. If GenBuffers yields no name, no object is made and later
        // Lock calls return false.
        if (!mpGLObject) {
            GLuint name = 0;
            zqgl.GenBuffers(1, &name);
            if (name)
                mpGLObject = new GLObject{name, 1};
        }
        const uint64_t bytes = uint64_t(mNumIndicies) * uint64_t(mIndexSize);
        // Only static buffers get storage here, because dynamic ones get theirs at each Lock.
        // Sizes above 32 bits get no storage.
        if (usage == eIBUsageStatic && mpGLObject && bytes <= UINT32_MAX) {
            zqgl.BindBuffer(GL_ELEMENT_ARRAY_BUFFER, mpGLObject->mBuffer);
            RenderDevice::AllocateGLBuffer(GL_ELEMENT_ARRAY_BUFFER, uint32_t(bytes), nullptr, GL_STATIC_DRAW);
        }
        // The estimated usage is clamped to 32 bits.
        SetEstimatedVramUsage(uint32_t(bytes <= UINT32_MAX ? bytes : UINT32_MAX));
    }
    return true;
}

bool ZqIndexBuffer::Lock(bool readOnly)
{
    if (mNumIndicies <= 0 || !mpGLObject)
        return false;
    // A second Lock keeps the first mapping and its access mode.
    if (mbLocked)
        return true;
    if (mpGLObject->mpSystem) {
        mpData = mpGLObject->mpSystem;
        mbLocked = true;
        return true;
    }
    zqgl.BindBuffer(GL_ELEMENT_ARRAY_BUFFER, mpGLObject->mBuffer);
    GLenum access = readOnly ? GL_READ_ONLY : GL_READ_WRITE;
    // The storage is re-allocated with no data before mapping write-only, so earlier contents are
    // not kept across locks.
    if (mUsage == eIBUsageDynamic) {
        RenderDevice::AllocateGLBuffer(GL_ELEMENT_ARRAY_BUFFER, uint32_t(mNumIndicies) * uint32_t(mIndexSize), nullptr,
                                       GL_STREAM_DRAW);
        access = GL_WRITE_ONLY;
    }
    mpData = zqgl.MapBuffer(GL_ELEMENT_ARRAY_BUFFER, access);
    mbLocked = mpData != nullptr;
    return mbLocked;
}

bool ZqIndexBuffer::Unlock()
{
    if (!mpGLObject)
        return false;
    if (!mbLocked)
        return true;
    if (mpGLObject->mpSystem) {
        mpData = nullptr;
        mbLocked = false;
        return true;
    }
    zqgl.BindBuffer(GL_ELEMENT_ARRAY_BUFFER, mpGLObject->mBuffer);
    // If unmapping fails, the buffer stays locked and Unlock returns false.
    if (zqgl.UnmapBuffer(GL_ELEMENT_ARRAY_BUFFER)) {
        mpData = nullptr;
        mbLocked = false;
    }
    return !mbLocked;
}

void ZqIndexBuffer::SetIndexValue(int position, int value)
{
    if (!mbLocked || !mpData || position < 0 || position >= mNumIndicies)
        return;
    // Values are truncated to the index size; for example, 70000 in a 16-bit buffer stores 4464.
    if (mIndexSize == 2) {
        const uint16_t index = uint16_t(value);
        std::memcpy(static_cast<uint8_t*>(mpData) + size_t(position) * 2, &index, 2);
    } else {
        const uint32_t index = uint32_t(value);
        std::memcpy(static_cast<uint8_t*>(mpData) + size_t(position) * 4, &index, 4);
    }
}
