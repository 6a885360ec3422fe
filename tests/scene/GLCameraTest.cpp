// Cameras drawn through real OpenGL: a small ARB vertex program multiplies world points by the
// camera's view and projection matrices as row vectors (p V, then that times P), and the points
// light the pixels that WorldPosToViewportPos and tools/fixtures/effect_sets_model.py predict, on the whole
// 1280 x 1024 window and letter-boxed to 16:9; a box the camera reports invisible draws no pixel.
// The device is started on the test program's window; the camera is the module of a real agent.

#include "SceneTestHelpers.h"
#include "support/ServiceScope.h"

#include "GLWindowTestHelpers.h"
#include "Platforms/Linux/RenderDeviceGL.h"
#include "render/GLDeviceTestHelpers.h"
#include "render/RenderServices.h"
#include "render/buffers/ZqVertexBuffer.h"
#include "render/device/RenderDevice.h"
#include "render/device/ZqGL.h"
#include "render/device/ZqRenderTarget.h"
#include "scene/modules/AgentModules.h"
#include "scene/modules/Camera.h"
#include "support/gl/GLTestContext.h"

#include <SDL2/SDL.h>

#include <cmath>
#include <optional>

namespace {

constexpr int kWidth = zqtest::GLTestContext::kWidth;
constexpr int kHeight = zqtest::GLTestContext::kHeight;

// Row-vector products: p V = p.x V[0] + p.y V[1] + p.z V[2] + p.w V[3], then the same with P.
// The text ends in a zero: Mesa reads up to it whatever length it is given.
constexpr char kRowVectorProgram[] = "!!ARBvp1.0\n"
                                     "PARAM view[4] = { program.env[0..3] };\n"
                                     "PARAM proj[4] = { program.env[4..7] };\n"
                                     "TEMP v, c;\n"
                                     "MUL v, view[0], vertex.position.x;\n"
                                     "MAD v, view[1], vertex.position.y, v;\n"
                                     "MAD v, view[2], vertex.position.z, v;\n"
                                     "MAD v, view[3], vertex.position.w, v;\n"
                                     "MUL c, proj[0], v.x;\n"
                                     "MAD c, proj[1], v.y, c;\n"
                                     "MAD c, proj[2], v.z, c;\n"
                                     "MAD c, proj[3], v.w, c;\n"
                                     "MOV result.position, c;\n"
                                     "MOV result.color, vertex.color;\n"
                                     "END\n";

struct ArbFunctions {
    PFNGLGENPROGRAMSARBPROC mGen = nullptr;
    PFNGLBINDPROGRAMARBPROC mBind = nullptr;
    PFNGLPROGRAMSTRINGARBPROC mString = nullptr;
    PFNGLPROGRAMENVPARAMETER4FVARBPROC mEnv = nullptr;

