// The scene module (SceneInstData) and the settings its keys drive: colours, flags, walk boxes,
// time scale, the engine-wide audio levels, the after-effect, 2D-shadow, colour, levels, fog,
// cartoon, specular and light-map values.

#include "scene/SceneInstData.h"

#include "effects/instances/RenderObjectInterface.h"
#include "engine/GameEngine.h"
#include "engine/SoundReverbPreset.h"
#include "meta/props/FunctionBase.h"
#include "playback/PlaybackController.h"
#include "scene/Agent.h"
#include "scene/Scene.h"
#include "scene/modules/AgentModules.h"

namespace {

// "Walk Boxes": any handle whose class is the walk boxes' (known by its name's hash, so the
// scene needs nothing of the walking code).
class WalkBoxesKeyCallback : public Method1<Scene, HandleBase> {
public:
    using Method1<Scene, HandleBase>::Method1;
    // Forwards to SetWalkBoxes only when the value is a handle whose class description matches the
    // hash; any other class is reported as an ignored argument, and a null value does nothing.
    void Call(void* value, const MetaClassDescription* description) const override
    {
        // Computed once, on the first call, from the type name's symbol.
        static const uint64_t sHash = Symbol("Handle<WalkBoxes>").mCrc64;
        if (!value)
            return;
        if (description && (description->mClassFlags & kMetaClass_Handle) && description->MatchesHash(sHash))
            Method1<Scene, HandleBase>::Call(*static_cast<HandleBase*>(value));
        else
            ReportIgnoredArgument(description, "Handle<WalkBoxes>");
    }
    using Method1<Scene, HandleBase>::Call;
};

// Shared by the binding table and ApplyActiveCamera so both read the same key.
const char* const kActiveCameraKey = "Active Camera";

// Each binding registers one key's callback on the runtime set, bound to the scene.
typedef void (*BindKey)(PropertySet& props, const Symbol& key, Scene* scene);

// Binds a key to a one-argument Scene setter through a Method1 made with new and passed to
// AddCallback.
template <class A, void (Scene::*Setter)(A)>
void Bind(PropertySet& props, const Symbol& key, Scene* scene)
{
    props.AddCallback(key, new Method1<Scene, A>(scene, Setter));
}

// Walk boxes need the type-checking callback instead of a plain Method1, since the value arrives
// as an untyped handle.
void BindWalkBoxes(PropertySet& props, const Symbol& key, Scene* scene)
{
    props.AddCallback(key, new WalkBoxesKeyCallback(scene, &Scene::SetWalkBoxes));
}

struct KeyBinding {
    const char* mKey;
    BindKey mBind;
};

// clang-format off
const KeyBinding kBindings[] = {
    {"Ambient Color", &Bind<Color, &Scene::SetAmbientColor>},
    {"Shadow Color", &Bind<Color, &Scene::SetShadowColor>},
    {"Scene Enable Stop Motion", &Bind<bool, &Scene::SetStopMotion>},
    {kActiveCameraKey, &Bind<String, &Scene::SetViewCamera>},
    {"Walk Boxes", &BindWalkBoxes},
    {"Scene Render Priority", &Bind<int, &Scene::SetPriority>},
    {"Exclude From Save Games", &Bind<bool, &Scene::SetExcludeFromSaveGames>},
    {"Scene Time Scale", &Bind<float, &Scene::SetTimeScale>},
    {"Scene Input Enabled", &Bind<bool, &Scene::SetInputEnabled>},
    {"Scene Audio: Master", &Bind<float, &Scene::SetSceneGroup_Master>},
    {"Scene Audio: Voice", &Bind<float, &Scene::SetSceneGroup_Voice>},
    {"Scene Audio: SFX", &Bind<float, &Scene::SetSceneGroup_SFX>},
    {"Scene Audio: Music", &Bind<float, &Scene::SetSceneGroup_Music>},
    {"Scene Audio: Ambient", &Bind<float, &Scene::SetSceneGroup_Ambient>},
    {"Scene Audio Reverb", &Bind<SoundReverbPreset, &Scene::SetSceneReverb>},
    {"Scene Audio Reverb Scale", &Bind<float, &Scene::SetSceneReverbScale>},
    {"Scene Preloadable", &Bind<bool, &Scene::SetPreloadable>},
    {"After Effects Enabled", &Bind<bool, &Scene::SetAfterEffectEnabled>},
    {"Glow Clear Color", &Bind<Color, &Scene::SetGlowClearColor>},
    {"2D Shadow Enabled", &Bind<bool, &Scene::Set2DShadowEnabled>},
    {"2D Shadow Size", &Bind<float, &Scene::Set2DShadowSize>},
    {"2D Shadow Background Intensity", &Bind<float, &Scene::Set2DShadowBIntensity>},
    {"2D Shadow Contour Intensity", &Bind<float, &Scene::Set2DShadowCIntensity>},
    {"2D Shadow Min Z", &Bind<float, &Scene::Set2DShadowZNear>},
    {"2D Shadow Max Z", &Bind<float, &Scene::Set2DShadowZFar>},
    {"FX Color Enabled", &Bind<bool, &Scene::SetFXColorActive>},
    {"FX Color Tint", &Bind<Color, &Scene::SetFXColor>},
    {"FX Color Opacity", &Bind<float, &Scene::SetFXColorOpacity>},
    {"FX Levels Enabled", &Bind<bool, &Scene::SetFXLevelsActive>},
    {"FX Levels Black Point", &Bind<float, &Scene::SetFXLevelsBlack>},
    {"FX Levels White Point", &Bind<float, &Scene::SetFXLevelsWhite>},
    {"FX Levels Intensity", &Bind<float, &Scene::SetFXLevelsIntensity>},
    {"FX Levels Saturation R", &Bind<float, &Scene::SetFXSatR>},
    {"FX Levels Saturation G", &Bind<float, &Scene::SetFXSatG>},
    {"FX Levels Saturation B", &Bind<float, &Scene::SetFXSatB>},
    {"FX Levels Saturation RGB", &Bind<float, &Scene::SetFXSatRGB>},
    {"Fog Enabled", &Bind<bool, &Scene::SetFogEnabled>},
    {"Fog Color", &Bind<Color, &Scene::SetFogColor>},
    {"Fog Near Plane", &Bind<float, &Scene::SetFogMinDistance>},
    {"Fog Far Plane", &Bind<float, &Scene::SetFogMaxDistance>},
    {"FX Cartoon Enabled", &Bind<bool, &Scene::SetFXCartoonActive>},
    {"FX Cartoon Size", &Bind<float, &Scene::SetFXCartoonSize>},
    {"FX Cartoon Color Size", &Bind<float, &Scene::SetFXCartoonColorSize>},
    {"Specular Multiplier Enabled", &Bind<bool, &Scene::SetSpecMultEnabled>},
    {"Specular Color Multiplier", &Bind<float, &Scene::SetSpecMultColor>},
    {"Specular Intensity Multiplier", &Bind<float, &Scene::SetSpecMultIntensity>},
    {"Specular Exponent Multiplier", &Bind<float, &Scene::SetSpecMultExponent>},
    {"HDR lightmaps Enabled", &Bind<bool, &Scene::SetHDRLightMap>},
    {"HDR lightmaps Intensity", &Bind<float, &Scene::SetHDRLightMapIntensity>},
};
// clang-format on

constexpr int kBindingCount = int(sizeof(kBindings) / sizeof(kBindings[0]));
// Guards the table's length: adding or removing a row without updating the count fails to compile,
// which keeps kKeyCount and GetKey's range in step.
static_assert(kBindingCount == 49);

// The engine-wide audio values take only levels of 0 and above (NaN neither).
void SetLevel(float& level, float value)
{
    // A comparison with NaN is false, so NaN and negatives leave the level unchanged; e.g. -1
    // keeps the old value, while 0 is stored.
    if (value >= 0.0f)
        level = value;
}

// Sets or clears the given bit; e.g. flags 0b0101 with bit 0b0100 and on false gives 0b0001.
void SetFlag(int& flags, int bit, bool on)
{
    if (on)
        flags |= bit;
    else
        flags &= ~bit;
}

}  // namespace

