// A scene's render lists and its frame, with test render objects and viewports of real agents:
// the order by render layer, what hidden scenes and hidden agents leave out, preparing once per
// activation, the parameters objects are handed, the after-effect values handed over from the
// scene or from the camera's overrides, the viewport count, and the shadow-light brackets.

#include "SceneTestHelpers.h"

#include "effects/after/ZqAfterEffectManager.h"
#include "effects/instances/RenderObjectInterface.h"
#include "effects/instances/ZqRenderShadowLightManager.h"
#include "scene/SceneServices.h"
#include "scene/modules/AgentModules.h"
#include "scene/modules/Camera.h"
#include "scene/modules/Viewport.h"

#include <string>
#include <vector>

namespace {

// Shared by LoggingObject and RecordingShadowLights; SetUp empties it and Log() drains it.
std::vector<std::string> gLog;

// Logs what the scene asks of it, with its name.
class LoggingObject : public RenderObjectInterface {
public:
    // The base constructor registers the object in the scene's render list; setting the layer
    // afterwards places it among the objects of that layer.
    LoggingObject(Scene* scene, const char* name, int layer = 0) : RenderObjectInterface(scene), mName(name)
    {
        SetRenderLayer(layer);
    }
    void DoRender(ZqRenderPasses::RenderPass) override {}
    void PrepareToRender() override { gLog.push_back("prepare " + mName); }
    // Keeps a copy of the parameters so a test can check what the scene passed.
    void Render(const RenderParameters& params) override
    {
        gLog.push_back("render " + mName);
        mParams = params;
    }
    std::string mName;
    RenderParameters mParams;
};

// Logs each bracket call, and Begin reports success so that EndFrameShadowLights is reached.
class RecordingShadowLights : public ZqRenderShadowLightManager {
public:
    bool Begin() override
    {
        gLog.push_back("shadow begin");
        return true;
    }
    void End() override { gLog.push_back("shadow end"); }
};

// The after-effect statics a scene writes, as one record to compare.
struct AfterEffectValues {
    float mShadowB, mShadowC;
    bool mHDR;
    float mHDRIntensity;
    Color mTint;
    float mOpacity, mBlack, mWhite, mIntensity, mSatR, mSatG, mSatB, mSatRGB;
    bool mCartoon;

