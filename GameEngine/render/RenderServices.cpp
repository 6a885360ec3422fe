/*
 * Gives the effect services' default target release, emptying ZqRenderTargetManager's pool.
 */
#include "render/RenderServices.h"

#include "render/device/ZqRenderTargetManager.h"

void RenderEffectServices::FreeAllRenderTargets() { ZqRenderTargetManager::FreeAllRenderTargets(); }
