#pragma once
// Off-screen render targets and depth buffers. A ZqRenderTarget is a texture drawn into (or, as
// the default target, the back buffer); every target made sits in one static list until all are
// freed together. A ZqZBuffer is an OpenGL render buffer of 24-bit depth. The pool that hands
// targets out (render/device/ZqRenderTargetManager.h) is built over these. Main thread only, with the game
// window's context current.

#include "core/containers/LinkedListBase.h"
#include "core/memory/WeakPtr.h"
#include "render/device/ZqRenderResource.h"
#include "render/textures/ZqTexture.h"

#include <cstdint>

class ZqRenderTarget : public WeakPointerID, public ListNode<ZqRenderTarget, 0> {
public:
    // Appends itself to smRenderTargetList.
    ZqRenderTarget();
    ZqRenderTarget(const ZqRenderTarget&) = delete;
    ZqRenderTarget& operator=(const ZqRenderTarget&) = delete;
    // Leaves the list when still in it.
    ~ZqRenderTarget() override;

    // Lets the object cache manage its memory, then makes the texture a render target of that
    // size and format (half-float RGB, then the recorded second flag, then half-float RGBA).
    bool CreateRenderTarget(unsigned long width, unsigned long height, bool unused, bool halfFloatRGB, bool formatFlag2,
                            bool halfFloatRGBA);
    // Makes the target stand for the back buffer.
    bool CreateDefaultRenderTarget();
    bool Lock();
    bool Unlock();

    uint32_t GetGLTexture() const { return mTexture.GetGLTexture(); }
    uint32_t GetWidth() const { return mTexture.mWidth; }
    uint32_t GetHeight() const { return mTexture.mHeight; }
    bool IsBackBuffer() const { return mbDefaultTarget; }

    // Unlinks and deletes every target of the list.
    static void ReleaseAllRenderTarget();

    ZqTexture mTexture;
    bool mbFloatFormat;
    bool mbFormatFlag2;
    bool mbFloatRGBA;  // requested with the half-float RGBA flag (the pool matches it too)
    bool mbLocked;
    bool mbDefaultTarget;

    static LinkedListBase<ZqRenderTarget, 0> smRenderTargetList;
};

class ZqZBuffer : public WeakPointerID, public ZqRenderResource, public ListNode<ZqZBuffer, 0> {
public:
    ZqZBuffer();
    ZqZBuffer(const ZqZBuffer&) = delete;
    ZqZBuffer& operator=(const ZqZBuffer&) = delete;
    ~ZqZBuffer() override;

    // Records the size and makes a new render buffer of 24-bit depth (false when OpenGL gives no
    // name); the estimate becomes width x height x 4. The flag takes no part.
    bool CreateZBuffer(unsigned long width, unsigned long height, bool unused);

    uint32_t GetRenderBuffer() const { return mRenderBuffer; }
    uint32_t GetWidth() const { return mWidth; }
    uint32_t GetHeight() const { return mHeight; }

    // Held by Ptr (the device's depth stack): counted, never deleted by the count.
    int mRefCount;

private:
    uint32_t mRenderBuffer;
    uint32_t mWidth;
    uint32_t mHeight;
};

inline void PtrModifyRefCount(ZqZBuffer* buffer, int delta) { buffer->mRefCount += delta; }