    // The values are listed in the order of the fields, since the aggregate initialisation assigns
    // them in that order.
    static AfterEffectValues Read()
    {
        return {ZqAfterEffectManager::m2DShadowIntensityB, ZqAfterEffectManager::m2DShadowIntensityC,
                ZqAfterEffectManager::mHRDLightmaps,       ZqAfterEffectManager::mHDRLightmapsIntensity,
                ZqAfterEffectManager::mFXColorTint,        ZqAfterEffectManager::mFXColorOpacity,
                ZqAfterEffectManager::mFXLevelsBlackPoint, ZqAfterEffectManager::mFXLevelsWhitePoint,
                ZqAfterEffectManager::mFXIntensity,        ZqAfterEffectManager::mFXSaturationR,
                ZqAfterEffectManager::mFXSaturationG,      ZqAfterEffectManager::mFXSaturationB,
                ZqAfterEffectManager::mFXSaturationRGB,    ZqAfterEffectManager::mFXCartoonEnabled};
    }
    void Write() const
    {
        ZqAfterEffectManager::m2DShadowIntensityB = mShadowB;
        ZqAfterEffectManager::m2DShadowIntensityC = mShadowC;
        ZqAfterEffectManager::mHRDLightmaps = mHDR;
        ZqAfterEffectManager::mHDRLightmapsIntensity = mHDRIntensity;
        ZqAfterEffectManager::mFXColorTint = mTint;
        ZqAfterEffectManager::mFXColorOpacity = mOpacity;
        ZqAfterEffectManager::mFXLevelsBlackPoint = mBlack;
        ZqAfterEffectManager::mFXLevelsWhitePoint = mWhite;
        ZqAfterEffectManager::mFXIntensity = mIntensity;
        ZqAfterEffectManager::mFXSaturationR = mSatR;
        ZqAfterEffectManager::mFXSaturationG = mSatG;
        ZqAfterEffectManager::mFXSaturationB = mSatB;
        ZqAfterEffectManager::mFXSaturationRGB = mSatRGB;
        ZqAfterEffectManager::mFXCartoonEnabled = mCartoon;
    }
    // Exact float comparison suits here because values are copied across, never computed.
    bool operator==(const AfterEffectValues& o) const
    {
        return mShadowB == o.mShadowB && mShadowC == o.mShadowC && mHDR == o.mHDR && mHDRIntensity == o.mHDRIntensity &&
               mTint == o.mTint && mOpacity == o.mOpacity && mBlack == o.mBlack && mWhite == o.mWhite &&
               mIntensity == o.mIntensity && mSatR == o.mSatR && mSatG == o.mSatG && mSatB == o.mSatB &&
               mSatRGB == o.mSatRGB && mCartoon == o.mCartoon;
    }
};

// Values no scene or camera of the tests uses.
const AfterEffectValues kUntouched{-1, -2,  false, -3,   Color(0.5f, 0.5f, 0.5f, 0.5f), -4, -5, -6, -7, -8,
                                   -9, -10, -11,   false};

class SceneRenderTest : public zqtest::SceneTest {
protected:
    void SetUp() override
    {
        SceneTest::SetUp();
        gLog.clear();
        // The real statics are saved before the test values go in, and TearDown writes them back
        // before the base tear-down, so no test leaves its values in these globals.
        mSaved = AfterEffectValues::Read();
        kUntouched.Write();
        Camera::InstallModule();
        Viewport::InstallModule();
        mCameraModule = NewSet("module_camera.prop");
        mViewportModule = NewSet("module_viewport.prop");
        InitializeAgentModules();
        mpScene = NewScene("room.scene");
    }
    void TearDown() override
    {
        mSaved.Write();
        SceneTest::TearDown();
        // The camera module is shut down after the base tear-down and before the agent modules
        // stop.
        Camera::Shutdown();
        ShutdownAgentModules();
    }

    // Returns null if the camera module was not attached to the new agent.
    Camera* NewCamera(const char* name)
    {
        Agent* agent = NewAgent(name, mpScene, {mCameraModule});
        Agent::SetupNewAgents();
        return GetAgentModule<Camera>(*agent);
    }
    // Joins the lines with ", " and clears the log, so each check sees only what happened since
    // the last one.
    std::string Log()
    {
        std::string text;
        for (const std::string& line : gLog)
            text += (text.empty() ? "" : ", ") + line;
        gLog.clear();
        return text;
    }
    // The scene's own after-effect values, all distinct.
    void GiveSceneAfterEffects()
    {
        // The values differ from each other and from kUntouched, so a value taken from the wrong
        // source shows in the comparison.
        Scene& s = *mpScene;
        s.mbAfterEffectEnabled = true;
        s.m2DShadowBIntensity = 0.1f;
        s.m2DShadowCIntensity = 0.2f;
        s.mbHDRLightMap = true;
        s.mHDRLightMapIntensity = 2.5f;
        s.mFXColor = Color(0.9f, 0.1f, 0.2f, 1.0f);
        s.mFXColorOpacity = 0.3f;
        s.mFXLevelsBlack = 0.04f;
        s.mFXLevelsWhite = 0.94f;
        s.mFXLevelsIntensity = 1.1f;
        s.mFXSatR = 0.51f;
        s.mFXSatG = 0.52f;
        s.mFXSatB = 0.53f;
        s.mFXSatRGB = 0.54f;
        s.mbFXCartoonActive = true;
    }

