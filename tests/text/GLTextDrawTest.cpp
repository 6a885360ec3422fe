// Texts drawn through the real "Text" effect (textprojected.zqfxb of tools/fixtures/make_effect_fixtures.py:
// the position through the world-view-projection matrix, the texel of unit 0 times the tint) on
// the device started on the test window, read back and compared with the pictures of
// tools/fixtures/text_draw_model.py: a numpy composite of the glyph rectangles of the font fixtures,
// written from the drawing rules apart from the code. The reference size equals the window
// (1280 x 1024), so a font unit is a pixel; the view camera is at the origin looking along +z with
// a vertical field of view of 90 degrees and the texts' agents stand 512 units away, so a world
// unit there is a pixel too.
//
// Besides the pictures: what is queued (order, streams, ranges, parameter sets and states) and
// what stops a text from queuing anything.

#include "scene/SceneTestHelpers.h"
#include "support/ServiceScope.h"

#include "Platforms/Linux/RenderDeviceGL.h"
#include "core/CoreValueTypesMeta.h"
#include "core/io/ZqZlib.h"
#include "core/math/Quaternion.h"
#include "effects/ZqEffectBinary.h"
#include "effects/ZqEffectsManager.h"
#include "effects/instances/ZqRenderInst.h"
#include "effects/instances/ZqRenderInstManager.h"
#include "effects/sets/ZqEffectLightingSets.h"
#include "effects/sets/ZqEffectParameterSets.h"
#include "render/GLDeviceTestHelpers.h"
#include "render/buffers/ZqVertexBuffer.h"
#include "render/device/RenderDevice.h"
#include "render/device/ZqGL.h"
#include "render/device/ZqRenderTarget.h"
#include "render/textures/ZqTexture.h"
#include "scene/GLWindowTestHelpers.h"
#include "scene/Node.h"
#include "scene/modules/AgentModules.h"
#include "scene/modules/Camera.h"
#include "scene/modules/Selectable.h"
#include "support/MemoryFileSysScope.h"
#include "support/gl/GLTestContext.h"
#include "text/RenderObject_Text.h"
#include "text/TextAlignmentType.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr int kW = zqtest::GLTestContext::kWidth;
constexpr int kH = zqtest::GLTestContext::kHeight;
constexpr float kAgentDistance = 512.0f;

// The game window covers the whole back buffer (while a test has one); the effect system runs.
using WindowServices = zqtest::GLWindowServices;

// One line of tests/data/text_draw/cases.txt.
struct DrawCase {
    std::string mName, mFont, mText;
    int mFlags = 0;
    Color mColor, mShadow, mPanel;
    float mShadowHeight = 0, mMinWidth = 0, mMinHeight = 0, mExtrudeX = 0, mExtrudeY = 0, mPercent = 1, mSpeed = 0;
    Vector3 mAgent, mBoxMin, mBoxMax;
    bool mHasBox = false;
    int mWorldZ = 0;  // 1: a backdrop behind the anchor's depth, -1: one in front
    Color mBackdrop;
    int mX = 0, mY = 0, mCropW = 0, mCropH = 0;
};

std::vector<DrawCase> ReadCases()
{
    std::istringstream lines(zqtest::MemoryFileSysScope::ReadFixture("text_draw/cases.txt"));
    std::vector<DrawCase> cases;
    std::string line;
    auto color = [](std::istream& in) {
        Color c;
        in >> c.r >> c.g >> c.b >> c.a;
        return c;
    };
    auto vec = [](std::istream& in) {
        Vector3 v;
        in >> v.x >> v.y >> v.z;
        return v;
    };
    while (std::getline(lines, line)) {
        if (line.empty() || line[0] == '#')
            continue;
        std::istringstream in(line);
        DrawCase c;
        std::string hex, flags;
        in >> c.mName >> c.mFont >> hex >> flags;
        for (size_t i = 0; hex != "-" && i + 1 < hex.size(); i += 2)
            c.mText += char(std::stoi(hex.substr(i, 2), nullptr, 16));
        c.mFlags = std::stoi(flags, nullptr, 16);
        c.mColor = color(in);
        c.mShadow = color(in);
        c.mPanel = color(in);
        in >> c.mShadowHeight >> c.mMinWidth >> c.mMinHeight >> c.mExtrudeX >> c.mExtrudeY >> c.mPercent >> c.mSpeed;
        c.mAgent = vec(in);
        c.mBoxMin = vec(in);
        c.mBoxMax = vec(in);
        in >> c.mHasBox >> c.mWorldZ;
        c.mBackdrop = color(in);
        in >> c.mX >> c.mY >> c.mCropW >> c.mCropH;
        EXPECT_FALSE(in.fail()) << line;
        cases.push_back(c);
    }
    return cases;
}

