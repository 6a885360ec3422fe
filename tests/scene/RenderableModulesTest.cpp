// The renderable and text modules over real agents and property sets, with render objects made by
// the test's own services (the mesh and text objects' own code answers in the engine), and the class
// descriptions of the render-object base and the renderable keys' value classes.

#include "SceneTestHelpers.h"

#include "effects/instances/RenderObjectInterface.h"
#include "effects/sets/ZqEffectParameterSets.h"
#include "render/device/RenderDevice.h"
#include "scene/modules/AgentModules.h"
#include "scene/modules/RenderableModules.h"
#include "support/ServiceScope.h"

#include <string>
#include <vector>

// Render objects of the test, on the engine heap as their descriptions expect.
class TestMeshObject : public RenderObjectInterface {
public:
    using RenderObjectInterface::RenderObjectInterface;
    // Allocation and freeing go through MacHeap as a pair, so an object made by the test's
    // services and later deleted when its agent is freed goes back to the heap it came from.
    static void* operator new(size_t bytes) { return MacHeap::Alloc(int(bytes)); }
    static void operator delete(void* block) { MacHeap::Free(block); }
    void DoRender(ZqRenderPasses::RenderPass) override {}
};
// A distinct type from TestMeshObject, so it gets its own class description; it inherits the heap
// operators and the empty DoRender.
class TestTextObject : public TestMeshObject {
public:
    using TestMeshObject::TestMeshObject;
};
// Both test types get named descriptions, and Attached tells them apart by comparing those
// description pointers.
ZQ_META_CLASS_NAME(TestMeshObject);
ZQ_META_CLASS_NAME(TestTextObject);

namespace {

// The mesh factory makes an object bound to the scene and attaches it to the agent under the
// TestMeshObject type, which is the type GetAgentModule<TestMeshObject> later looks up.
class TestMeshServices : public SceneMeshServices {
public:
    RenderObjectInterface* NewMeshObject(const Ptr<Scene>& scene) override { return new TestMeshObject(scene); }
    void AttachObject(Agent& agent, RenderObjectInterface* object) override
    {
        // The cast holds only for objects this class made in NewMeshObject.
        AttachAgentModule(agent, static_cast<TestMeshObject*>(object));
    }
};
class TestTextServices : public SceneTextServices {
public:
    RenderObjectInterface* NewTextObject(const Ptr<Scene>& scene) override { return new TestTextObject(scene); }
    // Reports whether a TestTextObject is already attached to the agent, looked up by its exact
    // type.
    bool HasTextObject(Agent& agent) override { return GetAgentModule<TestTextObject>(agent) != nullptr; }
    void AttachObject(Agent& agent, RenderObjectInterface* object) override
    {
        AttachAgentModule(agent, static_cast<TestTextObject*>(object));
    }
};

// Installs both modules, makes the two module sets that agents list as parents, starts the agent
// modules and makes the scene every test uses.
class RenderableModulesTest : public zqtest::SceneTest {
protected:
    void SetUp() override
    {
        SceneTest::SetUp();
        Renderable::InstallModule();
        Text::InstallModule();
        mRenderable = NewSet("module_renderable.prop");
        mText = NewSet("module_text.prop");
        InitializeAgentModules();
        mpScene = NewScene("stage.scene");
    }
    void TearDown() override
    {
        SceneTest::TearDown();
        ShutdownAgentModules();
    }
    // What hangs on the agent's node, in order: "mesh" or "text".
    static std::vector<std::string> Attached(Agent* agent)
    {
        // Matches each node entry by exact description, not by type hierarchy, so a text object
        // counts as "text" only, and entries of any other type are skipped.
        std::vector<std::string> kinds;
        for (const ObjOwner::ObjData* d = agent->mpNode->GetObjDataList().mpHead; d; d = d->mpNext) {
            if (d->mpObjDescription == MetaClassDescription_Typed<TestMeshObject>::GetMetaClassDescription())
                kinds.push_back("mesh");
            else if (d->mpObjDescription == MetaClassDescription_Typed<TestTextObject>::GetMetaClassDescription())
                kinds.push_back("text");
        }
        return kinds;
    }
    int RenderObjectCount() const
    {
        // Follows the scene's intrusive render-object list through its
        // ListNode<RenderObjectInterface, 0> links, so every object in the scene counts, whatever
        // agent it has.
        int n = 0;
        for (RenderObjectInterface* o = mpScene->mRenderObjects.mpHead; o;
             o = o->ListNode<RenderObjectInterface, 0>::mpNext)
            ++n;
        return n;
    }

    void InstallFactories()
    {
        // Both tests' factories go in at once; the scope members put the earlier services back at
        // the end of the test.
        SceneMeshServices::Install(&mMeshServices);
        SceneTextServices::Install(&mTextServices);
    }