    AfterEffectValues mSaved{};
    Handle<PropertySet> mCameraModule, mViewportModule;
    Scene* mpScene = nullptr;
};

TEST_F(SceneRenderTest, ObjectsKeepLayerOrderAndEqualLayersTheirOrderOfAddition)
{
    // Layers are d 0, b 1, a 2 and c 2, giving "dbac"; a comes before c because it was added
    // first.
    LoggingObject a(mpScene, "a", 2), b(mpScene, "b", 1), c(mpScene, "c", 2), d(mpScene, "d", 0);
    std::string order;
    for (RenderObjectInterface* object : mpScene->mRenderObjects)
        order += static_cast<LoggingObject*>(object)->mName;
    EXPECT_EQ(order, "dbac");

    // Moving one to another layer puts it after the objects of its new layer; a dead object leaves.
    b.SetRenderLayer(2);
    {
        // After b moves to layer 2 it goes behind a and c, and e joins layer 1, giving "deacb";
        // once e is destroyed at the end of this block, four objects remain.
        LoggingObject e(mpScene, "e", 1);
        order.clear();
        for (RenderObjectInterface* object : mpScene->mRenderObjects)
            order += static_cast<LoggingObject*>(object)->mName;
        EXPECT_EQ(order, "deacb");
    }
    EXPECT_EQ(mpScene->mRenderObjects.size(), 4);
}

TEST_F(SceneRenderTest, HiddenScenesAndHiddenAgentsAreLeftOut)
{
    Camera* camera = NewCamera("Cam");
    Agent* shown = NewAgent("Shown", mpScene);
    Agent* hidden = NewAgent("Hidden", mpScene);
    hidden->mbHidden = true;
    LoggingObject first(mpScene, "first", 0), ghost(mpScene, "ghost", 0), loose(mpScene, "loose", 1);
    first.SetAgent(shown);
    ghost.SetAgent(hidden);
    const ZqRenderPasses passes(0x3);

    // Prepared once per activation; objects of hidden agents, and objects not yet bound to an
    // agent, not at all.
    mpScene->PrepareToRender();
    // The second call logs nothing, because the scene is already prepared.
    mpScene->PrepareToRender();
    EXPECT_EQ(Log(), "prepare first");
    EXPECT_TRUE(mpScene->mbPreparedToRender);

    // Only first is rendered: ghost's agent is hidden and loose has no agent.
    mpScene->Render(camera, nullptr, passes);
    EXPECT_EQ(Log(), "render first");
    // One object is rendered whatever its agent says.
    mpScene->RenderObject(&ghost, camera, nullptr, passes);
    EXPECT_EQ(Log(), "render ghost");
    // Without a camera no object is rendered.
    mpScene->Render(nullptr, nullptr, passes);
    mpScene->RenderObject(&ghost, nullptr, nullptr, passes);
    EXPECT_EQ(Log(), "");

    // A hidden scene renders nothing and hands nothing over.
    GiveSceneAfterEffects();
    // Earlier Render calls wrote the statics, so they are reset to show that a hidden scene writes
    // none of them.
    kUntouched.Write();
    mpScene->mbHidden = true;
    mpScene->Render(camera, nullptr, passes);
    mpScene->RenderObject(&first, camera, nullptr, passes);
    EXPECT_EQ(Log(), "");
    EXPECT_TRUE(AfterEffectValues::Read() == kUntouched);

    // A scene made ready by its preload is not prepared again in the frame.
    Scene* preloaded = NewScene("hall.scene");
    LoggingObject hallObject(preloaded, "hall");
    hallObject.SetAgent(NewAgent("HallAgent", preloaded));
    // Preload prepares hall's object, so the PrepareToRender call that follows logs nothing.
    preloaded->Preload();
    EXPECT_EQ(Log(), "prepare hall");
    preloaded->PrepareToRender();
    EXPECT_EQ(Log(), "");
}

TEST_F(SceneRenderTest, ObjectsGetTheScenesManagerPassesCameraAndCulling)
{
    Camera* camera = NewCamera("Cam");
    LoggingObject object(mpScene, "o");
    object.SetAgent(NewAgent("O", mpScene));
    ZqCullingModeInterface* culling = reinterpret_cast<ZqCullingModeInterface*>(&gLog);  // only compared
    const ZqRenderPasses passes(0x102);
    for (int round = 0; round < 2; ++round) {
        // Fresh parameters with mReserved set to 5 show that the scene hands over its own
        // parameters, with mReserved at 0, rather than leaving these in place.
        object.mParams = RenderParameters();
        object.mParams.mReserved = 5;
        if (round == 0)
            mpScene->Render(camera, culling, passes);
        else
            mpScene->RenderObject(&object, camera, culling, passes);
        SCOPED_TRACE(round);
        EXPECT_EQ(object.mParams.mpRenderInstManager, &mpScene->GetRenderInstManager());
        EXPECT_EQ(object.mParams.mRenderPasses.mPasses, 0x102u);
        EXPECT_EQ(object.mParams.mpCamera, camera);
        EXPECT_EQ(object.mParams.mpCullingMode, culling);
        EXPECT_EQ(object.mParams.mReserved, 0);
    }
    mpScene->RenderEnd();
}

TEST_F(SceneRenderTest, AfterEffectValuesComeFromTheSceneOrTheCamerasOverrides)
{
    Camera* camera = NewCamera("Cam");
    camera->mFXColor = Color(0.0f, 0.6f, 0.7f, 1.0f);
    camera->mFXColorOpacity = 0.8f;
    camera->mFXLevelsBlack = 0.14f;
    camera->mFXLevelsWhite = 0.84f;
    camera->mFXLevelsIntensity = 1.9f;
    camera->mFXSatR = 0.61f;
    camera->mFXSatG = 0.62f;
    camera->mFXSatB = 0.63f;
    camera->mFXSatRGB = 0.64f;
    GiveSceneAfterEffects();
    const Scene& s = *mpScene;
    const Camera& c = *camera;

    // Each case sets whether a camera is passed and which camera overrides are on, and names which
    // value groups should then come from the camera.
    struct Case {
        const char* mName;
        bool mWithCamera, mColorOverride, mLevelsOverride;
        bool mColorFromCamera, mLevelsFromCamera;
    };
    // Without a camera, the scene's values are used even though both override flags are set.
    const Case cases[] = {
        {"no camera", false, true, true, false, false},      {"no overrides", true, false, false, false, false},
        {"colour override", true, true, false, true, false}, {"levels override only", true, false, true, false, true},
        {"both overrides", true, true, true, true, true},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.mName);
        kUntouched.Write();
        camera->mFXColorActive = k.mColorOverride;
        camera->mFXLevelsActive = k.mLevelsOverride;
        mpScene->Render(k.mWithCamera ? camera : nullptr, nullptr, ZqRenderPasses(1));
        const bool cc = k.mColorFromCamera, lc = k.mLevelsFromCamera;
        // The 2D-shadow, light-map and cartoon values always come from the scene; colour and
        // opacity follow cc, and the levels and saturations follow lc.
        const AfterEffectValues expected{s.m2DShadowBIntensity,
                                         s.m2DShadowCIntensity,
                                         s.mbHDRLightMap,
                                         s.mHDRLightMapIntensity,
                                         cc ? c.mFXColor : s.mFXColor,
                                         cc ? c.mFXColorOpacity : s.mFXColorOpacity,
                                         lc ? c.mFXLevelsBlack : s.mFXLevelsBlack,
                                         lc ? c.mFXLevelsWhite : s.mFXLevelsWhite,
                                         lc ? c.mFXLevelsIntensity : s.mFXLevelsIntensity,
                                         lc ? c.mFXSatR : s.mFXSatR,
                                         lc ? c.mFXSatG : s.mFXSatG,
                                         lc ? c.mFXSatB : s.mFXSatB,
                                         lc ? c.mFXSatRGB : s.mFXSatRGB,
                                         s.mbFXCartoonActive};
        EXPECT_TRUE(AfterEffectValues::Read() == expected);
    }

