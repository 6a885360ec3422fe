// The shadows parameter set. The agent's scene, its shadow-light manager, the lights' cameras and
// the agent's node are the scene's: the set asks for them through EffectSceneServices.

#include "effects/sets/ZqEffectShadowsInterface.h"

#include "core/containers/List.h"
#include "effects/EffectServices.h"
#include "effects/after/ZqAfterEffectManager.h"
#include "effects/instances/ZqRenderShadowLightManager.h"
#include "render/device/ZqRenderTarget.h"

bool ZqEffectShadowsInterface::SetShadowsForAgent(Agent* agent, Camera* camera, bool allVisible, bool useLocalMatrix,
                                                  const Matrix4* localMatrix)
{
    // The count is zeroed and the agent, camera and flag are stored before any early return, so a
    // failed gather still leaves a set with this agent and camera but no lights. When the flag is
    // off or no matrix is given, mLocalMatrix keeps whatever it held before.
    mShadowLightCount = 0;
    mpAgent = agent;
    mpCamera = camera;
    mbUseLocalMatrix = useLocalMatrix;
    if (useLocalMatrix && localMatrix)
        mLocalMatrix = *localMatrix;

    EffectSceneServices& sceneServices = EffectSceneServices::Get();
    // A null agent skips the lookup. A missing manager or a failed light query returns false with
    // the count still at zero.
    ZqRenderShadowLightManager* manager = agent ? sceneServices.GetShadowLightManager(agent) : nullptr;
    if (!manager)
        return false;
    List<LightInstance*> lights;
    if (!manager->GetLightsCastingShadows(lights))
        return false;

    List<ZqRenderTarget*> maps;
    for (LightInstance* light : lights) {
        // Entries are filled in the manager's order; once eight are taken, the lights that remain
        // are dropped.
        if (mShadowLightCount == kMaxShadowLights)
            break;
        // A light whose map query fails or yields no maps takes no entry, so the used entries stay
        // packed from index 0.
        if (!manager->GetShadowMapsForLight(light, maps) || maps.empty())
            continue;
        ShadowLightEntry& entry = mEntries[mShadowLightCount++];
        // The reused entry is reset so that map pointers and visible flags from an earlier gather
        // read as null and false past the new map count.
        entry = ShadowLightEntry();
        entry.mpLight = light;
        for (ZqRenderTarget* map : maps) {
            if (entry.mShadowMapCount == kMaxShadowMaps)
                break;
            const int j = entry.mShadowMapCount++;
            // A null render target stores a null texture. Apply still sets that slot's matrices
            // but skips its texture.
            entry.mpShadowMaps[j] = map ? &map->mTexture : nullptr;
            // The map's index j is also the index of the light camera whose visible flag is read.
            // A null light counts as visible only with allVisible.
            entry.mbVisible[j] = allVisible || (light && sceneServices.GetLightCameraVisible(light, j));
        }
    }
    return true;
}

// Sums the flags over the used entries only. For example, entries with flags (true, false, true)
// and (true, true) give 4.
int ZqEffectShadowsInterface::GetVisibleMapCount() const
{
    int count = 0;
    for (int e = 0; e < mShadowLightCount; ++e) {
        const ShadowLightEntry& entry = mEntries[e];
        for (int j = 0; j < entry.mShadowMapCount; ++j)
            count += entry.mbVisible[j] ? 1 : 0;
    }
    return count;
}

void ZqEffectShadowsInterface::GetHashWords(ZqEffectHashWords& words) const
{
    words.AddPointer(mpAgent);
    words.AddPointer(mpCamera);
    words.AddInt(mShadowLightCount);
    words.AddFlag(mbUseLocalMatrix);
    // The matrix is hashed whether or not mbUseLocalMatrix is set.
    words.AddFloats(&mLocalMatrix.m[0][0], 16);
    for (const ShadowLightEntry& entry : mEntries) {
        words.AddInt(entry.mShadowMapCount);
        for (int j = 0; j < kMaxShadowMaps; ++j) {
            words.AddPointer(entry.mpShadowMaps[j]);
            words.AddFlag(entry.mbVisible[j]);
        }
    }
}

void ZqEffectShadowsInterface::Commit()
{
    const int visible = GetVisibleMapCount();
    // Counts 0 to 7 index the table, and 0 maps to 0. Eight or more visible maps also give 0. For
    // example, 3 visible maps give 0x200.
    mVariance = visible < 8 ? kVarianceByCount[visible] : 0;
    if (ZqAfterEffectManager::mShadowQuality == 1)
        mVariance |= kVarianceLowQuality;
    // Runs last, once mVariance is final.
    ComputeHash();
}

