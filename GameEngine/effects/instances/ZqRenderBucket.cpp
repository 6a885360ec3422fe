// Render buckets: passes of managers and full-screen quads drawn into one target.

#include "effects/instances/ZqRenderBucket.h"

#include "effects/EffectServices.h"
#include "effects/ZqEffectBinary.h"
#include "effects/instances/ZqRenderInstManager.h"
#include "render/device/ZqRenderTarget.h"
#include "render/device/ZqRenderTargetManager.h"
#include "resources/cache/Handle.h"

struct ZqRenderBucket::QuadPass {
    QuadPass* mpNext = nullptr;
    Handle<ZqEffectBinary> mhEffect;
    int mPass = -1;
};

ZqRenderBucket::ZqRenderBucket(ZqRenderTarget* target, ZqZBuffer* depthBuffer, ZqRenderViewport* viewport)
    : mpRenderTarget(target), mpZBuffer(depthBuffer), mbDetachZBuffer(true), mpViewport(viewport)
{
    // A null target falls back to the device's default target, which also sets
    // mbDefaultRenderTarget, so SetupRenderTarget never binds mpZBuffer over that target.
    if (!mpRenderTarget)
        PrepareDefaultRenderTarget();
}

ZqRenderBucket::ZqRenderBucket(ZqRenderTarget* target, bool detachZBuffer, ZqRenderViewport* viewport)
    : mpRenderTarget(target), mpZBuffer(nullptr), mbDetachZBuffer(detachZBuffer), mpViewport(viewport)
{
    if (!mpRenderTarget)
        PrepareDefaultRenderTarget();
}

ZqRenderBucket::~ZqRenderBucket() { _Clear(); }

void ZqRenderBucket::PrepareDefaultRenderTarget()
{
    mpRenderTarget = ZqRenderTargetManager::GetDefaultRenderTarget();
    mbDefaultRenderTarget = true;
}

// Appends at the tail, so managers draw in the order they were streamed in; when the heap is
// exhausted nothing is appended and the chain still continues.
ZqRenderBucket& ZqRenderBucket::operator<<(ZqRenderInstManager& manager)
{
    ManagerPass* pass = ZqRenderInstManager::smRenderHeap.New<ManagerPass>();
    if (!pass)
        return *this;
    pass->mpManager = &manager;
    if (mpManagerTail)
        mpManagerTail->mpNext = pass;
    else
        mpManagerHead = pass;
    mpManagerTail = pass;
    ++mManagerPassCount;
    return *this;
}

ZqRenderBucket& ZqRenderBucket::operator<<(ZqRenderPasses::RenderPass pass)
{
    // Render passes accumulate as bits in the last manager pass's set, so bucket << m << eA << eB
    // gives m both passes; ExecutePasses then runs them in ascending pass order, not in the order
    // they were streamed.
    if (mpManagerTail)
        mpManagerTail->mPasses.Set(pass);
    return *this;
}

// Quads are kept in their own list, so a quad added before a manager still draws after every
// manager pass.
ZqRenderBucket& ZqRenderBucket::AddFullScreenQuad(const Handle<ZqEffectBinary>& effect, int pass)
{
    QuadPass* quad = ZqRenderInstManager::smRenderHeap.New<QuadPass>();
    if (!quad)
        return *this;
    quad->mhEffect = effect;
    quad->mPass = pass;
    if (mpQuadTail)
        mpQuadTail->mpNext = quad;
    else
        mpQuadHead = quad;
    mpQuadTail = quad;
    ++mQuadPassCount;
    return *this;
}

// Drops only the list heads, tails and counts; the records stay in smRenderHeap until it is
// rewound, so no destructor runs here.
void ZqRenderBucket::_Clear()
{
    mpManagerHead = mpManagerTail = nullptr;
    mManagerPassCount = 0;
    mpQuadHead = mpQuadTail = nullptr;
    mQuadPassCount = 0;
}