    TestMeshServices mMeshServices;
    TestTextServices mTextServices;
    // The defaults until a test installs its own; what the program installed comes back after.
    zqtest::ServiceScope<SceneMeshServices> mMeshScope{nullptr};
    // Declared after the services objects, so these scopes are destroyed first and withdraw the
    // installed pointers before the objects they point to go away.
    zqtest::ServiceScope<SceneTextServices> mTextScope{nullptr};
    Handle<PropertySet> mRenderable, mText;
    Scene* mpScene = nullptr;
};

TEST_F(RenderableModulesTest, WithTheDefaultsNothingIsMade)
{
    // With null services, both module sets as parents still yield no attached object and no render
    // object in the scene.
    Agent* agent = NewAgent("Crate", mpScene, {mRenderable, mText});
    Agent::SetupNewAgents();
    EXPECT_TRUE(Attached(agent).empty());
    EXPECT_EQ(RenderObjectCount(), 0);
}

// Each services class serves its own module: either may be installed without the other.
TEST_F(RenderableModulesTest, EachModuleAsksItsOwnServices)
{
    // Only text services are installed, so Sign gets a text object and no mesh object.
    SceneTextServices::Install(&mTextServices);
    Agent* textFirst = NewAgent("Sign", mpScene, {mRenderable, mText});
    Agent::SetupNewAgents();
    EXPECT_EQ(Attached(textFirst), (std::vector<std::string>{"text"}));

    // Passing nullptr puts the text defaults back, so Crate gets only a mesh object.
    SceneTextServices::Install(nullptr);
    SceneMeshServices::Install(&mMeshServices);
    Agent* meshOnly = NewAgent("Crate", mpScene, {mRenderable, mText});
    Agent::SetupNewAgents();
    EXPECT_EQ(Attached(meshOnly), (std::vector<std::string>{"mesh"}));
}

TEST_F(RenderableModulesTest, MeshThenTextInTheAgentsScene)
{
    InstallFactories();
    Agent* both = NewAgent("Sign", mpScene, {mRenderable, mText});
    // The plain set carries neither module, so nothing is attached to this agent.
    Agent* plain = NewAgent("Plain", mpScene, {NewSet("plain.prop")});
    Agent* textOnly = NewAgent("Caption", mpScene, {mText});
    Agent::SetupNewAgents();
    EXPECT_EQ(Attached(both), (std::vector<std::string>{"mesh", "text"}));
    EXPECT_TRUE(Attached(plain).empty());
    EXPECT_EQ(Attached(textOnly), (std::vector<std::string>{"text"}));
    // Three render objects: Sign's mesh and text, plus Caption's text.
    EXPECT_EQ(RenderObjectCount(), 3);
    TestMeshObject* mesh = GetAgentModule<TestMeshObject>(*both);
    ASSERT_NE(mesh, nullptr);
    EXPECT_EQ(mesh->GetAgent(), both);
    EXPECT_EQ(mesh->GetScene(), mpScene);
    EXPECT_EQ(GetAgentModule<TestTextObject>(*both)->GetAgent(), both);

    // Each renderable set-up makes a mesh object; a text object is made only once.
    Ptr<Agent> again = both;
    // Calling set-up directly a second time appends another mesh object at the end of the node's
    // list; the text object stays single.
    Renderable::OnSetupAgent(again, mRenderable);
    Text::OnSetupAgent(again, mText);
    EXPECT_EQ(Attached(both), (std::vector<std::string>{"mesh", "text", "mesh"}));

    // Freeing the agent deletes its objects, which leave the scene's list.
    Ptr<Agent> gone = both;
    gone->DetatchNode();
    Agent::FreeAgent(gone);
    // Four objects before the free (three plus the second mesh); freeing Sign removes its two
    // meshes and its text, leaving Caption's text: 1.
    EXPECT_EQ(RenderObjectCount(), 1);

    // An agent without a scene is never set up.
    Ptr<Agent> loose = Agent::AllocateAgent("Loose", nullptr);
    loose->mhProps = NewSet("Loose.runtime", {mRenderable});
    Agent::SetupNewAgents();
    EXPECT_TRUE(Attached(loose).empty());
}

TEST_F(RenderableModulesTest, DescriptionsOfTheBaseAndTheKeyClasses)
{
    // Each row gives a description, its member names in list order, and whether it has a
    // property-browser operation.
    const struct {
        MetaClassDescription* desc;
        std::vector<std::string> members;
        bool propertyBrowser;
    } cases[] = {
        {MetaClassDescription_Typed<RenderObjectInterface>::GetMetaClassDescription(),
         {"mpScene", "mpAgent", "mRenderLayer"},
         false},
        {MetaClassDescription_Typed<ZTestFunction>::GetMetaClassDescription(), {"mZTestType"}, true},
        {MetaClassDescription_Typed<CameraFacingTypes>::GetMetaClassDescription(), {"mCameraFacingType"}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.desc->mTypeName);
        std::vector<std::string> members;
        for (const MetaMemberDescription* m = c.desc->mpFirstMember; m; m = m->mpNextMember)
            members.push_back(m->mMemberName);
        EXPECT_EQ(members, c.members);
        // The single-member rows are the key value classes: each is four bytes, and its
        // add-to-panel operation succeeds on an int value of 2 with null extra arguments.
        if (c.members.size() == 1) {
            EXPECT_EQ(c.desc->mClassSize, 4);
            EXPECT_NE(c.desc->GetOperationSpecialization(eMetaOpAddToPanel), nullptr);
            int value = 2;
            EXPECT_EQ(c.desc->GetOperationSpecialization(eMetaOpAddToPanel)(&value, c.desc, nullptr, nullptr),
                      eMetaOp_Succeed);
        }
        // Of the three rows, only ZTestFunction has a property-browser operation.
        EXPECT_EQ(c.desc->GetOperationSpecialization(eMetaOpAddToPropertyBrowser) != nullptr, c.propertyBrowser);
    }
}

}  // namespace
