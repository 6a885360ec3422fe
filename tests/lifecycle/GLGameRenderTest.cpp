// The frame's passes on the real device, with scenes built in memory. Test objects fill a part
// of the viewport they are drawn in with a flat colour (a scissored clear) and log each pass they
// are drawn in; the after effects are a recording stand-in that hands out real pooled targets for
// the buffers, so every bucket's target, clear and viewport shows in the pixels read back.
// Expected rectangles are worked out by hand from the 1280 x 1024 window. At the end, frames of
// two scenes through the real after effects against the generator's python model of the chains.

#include "effects/ZqEffectsManager.h"
#include "effects/after/ZqAfterEffectManager.h"
#include "effects/instances/RenderObjectInterface.h"
#include "effects/instances/ZqRenderInst.h"
#include "effects/instances/ZqRenderInstManager.h"
#include "effects/instances/ZqRenderShadowLightManager.h"
#include "lifecycle/GameRender.h"
#include "lifecycle/GameRenderAfterEffects.h"
#include "lifecycle/LifecycleServices.h"
#include "meta/TypeRegistry.h"
#include "render/GLDeviceTestHelpers.h"
#include "render/device/ZqRenderTargetManager.h"
#include "resources/cache/ObjCacheMgr.h"
#include "scene/Agent.h"
#include "scene/GLWindowTestHelpers.h"
#include "scene/Scene.h"
#include "scene/modules/Camera.h"
#include "scene/modules/Viewport.h"
#include "support/KeyValueText.h"
#include "support/MemoryFileSysTest.h"
#include "support/ServiceScope.h"

#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace {

typedef ZqRenderPasses P;
using zqtest::Near;
using zqtest::Pixel;

constexpr int kWidth = zqtest::GLTestContext::kWidth;
constexpr int kHeight = zqtest::GLTestContext::kHeight;

std::vector<std::string> gLog;

std::string TakeLog()
{
    std::string text;
    for (const std::string& line : gLog)
        text += (text.empty() ? "" : ", ") + line;
    gLog.clear();
    return text;
}

// Fills the rectangle (fractions of the current viewport, from its bottom-left) in every pass it
// is drawn in. It queues itself into every pass the scene collects.
class FlatObject : public RenderObjectInterface {
public:
    FlatObject(Scene* scene, const char* name, Color color, float x0 = 0, float y0 = 0, float x1 = 1, float y1 = 1)
        : RenderObjectInterface(scene), mName(name), mColor(color), mRect{x0, y0, x1, y1}
    {
    }
    void Render(const RenderParameters& params) override
    {
        mCollected = params.mRenderPasses;
        QueueInto(*params.mpRenderInstManager, params.mRenderPasses);
    }
    void QueueInto(ZqRenderInstManager& manager, const ZqRenderPasses& passes)
    {
        for (int pass = 0; pass < P::eRenderPassCount; ++pass) {
            if (!passes.Test(pass) || !((mOnly >> pass) & 1u))
                continue;
            ZqRenderInst* instance = ZqRenderInstManager::smRenderHeap.NewNoDestruct<ZqRenderInst>();
            instance->mpRenderObject = this;
            manager.AddRenderInst(P::RenderPass(pass), instance);
            manager.SortPass(P::RenderPass(pass));
        }
    }
    void DoRender(P::RenderPass pass) override
    {
        gLog.push_back(mName + "@" + std::to_string(int(pass)));
        RenderDevice::SetRenderStateBlock(ZqRenderStateBlock());
        RenderDevice::_BindCurrentFrameBuffer();
        const ZqRenderViewport v = RenderDevice::mViewport;
        zqgl.Scissor(v.mX + int(float(v.mWidth) * mRect[0]), v.mY + int(float(v.mHeight) * mRect[1]),
                     int(float(v.mWidth) * (mRect[2] - mRect[0])), int(float(v.mHeight) * (mRect[3] - mRect[1])));
        zqgl.ClearColor(mColor.r, mColor.g, mColor.b, mColor.a);
        zqgl.Clear(GL_COLOR_BUFFER_BIT);
        zqgl.Scissor(v.mX, v.mY, v.mWidth, v.mHeight);
    }
    std::string mName;
    Color mColor;
    float mRect[4];
    ZqRenderPasses mCollected;
    uint32_t mOnly = ~0u;  // the passes it queues into, of those collected
};

class RecordingShadowLights : public ZqRenderShadowLightManager {
public:
    explicit RecordingShadowLights(const char* name) : mName(name) {}
    bool Begin() override
    {
        gLog.push_back("shadows begin " + mName);
        return true;
    }
    void End() override { gLog.push_back("shadows end " + mName); }
    std::string mName;
};

