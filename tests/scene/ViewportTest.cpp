// The viewport and after-effect modules on real agents: the viewport's keys, what it gathers
// through the camera its "Viewport Camera" names (and when it gathers nothing), its absolute
// rectangle; the after-effect object mirroring "Selectable" and its global list.

#include "SceneTestHelpers.h"

#include "effects/instances/RenderObjectInterface.h"
#include "effects/instances/ZqRenderCullingManager.h"
#include "render/device/RenderDevice.h"
#include "scene/modules/AfterEffectModule.h"
#include "scene/modules/AgentModules.h"
#include "scene/modules/Camera.h"
#include "scene/modules/Viewport.h"

#include <string>
#include <vector>

namespace {

// Records whose manager and camera it was rendered with.
class GatheredObject : public RenderObjectInterface {
public:
    GatheredObject(Scene* scene, const char* name) : RenderObjectInterface(scene), mName(name) {}
    void DoRender(ZqRenderPasses::RenderPass) override {}
    void Render(const RenderParameters& params) override { mCalls.push_back(params); }
    std::string mName;
    std::vector<RenderParameters> mCalls;
};

class ViewportTest : public zqtest::SceneTest {
protected:
    void SetUp() override
    {
        SceneTest::SetUp();
        Camera::InstallModule();
        Viewport::InstallModule();
        AfterEffect::InstallModule();
        mCameraModule = NewSet("module_camera.prop");
        mViewportModule = NewSet("module_viewport.prop");
        mAfterEffectModule = NewSet("module_after_effect.prop");
        // Agents made with this module start with "Selectable" false; the after-effect test relies
        // on that before any runtime change.
        mAfterEffectModule.ObjectPointer()->SetKeyValue<bool>(Symbol("Selectable"), false);
        InitializeAgentModules();
        mpScene = NewScene("room.scene");
    }
    void TearDown() override
    {
        // The gathering test puts a pointer to a local object in culling slot 0; clearing it here
        // keeps that pointer from outliving the test.
        ZqRenderCullingManager::SetCullingMode(0, nullptr);
        SceneTest::TearDown();
        Camera::Shutdown();
        ShutdownAgentModules();
    }

    // An agent with a scene entry.
    Agent* NewEntryAgent(const char* name, std::initializer_list<Handle<PropertySet>> classes)
    {
        // NewAgent alone gives the scene no entry to find by name, so the entry is added and
        // pointed at the agent before SetupNewAgents runs.
        Agent* agent = NewAgent(name, mpScene, classes);
        Handle<PropertySet> none;
        // The viewport finds its camera through scene entries; compare the "Later" entry in the
        // gathering test, which has no agent.
        mpScene->AddAgent(name, none)->mpAgent = agent;
        Agent::SetupNewAgents();
        return agent;
    }
    RenderObject_Viewport* NewViewport(const char* name)
    {
        Agent* agent = NewEntryAgent(name, {mViewportModule});
        // This can be null when no viewport module attached; callers other than the first test use
        // it without a check.
        return GetAgentModule<RenderObject_Viewport>(*agent);
    }
    static void Set(RenderObject_Viewport* viewport, const char* key, const String& value)
    {
        // Runtime keys reach the viewport's bound members only at the flush below, so every Render
        // after Set sees the new value.
        viewport->mpAgent->GetRuntimeProperties()->SetKeyValue<String>(Symbol(key), value);
        PropertySet::UpdatePropertyChanges();
    }

