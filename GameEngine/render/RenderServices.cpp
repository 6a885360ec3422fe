#include "render/RenderServices.h"

#include "render/device/ZqRenderTargetManager.h"

namespace {

RenderServices sDefaults;
RenderServices* spInstalled = nullptr;

}  // namespace

RenderServices& RenderServices::Get() { return spInstalled ? *spInstalled : sDefaults; }

RenderServices* RenderServices::Install(RenderServices* services)
{
    RenderServices* previous = spInstalled;
    spInstalled = services;
    return previous;
}

void RenderServices::FreeAllRenderTargets() { ZqRenderTargetManager::FreeAllRenderTargets(); }
