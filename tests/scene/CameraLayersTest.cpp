// Camera layers of a real scene with camera agents, and the scripts' camera-change functions as
// real Lua functions that record the name they are given: the view camera from the newest layer
// with a camera, pushes and pops, "Active Camera" by layer and agent name, destroying layers and
// the frame it costs, cameras that die inside a layer, and callbacks that change the list they
// are called from.

#include "SceneTestHelpers.h"

#include "render/device/RenderDevice.h"
#include "scene/SceneInstData.h"
#include "scene/modules/AgentModules.h"
#include "scene/modules/Camera.h"
#include "scene/modules/CameraLayer.h"

#include "lauxlib.h"
#include "lua.h"

#include <string>

namespace {

class CameraLayersTest : public zqtest::SceneTest {
protected:
    void SetUp() override
    {
        SceneTest::SetUp();
        Camera::InstallModule();
        Scene::InstallModule();
        mCameraModule = NewSet("module_camera.prop");
        mCameraModule.ObjectPointer()->SetKeyValue<bool>(Symbol("Camera Push"), false);
        mSceneModule = NewSet("module_scene.prop");
        InitializeAgentModules();
        mpScene = NewScene("room.scene");
        mpDefault = mpScene->CreateCameraLayer("room.scene", 0);
        RenderDevice::mRenderDelayFrames = 0;
        Run("calls = {} "
            "function OnCam(name) calls[#calls + 1] = name end "
            "function Other(name) calls[#calls + 1] = 'other ' .. name end");
        mpScene->mCameraChangeCallbacks.Push_Back(String("OnCam"));
    }
    void TearDown() override
    {
        RenderDevice::mRenderDelayFrames = 0;
        SceneTest::TearDown();
        Camera::Shutdown();
        ShutdownAgentModules();
    }

    void Run(const char* code)
    {
        lua_State* L = State();
        if (luaL_dostring(L, code) != 0) {
            ADD_FAILURE() << code << ": " << lua_tostring(L, -1);
            lua_pop(L, 1);
        }
    }
    // The names the Lua functions recorded since the last call, joined by ",", and forgotten.
    std::string Calls()
    {
        lua_State* L = State();
        const int top = lua_gettop(L);
        luaL_dostring(L, "local text = table.concat(calls, ',') calls = {} return text");
        std::string text = lua_tostring(L, -1) ? lua_tostring(L, -1) : "?";
        lua_settop(L, top);
        return text;
    }

    // An agent of the scene with an entry; a camera agent when `camera`.
    Agent* NewEntryAgent(const char* name, bool camera = true)
    {
        Agent* agent = camera ? NewAgent(name, mpScene, {mCameraModule}) : NewAgent(name, mpScene);
        Handle<PropertySet> none;
        mpScene->AddAgent(name, none)->mpAgent = agent;
        Agent::SetupNewAgents();
        return agent;
    }
    Camera* NewCamera(const char* name) { return GetAgentModule<Camera>(*NewEntryAgent(name)); }

