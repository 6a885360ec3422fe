/*
 * Keeps a static table of eight culling-mode pointers indexed by kind, where kinds out of range
 * read as null and are ignored on install.
 */
#include "effects/instances/ZqRenderCullingManager.h"

ZqCullingModeInterface* ZqRenderCullingManager::smpModes[kModeCount] = {};

ZqCullingModeInterface* ZqRenderCullingManager::GetCullingMode(int kind)
{
    return kind >= 0 && kind < kModeCount ? smpModes[kind] : nullptr;
}

ZqCullingModeInterface* ZqRenderCullingManager::SetCullingMode(int kind, ZqCullingModeInterface* mode)
{
    if (kind < 0 || kind >= kModeCount)
        return nullptr;
    ZqCullingModeInterface* before = smpModes[kind];
    smpModes[kind] = mode;
    return before;
}
