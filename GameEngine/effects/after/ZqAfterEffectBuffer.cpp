/*
 * Keeps the after-effect buffer slots: a fixed table of records, one per slot type, that borrow
 * render targets from the pool and hand them back. Init builds the records and sizes them from the
 * back buffer. Each slot takes its primary target the first time it is prepared in a frame. A slot
 * drawn over several passes ping-pongs between that primary and a temporary target through
 * PrepareTemporaryBuffer and FlipBuffer. Every change to a slot's targets is followed by Sync, so
 * smpBuffers always shows what a reader of that slot gets. EndChainRender, EndFrame and ReleaseAll
 * return the targets at three different scopes.
 */
#include "effects/EffectServices.h"
#include "effects/after/ZqAfterEffectManager.h"
#include "effects/instances/ZqRenderShadowLightManager.h"
#include "render/device/RenderDevice.h"
#include "render/device/ZqRenderTarget.h"
#include "render/device/ZqRenderTargetManager.h"

#include <algorithm>

namespace {

// Records indexed by slot type; they hold no targets until PrepareRenderTarget or
// PrepareTemporaryBuffer runs.
ZqAfterEffectBuffer sBuffers[eAEBufferCount];
// Set by Init and cleared by ReleaseAll; until it is set, GetBufferByType returns null and most
// manager calls do nothing.
bool sbBuffersMade = false;

bool IsShadowMapBlur(int type) { return type >= eAEBufferShadowMapBlur0 && type <= eAEBufferShadowMapBlur7; }

// Clears the caller's pointer even when it was already null, so a slot never keeps a target it has
// returned.
void GiveBack(ZqRenderTarget*& target)
{
    if (target)
        ZqRenderTargetManager::ReleaseRenderTarget(target);
    target = nullptr;
}

}  // namespace

// --- ZqAfterEffectBuffer ----------------------------------------------------------------------------

void ZqAfterEffectBuffer::PrepareTemporaryTarget(unsigned long passes)
{
    // Any earlier temporary target goes back first, so a slot holds at most one.
    ReleaseTemporaryTarget();
    // Shadow-map blur slots get a fixed 1024 x 1024 temporary target with different pool flags;
    // every other slot gets one of its own size.
    if (IsShadowMapBlur(mType))
        mpTemporaryTarget = ZqRenderTargetManager::GetRenderTarget(1024, 1024, true, true, true);
    else
        mpTemporaryTarget = ZqRenderTargetManager::GetRenderTarget(mWidth, mHeight, false, true, false);
    if (!mpTemporaryTarget)
        return;
    // Worked example for 2 passes: pass 1 draws into the temporary target, the flip makes it the
    // input, and pass 2 lands in the primary. For 3 passes the draws go primary, temporary,
    // primary.
    if (passes & 1) {
        mpCurrentTarget = mpRenderTarget;
        mpInputTarget = mpTemporaryTarget;
    } else {
        mpCurrentTarget = mpTemporaryTarget;
        mpInputTarget = mpRenderTarget;
    }
}

bool ZqAfterEffectBuffer::FlipBuffers()
{
    // With no temporary target the slot draws only into its primary, so there is nothing to swap.
    if (!mpTemporaryTarget)
        return false;
    // The target just drawn becomes what the next pass reads.
    ZqRenderTarget* drawn = mpCurrentTarget;
    mpCurrentTarget = drawn == mpTemporaryTarget ? mpRenderTarget : mpTemporaryTarget;
    mpInputTarget = drawn;
    return true;
}

void ZqAfterEffectBuffer::ReleaseTemporaryTarget()
{
    GiveBack(mpTemporaryTarget);
    // With both pointers null, GetCurrentRenderTarget falls back to the primary target and Sync
    // publishes that target.
    mpCurrentTarget = nullptr;
    mpInputTarget = nullptr;
}

// --- ZqAfterEffectBufferManager ---------------------------------------------------------------------

