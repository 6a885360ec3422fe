// Render targets, depth buffers, viewports and clears of the render device. Target switches and
// clears are lazy: setting records, and the next draw or clear binds and runs the pending clear.

#include "Platforms/Linux/RenderDeviceGL.h"
#include "core/containers/Deque.h"
#include "core/memory/Ptr.h"
#include "render/RenderServices.h"
#include "render/device/RenderDevice.h"
#include "render/device/ZqGL.h"
#include "render/device/ZqRenderTarget.h"

// The last viewport passed to SetCurrentViewport. GetCurrentViewport and ViewportCoversTarget read
// it, and the clear paths save it and restore it around a full-size clear.
ZqRenderViewport RenderDevice::mViewport;
// The target to bind on the next _BindCurrentFrameBuffer; null, like a back-buffer target, binds
// the back buffer's framebuffer.
ZqRenderTarget* RenderDevice::smpRenderTarget = nullptr;
// Depth buffer for an offscreen target; when null, the bind attaches a default buffer of the
// target's size instead.
ZqZBuffer* RenderDevice::smpZBuffer = nullptr;
// Set by every change of target or depth buffer. While it is false, _BindCurrentFrameBuffer
// returns at once and runs no pending clear.
bool RenderDevice::smbDirtyRenderTarget = false;
// Pending clear bits, run and zeroed by the next bind. They are passed unchanged to GLClear, which
// tests them against the GL color and depth buffer bits.
unsigned RenderDevice::smRenderTargetClearMask = 0;
Color RenderDevice::smRenderTargetClearColor(0.0f, 0.0f, 0.0f, 1.0f);
// Holds one buffer per width and height, created by _GetDefaultZBuffer and deleted only by
// DeleteDefaultZBuffers.
LinkedListBase<ZqZBuffer, 0> RenderDevice::smDefaultZBuffers;
Deque<Ptr<ZqZBuffer>> RenderDevice::mpDepthBufferStack;

namespace {

// Whether the viewport covers the whole of the bound target (the back buffer when none is).
bool ViewportCoversTarget()
{
    const ZqRenderViewport& v = RenderDevice::mViewport;
    const ZqRenderTarget* target = RenderDevice::smpRenderTarget;
    unsigned long width = 0;
    unsigned long height = 0;
    if (target && !target->IsBackBuffer()) {
        width = target->GetWidth();
        height = target->GetHeight();
    } else {
        RenderDevice::GetBackBufferResolution(width, height);
    }
    // The sums are taken in long against sizes cast to long, so the test is signed. Example: a
    // 1280x720 back buffer with viewport (0,0,1280,720) gives true; with mX = 10 it gives false.
    return v.mX <= 0 && v.mY <= 0 && long(v.mX) + v.mWidth >= long(width) && long(v.mY) + v.mHeight >= long(height);
}

// OpenGL clears only what the write masks let through; a clear here reaches every channel and
// the depth, whatever the current block says, and the block's masks come back after. A clear of
// the whole target runs without the scissor test: drivers may run a scissored clear as a quad
// drawn over every pixel (Mesa does, whenever the scissor box is smaller than the drawable, as
// on an offscreen surface larger than the window), where an unscissored one is a plain fill.
void GLClear(GLbitfield bits)
{
    // When the scissor test is already off there is nothing to restore, so the flag stays false.
    const bool unscissored = ViewportCoversTarget() && zqgl.IsEnabled(GL_SCISSOR_TEST);
    if (unscissored)
        zqgl.Disable(GL_SCISSOR_TEST);
    const ZqRenderStateBlock& state = RenderDevice::mCurrentRenderState;
    const unsigned colorMask = state.InternalGetRenderState(ZqRenderStateBlock::eRSColorWriteEnable);
    const bool depthWrite = state.InternalGetRenderState(ZqRenderStateBlock::eRSZWriteEnable) != 0;
    // 15 means all four channel bits are set, bit 0 red through bit 3 alpha, as the restore below
    // reads them. Example: a mask of 7 (alpha off) opens all four channels, clears, then sets the
    // mask back to (true, true, true, false).
    const bool colorMasked = (bits & GL_COLOR_BUFFER_BIT) && colorMask != 15;
    const bool depthMasked = (bits & GL_DEPTH_BUFFER_BIT) && !depthWrite;
    if (colorMasked)
        zqgl.ColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    if (depthMasked)
        zqgl.DepthMask(GL_TRUE);
    // The clear color and depth are those the caller set just before.
    zqgl.Clear(bits);
    if (colorMasked)
        zqgl.ColorMask((colorMask & 1) != 0, (colorMask & 2) != 0, (colorMask & 4) != 0, (colorMask & 8) != 0);
    if (depthMasked)
        zqgl.DepthMask(GL_FALSE);
    if (unscissored)
        zqgl.Enable(GL_SCISSOR_TEST);
}

}  // namespace