std::vector<uint8_t> ExpectedPicture(const DrawCase& c)
{
    const std::string packed = zqtest::MemoryFileSysScope::ReadFixture("text_draw/" + c.mName + ".rgba.z");
    std::vector<uint8_t> bytes(size_t(c.mCropW) * size_t(c.mCropH) * 4);
    unsigned long length = bytes.size();
    const int status =
        ZqZlibUncompress(bytes.data(), &length, reinterpret_cast<const unsigned char*>(packed.data()), packed.size());
    EXPECT_EQ(status, 0);
    EXPECT_EQ(length, bytes.size());
    return bytes;
}

uint8_t Byte(float v) { return uint8_t(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); }

}  // namespace

class GLTextDrawTest : public zqtest::SceneTest {
public:
    static void SetUpTestSuite() { zqtest::GLDeviceScope::PrepareSuite(); }

    void SetUp() override
    {
        SceneTest::SetUp();
        ASSERT_NE(zqtest::GLTestContext::Window(), nullptr) << "no OpenGL context";
        mpBackBuffer = mDevice.emplace(kW, kH).BackBuffer();
        ASSERT_NE(mpBackBuffer, nullptr);
        ASSERT_TRUE(ZqEffectsManager::IsRunning());

        AddFile("text.zqfxb", zqtest::MemoryFileSysScope::ReadFixture("effect/textprojected.zqfxb"));
        for (const char* font : {"dejavu16.font", "dejavu24_3pages.font"})
            AddFile(font, zqtest::MemoryFileSysScope::ReadFixture(std::string("font/") + font));

        Camera::InstallModule();
        Handle<PropertySet> cameraModule = NewSet("module_camera.prop");
        PropertySet& defaults = *cameraModule.ObjectPointer();
        defaults.SetKeyValue<float>(Symbol("Field of View"), 120.0f);
        defaults.SetKeyValue<float>(Symbol("Clip Plane - Near"), 1.0f);
        defaults.SetKeyValue<float>(Symbol("Clip Plane - Far"), 1000.0f);
        InitializeAgentModules();
        mpScene = NewScene("street.scene");
        mpScene->CreateCameraLayer("main", 0);
        Agent* eye = NewAgent("Eye", mpScene, {cameraModule});
        Agent::SetupNewAgents();
        mpCamera = GetAgentModule<Camera>(*eye);
        ASSERT_NE(mpCamera, nullptr);
        mpScene->PushViewCamera(Ptr<Camera>(mpCamera));
        ASSERT_EQ(mpScene->GetViewCamera(), mpCamera);
        mServices.mbHasGameWindow = true;
    }

    void TearDown() override
    {
        mServices.mbHasGameWindow = false;
        mPositions.reset();
        mColors.reset();
        ZqRenderInstManager::smRenderHeap.FreeAll();
        SceneTest::TearDown();
        ZqEffectsManager::ZqReleaseEffectsSystem();
        RenderDevice::SetStreamSource(eVertexStreamPosition, nullptr);
        RenderDevice::SetStreamSource(eVertexStreamColor, nullptr);
        mDevice.reset();
        Camera::Shutdown();
        ShutdownAgentModules();
    }

    // A text object on a new agent at `position`, its reference size the window's.
    RenderObject_Text* NewText(const Vector3& position, const char* font = "dejavu16.font")
    {
        Agent* agent = NewAgent(("Sign " + std::to_string(++mAgents)).c_str(), mpScene);
        agent->mpNode->SetWorldPosition(position);
        auto* text = new RenderObject_Text(Ptr<Scene>(mpScene));
        AttachAgentModule(*agent, text);
        text->SetAgent(Ptr<Agent>(agent));
        text->SetFont(Handle<Font>(font));
        text->SetRefScreenSize(Vector2(float(kW), float(kH)));
        return text;
    }

