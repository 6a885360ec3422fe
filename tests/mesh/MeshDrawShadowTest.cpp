// Shadow receiving: a set receives shadows only in a shadow light group of the agent's scene, seen
// by the shadow culling mode, not deformable, and when the shadow parameters accept it; its copy
// carries the scene's shadow colour as 0xAARRGGBB. Asking for the high-quality shadow buffer
// alone still queues into the plain shadow-buffer list. Expectations by hand from the rules.

#include "mesh/MeshDrawTestHelpers.h"

#include "effects/instances/ZqRenderCullingManager.h"
#include "mesh/ZqCullingModes.h"
#include "scene/modules/LightInstance.h"
#include "scene/render/LightGroup.h"

namespace {

typedef ZqRenderPasses P;
typedef ZqRenderStateBlock RS;
using zqtest::MeshDrawTest;

class AllVisible : public ZqCullingModeInterface {
public:
    bool IsVisible(RenderObjectInterface*, Camera*) override { return true; }
    bool IsVisible(RenderObjectInterface*, D3DMesh::TriangleSet*, Camera*) override { return true; }
};

// The shadow parameters accept the set or refuse it.
class ShadowAnswer : public MeshShadowServices {
public:
    bool SetShadowsForAgent(ZqRenderInst&, Agent*, Camera*, bool, bool, const Matrix4*) override { return mbAccept; }
    bool mbAccept = true;
};

class MeshDrawShadowTest : public MeshDrawTest {
protected:
    void SetUp() override
    {
        MeshDrawTest::SetUp();
        mpSavedMode = ZqRenderCullingManager::SetCullingMode(2, &mVisible);
        Agent* lamp = NewAgent("lamp", mpScene);
        mpLight = new LightInstance(Ptr<Agent>(lamp));
        LightType type;
        type.mLightType = LightType::eDirectionalShadows;
        mpLight->SetLightType(type);
        mpScene->GetLightGroup(Symbol("shadowed"), true)->AddLight(Ptr<LightInstance>(mpLight));
        mpScene->GetLightGroup(Symbol("plain"), true);
        mpScene->SetShadowColor(Color(1.0f, 0.5f, 0.25f, 0.5f));
    }
    void TearDown() override
    {
        mpObject.reset();
        delete mpLight;
        ZqRenderCullingManager::SetCullingMode(2, mpSavedMode);
        MeshDrawTest::TearDown();
    }

    AllVisible mVisible;
    ZqCullingModeInterface* mpSavedMode = nullptr;
    ShadowAnswer mShadows;
    zqtest::ServiceScope<MeshShadowServices> mShadowsScope{&mShadows};
    LightInstance* mpLight = nullptr;
};

TEST_F(MeshDrawShadowTest, ReceivingFollowsGroupCullingAndTheShadowParameters)
{
    struct Case {
        const char* mpWhat;
        const char* mpGroup;
        int mAlphaMode;
        bool mDeformable, mAccept;
        std::initializer_list<int> mPasses;
        const char* mpExpected;
    };
    const Case kCases[] = {
        {"high quality alone queues the plain list",
         "shadowed",
         kBlendNormal,
         false,
         true,
         {P::eRenderPassShadowBufferHQ},
         "5:5"},
        {"not a shadow group", "plain", kBlendNormal, false, true, {P::eRenderPassShadowBuffer}, ""},
        {"deformable", "shadowed", kBlendNormal, true, true, {P::eRenderPassShadowBuffer}, ""},
        {"refused by the shadow parameters", "shadowed", kBlendNormal, false, false, {P::eRenderPassShadowBuffer}, ""},
        {"translucent",
         "shadowed",
         kBlendAlpha,
         false,
         true,
         {P::eRenderPassShadowBuffer, P::eRenderPassShadowBufferAlpha},
         "9:9"},
        {"translucent deformable", "shadowed", kBlendAlpha, true, true, {P::eRenderPassShadowBufferAlpha}, ""},
    };
    for (const Case& c : kCases) {
        D3DMesh* mesh = zqtest::CacheNew<D3DMesh>();
        mesh->mTriangleSets.Push_Back(NewSet(c.mAlphaMode));
        mesh->mbDeformable = c.mDeformable;
        RenderObject_Mesh& object = Bind(mesh, (std::string(c.mpWhat) + ".d3dmesh").c_str());
        ASSERT_EQ(object.mTextureInstances.mSize, 1);
        object.mTextureInstances[0].mLightingGroup = Symbol(c.mpGroup);
        mShadows.mbAccept = c.mAccept;
        EXPECT_EQ(Queue(Passes(c.mPasses)), c.mpExpected) << c.mpWhat;
        for (int list : {P::eRenderPassShadowBuffer, P::eRenderPassShadowBufferAlpha}) {
            for (const ZqRenderInst* copy : Instances(list))
                EXPECT_EQ(copy->mRenderState.InternalGetRenderState(RS::eRSBlendFactor), 0x7FFF7F3Fu) << c.mpWhat;
        }
    }
}

// Shadow parameters that refuse every set: none receives shadows, the main pass still draws.
TEST_F(MeshDrawShadowTest, RefusedShadowsLeaveOnlyTheMainPass)
{
    mShadows.mbAccept = false;
    D3DMesh* mesh = zqtest::CacheNew<D3DMesh>();
    mesh->mTriangleSets.Push_Back(NewSet());
    RenderObject_Mesh& object = Bind(mesh);
    object.mTextureInstances[0].mLightingGroup = Symbol("shadowed");
    EXPECT_EQ(Queue(Passes({P::eRenderPassMain, P::eRenderPassShadowBuffer})), "1:1");
}

}  // namespace
