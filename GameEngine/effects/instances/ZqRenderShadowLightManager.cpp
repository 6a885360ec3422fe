/*
 * Keeps a scene's per-light shadow records and answers queries on them. Create asks the mesh
 * services for the working manager, End hands every shadow map back to the render-target pool, and
 * the getters copy lights or maps out of the light-keyed map in key order.
 */
#include "effects/instances/ZqRenderShadowLightManager.h"

#include "core/containers/List.h"
#include "effects/EffectServices.h"
#include "render/device/ZqRenderTargetManager.h"

ZqZBuffer* ZqRenderShadowLightManager::mpZBuffer = nullptr;
bool ZqRenderShadowLightManager::mUseSoftShadows = false;

ZqRenderShadowLightManager::ZqRenderShadowLightManager(Scene* scene) : mpScene(scene) {}

ZqRenderShadowLightManager::~ZqRenderShadowLightManager() = default;

ZqRenderShadowLightManager* ZqRenderShadowLightManager::Create(Scene* scene)
{
    return EffectMeshServices::Get().CreateShadowLightManager(scene);
}

void ZqRenderShadowLightManager::End() { ReleaseShadowMaps(); }

void ZqRenderShadowLightManager::ReleaseShadowMaps()
{
    for (auto& entry : mShadowLights) {
        for (ZqRenderTarget*& map : entry.second.mShadowMaps) {
            if (map)
                ZqRenderTargetManager::ReleaseRenderTarget(map);
            // Nulling in place keeps each array's length, so GetShadowMapsForLight still answers
            // one entry per light camera after End.
            map = nullptr;
        }
    }
}

bool ZqRenderShadowLightManager::GetLightsCastingShadows(List<LightInstance*>& lights) const
{
    lights.clear();
    for (const auto& entry : mShadowLights)
        lights.push_back(entry.first);
    return !lights.empty();
}

bool ZqRenderShadowLightManager::GetProducedShadowMaps(List<ZqRenderTarget*>& maps) const
{
    if (mShadowLights.empty())
        return false;
    maps.clear();
    for (const auto& entry : mShadowLights) {
        for (ZqRenderTarget* map : entry.second.mShadowMaps) {
            if (map)
                maps.push_back(map);
        }
    }
    return !maps.empty();
}

bool ZqRenderShadowLightManager::GetShadowMapsForLight(LightInstance* light, List<ZqRenderTarget*>& maps) const
{
    // find rather than operator[], so asking about an unknown light never adds an empty record,
    // unlike GetShadowLight.
    auto found = mShadowLights.find(light);
    if (found == mShadowLights.end())
        return false;
    maps.clear();
    for (ZqRenderTarget* map : found->second.mShadowMaps)
        maps.push_back(map);
    return true;
}
