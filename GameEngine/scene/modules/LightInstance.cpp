/*
 * Builds the light agent module: a LightInstance per light agent, whose light keys are bound to
 * its setters and applied at once. Construction puts it in the scene's light list, in its light
 * groups and on the node's listeners; node moves only dirty the cached world transform, which the
 * next read refreshes. It also supplies the LightType meta description, which parses type names
 * from text, and makes and places the camera agents that shadow-casting lights carry.
 */
#include "scene/modules/LightInstance.h"

#include "core/math/Quaternion.h"
#include "meta/ops/ContainerMetaOps.h"
#include "meta/props/FunctionBase.h"
#include "scene/Agent.h"
#include "scene/Scene.h"
#include "scene/modules/AgentModules.h"
#include "scene/modules/Camera.h"

ZQ_DEFINE_CLASS_GPOOL(LightInstance);

namespace {

// Indexed by the LightType values, so GetName and FromString both depend on this order matching
// the enum.
const char* const kLightTypeNames[LightType::eCount] = {"Directional", "Point Light", "Local Ambient Light",
                                                        "Directional casting shadows", "Point casting shadows"};

// Registers a Method1 callback under the key so setting the key calls the setter on this light;
// BindRef does the same for setters taking a const reference, with A as the value type.
template <class A>
void Bind(PropertySet* props, const char* key, LightInstance* light, void (LightInstance::*setter)(A))
{
    props->AddCallback(Symbol(key), new Method1<LightInstance, A>(light, setter));
}

template <class A>
void BindRef(PropertySet* props, const char* key, LightInstance* light, void (LightInstance::*setter)(const A&))
{
    props->AddCallback(Symbol(key), new Method1<LightInstance, A>(light, setter));
}

// Installed for the panel and property-browser operations so they succeed without adding anything.
MetaOpResult DoNothing(void*, const MetaClassDescription*, const MetaMemberDescription*, void*)
{
    return eMetaOp_Succeed;
}

// Matching works on a lowered copy, so "KeyLight01" becomes "keylight01" and counts, as does any
// name merely containing those letters, such as "Monkey".
bool NameHasKey(const String& name)
{
    String lower(name);
    lower.ToLower();
    return lower.find("key") != String::npos;
}

}  // namespace

// --- LightType ----------------------------------------------------------------------------------

const char* LightType::GetName(int type) { return type >= 0 && type < eCount ? kLightTypeNames[type] : nullptr; }

// The first name that IsEquivalentTo matches wins; out is written only on success.
bool LightType::FromString(const String& text, int& out)
{
    for (int type = 0; type < eCount; ++type) {
        if (text.IsEquivalentTo(String(kLightTypeNames[type]))) {
            out = type;
            return true;
        }
    }
    return false;
}

MetaOpResult LightType::MetaOperation_FromString(void* pObj, const MetaClassDescription*, const MetaMemberDescription*,
                                                 void* pUserData)
{
    if (!pObj || !pUserData)
        return eMetaOp_Fail;
    // pUserData carries the source text and pObj the LightType; unknown text fails and leaves
    // mLightType as it was.
    return FromString(*static_cast<const String*>(pUserData), static_cast<LightType*>(pObj)->mLightType)
               ? eMetaOp_Succeed
               : eMetaOp_Fail;
}

void LightType::InternalGetMetaClassDescription(MetaClassDescription* pDesc)
{
    // Statics, so the addresses handed to pDesc stay valid after the call returns.
    static MetaMemberDescription sType;
    static MetaOperationDescription sOps[3];
    ZQ_META_MEMBER(pDesc, sType, LightType, mLightType, 0);
    const struct {
        int id;
        MetaOperation fn;
    } ops[] = {
        {eMetaOpAddToPanel, &DoNothing},
        {eMetaOpAddToPropertyBrowser, &DoNothing},
        {eMetaOpFromString, &LightType::MetaOperation_FromString},
    };
    // The count must match the three entries of ops and sOps.
    for (int i = 0; i < 3; ++i) {
        sOps[i].mId = ops[i].id;
        sOps[i].mpOpFn = ops[i].fn;
        pDesc->InstallSpecializedMetaOperation(&sOps[i]);
    }
}

// --- LightInstance ------------------------------------------------------------------------------

