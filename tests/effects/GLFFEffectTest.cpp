// The fixed-function effects through real OpenGL, made by their manager: each draws a quad from a
// render instance's streams and parameter sets (camera matrices are the identity without a scene),
// and the pixels read back match what the fixed pipeline computes from the values set here: the
// text's texel times tint, the mesh unlit (texel times vertex colour) and lit (ambient plus a
// directional light straight on), the pre-Z depth without colour, the cartoon outline on back
// faces only.

#include "AsmEffectTestHelpers.h"

#include "effects/EffectServices.h"
#include "effects/gl/ZqEffectManagerFFImpl_GL.h"
#include "effects/gl/ZqFFEffect_GL.h"
#include "effects/instances/ZqRenderInstManager.h"
#include "effects/sets/ZqEffectLightingSets.h"
#include "effects/sets/ZqEffectParameterSets.h"

namespace {

using zqtest::Pixel;

// A light with fixed answers.
class FixedLight : public ZqEffectLight {
public:
    Vector3 GetWorldPosition() override { return Vector3(0, 0, 10); }
    Vector3 GetWorldDirection() override { return Vector3(0, 0, -1); }
    float GetMinDistance() override { return 1.0f; }
    float GetMaxDistance() override { return 100.0f; }
    float GetIntensity() override { return 1.0f; }
    float GetDimmer() override { return 0.5f; }
    Color GetColor() override { return Color(1, 1, 1, 1); }
    bool IsDynamicOnLightMaps() override { return false; }
};

class GLFFEffect : public zqtest::GLAsmEffectTest {
protected:
    void SetUp() override
    {
        zqtest::GLAsmEffectTest::SetUp();
        ZqFFEffect_GL::sgCurrentProjectionCamera = nullptr;
        mTexture = std::make_unique<ZqTexture>();
        ASSERT_TRUE(mTexture->CreateSolidTexture(Color(200 / 255.0f, 100 / 255.0f, 50 / 255.0f, 1.0f)));
        mMatrices.mWorldMatrix.Identity();
        mMatrices.Commit();
        mTextures.mpDiffuseTexture = mTexture.get();
        mTextures.mpToonLightingTexture = mTexture.get();
        mTextures.Commit();
        mMaterial.mDiffuseColor = Color(0.5f, 1.0f, 0.75f, 1.0f);
        mMaterial.mSilhouetteColor = Color(0.0f, 1.0f, 0.0f, 1.0f);
        mMaterial.Commit();
        mLights.mData.mAmbientColor = Color(0.25f, 0.25f, 0.25f, 1.0f);
        mLights.Commit();
    }

    void TearDown() override
    {
        ZqRenderInstManager::smRenderHeap.FreeAll();
        mStreams.clear();
        zqtest::GLAsmEffectTest::TearDown();
    }

    // A quad over the view at depth 0.5, counter-clockwise (front facing) or not, with positions
    // (streams 0 and 10), texture coordinates (1 and 11), white vertex colours (5) and a constant
    // normal (2).
    void FillInstance(ZqRenderInst& instance, bool frontFacing)
    {
        const float ccw[12] = {-1, -1, 0.5f, 1, -1, 0.5f, -1, 1, 0.5f, 1, 1, 0.5f};
        const float cw[12] = {-1, -1, 0.5f, -1, 1, 0.5f, 1, -1, 0.5f, 1, 1, 0.5f};
        const float uvs[8] = {0, 0, 1, 0, 0, 1, 1, 1};
        auto positions = std::make_unique<ZqVertexBuffer>();
        positions->CreateStream(4, 12, 1, ZqVertexBuffer::eVBUsageStatic);
        positions->AddVertexComponent(0, 0, 3, eVertexComponentFloat);
        positions->AddVertexComponent(10, 0, 3, eVertexComponentFloat);
        auto coords = std::make_unique<ZqVertexBuffer>();
        coords->CreateStream(4, 8, 3, ZqVertexBuffer::eVBUsageStatic);
        coords->AddVertexComponent(1, 0, 2, eVertexComponentFloat);
        coords->AddVertexComponent(11, 0, 2, eVertexComponentFloat);
        auto colours = std::make_unique<ZqVertexBuffer>();
        colours->CreateStream(4, 4, 5, ZqVertexBuffer::eVBUsageStatic);
        colours->AddVertexComponent(5, 0, 4, eVertexComponentUByte);
        auto normal = std::make_unique<ZqVertexBuffer>();
        normal->CreateStream(1, 12, 2, ZqVertexBuffer::eVBUsageSystemMemory);
        normal->AddVertexComponent(2, 0, 3, eVertexComponentFloat);
        const float up[3] = {0, 0, 1};
        normal->SetConstantValue(up);
        ASSERT_TRUE(positions->Lock(false) && coords->Lock(false) && colours->Lock(false));
        const uint8_t white[4] = {255, 255, 255, 255};
        for (int i = 0; i < 4; ++i) {
            positions->SetData(i, (frontFacing ? ccw : cw) + 3 * i);
            coords->SetData(i, uvs + 2 * i);
            colours->SetData(i, white);
        }
        ASSERT_TRUE(positions->Unlock() && coords->Unlock() && colours->Unlock());
        for (ZqVertexBuffer* b : {normal.get(), colours.get(), coords.get(), positions.get()})
            ASSERT_TRUE(instance.AddStream(b));
        ASSERT_TRUE(instance.DrawPrimitive(ePrimitiveTriangleStrip, 0, 2));
        instance.mRenderState = OpenBlock();
        instance.mRenderState.InternalSetRenderState(ZqRenderStateBlock::eRSZWriteEnable, 1);
        instance.mRenderState.InternalSetRenderState(ZqRenderStateBlock::eRSCullMode, 2);
        instance.mpParameters[eEffectInterfaceMatrices] = &mMatrices;
        instance.mpParameters[eEffectInterfaceTextures] = &mTextures;
        instance.mpParameters[eEffectInterfaceMaterial] = &mMaterial;
        instance.mpParameters[eEffectInterfaceLights] = &mLights;
        for (auto* b : {&positions, &coords, &colours, &normal})
            mStreams.push_back(std::move(*b));
    }