// The after effects as a log: one queued effect per preparing scene, the bits asked for, real
// 8-bit targets from the pool for the buffers (none with an empty pool).
class RecordingAfterEffects : public GameRenderAfterEffects {
public:
    void PrepareActiveEffectsList(Scene* scene) override
    {
        gLog.push_back("prepare " + std::string(scene->GetName().c_str()));
        mQueued += mEffectsPerScene;
    }
    bool QueueEmpty() override { return mQueued == 0; }
    bool IsEffectActive(int bits) override { return (mBits & bits) != 0; }
    void BufferManagerBeginFrame() override { gLog.push_back("buffers begin"); }
    void ManagerBeginFrame() override { gLog.push_back("chains begin"); }
    ZqRenderTarget* GetBufferAsRenderTarget(int buffer) override
    {
        gLog.push_back("target " + std::to_string(buffer));
        if (!mbPool)
            return nullptr;
        ZqRenderTarget*& target = mTargets[buffer];
        if (!target)
            target = ZqRenderTargetManager::GetRenderTarget(kWidth, kHeight, false, true, false);
        return target;
    }
    void SetProduced(int buffer) override { gLog.push_back("produced " + std::to_string(buffer)); }
    void End3DRendering() override { gLog.push_back("end 3D"); }
    int ChainCount() override { return mQueued; }
    bool Execute(unsigned long index, bool last, bool& intoScene) override
    {
        gLog.push_back("execute " + std::to_string(index) + (last ? " last" : ""));
        intoScene = index == 0;
        return true;
    }
    void EndChainRender(bool flip) override { gLog.push_back(flip ? "end chain, flip" : "end chain"); }
    void BufferManagerEndFrame() override
    {
        gLog.push_back("buffers end");
        for (auto& [buffer, target] : mTargets)
            ZqRenderTargetManager::ReleaseRenderTarget(target);
    }
    void ManagerEndFrame() override
    {
        gLog.push_back("chains end");
        mQueued = 0;
    }

    int mEffectsPerScene = 1;
    int mQueued = 0;
    int mBits = 0;
    bool mbPool = true;
    std::map<int, ZqRenderTarget*> mTargets;  // kept after the frame, for reading back
};

class GLGameRenderTest : public zqtest::MemoryFileSysTest {
protected:
    static void SetUpTestSuite() { zqtest::GLDeviceScope::PrepareSuite(); }

    void SetUp() override
    {
        MemoryFileSysTest::SetUp();
        ASSERT_NE(zqtest::GLTestContext::Window(), nullptr) << "no OpenGL context";
        AddDataFiles();
        mpCache = new ObjCacheMgr();
        if (mpEffects)
            mpEffectsScope = std::make_unique<zqtest::ServiceScope<RenderEffectServices>>(mpEffects);
        ASSERT_NE(mDevice.emplace(kWidth, kHeight, Color(0.0f, 0.0f, 1.0f, 1.0f)).BackBuffer(), nullptr);
        mSavedTechnique = ZqEffectsManager::mCurrentTechnique;
        mSavedCartoon = ZqAfterEffectManager::mFXCartoonEnabled;
        mSavedToon = ZqAfterEffectManager::mToonShaderQuality;
        mSavedShadowQuality = ZqAfterEffectManager::mShadowQuality;
        ZqEffectsManager::mCurrentTechnique = ZqEffectTechnique(0);
        gLog.clear();
    }

    void TearDown() override
    {
        RemoveScenes();
        RenderDevice::SetCurrentRenderTarget(nullptr, true, false, Color(), 0);
        ZqRenderTargetManager::FreeAllRenderTargets();
        mDevice.reset();
        RenderDevice::m16By9RenderingEnabled = false;
        ZqEffectsManager::mCurrentTechnique = mSavedTechnique;
        ZqAfterEffectManager::mFXCartoonEnabled = mSavedCartoon;
        ZqAfterEffectManager::mToonShaderQuality = mSavedToon;
        ZqAfterEffectManager::mShadowQuality = mSavedShadowQuality;
        mpEffectsScope.reset();
        delete mpCache;
        MemoryFileSysTest::TearDown();
    }

    // Files the device finds in "data/" when it starts.
    virtual void AddDataFiles() {}

    // Takes every scene out of the active list and frees them with their objects.
    void RemoveScenes()
    {
        for (Scene* scene : mScenes) {
            for (RenderObject_Viewport* viewport : scene->mViewports)
                viewport->RenderEnd();
            scene->RenderEnd();
            if (scene->mbActive)
                Scene::msActiveSceneList.remove(scene);
            scene->mbActive = false;
            scene->mpShadowLightManager = nullptr;
        }
        mViewports.clear();
        mObjects.clear();
        for (Ptr<Agent>& agent : mAgents)
            Agent::FreeAgent(agent);
        mAgents.clear();
        mScenes.clear();
        mOwnedScenes.clear();
        mCameras.clear();
        ZqRenderInstManager::smRenderHeap.FreeAll();
    }

    // An active scene with a view camera.
    Scene* AddScene(const char* name, bool afterEffects)
    {
        mOwnedScenes.push_back(std::make_unique<Scene>());
        Scene* scene = mOwnedScenes.back().get();
        scene->mName = name;
        scene->mbAfterEffectEnabled = afterEffects;
        scene->mbActive = true;
        Scene::msActiveSceneList.push_back(scene);
        mCameras.push_back(std::make_unique<Camera>());
        scene->mViewCamera = mCameras.back().get();
        mScenes.push_back(scene);
        return scene;
    }
    FlatObject* AddObject(Scene* scene, const char* name, Color color, float x0 = 0, float y0 = 0, float x1 = 1,
                          float y1 = 1)
    {
        mObjects.push_back(std::make_unique<FlatObject>(scene, name, color, x0, y0, x1, y1));
        mAgents.push_back(Agent::AllocateAgent(String(name), scene));
        mObjects.back()->SetAgent(mAgents.back());
        return mObjects.back().get();
    }
    // A viewport object (origin and size as fractions of the screen, from the top) holding one
    // object's instances in the passes given.
    RenderObject_Viewport* AddViewport(Scene* scene, Vector2 origin, Vector2 size, FlatObject* content,
                                       const ZqRenderPasses& passes)
    {
        mViewports.push_back(std::make_unique<RenderObject_Viewport>(Ptr<Scene>(scene)));
        RenderObject_Viewport* viewport = mViewports.back().get();
        mAgents.push_back(Agent::AllocateAgent(String("viewport"), scene));
        viewport->mpAgent = mAgents.back();
        viewport->mViewportOrigin = origin;
        viewport->mViewportSize = size;
        content->QueueInto(viewport->mRenderInstManager, passes);
        return viewport;
    }