LightInstance::LightInstance(const Ptr<Agent>& agent) : mpAgent(agent)
{
    // Both list links start null before AddLightInstance can link this light into the scene's
    // list.
    ListNode<LightInstance, 0>::mpPrev = ListNode<LightInstance, 0>::mpNext = nullptr;
    Agent* owner = mpAgent.Get();
    if (!owner)
        return;
    if (PropertySet* props = owner->GetRuntimeProperties()) {
        Bind<Color>(props, "Light Color", this, &LightInstance::SetColor);
        Bind<bool>(props, "Light Bump Light", this, &LightInstance::SetBumpLight);
        Bind<float>(props, "Light Intensity", this, &LightInstance::SetIntensity);
        Bind<float>(props, "Light Bump Intensity", this, &LightInstance::SetBumpIntensity);
        Bind<float>(props, "Light Max Distance", this, &LightInstance::SetMaxDistance);
        Bind<float>(props, "Light Min Distance", this, &LightInstance::SetMinDistance);
        Bind<float>(props, "Light Dimmer", this, &LightInstance::SetDimmer);
        Bind<LightType>(props, "Light Type", this, &LightInstance::SetLightType);
        BindRef<Set<String, std::less<String>>>(props, "Light Groups", this, &LightInstance::SetLightGroups);
        Bind<bool>(props, "Light Turned On", this, &LightInstance::SetOnOff);
        Bind<bool>(props, "Dynamic on LightMap", this, &LightInstance::SetDynamicOnLightMap);
        // Applies the agent's current key values through the setters just bound, so the light
        // starts from them; this is also when the "Light Groups" setter joins its groups.
        props->CallAllCallbacks(this);
    }
    if (Scene* scene = owner->mpScene.Get())
        scene->AddLightInstance(this);
    // Node moves reach OnTransformChanged through this registration; without a node the cached
    // transform is read once and never refreshed.
    if (owner->mpNode)
        owner->mpNode->AddListener(this);
}

LightInstance::~LightInstance()
{
    // Unbinding the key callbacks keeps later key changes from reaching the destroyed light.
    if (Agent* agent = mpAgent.Get()) {
        if (Scene* scene = agent->mpScene.Get())
            scene->RemoveLightInstance(this);
        if (PropertySet* props = agent->GetRuntimeProperties())
            props->RemoveAllCallbacks(this);
    }
    mGroups.clear();
    mpAgent = nullptr;
    RemoveFromNode();
}

void Light::OnSetupAgent(Ptr<Agent>& agent, Handle<PropertySet>& moduleProps)
{
    // Unlike the other modules, a light also needs runtime properties, since its keys are bound
    // there.
    if (!agent || !agent->GetRuntimeProperties() || !IsAgentModuleOn(*agent, moduleProps))
        return;
    LightInstance* light = new LightInstance(agent);
    // The key-light flag is set before attaching, from the agent's name rather than from a key.
    light->mbKeyLight = NameHasKey(agent->GetName());
    AttachAgentModule(*agent, light);
}

void Light::InstallModule() { SetAgentModuleSetup(eModuleLight, &Light::OnSetupAgent); }

Scene* LightInstance::GetScene() const
{
    Agent* agent = mpAgent.Get();
    return agent ? agent->mpScene.Get() : nullptr;
}

// Each distance is clamped against the other's current value: with min 1 and max 2,
// SetMaxDistance(0.5) gives 1 and SetMinDistance(5) gives 2, so the result depends on which key is
// applied first.
void LightInstance::SetMaxDistance(float distance) { mMaxDistance = distance > mMinDistance ? distance : mMinDistance; }

void LightInstance::SetMinDistance(float distance) { mMinDistance = distance < mMaxDistance ? distance : mMaxDistance; }

// Old groups are looked up without being made (false) and left; new ones are made when missing
// (true) and joined. Without a scene, only the stored set changes.
void LightInstance::SetLightGroups(const Set<String, std::less<String>>& groups)
{
    Scene* scene = GetScene();
    if (scene) {
        for (const String& name : mGroups) {
            if (LightGroup* group = scene->GetLightGroup(Symbol(name), false))
                group->RemoveLight(this);
        }
    }
    mGroups = groups;
    if (scene) {
        for (const String& name : mGroups) {
            if (LightGroup* group = scene->GetLightGroup(Symbol(name), true))
                group->AddLight(this);
        }
    }
}

const Transform& LightInstance::GetWorldTransform()
{
    if (mbWorldTransformDirty) {
        Agent* agent = mpAgent.Get();
        // With no node the flag is still cleared and the previous transform kept.
        if (agent && agent->mpNode)
            mWorldTransform = agent->mpNode->GetGlobalTransform();
        mbWorldTransformDirty = false;
    }
    return mWorldTransform;
}

Vector3 LightInstance::GetWorldPosition()
{
    switch (mLightType.mLightType) {
    case LightType::ePointLight:
    case LightType::eLocalAmbient:
        return GetWorldTransform().mTrans;
    case LightType::eDirectional:
        // E.g. a light at the origin facing (0, 0, 1) answers (0, 0, -1000); the two
        // shadow-casting types fall to the default and answer the origin.
        return GetWorldTransform().mTrans - GetDirection() * 1000.0f;
    default:
        return Vector3(0.0f, 0.0f, 0.0f);
    }
}

Vector3 LightInstance::GetDirection()
{
    Agent* agent = mpAgent.Get();
    // Vector3::Forward stands in when the agent or its node is gone.
    return agent && agent->mpNode ? agent->mpNode->Forward() : Vector3::Forward;
}

// --- light cameras --------------------------------------------------------------------------------