    Handle<PropertySet> mCameraModule, mSceneModule;
    Scene* mpScene = nullptr;
    Scene::CameraLayer* mpDefault = nullptr;
};

TEST_F(CameraLayersTest, TheNewestLayerWithACameraGivesTheViewCamera)
{
    Camera* a = NewCamera("CamA");
    Camera* b = NewCamera("CamB");
    EXPECT_EQ(mpScene->GetViewCamera(), nullptr);

    mpScene->PushViewCamera(a);
    EXPECT_EQ(mpScene->GetViewCamera(), a);
    EXPECT_EQ(Calls(), "CamA");

    // A chore's layer in front: empty, it changes nothing; with a camera, it wins.
    Scene::CameraLayer* chore = mpScene->CreateCameraLayer("chore", 7);
    EXPECT_EQ(mpScene->mCameraLayers.mpHead, chore);
    EXPECT_EQ(mpScene->mCameraLayers.mpTail, mpDefault);
    EXPECT_EQ(mpScene->GetViewCamera(), a);
    chore->PushCamera(b);
    EXPECT_EQ(mpScene->GetViewCamera(), b);
    EXPECT_EQ(Calls(), "CamB");

    // The scene-level operations work on the default layer, not the chore's.
    mpScene->PopViewCamera(b);
    EXPECT_EQ(chore->GetCamera(), b);
    EXPECT_EQ(Calls(), "");

    // Destroying the layer that carried the view camera falls back and calls the scripts; a
    // name or id that matches no layer does nothing.
    mpScene->DestroyCameraLayer("chore", 8);
    mpScene->DestroyCameraLayer("Chore", 7);
    EXPECT_EQ(RenderDevice::mRenderDelayFrames, 0);
    EXPECT_EQ(mpScene->GetViewCamera(), b);
    mpScene->DestroyCameraLayer("chore", 7);
    EXPECT_EQ(mpScene->GetViewCamera(), a);
    EXPECT_EQ(Calls(), "CamA");
    EXPECT_EQ(RenderDevice::mRenderDelayFrames, 1);
}

TEST_F(CameraLayersTest, PushPopAndSetOnALayer)
{
    Camera* a = NewCamera("CamA");
    Camera* b = NewCamera("CamB");
    mpDefault->PushCamera(a);
    mpDefault->PushCamera(b);
    EXPECT_EQ(Calls(), "CamA,CamB");

    // Pushing the camera on top, or null, does nothing and calls no script.
    mpDefault->PushCamera(b);
    mpDefault->PushCamera(Ptr<Camera>());
    EXPECT_EQ(mpDefault->mCameras.size(), 2u);
    EXPECT_EQ(Calls(), "");

    // Pushing a deeper camera puts a second entry of it in front; popping it removes both.
    mpDefault->PushCamera(a);
    EXPECT_EQ(mpDefault->mCameras.size(), 3u);
    EXPECT_EQ(Calls(), "CamA");
    mpDefault->PopCamera(a);
    EXPECT_EQ(mpDefault->mCameras.size(), 1u);
    EXPECT_EQ(mpDefault->GetCamera(), b);
    EXPECT_EQ(Calls(), "CamB");

    // Popping a camera that is not the view camera, or not in the layer, calls nothing.
    mpDefault->PushCamera(a);
    Calls();
    mpDefault->PopCamera(b);
    mpDefault->PopCamera(b);
    EXPECT_EQ(mpDefault->GetCamera(), a);
    EXPECT_EQ(Calls(), "");

    // Set: the only camera; again with the same camera changes nothing; null empties.
    mpDefault->PushCamera(b);
    mpDefault->SetCamera(a);
    EXPECT_EQ(mpDefault->mCameras.size(), 1u);
    EXPECT_EQ(Calls(), "CamB,CamA");
    mpDefault->SetCamera(a);
    EXPECT_EQ(Calls(), "");
    mpDefault->SetCamera(Ptr<Camera>());
    EXPECT_TRUE(mpDefault->mCameras.empty());
    EXPECT_EQ(mpScene->GetViewCamera(), nullptr);
    EXPECT_EQ(Calls(), "");  // no view camera: nothing to tell the scripts
}

TEST_F(CameraLayersTest, ActiveCameraChoosesByLayerAndAgentName)
{
    Camera* a = NewCamera("CamA");
    NewCamera("CamB");
    Scene::CameraLayer* first = mpScene->CreateCameraLayer("map", 1);
    Scene::CameraLayer* other = mpScene->CreateCameraLayer("other", 2);
    Scene::CameraLayer* second = mpScene->CreateCameraLayer("map", 3);

    struct Case {
        const char* mText;
        const char* mFirst;  // camera agents of the layers "map", "map", "other" and the default
        const char* mSecond;
        const char* mOther;
        const char* mDefault;
    };
    const Case cases[] = {
        {"map:CamB", "CamB", "CamB", "", ""},
        {"map:CamA", "CamA", "CamA", "", ""},
        {"Map:CamB", "CamA", "CamA", "", ""},  // layer names match exactly
        {"map:", "", "", "", ""},
        {":CamB", "", "", "", ""},  // no layer name: nothing
        {"room.scene:CamB", "", "", "", "CamB"},
        {"room.scene:", "", "", "", "CamB"},  // the default layer is never emptied by name alone
        {"other", "", "", "", "CamB"},        // no ":": "other" is the agent too, which is no agent
        {"CamA", "", "", "", "CamB"},         // no layer of that name
        {"map:Nobody", "", "", "", "CamB"},
        {"room.scene:CamA", "", "", "", "CamA"},
    };
    auto name = [](Scene::CameraLayer* layer) -> std::string {
        Camera* camera = layer->GetCamera();
        return camera ? camera->GetAgent()->mName.c_str() : "";
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mText);
        mpScene->SetViewCamera(String(c.mText));
        EXPECT_EQ(name(first), c.mFirst);
        EXPECT_EQ(name(second), c.mSecond);
        EXPECT_EQ(name(other), c.mOther);
        EXPECT_EQ(name(mpDefault), c.mDefault);
    }
    EXPECT_EQ(mpScene->GetViewCamera(), a);