    static void FillBackBuffer(const Color& color)
    {
        RenderDevice::SetCurrentRenderTarget(ZqRenderTargetManager::GetDefaultRenderTarget(), false, false, Color(), 0);
        RenderDevice::ClearColor(false, color);
        // Nothing bound: the frame's first bucket switches to its target and takes its clears.
        RenderDevice::SetCurrentRenderTarget(nullptr, false, false, Color(), 0);
    }
    static Pixel Read(ZqRenderTarget* target, int x, int y)
    {
        RenderDevice::SetCurrentRenderTarget(target ? target : ZqRenderTargetManager::GetDefaultRenderTarget(), false,
                                             false, Color(), 0);
        RenderDevice::_BindCurrentFrameBuffer();
        uint8_t bytes[4] = {};
        zqgl.PixelStorei(GL_PACK_ALIGNMENT, 1);
        zqgl.ReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, bytes);
        return Pixel{bytes[0], bytes[1], bytes[2], bytes[3]};
    }

    ObjCacheMgr* mpCache = nullptr;
    std::optional<zqtest::GLDeviceScope> mDevice;
    zqtest::GLWindowServices mWindow;
    zqtest::ServiceScope<RenderWindowServices> mWindowScope{&mWindow};
    // The device sees no effect system unless a test runs the engine's (mpEffects null).
    zqtest::GLNoEffectSystem mNoEffects;
    RenderEffectServices* mpEffects = &mNoEffects;  // installed before the device starts
    std::unique_ptr<zqtest::ServiceScope<RenderEffectServices>> mpEffectsScope;
    RecordingAfterEffects mAfterEffects;
    zqtest::ServiceScope<GameRenderAfterEffects> mAfterEffectsScope{&mAfterEffects};
    std::vector<std::unique_ptr<Scene>> mOwnedScenes;
    std::vector<Scene*> mScenes;
    std::vector<std::unique_ptr<Camera>> mCameras;
    std::vector<std::unique_ptr<FlatObject>> mObjects;
    std::vector<std::unique_ptr<RenderObject_Viewport>> mViewports;
    std::vector<Ptr<Agent>> mAgents;
    ZqEffectTechnique mSavedTechnique{};
    bool mSavedCartoon = false;
    int mSavedToon = 0;
    int mSavedShadowQuality = 1;
};

const Pixel kRed{255, 0, 0, 255}, kGreen{0, 255, 0, 255}, kBlue{0, 0, 255, 255}, kYellow{255, 255, 0, 255},
    kGrey{128, 128, 128, 255};

// Two scenes straight into the back buffer: the first clears it to the device's colour, the
// second draws over it, a viewport object in its rectangle; the shadow-buffer passes are
// collected but not drawn.
TEST_F(GLGameRenderTest, WithoutAfterEffectsScenesDrawIntoTheBackBufferInOrder)
{
    Scene* first = AddScene("first", false);
    Scene* second = AddScene("second", false);
    Scene* hidden = AddScene("hidden", false);
    hidden->SetHidden(true);
    RecordingShadowLights shadows[] = {RecordingShadowLights("first"), RecordingShadowLights("second"),
                                       RecordingShadowLights("hidden")};
    first->mpShadowLightManager = &shadows[0];
    second->mpShadowLightManager = &shadows[1];
    hidden->mpShadowLightManager = &shadows[2];
    FlatObject* red = AddObject(first, "red", Color(1, 0, 0, 1), 0.0f, 0.0f, 0.5f, 1.0f);  // left half
    AddObject(second, "green", Color(0, 1, 0, 1), 0.5f, 0.5f, 1.0f, 1.0f);                 // top right
    AddObject(hidden, "ghost", Color(1, 1, 1, 1));
    // 1280 * 0.5 = 640, 1024 * 0.5 = 512 rows down, 320 x 256: OpenGL rows 256 to 511.
    FlatObject yellow(nullptr, "yellow", Color(1, 1, 0, 1));
    AddViewport(second, Vector2(0.5f, 0.5f), Vector2(0.25f, 0.25f), &yellow,
                ZqRenderPasses((1u << P::eRenderPassMain) | (1u << P::eRenderPassShadowBuffer)));
    FillBackBuffer(Color(0.5f, 0.5f, 0.5f, 1.0f));

    // Nothing queued: the after-effect path declines before drawing, having prepared only the
    // scenes that allow after effects (none).
    mAfterEffects.mEffectsPerScene = 0;
    LifecycleServices& services = LifecycleServices::Get();
    EXPECT_FALSE(services.GameRenderRenderFXAfterEffects());
    EXPECT_EQ(TakeLog(), "");
    services.GameRenderRenderFXNoAfterEffects(false);

    // Technique 0: shadow lights of every active scene, hidden ones too; the shadow-buffer passes
    // collected; each scene's bucket draws PreZ, Main and MainAlpha.
    EXPECT_EQ(TakeLog(), "shadows begin first, shadows begin second, shadows begin hidden, red@0, red@1, red@8, "
                         "green@0, green@1, green@8, yellow@1, shadows end first, shadows end second, "
                         "shadows end hidden");
    EXPECT_EQ(red->mCollected.mPasses, GameRender::NoAfterEffectPasses(0).mPasses);

    EXPECT_TRUE(Near(Read(nullptr, 10, 10), kRed));
    EXPECT_TRUE(Near(Read(nullptr, 639, 1000), kRed));
    EXPECT_TRUE(Near(Read(nullptr, 1279, 1023), kGreen));
    EXPECT_TRUE(Near(Read(nullptr, 640, 512), kGreen));
    EXPECT_TRUE(Near(Read(nullptr, 640, 256), kYellow));
    EXPECT_TRUE(Near(Read(nullptr, 959, 511), kYellow));
    EXPECT_TRUE(Near(Read(nullptr, 960, 300), kBlue));  // cleared by the first scene only
    EXPECT_TRUE(Near(Read(nullptr, 700, 255), kBlue));
    EXPECT_TRUE(Near(Read(nullptr, 1279, 0), kBlue));
}