Camera* LightInstance::GetLightCameraNum(int index) const
{
    return index >= 0 && index < kMaxLightCameras ? mpLightCameras[index] : nullptr;
}

void LightInstance::SetLightCameraVisible(int index, bool visible)
{
    if (index >= 0 && index < kMaxLightCameras)
        mbLightCameraVisible[index] = visible;
}

bool LightInstance::GetLightCameraVisible(int index) const
{
    return index >= 0 && index < kMaxLightCameras && mbLightCameraVisible[index];
}

void LightInstance::SetAllCameraVisible()
{
    for (bool& visible : mbLightCameraVisible)
        visible = true;
}

// For count > 0, slots 0 to count-1 (at most eight) are filled where empty and true is returned
// even if a camera could not be made; for 0 or less, only the unindexed camera is made, and false
// means it could not be.
bool LightInstance::CreateLightCamera(int count)
{
    if (count > 0) {
        // Eight entries at most, whoever asks.
        mNumLightCameras = count < kMaxLightCameras ? count : kMaxLightCameras;
        for (int i = 0; i < mNumLightCameras; ++i) {
            if (!mpLightCameras[i])
                mpLightCameras[i] = CreateLightCameraInternal(String(i));
        }
        return true;
    }
    mNumLightCameras = 0;
    if (!mpLightCamera) {
        mpLightCamera = CreateLightCameraInternal(String());
        return mpLightCamera != nullptr;
    }
    return true;
}

bool LightInstance::UpdateLightCamera(int count)
{
    const int limited = count < kMaxLightCameras ? count : kMaxLightCameras;
    // Clamping here too makes, e.g., 12 become 8 both for creation and for the placing loop below.
    if (!CreateLightCamera(limited))
        return false;
    if (limited <= 0) {
        if (!mpLightCamera)
            return false;
        PlaceLightCamera(mpLightCamera);
        return true;
    }
    for (int i = 0; i < limited; ++i) {
        // Each slot is checked here because CreateLightCamera's numbered path reports success
        // without checking that the cameras were made.
        if (!mpLightCameras[i])
            return false;
        PlaceLightCamera(mpLightCameras[i]);
    }
    return true;
}

Camera* LightInstance::CreateLightCameraInternal(const String& suffix)
{
    Agent* light = mpAgent.Get();
    Scene* scene = GetScene();
    if (!light || !scene)
        return nullptr;
    // E.g. light agent "Lamp" with index 2 gives "LampLIGHT_CAM_2"; an agent already of that name,
    // found by Agent::FindAgent rather than in this scene, is reused instead of creating a second
    // one.
    const String name = light->GetName() + "LIGHT_CAM_" + suffix;
    Agent* agent = Agent::FindAgent(Symbol(name));
    if (!agent) {
        Handle<PropertySet> cameraProps = shCameraProps;
        // New camera agents are made from the camera module's properties at the origin with an
        // identity rotation, then moved by PlaceLightCamera.
        agent = scene->CreateAgent(name, cameraProps, Vector3(0.0f, 0.0f, 0.0f), Quaternion(), false);
    }
    if (!agent)
        return nullptr;
    Camera* camera = GetAgentModule<Camera>(*agent);
    if (camera) {
        if (GetType() == LightType::eDirectionalShadows || GetType() == LightType::ePointShadows)
            camera->SetOrthoCamera(true);
        // Every light camera gets a field of view of 180, whatever the light's type.
        camera->SetHFOV(180.0f);
    }
    return camera;
}

void LightInstance::PlaceLightCamera(Camera* camera)
{
    Agent* light = mpAgent.Get();
    // The camera is dereferenced without a check, so callers pass only non-null cameras.
    Agent* cameraAgent = camera->GetAgent();
    if (!light || !light->mpNode || !cameraAgent || !cameraAgent->mpNode)
        return;
    cameraAgent->mpNode->SetWorldTransform(light->mpNode->GetGlobalTransform());
}

void LightInstance::InternalGetMetaClassDescription(MetaClassDescription* pDesc)
{
    // Only these eight members are described; minimum distance, bump settings and the light
    // cameras are not.
    static MetaMemberDescription sAgent, sColor, sIntensity, sMaxDistance, sDimmer, sType, sGroups, sDynamic;
    ZQ_META_MEMBER(pDesc, sAgent, LightInstance, mpAgent, 0);
    ZQ_META_MEMBER(pDesc, sColor, LightInstance, mColor, 0);
    ZQ_META_MEMBER(pDesc, sIntensity, LightInstance, mIntensity, 0);
    ZQ_META_MEMBER(pDesc, sMaxDistance, LightInstance, mMaxDistance, 0);
    ZQ_META_MEMBER(pDesc, sDimmer, LightInstance, mDimmer, 0);
    ZQ_META_MEMBER(pDesc, sType, LightInstance, mLightType, 0);
    ZQ_META_MEMBER(pDesc, sGroups, LightInstance, mGroups, 0);
    ZQ_META_MEMBER(pDesc, sDynamic, LightInstance, mbDynamicOnLightMap, 0);
}