    // Without a ":" the whole text names the layer and the agent.
    Scene::CameraLayer* named = mpScene->CreateCameraLayer("CamB", 4);
    mpScene->SetViewCamera(String("CamB"));
    EXPECT_EQ(name(named), "CamB");

    // An entry whose agent is not made changes nothing; an agent without a camera empties.
    Handle<PropertySet> none;
    mpScene->AddAgent("Later", none);
    mpScene->SetViewCamera(String("CamB:Later"));
    EXPECT_EQ(name(named), "CamB");
    NewEntryAgent("Prop", false);
    mpScene->SetViewCamera(String("CamB:Prop"));
    EXPECT_EQ(name(named), "");
}

TEST_F(CameraLayersTest, TheActiveCameraKeyOfTheSceneAgentDrivesTheLayers)
{
    NewCamera("CamA");
    Camera* b = NewCamera("CamB");
    Handle<PropertySet> roomClass = NewSet("room.class", {mSceneModule});
    roomClass.ObjectPointer()->SetKeyValue<String>(Symbol("Active Camera"), String("room.scene:CamB"));
    Agent* room = NewAgent("room.scene", mpScene, {roomClass});
    Agent::SetupNewAgents();
    EXPECT_EQ(mpScene->GetViewCamera(), b);
    EXPECT_EQ(Calls(), "CamB");

    room->GetRuntimeProperties()->SetKeyValue<String>(Symbol("Active Camera"), String("room.scene:CamA"));
    PropertySet::UpdatePropertyChanges();
    EXPECT_EQ(mpScene->GetViewCamera()->GetAgent()->mName, String("CamA"));
    EXPECT_EQ(Calls(), "CamA");
}

TEST_F(CameraLayersTest, AnActivatedScenesActiveCameraNamesACameraSetUpAfterTheScenesAgent)
{
    // The scene's own agent is made and set up before its cameras: the key still reaches the
    // camera it names once every agent of the scene is set up.
    Scene* hall = NewScene("hall.scene", false);
    Handle<PropertySet> hallClass = NewSet("hall.class", {mSceneModule});
    hallClass.ObjectPointer()->SetKeyValue<String>(Symbol("Active Camera"), String("hall.scene:CamHall"));
    Handle<PropertySet> cameraClass = NewSet("cam.class", {mCameraModule});
    for (const char* name : {"CamHall", "hall.scene", "CamOther"}) {
        Scene::AgentInfo* entry = hall->AddAgent(name, std::string(name) == "hall.scene" ? hallClass : cameraClass);
        entry->mhRuntimeProps = NewSet(std::string(name) + ".runtime");
    }
    hall->Initialize();
    Camera* view = hall->GetViewCamera();
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->GetAgent()->mName, String("CamHall"));
    EXPECT_EQ(hall->mCameraLayers.mpTail->mCameras.size(), 1u);
}

TEST_F(CameraLayersTest, DeadCamerasAreSkippedAndTheCacheForgetsThem)
{
    Camera* a = NewCamera("CamA");
    Agent* bAgent = NewEntryAgent("CamB");
    Camera* b = GetAgentModule<Camera>(*bAgent);
    mpDefault->PushCamera(a);
    mpDefault->PushCamera(b);
    EXPECT_EQ(mpScene->GetViewCamera(), b);
    Calls();

    // The camera goes with its agent: the cached pointer reads null and the layer erases the
    // dead entry when it is next asked.
    mpScene->FindAgentInfo(Symbol("CamB"))->mpAgent = nullptr;
    Ptr<Agent> owner = bAgent;
    Agent::FreeAgent(owner);
    EXPECT_EQ(mpDefault->mCameras.size(), 2u);
    EXPECT_EQ(mpScene->GetViewCamera(), a);
    EXPECT_EQ(mpDefault->mCameras.size(), 1u);
    EXPECT_EQ(Calls(), "");

    // A destroyed layer that did not carry the view camera calls no script but still costs a frame.
    mpScene->CreateCameraLayer("empty", 5);
    mpScene->DestroyCameraLayer("empty", 5);
    EXPECT_EQ(Calls(), "");
    EXPECT_EQ(RenderDevice::mRenderDelayFrames, 1);
    RenderDevice::mRenderDelayFrames = 4;  // a larger count stays
    mpScene->CreateCameraLayer("empty", 5);
    mpScene->DestroyCameraLayer("empty", 5);
    EXPECT_EQ(RenderDevice::mRenderDelayFrames, 4);
}

