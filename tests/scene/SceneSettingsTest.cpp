// The scene module on a real scene agent: every one of the 49 keys reaches its setting, first from
// the agent's class set when the module is set up and then when a script-side change follows; the
// audio values stay engine-wide and refuse negatives; the time scale flags only this scene's
// controllers; the walk boxes are held locked; fog and specular keys rebuild the shader
// parameters of visible objects; keys of the wrong class and missing keys change nothing; the
// playing sounds read the reverb keys of the scene's own agent, its class set included.

#include "SceneTestHelpers.h"

#include "effects/instances/RenderObjectInterface.h"
#include "engine/GameEngine.h"
#include "engine/SoundReverbPreset.h"
#include "playback/PlaybackController.h"
#include "scene/SceneInstData.h"
#include "scene/SceneSound.h"
#include "scene/modules/AgentModules.h"
#include "scene/modules/Camera.h"
#include "scene/modules/CameraLayer.h"
#include "support/ServiceScope.h"

#include <cmath>
#include <functional>
#include <limits>
#include <map>
#include <string>
#include <vector>

// The walk boxes' class as the scene knows it: by the name of its handle class. The walking
// code is not linked into this test program.
class WalkBoxes {
public:
    static void InternalGetMetaClassDescription(MetaClassDescription*) {}
};
// Registers the class name that the scene matches against when a "Walk Boxes" key holds a
// Handle<WalkBoxes>; the empty description hook above is all the metaclass needs here, since the
// class has no members.
ZQ_META_CLASS_NAME(WalkBoxes);