float ZqAfterEffectBufferManager::mDeltaU = 0.0f;
// All of these start cleared; ForgetCurrentRenderTarget returns them to the same values.
float ZqAfterEffectBufferManager::mDeltaV = 0.0f;
int ZqAfterEffectBufferManager::mCurrentRenderTarget = 0;
bool ZqAfterEffectBufferManager::mUseGlowAsInputBackBuffer = false;
bool ZqAfterEffectBufferManager::mUse2DhadowAsInputBackBuffer = false;
bool ZqAfterEffectBufferManager::mUseShadowMap0AsInputBackBuffer = false;
bool ZqAfterEffectBufferManager::mUseShadowMap1AsInputBackBuffer = false;
bool ZqAfterEffectBufferManager::mUseShadowMap2AsInputBackBuffer = false;
bool ZqAfterEffectBufferManager::mUseShadowMap3AsInputBackBuffer = false;
bool ZqAfterEffectBufferManager::mUseShadowMap4AsInputBackBuffer = false;
bool ZqAfterEffectBufferManager::mUseShadowMap5AsInputBackBuffer = false;
bool ZqAfterEffectBufferManager::mUseShadowMap6AsInputBackBuffer = false;
bool ZqAfterEffectBufferManager::mUseShadowMap7AsInputBackBuffer = false;
// Zero-initialised, so entries 22 and 23 and any slot without a target read as null.
ZqRenderTarget* ZqAfterEffectBufferManager::smpBuffers[ZqAfterEffectBufferManager::kNumBuffers] = {};

void ZqAfterEffectBufferManager::Sync(int type)
{
    if (type < 0 || type >= eAEBufferCount)
        return;
    ZqAfterEffectBuffer& buffer = sBuffers[type];
    // While the slot ping-pongs, readers get the last finished pass rather than the target now
    // being drawn.
    smpBuffers[type] = buffer.mpInputTarget ? buffer.mpInputTarget : buffer.GetCurrentRenderTarget();
}

void ZqAfterEffectBufferManager::Init()
{
    for (int type = 0; type < eAEBufferCount; ++type) {
        // A fresh record drops any pointers left in the table, and the real type is then written
        // over the default.
        sBuffers[type] = ZqAfterEffectBuffer();
        sBuffers[type].mType = ZqAfterEffectBufferType(type);
        smpBuffers[type] = nullptr;
    }
    // Must be set before PrepareBuffersSize, which returns early without it.
    sbBuffersMade = true;
    PrepareBuffersSize();
}

ZqAfterEffectBuffer* ZqAfterEffectBufferManager::GetBufferByType(int type)
{
    return sbBuffersMade && type >= 0 && type < eAEBufferCount ? &sBuffers[type] : nullptr;
}

unsigned ZqAfterEffectBufferManager::BlurBaseSize(unsigned width, unsigned height)
{
    // Example: 1920 x 1080 gives a quarter of 480, so the base is 512; 800 x 600 gives 200, so
    // 256; 512 x 384 gives exactly 128, so 128.
    const unsigned quarter = std::max(width, height) / 4;
    if (quarter > 256)
        return 512;
    if (quarter <= 128)
        return 128;
    return 256;
}

void ZqAfterEffectBufferManager::PrepareBuffersSize()
{
    if (!sbBuffersMade)
        return;
    unsigned long w = 0, h = 0;
    RenderDevice::GetBackBufferResolution(w, h);
    const unsigned blur = BlurBaseSize(unsigned(w), unsigned(h));
    for (int type = 0; type < eAEBufferCount; ++type) {
        ZqAfterEffectBuffer& buffer = sBuffers[type];
        if (type >= eAEBufferBlur1 && type <= eAEBufferBlur4) {
            // Each blur level halves the one before it. With a base of 512 the sizes are 512, 256,
            // 128 and 64.
            buffer.mWidth = buffer.mHeight = blur >> (type - 1);
        } else if (IsShadowMapBlur(type)) {
            buffer.mWidth = buffer.mHeight = 1024;
        } else {
            buffer.mWidth = unsigned(w);
            buffer.mHeight = unsigned(h);
        }
    }
}

bool ZqAfterEffectBufferManager::PrepareRenderTarget(int type)
{
    ZqAfterEffectBuffer* buffer = GetBufferByType(type);
    if (!buffer)
        return false;
    // A slot that already holds a primary target keeps it, and its Sync state is left unchanged.
    if (buffer->mpRenderTarget)
        return true;
    ZqRenderTarget* target = nullptr;
    if (IsShadowMapBlur(type)) {
        target = ZqRenderTargetManager::GetRenderTarget(buffer->mWidth, buffer->mHeight, true, true,
                                                        ZqRenderShadowLightManager::mUseSoftShadows);
    } else if (type == eAEBufferCartoonOutline) {
        const int quality = ZqAfterEffectManager::mToonShaderQuality;
        // Double size only with pixel shaders above version 2 and outline quality 0 or 1; if the
        // pool cannot supply it, the screen-sized request below is tried instead.
        if (RenderDevice::mPixelShaderVersion > 2 && (quality == 0 || quality == 1))
            target =
                ZqRenderTargetManager::GetRenderTarget(buffer->mWidth * 2, buffer->mHeight * 2, false, true, false);
        if (!target)
            target = ZqRenderTargetManager::GetRenderTarget(buffer->mWidth, buffer->mHeight, false, true, false);
    } else {
        target = ZqRenderTargetManager::GetRenderTarget(buffer->mWidth, buffer->mHeight, false, true, false);
    }
    // On failure the slot stays without a target and smpBuffers is not touched.
    if (!target)
        return false;
    buffer->mpRenderTarget = target;
    Sync(type);
    return true;
}

