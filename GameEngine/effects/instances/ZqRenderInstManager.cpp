// The render-instance manager: pass lists, their sort and their execution.

#include "effects/instances/ZqRenderInstManager.h"

#include "effects/ZqEffect.h"
#include "effects/instances/RenderObjectInterface.h"
#include "render/device/RenderDevice.h"

#include <algorithm>
#include <cmath>
#include <functional>

// The heap grows in pages of kRenderHeapPageSize bytes (128 KiB).
LinearHeap ZqRenderInstManager::smRenderHeap(ZqRenderInstManager::kRenderHeapPageSize, 1, eGraphicsAlloc);

// Render objects are defined with the scene, above this library, so programs of this layer have no
// type information for them: the sanitizer's dynamic type check is left out where we reach them.
#if defined(__GNUC__)
#define ZQ_NO_VPTR_CHECK __attribute__((no_sanitize("vptr")))
#else
#define ZQ_NO_VPTR_CHECK
#endif

namespace {
// Every public entry that takes a pass rejects passes outside 0..kNumPasses-1 through this check.
bool ValidPass(int pass) { return pass >= 0 && pass < ZqRenderInstManager::kNumPasses; }

// Instances without a render object sort in layer 0.
ZQ_NO_VPTR_CHECK int LayerOf(const ZqRenderInst* instance)
{
    return instance->mpRenderObject ? instance->mpRenderObject->mRenderLayer : 0;
}

// An absent set hashes as 0, so it sorts before any set with a nonzero hash.
uint32_t HashOf(const ZqRenderInst* instance, int slot)
{
    const ZqEffectParameterInterface* set = instance->mpParameters[slot];
    return set ? set->mHash : 0u;
}
}  // namespace

ZqRenderInstManager::ZqRenderInstManager()
{
    for (int pass = 0; pass < kNumPasses; ++pass) {
        mPassHeads[pass] = nullptr;
        mSortedPasses[pass] = nullptr;
        mPassCounts[pass] = 0;
    }
}

bool ZqRenderInstManager::AddRenderInst(RenderPass pass, ZqRenderInst* instance)
{
    if (!instance || !ValidPass(pass))
        return false;
    // mAddOrder is the pass's count before adding: the first instance gets 0 and the third gets 2;
    // it breaks sort ties and lets SortPass rebuild the order of adding.
    instance->mAddOrder = uint32_t(mPassCounts[pass]);
    instance->mpNext = mPassHeads[pass];
    mPassHeads[pass] = instance;
    ++mPassCounts[pass];
    return true;
}

bool ZqRenderInstManager::RenderInstSort(const ZqRenderInst* a, const ZqRenderInst* b)
{
    const int ka = LayerOf(a);
    const int kb = LayerOf(b);
    if (ka != kb)
        return ka < kb;
    // Within a layer the instances an effect draws come first, then those drawing themselves.
    if (!a->mpEffect || !b->mpEffect) {
        // When only one of the two has an effect, that one goes first; when neither has one, the
        // order of adding decides.
        if (a->mpEffect != b->mpEffect)
            return a->mpEffect != nullptr;
        return a->mAddOrder < b->mAddOrder;
    }
    // std::less gives a total order on pointers even across unrelated objects, which the plain <
    // operator does not promise.
    if (a->mpEffect != b->mpEffect)
        return std::less<const ZqEffect*>()(a->mpEffect, b->mpEffect);
    // The three render-state words are compared lexicographically, first word first.
    for (int word = 0; word < 3; ++word) {
        const uint32_t wa = a->mRenderState.Word(word);
        const uint32_t wb = b->mRenderState.Word(word);
        if (wa != wb)
            return wa < wb;
    }
    // Only the matrices through lights slots are compared, so the shadows and screen-space sets
    // never change the order.
    for (int slot = eEffectInterfaceMatrices; slot <= eEffectInterfaceLights; ++slot) {
        const uint32_t ha = HashOf(a, slot);
        const uint32_t hb = HashOf(b, slot);
        if (ha != hb)
            return ha < hb;
    }
    return a->mAddOrder < b->mAddOrder;
}

bool ZqRenderInstManager::RenderInstSortPreZ(const ZqRenderInst* a, const ZqRenderInst* b)
{
    // Every comparison with NaN is false, so NaN is handled first to keep the order strict: depths
    // 2.0, NaN, 1.0 sort as 1.0, 2.0, NaN, and two NaNs fall back to the order of adding.
    const bool nanA = std::isnan(a->mSortDepth);
    const bool nanB = std::isnan(b->mSortDepth);
    if (nanA != nanB)
        return nanB;
    if (!nanA && a->mSortDepth != b->mSortDepth)
        return a->mSortDepth < b->mSortDepth;
    return a->mAddOrder < b->mAddOrder;
}