namespace {

// One key's value of either round.
struct KeyValue {
    // The kind picks which member holds the value: eBool uses mBool, eInt and eReverb share mInt
    // (for eReverb it is the preset index), eFloat uses mFloat, eColor uses mColor and eString
    // uses mText. mKind has no default, so every value is built through aggregate initialization
    // with the kind first.
    enum Kind { eBool, eInt, eFloat, eColor, eString, eReverb } mKind;
    bool mBool = false;
    int mInt = 0;
    float mFloat = 0.0f;
    Color mColor = Color::Black;
    const char* mText = "";
};
// Each helper fills members in declaration order and leaves the rest at their defaults; for
// example I(7) is {eInt, false, 7} with mFloat 0 and mColor black.
KeyValue B(bool v) { return KeyValue{KeyValue::eBool, v}; }
KeyValue I(int v) { return KeyValue{KeyValue::eInt, false, v}; }
KeyValue F(float v) { return KeyValue{KeyValue::eFloat, false, 0, v}; }
KeyValue C(float r, float g, float b) { return KeyValue{KeyValue::eColor, false, 0, 0.0f, Color(r, g, b, 1.0f)}; }
// Same slot as I(), so Reverb(5) and I(5) differ only in kind; Store and Same branch on that kind.
KeyValue Reverb(int v) { return KeyValue{KeyValue::eReverb, false, v}; }

// Writes the value under the C++ type its kind stands for, so the module sees a key of the
// matching class; an eReverb value is wrapped into a SoundReverbPreset whose mPreset is the stored
// index.
void Store(PropertySet& set, const char* key, const KeyValue& v)
{
    const Symbol name(key);
    switch (v.mKind) {
    case KeyValue::eBool:
        set.SetKeyValue<bool>(name, v.mBool);
        break;
    case KeyValue::eInt:
        set.SetKeyValue<int>(name, v.mInt);
        break;
    case KeyValue::eFloat:
        set.SetKeyValue<float>(name, v.mFloat);
        break;
    case KeyValue::eColor:
        set.SetKeyValue<Color>(name, v.mColor);
        break;
    case KeyValue::eString:
        set.SetKeyValue<String>(name, String(v.mText));
        break;
    case KeyValue::eReverb: {
        SoundReverbPreset preset;
        preset.mPreset = v.mInt;
        set.SetKeyValue<SoundReverbPreset>(name, preset);
        break;
    }
    }
}

// What the setting reads now, as the value kind of its key.
typedef KeyValue (*ReadSetting)(Scene& scene);

// One row per scene key: the value written into the class set before set-up, a different value
// written on the runtime set later, and a reader that turns the scene's current state back into a
// KeyValue of the same kind.
struct KeyCase {
    const char* mKey;
    KeyValue mFirst;   // in the class set at set-up
    KeyValue mSecond;  // set on the runtime set afterwards
    ReadSetting mRead;
};

// Only a's kind selects the compared member; b's kind is not checked. Floats and colors are
// compared exactly, which works because each value is stored and read back without arithmetic.
bool Same(const KeyValue& a, const KeyValue& b)
{
    switch (a.mKind) {
    case KeyValue::eBool:
        return a.mBool == b.mBool;
    case KeyValue::eInt:
    case KeyValue::eReverb:
        return a.mInt == b.mInt;
    case KeyValue::eFloat:
        return a.mFloat == b.mFloat;
    case KeyValue::eColor:
        return a.mColor == b.mColor;
    case KeyValue::eString:
        return std::string(a.mText) == b.mText;
    }
    // Reached only for a kind outside the enum; such a value never matches.
    return false;
}

// clang-format off
// Values are arbitrary and distinct from the scene's values of construction; "Active Camera" and
// "Walk Boxes" have tests of their own. Every other key of the scene module is here, in the
// module's binding order.
const KeyCase kKeyCases[] = {
    {"Ambient Color", C(0.1f, 0.2f, 0.3f), C(0.4f, 0.5f, 0.6f), [](Scene& s) { return KeyValue{KeyValue::eColor, false, 0, 0, s.mAmbientColor}; }},
    {"Shadow Color", C(0.2f, 0.1f, 0.0f), C(0.7f, 0.1f, 0.2f), [](Scene& s) { return KeyValue{KeyValue::eColor, false, 0, 0, s.mShadowColor}; }},
    {"Scene Enable Stop Motion", B(true), B(false), [](Scene& s) { return B((s.GetFlags() & Scene::eStopMotion) != 0); }},
    {"Scene Render Priority", I(7), I(-3), [](Scene& s) { return I(s.GetPriority()); }},
    {"Exclude From Save Games", B(true), B(false), [](Scene& s) { return B((s.GetFlags() & Scene::eKeepAgentsOutOfSaves) != 0); }},
    {"Scene Time Scale", F(0.5f), F(2.0f), [](Scene& s) { return F(s.mTimeScale); }},
    {"Scene Input Enabled", B(false), B(true), [](Scene& s) { return B(s.mbInputEnabled); }},
    {"Scene Audio: Master", F(0.11f), F(0.21f), [](Scene&) { return F(GameEngine::mSceneMaster); }},
    {"Scene Audio: Voice", F(0.12f), F(0.22f), [](Scene&) { return F(GameEngine::mSceneVoice); }},
    {"Scene Audio: SFX", F(0.13f), F(0.23f), [](Scene&) { return F(GameEngine::mSceneSFX); }},
    {"Scene Audio: Music", F(0.14f), F(0.24f), [](Scene&) { return F(GameEngine::mSceneMusic); }},
    {"Scene Audio: Ambient", F(0.15f), F(0.25f), [](Scene&) { return F(GameEngine::mSceneAmbient); }},
    {"Scene Audio Reverb", Reverb(5), Reverb(26), [](Scene&) { return Reverb(GameEngine::mSceneReverb); }},
    {"Scene Audio Reverb Scale", F(0.3f), F(0.8f), [](Scene&) { return F(GameEngine::mSceneReverbScale); }},
    {"Scene Preloadable", B(false), B(true), [](Scene& s) { return B(s.mbPreloadable); }},
    {"After Effects Enabled", B(true), B(false), [](Scene& s) { return B(s.mbAfterEffectEnabled); }},
    {"Glow Clear Color", C(0.3f, 0.3f, 0.9f), C(0.9f, 0.8f, 0.7f), [](Scene& s) { return KeyValue{KeyValue::eColor, false, 0, 0, s.mGlowClearColor}; }},
    {"2D Shadow Enabled", B(true), B(false), [](Scene& s) { return B(s.mb2DShadowEnabled); }},
    {"2D Shadow Size", F(3.0f), F(4.0f), [](Scene& s) { return F(s.m2DShadowSize); }},
    {"2D Shadow Background Intensity", F(0.31f), F(0.41f), [](Scene& s) { return F(s.m2DShadowBIntensity); }},
    {"2D Shadow Contour Intensity", F(0.32f), F(0.42f), [](Scene& s) { return F(s.m2DShadowCIntensity); }},
    {"2D Shadow Min Z", F(1.5f), F(2.5f), [](Scene& s) { return F(s.m2DShadowZMin); }},
    {"2D Shadow Max Z", F(50.0f), F(60.0f), [](Scene& s) { return F(s.m2DShadowZMax); }},
    {"FX Color Enabled", B(true), B(false), [](Scene& s) { return B(s.mFXColorActive); }},
    {"FX Color Tint", C(1.0f, 0.5f, 0.25f), C(0.25f, 0.5f, 1.0f), [](Scene& s) { return KeyValue{KeyValue::eColor, false, 0, 0, s.mFXColor}; }},
    {"FX Color Opacity", F(0.6f), F(0.7f), [](Scene& s) { return F(s.mFXColorOpacity); }},
    {"FX Levels Enabled", B(true), B(false), [](Scene& s) { return B(s.mFXLevelsActive); }},
    {"FX Levels Black Point", F(0.05f), F(0.06f), [](Scene& s) { return F(s.mFXLevelsBlack); }},
    {"FX Levels White Point", F(0.95f), F(0.96f), [](Scene& s) { return F(s.mFXLevelsWhite); }},
    {"FX Levels Intensity", F(1.2f), F(1.3f), [](Scene& s) { return F(s.mFXLevelsIntensity); }},
    {"FX Levels Saturation R", F(0.71f), F(0.81f), [](Scene& s) { return F(s.mFXSatR); }},
    {"FX Levels Saturation G", F(0.72f), F(0.82f), [](Scene& s) { return F(s.mFXSatG); }},
    {"FX Levels Saturation B", F(0.73f), F(0.83f), [](Scene& s) { return F(s.mFXSatB); }},
    {"FX Levels Saturation RGB", F(0.74f), F(0.84f), [](Scene& s) { return F(s.mFXSatRGB); }},
    {"Fog Enabled", B(true), B(false), [](Scene& s) { return B(s.mbFogEnabled); }},
    {"Fog Color", C(0.5f, 0.5f, 0.6f), C(0.1f, 0.1f, 0.2f), [](Scene& s) { return KeyValue{KeyValue::eColor, false, 0, 0, s.mFogColor}; }},
    {"Fog Near Plane", F(10.0f), F(11.0f), [](Scene& s) { return F(s.mFogMinDistance); }},
    {"Fog Far Plane", F(90.0f), F(91.0f), [](Scene& s) { return F(s.mFogMaxDistance); }},
    {"FX Cartoon Enabled", B(true), B(false), [](Scene& s) { return B(s.mbFXCartoonActive); }},
    {"FX Cartoon Size", F(2.0f), F(3.0f), [](Scene& s) { return F(s.mFXCartoonSize); }},
    {"FX Cartoon Color Size", F(0.2f), F(0.3f), [](Scene& s) { return F(s.mFXCartoonColorSize); }},
    {"Specular Multiplier Enabled", B(true), B(false), [](Scene& s) { return B(s.mbSpecMultEnabled); }},
    {"Specular Color Multiplier", F(1.5f), F(1.6f), [](Scene& s) { return F(s.mSpecMultColor); }},
    {"Specular Intensity Multiplier", F(2.5f), F(2.6f), [](Scene& s) { return F(s.mSpecMultIntensity); }},
    {"Specular Exponent Multiplier", F(3.5f), F(3.6f), [](Scene& s) { return F(s.mSpecMultExponent); }},
    {"HDR lightmaps Enabled", B(true), B(false), [](Scene& s) { return B(s.mbHDRLightMap); }},
    {"HDR lightmaps Intensity", F(4.5f), F(5.5f), [](Scene& s) { return F(s.mHDRLightMapIntensity); }},
};
// clang-format on

// A render object that counts its shader-parameter rebuilds.
class CountingObject : public RenderObjectInterface {
public:
    using RenderObjectInterface::RenderObjectInterface;
    // Rendering is not exercised; only the rebuild count matters.
    void DoRender(ZqRenderPasses::RenderPass) override {}
    // Each call is one rebuild; the fog and specular test counts these per key change.
    void InvalidateShaderParamters() override { ++mFlushes; }
    int mFlushes = 0;
};

// Each test gets a fresh scene "room.scene" with the scene and camera module files registered, and
// the engine-wide scene audio values are restored afterwards so one test's writes cannot reach
// another.
class SceneSettingsTest : public zqtest::SceneTest {
protected:
    void SetUp() override
    {
        SceneTest::SetUp();
        // The reverb preset is an int but is kept in the float vector; small preset indices
        // convert back exactly in TearDown.
        mSavedAudio = {GameEngine::mSceneMaster,     GameEngine::mSceneVoice,   GameEngine::mSceneSFX,
                       GameEngine::mSceneMusic,      GameEngine::mSceneAmbient, float(GameEngine::mSceneReverb),
                       GameEngine::mSceneReverbScale};
        // Installs the scene module before the module files exist and before
        // InitializeAgentModules runs, so the modules are set up against the sets already in the
        // cache.
        Scene::InstallModule();
        mModule = NewSet("module_scene.prop");
        mCameraModule = NewSet("module_camera.prop");
        InitializeAgentModules();
        mpScene = NewScene("room.scene");
        // A camera layer named after the scene.
        mpScene->CreateCameraLayer(mpScene->mName, 0);
    }
    void TearDown() override
    {
        // The base TearDown frees every live agent first, so no agent still holds a module while
        // ShutdownAgentModules runs.
        SceneTest::TearDown();
        ShutdownAgentModules();
        GameEngine::mSceneMaster = mSavedAudio[0];
        GameEngine::mSceneVoice = mSavedAudio[1];
        GameEngine::mSceneSFX = mSavedAudio[2];
        GameEngine::mSceneMusic = mSavedAudio[3];
        GameEngine::mSceneAmbient = mSavedAudio[4];
        GameEngine::mSceneReverb = int(mSavedAudio[5]);
        GameEngine::mSceneReverbScale = mSavedAudio[6];
    }