ZqRenderTarget* ZqAfterEffectBufferManager::GetBufferAsRenderTarget(int type)
{
    if (type < 0 || type >= eAEBufferCount || !PrepareRenderTarget(type))
        return nullptr;
    // Returns the target being drawn, which is the temporary one on alternate passes of a
    // ping-pong.
    return sBuffers[type].GetCurrentRenderTarget();
}

ZqRenderTarget* ZqAfterEffectBufferManager::GetBufferAsInputTarget(int type)
{
    // Substitution order: glow first, then 2D shadow, then the lowest-numbered shadow-map flag
    // that is set. Only the scene slot is substituted, and only after Init.
    if (type == eAEBufferScene && sbBuffersMade) {
        if (mUseGlowAsInputBackBuffer)
            return sBuffers[eAEBufferGlow].GetCurrentRenderTarget();
        if (mUse2DhadowAsInputBackBuffer)
            return sBuffers[eAEBuffer2DShadow].GetCurrentRenderTarget();
        const bool shadowFlags[8] = {mUseShadowMap0AsInputBackBuffer, mUseShadowMap1AsInputBackBuffer,
                                     mUseShadowMap2AsInputBackBuffer, mUseShadowMap3AsInputBackBuffer,
                                     mUseShadowMap4AsInputBackBuffer, mUseShadowMap5AsInputBackBuffer,
                                     mUseShadowMap6AsInputBackBuffer, mUseShadowMap7AsInputBackBuffer};
        for (int k = 0; k < 8; ++k) {
            if (shadowFlags[k])
                return GetShadowMapRenderTarget(k);
        }
    }
    // Bounded by kNumBuffers rather than the slot count, so types 22 and 23 return their null
    // mirror entries.
    return type >= 0 && type < kNumBuffers ? smpBuffers[type] : nullptr;
}

ZqRenderTarget* ZqAfterEffectBufferManager::GetShadowMapRenderTarget(int k)
{
    return EffectSceneServices::Get().GetShadowMap(k);
}

void ZqAfterEffectBufferManager::PrepareTemporaryBuffer(int type, unsigned long passes)
{
    if (ZqAfterEffectBuffer* buffer = GetBufferByType(type)) {
        // The primary target first: an odd pass count draws into it from the first pass, and the
        // input of an even count is it.
        PrepareRenderTarget(type);
        buffer->PrepareTemporaryTarget(passes);
        Sync(type);
    }
}

void ZqAfterEffectBufferManager::ReleaseTempoararyBuffer(int type)
{
    if (ZqAfterEffectBuffer* buffer = GetBufferByType(type)) {
        buffer->ReleaseTemporaryTarget();
        Sync(type);
    }
}

bool ZqAfterEffectBufferManager::FlipRenderTargetBuffer() { return FlipBuffer(eAEBufferScene); }

bool ZqAfterEffectBufferManager::FlipBuffer(int type)
{
    ZqAfterEffectBuffer* buffer = GetBufferByType(type);
    // Sync runs even when no flip happened, so the mirror still matches the slot.
    const bool flipped = buffer && buffer->FlipBuffers();
    Sync(type);
    return flipped;
}

void ZqAfterEffectBufferManager::PrepareDeltasForRenderTarget(int type)
{
    ZqAfterEffectBuffer* buffer = GetBufferByType(type);
    // Types 5 to 10 and anything above the shadow-map blurs leave the current steps unchanged.
    if (!buffer || type > eAEBufferShadowMapBlur7 || (type >= eAEBufferUnused5 && type <= eAEBufferUnused10))
        return;
    ZqRenderTarget* target = buffer->GetCurrentRenderTarget();
    if (!target || target->GetWidth() == 0 || target->GetHeight() == 0)
        return;
    mDeltaU = 1.0f / float(target->GetWidth());
    // Every slot except the scene is square, so its vertical step equals its horizontal one.
    mDeltaV = type == eAEBufferScene ? 1.0f / float(target->GetHeight()) : mDeltaU;
}