    RenderObject_Text* NewText(const DrawCase& c)
    {
        RenderObject_Text* text = NewText(c.mAgent, (c.mFont + ".font").c_str());
        text->SetText(String(c.mText.c_str()));
        text->mFlags.mFlags = c.mFlags;
        text->SetColor(c.mColor);
        text->SetShadowColor(c.mShadow);
        text->SetBackgroundColor(c.mPanel);
        text->mShadowHeight = c.mShadowHeight;
        text->mMinWidth = c.mMinWidth;
        text->mMinHeight = c.mMinHeight;
        text->mExtrudeX = c.mExtrudeX;
        text->mExtrudeY = c.mExtrudeY;
        text->mPercentToDisplay = c.mPercent;
        text->mPlaybackSpeed = c.mSpeed;
        text->mbWorldSpaceZ = c.mWorldZ != 0;
        text->mbTextDirty = true;
        if (c.mHasBox) {
            Selectable* box = text->GetAgent()->mpNode->GetObjData<Selectable>(Symbol::EmptySymbol, true);
            box->SetMinExtents(c.mBoxMin);
            box->SetMaxExtents(c.mBoxMax);
        }
        return text;
    }

    // What the text queues into the translucent pass for a pass set, oldest first.
    std::vector<ZqRenderInst*> Queue(RenderObject_Text& text, uint32_t passes = 1u << 8)
    {
        mManager.Clear();
        RenderParameters params;
        params.mpRenderInstManager = &mManager;
        params.mRenderPasses = ZqRenderPasses(passes);
        params.mpCamera = mpCamera;
        text.PrepareToRender();
        text.Render(params);
        std::vector<ZqRenderInst*> queued;
        for (int pass = 0; pass < ZqRenderInstManager::kNumPasses; ++pass) {
            for (ZqRenderInst* i = mManager.GetPassHead(ZqRenderPasses::RenderPass(pass)); i; i = i->mpNext) {
                EXPECT_EQ(pass, ZqRenderPasses::eRenderPassMainAlpha);
                queued.push_back(i);
            }
        }
        std::sort(queued.begin(), queued.end(),
                  [](const ZqRenderInst* a, const ZqRenderInst* b) { return a->mAddOrder < b->mAddOrder; });
        return queued;
    }

    // A quad over the window in one colour at clip depth z, writing depth when asked.
    void DrawBackdrop(const Color& color, float z, bool writeDepth)
    {
        const float corners[12] = {-1, -1, z, 1, -1, z, -1, 1, z, 1, 1, z};
        const uint8_t rgba[4] = {Byte(color.r), Byte(color.g), Byte(color.b), Byte(color.a)};
        mPositions = std::make_unique<ZqVertexBuffer>();
        mPositions->CreateStream(4, 12, 1, ZqVertexBuffer::eVBUsageStatic);
        mColors = std::make_unique<ZqVertexBuffer>();
        mColors->CreateStream(4, 4, 5, ZqVertexBuffer::eVBUsageStatic);
        ASSERT_TRUE(mPositions->Lock(false) && mColors->Lock(false));
        for (int i = 0; i < 4; ++i) {
            mPositions->SetData(i, corners + 3 * i);
            mColors->SetData(i, rgba);
        }
        ASSERT_TRUE(mPositions->Unlock() && mColors->Unlock());
        ZqRenderStateBlock block;
        block.InternalSetRenderState(ZqRenderStateBlock::eRSZFunc, 8);
        block.InternalSetRenderState(ZqRenderStateBlock::eRSZWriteEnable, writeDepth ? 1 : 0);
        block.InternalSetRenderState(ZqRenderStateBlock::eRSCullMode, 1);
        RenderDevice::SetRenderStateBlock(block);
        RenderDevice::SetStreamSource(eVertexStreamPosition, mPositions.get());
        RenderDevice::SetStreamSource(eVertexStreamColor, mColors.get());
        RenderDevice::DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2);
        RenderDevice::SetStreamSource(eVertexStreamPosition, nullptr);
        RenderDevice::SetStreamSource(eVertexStreamColor, nullptr);
    }

    // Clears the window, draws the backdrop, queues the text and executes the translucent pass;
    // the number of instances queued.
    int DrawFrame(RenderObject_Text& text, const Color& backdrop, float backdropZ, bool writeDepth)
    {
        RenderDevice::SetCurrentViewport(0, 0, kW, kH, 0.0f, 1.0f);
        RenderDevice::ClearAll();
        if (backdrop.a > 0.0f)
            DrawBackdrop(backdrop, backdropZ, writeDepth);
        const int queued = int(Queue(text).size());
        mManager.SortPass(ZqRenderPasses::eRenderPassMainAlpha);
        mManager.ExecutePass(ZqRenderPasses::eRenderPassMainAlpha);
        mManager.Clear();
        ZqRenderInstManager::smRenderHeap.FreeAll();
        return queued;
    }

    static std::vector<uint8_t> ReadBlock(int x, int y, int w, int h) { return zqtest::ReadFrameBlock(x, y, w, h); }

    // The anchor's depth as the view camera projects it.
    float AnchorDepth(const Vector3& world)
    {
        const Vector4 clip =
            Vector4(world.x, world.y, world.z, 1.0f) * (mpCamera->GetViewMatrix() * mpCamera->GetProjectionMatrix());
        return clip.z / clip.w;
    }

    WindowServices mServices;
    zqtest::ServiceScope<RenderWindowServices> mWindowScope{&mServices};
    std::optional<zqtest::GLDeviceScope> mDevice;
    ZqRenderTarget* mpBackBuffer = nullptr;
    Scene* mpScene = nullptr;
    Camera* mpCamera = nullptr;
    ZqRenderInstManager mManager;
    std::unique_ptr<ZqVertexBuffer> mPositions;
    std::unique_ptr<ZqVertexBuffer> mColors;
    int mAgents = 0;
};