    Handle<PropertySet> mCameraModule, mViewportModule, mAfterEffectModule;
    Scene* mpScene = nullptr;
};

TEST_F(ViewportTest, KeysAreBoundAndTheDescriptionListsThem)
{
    // The keys live on a class inheriting the viewport module, so the viewport reads them through
    // the agent's class chain.
    Handle<PropertySet> screen = NewSet("screen.class", {mViewportModule});
    PropertySet& keys = *screen.ObjectPointer();
    keys.SetKeyValue<Vector2>(Symbol("Viewport Origin"), Vector2(0.25f, 0.5f));
    keys.SetKeyValue<Vector2>(Symbol("Viewport Size"), Vector2(0.5f, 0.125f));
    keys.SetKeyValue<String>(Symbol("Viewport Camera"), String("Cam"));
    keys.SetKeyValue<bool>(Symbol("Viewport Relative"), false);
    Agent* agent = NewEntryAgent("Screen", {screen});
    RenderObject_Viewport* viewport = GetAgentModule<RenderObject_Viewport>(*agent);
    ASSERT_NE(viewport, nullptr);
    EXPECT_EQ(viewport->mpScene.Get(), mpScene);
    EXPECT_EQ(viewport->mViewportOrigin, Vector2(0.25f, 0.5f));
    EXPECT_EQ(viewport->mViewportSize, Vector2(0.5f, 0.125f));
    EXPECT_EQ(viewport->mCamera, String("Cam"));
    EXPECT_FALSE(viewport->mbViewportRelative);

    // Keys of the wrong class change nothing.
    PropertySet& runtime = *agent->GetRuntimeProperties();
    // Each key gets a value of the wrong type (float for a Vector2, int for a String, String for a
    // bool); the checks below expect each one to leave its member unchanged.
    runtime.SetKeyValue<float>(Symbol("Viewport Origin"), 3.0f);
    runtime.SetKeyValue<int>(Symbol("Viewport Camera"), 4);
    runtime.SetKeyValue<String>(Symbol("Viewport Relative"), String("yes"));
    PropertySet::UpdatePropertyChanges();
    EXPECT_EQ(viewport->mViewportOrigin, Vector2(0.25f, 0.5f));
    EXPECT_EQ(viewport->mCamera, String("Cam"));
    EXPECT_FALSE(viewport->mbViewportRelative);

    // Without keys: the values of construction.
    RenderObject_Viewport* bare = NewViewport("Bare");
    // With no keys, origin and size stay zero, relative stays true and the camera name stays
    // empty.
    EXPECT_EQ(bare->mViewportOrigin, Vector2(0, 0));
    EXPECT_EQ(bare->mViewportSize, Vector2(0, 0));
    EXPECT_TRUE(bare->mbViewportRelative);
    EXPECT_TRUE(bare->mCamera.empty());

    std::vector<std::string> members;
    // The meta members form a singly linked list; walking it gives the four bound members in
    // declaration order.
    for (MetaMemberDescription* m =
             MetaClassDescription_Typed<RenderObject_Viewport>::GetMetaClassDescription()->mpFirstMember;
         m; m = m->mpNextMember)
        members.push_back(m->mMemberName);
    EXPECT_EQ(members, (std::vector<std::string>{"mViewportOrigin", "mViewportSize", "mbViewportRelative", "mCamera"}));
}

TEST_F(ViewportTest, GathersVisibleObjectsThroughTheNamedCamera)
{
    Agent* camA = NewEntryAgent("CamA", {mCameraModule});
    Agent* camB = NewEntryAgent("CamB", {mCameraModule});
    Agent* prop = NewEntryAgent("Prop", {});
    Agent* ghost = NewEntryAgent("Ghost", {});
    // Only the visibility flag separates the two objects; the one on the hidden agent must get no
    // Render call.
    ghost->mbHidden = true;
    GatheredObject shown(mpScene, "shown"), hidden(mpScene, "hidden");
    shown.SetAgent(prop);
    hidden.SetAgent(ghost);
    RenderObject_Viewport* viewport = NewViewport("Screen");
    ZqCullingModeInterface* frustum = reinterpret_cast<ZqCullingModeInterface*>(&shown);  // only compared
    ZqRenderCullingManager::SetCullingMode(0, frustum);
    // The pass mask is handed unchanged to each gathered object, as the check on mRenderPasses
    // shows.
    const ZqRenderPasses passes(0x6);

    // No name, a name of no agent, an entry without a live agent, an agent without a camera.
    Handle<PropertySet> none;
    // An entry with a null class and no agent, so "Later" names an entry but no live agent.
    mpScene->AddAgent("Later", none);
    // Four names that each give no camera: empty, no entry, entry without agent, agent without a
    // camera module; none may gather.
    for (const char* name : {"", "Nobody", "Later", "Prop"}) {
        SCOPED_TRACE(name);
        Set(viewport, "Viewport Camera", String(name));
        viewport->Render(passes);
        EXPECT_TRUE(shown.mCalls.empty());
    }

    Set(viewport, "Viewport Camera", String("CamA"));
    viewport->Render(passes);
    ASSERT_EQ(shown.mCalls.size(), 1u);
    EXPECT_TRUE(hidden.mCalls.empty());
    const RenderParameters& p = shown.mCalls[0];
    // The object must be rendered with the viewport's own instance manager, not the scene's.
    EXPECT_EQ(p.mpRenderInstManager, &viewport->mRenderInstManager);
    EXPECT_EQ(p.mRenderPasses.mPasses, 0x6u);
    EXPECT_EQ(p.mpCamera, GetAgentModule<Camera>(*camA));
    EXPECT_EQ(p.mpCullingMode, frustum);
    EXPECT_EQ(p.mReserved, 1);

    // Another camera name counts from the next gathering on; the scene's render gathers for its
    // visible viewports, with or without a scene camera.
    Set(viewport, "Viewport Camera", String("CamB"));
    // The scene's render is given null camera arguments yet still gathers for the viewport, now
    // through CamB.
    mpScene->Render(nullptr, nullptr, passes);
    ASSERT_EQ(shown.mCalls.size(), 2u);
    EXPECT_EQ(shown.mCalls[1].mpCamera, GetAgentModule<Camera>(*camB));
    // Hiding the viewport's agent drops it from the scene's gathering, so the count stays at two.
    viewport->mpAgent->mbHidden = true;
    mpScene->Render(nullptr, nullptr, passes);
    EXPECT_EQ(shown.mCalls.size(), 2u);
    mpScene->RenderEnd();
}

TEST_F(ViewportTest, AbsoluteRectanglesTruncateToPixels)
{
    RenderObject_Viewport* viewport = NewViewport("Screen");
    PropertySet& runtime = *viewport->mpAgent->GetRuntimeProperties();
    // Relative false makes origin and size pixel values rather than fractions.
    runtime.SetKeyValue<bool>(Symbol("Viewport Relative"), false);
    runtime.SetKeyValue<Vector2>(Symbol("Viewport Origin"), Vector2(10.9f, 20.2f));
    runtime.SetKeyValue<Vector2>(Symbol("Viewport Size"), Vector2(100.7f, 50.5f));
    PropertySet::UpdatePropertyChanges();
    ZqRenderViewport rect;
    viewport->GetViewport(rect);
    // Each coordinate is truncated: 100.7 to 100, 50.5 to 50, 10.9 to 10, 20.2 to 20, passed in
    // the order width, height, x, y, then 0.0 and 1.0.
    EXPECT_EQ(rect, ZqRenderViewport(100, 50, 10, 20, 0.0f, 1.0f));
}

TEST_F(ViewportTest, AfterEffectObjectsMirrorSelectableAndLeaveTheListWithTheirAgent)
{
    Handle<PropertySet> selectable = NewSet("selectable.class", {mAfterEffectModule});
    Agent* chosen = NewEntryAgent("Chosen", {selectable});
    Agent* other = NewEntryAgent("Other", {selectable});
    // Plain has a "Selectable" key but no after-effect module, so it gets no AfterEffect object.
    Agent* plain = NewEntryAgent("Plain", {});
    plain->GetRuntimeProperties()->SetKeyValue<bool>(Symbol("Selectable"), true);
    PropertySet::UpdatePropertyChanges();

    AfterEffect* a = GetAgentModule<AfterEffect>(*chosen);
    AfterEffect* b = GetAgentModule<AfterEffect>(*other);
    ASSERT_TRUE(a && b);
    EXPECT_EQ(GetAgentModule<AfterEffect>(*plain), nullptr);
    // The global list keeps creation order: Chosen's object at the head, Other's at the tail.
    EXPECT_EQ(AfterEffect::msSelectableList.mpHead, a);
    EXPECT_EQ(AfterEffect::msSelectableList.mpTail, b);
    EXPECT_FALSE(a->mSelectable);

    chosen->GetRuntimeProperties()->SetKeyValue<bool>(Symbol("Selectable"), true);
    PropertySet::UpdatePropertyChanges();
    EXPECT_TRUE(a->mSelectable);
    EXPECT_FALSE(b->mSelectable);
    // A String under "Selectable" is ignored, so the earlier true stays.
    chosen->GetRuntimeProperties()->SetKeyValue<String>(Symbol("Selectable"), String("no"));
    PropertySet::UpdatePropertyChanges();
    EXPECT_TRUE(a->mSelectable);

    // The Ptr holds the agent for FreeAgent, and the scene entry is cleared first so it no longer
    // points at the freed agent.
    Ptr<Agent> owner = chosen;
    mpScene->FindAgentInfo(Symbol("Chosen"))->mpAgent = nullptr;
    Agent::FreeAgent(owner);
    // Freeing the agent takes its AfterEffect off the global list, leaving Other's object as the
    // only entry.
    EXPECT_EQ(AfterEffect::msSelectableList.size(), 1);
    EXPECT_EQ(AfterEffect::msSelectableList.mpHead, b);

    const MetaMemberDescription* member =
        MetaClassDescription_Typed<AfterEffect>::GetMetaClassDescription()->mpFirstMember;
    ASSERT_NE(member, nullptr);
    EXPECT_STREQ(member->mMemberName, "mSelectable");
    // AfterEffect describes exactly one member, so the list ends after mSelectable.
    EXPECT_EQ(member->mpNextMember, nullptr);
}

}  // namespace