    static const ArbFunctions& Get()
    {
        static const ArbFunctions f = [] {
            ArbFunctions a;
            a.mGen = reinterpret_cast<PFNGLGENPROGRAMSARBPROC>(SDL_GL_GetProcAddress("glGenProgramsARB"));
            a.mBind = reinterpret_cast<PFNGLBINDPROGRAMARBPROC>(SDL_GL_GetProcAddress("glBindProgramARB"));
            a.mString = reinterpret_cast<PFNGLPROGRAMSTRINGARBPROC>(SDL_GL_GetProcAddress("glProgramStringARB"));
            a.mEnv = reinterpret_cast<PFNGLPROGRAMENVPARAMETER4FVARBPROC>(
                SDL_GL_GetProcAddress("glProgramEnvParameter4fvARB"));
            return a;
        }();
        return f;
    }
    bool Ready() const { return mGen && mBind && mString && mEnv; }
};

// The program, compiled once for the whole test program (the context is never torn down).
GLuint RowVectorProgram()
{
    static const GLuint sProgram = [] {
        const ArbFunctions& arb = ArbFunctions::Get();
        GLuint id = 0;
        arb.mGen(1, &id);
        arb.mBind(GL_VERTEX_PROGRAM_ARB, id);
        arb.mString(GL_VERTEX_PROGRAM_ARB, GL_PROGRAM_FORMAT_ASCII_ARB, GLsizei(sizeof(kRowVectorProgram) - 1),
                    kRowVectorProgram);
        GLint position = -2;
        zqgl.GetIntegerv(GL_PROGRAM_ERROR_POSITION_ARB, &position);
        arb.mBind(GL_VERTEX_PROGRAM_ARB, 0);
        return position == -1 ? id : 0;
    }();
    return sProgram;
}

struct Pose {
    const char* name;
    Transform transform;
};
// The poses of the model: turned 0.25 rad about y at (1, 2, -10); turned 0.4 rad about
// (1, 2, 0.5) at (-3, 1.5, 4).
const Pose kTurned{"turned", Transform(Quaternion(Vector3(0, 1, 0), 0.25f), Vector3(1, 2, -10))};
const Pose kTilted{"tilted", Transform(Quaternion(Vector3(1, 2, 0.5f), 0.4f), Vector3(-3, 1.5f, 4))};

struct PointCase {
    const Pose* pose;
    bool letterBoxed;
    Vector3 world;
    Vector3 model;  // relative viewport x, y and depth
};

// clang-format off
// From tools/fixtures/effect_sets_model.py (double precision, written from the formulas alone): the point
// brought into camera space by the pose's inverse, x = (w/2 - m px/z) / w, y = (h/2 - m py/z) / h
// with m = (h/2) / tan(v/2) and v = 45 degrees, for the 1280 x 1024 window and the 1280 x 720
// letter-boxed rectangle.
const PointCase kPoints[] = {
    {&kTurned, false, Vector3(1, 2, 0), Vector3(0.74658f, 0.5f, 9.689124f)},
    {&kTurned, false, Vector3(3, 1, 2), Vector3(0.5821369f, 0.5995818f, 12.12176f)},
    {&kTurned, false, Vector3(-2, 4, 5), Vector3(0.9633812f, 0.3249488f, 13.79147f)},
    {&kTurned, false, Vector3(4, -1, 8), Vector3(0.5821369f, 0.6991637f, 18.18264f)},
    {&kTurned, false, Vector3(-1, 3, -1), Vector3(0.9889193f, 0.3532465f, 8.225404f)},
    {&kTurned, true, Vector3(1, 2, 0), Vector3(0.6733765f, 0.5f, 9.689124f)},
    {&kTurned, true, Vector3(3, 1, 2), Vector3(0.5577525f, 0.5995818f, 12.12176f)},
    {&kTurned, true, Vector3(-2, 4, 5), Vector3(0.8258149f, 0.3249488f, 13.79147f)},
    {&kTurned, true, Vector3(4, -1, 8), Vector3(0.5577525f, 0.6991637f, 18.18264f)},
    {&kTurned, true, Vector3(-1, 3, -1), Vector3(0.8437714f, 0.3532465f, 8.225404f)},
    {&kTilted, false, Vector3(-1, 1, 10), Vector3(0.5274519f, 0.4026984f, 6.32124f)},
    {&kTilted, false, Vector3(0, 3, 12), Vector3(0.4621521f, 0.09015042f, 8.20847f)},
    {&kTilted, false, Vector3(-3, 0, 9), Vector3(0.8647898f, 0.635922f, 4.85648f)},
    {&kTilted, false, Vector3(2, 2, 14), Vector3(0.3748113f, 0.2713697f, 10.90789f)},
    {&kTilted, false, Vector3(-2, 1, 6), Vector3(0.409235f, 0.5931518f, 2.27453f)},
    {&kTilted, true, Vector3(-1, 1, 10), Vector3(0.5193021f, 0.4026984f, 6.32124f)},
    {&kTilted, true, Vector3(0, 3, 12), Vector3(0.4733882f, 0.09015042f, 8.20847f)},
    {&kTilted, true, Vector3(-3, 0, 9), Vector3(0.7564928f, 0.635922f, 4.85648f)},
    {&kTilted, true, Vector3(2, 2, 14), Vector3(0.4119767f, 0.2713697f, 10.90789f)},
    {&kTilted, true, Vector3(-2, 1, 6), Vector3(0.4361809f, 0.5931518f, 2.27453f)},
};
// clang-format on

class GLCameraTest : public zqtest::SceneTest {
protected:
    static void SetUpTestSuite() { zqtest::GLDeviceScope::PrepareSuite(); }