// --- the module ----------------------------------------------------------------------------------

const int SceneInstData::kKeyCount = kBindingCount;

// Null for any index outside 0..48, the table's rows.
const char* SceneInstData::GetKey(int n) { return n >= 0 && n < kBindingCount ? kBindings[n].mKey : nullptr; }

// The scene pointer is taken from the agent once and kept; a null agent leaves both pointers null.
SceneInstData::SceneInstData(Ptr<Agent> agent) : mpAgent(agent), mpScene(agent ? agent->mpScene.Get() : nullptr)
{
    PropertySet* props = mpAgent ? mpAgent->GetRuntimeProperties() : nullptr;
    // Without a runtime set or a scene no callback is bound.
    if (!props || !mpScene)
        return;
    // Every key of the table gets its callback, each tied to the scene so they can be removed
    // together.
    for (const KeyBinding& binding : kBindings)
        binding.mBind(*props, Symbol(binding.mKey), mpScene);
    // Runs the new callbacks with the set's current values, so the scene takes the agent's
    // settings at once rather than on the next key change.
    props->CallAllCallbacks(mpScene);
}

SceneInstData::~SceneInstData()
{
    // Removes the callbacks bound in the constructor so later key changes no longer call into the
    // scene.
    if (mpAgent && mpScene) {
        if (PropertySet* props = mpAgent->GetRuntimeProperties())
            props->RemoveAllCallbacks(mpScene);
    }
    mpAgent = nullptr;
}