// The scissor box is given the same rectangle as the viewport, so a scissored draw is clipped to
// it; mViewport is updated first so that ViewportCoversTarget sees the new value.
void RenderDevice::SetCurrentViewport(const ZqRenderViewport& viewport)
{
    mViewport = viewport;
    zqgl.Viewport(viewport.mX, viewport.mY, viewport.mWidth, viewport.mHeight);
    zqgl.Scissor(viewport.mX, viewport.mY, viewport.mWidth, viewport.mHeight);
    zqgl.DepthRange(viewport.mMinZ, viewport.mMaxZ);
}

void RenderDevice::SetCurrentViewport(int x, int y, int width, int height, float minZ, float maxZ)
{
    // The constructor takes width and height before x and y.
    SetCurrentViewport(ZqRenderViewport(width, height, x, y, minZ, maxZ));
}

ZqRect RenderDevice::GetCurrentViewport()
{
    // Right and bottom are one past the last pixel. Example: x = 10 and width = 100 give left 10
    // and right 110.
    return ZqRect{mViewport.mX, mViewport.mY, mViewport.mX + mViewport.mWidth, mViewport.mY + mViewport.mHeight};
}

ZqRect RenderDevice::GetCurrentLogicalScreen()
{
    unsigned long width = 0;
    unsigned long height = 0;
    GetBackBufferResolution(width, height);
    // This is always the back-buffer size at the origin, whatever target is bound.
    return ZqRect{0, 0, int(width), int(height)};
}

void RenderDevice::ResetViewport()
{
    unsigned long width = 0;
    unsigned long height = 0;
    GetBackBufferResolution(width, height);
    // Covers the back buffer with depth range 0 to 1, even while an offscreen target is current.
    SetCurrentViewport(0, 0, int(width), int(height), 0.0f, 1.0f);
}

ZqRenderTarget* RenderDevice::SetCurrentRenderTarget(ZqRenderTarget* target, bool forgetDepthBuffer, bool clear,
                                                     Color clearColor, unsigned long)
{
    // Setting the current target again changes nothing: clear and forgetDepthBuffer are ignored.
    // The last parameter is unused.
    if (target == smpRenderTarget)
        return smpRenderTarget;
    // A pending color clear is run on the old target before the switch, so it is neither lost nor
    // applied to the new target.
    if (smRenderTargetClearMask & kClearColorBit)
        _BindCurrentFrameBuffer();  // the old target takes its pending clear
    smpRenderTarget = target;
    // Once the explicit buffer is dropped, the bind attaches a default depth buffer sized to the
    // new target.
    if (forgetDepthBuffer)
        smpZBuffer = nullptr;
    if (clear) {
        smRenderTargetClearMask |= kClearColorBit;
        smRenderTargetClearColor = clearColor;
    }
    // An offscreen target gets a viewport over its whole size, keeping the current depth range;
    // switching to null leaves the viewport unchanged.
    if (target)
        SetCurrentViewport(0, 0, int(target->GetWidth()), int(target->GetHeight()), mViewport.mMinZ, mViewport.mMaxZ);
    smbDirtyRenderTarget = true;
    return smpRenderTarget;
}

bool RenderDevice::SetCurrentZBuffer(ZqZBuffer* buffer, bool clear)
{
    // Always returns true. Setting the current buffer again is a no-op, and a clear request is
    // then ignored.
    if (buffer == smpZBuffer)
        return true;
    // A pending depth clear is run on the old buffer first.
    if (smRenderTargetClearMask & kClearDepthBit)
        _BindCurrentFrameBuffer();
    smpZBuffer = buffer;
    if (clear)
        smRenderTargetClearMask |= kClearDepthBit;
    smbDirtyRenderTarget = true;
    return true;
}

// Saves the current buffer even when it is null; popping a null entry later selects the default
// buffer.
void RenderDevice::PushCurrentDepthBuffer() { mpDepthBufferStack.push_back(Ptr<ZqZBuffer>(smpZBuffer)); }

void RenderDevice::PopCurrentDepthBuffer()
{
    // Popping an empty stack does nothing.
    if (mpDepthBufferStack.empty())
        return;
    ZqZBuffer* buffer = mpDepthBufferStack.back();
    mpDepthBufferStack.pop_back();
    // Restores without clearing. If the saved buffer is already current, nothing is marked dirty.
    SetCurrentZBuffer(buffer, false);
}

// Only binds the current framebuffer, running any pending clear; the argument is unused.
void RenderDevice::CopyBackBufferToRenderTarget(ZqRenderTarget*) { _BindCurrentFrameBuffer(); }