TEST_F(CameraLayersTest, CameraPushKeyUsesTheDefaultLayerAndASceneWithoutLayersIgnoresIt)
{
    mCameraModule.ObjectPointer()->SetKeyValue<bool>(Symbol("Camera Push"), true);
    Camera* a = NewCamera("CamA");
    EXPECT_EQ(mpDefault->GetCamera(), a);
    EXPECT_EQ(Calls(), "CamA");
    a->GetAgent()->GetRuntimeProperties()->SetKeyValue<bool>(Symbol("Camera Push"), false);
    PropertySet::UpdatePropertyChanges();
    EXPECT_EQ(mpDefault->GetCamera(), nullptr);

    Scene* bare = NewScene("bare.scene");
    bare->PushViewCamera(a);
    bare->SetViewCamera(a);
    bare->PopViewCamera(a);
    bare->SetViewCamera(String("bare.scene:CamA"));
    EXPECT_EQ(bare->GetViewCamera(), nullptr);
}

TEST_F(CameraLayersTest, CallbacksGetTheAgentNameInOrderAndMayChangeTheirList)
{
    Camera* a = NewCamera("CamA");
    Camera* b = NewCamera("CamB");
    lua_State* L = State();

    // Empty names are skipped, a missing function or one that raises ends only its own call, and
    // the stack is as it was.
    Run("function Raising(name) local t = nil; return t.field end");
    mpScene->mCameraChangeCallbacks.Push_Back(String(""));
    mpScene->mCameraChangeCallbacks.Push_Back(String("NoSuchFunction"));
    mpScene->mCameraChangeCallbacks.Push_Back(String("Raising"));
    mpScene->mCameraChangeCallbacks.Push_Back(String("Other"));
    const int top = lua_gettop(L);
    mpDefault->PushCamera(a);
    EXPECT_EQ(lua_gettop(L), top);
    EXPECT_EQ(Calls(), "CamA,other CamA");

    // A function that adds a name while the list is walked: the walk runs over the names as they
    // were, the new one is called from the next change on.
    Run("function Adder(name) calls[#calls + 1] = 'adder ' .. name; AddName() end");
    int adds = 0;
    lua_pushlightuserdata(L, &adds);
    lua_pushlightuserdata(L, mpScene);
    lua_pushcclosure(
        L,
        [](lua_State* state) -> int {
            int* count = static_cast<int*>(lua_touserdata(state, lua_upvalueindex(1)));
            Scene* scene = static_cast<Scene*>(lua_touserdata(state, lua_upvalueindex(2)));
            ++*count;
            for (int i = 0; i < 40; ++i)  // enough to move the array's storage
                scene->mCameraChangeCallbacks.Push_Back(String("Other"));
            return 0;
        },
        2);
    lua_setglobal(L, "AddName");
    mpScene->mCameraChangeCallbacks.Clear();
    mpScene->mCameraChangeCallbacks.Push_Back(String("Adder"));
    mpScene->mCameraChangeCallbacks.Push_Back(String("OnCam"));
    mpDefault->PushCamera(b);
    EXPECT_EQ(adds, 1);
    EXPECT_EQ(Calls(), "adder CamB,CamB");
    EXPECT_EQ(mpScene->mCameraChangeCallbacks.mSize, 42);
}

TEST_F(CameraLayersTest, ACallbackThatDestroysLayersDuringActiveCameraIsSafe)
{
    NewCamera("CamA");
    mpScene->CreateCameraLayer("map", 1);
    mpScene->CreateCameraLayer("map", 2);
    lua_State* L = State();
    lua_pushlightuserdata(L, mpScene);
    lua_pushcclosure(
        L,
        [](lua_State* state) -> int {
            Scene* scene = static_cast<Scene*>(lua_touserdata(state, lua_upvalueindex(1)));
            scene->DestroyCameraLayer("map", 1);
            return 0;
        },
        1);
    lua_setglobal(L, "DropMap");
    mpScene->mCameraChangeCallbacks.Push_Back(String("DropMap"));

    // The newer "map" layer changes first and its callback destroys the older one, which is then
    // passed over.
    mpScene->SetViewCamera(String("map:CamA"));
    ASSERT_EQ(mpScene->mCameraLayers.size(), 2);
    EXPECT_EQ(mpScene->mCameraLayers.mpHead->mID, 2);
    EXPECT_EQ(Calls(), "CamA");
}

}  // namespace
