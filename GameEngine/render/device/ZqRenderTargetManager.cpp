/*
 * Hands out pooled render targets. GetRenderTarget first asks SearchForRenderTarget, which scans
 * ZqRenderTarget's static list and locks the first free match. Otherwise it makes a new target
 * through CreateRenderTarget and locks it. The list itself is the pool. Targets leave it only
 * through FreeAllRenderTargets or a failed creation.
 */
#include "render/device/ZqRenderTargetManager.h"

#include "render/device/ZqRenderTarget.h"

ZqRenderTarget* ZqRenderTargetManager::mpDefaultRenderTarget = nullptr;

ZqRenderTarget* ZqRenderTargetManager::GetRenderTarget(unsigned long width, unsigned long height, bool halfFloatRGB,
                                                       bool formatFlag2, bool halfFloatRGBA)
{
    if (ZqRenderTarget* found = SearchForRenderTarget(width, height, halfFloatRGB, formatFlag2, halfFloatRGBA))
        return found;
    ZqRenderTarget* made = CreateRenderTarget(width, height, halfFloatRGB, formatFlag2, halfFloatRGBA);
    // CreateRenderTarget returns its target unlocked, so it is locked here. Otherwise a later
    // search could hand the same target to another request.
    if (made)
        made->Lock();
    return made;
}

ZqRenderTarget* ZqRenderTargetManager::SearchForRenderTarget(unsigned long width, unsigned long height,
                                                             bool halfFloatRGB, bool formatFlag2, bool halfFloatRGBA)
{
    for (ZqRenderTarget* target : ZqRenderTarget::smRenderTargetList) {
        // The default target is skipped although it is never locked, so the back buffer is reached
        // only through GetDefaultRenderTarget.
        if (target->mbLocked || target->mbDefaultTarget)
            continue;
        if (target->GetWidth() != width || target->GetHeight() != height)
            continue;
        if (target->mbFloatFormat != halfFloatRGB || target->mbFormatFlag2 != formatFlag2 ||
            target->mbFloatRGBA != halfFloatRGBA)
            continue;
        target->Lock();
        return target;
    }
    return nullptr;
}

ZqRenderTarget* ZqRenderTargetManager::CreateRenderTarget(unsigned long width, unsigned long height, bool halfFloatRGB,
                                                          bool formatFlag2, bool halfFloatRGBA)
{
    ZqRenderTarget* target = new ZqRenderTarget();
    if (!target->CreateRenderTarget(width, height, true, halfFloatRGB, formatFlag2, halfFloatRGBA)) {
        delete target;  // leaves the list
        return nullptr;
    }
    return target;
}

// Null gives false, as does a target that was already unlocked.
bool ZqRenderTargetManager::ReleaseRenderTarget(ZqRenderTarget* target) { return target && target->Unlock(); }

ZqRenderTarget* ZqRenderTargetManager::GetDefaultRenderTarget()
{
    // Made once. It joins the target list like any other and stays until the list is freed, when
    // its destructor clears this pointer.
    if (!mpDefaultRenderTarget) {
        mpDefaultRenderTarget = new ZqRenderTarget();
        mpDefaultRenderTarget->CreateDefaultRenderTarget();
    }
    return mpDefaultRenderTarget;
}

ZqZBuffer* ZqRenderTargetManager::CreateZBuffer(unsigned long width, unsigned long height, bool unused)
{
    ZqZBuffer* buffer = new ZqZBuffer();
    if (!buffer->CreateZBuffer(width, height, unused)) {
        delete buffer;
        return nullptr;
    }
    return buffer;
}

bool ZqRenderTargetManager::BeginFrame()
{
    for (ZqRenderTarget* target : ZqRenderTarget::smRenderTargetList) {
        if (target->mbLocked)
            return false;
    }
    return true;
}

void ZqRenderTargetManager::FreeAllRenderTargets()
{
    ZqRenderTarget::ReleaseAllRenderTarget();
    mpDefaultRenderTarget = nullptr;
}
