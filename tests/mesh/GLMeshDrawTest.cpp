// Mesh objects drawn on the real device through assembly-program effects written by
// tools/fixtures/make_effect_fixtures.py ("NormalMap3Lights" of no features: the position through
// sWorldViewProjectionMatrix and the nearest texel of sDiffuseMap; "ScenePreZ": grey 40), the mesh
// tests/data/mesh/two_sets.d3dmesh (tools/fixtures/make_mesh_fixtures.py) under an orthographic camera.
// The pixels read back must match tools/fixtures/mesh_draw_model.py's own rasterisation
// (tests/data/mesh_draw/expected.txt) within one unit.

#include "mesh/MeshDrawTestHelpers.h"
#include "render/GLDeviceTestHelpers.h"
#include "support/ServiceScope.h"

#include "effects/ZqEffectsManager.h"
#include "effects/after/ZqAfterEffectManager.h"
#include "render/RenderServices.h"
#include "render/textures/ZqTexture.h"
#include "scene/GLWindowTestHelpers.h"
#include "scene/Node.h"
#include "support/gl/GLTestContext.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>

namespace {

typedef ZqRenderPasses P;
using zqtest::Pixel;

constexpr int kW = zqtest::GLTestContext::kWidth;
constexpr int kH = zqtest::GLTestContext::kHeight;

// The game window covers the whole back buffer; the effect system runs.
using DrawWindowServices = zqtest::GLWindowServices;

std::string Fixture(const std::string& path)
{
    std::ifstream in(std::string(ZQ_TEST_DATA_DIR) + "/" + path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

class GLMeshDrawTest : public zqtest::MeshDrawTest {
protected:
    static void SetUpTestSuite() { zqtest::GLDeviceScope::PrepareSuite(); }

    void SetUp() override
    {
        MeshDrawTest::SetUp();
        ASSERT_NE(zqtest::GLTestContext::Window(), nullptr) << "no OpenGL context";
        mWindowServices.mbHasGameWindow = true;
        mpBackBuffer = mDevice.emplace(kW, kH).BackBuffer();
        ASSERT_NE(mpBackBuffer, nullptr);
        // The effects before the effect system starts (it looks for them then), named as the cache
        // asks for them.
        AddFile("normalmap3lights.zqfxb", Fixture("effect/meshtextured.zqfxb"));
        AddFile("normalmap3lights_0lgt.zqfxb", Fixture("effect/meshtextured_0lgt.zqfxb"));
        AddFile("sceneprez.zqfxb", Fixture("effect/meshprez.zqfxb"));
        if (!ZqEffectsManager::IsRunning()) {
            ASSERT_TRUE(ZqEffectsManager::ZqInitEffectsSystem());
        }
        AddFile("two_sets.d3dmesh", Fixture("mesh/two_sets.d3dmesh"));
        MakeTexture("opaque.d3dtx", 2, 2, {{255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255}, {255, 255, 0, 255}});
        MakeTexture("glass.d3dtx", 1, 1, {{0, 255, 0, 128}});
        MakeTexture("other.d3dtx", 1, 1, {{255, 0, 255, 255}});
        mCamera.SetOrthoCamera(true);
        mCamera.SetOrthoParameters(0.0f, float(kW), 0.0f, float(kH), -100.0f, 100.0f);
        RenderDevice::ResetViewport();
    }

    void TearDown() override
    {
        mManager.Clear();
        mpObject.reset();
        mhMesh.Clear();
        ZqRenderInstManager::smRenderHeap.FreeAll();
        ZqEffectsManager::ZqReleaseEffectsSystem();
        mDevice.reset();
        MeshDrawTest::TearDown();
    }

    void MakeTexture(const char* name, int w, int h, const std::vector<Pixel>& pixels)
    {
        ZqTexture* texture = zqtest::CacheNew<ZqTexture>();
        ASSERT_TRUE(texture->CreateTexture(w, h, true, false, false));
        std::vector<uint8_t> bytes;
        for (const Pixel& p : pixels)
            bytes.insert(bytes.end(), {uint8_t(p[0]), uint8_t(p[1]), uint8_t(p[2]), uint8_t(p[3])});
        texture->SetFiltered(false);
        texture->UpdateTexture(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, bytes.data());
        mpCache->AddCachedObject<ZqTexture>(name, texture);
    }

    // The mesh of the file on the agent at (x, 100, 0), scale 100.
    RenderObject_Mesh& BindFileMesh(float x, const Vector3& axis)
    {
        mpAgent->GetNode()->SetWorldPosition(Vector3(x, 100.0f, 0.0f));
        mhMesh = Handle<D3DMesh>("two_sets.d3dmesh");
        mpObject.reset(new RenderObject_Mesh(Ptr<Scene>(mpScene)));
        mpObject->SetAgent(Ptr<Agent>(mpAgent));
        mpObject->SetMesh(mhMesh);
        mpObject->mObjectScale = 100.0f;
        mpObject->mAxisScale = axis;
        return *mpObject;
    }

    static Pixel ReadPixel(int x, int y)
    {
        RenderDevice::_BindCurrentFrameBuffer();
        uint8_t bytes[4] = {};
        zqgl.PixelStorei(GL_PACK_ALIGNMENT, 1);
        zqgl.ReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, bytes);
        return Pixel{bytes[0], bytes[1], bytes[2], bytes[3]};
    }

    // Draws the object; a cull mode above 0 replaces the one of every instance it queued.
    void Draw(Camera* camera, unsigned forcedCullMode = 0)
    {
        RenderDevice::mClearColor = Color(0.0f, 0.0f, 0.0f, 0.0f);
        RenderDevice::ClearAll();
        const ZqRenderPasses passes = Passes({P::eRenderPassPreZ, P::eRenderPassMain, P::eRenderPassMainAlpha});
        mManager.Clear();
        RenderParameters params;
        params.mpRenderInstManager = &mManager;
        params.mRenderPasses = passes;
        params.mpCamera = camera;
        mpObject->Render(params);
        for (int pass = 0; forcedCullMode && pass < ZqRenderInstManager::kNumPasses; ++pass) {
            for (ZqRenderInst* instance = mManager.GetPassHead(ZqRenderInstManager::RenderPass(pass)); instance;
                 instance = instance->mpNext)
                instance->mRenderState.InternalSetRenderState(ZqRenderStateBlock::eRSCullMode, forcedCullMode);
        }
        mManager.SortPasses(passes);
        mManager.ExecutePasses(passes);
    }

    // Every probe of the case against the model's pixels, or against the cleared background when
    // nothing was to be drawn.
    void Check(const std::string& name, bool drawn = true)
    {
        std::istringstream lines(Fixture("mesh_draw/expected.txt"));
        std::string line;
        int probes = 0;
        while (std::getline(lines, line)) {
            char which[32];
            int x, y, r, g, b, a;
            if (line.empty() || line[0] == '#' ||
                std::sscanf(line.c_str(), "%31s %d %d %d %d %d %d", which, &x, &y, &r, &g, &b, &a) != 7 ||
                name != which)
                continue;
            ++probes;
            const Pixel got = ReadPixel(x, y);
            const Pixel want = drawn ? Pixel{r, g, b, a} : Pixel{0, 0, 0, 0};
            bool near = true;
            for (int i = 0; i < 4; ++i)
                near = near && std::abs(got[i] - want[i]) <= 1;
            EXPECT_TRUE(near) << name << " at " << x << ", " << y << ": " << got[0] << " " << got[1] << " " << got[2]
                              << " " << got[3] << " want " << r << " " << g << " " << b << " " << a;
        }
        EXPECT_GT(probes, 0) << name;
    }

    DrawWindowServices mWindowServices;
    zqtest::ServiceScope<RenderWindowServices> mWindowScope{&mWindowServices};
    std::optional<zqtest::GLDeviceScope> mDevice;
    ZqRenderTarget* mpBackBuffer = nullptr;
};

TEST_F(GLMeshDrawTest, PixelsMatchTheModel)
{
    BindFileMesh(100.0f, Vector3(1, 1, 1));
    Draw(&mCamera);
    Check("placement");

    ASSERT_EQ(mpObject->mTextureInstances.mSize, 2);
    mpObject->mTextureInstances[1].mbHidden = true;
    Draw(&mCamera);
    Check("hidden");
    mpObject->mTextureInstances[1].mbHidden = false;

    mpObject->mTextureInstances[0].mhTexture = Handle<ZqTexture>("other.d3dtx");
    Draw(&mCamera);
    Check("override");

    BindFileMesh(700.0f, Vector3(-1, 1, 1));
    Draw(&mCamera);
    Check("mirrored");
}

// Culling reaches the pixels. Mirroring turns the mesh's triangles the other way on screen, so the
// mesh draws its mirrored sets with cull mode 3; forced to cull mode 2 the mirrored mesh shows
// nothing, and forced to 3 the unmirrored one does not either; mode 1 culls nothing.
TEST_F(GLMeshDrawTest, ForcedCullModesReachThePixels)
{
    const struct {
        const char* mCase;
        float mX;
        Vector3 mAxis;
        unsigned mCullMode;
        bool mbDrawn;
    } cases[] = {
        {"placement", 100.0f, Vector3(1, 1, 1), 2, true},  {"placement", 100.0f, Vector3(1, 1, 1), 3, false},
        {"placement", 100.0f, Vector3(1, 1, 1), 1, true},  {"mirrored", 700.0f, Vector3(-1, 1, 1), 3, true},
        {"mirrored", 700.0f, Vector3(-1, 1, 1), 2, false}, {"mirrored", 700.0f, Vector3(-1, 1, 1), 1, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.mCase << ", cull mode " << c.mCullMode);
        BindFileMesh(c.mX, c.mAxis);
        Draw(&mCamera, c.mCullMode);
        Check(c.mCase, c.mbDrawn);
    }
}

// A mesh with animated vertices gets its two dynamic buffers when prepared, made once.
TEST_F(GLMeshDrawTest, PreparingMakesTheAnimatedBuffersOnce)
{
    RenderObject_Mesh& object = BindFileMesh(100.0f, Vector3(1, 1, 1));
    mhMesh.ObjectPointer()->mAnimatedVertexCount = 4;
    object.PrepareToDraw();
    ASSERT_NE(object.mpAnimatedPositions, nullptr);
    ASSERT_NE(object.mpAnimatedNormals, nullptr);
    EXPECT_EQ(object.mpAnimatedPositions->mNumVerts, 4);
    ZqVertexBuffer* const positions = object.mpAnimatedPositions;
    mhMesh.ObjectPointer()->mRenderID += 1000;  // as a reloaded mesh
    object.PrepareToDraw();
    EXPECT_TRUE(object.IsPreparedToDraw());
    EXPECT_EQ(object.mpAnimatedPositions, positions);
}

// Outline values of a cartoon object, by hand: sizes a = 0.5, b = 2 give near 0.5, far 1; at pixel
// scale s, d1 = 0.51 x 10 x s and d2 = 0.01 x 10 x s; t = 1024 / 640 on the 1280-pixel back buffer.
TEST_F(GLMeshDrawTest, CartoonOutlineValues)
{
    D3DMesh* mesh = zqtest::CacheNew<D3DMesh>();
    mesh->mTriangleSets.Push_Back(NewSet());
    RenderObject_Mesh& object = Bind(mesh);
    Camera camera;  // perspective, no agent
    object.mbFXRenderCartoon = true;
    mpScene->SetFXCartoonSize(0.5f);
    mpScene->SetFXCartoonColorSize(2.0f);
    mpAgent->GetNode()->SetWorldPosition(Vector3(0.0f, 0.0f, 4.0f));
    ZqAfterEffectManager::mOutlineAlpha = 0.0f;
    Queue(Passes({P::eRenderPassCartoonDepth}), &camera);
    const float s = camera.GetPixelScale(Vector3(0.0f, 0.0f, 4.0f));
    ASSERT_NE(s, 0.0f);
    const float t = 1024.0f / 640.0f;
    EXPECT_FLOAT_EQ(ZqAfterEffectManager::mOutlineDistanceFader, 1.0f / (0.51f * 10.0f * s * t));
    EXPECT_FLOAT_EQ(ZqAfterEffectManager::mOutlineDistanceFaderColor, 1.0f / (0.01f * 10.0f * s * t));
    EXPECT_EQ(ZqAfterEffectManager::mOutlineAlpha, 1.0f);
    // The camera has no agent: z is the world z; min z = max(0.01, 4 - 1.5).
    EXPECT_FLOAT_EQ(ZqAfterEffectManager::mOutineMinZ, 2.5f);
    EXPECT_FLOAT_EQ(ZqAfterEffectManager::mOutineMaxZ, 5.5f);
    // Opaque cartoon sets dirty the material blocks for the next frame.
    EXPECT_TRUE(object.mbEffectParametersDirty);
}

// Without a camera nothing is drawn and nothing breaks.
TEST_F(GLMeshDrawTest, NullCameraDrawsNothing)
{
    BindFileMesh(100.0f, Vector3(1, 1, 1));
    Draw(nullptr);
    const Pixel black{0, 0, 0, 0};
    EXPECT_EQ(ReadPixel(150, 150), black);
}

}  // namespace