// Each case of the generator drawn and compared with its picture, every channel within 2 units:
// every alignment, two lines, a three-page font with its shadow 2 pixels right and down, the
// panel's cut corners around a centred minimum width and around an empty text, half revealed,
// confined at the left edge, anchored on the selection box, and with world-space Z in front of
// and hidden behind a backdrop.
TEST_F(GLTextDrawTest, PicturesMatchTheComposite)
{
    const std::vector<DrawCase> cases = ReadCases();
    ASSERT_EQ(cases.size(), 11u);
    for (const DrawCase& c : cases) {
        SCOPED_TRACE(c.mName);
        RenderObject_Text* text = NewText(c);
        float backdropZ = 0.0f;
        if (c.mWorldZ != 0) {
            const float d = AnchorDepth(c.mAgent);
            ASSERT_TRUE(d > 0.0f && d < 1.0f) << d;
            backdropZ = c.mWorldZ > 0 ? (d + 1.0f) * 0.5f : d - 0.05f;
        }
        EXPECT_GT(DrawFrame(*text, c.mBackdrop, backdropZ, c.mWorldZ != 0), 0);
        const std::vector<uint8_t> expected = ExpectedPicture(c);
        const std::vector<uint8_t> actual = ReadBlock(c.mX, c.mY, c.mCropW, c.mCropH);
        ASSERT_EQ(actual.size(), expected.size());
        int wrong = 0;
        for (size_t i = 0; i < actual.size(); ++i) {
            if (std::abs(int(actual[i]) - int(expected[i])) > 2 && ++wrong <= 5) {
                const size_t pixel = i / 4;
                ADD_FAILURE() << "pixel (" << c.mX + int(pixel % size_t(c.mCropW)) << ", "
                              << c.mY + int(pixel / size_t(c.mCropW)) << ") channel " << i % 4 << ": " << int(actual[i])
                              << " is not " << int(expected[i]);
            }
        }
        EXPECT_EQ(wrong, 0);
        text->mbDraw = false;
    }
}

