// A scene's shadow-light manager through whole frames on the real device: the maps it takes from
// the render-target pool (512 x 512, cleared white), that End hands every one back, that the next
// frame takes the same ones again, and that a light with nine casting meshes gives the frame no
// shadows and holds no map.

#include "GLMeshSceneTestHelpers.h"

#include "core/containers/List.h"
#include "mesh/RenderObject_Mesh.h"
#include "mesh/ZqMeshShadowLightManager.h"
#include "render/device/ZqRenderTargetManager.h"

#include <algorithm>
#include <memory>
#include <set>
#include <string>

namespace {

class GLShadowLightManagerTest : public zqtest::GLMeshSceneTest {
protected:
    void TearDown() override
    {
        if (mpScene && mpScene->mpShadowLightManager)
            mpScene->mpShadowLightManager->End();
        for (RenderObject_Mesh* mesh : mMeshes)
            delete mesh;
        GLMeshSceneTest::TearDown();
    }
    void AddCasters(int count)
    {
        for (int i = 0; i < count; ++i) {
            Agent* agent = NewAgent(("Caster" + std::to_string(i)).c_str(), mpScene);
            agent->mpNode->SetWorldPosition(Vector3(float(i), 0.0f, 0.0f));
            RenderObject_Mesh* mesh = new RenderObject_Mesh(Ptr<Scene>(mpScene));
            mMeshes.push_back(mesh);
            mesh->mpAgent = agent;
            mesh->mbCastShadows = true;
            mesh->mBoundingSphere = Sphere(Vector3(0.0f, 0.5f, 0.0f), 0.5f);
            RenderObject_Mesh::TextureInstance texture;
            texture.mName = "skin";
            texture.mLightingGroup = Symbol("shadow");
            mesh->mTextureInstances.Push_Back(texture);
        }
    }
    LightInstance* AddLight(const char* name, int type)
    {
        return NewLight(name, zqtest::LightKeys{.type = type, .position = Vector3(0, 10, 0), .groups = {"shadow"}});
    }
    std::vector<ZqRenderTarget*> ProducedMaps() const
    {
        List<ZqRenderTarget*> maps;
        mpScene->mpShadowLightManager->GetProducedShadowMaps(maps);
        return std::vector<ZqRenderTarget*>(maps.begin(), maps.end());
    }
    // The texel at the centre of the map.
    static std::array<uint8_t, 4> CentreTexel(ZqRenderTarget* map)
    {
        std::vector<uint8_t> texels(size_t(map->GetWidth()) * map->GetHeight() * 4);
        zqgl.BindTexture(GL_TEXTURE_2D, map->GetGLTexture());
        zqgl.PixelStorei(GL_PACK_ALIGNMENT, 1);
        zqgl.GetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
        const size_t at = (size_t(map->GetHeight() / 2) * map->GetWidth() + map->GetWidth() / 2) * 4;
        return {texels[at], texels[at + 1], texels[at + 2], texels[at + 3]};
    }

    std::vector<RenderObject_Mesh*> mMeshes;
};

TEST_F(GLShadowLightManagerTest, SixMapsForTwoLightsAndThreeMeshesComeBackAtTheEnd)
{
    AddLight("Sun", LightType::eDirectionalShadows);
    LightInstance* lamp = AddLight("Lamp", LightType::ePointShadows);
    AddCasters(3);
    ZqRenderShadowLightManager* manager = mpScene->mpShadowLightManager;
    ASSERT_NE(manager, nullptr);

    ASSERT_TRUE(manager->Begin());
    const std::vector<ZqRenderTarget*> first = ProducedMaps();
    ASSERT_EQ(first.size(), 6u);
    EXPECT_EQ(std::set<ZqRenderTarget*>(first.begin(), first.end()).size(), 6u);
    for (ZqRenderTarget* map : first) {
        EXPECT_TRUE(map->mbLocked);
        EXPECT_EQ(map->GetWidth(), 512u);
        EXPECT_EQ(map->GetHeight(), 512u);
        EXPECT_EQ(CentreTexel(map), (std::array<uint8_t, 4>{255, 255, 255, 255}));
    }
    EXPECT_NE(ZqRenderShadowLightManager::mpZBuffer, nullptr);
    List<ZqRenderTarget*> lampMaps;
    ASSERT_TRUE(manager->GetShadowMapsForLight(lamp, lampMaps));
    EXPECT_EQ(lampMaps.size(), 3u);

    manager->End();
    for (ZqRenderTarget* map : first)
        EXPECT_FALSE(map->mbLocked);
    EXPECT_TRUE(ProducedMaps().empty());
    EXPECT_TRUE(ZqRenderTargetManager::BeginFrame());  // nothing handed out

    // The next frame keeps the pairing and takes the same targets from the pool again.
    ASSERT_TRUE(manager->Begin());
    const std::vector<ZqRenderTarget*> second = ProducedMaps();
    EXPECT_EQ(std::set<ZqRenderTarget*>(second.begin(), second.end()),
              std::set<ZqRenderTarget*>(first.begin(), first.end()));
    manager->End();

    // A map lent to someone else after End is not handed back by a later End.
    ZqRenderTarget* borrowed = ZqRenderTargetManager::GetRenderTarget(512, 512, true, true, false);
    ASSERT_NE(std::find(first.begin(), first.end(), borrowed), first.end());
    manager->End();
    EXPECT_TRUE(borrowed->mbLocked);
    ZqRenderTargetManager::ReleaseRenderTarget(borrowed);
    EXPECT_TRUE(ZqRenderTargetManager::BeginFrame());
}

// Nine casting meshes for one light: the frame has no shadows, and no map stays handed out.
TEST_F(GLShadowLightManagerTest, NineMeshesForOneLightGiveNoShadows)
{
    AddLight("Sun", LightType::eDirectionalShadows);
    AddCasters(9);
    ZqRenderShadowLightManager* manager = mpScene->mpShadowLightManager;
    ASSERT_NE(manager, nullptr);
    EXPECT_FALSE(manager->Begin());
    manager->End();
    EXPECT_TRUE(ProducedMaps().empty());
    EXPECT_TRUE(ZqRenderTargetManager::BeginFrame());
    bool unused = false;
    EXPECT_FALSE(mpScene->BeginFrameShadowLights(unused));
    mpScene->EndFrameShadowLights();
}

}  // namespace
