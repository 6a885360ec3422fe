#pragma once
// A render bucket: one drawing job into one render target. It names the target (an off-screen
// target or the back buffer), an optional depth buffer of its own, an optional viewport, how the
// target is cleared, and an ordered list of passes: passes of render-instance managers and
// full-screen quads drawn with an effect. Buckets are built on the stack, filled with the chained
// operators, executed and dropped:
//
//     ZqRenderBucket bucket(target, depthBuffer, nullptr);
//     bucket << manager << eRenderPassMain << eRenderPassMainAlpha;
//     bucket.AddFullScreenQuad(effect, -1);
//     bucket.Execute(true);
//
// Execute draws every manager pass (in the order added) before every quad pass (in the order
// added) and leaves both lists empty, so a second Execute without new passes draws nothing and
// reports false. Pass records come from ZqRenderInstManager::smRenderHeap, which destroys them
// (releasing the quads' effect handles) when the frame rewinds it. The target and the depth
// buffer are borrowed: the bucket neither locks nor releases them.
//
// Binding: the target is bound through the device with the bucket's clear colour (the device's
// own unless SetClearColor was called). A depth buffer of the bucket's own is bound, cleared, with
// an off-screen target only; without one, a bucket that keeps the device's depth buffer (detach
// flag clear) may clear it (mbClearZ), and one that detaches it never clears depth.

#include "core/math/Color.h"
#include "render/device/RenderDevice.h"  // ZqRenderViewport
#include "render/device/ZqRenderStateBlock.h"

#include <type_traits>
#include <utility>

class ZqEffectBinary;
class ZqRenderInstManager;
class ZqRenderTarget;
class ZqZBuffer;
template <class T>
class Handle;

class ZqRenderBucket {
public:
    struct ManagerPass {
        ManagerPass* mpNext = nullptr;
        ZqRenderInstManager* mpManager = nullptr;
        ZqRenderPasses mPasses;
    };
    struct QuadPass;  // the effect handle and the effect pass (-1: every pass)

    // With a depth buffer of its own (detached from the device's when bound). A null target is
    // the default render target (the back buffer).
    ZqRenderBucket(ZqRenderTarget* target, ZqZBuffer* depthBuffer, ZqRenderViewport* viewport);
    // Without a depth buffer of its own; detach drops the device's current one when the target is
    // bound.
    ZqRenderBucket(ZqRenderTarget* target, bool detachZBuffer, ZqRenderViewport* viewport);
    ZqRenderBucket(const ZqRenderBucket&) = delete;
    ZqRenderBucket& operator=(const ZqRenderBucket&) = delete;
    virtual ~ZqRenderBucket();

    // Draws the bucket: false, drawing nothing, without passes or without a target; else true
    // unless finalizing the target fails. Both pass lists are empty afterwards.
    virtual bool Execute(bool finalize);
    // Binds the target (and the depth buffer) with the clears the bucket asks for.
    virtual bool SetupRenderTarget();
    // Nothing to complete on this platform.
    virtual bool FinalizeRenderTarget() { return true; }
    // Every manager pass, then every quad pass, each in the bucket's viewport or else the device's
    // adjusted (letter-boxed) viewport for the target.
    virtual bool Render();
    virtual void PrepareDefaultRenderTarget();
    // Saves the device's viewport and makes the given one current (null: nothing).
    virtual void PrepareViewport(ZqRenderViewport* viewport);
    virtual void RestoreViewport();

    void SetClearColor(const Color& color)
    {
        mClearColor = color;
        mbUseDeviceClearColor = false;
    }

    // Appends a pass of the manager with no render passes yet.
    ZqRenderBucket& operator<<(ZqRenderInstManager& manager);
    // The scene's own manager (GetRenderInstManager); the scene is defined above this library.
    template <class S, class = decltype(std::declval<S&>().GetRenderInstManager())>
    ZqRenderBucket& operator<<(S& owner)
    {
        return *this << owner.GetRenderInstManager();
    }
    // Adds the render pass to the last manager pass appended (nothing before the first).
    ZqRenderBucket& operator<<(ZqRenderPasses::RenderPass pass);
    ZqRenderBucket& AddFullScreenQuad(const Handle<ZqEffectBinary>& effect, int pass);

    int GetManagerPassCount() const { return mManagerPassCount; }
    int GetQuadPassCount() const { return mQuadPassCount; }
    const ManagerPass* GetManagerPasses() const { return mpManagerHead; }

    ZqRenderTarget* mpRenderTarget;
    ZqZBuffer* mpZBuffer;
    bool mbDetachZBuffer;
    bool mbClearColor = true;
    bool mbClearZ = false;
    bool mbUseDeviceClearColor = true;
    Color mClearColor;
    bool mbDefaultRenderTarget = false;
    ZqRenderViewport* mpViewport;
    bool mbViewportSaved = false;
    ZqRenderViewport mSavedViewport;

protected:
    void RenderManager(ManagerPass& pass, ZqRenderViewport* viewport);
    void RenderQuad(QuadPass& pass, ZqRenderViewport* viewport);
    // Forgets every pass (the heap owns them).
    void _Clear();

private:
    ManagerPass* mpManagerHead = nullptr;
    ManagerPass* mpManagerTail = nullptr;
    int mManagerPassCount = 0;
    QuadPass* mpQuadHead = nullptr;
    QuadPass* mpQuadTail = nullptr;
    int mQuadPassCount = 0;
};