bool ZqAfterEffectBufferManager::BeginFrame()
{
    // The produced flags are cleared only after Init; PrepareTemporaryBuffer is likewise a no-op
    // before it.
    for (int type = 0; type < eAEBufferCount && sbBuffersMade; ++type)
        sBuffers[type].mbProduced = false;
    // Two passes: the scene draws first into the temporary target, and the End3DRendering flip
    // turns that image into the input.
    PrepareTemporaryBuffer(eAEBufferScene, 2);
    return true;
}

void ZqAfterEffectBufferManager::End3DRendering(bool flip, bool)
{
    if (flip)
        FlipRenderTargetBuffer();
}

void ZqAfterEffectBufferManager::EndChainRender(bool flip)
{
    if (flip)
        FlipRenderTargetBuffer();
    // Clears the blur and mask slots so each later chain redraws them. The scene slot and the
    // slots drawn by scene passes keep their targets for the rest of the frame.
    ReleaseRenderTargetsButBackBuffer();
}

void ZqAfterEffectBufferManager::ReleaseRenderTargetsButBackBuffer()
{
    if (!sbBuffersMade)
        return;
    // Only blur levels 1 to 4 and slots 5 and 8 to 10 are cleared here.
    for (int type : {1, 2, 3, 4, 5, 8, 9, 10}) {
        ZqAfterEffectBuffer& buffer = sBuffers[type];
        buffer.ReleaseTemporaryTarget();
        GiveBack(buffer.mpRenderTarget);
        buffer.mbProduced = false;
        Sync(type);
    }
}

void ZqAfterEffectBufferManager::ReleaseRenderTargets()
{
    if (!sbBuffersMade)
        return;
    for (int type = 0; type < eAEBufferCount; ++type) {
        ZqAfterEffectBuffer& buffer = sBuffers[type];
        // A temporary target still held goes back too: a locked target never returns to the pool.
        buffer.ReleaseTemporaryTarget();
        GiveBack(buffer.mpRenderTarget);
        Sync(type);
    }
}

void ZqAfterEffectBufferManager::EndFrame()
{
    // The scene slot's temporary target goes back before the full release. ReleaseRenderTargets
    // would also return it, so this order matters only for the scene's Sync.
    ReleaseTempoararyBuffer(eAEBufferScene);
    ReleaseRenderTargets();
}

void ZqAfterEffectBufferManager::ReleaseAll()
{
    ReleaseRenderTargets();
    // Called after every slot has returned its targets; the records then reset, and Init must run
    // again before the slots can be used.
    ZqRenderTargetManager::FreeAllRenderTargets();
    for (int type = 0; type < eAEBufferCount; ++type) {
        sBuffers[type] = ZqAfterEffectBuffer();
        smpBuffers[type] = nullptr;
    }
    sbBuffersMade = false;
}

void ZqAfterEffectBufferManager::ForgetCurrentRenderTarget()
{
    // The device's target is unbound only when it belongs to some slot, and the loop stops at the
    // first match.
    if (ZqRenderTarget* current = RenderDevice::smpRenderTarget; current && sbBuffersMade) {
        for (const ZqAfterEffectBuffer& buffer : sBuffers) {
            if (current == buffer.mpRenderTarget || current == buffer.mpTemporaryTarget) {
                RenderDevice::SetCurrentRenderTarget(nullptr, false, false, Color(), 0);
                break;
            }
        }
    }
    mCurrentRenderTarget = eAEBufferScene;
    mDeltaU = mDeltaV = 0.0f;
    for (bool* flag :
         {&mUseGlowAsInputBackBuffer, &mUse2DhadowAsInputBackBuffer, &mUseShadowMap0AsInputBackBuffer,
          &mUseShadowMap1AsInputBackBuffer, &mUseShadowMap2AsInputBackBuffer, &mUseShadowMap3AsInputBackBuffer,
          &mUseShadowMap4AsInputBackBuffer, &mUseShadowMap5AsInputBackBuffer, &mUseShadowMap6AsInputBackBuffer,
          &mUseShadowMap7AsInputBackBuffer})
        *flag = false;
}

bool ZqAfterEffectBufferManager::IsProduced(int type)
{
    // False both before Init and for types outside the table.
    const ZqAfterEffectBuffer* buffer = GetBufferByType(type);
    return buffer && buffer->mbProduced;
}

void ZqAfterEffectBufferManager::SetProduced(int type, bool produced)
{
    if (ZqAfterEffectBuffer* buffer = GetBufferByType(type))
        buffer->mbProduced = produced;
}