TEST_F(GLGameRenderTest, WithoutAfterEffectsTheOverlayFlagAndTheTechniqueChooseWhatIsDrawn)
{
    Scene* tint = AddScene("fx_overlayColorTint_red", false);
    Scene* room = AddScene("room", false);
    RecordingShadowLights shadows("room");
    room->mpShadowLightManager = &shadows;
    AddObject(tint, "tint", Color(1, 0, 0, 1));
    FlatObject* plain = AddObject(room, "plain", Color(0, 1, 0, 1), 0.0f, 0.0f, 0.5f, 0.5f);
    FillBackBuffer(Color(0.5f, 0.5f, 0.5f, 1.0f));

    // Technique 1: no shadow lights, the three plain passes; the overlay left out, so the room is
    // the first scene drawn and clears.
    ZqEffectsManager::mCurrentTechnique = ZqEffectTechnique(1);
    EXPECT_TRUE(GameRender::RenderFX_NoAfterEffects(true));
    EXPECT_EQ(TakeLog(), "plain@0, plain@1, plain@8");
    EXPECT_EQ(plain->mCollected.mPasses, GameRender::NoAfterEffectPasses(1).mPasses);
    EXPECT_TRUE(Near(Read(nullptr, 0, 0), kGreen));
    EXPECT_TRUE(Near(Read(nullptr, 1000, 1000), kBlue));
}

// Steps 0 to 5 of one scene by cartoon setting, toon quality and effect bits: which buffers the
// passes draw into, which they mark produced, and which passes the object is drawn in.
TEST_F(GLGameRenderTest, StepsDrawTheirBuffersByCartoonToonQualityAndEffects)
{
    struct Case {
        const char* what;
        bool cartoon;
        int toon;
        int bits;
        const char* log;
    };
    typedef GameRenderAfterEffects FX;
    const Case cases[] = {
        {"plain", false, 0, 0, "target 0, o@0, o@1, o@8, produced 0, produced 6"},
        {"cartoon off ignores the quality", false, 2, 0, "target 0, o@0, o@1, o@8, produced 0, produced 6"},
        {"toon 0", true, 0, 0,
         "target 19, o@18, produced 19, target 0, o@0, o@1, o@8, o@19, produced 0, produced 6, target 21, o@17, "
         "target 21, o@16, produced 21"},
        {"toon 1", true, 1, 0,
         "target 19, o@18, produced 19, target 0, o@0, o@1, o@8, o@19, produced 0, produced 6, target 21, o@17, "
         "target 21, o@16, produced 21"},
        {"toon 2: no alpha, the alpha clear, no visibility or depth", true, 2, 0,
         "target 19, o@20, produced 19, target 19, o@21, target 0, o@0, o@1, o@8, o@19, produced 0, produced 6"},
        {"toon 3: no cartoon buffer, environment lighting", true, 3, 0,
         "target 0, o@0, o@1, o@8, o@19, produced 0, produced 6"},
        {"glow", false, 0, FX::eEffectGlow,
         "target 0, o@0, o@1, o@8, produced 0, target 6, o@2, o@10, o@12, produced 6"},
        {"dim selection wins over glow", false, 0, FX::eEffectGlow | FX::eEffectDimSelection,
         "target 0, o@0, o@1, o@8, produced 0, target 6, o@13, produced 6"},
        {"2D shadow", false, 0, FX::eEffect2DShadow,
         "target 0, o@0, o@1, o@8, produced 0, target 7, o@14, produced 7, produced 6"},
        {"depth of field", false, 0, FX::eEffectDepthOfField,
         "target 0, o@0, o@1, o@3, o@8, o@11, produced 0, produced 6"},
    };
    Scene* scene = AddScene("room", true);
    FlatObject* object = AddObject(scene, "o", Color(1, 0, 0, 1));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ZqAfterEffectManager::mFXCartoonEnabled = c.cartoon;
        ZqAfterEffectManager::mToonShaderQuality = c.toon;
        mAfterEffects.mBits = c.bits;
        scene->GetRenderInstManager().Clear();
        object->QueueInto(scene->GetRenderInstManager(), ZqRenderPasses(0x3FFFFFu));  // every pass
        for (int step = 0; step < 6; ++step)
            EXPECT_TRUE(GameRender::RenderSceneFX_AfterEffects(step, scene, nullptr, false, true));
        EXPECT_EQ(TakeLog(), c.log);
        for (auto& [buffer, target] : mAfterEffects.mTargets)
            ZqRenderTargetManager::ReleaseRenderTarget(target);
        mAfterEffects.mTargets.clear();
    }
    // With shadows the scene pass adds the three shadow-buffer passes.
    ZqAfterEffectManager::mFXCartoonEnabled = false;
    mAfterEffects.mBits = 0;
    scene->GetRenderInstManager().Clear();
    object->QueueInto(scene->GetRenderInstManager(), ZqRenderPasses(0x3FFFFFu));
    GameRender::RenderSceneFX_AfterEffects(1, scene, nullptr, true, true);
    EXPECT_EQ(TakeLog(), "target 0, o@0, o@1, o@5, o@6, o@8, o@9, produced 0");
    for (auto& [buffer, target] : mAfterEffects.mTargets)
        ZqRenderTargetManager::ReleaseRenderTarget(target);
}

