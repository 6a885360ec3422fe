// A scene's shadow-light manager over real agents, lights, light groups and mesh objects, without
// drawing: which lights and casting meshes it pairs, when it pairs them again, and where it puts
// each light camera. Maps and drawing are in GLShadowLightManagerTest.cpp.
//
// Expected values are worked from the rules by hand: a light camera fitted to a sphere stands
// 1.1 radii before the centre against its direction, with an orthographic half-size of one
// radius; a scaled mesh's radius grows by its largest axis scale times 1.3.

#include "scene/LightTestHelpers.h"

#include "core/containers/List.h"
#include "core/math/Sphere.h"
#include "mesh/RenderObject_Mesh.h"
#include "mesh/ZqMeshShadowLightManager.h"

#include <cmath>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

struct MeshDeleter {
    void operator()(RenderObject_Mesh* mesh) const { delete mesh; }
};

class ShadowLightManagerTest : public zqtest::LightTest {
protected:
    void SetUp() override
    {
        LightTest::SetUp();
        mpManager = dynamic_cast<ZqMeshShadowLightManager*>(mpScene->mpShadowLightManager);
        ASSERT_NE(mpManager, nullptr) << "scenes own no working manager";
    }
    void TearDown() override
    {
        mMeshes.clear();
        LightTest::TearDown();
    }

    // A casting mesh on its own agent, lit through one texture per group name.
    RenderObject_Mesh* NewMesh(const std::string& name, std::initializer_list<const char*> groups, bool casts = true)
    {
        Agent* agent = NewAgent((name + mSuffix).c_str(), mpScene);
        mMeshes.emplace_back(new RenderObject_Mesh(Ptr<Scene>(mpScene)));
        RenderObject_Mesh* mesh = mMeshes.back().get();
        mesh->mpAgent = agent;
        mesh->mbCastShadows = casts;
        mesh->mBoundingSphere = Sphere(Vector3(0.0f, 1.0f, 0.0f), 1.0f);
        int k = 0;
        for (const char* group : groups) {
            RenderObject_Mesh::TextureInstance texture;
            texture.mName = String(("tex" + std::to_string(k++)).c_str());
            texture.mLightingGroup = Symbol(group);
            mesh->mTextureInstances.Push_Back(texture);
        }
        return mesh;
    }
    LightInstance* NewShadowLight(const std::string& name, int type, std::vector<std::string> groups, bool on = true)
    {
        return NewLight((name + mSuffix).c_str(),
                        zqtest::LightKeys{.type = type, .position = Vector3(0, 10, 0), .on = on, .groups = groups});
    }
    // light name -> its record's mesh agents' names, in order (without the suffix).
    std::map<std::string, std::vector<std::string>> Pairing() const
    {
        const auto name = [this](Agent* agent) {
            const std::string full = agent->GetName().c_str();
            return full.substr(0, full.size() - mSuffix.size());
        };
        std::map<std::string, std::vector<std::string>> pairs;
        for (const auto& entry : mpManager->mShadowLights) {
            std::vector<std::string>& names = pairs[name(entry.first->GetAgent())];
            for (RenderObject_Mesh* mesh : entry.second.mMeshes)
                names.push_back(name(mesh->GetAgent()));
        }
        return pairs;
    }

    ZqMeshShadowLightManager* mpManager = nullptr;
    std::string mSuffix;  // appended to agent names, unique per scene of a test
    std::vector<std::unique_ptr<RenderObject_Mesh, MeshDeleter>> mMeshes;
};

using Pairs = std::map<std::string, std::vector<std::string>>;