    Pixel DrawWith(ZqEffectType type, uint32_t features, uint32_t variance, bool frontFacing = true)
    {
        Handle<ZqEffectBinary> binary = mManager.LoadEffect(type, features, variance);
        EXPECT_NE(binary.ObjectPointer(), nullptr);
        ZqEffect* effect = binary.ObjectPointer() ? binary->GetEffect() : nullptr;
        if (!effect)
            return Pixel{-1, -1, -1, -1};
        ZqRenderInst instance;
        FillInstance(instance, frontFacing);
        const uint8_t black[4] = {0, 0, 0, 0};
        ClearTo(black);
        const int passes = effect->Begin();
        for (int pass = 0; pass < passes; ++pass) {
            effect->BeginPass(unsigned(pass));
            effect->DrawPrimitives(instance, ZqRenderPasses::RenderPass(1));
            effect->EndPass();
        }
        effect->End();
        RenderDevice::SetRenderStateBlock(OpenBlock());
        EXPECT_EQ(zqgl.GetError(), GLenum(GL_NO_ERROR)) << type;
        return ReadPixel(kWidth / 2, kHeight / 2);
    }

    static Pixel Scaled(double r, double g, double b, double a)
    {
        return Pixel{int(200 * r + 0.5), int(100 * g + 0.5), int(50 * b + 0.5), int(255 * a + 0.5)};
    }

    ZqEffectManagerFFImpl_GL mManager;
    ZqEffectMatricesInterface mMatrices;
    ZqEffectTexturesInterface mTextures;
    ZqEffectMaterialInterface mMaterial;
    ZqEffectLightsInterface mLights;
    FixedLight mLight;
    std::vector<std::unique_ptr<ZqVertexBuffer>> mStreams;
};

TEST_F(GLFFEffect, TextAndMeshDrawTheModel)
{
    // Text: texel x the material's diffuse colour.
    EXPECT_TRUE(zqtest::Near(DrawWith(eEffectText, 0, 0), Scaled(0.5, 1.0, 0.75, 1.0)));
    // Unlit mesh: texel x the white vertex colour.
    EXPECT_TRUE(zqtest::Near(DrawWith(eEffectNormalMap3Lights, 0, 0x8), Scaled(1, 1, 1, 1)));
    // Lit mesh, one point light slot left empty (black) and the directional light straight on:
    // texel x (ambient 0.25 + light 1 x dimmer 0.5).
    mLights.mpDirectionalLight = &mLight;
    mLights.Commit();
    EXPECT_TRUE(zqtest::Near(DrawWith(eEffectNormalMap3Lights, 0, 0x4), Scaled(0.75, 0.75, 0.75, 1.0)));
    // Without the light only the ambient part is left.
    mLights.mpDirectionalLight = nullptr;
    mLights.Commit();
    EXPECT_TRUE(zqtest::Near(DrawWith(eEffectNormalMap3Lights, 0, 0x4), Scaled(0.25, 0.25, 0.25, 1.0)));
}

TEST_F(GLFFEffect, PreZWritesDepthAlone)
{
    for (ZqEffectType type : {eEffectScenePreZ, eEffectScenePreZAlphaTest}) {
        EXPECT_TRUE(zqtest::Near(DrawWith(type, 0, 0), Pixel{0, 0, 0, 0})) << type;
        float depth = -1.0f;
        zqgl.ReadPixels(kWidth / 2, kHeight / 2, 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT, &depth);
        EXPECT_NEAR(depth, 0.5f, 1e-6) << type;
    }
}

// The outline pass draws back faces in the silhouette colour; front faces show the textured pass.
TEST_F(GLFFEffect, CartoonOutlineOnBackFaces)
{
    for (ZqEffectType type : {eEffectNPRendering, eEffectNPRenderingEnv}) {
        EXPECT_TRUE(zqtest::Near(DrawWith(type, 0, 0, false), Pixel{0, 255, 0, 255})) << type;
        // Front: the look-up texel (replace) times the diffuse texel.
        const Pixel front = DrawWith(type, 0, 0, true);
        EXPECT_TRUE(zqtest::Near(front, Pixel{157, 39, 10, 255})) << type;
    }
    // Without the outline: one pass over front faces only, untextured in its fixed colour.
    EXPECT_TRUE(zqtest::Near(DrawWith(eEffectNPRenderingNoSilhouette, 0, 0, false), Pixel{0, 0, 0, 0}));
    EXPECT_TRUE(zqtest::Near(DrawWith(eEffectNPRenderingNoSilhouette, 0, 0, true), Pixel{255, 0, 255, 255}));
}

}  // namespace