    void SetUp() override
    {
        SceneTest::SetUp();
        ASSERT_NE(zqtest::GLTestContext::Window(), nullptr) << "no OpenGL context";
        mpBackBuffer = mDevice.emplace(kWidth, kHeight).BackBuffer();
        ASSERT_NE(mpBackBuffer, nullptr);
        ASSERT_TRUE(ArbFunctions::Get().Ready());
        ASSERT_NE(RowVectorProgram(), 0u) << "the vertex program did not compile";

        Camera::InstallModule();
        mModule = NewSet("module_camera.prop");
        PropertySet& defaults = *mModule.ObjectPointer();
        defaults.SetKeyValue<float>(Symbol("Field of View"), 60.0f);
        defaults.SetKeyValue<float>(Symbol("Clip Plane - Near"), 0.5f);
        defaults.SetKeyValue<float>(Symbol("Clip Plane - Far"), 100.0f);
        defaults.SetKeyValue<bool>(Symbol("Cull Objects"), true);
        InitializeAgentModules();
        mpScene = NewScene("room.scene");
    }

    void TearDown() override
    {
        mPositions.reset();
        mColors.reset();
        RenderDevice::SetStreamSource(eVertexStreamPosition, nullptr);
        RenderDevice::SetStreamSource(eVertexStreamColor, nullptr);
        mDevice.reset();
        SceneTest::TearDown();
        Camera::Shutdown();
        ShutdownAgentModules();
    }

    Camera* NewCamera(const Pose& pose)
    {
        Agent* agent = NewAgent(("Cam " + std::to_string(++mCameras)).c_str(), mpScene, {mModule});
        Agent::SetupNewAgents();
        agent->mpNode->SetWorldTransform(pose.transform);
        return GetAgentModule<Camera>(*agent);
    }

    // Letter-boxed to 16:9 (the scene viewport between the bars) or the whole window; clears it.
    static void StartScene(bool letterBoxed)
    {
        RenderDevice::sbForceAspectRatio = letterBoxed;
        RenderDevice::SetGameContentAspectRatio(16.0f / 9.0f);
        RenderDevice::SetCurrentViewport(0, 0, kWidth, kHeight, 0.0f, 1.0f);
        RenderDevice::ClearAll();
        ASSERT_TRUE(RenderDevice::BeginScene());
        RenderDevice::EndScene();
    }

    // Draws the world points (a triangle list when `triangles`) in the colours given, through the
    // program with the camera's view and projection rows as its parameters 0-3 and 4-7.
    void Draw(Camera& camera, const std::vector<Vector3>& points, const std::vector<std::array<uint8_t, 4>>& colors,
              bool triangles)
    {
        const int count = int(points.size());
        mPositions = std::make_unique<ZqVertexBuffer>();
        mPositions->CreateStream(count, 12, 1, ZqVertexBuffer::eVBUsageStatic);
        mColors = std::make_unique<ZqVertexBuffer>();
        mColors->CreateStream(count, 4, 5, ZqVertexBuffer::eVBUsageStatic);
        ASSERT_TRUE(mPositions->Lock(false) && mColors->Lock(false));
        for (int i = 0; i < count; ++i) {
            const float xyz[3] = {points[size_t(i)].x, points[size_t(i)].y, points[size_t(i)].z};
            mPositions->SetData(i, xyz);
            mColors->SetData(i, colors[size_t(i)].data());
        }
        ASSERT_TRUE(mPositions->Unlock() && mColors->Unlock());

        ZqRenderStateBlock block;
        block.InternalSetRenderState(ZqRenderStateBlock::eRSZEnable, 0);
        block.InternalSetRenderState(ZqRenderStateBlock::eRSCullMode, 1);
        RenderDevice::SetRenderStateBlock(block);
        const Matrix4& view = camera.GetViewMatrix();
        const Matrix4& projection = camera.GetProjectionMatrix();
        const ArbFunctions& arb = ArbFunctions::Get();
        zqgl.Enable(GL_VERTEX_PROGRAM_ARB);
        arb.mBind(GL_VERTEX_PROGRAM_ARB, RowVectorProgram());
        for (GLuint row = 0; row < 4; ++row) {
            arb.mEnv(GL_VERTEX_PROGRAM_ARB, row, view.m[row]);
            arb.mEnv(GL_VERTEX_PROGRAM_ARB, 4 + row, projection.m[row]);
        }
        RenderDevice::SetStreamSource(eVertexStreamPosition, mPositions.get());
        RenderDevice::SetStreamSource(eVertexStreamColor, mColors.get());
        if (triangles)
            RenderDevice::DrawPrimitive(D3DPT_TRIANGLELIST, 0, count / 3);
        else
            RenderDevice::DrawPrimitive(D3DPT_POINTLIST, 0, count);
        arb.mBind(GL_VERTEX_PROGRAM_ARB, 0);
        zqgl.Disable(GL_VERTEX_PROGRAM_ARB);
    }