// A whole frame through the after effects: a scene that allows them, with a viewport object,
// drawn into the buffers, then a scene without after effects drawn over the chains into the back
// buffer. The buffers hold the clears and drawings of their passes.
TEST_F(GLGameRenderTest, AfterEffectFrameDrawsScenesIntoBuffersThenTheRestOverTheChains)
{
    Scene* room = AddScene("room", true);
    Scene* plain = AddScene("plain", false);
    RecordingShadowLights shadows[] = {RecordingShadowLights("room"), RecordingShadowLights("plain")};
    room->mpShadowLightManager = &shadows[0];
    plain->mpShadowLightManager = &shadows[1];
    room->mGlowClearColor = Color(0.0f, 1.0f, 0.0f, 1.0f);
    FlatObject* red = AddObject(room, "red", Color(1, 0, 0, 1), 0.0f, 0.0f, 0.5f, 1.0f);  // left half
    AddObject(plain, "green", Color(0, 1, 0, 1), 0.0f, 0.75f, 0.25f, 1.0f);               // top-left corner
    FlatObject yellow(nullptr, "yellow", Color(1, 1, 0, 1));
    // 1280 * 0.75 = 960, rows 0 to 255 from the top: OpenGL rows 768 to 1023.
    AddViewport(room, Vector2(0.75f, 0.0f), Vector2(0.25f, 0.25f), &yellow,
                ZqRenderPasses((1u << P::eRenderPassMain) | (1u << P::eRenderPassGlow)));
    mAfterEffects.mBits = GameRenderAfterEffects::eEffectGlow;
    mAfterEffects.mEffectsPerScene = 2;
    FillBackBuffer(Color(0.5f, 0.5f, 0.5f, 1.0f));

    EXPECT_TRUE(LifecycleServices::Get().GameRenderRenderFXAfterEffects());
    EXPECT_EQ(TakeLog(), "prepare room, shadows begin room, buffers begin, chains begin, "
                         // step 1, the scene and its viewport object (steps 0, 2, 4 and 5 draw nothing)
                         "target 0, red@0, red@1, red@5, red@6, red@8, red@9, produced 0, "
                         "target 0, yellow@1, produced 0, "
                         // step 3
                         "target 6, red@2, red@10, red@12, produced 6, target 6, yellow@12, produced 6, "
                         "end 3D, execute 0, end chain, flip, execute 1 last, end chain, "
                         "green@0, green@1, green@8, buffers end, chains end, shadows end room, shadows end plain");
    EXPECT_EQ(red->mCollected.mPasses,
              GameRender::AfterEffectPasses(GameRenderAfterEffects::eEffectGlow, true, true, false, 0).mPasses);

    // The scene buffer: cleared to the device's colour with alpha one half, the scene and the
    // viewport object in it.
    ZqRenderTarget* sceneBuffer = mAfterEffects.mTargets[GameRenderAfterEffects::eBufferScene];
    ZqRenderTarget* glowBuffer = mAfterEffects.mTargets[GameRenderAfterEffects::eBufferGlow];
    ASSERT_NE(sceneBuffer, nullptr);
    ASSERT_NE(glowBuffer, nullptr);
    const Pixel sceneClear{0, 0, 255, 128};
    EXPECT_TRUE(Near(Read(sceneBuffer, 0, 0), kRed));
    EXPECT_TRUE(Near(Read(sceneBuffer, 960, 768), kYellow));
    EXPECT_TRUE(Near(Read(sceneBuffer, 1279, 1023), kYellow));
    EXPECT_TRUE(Near(Read(sceneBuffer, 959, 1023), sceneClear));
    EXPECT_TRUE(Near(Read(sceneBuffer, 960, 767), sceneClear));
    // The glow buffer: the scene's glow clear colour with alpha 0, then the drawings.
    EXPECT_TRUE(Near(Read(glowBuffer, 0, 0), kRed));
    EXPECT_TRUE(Near(Read(glowBuffer, 1279, 1023), kYellow));
    EXPECT_TRUE(Near(Read(glowBuffer, 700, 700), (Pixel{0, 255, 0, 0})));
    // The back buffer: untouched by the after-effect scene; the plain scene drew over it without
    // clearing.
    EXPECT_TRUE(Near(Read(nullptr, 0, 1023), kGreen));
    EXPECT_TRUE(Near(Read(nullptr, 0, 0), kGrey));
    EXPECT_TRUE(Near(Read(nullptr, 1279, 1023), kGrey));
}

