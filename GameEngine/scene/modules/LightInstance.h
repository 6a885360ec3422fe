#pragma once
// The light agent module. An agent whose property sets descend from "module_light.prop" gets one
// LightInstance at set-up, hung on its node. The light follows the agent's light keys (each bound
// to a setter; a key of another class is ignored), stands in its scene's list of lights, belongs to
// the light groups its "Light Groups" key names (made in the scene when missing) and follows its
// node through the listener interface: a move only marks the cached world transform dirty, and the
// next read refreshes it.
//
// World position by type: point (1) and local ambient (2) lights stand at their node; a
// directional light (0) answers a point 1000 units behind it along its forward direction; the
// shadow-casting types (3 and 4) answer the origin.
//
// A shadow-casting light can carry up to eight light cameras: camera agents named after the light
// agent, "LIGHT_CAM_" and the index (one camera without an index when none is asked for), made in
// the light's scene from "module_camera.prop", orthographic for the shadow-casting types, with a
// field of view of 180. Their agents are left to the scene when the light goes. Camera indexes
// outside 0..7 read as null or false and are ignored by the setter.
//
// The lights set of a mesh reads a light through ZqEffectLight. Main thread only.

#include "core/containers/ContainersFwd.h"
#include "core/containers/LinkedListBase.h"
#include "core/containers/Set.h"
#include "core/math/Color.h"
#include "core/math/Transform.h"
#include "core/memory/GPool.h"
#include "core/memory/Ptr.h"
#include "core/text/String.h"
#include "effects/sets/ZqEffectFaces.h"
#include "meta/description/MetaClassNames.h"
#include "meta/ops/MetaOperation.h"
#include "meta/props/PropertySet.h"
#include "resources/cache/Handle.h"
#include "scene/Node.h"
#include "scene/render/LightGroup.h"

#include <bits/stl_function.h>  // std::less alone

class Agent;
class Camera;
class MetaClassDescription;
class MetaMemberDescription;
class Scene;

void PtrModifyRefCount(Agent*, int);

// The kind of a light, held in one int.
struct LightType {
    enum : int {
        eDirectional = 0,
        ePointLight = 1,
        eLocalAmbient = 2,
        eDirectionalShadows = 3,
        ePointShadows = 4,
        eCount = 5,
    };

    int mLightType = eDirectional;

    // "Directional", "Point Light", "Local Ambient Light", "Directional casting shadows", "Point
    // casting shadows"; null for a number outside 0..4.
    static const char* GetName(int type);
    // The type the text names, compared without regard to case; false (and `out` untouched)
    // for any other text.
    static bool FromString(const String& text, int& out);

    static void InternalGetMetaClassDescription(MetaClassDescription* pDesc);
    static MetaOpResult MetaOperation_FromString(void*, const MetaClassDescription*, const MetaMemberDescription*,
                                                 void*);
};

// The light module.
class Light {
public:
    // A light for an agent whose set descends from the module file, a key light when the agent's
    // name holds "key" in any letter case.
    static void OnSetupAgent(Ptr<Agent>& agent, Handle<PropertySet>& moduleProps);
    // Installs OnSetupAgent in the module table (scene registration at program start).
    static void InstallModule();
};

class LightInstance final : public NodeListener, public ListNode<LightInstance, 0>, public ZqEffectLight {
public:
    ZQ_DECLARE_CLASS_GPOOL(LightInstance)

    static constexpr int kMaxLightCameras = 8;

    // Binds the keys, applies them (joining the named groups), joins the scene's list of lights
    // and listens to the agent's node.
    explicit LightInstance(const Ptr<Agent>& agent);
    LightInstance(const LightInstance&) = delete;
    LightInstance& operator=(const LightInstance&) = delete;
    // Leaves the scene's list and groups, unbinds the keys and leaves the node.
    ~LightInstance() override;

    void OnTransformChanged() override { mbWorldTransformDirty = true; }

    // Key setters.
    void SetColor(Color color) { mColor = color; }
    void SetBumpLight(bool on) { mbBumpLight = on; }
    void SetIntensity(float intensity) { mIntensity = intensity; }
    void SetBumpIntensity(float intensity) { mBumpIntensity = intensity; }
    // The larger of the value and the minimum distance.
    void SetMaxDistance(float distance);
    // The smaller of the value and the maximum distance.
    void SetMinDistance(float distance);
    void SetDimmer(float dimmer) { mDimmer = dimmer; }
    void SetLightType(LightType type) { mLightType = type; }
    // Leaves the groups of the old set that the scene has, then joins (making) those of the new.
    void SetLightGroups(const Set<String, std::less<String>>& groups);
    void SetOnOff(bool on) { mbOn = on; }
    void SetDynamicOnLightMap(bool on) { mbDynamicOnLightMap = on; }

    // The cached world transform, refreshed first when the node moved.
    const Transform& GetWorldTransform();
    Vector3 GetWorldPosition() override;
    // The node's forward direction.
    Vector3 GetDirection();

    int GetType() const { return mLightType.mLightType; }
    bool IsOn() const { return mbOn; }
    bool IsKeyLight() const { return mbKeyLight; }
    bool IsBumpLight() const { return mbBumpLight; }
    Agent* GetAgent() const { return mpAgent.Get(); }
    const Set<String, std::less<String>>& GetGroups() const { return mGroups; }

    // ZqEffectLight
    Vector3 GetWorldDirection() override { return GetDirection(); }
    float GetMinDistance() override { return mMinDistance; }
    float GetMaxDistance() override { return mMaxDistance; }
    float GetIntensity() override { return mIntensity; }
    float GetDimmer() override { return mDimmer; }
    Color GetColor() override { return mColor; }
    bool IsDynamicOnLightMaps() override { return mbDynamicOnLightMap; }

    int GetNumLightCameras() const { return mNumLightCameras; }
    Camera* GetLightCameraNum(int index) const;
    void SetLightCameraVisible(int index, bool visible);
    bool GetLightCameraVisible(int index) const;
    void SetAllCameraVisible();
    // Makes the missing light cameras: `count` numbered ones, or the single one for 0 or less.
    bool CreateLightCamera(int count);
    // Makes (at most eight) and places the light cameras at the light; false when one is missing.
    bool UpdateLightCamera(int count);

    static void InternalGetMetaClassDescription(MetaClassDescription* pDesc);

    Transform mWorldTransform;
    LightType mLightType;
    float mIntensity = 1.0f;
    float mDimmer = 0.0f;
    bool mbOn = false;
    bool mbDynamicOnLightMap = false;
    bool mbKeyLight = false;
    bool mbWorldTransformDirty = true;
    bool mbBumpLight = false;
    Ptr<Agent> mpAgent;
    Color mColor = Color(0.0f, 0.0f, 0.0f, 1.0f);
    float mBumpIntensity = 1.0f;
    float mMaxDistance = 2.0f;
    float mMinDistance = 1.0f;
    Set<String, std::less<String>> mGroups;
    Camera* mpLightCamera = nullptr;
    Camera* mpLightCameras[kMaxLightCameras] = {};
    bool mbLightCameraVisible[kMaxLightCameras] = {};
    int mNumLightCameras = 0;

private:
    Scene* GetScene() const;
    Camera* CreateLightCameraInternal(const String& suffix);
    // Sets the camera agent's node at the light node's world transform.
    void PlaceLightCamera(Camera* camera);
};

ZQ_META_CLASS_NAME(LightType);
ZQ_META_CLASS_NAME(LightInstance);