TEST_F(ShadowLightManagerTest, PairsLightsWithTheCastingMeshesOfTheirGroups)
{
    struct Case {
        const char* mName;
        std::function<void()> mBuild;
        bool mPrepared;
        Pairs mPairs;
        long mCameras;
    };
    const Case cases[] = {
        {"no render object", [this] { NewShadowLight("Sun", 3, {"shadow"}); }, false, {}, 0},
        {"no casting mesh",
         [this] {
             NewShadowLight("Sun", 3, {"shadow"});
             NewMesh("Rock", {"shadow"}, false);
         },
         false,
         {},
         0},
        {"two lights, three meshes",
         [this] {
             NewShadowLight("Sun", 3, {"shadow"});
             NewShadowLight("Lamp", 4, {"shadow"});
             NewMesh("A", {"shadow"});
             NewMesh("B", {"shadow"});
             NewMesh("C", {"shadow"});
         },
         true,
         {{"Sun", {"A", "B", "C"}}, {"Lamp", {"A", "B", "C"}}},
         6},
        {"groups, hidden agents, lights off and lights that light no caster",
         [this] {
             NewShadowLight("Sun", 3, {"outside"});
             NewShadowLight("Off", 4, {"outside"}, false);
             NewShadowLight("Fill", 1, {"outside"});  // casts no shadows
             NewShadowLight("Cellar", 4, {"cellar"});
             NewMesh("Tree", {"missing", "outside"});  // the first group the scene has
             NewMesh("Ghost", {"outside"})->GetAgent()->SetHidden(true);
             NewMesh("Barrel", {"cellar"}, false);
         },
         true,
         {{"Sun", {"Tree"}}},
         1},
        {"a light listed twice",
         [this] {
             LightInstance* sun = NewShadowLight("Sun", 3, {"shadow"});
             mpScene->GetLightGroup(Symbol("shadow"), false)->AddLight(sun);
             NewMesh("A", {"shadow"});
         },
         true,
         {{"Sun", {"A", "A"}}},
         2},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mName);
        // Each case in a scene of its own.
        mSuffix = "#" + std::to_string(n);
        mpScene = NewScene(("case" + std::to_string(n++) + ".scene").c_str());
        mpManager = dynamic_cast<ZqMeshShadowLightManager*>(mpScene->mpShadowLightManager);
        ASSERT_NE(mpManager, nullptr);
        c.mBuild();
        EXPECT_EQ(mpManager->PrepareLightsAndAgentsForShadow(), c.mPrepared);
        EXPECT_EQ(Pairing(), c.mPairs);
        long cameras = -1;
        EXPECT_EQ(mpManager->GenerateShadowLightsCameras(cameras), c.mPrepared);
        EXPECT_EQ(cameras, c.mCameras);
    }
}

// The pairing stays while the casting meshes and lights stay the same, in the same order.
TEST_F(ShadowLightManagerTest, PairsAgainOnlyWhenTheCastersOrLightsChange)
{
    LightInstance* sun = NewShadowLight("Sun", 3, {"shadow", "other"});
    RenderObject_Mesh* a = NewMesh("A", {"shadow"});
    NewMesh("B", {"shadow"});
    ASSERT_TRUE(mpManager->PrepareLightsAndAgentsForShadow());
    EXPECT_EQ(Pairing(), (Pairs{{"Sun", {"A", "B"}}}));

    // A new light group for A is not seen while the arrays are unchanged...
    a->mTextureInstances[0].mLightingGroup = Symbol("nowhere");
    ASSERT_TRUE(mpManager->PrepareLightsAndAgentsForShadow());
    EXPECT_EQ(Pairing(), (Pairs{{"Sun", {"A", "B"}}}));

    // ...but is once another caster joins.
    NewMesh("C", {"other"});
    ASSERT_TRUE(mpManager->PrepareLightsAndAgentsForShadow());
    EXPECT_EQ(Pairing(), (Pairs{{"Sun", {"B", "C"}}}));
    EXPECT_EQ(mpManager->mMeshes.size(), 3u);

    // Without a casting light the pairing is forgotten (the shadows set must not meet a light
    // that may be gone), and made again when one is back.
    sun->SetOnOff(false);
    EXPECT_FALSE(mpManager->PrepareLightsAndAgentsForShadow());
    List<LightInstance*> lights;
    EXPECT_FALSE(mpManager->GetLightsCastingShadows(lights));
    sun->SetOnOff(true);
    ASSERT_TRUE(mpManager->PrepareLightsAndAgentsForShadow());
    EXPECT_EQ(Pairing(), (Pairs{{"Sun", {"B", "C"}}}));
}