// The panel, then the shadow of every font page, then the text of every page, each with its
// three parameter sets, streams, index range, draw and the translucent states; the glyphs scaled
// by the font's scale and the panel not.
TEST_F(GLTextDrawTest, QueuesPanelThenShadowsThenText)
{
    RenderObject_Text* text = NewText(Vector3(0, 0, kAgentDistance), "dejavu24_3pages.font");
    // Pages: "Ab" on page 1 and 2... "?" (63) on page 0, "A" (65) on page 1, "a" (97) on page 2.
    text->SetText("a?A a");
    text->mFlags.mFlags = RenderObject_Text::kShadow | RenderObject_Text::kBackground |
                          TextAlignmentType::eLeftJustified | TextAlignmentType::eTop;
    text->SetColor(Color(1.0f, 0.5f, 0.25f, 0.5f));
    text->SetShadowColor(Color(0.0f, 0.0f, 1.0f, 0.8f));
    text->SetScale(1.5f);
    Font* font = text->mhFont.ObjectPointer();
    ASSERT_NE(font, nullptr);
    font->mFontScale = 2.0f;

    const std::vector<ZqRenderInst*> queued = Queue(*text);
    ASSERT_EQ(queued.size(), 7u);
    ZqRenderStateBlock states;
    states.SetBlendMode(kBlendAlpha, false);
    states.InternalSetRenderState(ZqRenderStateBlock::eRSZFunc, 4);
    states.InternalSetRenderState(ZqRenderStateBlock::eRSCullMode, 1);
    states.InternalSetRenderState(ZqRenderStateBlock::eRSZWriteEnable, 0);
    states.InternalSetRenderState(ZqRenderStateBlock::eRSColorWriteEnable, 15);
    states.InternalSetRenderState(ZqRenderStateBlock::eRSZEnable, 1);

    // Index runs: page 0 holds "?", page 1 "A", page 2 the two "a".
    EXPECT_EQ(std::vector<int>(text->mTexturePageIndexEnd, text->mTexturePageIndexEnd + 4),
              (std::vector<int>{6, 12, 24, 0}));
    struct Expected {
        ZqTexture* mpTexture;
        Color mColor;
        float mDX, mDY;
        float mScale;
        int mStart, mTriangles;
    };
    const Color shadow(0.0f, 0.0f, 1.0f, 0.8f * 0.5f);
    const Color colour(1.0f, 0.5f, 0.25f, 0.5f);
    const Expected expected[7] = {
        {RenderDevice::mpWhiteTx, text->mBackgroundColor, 0, 0, 1.5f, 0, 14},
        {&font->mTexturePages[0], shadow, 2, -2, 3.0f, 0, 2},
        {&font->mTexturePages[1], shadow, 2, -2, 3.0f, 6, 2},
        {&font->mTexturePages[2], shadow, 2, -2, 3.0f, 12, 4},
        {&font->mTexturePages[0], colour, 0, 0, 3.0f, 0, 2},
        {&font->mTexturePages[1], colour, 0, 0, 3.0f, 6, 2},
        {&font->mTexturePages[2], colour, 0, 0, 3.0f, 12, 4},
    };
    Handle<ZqEffectBinary> effect = ZqEffectsManager::LoadEffect(eEffectText, 0, 0);
    ASSERT_NE(effect.ObjectPointer(), nullptr);
    for (int k = 0; k < 7; ++k) {
        SCOPED_TRACE(k);
        const ZqRenderInst& i = *queued[size_t(k)];
        const Expected& e = expected[k];
        EXPECT_EQ(i.mpRenderObject, text);
        EXPECT_EQ(i.mpEffect, effect.ObjectPointer()->GetEffect());
        EXPECT_TRUE(i.mRenderState == states);
        const bool panel = k == 0;
        EXPECT_EQ(i.mpIndexBuffer, panel ? &text->mBackgroundIndices : &text->mGlyphIndices);
        // Streams newest first: positions were added first.
        ASSERT_NE(i.mpStreams, nullptr);
        ASSERT_NE(i.mpStreams->mpNext, nullptr);
        EXPECT_EQ(i.mpStreams->mpBuffer, panel ? &text->mBackgroundUVs : &text->mGlyphUVs);
        EXPECT_EQ(i.mpStreams->mpNext->mpBuffer, panel ? &text->mBackgroundPositions : &text->mGlyphPositions);
        EXPECT_EQ(i.mMinVertIndex, 0u);
        EXPECT_EQ(i.mMaxVertIndex, panel ? 11u : unsigned(text->mGlyphVertexCount - 1));
        ASSERT_NE(i.mpDrawPrimitives, nullptr);
        EXPECT_EQ(i.mpDrawPrimitives->mpNext, nullptr);
        EXPECT_EQ(i.mpDrawPrimitives->mMode, ePrimitiveTriangles);
        EXPECT_EQ(int(i.mpDrawPrimitives->mStart), e.mStart);
        EXPECT_EQ(int(i.mpDrawPrimitives->mCount), e.mTriangles);

        const auto* matrices = static_cast<const ZqEffectMatricesInterface*>(i.mpParameters[eEffectInterfaceMatrices]);
        const auto* textures = static_cast<const ZqEffectTexturesInterface*>(i.mpParameters[eEffectInterfaceTextures]);
        const auto* material = static_cast<const ZqEffectMaterialInterface*>(i.mpParameters[eEffectInterfaceMaterial]);
        ASSERT_TRUE(matrices && textures && material);
        for (int kind :
             {eEffectInterfaceSkinning, eEffectInterfaceLights, eEffectInterfaceShadows, eEffectInterfaceAEScreenSpace})
            EXPECT_EQ(i.mpParameters[kind], nullptr) << kind;
        EXPECT_EQ(material->mDiffuseColor, e.mColor);
        EXPECT_EQ(textures->mpDiffuseTexture, e.mpTexture);
        // The anchor at the window's centre; scale on x and y (and z without world-space Z).
        ZqEffectMatricesInterface expectMatrices;
        expectMatrices.SetWorldTransform(Vector3(640.0f + e.mDX, 512.0f + e.mDY, 0.0f), Quaternion(0, 0, 0, 1),
                                         Vector3(e.mScale, e.mScale, e.mScale));
        for (int r = 0; r < 4; ++r) {
            for (int col = 0; col < 4; ++col)
                EXPECT_NEAR(matrices->mWorldMatrix.m[r][col], expectMatrices.mWorldMatrix.m[r][col], 1e-3f)
                    << r << "," << col;
        }
        // The drawing camera: an orthographic projection of the 1280 x 1024 virtual screen, depths
        // 0 to 100.
        ASSERT_NE(matrices->mpCamera, nullptr);
        Matrix4 ortho;
        MatrixOrthographicOffCenterLH(&ortho, 0.0f, 1280.0f, 0.0f, 1024.0f, 0.0f, 100.0f);
        EXPECT_EQ(std::memcmp(&matrices->mpCamera->mProjectionMatrix, &ortho, sizeof(Matrix4)), 0);
    }
}