    // The scene's own agent, its class set "room.class" a child of the module file.
    Agent* NewSceneAgent()
    {
        // Each call makes a new "room.class" under mModule and replaces mClass, so ClassSet()
        // always refers to the latest scene agent's class set.
        mClass = NewSet("room.class", {mModule});
        // The agent shares the scene's name; its scene set is parented to the class set, and its
        // runtime set to the scene set.
        Agent* agent = NewAgent("room.scene", mpScene, {mClass});
        // Modules attach only here; a key put in the class set after this call reaches the scene
        // only as a change.
        Agent::SetupNewAgents();
        return agent;
    }
    // Valid only once mClass has been assigned, by NewSceneAgent or directly as in the first test.
    PropertySet& ClassSet() { return *mClass.ObjectPointer(); }

    // Seven values in the order master, voice, SFX, music, ambient, reverb, reverb scale; TearDown
    // reads them back by these indices.
    std::vector<float> mSavedAudio;
    Handle<PropertySet> mModule, mCameraModule, mClass;
    Scene* mpScene = nullptr;
};

TEST_F(SceneSettingsTest, EveryKeyReachesItsSettingAtSetUpAndOnChange)
{
    // 47 table rows plus "Active Camera" and "Walk Boxes" make 49.
    ASSERT_EQ(SceneInstData::kKeyCount, 49);
    // All first-round values are stored before the agent exists, so they can only reach the scene
    // through module set-up.
    mClass = NewSet("room.class", {mModule});
    for (const KeyCase& c : kKeyCases)
        Store(ClassSet(), c.mKey, c.mFirst);
    Agent* agent = NewAgent("room.scene", mpScene, {mClass});
    Agent::SetupNewAgents();
    ASSERT_NE(GetAgentModule<SceneInstData>(*agent), nullptr);

    // The table covers every bound key but the two with tests of their own, in binding order.
    int row = 0;
    // row advances only on keys the table covers. The ASSERT_LT stops before kKeyCases is read
    // past its end, and the check after the loop shows that no row was left unmatched.
    for (int n = 0; n < SceneInstData::kKeyCount; ++n) {
        const std::string key = SceneInstData::GetKey(n);
        if (key == "Active Camera" || key == "Walk Boxes")
            continue;
        ASSERT_LT(row, int(std::size(kKeyCases)));
        EXPECT_EQ(key, kKeyCases[row++].mKey);
    }
    EXPECT_EQ(row, int(std::size(kKeyCases)));
    // One past the last index gives no key.
    EXPECT_EQ(SceneInstData::GetKey(49), nullptr);

    for (const KeyCase& c : kKeyCases)
        EXPECT_TRUE(Same(c.mRead(*mpScene), c.mFirst)) << c.mKey << " at set-up";

    // The runtime set is the child of the scene and class sets, so its keys shadow the class set's
    // first-round values.
    PropertySet& runtime = *agent->GetRuntimeProperties();
    for (const KeyCase& c : kKeyCases)
        Store(runtime, c.mKey, c.mSecond);
    // Runtime writes are delivered to the module only when pending changes are flushed here.
    PropertySet::UpdatePropertyChanges();
    for (const KeyCase& c : kKeyCases)
        EXPECT_TRUE(Same(c.mRead(*mpScene), c.mSecond)) << c.mKey << " after a change";

    // Deleting the agent removes the binding: later changes reach nothing.
    const float scale = mpScene->mTimeScale;
    Ptr<Agent> owner = agent;
    // A second handle keeps the runtime set reachable after FreeAgent, so a write to it can still
    // be made and flushed.
    Handle<PropertySet> kept = agent->mhProps;
    Agent::FreeAgent(owner);
    kept.ObjectPointer()->SetKeyValue<float>(Symbol("Scene Time Scale"), 9.0f);
    PropertySet::UpdatePropertyChanges();
    EXPECT_EQ(mpScene->mTimeScale, scale);
}

TEST_F(SceneSettingsTest, OnlyTheScenesOwnModuleAgentGetsTheBinding)
{
    // Without the module file among its ancestors, or made from a referenced scene: no binding.
    Handle<PropertySet> plain = NewSet("plain.class");
    // The key is present, but this set has no module ancestor.
    plain.ObjectPointer()->SetKeyValue<float>(Symbol("Scene Time Scale"), 3.0f);
    Agent* without = NewAgent("room.scene", mpScene, {plain});
    Agent::SetupNewAgents();
    EXPECT_EQ(GetAgentModule<SceneInstData>(*without), nullptr);
    // 1.0 is the scene's construction scale, so the plain set's 3.0 never reached it.
    EXPECT_EQ(mpScene->mTimeScale, 1.0f);

    Scene* other = NewScene("hall.scene");
    Handle<PropertySet> hallClass = NewSet("hall.class", {mModule});
    hallClass.ObjectPointer()->SetKeyValue<float>(Symbol("Scene Time Scale"), 4.0f);
    Agent* referenced = NewAgent("hall.scene", other, {hallClass});
    // Set before SetupNewAgents, which is when modules are attached.
    referenced->mbReferenced = true;
    Agent::SetupNewAgents();
    EXPECT_EQ(GetAgentModule<SceneInstData>(*referenced), nullptr);
    // The hall's class set holds 4.0 under the module, yet the scale stays at 1.0 because the
    // agent is referenced.
    EXPECT_EQ(other->mTimeScale, 1.0f);
}

TEST_F(SceneSettingsTest, AudioValuesAreEngineWideAndRefuseNegatives)
{
    // Known values are seeded first so that a refused write is visible as the value staying put.
    GameEngine::mSceneMusic = 0.5f;
    GameEngine::mSceneReverb = 3;
    GameEngine::mSceneReverbScale = 0.75f;
    Agent* agent = NewSceneAgent();
    PropertySet& runtime = *agent->GetRuntimeProperties();
    runtime.SetKeyValue<float>(Symbol("Scene Audio: Music"), -0.25f);
    runtime.SetKeyValue<float>(Symbol("Scene Audio Reverb Scale"), -1.0f);
    SoundReverbPreset off;
    off.mPreset = -1;
    // Preset -1 is refused for the engine-wide value, although the sound test shows GetSceneReverb
    // still reports -1 from the key itself.
    runtime.SetKeyValue<SoundReverbPreset>(Symbol("Scene Audio Reverb"), off);
    runtime.SetKeyValue<float>(Symbol("Scene Audio: Voice"), std::numeric_limits<float>::quiet_NaN());
    PropertySet::UpdatePropertyChanges();
    EXPECT_EQ(GameEngine::mSceneMusic, 0.5f);
    EXPECT_EQ(GameEngine::mSceneReverb, 3);
    EXPECT_EQ(GameEngine::mSceneReverbScale, 0.75f);
    // Voice is not seeded; the check is only that the NaN did not replace its value.
    EXPECT_FALSE(std::isnan(GameEngine::mSceneVoice));

    // Zero is a level: it is taken.
    runtime.SetKeyValue<float>(Symbol("Scene Audio: Music"), 0.0f);
    PropertySet::UpdatePropertyChanges();
    EXPECT_EQ(GameEngine::mSceneMusic, 0.0f);
}

// The expected flag 0x100000 appears only on controllers under this scene, and only when the scale
// actually changes.
TEST_F(SceneSettingsTest, TimeScaleFlagsOnlyThisScenesControllersAndOnlyOnAChange)
{
    Scene* other = NewScene("hall.scene");
    // Bound to this scene, to the other, to none, and a child whose top is bound to this scene.
    Ptr<PlaybackController> c[5] = {new PlaybackController, new PlaybackController, new PlaybackController,
                                    new PlaybackController, new PlaybackController};
    c[0]->SetScene(mpScene);
    // A flag already set must survive, showing the change adds 0x100000 rather than replacing the
    // flags.
    c[0]->mFlags.Set(0x40);
    c[1]->SetScene(other);
    c[3]->SetScene(mpScene);
    c[4]->SetParent(c[3]);
    // ePlaybackActive is masked out so the comparison does not depend on whether a controller is
    // playing.
    auto flags = [&] {
        std::vector<int> all;
        for (const Ptr<PlaybackController>& controller : c)
            all.push_back(controller->mFlags.mFlags & ~PlaybackController::ePlaybackActive);
        return all;
    };

    // Setting the scale it already has flags nothing: all five controllers keep their starting
    // flags.
    mpScene->SetTimeScale(1.0f);  // the current value
    EXPECT_EQ(flags(), (std::vector<int>{0x40, 0, 0, 0, 0}));
    mpScene->SetTimeScale(0.5f);
    // c[3] is flagged as bound to the scene and c[4] is flagged through its top, c[3]; c[1] (other
    // scene) and c[2] (no scene) are untouched.
    EXPECT_EQ(flags(), (std::vector<int>{0x100040, 0, 0, 0x100000, 0x100000}));
    EXPECT_EQ(mpScene->mTimeScale, 0.5f);
    EXPECT_EQ(other->mTimeScale, 1.0f);
    EXPECT_EQ(c[4]->GetTimeScale(), 1.0f);  // only the top holds the scene
    EXPECT_EQ(c[3]->GetTimeScale(), 0.5f);

    // Without controllers the scale still changes.
    c[4]->SetParent(nullptr);
    for (Ptr<PlaybackController>& controller : c)
        controller = nullptr;
    PlaybackController::GarbageCollect();
    // The list is empty, so the next SetTimeScale runs with no controller at all.
    ASSERT_EQ(PlaybackController::msPlaybackControllerList.size(), 0);
    mpScene->SetTimeScale(2.0f);
    EXPECT_EQ(mpScene->mTimeScale, 2.0f);
}

TEST_F(SceneSettingsTest, WalkBoxesAreHeldLockedAndOtherHandlesIgnored)
{
    // Built through the metaclass so the object is of the registered class, then cached under
    // "room.wbox".
    WalkBoxes* boxes = static_cast<WalkBoxes*>(MetaClassDescription_Typed<WalkBoxes>::GetMetaClassDescription()->New());
    Ptr<HandleObjectInfo> record = mpCache->AddCachedObject<WalkBoxes>("room.wbox", boxes);
    // The lock count before any binding; later checks compare against it.
    const int locks = record->mLockCount;
    Agent* agent = NewSceneAgent();
    PropertySet& runtime = *agent->GetRuntimeProperties();

    // A handle of the wrong class under the key: the scene keeps no walk boxes.
    runtime.SetKeyValue<Handle<PropertySet>>(Symbol("Walk Boxes"), mModule);
    PropertySet::UpdatePropertyChanges();
    EXPECT_TRUE(mpScene->mhWalkBoxes.IsEmpty());

    runtime.SetKeyValue<Handle<WalkBoxes>>(Symbol("Walk Boxes"), Handle<WalkBoxes>(record));
    PropertySet::UpdatePropertyChanges();
    EXPECT_EQ(mpScene->mhWalkBoxes.GetHandleObjectInfo(), record.Get());
    // Holding the boxes adds exactly one lock.
    EXPECT_EQ(record->mLockCount, locks + 1);

    // Another choice lets the first go.
    runtime.SetKeyValue<Handle<WalkBoxes>>(Symbol("Walk Boxes"), Handle<WalkBoxes>());
    PropertySet::UpdatePropertyChanges();
    EXPECT_TRUE(mpScene->mhWalkBoxes.IsEmpty());
    // Choosing an empty handle releases the lock back to the baseline.
    EXPECT_EQ(record->mLockCount, locks);
}

TEST_F(SceneSettingsTest, FogAndSpecularKeysRebuildVisibleObjectsShaderParameters)
{
    Agent* agent = NewSceneAgent();
    Agent* shown = NewAgent("Lamp", mpScene);
    Agent* hidden = NewAgent("Ghost", mpScene);
    hidden->mbHidden = true;
    // All three objects belong to the scene; unowned never gets an agent.
    CountingObject visibleObject(mpScene), hiddenObject(mpScene), unowned(mpScene);
    visibleObject.SetAgent(shown);
    hiddenObject.SetAgent(hidden);

    PropertySet& runtime = *agent->GetRuntimeProperties();
    // The eight keys expected to rebuild shader parameters; every other key is expected not to.
    const char* const flushing[] = {"Fog Enabled",
                                    "Fog Color",
                                    "Fog Near Plane",
                                    "Fog Far Plane",
                                    "Specular Multiplier Enabled",
                                    "Specular Color Multiplier",
                                    "Specular Intensity Multiplier",
                                    "Specular Exponent Multiplier"};
    for (const char* key : flushing) {
        SCOPED_TRACE(key);
        const int before = visibleObject.mFlushes;
        const KeyCase* c = nullptr;
        // Looks up the row so each key is stored with its own value kind and its second-round
        // value.
        for (const KeyCase& k : kKeyCases) {
            if (std::string(k.mKey) == key)
                c = &k;
        }
        ASSERT_NE(c, nullptr);
        // Second-round values differ from the scene's construction values, so each store is a real
        // change.
        Store(runtime, key, c->mSecond);
        PropertySet::UpdatePropertyChanges();
        // Exactly one rebuild per changed key, not one per object or per flush.
        EXPECT_EQ(visibleObject.mFlushes, before + 1);
    }
    // Objects whose agent is hidden get no rebuild.
    EXPECT_EQ(hiddenObject.mFlushes, 0);
    // An object without an agent is rebuilt as often as the visible one.
    EXPECT_EQ(unowned.mFlushes, visibleObject.mFlushes);

    // A key that is not a fog or specular key rebuilds nothing.
    const int before = visibleObject.mFlushes;
    runtime.SetKeyValue<Color>(Symbol("Ambient Color"), Color(0.3f, 0.3f, 0.3f, 1.0f));
    PropertySet::UpdatePropertyChanges();
    EXPECT_EQ(visibleObject.mFlushes, before);
}

TEST_F(SceneSettingsTest, KeysOfTheWrongClassAndMissingKeysChangeNothing)
{
    // Set before the agent exists; with no keys, set-up must leave it alone.
    mpScene->mFogMinDistance = 5.0f;
    Agent* agent = NewSceneAgent();  // no key in any set: construction values stay
    EXPECT_EQ(mpScene->mTimeScale, 1.0f);
    EXPECT_EQ(mpScene->mFogMinDistance, 5.0f);
    EXPECT_TRUE(mpScene->mbInputEnabled);

    PropertySet& runtime = *agent->GetRuntimeProperties();
    // Each write has the right name but the wrong type: string for a float key, float for a bool,
    // int for a float, float for a color, float for the camera and float for a reverb preset.
    runtime.SetKeyValue<String>(Symbol("Scene Time Scale"), String("fast"));
    runtime.SetKeyValue<float>(Symbol("Scene Input Enabled"), 0.0f);
    runtime.SetKeyValue<int>(Symbol("Fog Near Plane"), 12);
    runtime.SetKeyValue<float>(Symbol("Ambient Color"), 1.0f);
    runtime.SetKeyValue<float>(Symbol("Active Camera"), 1.0f);
    runtime.SetKeyValue<float>(Symbol("Scene Audio Reverb"), 4.0f);
    PropertySet::UpdatePropertyChanges();
    EXPECT_EQ(mpScene->mTimeScale, 1.0f);
    EXPECT_TRUE(mpScene->mbInputEnabled);
    EXPECT_EQ(mpScene->mFogMinDistance, 5.0f);
    // Color::Black is the ambient color the scene starts with.
    EXPECT_EQ(mpScene->mAmbientColor, Color::Black);
}

}  // namespace

