// The render-object base in real scenes built in memory: registration in the scene's render list
// at construction, re-insertion by render layer, the default Render and the destructor.

#include "SceneTestHelpers.h"

#include "effects/instances/RenderObjectInterface.h"
#include "effects/instances/ZqRenderInst.h"
#include "effects/instances/ZqRenderInstManager.h"
#include "scene/modules/AgentModules.h"
#include "scene/modules/Camera.h"

#include <limits>
#include <string>
#include <vector>

namespace {

class NamedObject : public RenderObjectInterface {
public:
    NamedObject(Scene* scene, std::string name) : RenderObjectInterface(Ptr<Scene>(scene)), mName(std::move(name)) {}
    void DoRender(ZqRenderPasses::RenderPass) override {}
    std::string mName;
};

class RenderObjectTest : public zqtest::SceneTest {
protected:
    void TearDown() override
    {
        mObjects.clear();
        ZqRenderInstManager::smRenderHeap.FreeAll();
        zqtest::SceneTest::TearDown();
    }

    NamedObject* Make(Scene* scene, const char* name)
    {
        mObjects.push_back(std::make_unique<NamedObject>(scene, name));
        return mObjects.back().get();
    }

    static std::string Order(const Scene* scene)
    {
        std::string text;
        for (RenderObjectInterface* object : scene->mRenderObjects)
            text += static_cast<NamedObject*>(object)->mName;
        return text;
    }

    std::vector<std::unique_ptr<NamedObject>> mObjects;
};

TEST_F(RenderObjectTest, TheRenderListFollowsTheLayersInOrderOfInsertion)
{
    Scene* scene = NewScene("adv_room.scene");
    NamedObject* a = Make(scene, "a");
    Make(scene, "b");
    NamedObject* c = Make(scene, "c");
    Make(scene, "d");
    EXPECT_EQ(Order(scene), "abcd");
    EXPECT_EQ(a->GetScene(), scene);
    EXPECT_EQ(a->GetRenderLayer(), 0);

    struct Step {
        NamedObject* object;
        int layer;
        const char* order;
    };
    const Step steps[] = {
        {c, -1, "cabd"},  // the third of four to -1 goes in front
        {a, 0, "cabd"},   // the layer it has already: its place stays
        {c, 0, "abdc"},   // back to 0: behind every object of layer 0
        {a, 5, "bdca"},   // behind every lower layer
        {a, 4, "bdca"},   // numerically still in order, but re-inserted (alone in its layer)
        {c, std::numeric_limits<int>::max(), "bdac"},
        {a, std::numeric_limits<int>::min(), "abdc"},
    };
    for (const Step& step : steps) {
        step.object->SetRenderLayer(step.layer);
        EXPECT_EQ(Order(scene), step.order) << step.object->mName << " to " << step.layer;
        EXPECT_EQ(step.object->GetRenderLayer(), step.layer);
    }

    // Destroyed objects leave the list; one without a scene keeps its layer only.
    mObjects.erase(mObjects.begin() + 1);  // b
    EXPECT_EQ(Order(scene), "adc");
    EXPECT_EQ(scene->mRenderObjects.size(), 3);
    NamedObject* loose = Make(nullptr, "x");
    loose->SetRenderLayer(-7);
    EXPECT_EQ(loose->GetRenderLayer(), -7);
    EXPECT_EQ(Order(scene), "adc");
}

// Through the scene's own Render with a camera: every object whose agent shows queues two
// self-drawing instances, into passes 1 and 8, whatever the pass set; a hidden agent's none.
TEST_F(RenderObjectTest, TheDefaultRenderQueuesTwoSelfDrawingInstancesWhateverThePassSet)
{
    Camera::InstallModule();
    Handle<PropertySet> cameraModule = NewSet("module_camera.prop");
    InitializeAgentModules();
    Scene* scene = NewScene("adv_room.scene");
    Agent* cameraAgent = NewAgent("Cam", scene, {cameraModule});
    Agent::SetupNewAgents();
    Camera* camera = GetAgentModule<Camera>(*cameraAgent);
    ASSERT_NE(camera, nullptr);
    NamedObject* shown = Make(scene, "o");
    shown->SetAgent(Ptr<Agent>(NewAgent("Shown", scene)));
    NamedObject* hidden = Make(scene, "h");
    Agent* hiddenAgent = NewAgent("Hidden", scene);
    hiddenAgent->mbHidden = true;
    hidden->SetAgent(Ptr<Agent>(hiddenAgent));
    hidden->SetRenderLayer(-1);

    ZqRenderInstManager& manager = scene->GetRenderInstManager();
    for (uint32_t passes : {0u, 1u << ZqRenderPasses::eRenderPassGlow, 0x3FFFFFu}) {
        SCOPED_TRACE(passes);
        scene->Render(camera, nullptr, ZqRenderPasses(passes));
        for (int pass = 0; pass < ZqRenderInstManager::kNumPasses; ++pass) {
            const bool queued = pass == ZqRenderPasses::eRenderPassMain || pass == ZqRenderPasses::eRenderPassMainAlpha;
            EXPECT_EQ(manager.GetPassCount(ZqRenderPasses::RenderPass(pass)), queued ? 1 : 0) << pass;
            if (!queued)
                continue;
            const ZqRenderInst* instance = manager.GetPassHead(ZqRenderPasses::RenderPass(pass));
            ASSERT_NE(instance, nullptr);
            EXPECT_EQ(instance->mpRenderObject, shown);
            EXPECT_EQ(instance->mpEffect, nullptr);
            EXPECT_EQ(reinterpret_cast<uintptr_t>(instance) % alignof(ZqRenderInst), 0u);
        }
        scene->RenderEnd();
    }
    // Without a manager nothing is queued and nothing breaks.
    RenderParameters none;
    shown->Render(none);
    mObjects.clear();
    Camera::Shutdown();
    ShutdownAgentModules();
}

}  // namespace
