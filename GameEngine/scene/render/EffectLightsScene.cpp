// The lights set's choice of lights for an agent from the scene's light groups and lights (the
// scene's answer to EffectSceneServices::ChooseLightsForAgent).

#include "effects/sets/ShaderParams.h"
#include "effects/sets/ZqEffectLightingSets.h"
#include "render/device/RenderDevice.h"
#include "scene/Agent.h"
#include "scene/Scene.h"
#include "scene/modules/LightInstance.h"
#include "scene/render/LightGroup.h"
#include "scene/render/SceneEffectServices.h"

namespace {

// The first key light moves to slot 0, else the first bump light; the lights it passes keep
// their order behind it.
void MoveKeyLightFirst(LightInstance* (&slots)[3])
{
    // With {A, B, K} where K is the key light, pick is 2 and the slots become {K, A, B}.
    int pick = -1;
    for (int i = 0; i < 3 && pick < 0; ++i) {
        if (slots[i] && slots[i]->IsKeyLight())
            pick = i;
    }
    for (int i = 0; i < 3 && pick < 0; ++i) {
        if (slots[i] && slots[i]->IsBumpLight())
            pick = i;
    }
    // A pick of 0 is already first, and -1 means neither kind was found.
    if (pick <= 0)
        return;
    LightInstance* moved = slots[pick];
    for (int i = pick; i > 0; --i)
        slots[i] = slots[i - 1];
    slots[0] = moved;
}

Color LitColor(LightInstance* light) { return light->mColor * light->mIntensity; }

}  // namespace

// Returns false only when the scene has no group of this name, leaving the lights as they were.
bool ChooseSceneLightsForAgent(ZqEffectLightsInterface& set, Agent* agent, const ShaderParams& material,
                               const Symbol& lightGroupName)
{
    const bool toon = material.UseCartoonRendering();
    const bool selfIlluminated = material.GetSelfIlluminated();
    ZqEffectLightsInterface::Data& data = set.mData;
    Scene* scene = agent ? agent->mpScene.Get() : nullptr;

    // The group is looked up again only when its name differs. On a change, the cached position
    // and count that belonged to the old group are reset.
    if (!data.mpLightGroup || data.mpLightGroup->mName != lightGroupName) {
        LightGroup* group = scene ? scene->GetLightGroup(lightGroupName, false) : nullptr;
        if (group != data.mpLightGroup) {
            data.mpLightGroup = group;
            set.mLightPosition = Vector3(0.0f, 0.0f, 0.0f);
            set.mLightGroupChangeCount = 0;
        }
    }
    LightGroup* group = data.mpLightGroup;
    if (!group)
        return false;

    // An agent without a node uses the identity transform, so the material's light-group position
    // is taken as it stands.
    const Transform world = agent && agent->mpNode ? agent->mpNode->GetGlobalTransform() : Transform();
    const Vector3 position = material.GetLightGroupPosition() * world;
    set.mLightGroupRadius = material.GetLightGroupRaius();

    // Lights are chosen unless the material is self-illuminated and not light-mapped.
    if (!selfIlluminated || set.mbLightMapped) {
        const float dx = position.x - set.mLightPosition.x, dy = position.y - set.mLightPosition.y,
                    dz = position.z - set.mLightPosition.z;
        // The choice is redone only when the group's change count differs or the agent moved at
        // least 0.0001 (squared 1e-8): a move of exactly 0.0001 redoes it. A NaN distance also
        // redoes it, because of the negated test.
        if (int(group->mChangeCount) != set.mLightGroupChangeCount || !(dx * dx + dy * dy + dz * dz < 1e-8f)) {
            Ptr<LightInstance> first, second, third, directional;
            // The toon path fills two lights, so the third slot stays null.
            if (toon)
                group->FindLight2PointLights(position, first, second, false, false);
            else
                group->FindLight3PointLights(position, set.mLightGroupRadius, first, second, third,
                                             RenderDevice::smLightRadiusForDistanceComp, false);
            group->FindDirectionalLight(position, directional, false);
            set.mLightPosition = position;
            set.mLightGroupChangeCount = int(group->mChangeCount);
            LightInstance* slots[3] = {first.Get(), second.Get(), third.Get()};
            MoveKeyLightFirst(slots);
            for (int i = 0; i < 3; ++i)
                set.mpPointLights[i] = slots[i];
            set.mpDirectionalLight = directional.Get();
        }
    } else {
        for (ZqEffectLight*& light : set.mpPointLights)
            light = nullptr;
        set.mpDirectionalLight = nullptr;
        set.mLightPosition = Vector3(0.0f, 0.0f, 0.0f);
    }

    const Color sceneAmbient = scene ? scene->mAmbientColor : Color(0.0f, 0.0f, 0.0f, 0.0f);
    Color ambient;
    // Light-mapped wins over self-illuminated. Only a local ambient flagged dynamic on the light
    // map adds colour; otherwise the ambient is black.
    if (set.mbLightMapped) {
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
        // A local ambient light replaces the material's ambient colour, and the scene ambient is
        // added in either case.
        ambient = (local ? LitColor(local.Get()) : material.GetAmbientColor()) + sceneAmbient;
    }
    data.mAmbientColor = ambient;
    return true;
}
