#pragma once
// The shadows parameter set of a render instance (interface type 5). For one agent seen by one
// camera it records the shadow-casting lights of the agent's scene that have shadow maps this
// frame, their maps and which of those are visible. Commit turns the visible count into the
// variance bit that picks the effect's shadow variant; Apply hands each visible map its slot: the
// matrix from the viewer's view space into the light camera's clip space (y flipped), the light
// camera's view matrix, its strength times the light's intensity, the light direction in the
// agent's space and the map itself.
//
// A set lives one frame in the render-instance heap: SetShadowsForAgent, Commit, then Apply for
// every draw in a shadow-receiving pass. Agents, cameras and lights are the scene's: the set reads
// them through EffectSceneServices.
//
// The tables hold eight lights of eight maps each and the effects have eight shadow slots: a
// ninth light with maps, a ninth map of a light and a ninth visible map are left out.

#include "core/math/Matrix4.h"
#include "effects/ZqEffect.h"

class Agent;
class Camera;
class LightInstance;

class ZqEffectShadowsInterface : public ZqEffectParameterInterface {
public:
    static constexpr int kMaxShadowLights = 8;
    static constexpr int kMaxShadowMaps = 8;
    static constexpr int kMaxShadowSlots = 8;
    // By visible map count 1..7: "_1SL" ... "_7SL".
    static constexpr uint32_t kVarianceByCount[8] = {0, 0x800, 0x400, 0x200, 0x100, 0x80, 0x40, 0x20};
    static constexpr uint32_t kVarianceLowQuality = 0x8000;  // "_LQ", at shadow quality 1

    struct ShadowLightEntry {
        LightInstance* mpLight = nullptr;
        ZqTexture* mpShadowMaps[kMaxShadowMaps] = {};
        int mShadowMapCount = 0;
        bool mbVisible[kMaxShadowMaps] = {};
    };

    // Gathers the lights and maps of the agent's scene's shadow-light manager, in its order; a
    // light without maps takes no entry. Every map counts as visible with allVisible, else it
    // takes its light camera's visible flag. The local matrix is copied when the flag is set and
    // one is given. True when the scene has a light casting shadows.
    bool SetShadowsForAgent(Agent* agent, Camera* camera, bool allVisible, bool useLocalMatrix,
                            const Matrix4* localMatrix);

    void Commit() override;
    // Nothing without an agent.
    void Apply(ZqEffect* effect, const ZqEffectParameters& needed, const ZqEffectParameterInterface* previous) override;
    void ApplyFixed(ZqEffect* effect, const ZqEffectParameterInterface* previous) override;
    // Agent, camera, count, the flag, the local matrix, then for all eight entries the map count
    // and per map its identity and visible flag. The lights themselves are not hashed.
    void GetHashWords(ZqEffectHashWords& words) const override;

    // Visible flags set over the entries in use.
    int GetVisibleMapCount() const;

    Agent* mpAgent = nullptr;
    Camera* mpCamera = nullptr;
    bool mbUseLocalMatrix = false;
    Matrix4 mLocalMatrix;  // all zero until a matrix is given
    ShadowLightEntry mEntries[kMaxShadowLights];
    int mShadowLightCount = 0;
};