void RenderDevice::_BindCurrentFrameBuffer()
{
    if (!smbDirtyRenderTarget)
        return;
    ZqRenderTarget* target = smpRenderTarget;
    if (!target || target->IsBackBuffer()) {
        zqgl.BindFramebuffer(GL_FRAMEBUFFER, RenderDeviceGL_GetBackBufferFramebuffer());
    } else {
        // Every offscreen target shares the one framebuffer object, whose attachments are replaced
        // on each bind.
        zqgl.BindFramebuffer(GL_FRAMEBUFFER, mRenderTargetFBO);
        zqgl.FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, target->GetGLTexture(), 0);
        ZqZBuffer* depth =
            smpZBuffer ? smpZBuffer : _GetDefaultZBuffer(int(target->GetWidth()), int(target->GetHeight()));
        // A depth buffer of 0 detaches the depth attachment.
        zqgl.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER,
                                     depth ? depth->GetRenderBuffer() : 0);
    }
    if (smRenderTargetClearMask) {
        const ZqRenderViewport saved = mViewport;
        unsigned long width = 0;
        unsigned long height = 0;
        if (target) {
            width = target->GetWidth();
            height = target->GetHeight();
        } else {
            GetBackBufferResolution(width, height);
        }
        // A full-size viewport makes ViewportCoversTarget true, so GLClear drops the scissor.
        // Example: a 512x512 target with viewport (0,0,256,256) is cleared over 512x512, then the
        // viewport goes back to 256x256.
        SetCurrentViewport(0, 0, int(width), int(height), saved.mMinZ, saved.mMaxZ);
        const Color& c = smRenderTargetClearColor;
        zqgl.ClearColor(c.r, c.g, c.b, c.a);
        // Depth is cleared to 1.0, the far end of the range.
        zqgl.ClearDepth(1.0);
        GLClear(smRenderTargetClearMask);
        SetCurrentViewport(saved);
        // Zeroing the mask means each pending clear runs only once.
        smRenderTargetClearMask = 0;
    }
    smbDirtyRenderTarget = false;
}

ZqZBuffer* RenderDevice::_GetDefaultZBuffer(int width, int height)
{
    // A linear search by exact size. Example: two 640x480 targets share one buffer, and a 320x240
    // target gets a second one.
    for (ZqZBuffer* buffer : smDefaultZBuffers) {
        if (int(buffer->GetWidth()) == width && int(buffer->GetHeight()) == height)
            return buffer;
    }
    ZqZBuffer* buffer = new ZqZBuffer();
    // A negative size is clamped to 0.
    buffer->CreateZBuffer((unsigned long)(width > 0 ? width : 0), (unsigned long)(height > 0 ? height : 0), false);
    smDefaultZBuffers.push_back(buffer);
    return buffer;
}

void RenderDevice::DeleteDefaultZBuffers()
{
    // A default buffer still current or saved on the stack is forgotten with it.
    for (ZqZBuffer* buffer : smDefaultZBuffers) {
        if (smpZBuffer == buffer)
            smpZBuffer = nullptr;
    }
    // The whole stack is emptied, not only its entries for default buffers.
    mpDepthBufferStack.clear();
    // Deletes the buffers as well as unlinking them.
    smDefaultZBuffers.clear_and_delete();
}

void RenderDevice::ClearZBuffer()
{
    // A pending depth clear is dropped because the clear below replaces it; the bind can still run
    // a pending color clear.
    smRenderTargetClearMask &= ~kClearDepthBit;
    _BindCurrentFrameBuffer();
    zqgl.ClearDepth(1.0);
    // Clears within the current viewport; the scissor test stays on unless the viewport covers the
    // target.
    GLClear(GL_DEPTH_BUFFER_BIT);
}

namespace {

// Runs a clear over the game window's whole device rectangle, then restores the viewport.
template <class F>
void OverDeviceRect(F clear)
{
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    // The viewport is replaced only when sbForceAspectRatio is set and GetDeviceRect succeeds. It
    // takes the rectangle's size at origin 0,0: a rectangle from (100,0) to (1380,720) gives
    // (0,0,1280,720).
    if (!RenderDevice::sbForceAspectRatio || !RenderWindowServices::Get().GetDeviceRect(left, top, right, bottom)) {
        clear();
        return;
    }
    const ZqRenderViewport saved = RenderDevice::mViewport;
    RenderDevice::SetCurrentViewport(0, 0, right - left, bottom - top, 0.0f, 1.0f);
    clear();
    RenderDevice::SetCurrentViewport(saved);
}

}  // namespace

void RenderDevice::ClearZ()
{
    // Works like ClearZBuffer, but over the device rectangle.
    smRenderTargetClearMask &= ~kClearDepthBit;
    _BindCurrentFrameBuffer();
    OverDeviceRect([] {
        zqgl.ClearDepth(1.0);
        GLClear(GL_DEPTH_BUFFER_BIT);
    });
}

void RenderDevice::ClearColor(bool useDeviceColor, Color color)
{
    smRenderTargetClearMask &= ~kClearColorBit;
    _BindCurrentFrameBuffer();
    // useDeviceColor picks the device's mClearColor and ignores color.
    const Color& c = useDeviceColor ? mClearColor : color;
    zqgl.ClearColor(c.r, c.g, c.b, c.a);
    GLClear(GL_COLOR_BUFFER_BIT);
}

void RenderDevice::ClearAll()
{
    // Every pending clear is dropped, since this one covers both color and depth.
    smRenderTargetClearMask = 0;
    _BindCurrentFrameBuffer();
    OverDeviceRect([] {
        zqgl.ClearColor(mClearColor.r, mClearColor.g, mClearColor.b, mClearColor.a);
        zqgl.ClearDepth(1.0);
        GLClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    });
}