TEST_F(SceneSettingsTest, SoundsReadTheReverbKeysOfTheScenesOwnAgent)
{
    SceneSoundServices sounds;
    // Installs the scene's sound answers as the service for this test's lifetime; Get() returns
    // them.
    zqtest::ServiceScope<SoundSceneServices> scope{&sounds};
    SoundSceneServices& answer = SoundSceneServices::Get();
    // Sentinel values show whether a failed call wrote to its outputs.
    int preset = 99;
    float scale = 99.0f;
    // No agent of the scene's name yet; a scene of another kind is no scene of ours.
    EXPECT_FALSE(answer.GetSceneReverb(mpScene, preset, scale));
    // A playback scene that is not a Scene, so it cannot have an agent of the scene's name.
    struct OtherScene : PlaybackScene {
        float GetPlaybackTimeScale() const override { return 1.0f; }
    } other;
    EXPECT_FALSE(answer.GetSceneReverb(&other, preset, scale));
    EXPECT_EQ(preset, 99);

    // The scene's own agent, under its entry.
    Agent* agent = NewSceneAgent();
    // The lookup goes through the scene's agent list, so an entry under the scene's name is
    // pointed at the agent.
    mpScene->AddAgent(mpScene->mName, mClass)->mpAgent = agent;
    PropertySet& runtime = *agent->GetRuntimeProperties();
    auto reverb = [](int index) {
        SoundReverbPreset value;
        value.mPreset = index;
        return value;
    };
    struct Case {
        const char* mName;
        std::function<void()> mChange;
        int mPreset;
        float mScale;
    };
    // Cases run in order and build on each other. The class set's 7 and 0.9 remain for the third
    // case, where the runtime -1 shadows only the preset. In the fourth case, wrong-class keys on
    // the runtime set shadow both class values, giving the defaults 0 and 1.0.
    const Case cases[] = {
        {"no keys: off at full scale", [] {}, 0, 1.0f},
        {"from the class set",
         [&] {
             ClassSet().SetKeyValue<SoundReverbPreset>(Symbol("Scene Audio Reverb"), reverb(7));
             ClassSet().SetKeyValue<float>(Symbol("Scene Audio Reverb Scale"), 0.9f);
         },
         7, 0.9f},
        {"the runtime set's -1 over the class set",
         [&] { runtime.SetKeyValue<SoundReverbPreset>(Symbol("Scene Audio Reverb"), reverb(-1)); }, -1, 0.9f},
        {"keys of another class count as absent",
         [&] {
             runtime.SetKeyValue<float>(Symbol("Scene Audio Reverb"), 4.0f);
             runtime.SetKeyValue<int>(Symbol("Scene Audio Reverb Scale"), 0);
         },
         0, 1.0f},
    };
    // No UpdatePropertyChanges is called, so each answer comes from the keys the sets hold at the
    // time of the call.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mName);
        c.mChange();
        // Once the agent is bound under its entry, every case gets an answer.
        ASSERT_TRUE(answer.GetSceneReverb(mpScene, preset, scale));
        EXPECT_EQ(preset, c.mPreset);
        EXPECT_EQ(scale, c.mScale);
    }
}