// Applies the "Active Camera" value directly, without a key change; nothing happens when the
// agent, its runtime set, a String value for the key, or the scene is missing.
void SceneInstData::ApplyActiveCamera()
{
    PropertySet* props = mpAgent ? mpAgent->GetRuntimeProperties() : nullptr;
    const String* camera = props ? props->GetKeyValue<String>(Symbol(kActiveCameraKey), true) : nullptr;
    if (camera && mpScene)
        mpScene->SetViewCamera(*camera);
}

void SceneInstData::InternalGetMetaClassDescription(MetaClassDescription*) {}

// Skipped for a null agent, one flagged mbReferenced, one without a scene, or one whose property
// sets do not descend from the scene module file; otherwise a SceneInstData is hung on the agent's
// node.
void Scene::OnSetupAgent(Ptr<Agent>& agent, Handle<PropertySet>& moduleProps)
{
    if (!agent || agent->mbReferenced || !agent->mpScene || !IsAgentModuleOn(*agent, moduleProps))
        return;
    AttachAgentModule(*agent, new SceneInstData(agent));
}

// Registers OnSetupAgent in the scene row so SetupAgentModules calls it.
void Scene::InstallModule() { SetAgentModuleSetup(eModuleScene, &Scene::OnSetupAgent); }

// --- the setters ---------------------------------------------------------------------------------

void Scene::FlushObjsShaderParameters()
{
    // Objects of hidden agents are skipped, while objects with no agent are always invalidated.
    for (RenderObjectInterface* object : mRenderObjects) {
        Agent* agent = object->GetAgent();
        if (!agent || !agent->mbHidden)
            object->InvalidateShaderParamters();
    }
}

void Scene::SetAmbientColor(Color color) { mAmbientColor = color; }
void Scene::SetShadowColor(Color color) { mShadowColor = color; }
void Scene::SetStopMotion(bool on) { SetFlag(mFlags, eStopMotion, on); }
void Scene::SetExcludeFromSaveGames(bool exclude) { SetFlag(mFlags, eKeepAgentsOutOfSaves, exclude); }

void Scene::SetWalkBoxes(const HandleBase& walkBoxes)
{
    // The handle takes the other handle's object info; when there is one, the object pointer is
    // fetched at once and the result discarded.
    mhWalkBoxes.Assign(walkBoxes.GetHandleObjectInfo());
    if (mhWalkBoxes.GetHandleObjectInfo())
        mhWalkBoxes.GetHandleObjectPointer();
}

void Scene::SetTimeScale(float scale)
{
    // An unchanged scale returns early, so no controller is flagged for resync.
    if (scale == mTimeScale)
        return;
    mTimeScale = scale;
    // Only controllers whose scene is this one get the resync flag.
    for (PlaybackController* controller : PlaybackController::msPlaybackControllerList) {
        if (controller->GetScene() == this)
            controller->mFlags.Set(PlaybackController::ePlaybackResync);
    }
}

// The audio levels are engine-wide statics, so whichever scene sets a key last decides the value.
void Scene::SetSceneGroup_Master(float level) { SetLevel(GameEngine::mSceneMaster, level); }
void Scene::SetSceneGroup_Voice(float level) { SetLevel(GameEngine::mSceneVoice, level); }
void Scene::SetSceneGroup_SFX(float level) { SetLevel(GameEngine::mSceneSFX, level); }
void Scene::SetSceneGroup_Music(float level) { SetLevel(GameEngine::mSceneMusic, level); }
void Scene::SetSceneGroup_Ambient(float level) { SetLevel(GameEngine::mSceneAmbient, level); }

void Scene::SetSceneReverb(SoundReverbPreset preset)
{
    // Negative presets are ignored, like negative levels.
    if (preset.mPreset >= 0)
        GameEngine::mSceneReverb = preset.mPreset;
}

void Scene::SetSceneReverbScale(float scale) { SetLevel(GameEngine::mSceneReverbScale, scale); }

// Each fog and specular setter stores its value and then invalidates the shader parameters of the
// scene's render objects.
void Scene::SetFogEnabled(bool on)
{
    mbFogEnabled = on;
    FlushObjsShaderParameters();
}

void Scene::SetFogColor(Color color)
{
    mFogColor = color;
    FlushObjsShaderParameters();
}

void Scene::SetFogMinDistance(float distance)
{
    mFogMinDistance = distance;
    FlushObjsShaderParameters();
}

void Scene::SetFogMaxDistance(float distance)
{
    mFogMaxDistance = distance;
    FlushObjsShaderParameters();
}

void Scene::SetSpecMultEnabled(bool on)
{
    mbSpecMultEnabled = on;
    FlushObjsShaderParameters();
}

void Scene::SetSpecMultColor(float v)
{
    mSpecMultColor = v;
    FlushObjsShaderParameters();
}

void Scene::SetSpecMultIntensity(float v)
{
    mSpecMultIntensity = v;
    FlushObjsShaderParameters();
}

void Scene::SetSpecMultExponent(float v)
{
    mSpecMultExponent = v;
    FlushObjsShaderParameters();
}