void ZqEffectShadowsInterface::Apply(ZqEffect* effect, const ZqEffectParameters&, const ZqEffectParameterInterface*)
{
    if (!mpAgent)
        return;
    EffectSceneServices& sceneServices = EffectSceneServices::Get();
    const Transform node = sceneServices.GetAgentWorldTransform(mpAgent);

    Matrix4 inverseView;
    // Without a camera the inverse view stays identity, so the shadow matrix then takes its input
    // as world space.
    inverseView.Identity();
    if (mpCamera) {
        Matrix4 view, projection;
        sceneServices.GetCameraMatrices(mpCamera, view, projection);
        inverseView = view.GetInverse();
    }
    Matrix4 flipY;
    // Composed after the light's projection, this negates clip-space y.
    MatrixScaling(&flipY, 1.0f, -1.0f, 1.0f);
    Matrix4 toLocal;  // the upper 3x3 turns world directions into the local matrix's space
    if (mbUseLocalMatrix) {
        Matrix4 world;
        MatrixTransformation(&world, 1.0f, node.mRot, node.mTrans);
        // The inverse of local-then-world maps world space into the local matrix's space. toLocal
        // is read only under the same flag.
        toLocal = (mLocalMatrix * world).GetInverse();
    }

    int slot = 0;
    // A slot is consumed per applied map across all lights. For example, with 5 and 4 visible
    // maps, the first light takes slots 0 to 4, the second light's first three maps take 5 to 7,
    // and its fourth map is left out.
    for (int e = 0; e < mShadowLightCount && slot < kMaxShadowSlots; ++e) {
        const ShadowLightEntry& entry = mEntries[e];
        LightInstance* light = entry.mpLight;
        if (!light)
            continue;
        // Maps at or past the light's current camera count are never applied, even when flagged
        // visible.
        const int cameras = sceneServices.GetLightCameraCount(light);
        for (int j = 0; j < cameras && j < kMaxShadowMaps && slot < kMaxShadowSlots; ++j) {
            // Invisible maps and failed camera queries take no slot, so slots stay dense.
            if (!entry.mbVisible[j])
                continue;
            ZqShadowLightCamera lightCamera;
            if (!sceneServices.GetShadowLightCamera(light, j, lightCamera))
                continue;
            const Matrix4& lightView = lightCamera.mView;
            const Matrix4 lightProjection = lightCamera.mProjection * flipY;
            // Each parameter family is a base id plus the slot, so slot 2 writes
            // eEffectParameter_sLightDirShadow0Matrix + 2.
            effect->SetFXConst(EffectParameters(eEffectParameter_sLightDirShadow0Matrix + slot),
                               inverseView * lightView * lightProjection);
            effect->SetFXConst(EffectParameters(eEffectParameter_sLightDirShadow0ViewMatrix + slot), lightView);
            effect->SetFXConst(EffectParameters(eEffectParameter_sLightDirShadow0Intensity + slot),
                               lightCamera.mStrength);
            if (entry.mpShadowMaps[j])
                effect->SetTexture(EffectParameters(eEffectParameter_sShadowMap + slot), entry.mpShadowMaps[j]);

            const Vector3 forward = lightCamera.mForward;
            Vector3 direction;
            if (mbUseLocalMatrix) {
                const float(&T)[4][4] = toLocal.m;
                // Multiplies the row vector by the upper 3x3 only, which ignores translation, as a
                // direction requires.
                direction.x = forward.x * T[0][0] + forward.y * T[1][0] + forward.z * T[2][0];
                direction.y = forward.x * T[0][1] + forward.y * T[1][1] + forward.z * T[2][1];
                direction.z = forward.x * T[0][2] + forward.y * T[1][2] + forward.z * T[2][2];
            } else {
                direction = forward / node.mRot;
            }
            // The direction is passed with 1.0f as its fourth component.
            effect->SetFXConst(EffectParameters(eEffectParameter_sLightDirShadow0Direction + slot), direction, 1.0f);
            ++slot;
        }
    }
}

void ZqEffectShadowsInterface::ApplyFixed(ZqEffect* effect, const ZqEffectParameterInterface* previous)
{
    effect->InternalApplyInterface(this, previous);
}