    // After effects off: only the 2D-shadow and light-map values are handed over; the rest stay
    // those of the last scene that had after effects.
    mpScene->mbAfterEffectEnabled = false;
    kUntouched.Write();
    mpScene->Render(camera, nullptr, ZqRenderPasses(1));
    AfterEffectValues expected = kUntouched;
    expected.mShadowB = s.m2DShadowBIntensity;
    expected.mShadowC = s.m2DShadowCIntensity;
    expected.mHDR = s.mbHDRLightMap;
    expected.mHDRIntensity = s.mHDRLightMapIntensity;
    EXPECT_TRUE(AfterEffectValues::Read() == expected);

    // One object hands over the 2D-shadow values only, with or without a camera.
    kUntouched.Write();
    LoggingObject object(mpScene, "o");
    // A single object with no camera hands over only the 2D-shadow pair, and the light-map values
    // stay untouched.
    mpScene->RenderObject(&object, nullptr, nullptr, ZqRenderPasses(1));
    expected = kUntouched;
    expected.mShadowB = s.m2DShadowBIntensity;
    expected.mShadowC = s.m2DShadowCIntensity;
    EXPECT_TRUE(AfterEffectValues::Read() == expected);
}

TEST_F(SceneRenderTest, ViewportsAreCountedAndGatherOnlyWhenTheirAgentShows)
{
    // Two agents share one class set that has the viewport module as a parent, so each gets a
    // viewport.
    Handle<PropertySet> screenClass = NewSet("screen.class", {mViewportModule});
    Agent* shown = NewAgent("Screen", mpScene, {screenClass});
    Agent* hidden = NewAgent("Monitor", mpScene, {screenClass});
    Agent* plain = NewAgent("Plain", mpScene);
    Agent::SetupNewAgents();
    ASSERT_NE(GetAgentModule<RenderObject_Viewport>(*shown), nullptr);
    EXPECT_EQ(GetAgentModule<RenderObject_Viewport>(*plain), nullptr);
    EXPECT_EQ(mpScene->mViewports.size(), 2);
    EXPECT_EQ(mpScene->GetViewportCount(), 2);
    hidden->mbHidden = true;
    // mViewports still holds both, but the count leaves out the viewport of the hidden agent: 1.
    EXPECT_EQ(mpScene->GetViewportCount(), 1);

    // Setting up again makes no second viewport for the agent.
    Ptr<Agent> again = shown;
    // A second set-up of an agent that already has a viewport adds nothing.
    Viewport::OnSetupAgent(again, mViewportModule);
    EXPECT_EQ(mpScene->mViewports.size(), 2);

    // Freeing the agent takes its viewport out of the scene.
    Ptr<Agent> owner = shown;
    Agent::FreeAgent(owner);
    EXPECT_EQ(mpScene->mViewports.size(), 1);
    // Monitor's viewport remains in the list, but its agent is hidden, so the count is 0.
    EXPECT_EQ(mpScene->GetViewportCount(), 0);
}