    // The whole back buffer, RGBA rows from the bottom.
    static std::vector<uint8_t> ReadFrame() { return zqtest::ReadFrameBlock(0, 0, kWidth, kHeight); }

    zqtest::GLWindowServices mWindow;
    zqtest::ServiceScope<RenderWindowServices> mWindowScope{&mWindow};
    zqtest::GLNoEffectSystem mNoEffects;
    zqtest::ServiceScope<RenderEffectServices> mNoEffectsScope{&mNoEffects};
    Handle<PropertySet> mModule;
    Scene* mpScene = nullptr;
    int mCameras = 0;
    std::optional<zqtest::GLDeviceScope> mDevice;
    ZqRenderTarget* mpBackBuffer = nullptr;
    std::unique_ptr<ZqVertexBuffer> mPositions;
    std::unique_ptr<ZqVertexBuffer> mColors;
};

// A lit pixel: its column and its row from the top.
struct Lit {
    int x, y;
    uint8_t red;
};

std::vector<Lit> LitPixels(const std::vector<uint8_t>& frame)
{
    std::vector<Lit> lit;
    for (int row = 0; row < kHeight; ++row) {
        for (int x = 0; x < kWidth; ++x) {
            const uint8_t* p = &frame[(size_t(row) * kWidth + size_t(x)) * 4];
            if (p[0] || p[1] || p[2])
                lit.push_back(Lit{x, kHeight - 1 - row, p[0]});
        }
    }
    return lit;
}

TEST_F(GLCameraTest, WorldPointsLightThePredictedPixels)
{
    for (const Pose* pose : {&kTurned, &kTilted}) {
        for (bool letterBoxed : {false, true}) {
            SCOPED_TRACE(std::string(pose->name) + (letterBoxed ? ", letter-boxed" : ", whole window"));
            StartScene(letterBoxed);
            Camera* camera = NewCamera(*pose);
            ASSERT_NE(camera, nullptr);
            const ZqRect screen = RenderDevice::GetCurrentLogicalViewport();
            EXPECT_EQ(screen.mBottom - screen.mTop, letterBoxed ? 720 : kHeight);
            const float w = float(screen.mRight - screen.mLeft), h = float(screen.mBottom - screen.mTop);

            // Each point its own red, green full, so a stray pixel of another shows.
            std::vector<Vector3> points;
            std::vector<std::array<uint8_t, 4>> colors;
            std::vector<Vector3> predicted, model;
            for (const PointCase& c : kPoints) {
                if (c.pose != pose || c.letterBoxed != letterBoxed)
                    continue;
                points.push_back(c.world);
                colors.push_back({uint8_t(40 + 40 * colors.size()), 255, 0, 255});
                predicted.push_back(camera->WorldPosToViewportPos(c.world));
                model.push_back(c.model);
            }
            ASSERT_EQ(points.size(), 5u);
            Draw(*camera, points, colors, false);
            const std::vector<Lit> lit = LitPixels(ReadFrame());

            for (size_t i = 0; i < points.size(); ++i) {
                SCOPED_TRACE(testing::Message() << "point " << i);
                EXPECT_NEAR(predicted[i].x, model[i].x, 1e-5f);
                EXPECT_NEAR(predicted[i].y, model[i].y, 1e-5f);
                EXPECT_NEAR(predicted[i].z, model[i].z, 1e-4f);
                std::vector<Lit> mine;
                for (const Lit& p : lit) {
                    if (p.red == colors[i][0])
                        mine.push_back(p);
                }
                ASSERT_EQ(mine.size(), 1u) << "one pixel per point";
                // The pixel that holds the window position, within one for rounding at its edges.
                for (const Vector3& want : {predicted[i], model[i]}) {
                    const float x = float(screen.mLeft) + want.x * w, y = float(screen.mTop) + want.y * h;
                    EXPECT_LE(std::fabs(float(mine[0].x) + 0.5f - x), 1.0f) << mine[0].x << " for " << x;
                    EXPECT_LE(std::fabs(float(mine[0].y) + 0.5f - y), 1.0f) << mine[0].y << " for " << y;
                }
            }
            EXPECT_EQ(lit.size(), points.size()) << "no stray pixels";
        }
    }
}

TEST_F(GLCameraTest, BoxesReportedInvisibleDrawNothing)
{
    StartScene(false);
    Camera* camera = NewCamera(kTurned);
    ASSERT_NE(camera, nullptr);
    // Boxes turned with the camera, placed in its space (+x is left, +y up, +z ahead), each given
    // by its centre and half size. The top and bottom planes are the picture's edges; the side
    // planes (the angle scaled linearly to the window's shape) lie a little outside the picture's.
    const float tanV = std::tan(0.7853982f / 2);          // 45 degrees high
    const float tanH = std::tan(0.7853982f * 1.25f / 2);  // the side planes' angle
    auto above = [&](float z, float half, float gap) { return (z + half) * tanV + half + gap; };
    auto beside = [&](float z, float half, float gap) { return (z + half) * tanH + half + gap; };
    const struct {
        const char* what;
        Vector3 centre;
        float half;
        bool visible;
        bool draws;
    } boxes[] = {
        {"ahead", Vector3(0, 0, 10), 1.0f, true, true},
        {"behind", Vector3(0, 0, -10), 1.0f, false, false},
        {"between the eye and the near clip", Vector3(0, 0, 0.25f), 0.1f, false, false},
        {"just above the picture", Vector3(0, above(10, 0.5f, 0.05f), 10), 0.5f, false, false},
        {"reaching into the top", Vector3(0, above(10, 0.5f, -0.2f), 10), 0.5f, true, true},
        {"just below the picture", Vector3(0, -above(10, 0.5f, 0.05f), 10), 0.5f, false, false},
        {"reaching into the bottom", Vector3(0, -above(10, 0.5f, -0.2f), 10), 0.5f, true, true},
        {"just past the left plane", Vector3(beside(10, 0.5f, 0.05f), 0, 10), 0.5f, false, false},
        {"just past the right plane", Vector3(-beside(10, 0.5f, 0.05f), 0, 10), 0.5f, false, false},
        {"reaching into the right", Vector3(-beside(10, 0.5f, -0.6f), 0, 10), 0.5f, true, true},
        // Conservative: inside the side plane but beside the picture, and beyond the far clip.
        {"between the left plane and the picture", Vector3(beside(10, 0.5f, -0.1f), 0, 10), 0.5f, true, false},
        {"beyond the far clip", Vector3(0, 0, 150), 1.0f, true, false},
    };
    const BoundingBox unit(Vector3(-1, -1, -1), Vector3(1, 1, 1));
    for (const auto& b : boxes) {
        SCOPED_TRACE(b.what);
        const Transform where(kTurned.transform.mRot, b.centre * kTurned.transform);
        const Vector3 scale(b.half, b.half, b.half);
        EXPECT_EQ(camera->Visible(unit, where, scale), b.visible);

        // The box's twelve triangles, drawn white whichever way they face.
        // Corner i has +x with bit 0 set, +y with bit 1, +z with bit 2.
        Vector3 c[8];
        for (int i = 0; i < 8; ++i) {
            const Vector3 local(i & 1 ? b.half : -b.half, i & 2 ? b.half : -b.half, i & 4 ? b.half : -b.half);
            c[i] = local * where;
        }
        std::vector<Vector3> triangles;
        // Two triangles over each face: the corners sharing one bit, in order round the face.
        const int faces[6][4] = {{0, 1, 3, 2}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 3, 7, 6}, {0, 2, 6, 4}, {1, 3, 7, 5}};
        for (const auto& f : faces) {
            for (int i : {f[0], f[1], f[2], f[0], f[2], f[3]})
                triangles.push_back(c[i]);
        }
        RenderDevice::ClearAll();
        Draw(*camera, triangles, std::vector<std::array<uint8_t, 4>>(triangles.size(), {255, 255, 255, 255}), true);
        const size_t lit = LitPixels(ReadFrame()).size();
        if (b.draws)
            EXPECT_GT(lit, 0u);
        else
            EXPECT_EQ(lit, 0u);
    }
}

}  // namespace