// With world-space Z the instances carry the anchor's projected depth less one (the vertices'
// z is 1), z scale 1, and the projection passes depth through.
TEST_F(GLTextDrawTest, WorldSpaceZCarriesTheAnchorDepth)
{
    RenderObject_Text* text = NewText(Vector3(30, -20, 300));
    text->SetText("z");
    text->SetScale(2.0f);
    text->SetWorldSpaceZ(true);
    const std::vector<ZqRenderInst*> queued = Queue(*text);
    ASSERT_EQ(queued.size(), 1u);
    const auto* matrices =
        static_cast<const ZqEffectMatricesInterface*>(queued[0]->mpParameters[eEffectInterfaceMatrices]);
    const float d = AnchorDepth(Vector3(30, -20, 300));
    // The anchor: column 640 - 512 * 30 / 300, row 512 - 512 * 20 / 300.
    const Matrix4& m = matrices->mWorldMatrix;
    EXPECT_NEAR(m.m[3][0], 640.0f - 51.2f, 1e-2f);
    EXPECT_NEAR(m.m[3][1], 512.0f - 512.0f * 20.0f / 300.0f, 1e-2f);
    EXPECT_NEAR(m.m[3][2] + m.m[2][2] * 1.0f, d, 1e-6f);
    EXPECT_FLOAT_EQ(m.m[2][2], 1.0f);
    const Matrix4& p = matrices->mpCamera->mProjectionMatrix;
    EXPECT_EQ(p.m[2][2], 1.0f);
    EXPECT_EQ(p.m[3][2], 0.0f);
    Matrix4 ortho;
    MatrixOrthographicOffCenterLH(&ortho, 0.0f, 1280.0f, 0.0f, 1024.0f, 1.0f, 1000.0f);
    EXPECT_EQ(p.m[0][0], ortho.m[0][0]);
    EXPECT_EQ(p.m[1][1], ortho.m[1][1]);
    EXPECT_EQ(p.m[3][0], ortho.m[3][0]);
}