// Two scenes that allow after effects: both prepare their effects and draw their steps, but only
// the first one's shadow lights are begun; every active scene ends them.
TEST_F(GLGameRenderTest, AfterEffectFrameBeginsOnlyTheFirstScenesShadowLights)
{
    Scene* first = AddScene("first", true);
    Scene* second = AddScene("second", true);
    RecordingShadowLights shadows[] = {RecordingShadowLights("first"), RecordingShadowLights("second")};
    first->mpShadowLightManager = &shadows[0];
    second->mpShadowLightManager = &shadows[1];
    AddObject(first, "a", Color(1, 0, 0, 1));
    AddObject(second, "b", Color(0, 1, 0, 1));
    ZqAfterEffectManager::mShadowQuality = 1;
    EXPECT_TRUE(GameRender::RenderFX_AfterEffects());
    EXPECT_EQ(TakeLog(), "prepare first, prepare second, shadows begin first, buffers begin, chains begin, "
                         "target 0, a@0, a@1, a@5, a@6, a@8, a@9, produced 0, produced 6, "
                         "target 0, b@0, b@1, b@5, b@6, b@8, b@9, produced 0, produced 6, "
                         "end 3D, execute 0, end chain, flip, execute 1 last, end chain, "
                         "buffers end, chains end, shadows end first, shadows end second");

    // Shadow quality 2: no shadow lights, no shadow-buffer passes. (The engine frame empties the
    // scenes' lists between frames.)
    for (Scene* scene : mScenes)
        scene->RenderEnd();
    ZqAfterEffectManager::mShadowQuality = 2;
    EXPECT_TRUE(GameRender::RenderFX_AfterEffects());
    EXPECT_EQ(TakeLog(), "prepare first, prepare second, buffers begin, chains begin, "
                         "target 0, a@0, a@1, a@8, produced 0, produced 6, "
                         "target 0, b@0, b@1, b@8, produced 0, produced 6, "
                         "end 3D, execute 0, end chain, flip, execute 1 last, end chain, "
                         "buffers end, chains end, shadows end first, shadows end second");
}

// An empty pool: every buffer has no target, so each pass draws into the back buffer instead.
TEST_F(GLGameRenderTest, WithoutBufferTargetsThePassesDrawIntoTheBackBuffer)
{
    Scene* scene = AddScene("room", true);
    AddObject(scene, "red", Color(1, 0, 0, 1), 0.0f, 0.0f, 0.5f, 0.5f);
    mAfterEffects.mbPool = false;
    FillBackBuffer(Color(0.5f, 0.5f, 0.5f, 1.0f));
    EXPECT_TRUE(GameRender::RenderFX_AfterEffects());
    EXPECT_TRUE(Near(Read(nullptr, 0, 0), kRed));
    EXPECT_TRUE(Near(Read(nullptr, 1000, 1000), (Pixel{0, 0, 255, 128})));
    EXPECT_TRUE(mAfterEffects.mTargets.empty());
}

// The real after effects with no effect binaries: nothing can be activated, so the after-effect
// path declines before drawing and the frame is drawn without after effects.
TEST_F(GLGameRenderTest, MissingAfterEffectBinariesFallBackToTheFrameWithout)
{
    GameRenderAfterEffects::Install(nullptr);
    const int savedActive = ZqAfterEffectManager::mActiveEffects;
    ZqAfterEffectManager::mActiveEffects = GameRenderAfterEffects::eEffectGlow;
    Scene* scene = AddScene("room", true);
    AddObject(scene, "red", Color(1, 0, 0, 1), 0.0f, 0.0f, 0.5f, 0.5f);
    FillBackBuffer(Color(0.5f, 0.5f, 0.5f, 1.0f));

    LifecycleServices& services = LifecycleServices::Get();
    EXPECT_FALSE(services.GameRenderRenderFXAfterEffects());
    EXPECT_EQ(TakeLog(), "");
    services.GameRenderRenderFXNoAfterEffects(false);
    EXPECT_EQ(TakeLog(), "red@0, red@1, red@8");
    EXPECT_TRUE(Near(Read(nullptr, 0, 0), kRed));
    EXPECT_TRUE(Near(Read(nullptr, 1000, 1000), kBlue));
    ZqAfterEffectManager::mActiveEffects = savedActive;
}

// --- two scenes through the real after effects ----------------------------------------------------

// The generator's model: key, then numbers (after_effects.txt).
std::map<std::string, std::vector<double>> ChainModel()
{
    return zqtest::ReadKeyValues(zqtest::MemoryFileSysScope::ReadFixture("effect/after_effects.txt"));
}

