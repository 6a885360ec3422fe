// The lights set's choice of lights for an agent, which reads the scene's light groups and
// lights, so it lives with them.

#include "effects/sets/ShaderParams.h"
#include "effects/sets/ZqEffectLightingSets.h"
#include "render/device/RenderDevice.h"
#include "scene/Agent.h"
#include "scene/Scene.h"
#include "scene/modules/LightInstance.h"
#include "scene/render/LightGroup.h"

namespace {

// The first key light moves to slot 0, else the first bump light; the lights it passes keep
// their order behind it.
void MoveKeyLightFirst(LightInstance* (&slots)[3])
{
    int pick = -1;
    for (int i = 0; i < 3 && pick < 0; ++i) {
        if (slots[i] && slots[i]->IsKeyLight())
            pick = i;
    }
    for (int i = 0; i < 3 && pick < 0; ++i) {
        if (slots[i] && slots[i]->IsBumpLight())
            pick = i;
    }
    if (pick <= 0)
        return;
    LightInstance* moved = slots[pick];
    for (int i = pick; i > 0; --i)
        slots[i] = slots[i - 1];
    slots[0] = moved;
}

Color LitColor(LightInstance* light) { return light->mColor * light->mIntensity; }

}  // namespace

void ZqEffectLightsInterface::SetLightsForAgent(Agent* agent, const ShaderParams& material, float ambientAlpha,
                                                const Symbol& lightGroupName, bool useCustomMatrix,
                                                const Matrix4* customMatrix)
{
    mData.mpAgent = agent;
    mbLightMapped = material.GetLightMapped();
    mbSimpleLighting = material.GetSimpleLighting();
    const bool toon = material.UseCartoonRendering();
    const bool selfIlluminated = material.GetSelfIlluminated();
    Scene* scene = agent ? agent->mpScene.Get() : nullptr;

    if (!mData.mpLightGroup || mData.mpLightGroup->mName != lightGroupName) {
        LightGroup* group = scene ? scene->GetLightGroup(lightGroupName, false) : nullptr;
        if (group != mData.mpLightGroup) {
            mData.mpLightGroup = group;
            mLightPosition = Vector3(0.0f, 0.0f, 0.0f);
            mLightGroupChangeCount = 0;
        }
    }
    LightGroup* group = mData.mpLightGroup;
    if (!group)
        return;

    const Transform world = agent && agent->mpNode ? agent->mpNode->GetGlobalTransform() : Transform();
    const Vector3 position = material.GetLightGroupPosition() * world;
    mLightGroupRadius = material.GetLightGroupRaius();

    if (!selfIlluminated || mbLightMapped) {
        const float dx = position.x - mLightPosition.x, dy = position.y - mLightPosition.y,
                    dz = position.z - mLightPosition.z;
        if (int(group->mChangeCount) != mLightGroupChangeCount || !(dx * dx + dy * dy + dz * dz < 1e-8f)) {
            Ptr<LightInstance> first, second, third, directional;
            if (toon)
                group->FindLight2PointLights(position, first, second, false, false);
            else
                group->FindLight3PointLights(position, mLightGroupRadius, first, second, third,
                                             RenderDevice::smLightRadiusForDistanceComp, false);
            group->FindDirectionalLight(position, directional, false);
            mLightPosition = position;
            mLightGroupChangeCount = int(group->mChangeCount);
            LightInstance* slots[3] = {first.Get(), second.Get(), third.Get()};
            MoveKeyLightFirst(slots);
            for (int i = 0; i < 3; ++i)
                mpPointLights[i] = slots[i];
            mpDirectionalLight = directional.Get();
        }
    } else {
        for (ZqEffectLight*& light : mpPointLights)
            light = nullptr;
        mpDirectionalLight = nullptr;
        mLightPosition = Vector3(0.0f, 0.0f, 0.0f);
    }

    const Color sceneAmbient = scene ? scene->mAmbientColor : Color(0.0f, 0.0f, 0.0f, 0.0f);
    Color ambient;
    if (mbLightMapped) {
        Ptr<LightInstance> local;
        group->FindLightLocalAmbient(position, local);
        ambient = local && local->mbDynamicOnLightMap ? LitColor(local.Get()) : Color(0.0f, 0.0f, 0.0f, 0.0f);
    } else if (selfIlluminated) {
        ambient = Color(1.0f, 1.0f, 1.0f, 1.0f);
    } else if (toon) {
        ambient = sceneAmbient;
    } else {
        Ptr<LightInstance> local;
        group->FindLightLocalAmbient(position, local);
        ambient = (local ? LitColor(local.Get()) : material.GetAmbientColor()) + sceneAmbient;
    }
    ambient.a = ambientAlpha;
    mData.mAmbientColor = ambient;

    for (int i = 0; i < 3; ++i)
        mData.mpHashLights[i] = mpPointLights[i];
    mData.mbUseCustomMatrix = useCustomMatrix;
    if (useCustomMatrix && customMatrix)
        mData.mCustomMatrix = *customMatrix;
}