// Whatever is missing, nothing is queued; the visible baseline queues one instance per page.
TEST_F(GLTextDrawTest, GatesQueueNothing)
{
    struct Case {
        const char* mName;
        std::function<void(GLTextDrawTest&, RenderObject_Text&)> mChange;
        uint32_t mPasses;
        size_t mQueued;
    };
    const auto visible = [](GLTextDrawTest&, RenderObject_Text&) {};
    const Case cases[] = {
        {"visible", visible, 1u << 8, 1},
        {"hidden", [](GLTextDrawTest&, RenderObject_Text& t) { t.mbDraw = false; }, 1u << 8, 0},
        {"no font", [](GLTextDrawTest&, RenderObject_Text& t) { t.SetFont(Handle<Font>()); }, 1u << 8, 0},
        {"missing font", [](GLTextDrawTest&, RenderObject_Text& t) { t.SetFont(Handle<Font>("none.font")); }, 1u << 8,
         0},
        {"transparent", [](GLTextDrawTest&, RenderObject_Text& t) { t.SetColor(Color(1, 1, 1, 0)); }, 1u << 8, 0},
        // With the panel a transparent text still draws: panel and glyphs.
        {"transparent with panel",
         [](GLTextDrawTest&, RenderObject_Text& t) {
             t.SetColor(Color(1, 1, 1, 0));
             t.EnableBackground(true);
         },
         1u << 8, 2},
        {"pass not collected", visible, (1u << 1) | (1u << 7), 0},
        {"no game window", [](GLTextDrawTest& f, RenderObject_Text&) { f.mServices.mbHasGameWindow = false; }, 1u << 8,
         0},
        {"no view camera",
         [](GLTextDrawTest& f, RenderObject_Text&) { f.mpScene->PopViewCamera(Ptr<Camera>(f.mpCamera)); }, 1u << 8, 0},
        {"empty text", [](GLTextDrawTest&, RenderObject_Text& t) { t.SetText(""); }, 1u << 8, 0},
        {"empty text with a panel and no minimum",
         [](GLTextDrawTest&, RenderObject_Text& t) {
             t.SetText("");
             t.EnableBackground(true);
         },
         1u << 8, 0},
        {"empty text with a panel and a minimum height",
         [](GLTextDrawTest&, RenderObject_Text& t) {
             t.SetText("");
             t.EnableBackground(true);
             t.mMinHeight = 5.0f;
         },
         1u << 8, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mName);
        mServices.mbHasGameWindow = true;
        if (mpScene->GetViewCamera() != mpCamera)
            mpScene->PushViewCamera(Ptr<Camera>(mpCamera));
        RenderObject_Text* text = NewText(Vector3(0, 0, kAgentDistance));
        text->SetText("Text");
        c.mChange(*this, *text);
        EXPECT_EQ(Queue(*text, c.mPasses).size(), c.mQueued);
        text->mbDraw = false;
        mManager.Clear();
        ZqRenderInstManager::smRenderHeap.FreeAll();
    }
}

// Draws never reach past their page's run. A revealed character without a quad (code 200 is 0
// wide, on page 0 by record 0) counts in the page's reveal, but the draw takes page 0's one quad
// ("?"), not the "A" of page 1 behind it (page 2 holds an empty run); a page of 20,000
// characters, clipped to the 10,922 quads 16-bit indices address, draws those and no more.
TEST_F(GLTextDrawTest, DrawsStayWithinTheirRuns)
{
    RenderObject_Text* text = NewText(Vector3(0, 0, kAgentDistance), "dejavu24_3pages.font");
    text->SetText("\xC8?A");
    const std::vector<ZqRenderInst*> queued = Queue(*text);
    EXPECT_EQ(text->GetNumCharactersToDrawForPage(0), 2);
    EXPECT_EQ(std::vector<int>(text->mTexturePageIndexEnd, text->mTexturePageIndexEnd + 4),
              (std::vector<int>{6, 12, 12, 0}));
    ASSERT_EQ(queued.size(), 2u);
    for (int k = 0; k < 2; ++k) {
        SCOPED_TRACE(k);
        ASSERT_NE(queued[size_t(k)]->mpDrawPrimitives, nullptr);
        EXPECT_EQ(int(queued[size_t(k)]->mpDrawPrimitives->mStart), 6 * k);
        EXPECT_EQ(int(queued[size_t(k)]->mpDrawPrimitives->mCount), 2);
    }

    RenderObject_Text* longText = NewText(Vector3(0, 0, kAgentDistance));
    longText->SetText(String(std::string(20000, 'a').c_str()));
    const std::vector<ZqRenderInst*> single = Queue(*longText);
    ASSERT_EQ(single.size(), 1u);
    EXPECT_EQ(longText->mTexturePageIndexEnd[0], 6 * RenderObject_Text::kMaxPageCharacters);
    EXPECT_EQ(int(single[0]->mpDrawPrimitives->mCount), 2 * RenderObject_Text::kMaxPageCharacters);
}