// The frame with the real after-effect manager, buffers and chains, the device started with the
// effect system and the after-effect binaries of tools/fixtures/make_effect_fixtures.py (fragment programs
// that copy, halve, add or mix their inputs).
class GLAfterEffectFrameTest : public GLGameRenderTest {
protected:
    GLAfterEffectFrameTest() : mSavedActive(ZqAfterEffectManager::mActiveEffects) { mpEffects = nullptr; }

    void SetUp() override
    {
        GLGameRenderTest::SetUp();
        if (HasFatalFailure())
            return;
        GameRenderAfterEffects::Install(nullptr);  // the real manager, buffers and chains
        mSavedTint = ZqAfterEffectManager::mFXColorTint;
        mSavedOpacity = ZqAfterEffectManager::mFXColorOpacity;
        mSavedIntensity = ZqAfterEffectManager::mFXIntensity;
        ZqAfterEffectManager::mShadowQuality = 2;  // no shadow maps: the scenes have no lights
        mModel = ChainModel();
        ASSERT_FALSE(mModel.empty());
        RenderDevice::mClearColor = ColorOf("frame_clear");
        // The device made every after effect when it started.
        ASSERT_NE(ZqAfterEffectManager::GetAfterEffect(eEffectFX_FinalOutline), nullptr);
    }

    // The after-effect binaries, under the lower-case names the file system looks up.
    void AddDataFiles() override
    {
        Meta::Initialize();  // the effect binaries' type descriptions
        std::vector<std::string> names = {
            "FX_Simple",       "FX_GaussianBlurX1", "FX_GaussianBlurX2", "FX_GaussianBlurX3",   "FX_GaussianBlurX4",
            "FX_DepthOfField", "FX_Glow",           "FX_DimSelection",   "FX_2DShadowDiffMask", "FX_2DShadowFinal",
            "FX_Color",        "FX_Levels",         "FX_Outline",        "FX_OutlineBlur",      "FX_FinalOutline"};
        for (int k = 0; k < 8; ++k)
            names.push_back("FX_ShadowMap" + std::to_string(k) + "Blur");
        for (const std::string& name : names) {
            std::string key = name + ".zqfxb";
            for (char& c : key)
                c = char(std::tolower(static_cast<unsigned char>(c)));
            mpData->mFiles[key.c_str()] = zqtest::MemoryFileSysScope::ReadFixture("effect/" + name + ".zqfxb");
        }
    }

    void TearDown() override
    {
        ZqAfterEffectBufferManager::EndFrame();
        ZqAfterEffectManager::EndFrame();
        ZqAfterEffectManager::mActiveEffects = mSavedActive;
        ZqAfterEffectManager::mFXColorTint = mSavedTint;
        ZqAfterEffectManager::mFXColorOpacity = mSavedOpacity;
        ZqAfterEffectManager::mFXIntensity = mSavedIntensity;
        GLGameRenderTest::TearDown();
    }

    Color ColorOf(const std::string& key) const
    {
        const std::vector<double>& v = mModel.at(key);
        return Color(float(v.at(0) / 255.0), float(v.at(1) / 255.0), float(v.at(2) / 255.0), 1.0f);
    }
    Color TintOf(const std::string& key) const
    {
        const std::vector<double>& v = mModel.at(key);
        return Color(float(v.at(0)), float(v.at(1)), float(v.at(2)), 1.0f);
    }
    float ValueOf(const std::string& key) const { return float(mModel.at(key).at(0)); }

    std::map<std::string, std::vector<double>> mModel;
    int mSavedActive = 0;
    Color mSavedTint;
    float mSavedOpacity = 0.0f;
    float mSavedIntensity = 0.0f;
};

