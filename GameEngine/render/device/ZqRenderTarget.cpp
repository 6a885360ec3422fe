/*
 * Keeps every render target in one static intrusive list, from construction to destruction, and
 * gives targets and depth buffers their storage. Each destructor checks whether the device's
 * current target or depth buffer, or the pool's default target, points at the dying object. If so
 * it clears that pointer and marks the device's render target state dirty. Lock and Unlock toggle
 * a flag the pool uses to hand each target to one user at a time.
 */
#include "render/device/ZqRenderTarget.h"

#include "render/device/RenderDevice.h"
#include "render/device/ZqGL.h"
#include "render/device/ZqRenderTargetManager.h"
#include "resources/cache/ObjCacheMgr.h"

LinkedListBase<ZqRenderTarget, 0> ZqRenderTarget::smRenderTargetList;

ZqRenderTarget::ZqRenderTarget()
    : mbFloatFormat(false), mbFormatFlag2(false), mbFloatRGBA(false), mbLocked(false), mbDefaultTarget(false)
{
    smRenderTargetList.push_back(this);
}

ZqRenderTarget::~ZqRenderTarget()
{
    smRenderTargetList.remove(this);
    // The device must not keep drawing into a target that is gone.
    if (RenderDevice::smpRenderTarget == this) {
        RenderDevice::smpRenderTarget = nullptr;
        RenderDevice::smbDirtyRenderTarget = true;
    }
    // Nor the pool hand out a default target that is gone (ReleaseAllRenderTarget without the pool).
    if (ZqRenderTargetManager::mpDefaultRenderTarget == this)
        ZqRenderTargetManager::mpDefaultRenderTarget = nullptr;
}

bool ZqRenderTarget::CreateRenderTarget(unsigned long width, unsigned long height, bool unused, bool halfFloatRGB,
                                        bool formatFlag2, bool halfFloatRGBA)
{
    ObjCacheMgr::ManageMemory();
    const bool made =
        mTexture.CreateTextureAsRenderTarget(int(width), int(height), unused, halfFloatRGB, formatFlag2, halfFloatRGBA);
    // The format flags are recorded even when the texture fails; the pool then deletes that
    // target.
    mbFloatFormat = halfFloatRGB;
    mbFormatFlag2 = formatFlag2;
    mbFloatRGBA = halfFloatRGBA;
    mbDefaultTarget = false;
    return made;
}

bool ZqRenderTarget::CreateDefaultRenderTarget()
{
    mTexture.CreateFromDeviceDefaultRenderTarget();
    mbDefaultTarget = true;
    return true;
}

bool ZqRenderTarget::Lock()
{
    // Lock and Unlock each return false when the flag already has the wanted value.
    // ReleaseRenderTarget passes Unlock's result on to its caller.
    if (mbLocked)
        return false;
    mbLocked = true;
    return true;
}

bool ZqRenderTarget::Unlock()
{
    if (!mbLocked)
        return false;
    mbLocked = false;
    return true;
}

void ZqRenderTarget::ReleaseAllRenderTarget() { smRenderTargetList.clear_and_delete(); }

// --- ZqZBuffer ---------------------------------------------------------------------------------

ZqZBuffer::ZqZBuffer() : mRefCount(0), mRenderBuffer(0), mWidth(0), mHeight(0) {}

ZqZBuffer::~ZqZBuffer()
{
    if (RenderDevice::smpZBuffer == this) {
        RenderDevice::smpZBuffer = nullptr;
        RenderDevice::smbDirtyRenderTarget = true;
    }
    // The name is deleted only when one was made and the entry point is loaded.
    if (mRenderBuffer && zqgl.DeleteRenderbuffers)
        zqgl.DeleteRenderbuffers(1, &mRenderBuffer);
}

bool ZqZBuffer::CreateZBuffer(unsigned long width, unsigned long height, bool)
{
    mWidth = uint32_t(width);
    mHeight = uint32_t(height);
    // A second call replaces the old buffer instead of keeping both. The size is recorded even if
    // no new name comes back.
    if (mRenderBuffer) {
        zqgl.DeleteRenderbuffers(1, &mRenderBuffer);
        mRenderBuffer = 0;
    }
    zqgl.GenRenderbuffers(1, &mRenderBuffer);
    if (!mRenderBuffer)
        return false;
    zqgl.BindRenderbuffer(GL_RENDERBUFFER, mRenderBuffer);
    zqgl.RenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, GLsizei(mWidth), GLsizei(mHeight));
    zqgl.BindRenderbuffer(GL_RENDERBUFFER, 0);
    // The product is taken in 64 bits at four bytes a pixel, then clamped to 32 bits. Example:
    // 1920 x 1080 gives 8294400.
    const uint64_t bytes = uint64_t(mWidth) * mHeight * 4;
    SetEstimatedVramUsage(bytes > UINT32_MAX ? UINT32_MAX : uint32_t(bytes));
    return true;
}