TEST_F(SceneRenderTest, ShadowLightBracketsCallTheScenesManager)
{
    bool unused = false;
    // The scene's own manager reports false from the bracket; the out flag goes unread.
    EXPECT_FALSE(mpScene->BeginFrameShadowLights(unused));
    mpScene->EndFrameShadowLights();
    RecordingShadowLights manager;
    // The scene's manager is restored afterwards, so the scene is not left pointing at this stack
    // object.
    ZqRenderShadowLightManager* own = mpScene->mpShadowLightManager;
    mpScene->mpShadowLightManager = &manager;
    EXPECT_TRUE(mpScene->BeginFrameShadowLights(unused));
    mpScene->EndFrameShadowLights();
    EXPECT_EQ(Log(), "shadow begin, shadow end");
    mpScene->mpShadowLightManager = own;

    // Asking for a light without a record makes a default one; records copy their lists.
    LightInstance* light = reinterpret_cast<LightInstance*>(&manager);  // only a key
    // The light has no record yet, so one is made with a null light and empty lists.
    ZqShadowLight& record = manager.GetShadowLight(light);
    EXPECT_EQ(record.mpLight, nullptr);
    EXPECT_TRUE(record.mMeshes.empty() && record.mShadowMaps.empty());
    record.mpLight = light;
    record.mShadowMaps.push_back(nullptr);
    // The copy has its own lists: adding to it leaves the stored record with one shadow map, and
    // the manager still holds one record.
    ZqShadowLight copy = record;
    copy.mShadowMaps.push_back(nullptr);
    EXPECT_EQ(manager.GetShadowLight(light).mShadowMaps.size(), 1u);
    EXPECT_EQ(manager.mShadowLights.size(), 1u);
}

}  // namespace