bool ZqRenderBucket::Execute(bool finalize)
{
    // An empty bucket binds and clears nothing.
    if (mManagerPassCount == 0 && mQuadPassCount == 0) {
        _Clear();
        return false;
    }
    // The lists are emptied on every exit path, so the same bucket can be refilled and executed
    // again.
    if (!SetupRenderTarget() || !Render()) {
        _Clear();
        return false;
    }
    _Clear();
    // With finalize false the target is not finalized, and a successful draw reports true.
    return !finalize || FinalizeRenderTarget();
}

bool ZqRenderBucket::SetupRenderTarget()
{
    if (!mpRenderTarget)
        return false;
    // The target is bound while the viewport spans the whole target (0,0,1280,720, depth 0..1 for
    // a 1280x720 target); the caller's viewport is then put back, and Render applies the drawing
    // viewport separately.
    ZqRenderViewport saved;
    RenderDevice::GetCurrentViewport(saved);
    RenderDevice::SetCurrentViewport(0, 0, int(mpRenderTarget->GetWidth()), int(mpRenderTarget->GetHeight()), 0.0f,
                                     1.0f);
    const Color clearColor = mbUseDeviceClearColor ? RenderDevice::mClearColor : mClearColor;
    RenderDevice::SetCurrentRenderTarget(mpRenderTarget, mbDetachZBuffer, mbClearColor, clearColor, 0);
    // A depth buffer of the bucket's own is bound, cleared, only with an off-screen target;
    // otherwise a kept device depth buffer is cleared only when mbClearZ asks for it.
    if (mpZBuffer && !mbDefaultRenderTarget)
        RenderDevice::SetCurrentZBuffer(mpZBuffer, true);
    else if (!mbDetachZBuffer && mbClearZ)
        RenderDevice::ClearZBuffer();
    RenderDevice::SetCurrentViewport(saved);
    return true;
}

bool ZqRenderBucket::Render()
{
    ZqRenderViewport adjusted;
    ZqRenderViewport* viewport = mpViewport;
    // Without a bucket viewport the device computes one fitted to the target's size; a null target
    // passes 0 by 0.
    if (!viewport) {
        RenderDevice::ComputeAdjustedViewport(mpRenderTarget ? mpRenderTarget->GetWidth() : 0u,
                                              mpRenderTarget ? mpRenderTarget->GetHeight() : 0u, adjusted);
        viewport = &adjusted;
    }
    for (ManagerPass* pass = mpManagerHead; pass; pass = pass->mpNext)
        RenderManager(*pass, viewport);
    for (QuadPass* pass = mpQuadHead; pass; pass = pass->mpNext)
        RenderQuad(*pass, viewport);
    return true;
}

// mbViewportSaved tells RestoreViewport whether there is anything to put back, so a null viewport
// leaves the device's viewport untouched on both sides.
void ZqRenderBucket::PrepareViewport(ZqRenderViewport* viewport)
{
    if (!viewport) {
        mbViewportSaved = false;
        return;
    }
    RenderDevice::GetCurrentViewport(mSavedViewport);
    mbViewportSaved = true;
    RenderDevice::SetCurrentViewport(*viewport);
}

void ZqRenderBucket::RestoreViewport()
{
    if (!mbViewportSaved)
        return;
    RenderDevice::SetCurrentViewport(mSavedViewport);
    mbViewportSaved = false;
}

void ZqRenderBucket::RenderManager(ManagerPass& pass, ZqRenderViewport* viewport)
{
    PrepareViewport(viewport);
    // A pass whose manager is null still saves and restores the viewport but draws nothing.
    if (pass.mpManager)
        pass.mpManager->ExecutePasses(pass.mPasses);
    RestoreViewport();
}

void ZqRenderBucket::RenderQuad(QuadPass& pass, ZqRenderViewport* viewport)
{
    PrepareViewport(viewport);
    // The render utility draws the quad (EffectSceneServices); without it the pass draws nothing.
    EffectSceneServices::Get().DrawFullScreenEffect(pass.mhEffect, pass.mPass);
    RestoreViewport();
}