// Light camera i stands before mesh i's sphere and carries the mesh's shadow strength. The sphere
// sits off the mesh's origin, so its centre moves with the mesh's scale (taken in the mesh's own
// axes, before the agent turns it) as its vertices do.
TEST_F(ShadowLightManagerTest, FitsOneLightCameraPerMesh)
{
    struct Case {
        float mScale;
        Vector3 mAxis;
        float mAlpha;
        float mRadius;  // the mesh's radius is 1
        float mStrength;
        Vector3 mCentre;  // from the agent's position: the local centre (1, 1, 0), scaled and turned
    };
    const Case cases[] = {
        {1.0f, Vector3(1, 1, 1), -1.0f, 1.0f, 1.0f, Vector3(0, 1, -1)},
        {2.0f, Vector3(1, 1, 1), 0.4f, 2.6f, 0.4f, Vector3(0, 2, -2)},
        {1.0f, Vector3(1, 3, 0.5f), 0.0f, 3.9f, 0.0f, Vector3(0, 3, -1)},
        {0.5f, Vector3(1, 1, 1), 1.0f, 0.65f, 1.0f, Vector3(0, 0.5f, -0.5f)},
    };
    LightInstance* sun = NewShadowLight("Sun", 3, {"shadow"});
    LightInstance* lamp = NewShadowLight("Lamp", 4, {"shadow"});
    sun->GetAgent()->mpNode->SetWorldTransform(Transform(Quaternion(Vector3(1, 0, 0), 1.0f), Vector3(0, 10, 0)));
    lamp->GetAgent()->mpNode->SetWorldPosition(Vector3(4, 6, -2));
    std::vector<Vector3> centres;
    for (size_t i = 0; i < std::size(cases); ++i) {
        RenderObject_Mesh* mesh = NewMesh(("M" + std::to_string(i)).c_str(), {"shadow"});
        mesh->mObjectScale = cases[i].mScale;
        mesh->mAxisScale = cases[i].mAxis;
        mesh->mAlphaStreamValue = cases[i].mAlpha;
        mesh->mBoundingSphere = Sphere(Vector3(1.0f, 1.0f, 0.0f), 1.0f);
        // A quarter turn about y takes the local x to -z; the agent moves the centre.
        const Vector3 at(float(i) * 3.0f, 0.0f, 1.0f);
        mesh->GetAgent()->mpNode->SetWorldTransform(Transform(Quaternion(Vector3(0, 1, 0), 1.5707964f), at));
        centres.push_back(at + cases[i].mCentre);
    }
    ASSERT_TRUE(mpManager->PrepareLightsAndAgentsForShadow());
    long cameras = 0;
    ASSERT_TRUE(mpManager->GenerateShadowLightsCameras(cameras));
    EXPECT_EQ(cameras, 8);

    const Vector3 sunForward = sun->GetAgent()->mpNode->Forward();
    for (LightInstance* light : {sun, lamp}) {
        for (size_t i = 0; i < std::size(cases); ++i) {
            SCOPED_TRACE(testing::Message() << light->GetAgent()->GetName().c_str() << " mesh " << i);
            const Case& c = cases[i];
            Camera* camera = light->GetLightCameraNum(int(i));
            ASSERT_NE(camera, nullptr);
            EXPECT_NEAR(camera->mOrthoRight, c.mRadius, 1e-5f);
            EXPECT_FLOAT_EQ(camera->mShadowStrength, c.mStrength);
            Vector3 direction = sunForward;
            if (light == lamp) {
                direction = centres[i] - Vector3(4, 6, -2);
                direction.Normalize();
                const Vector3 forward = camera->GetAgent()->mpNode->Forward();
                EXPECT_NEAR(forward.x, direction.x, 1e-4f);
                EXPECT_NEAR(forward.y, direction.y, 1e-4f);
                EXPECT_NEAR(forward.z, direction.z, 1e-4f);
            }
            const Vector3 want = centres[i] - direction * (1.1f * c.mRadius);
            const Vector3 got = camera->GetAgent()->mpNode->GetGlobalTransform().mTrans;
            EXPECT_NEAR(got.x, want.x, 1e-4f);
            EXPECT_NEAR(got.y, want.y, 1e-4f);
            EXPECT_NEAR(got.z, want.z, 1e-4f);
        }
    }
}

}  // namespace