void ZqRenderInstManager::SortPass(RenderPass pass)
{
    if (!ValidPass(pass))
        return;
    const int count = mPassCounts[pass];
    if (count == 0)
        return;
    // The array has count + 1 slots; the extra slot holds the end marker, where ExecutePass stops.
    ZqRenderInst** sorted = smRenderHeap.NewArrayNoDestruct<ZqRenderInst*>(count + 1);
    if (!sorted)
        return;  // no memory: the pass is drawn as if empty
    mSortedPasses[pass] = sorted;
    sorted[count] = &mEndMarker;
    // The list is newest first: written from the back, the array holds the order of adding.
    int index = count;
    // The walk goes newest to oldest: with count 3, the newest instance lands in sorted[2] and the
    // oldest in sorted[0].
    for (ZqRenderInst* instance = mPassHeads[pass]; instance && index > 0; instance = instance->mpNext)
        sorted[--index] = instance;
    // The translucent main pass skips sorting and keeps the order of adding written above.
    if (pass == ZqRenderPasses::eRenderPassPreZ)
        std::sort(sorted, sorted + count, RenderInstSortPreZ);
    else if (pass != ZqRenderPasses::eRenderPassMainAlpha)
        std::sort(sorted, sorted + count, RenderInstSort);
}

void ZqRenderInstManager::SortPasses(const ZqRenderPasses& passes)
{
    for (int pass = 0; pass < kNumPasses; ++pass)
        if (passes.Test(pass))
            SortPass(RenderPass(pass));
}

ZQ_NO_VPTR_CHECK void ZqRenderInstManager::ExecutePass(RenderPass pass)
{
    if (!ValidPass(pass) || mPassCounts[pass] == 0 || !mSortedPasses[pass])
        return;
    ZqRenderInst** sorted = mSortedPasses[pass];
    ZqEffect* current = nullptr;
    int runStart = 0;
    int effectPasses = 0;
    int effectPass = 0;
    // A run is a stretch of consecutive instances with one effect. When the effect changes or the
    // end marker is reached, the finished run either repeats for the next effect pass or ends its
    // effect: with two effect passes over instances 0..2, it draws 0,1,2 in pass 0, then 0,1,2 in
    // pass 1, then calls End.
    for (int i = 0;; ++i) {
        ZqRenderInst* instance = sorted[i];
        const bool end = instance == &mEndMarker;
        ZqEffect* effect = end ? nullptr : instance->mpEffect;
        if (end || effect != current) {
            if (current) {
                current->EndPass();
                if (++effectPass < effectPasses) {
                    // The whole run again in the next effect pass.
                    current->BeginPass(unsigned(effectPass));
                    // Set to runStart - 1 because the loop's ++i lands on runStart.
                    i = runStart - 1;
                    continue;
                }
                current->End();
                current = nullptr;
            }
            // The end marker is checked only after the last run is closed, so that run's effect is
            // ended before the loop is left.
            if (end)
                break;
            if (effect) {
                // Pass 0 is begun whatever Begin returns, so an effect reporting 0 or 1 passes
                // draws its run once: ++effectPass gives 1, which is not below the count.
                effectPasses = effect->Begin();
                effectPass = 0;
                effect->BeginPass(0);
                runStart = i;
                current = effect;
            }
        }
        if (effect) {
            effect->DrawPrimitives(*instance, pass);
        } else if (instance->mpRenderObject) {
            // Blending and the colour mask (15, all four channels) are reset before each DoRender,
            // so self-drawing objects do not inherit what an effect's run left set.
            RenderDevice::SetBlendMode(RenderDevice::kBlendNormal);
            RenderDevice::InternalSetRenderState(ZqRenderStateBlock::eRSColorWriteEnable, 15);
            instance->mpRenderObject->DoRender(pass);
        }
    }
    // These calls leave the device in the state the header promises after a pass, whichever branch
    // drew last.
    RenderDevice::InternalSetRenderState(ZqRenderStateBlock::eRSZWriteEnable, 1);
    RenderDevice::InternalSetRenderState(ZqRenderStateBlock::eRSColorWriteEnable, 15);
    RenderDevice::SetDepthMode(ZTestFunction{4});
}

void ZqRenderInstManager::ExecutePasses(const ZqRenderPasses& passes)
{
    for (int pass = 0; pass < kNumPasses; ++pass)
        if (passes.Test(pass))
            ExecutePass(RenderPass(pass));
}

// Only the lists and arrays are forgotten; the instances stay in smRenderHeap, and the next
// AddRenderInst restarts mAddOrder at 0.
void ZqRenderInstManager::Clear()
{
    for (int pass = 0; pass < kNumPasses; ++pass) {
        mPassHeads[pass] = nullptr;
        mSortedPasses[pass] = nullptr;
        mPassCounts[pass] = 0;
    }
}

int ZqRenderInstManager::GetPassCount(RenderPass pass) const { return ValidPass(pass) ? mPassCounts[pass] : 0; }

ZqRenderInst* ZqRenderInstManager::GetPassHead(RenderPass pass) const
{
    return ValidPass(pass) ? mPassHeads[pass] : nullptr;
}

// Null for a pass that has not been sorted since the last Clear.
ZqRenderInst* const* ZqRenderInstManager::GetSortedPass(RenderPass pass) const
{
    return ValidPass(pass) ? mSortedPasses[pass] : nullptr;
}