// Two scenes through the frame's after-effect path with the real after effects: flat colours drawn
// into the buffers, the chains each after-effect scene queued, then the scene without after
// effects. The back buffer must equal the generator's model of the frame within 2 units. The
// model follows the frame's order as it stands, which shows in the cases:
// - plain_over: a scene without after effects is drawn over the chains even when listed first;
// - two_effects: each after-effect scene's colour pass asks for the scene buffer cleared, but a
//   target is cleared only when it becomes current; with no other buffer drawn in between, the
//   second scene draws over the first's image; the colour and levels settings are the last
//   after-effect scene's for every chain, the colour chain the first scene queued included;
// - two_glows: the first scene's glow step makes the glow buffer current, so the second scene's
//   colour pass clears the scene buffer again and wipes the first scene's image (the frame's order
//   of steps does this); each scene queues its own glow, so the glow is added twice, both times
//   from the glow buffer as the second scene drew it;
// - together: one after-effect scene with every effect (its glow, 2D-shadow and cartoon depth
//   drawings in their buffers) and the plain scene over the seven chains.
TEST_F(GLAfterEffectFrameTest, TwoScenesMatchTheChainModel)
{
    const uint32_t kMain = (1u << P::eRenderPassPreZ) | (1u << P::eRenderPassMain) | (1u << P::eRenderPassMainAlpha);
    const uint32_t kGlow =
        (1u << P::eRenderPassGlowMain) | (1u << P::eRenderPassGlowMainAlpha) | (1u << P::eRenderPassGlow);
    struct Flat {
        const char* colour;  // model key
        float rect[4];       // fractions of the screen from its bottom-left corner
        uint32_t passes;
    };
    struct SceneSpec {
        const char* name;
        bool afterEffects;
        const char* settings;  // "a" or "b": the model's colour and levels settings of the scene
        int wants;             // of the bits below
        std::vector<Flat> objects;
    };
    struct Case {
        const char* name;
        int activeEffects;
        std::vector<SceneSpec> scenes;  // in the active list's order
    };
    enum { kColour = 1, kLevels = 2, k2DShadow = 4, kDepthOfField = 8, kCartoon = 16 };
    const uint32_t k2DShadowPass = 1u << P::eRenderPass2DShadow, kDepthPass = 1u << P::eRenderPassCartoonDepth;
    const float kLeft[4] = {0.0f, 0.0f, 0.5f, 1.0f}, kRight[4] = {0.5f, 0.0f, 1.0f, 1.0f},
                kTop[4] = {0.0f, 0.5f, 1.0f, 1.0f}, kTopRight[4] = {0.5f, 0.5f, 1.0f, 1.0f};
    const auto flat = [](const char* colour, const float* rect, uint32_t passes) {
        return Flat{colour, {rect[0], rect[1], rect[2], rect[3]}, passes};
    };
    const Case cases[] = {
        {"plain_over",
         0,
         {{"overlay", false, nullptr, 0, {flat("frame_plain", kTopRight, kMain)}},
          {"room", true, "a", kColour | kLevels, {flat("frame_a", kLeft, kMain)}}}},
        {"two_effects",
         0,
         {{"room", true, "a", kColour, {flat("frame_a", kLeft, kMain)}},
          {"second", true, "b", kLevels, {flat("frame_b", kTop, kMain)}}}},
        {"two_glows",
         GameRenderAfterEffects::eEffectGlow,
         {{"room", true, "a", 0, {flat("frame_a", kLeft, kMain), flat("frame_glow_a", kLeft, kGlow)}},
          {"second", true, "b", 0, {flat("frame_b", kTop, kMain), flat("frame_glow_b", kRight, kGlow)}}}},
        {"together",
         GameRenderAfterEffects::eEffectGlow | GameRenderAfterEffects::eEffectDepthOfField,
         {{"room",
           true,
           "a",
           kColour | kLevels | k2DShadow | kDepthOfField | kCartoon,
           {flat("frame_a", kLeft, kMain), flat("frame_glow_a", kLeft, kGlow),
            flat("frame_shadow2d", kTop, k2DShadowPass), flat("frame_depth", kRight, kDepthPass)}},
          {"overlay", false, nullptr, 0, {flat("frame_plain", kTopRight, kMain)}}}},
    };
    const std::pair<const char*, std::pair<int, int>> kPoints[] = {{"bottom_left", {kWidth / 4, kHeight / 4}},
                                                                   {"bottom_right", {3 * kWidth / 4, kHeight / 4}},
                                                                   {"top_left", {kWidth / 4, 3 * kHeight / 4}},
                                                                   {"top_right", {3 * kWidth / 4, 3 * kHeight / 4}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const SceneSpec& spec : c.scenes) {
            Scene* scene = AddScene(spec.name, spec.afterEffects);
            if (spec.settings) {
                const std::string k = spec.settings;
                scene->mFXColorActive = (spec.wants & kColour) != 0;
                scene->mFXLevelsActive = (spec.wants & kLevels) != 0;
                scene->mb2DShadowEnabled = (spec.wants & k2DShadow) != 0;
                scene->mbFXCartoonActive = (spec.wants & kCartoon) != 0;
                scene->GetViewCamera()->mbDOFEnabled = (spec.wants & kDepthOfField) != 0;
                scene->mFXColor = TintOf("frame_tint_" + k);
                scene->mFXColorOpacity = ValueOf("frame_opacity_" + k);
                scene->mFXLevelsIntensity = ValueOf("frame_levels_" + k);
                scene->mGlowClearColor = ColorOf("frame_glow_clear_" + k);
            }
            for (const Flat& f : spec.objects) {
                FlatObject* object =
                    AddObject(scene, f.colour, ColorOf(f.colour), f.rect[0], f.rect[1], f.rect[2], f.rect[3]);
                object->mOnly = f.passes;
            }
        }
        ZqAfterEffectManager::mActiveEffects = c.activeEffects;
        // The cartoon flag as the previous frame's scenes left it: the frame reads it for the queue
        // and the pass set before this frame's scenes copy theirs.
        ZqAfterEffectManager::mFXCartoonEnabled = false;
        for (const SceneSpec& spec : c.scenes)
            ZqAfterEffectManager::mFXCartoonEnabled |= spec.afterEffects && (spec.wants & kCartoon);
        ZqAfterEffectManager::mToonShaderQuality = 0;
        FillBackBuffer(Color(1.0f, 1.0f, 1.0f, 1.0f));
        ASSERT_TRUE(GameRender::RenderFX_AfterEffects());
        for (Scene* scene : mScenes)
            scene->RenderEnd();
        for (const auto& [where, xy] : kPoints) {
            const std::vector<double>& rgb = mModel.at(std::string("frame_") + c.name + "_" + where);
            const Pixel p = Read(nullptr, xy.first, xy.second);
            for (int i = 0; i < 3; ++i)
                EXPECT_NEAR(p[i], rgb.at(i), 2.0) << where << " channel " << i;
        }
        // Every buffer's target went back to the pool.
        EXPECT_TRUE(ZqRenderTargetManager::BeginFrame());
        RemoveScenes();
        gLog.clear();
    }
}

}  // namespace
