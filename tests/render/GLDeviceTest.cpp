// The render device on a real OpenGL context: which calls the state difference makes (counted by
// a pass-through in front of the real entry points), start-up from the preferences, the services
// it calls in start-up order, re-initialisation at present, the allocator's reclaim rounds with
// the storage call made to report exhausted memory, blocks of meaningless codes, textures and
// buffers.

#include "render/GLDeviceTestHelpers.h"
#include "support/ServiceScope.h"

#include "core/containers/DCArray.h"
#include "engine/GameEngine.h"
#include "engine/GameEngineObjects.h"
#include "meta/TypeRegistry.h"
#include "meta/props/PropertySet.h"
#include "render/RenderServices.h"
#include "render/device/ZqRenderResource.h"
#include "render/device/ZqRenderTargetManager.h"
#include "render/textures/ZqTexture.h"
#include "resources/cache/CacheServices.h"
#include "resources/cache/ObjCacheMgr.h"
#include "support/ConsoleCapture.h"

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace {

using zqtest::GLCallCounter;
// Shorthand for the state-index names in the tables below.
typedef ZqRenderStateBlock RS;

class GLDeviceStateTest : public zqtest::GLDeviceTest {};

// Applying a block equal to the current one, whether the same object or a copy, calls no OpenGL
// entry point. The counter is created after the first application, so it sees only the repeats.
TEST_F(GLDeviceStateTest, TheSameBlockTwiceMakesNoCall)
{
    ZqRenderStateBlock block;
    block.SetBlendMode(kBlendAlpha, false);
    RenderDevice::SetRenderStateBlock(block);
    GLCallCounter counter;
    RenderDevice::SetRenderStateBlock(block);
    RenderDevice::SetRenderStateBlock(ZqRenderStateBlock(block));
    EXPECT_EQ(counter.Total(), 0);
}

TEST_F(GLDeviceStateTest, OnlyChangedStatesReachOpenGL)
{
    // Each case changes one state between two otherwise default blocks and lists the entry points
    // the transition must call, with counts. Every case expects one DepthFunc call, even when
    // depth is not the changed state. The flip state shows up as FrontFace plus one Enable, and
    // depth bias as Enable plus PolygonOffset.
    const struct {
        const char* mName;
        unsigned mState, mFrom, mTo;
        std::map<std::string, int> mCalls;
    } cases[] = {
        {"alpha reference", RS::eRSAlphaRef, 127, 128, {{"AlphaFunc", 1}, {"DepthFunc", 1}}},
        {"alpha function", RS::eRSAlphaFunc, 5, 2, {{"AlphaFunc", 1}, {"DepthFunc", 1}}},
        {"destination factor", RS::eRSDestBlend, 6, 2, {{"BlendFunc", 1}, {"DepthFunc", 1}}},
        {"blend colour", RS::eRSBlendFactor, 0, 0x80FF0000u, {{"BlendColor", 1}, {"DepthFunc", 1}}},
        {"flip", RS::eRSInvertCullMode, 0, 1, {{"FrontFace", 1}, {"Enable", 1}, {"DepthFunc", 1}}},
        {"culling off", RS::eRSCullMode, 2, 1, {{"Disable", 1}, {"DepthFunc", 1}}},
        {"depth bias", RS::eRSZBias, 0, 3, {{"Enable", 1}, {"PolygonOffset", 1}, {"DepthFunc", 1}}},
        {"write mask", RS::eRSColorWriteEnable, 15, 5, {{"ColorMask", 1}, {"DepthFunc", 1}}},
        {"depth test", RS::eRSZEnable, 1, 0, {{"Disable", 1}, {"DepthFunc", 1}}},
        {"depth function", RS::eRSZFunc, 4, 2, {{"DepthFunc", 1}}},
        // The first state is neither applied nor compared apart from the words.
        {"flag 0", RS::eRSFlag0, 1, 0, {{"DepthFunc", 1}}},
    };
    for (const auto& c : cases) {
        ZqRenderStateBlock from;
        // The to block is copied from the from block before its own change, so the two blocks
        // differ in exactly one state.
        from.InternalSetRenderState(c.mState, c.mFrom);
        ZqRenderStateBlock to = from;
        to.InternalSetRenderState(c.mState, c.mTo);
        // Applying the from block first makes it current, so the counter below sees only the
        // one-state transition.
        RenderDevice::SetRenderStateBlock(from);
        GLCallCounter counter;
        RenderDevice::SetRenderStateBlock(to);
        EXPECT_EQ(counter.Calls(), c.mCalls) << c.mName;
    }
}

// Single-state calls apply only their own state. An alpha reference costs AlphaFunc plus the usual
// DepthFunc, and a depth mode costs just DepthFunc. Setting kBlendInvAlphaTest sets the alpha
// function to 2 and leaves the source factor of 10 in place.
TEST_F(GLDeviceStateTest, OneStateAtATimeAndAFullApplicationAfterInvalidation)
{
    RenderDevice::SetRenderStateBlock(ZqRenderStateBlock());
    {
        GLCallCounter counter;
        RenderDevice::InternalSetRenderState(RS::eRSAlphaRef, 128);
        EXPECT_EQ(counter.Calls(), (std::map<std::string, int>{{"AlphaFunc", 1}, {"DepthFunc", 1}}));
        EXPECT_EQ(RenderDevice::mCurrentRenderState.InternalGetRenderState(RS::eRSAlphaRef), 128u);
        counter.Reset();
        RenderDevice::SetDepthMode(ZTestFunction{7});
        EXPECT_EQ(counter.Calls(), (std::map<std::string, int>{{"DepthFunc", 1}}));
        // kBlendInvAlphaTest leaves the blend operation and factors as they were.
        RenderDevice::InternalSetRenderState(RS::eRSSrcBlend, 10);
        RenderDevice::SetBlendMode(RenderDevice::kBlendInvAlphaTest);
        EXPECT_EQ(RenderDevice::mCurrentRenderState.InternalGetRenderState(RS::eRSSrcBlend), 10u);
        EXPECT_EQ(RenderDevice::mCurrentRenderState.InternalGetRenderState(RS::eRSAlphaFunc), 2u);
    }
    // Once kInvalid is stored as the current block, applying a default block calls each listed
    // entry point once, as a full application rather than a difference.
    RenderDevice::mCurrentRenderState = ZqRenderStateBlock::kInvalid;
    GLCallCounter counter;
    RenderDevice::SetRenderStateBlock(ZqRenderStateBlock());
    const std::map<std::string, int> calls = counter.Calls();
    for (const char* entry :
         {"DepthFunc", "DepthMask", "BlendEquation", "BlendFunc", "ColorMask", "FrontFace", "AlphaFunc", "BlendColor"})
        EXPECT_EQ(calls.count(entry), 1u) << entry;
}

TEST_F(GLDeviceStateTest, BlocksOfMeaninglessCodesStillDraw)
{
    // Blocks built straight from three raw words, with codes outside the ranges the states name.
    // Each block is applied and drawn with, and any OpenGL errors are drained so they cannot reach
    // the final pixel check.
    const ZqRenderStateBlock blocks[] = {
        ZqRenderStateBlock(0xFFFFFFFEu, 0xFFFFFFFFu, 0xFFFFFFFFu), ZqRenderStateBlock(0u, 0u, 0u),
        ZqRenderStateBlock(0xDEADBEEFu, 0x0000FFFFu, 0x12345678u),
        ZqRenderStateBlock(0xE00F0F00u, 0x000000FFu, 0u),  // blend op 7, functions 15, factors 15
    };
    const uint8_t colour[4] = {10, 20, 30, 40};
    for (const ZqRenderStateBlock& block : blocks) {
        RenderDevice::SetRenderStateBlock(block);
        DrawQuad(0.5f, colour);
        ReadPixel(0, 0);
        // GetError returns and clears one error flag per call, so it is called until it reports
        // none.
        while (zqgl.GetError() != GL_NO_ERROR) {
        }
    }
    // The device keeps working afterwards.
    RenderDevice::SetRenderStateBlock(OpenBlock());
    const uint8_t green[4] = {0, 255, 0, 255};
    DrawQuad(0.5f, green);
    // The centre pixel must read back as the green just drawn.
    EXPECT_EQ(ReadPixel(kWidth / 2, kHeight / 2), (zqtest::Pixel{0, 255, 0, 255}));
}

// The fixed-function unit count lies between 2 and the slot count. Every slot, including those
// past the units OpenGL has, points at one texture. ResetStateInfo must set all of them to null
// without raising an OpenGL error.
TEST_F(GLDeviceStateTest, TextureSlotsPastTheUnitsOpenGLHas)
{
    EXPECT_GE(RenderDevice::mNumFixedTextureUnits, 2);
    EXPECT_LE(RenderDevice::mNumFixedTextureUnits, RenderDevice::kNumTextureSlots);
    ZqTexture texture;
    texture.CreateSolidTexture(Color(1.0f, 1.0f, 1.0f, 1.0f));
    for (ZqTexture*& slot : RenderDevice::mpCurTex)
        slot = &texture;
    // Pending errors are drained first, so the check after the reset sees only errors the reset
    // itself raises.
    while (zqgl.GetError() != GL_NO_ERROR) {
    }
    RenderDevice::ResetStateInfo();
    EXPECT_EQ(zqgl.GetError(), GLenum(GL_NO_ERROR));
    for (ZqTexture* slot : RenderDevice::mpCurTex)
        EXPECT_EQ(slot, nullptr);
    // Unit 0 is made active again for whatever runs next.
    zqgl.ActiveTexture(GL_TEXTURE0);
}

// --- the allocator ------------------------------------------------------------------------------

// Makes the next `sFailures` storage calls report exhausted video memory.
int sFailures = 0;
// Set by a storage or image call that is meant to fail, and consumed by the next FailingGetError.
// It carries the failure from that call to the error query that follows it.
bool sFailNextError = false;

// Forwards to the real call, so storage is really made. While failures remain, it uses one up and
// marks the next error query as out of memory.
void FailingBufferData(GLenum target, GLsizeiptr size, const void* data, GLenum usage)
{
    GLCallCounter::sReal().BufferData(target, size, data, usage);
    if (sFailures > 0) {
        --sFailures;
        sFailNextError = true;
    }
}

// Answers GL_OUT_OF_MEMORY once after a marked call; otherwise it returns whatever the real query
// reports.
GLenum FailingGetError()
{
    if (sFailNextError) {
        sFailNextError = false;
        return GL_OUT_OF_MEMORY;
    }
    return GLCallCounter::sReal().GetError();
}

// Installs a fresh console with a line recorder so allocator messages can be counted. TearDown
// removes both in reverse order and sets the global console to null.
class GLAllocatorTest : public zqtest::GLDeviceTest {
protected:
    void SetUp() override
    {
        zqtest::GLDeviceTest::SetUp();
        ConsoleBase::pgCon = &mConsole;
        mConsole.AddCallback(&mLines);
    }
    void TearDown() override
    {
        mConsole.RemoveCallback(&mLines);
        ConsoleBase::pgCon = nullptr;
        zqtest::GLDeviceTest::TearDown();
    }

    ConsoleBase mConsole;
    zqtest::LineRecorder mLines;
};

TEST_F(GLAllocatorTest, ReclaimRoundsWhenStorageReportsExhaustion)
{
    // Rounds follow from the failure count: the first attempt fails and each reclaim round retries
    // once. One failure gives one round and then success. Three failures give three rounds, with
    // the third retry succeeding. Eleven failures use up ten rounds and the call returns false.
    // The requested figure is 20971520 bytes for both 4 MiB and 1 MiB, and 33554432 bytes, twice
    // the size, for 16 MiB.
    const struct {
        uint32_t mSize;
        int mFailures;
        bool mbResult;
        const char* mRequested;
        int mRounds;
    } cases[] = {
        {4u << 20, 0, true, nullptr, 0},
        {4u << 20, 1, true, "(20971520 bytes requested)", 1},
        {16u << 20, 1, true, "(33554432 bytes requested)", 1},
        {1u << 20, 3, true, "(20971520 bytes requested)", 3},
        {1u << 20, 11, false, "(20971520 bytes requested)", 10},
    };
    for (const auto& c : cases) {
        mLines.mLines.clear();
        GLuint buffer = 0;
        // A real buffer object is bound so the forwarded storage call has a target.
        zqgl.GenBuffers(1, &buffer);
        zqgl.BindBuffer(GL_ARRAY_BUFFER, buffer);
        bool result = false;
        {
            GLCallCounter counter;
            zqgl.BufferData = &FailingBufferData;
            zqgl.GetError = &FailingGetError;
            sFailures = c.mFailures;
            result = RenderDevice::AllocateGLBuffer(GL_ARRAY_BUFFER, c.mSize, nullptr, GL_STATIC_DRAW);
        }
        // The shared flags are cleared whatever the outcome, so an unused failure or an unconsumed
        // mark cannot leak into the next case.
        sFailures = 0;
        sFailNextError = false;
        zqgl.DeleteBuffers(1, &buffer);
        EXPECT_EQ(result, c.mbResult) << c.mSize << " failing " << c.mFailures;
        if (!c.mRequested) {
            EXPECT_TRUE(mLines.mLines.empty());
            continue;
        }
        // For each failing allocation, the header line and the usage line appear once, and the
        // requested line appears once per round. Exactly one of the success and fatal lines
        // appears.
        EXPECT_EQ(mLines.CountOf("*** OpenGL vram allocation of " + std::to_string(c.mSize) +
                                 " bytes failed.  This is NOT a fatal error."),
                  1);
        EXPECT_EQ(mLines.CountOf("    Vram usage is currently at "), 1);
        EXPECT_EQ(mLines.CountOf(c.mRequested), c.mRounds);
        EXPECT_EQ(mLines.CountOf(" SUCCESS!!"), c.mbResult ? 1 : 0);
        EXPECT_EQ(mLines.CountOf("*** OpenGL vram allocation failed again.  This IS fatal."), c.mbResult ? 0 : 1);
    }
}

// Storage OpenGL will not give: an image call that makes nothing and reports exhausted memory.
void RefusingTexImage2D(GLenum, GLint, GLint, GLsizei, GLsizei, GLint, GLenum, GLenum, const void*)
{
    // Nothing is created; setting the mark makes the next FailingGetError report exhausted memory.
    sFailNextError = true;
}

// A render-target texture OpenGL cannot make fails with a line and keeps no texture: a size it
// cannot hold is not asked for, and storage it refuses is seen; the pool then hands out nothing.
TEST_F(GLAllocatorTest, RenderTargetTexturesOpenGLCannotMakeFail)
{
    GLint largest = 0;
    // The implementation's largest texture size, so the cases can ask for one texel more in either
    // direction.
    zqgl.GetIntegerv(GL_MAX_TEXTURE_SIZE, &largest);
    ASSERT_GT(largest, 0);
    // Zero, negative and oversize dimensions can never be made. The last size is valid and fails
    // only because the image call is refused.
    const struct {
        int mWidth, mHeight;
        bool mbRefused;  // OpenGL refuses the storage
    } cases[] = {{0, 50, false},          {100, 0, false},         {-4, 50, false},
                 {largest + 1, 1, false}, {1, largest + 1, false}, {100, 50, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.mWidth << " x " << c.mHeight);
        mLines.mLines.clear();
        ZqTexture texture;
        bool made = true;
        {
            GLCallCounter counter;
            if (c.mbRefused) {
                zqgl.TexImage2D = &RefusingTexImage2D;
                zqgl.GetError = &FailingGetError;
            }
            made = texture.CreateTextureAsRenderTarget(c.mWidth, c.mHeight, true, false, true, false);
        }
        sFailNextError = false;
        // Every case must fail the same way: no OpenGL name, no estimate counted, and one console
        // line naming the requested size.
        EXPECT_FALSE(made);
        EXPECT_EQ(texture.GetGLTexture(), 0u);
        EXPECT_EQ(texture.GetEstimatedVramUsage(), 0u);
        EXPECT_EQ(mLines.CountOf("cannot make a render target of " + std::to_string(c.mWidth) + " x " +
                                 std::to_string(c.mHeight)),
                  1);
    }

    // With storage refused, the render-target pool hands back null, adds nothing to its list, and
    // leaves no error pending.
    const int targets = ZqRenderTarget::smRenderTargetList.size();
    {
        GLCallCounter counter;
        zqgl.TexImage2D = &RefusingTexImage2D;
        zqgl.GetError = &FailingGetError;
        EXPECT_EQ(ZqRenderTargetManager::GetRenderTarget(64, 64, false, true, false), nullptr);
    }
    // The mark is cleared in case nothing consumed it, so the final check sees only real errors.
    sFailNextError = false;
    EXPECT_EQ(ZqRenderTarget::smRenderTargetList.size(), targets);
    EXPECT_EQ(zqgl.GetError(), GLenum(GL_NO_ERROR));
}

// --- start-up, services, presenting -------------------------------------------------------------

// Every call the device makes of its effect, scene and window services, in one list.
class RecordingServices {
public:
    void Add(const std::string& call) { mCalls.push_back(call); }

    // EffectsSystemExists answers from this flag and is the one query that is not recorded.
    bool mbEffects = true;
    std::vector<std::string> mCalls;

    // Every call except the existence query is appended under its own name, and the technique call
    // also records its number. This lets tests compare whole call sequences.
    class Effects : public RenderEffectServices {
    public:
        explicit Effects(RecordingServices& log) : mLog(log) {}
        bool EffectsSystemExists() override { return mLog.mbEffects; }
        void InitEffectsSystem() override { mLog.Add("InitEffectsSystem"); }
        void ReleaseEffectsSystem() override { mLog.Add("ReleaseEffectsSystem"); }
        void SetEffectTechnique(int technique) override { mLog.Add("SetEffectTechnique " + std::to_string(technique)); }
        void ForgetAfterEffectRenderTarget() override { mLog.Add("ForgetAfterEffectRenderTarget"); }
        void ReleaseAllAfterEffectBuffers() override { mLog.Add("ReleaseAllAfterEffectBuffers"); }
        void ReleaseAllAfterEffects() override { mLog.Add("ReleaseAllAfterEffects"); }
        void ReleaseAfterEffectResources() override { mLog.Add("ReleaseAfterEffectResources"); }
        void PrepareAfterEffects() override { mLog.Add("PrepareAfterEffects"); }
        void InitAfterEffectBuffers() override { mLog.Add("InitAfterEffectBuffers"); }
        void FreeAllRenderTargets() override { mLog.Add("FreeAllRenderTargets"); }

    private:
        RecordingServices& mLog;
    };

    class Scene : public RenderSceneServices {
    public:
        explicit Scene(RecordingServices& log) : mLog(log) {}
        void InitRenderUtility() override { mLog.Add("InitRenderUtility"); }
        void ShutdownRenderUtility() override { mLog.Add("ShutdownRenderUtility"); }
        void ResetAllCamerasFOV() override { mLog.Add("ResetAllCamerasFOV"); }

    private:
        RecordingServices& mLog;
    };

    class Window : public RenderWindowServices {
    public:
        explicit Window(RecordingServices& log) : mLog(log) {}
        void ReleaseCursorResources() override { mLog.Add("ReleaseCursorResources"); }
        // Recorded as width x height, for example ResizeClient 1280x1024.
        void ResizeClient(int w, int h) override
        {
            mLog.Add("ResizeClient " + std::to_string(w) + "x" + std::to_string(h));
        }

    private:
        RecordingServices& mLog;
    };

    // The three installed while it lives.
    class Scope {
    public:
        // The three services are declared, and so constructed, before the scopes that install
        // them. They are destroyed after those scopes, so nothing stays installed that points at a
        // destroyed object.
        explicit Scope(RecordingServices& log)
            : mEffects(log), mScene(log), mWindow(log), mEffectsScope(&mEffects), mSceneScope(&mScene),
              mWindowScope(&mWindow)
        {
        }

    private:
        Effects mEffects;
        Scene mScene;
        Window mWindow;
        zqtest::ServiceScope<RenderEffectServices> mEffectsScope;
        zqtest::ServiceScope<RenderSceneServices> mSceneScope;
        zqtest::ServiceScope<RenderWindowServices> mWindowScope;
    };
};

// The recording services answer from after the fixture's device start to before its shutdown.
class GLDeviceLifeTest : public zqtest::GLDeviceTest {
protected:
    // The scope is made after the base start and released before the base shutdown, so neither of
    // the fixture's own device transitions appears in the record.
    void SetUp() override
    {
        zqtest::GLDeviceTest::SetUp();
        mpScope = std::make_unique<RecordingServices::Scope>(mServices);
    }
    void TearDown() override
    {
        mpScope.reset();
        zqtest::GLDeviceTest::TearDown();
    }

    RecordingServices mServices;
    std::unique_ptr<RecordingServices::Scope> mpScope;
};

TEST_F(GLDeviceLifeTest, ReinitialisationAndShutdownCallTheServicesInOrder)
{
    // A start releases the after-effect state and frees render targets. It then brings the effects
    // system up, prepares after-effects and their buffers, starts the render utility, resets
    // camera fields of view, and sizes the client to the back buffer.
    ASSERT_TRUE(RenderDevice::Initialize(0));
    // The technique was chosen by the program's first start, never again.
    const std::vector<std::string> start = {
        "ForgetAfterEffectRenderTarget",
        "ReleaseAllAfterEffectBuffers",
        "ReleaseAllAfterEffects",
        "ReleaseAfterEffectResources",
        "FreeAllRenderTargets",
        "InitEffectsSystem",
        "PrepareAfterEffects",
        "InitAfterEffectBuffers",
        "InitRenderUtility",
        "ResetAllCamerasFOV",
        "ResizeClient 1280x1024",
    };
    EXPECT_EQ(mServices.mCalls, start);
    EXPECT_EQ(RenderDevice::mPixelShaderVersion, 3);
    EXPECT_EQ(RenderDevice::mTotalVram, RenderDevice::kMinTotalVram);  // llvmpipe is not accelerated
    // The glue reports no video memory, and the device's total is the minimum constant.
    EXPECT_EQ(RenderDeviceGL_ObjC_GetTotalVram(), 0u);
    // The object cache asks the device about video memory and delayed frames.
    CacheRenderServices* cache = &CacheRenderServices::Get();
    // The cache's service answers from device state: initialised flag, total memory and estimated
    // usage. Its delay setting writes the device's frame delay, which is put back to 0 at once
    // because it is static.
    EXPECT_TRUE(cache->IsRenderDeviceInitialized());
    EXPECT_EQ(cache->GetTotalVram(), int64_t(RenderDevice::kMinTotalVram));
    EXPECT_EQ(cache->GetEstimatedVramUsage(), int64_t(ZqRenderResource::smTotalEstimatedVramUsage));
    cache->SetRenderDelayFrames(3);
    EXPECT_EQ(RenderDevice::mRenderDelayFrames, 3);
    RenderDevice::mRenderDelayFrames = 0;
    // A start leaves a framebuffer object, named white and black textures, and a constant default
    // alpha stream of 0xFFFF vertices.
    EXPECT_NE(RenderDevice::mRenderTargetFBO, 0u);
    ASSERT_NE(RenderDevice::mpWhiteTx, nullptr);
    EXPECT_EQ(std::string(RenderDevice::mpWhiteTx->mName.c_str()), "Static White Texture");
    EXPECT_EQ(std::string(RenderDevice::mpBlackTx->mName.c_str()), "Static Black Texture");
    ASSERT_NE(RenderDevice::mpDefaultAlphaValueStream, nullptr);
    EXPECT_EQ(RenderDevice::mpDefaultAlphaValueStream->mNumVerts, 0xFFFF);
    EXPECT_TRUE(RenderDevice::mpDefaultAlphaValueStream->IsConstant());
    ZqVertexBuffer* stream = RenderDevice::mpDefaultAlphaValueStream;

    // A second start keeps the default alpha stream.
    ASSERT_TRUE(RenderDevice::Initialize(0));
    // The same pointer, not a new stream.
    EXPECT_EQ(RenderDevice::mpDefaultAlphaValueStream, stream);

    mServices.mCalls.clear();
    // Shutdown releases the cursor, the render utility and the effects system, then the
    // after-effect state. It also clears what start made: the flag, the textures, the alpha
    // stream, the framebuffer object and the default depth buffers. The cache service then reports
    // no device.
    EXPECT_TRUE(RenderDevice::Shutdown());
    const std::vector<std::string> stop = {
        "ReleaseCursorResources",        "ShutdownRenderUtility",        "ReleaseEffectsSystem",
        "ForgetAfterEffectRenderTarget", "ReleaseAllAfterEffectBuffers", "ReleaseAllAfterEffects",
    };
    EXPECT_EQ(mServices.mCalls, stop);
    EXPECT_FALSE(RenderDevice::mDeviceIsInitialized);
    EXPECT_EQ(RenderDevice::mpWhiteTx, nullptr);
    EXPECT_EQ(RenderDevice::mpDefaultAlphaValueStream, nullptr);
    EXPECT_EQ(RenderDevice::mRenderTargetFBO, 0u);
    EXPECT_TRUE(RenderDevice::smDefaultZBuffers.empty());
    EXPECT_FALSE(CacheRenderServices::Get().IsRenderDeviceInitialized());
    // No back buffer is left behind: the logical screen is empty, as before the first start (the
    // window's relative positions are 0 then).
    unsigned long width = 1, height = 1;
    RenderDevice::GetBackBufferResolution(width, height);
    EXPECT_EQ(width, 0u);
    EXPECT_EQ(height, 0u);
    ASSERT_TRUE(RenderDevice::Initialize(0));  // for the fixture's shutdown
}

TEST_F(GLDeviceLifeTest, PresentRunsAPendingReinitialisation)
{
    // While the glue is not ready, Present neither runs the pending re-initialisation nor clears
    // its request. Once the glue is ready, Present runs it, calling the services and clearing the
    // flag. A further Present with nothing pending calls no service.
    mServices.mCalls.clear();
    RenderDevice::mbReInitializeDevice = true;
    RenderDeviceGL_ObjC_SetContextReady(false);
    RenderDevice::Present();
    EXPECT_TRUE(RenderDevice::mbReInitializeDevice);
    EXPECT_TRUE(mServices.mCalls.empty());
    RenderDeviceGL_ObjC_SetContextReady(true);
    RenderDevice::Present();
    EXPECT_FALSE(RenderDevice::mbReInitializeDevice);
    EXPECT_TRUE(RenderDevice::mDeviceIsInitialized);
    EXPECT_FALSE(mServices.mCalls.empty());
    mServices.mCalls.clear();
    RenderDevice::Present();
    EXPECT_TRUE(mServices.mCalls.empty());

    // A second BeginFrame inside an open frame fails; EndFrame closes the frame so the next one
    // can begin.
    EXPECT_TRUE(RenderDevice::BeginFrame());
    EXPECT_FALSE(RenderDevice::BeginFrame());
    RenderDevice::EndFrame();
    EXPECT_TRUE(RenderDevice::BeginFrame());
    RenderDevice::EndFrame();
}

TEST_F(GLDeviceLifeTest, GetDisplayResolutionsAddsNoSizeTwice)
{
    // Every useful mode has a positive area. Two calls onto a list already holding 1280 x 1024
    // must leave each size in the list only once.
    const std::vector<RenderDeviceGL_DisplayMode> useful = RenderDevice::GSCGDisplayAvailableModesUsefulForOpenGL(0);
    for (const RenderDeviceGL_DisplayMode& mode : useful)
        EXPECT_GT(mode.mWidth * mode.mHeight, 0);
    DCArray<Vector2> sizes;
    sizes.Push_Back(Vector2(1280.0f, 1024.0f));
    RenderDevice::GetDisplayResolutions(sizes);
    RenderDevice::GetDisplayResolutions(sizes);
    for (int i = 0; i < sizes.mSize; ++i) {
        for (int j = i + 1; j < sizes.mSize; ++j)
            EXPECT_FALSE(sizes[i] == sizes[j]) << sizes[i].x << "x" << sizes[i].y;
    }
    EXPECT_EQ(RenderDevice::TestResolution(640, 480), 0);
}

// Start-up from the live preferences of an engine record.
class GLDevicePreferencesTest : public zqtest::GLDeviceTest {
protected:
    // The engine objects, which own the preferences and the console, are created before the device
    // starts, so start can read keys and its lines are recorded. TearDown stops the device first,
    // flushes pending property changes, then unhooks the recorder and destroys the objects.
    void SetUp() override
    {
        Meta::Initialize();
        ASSERT_TRUE(GameEngineObjects::Create(""));
        spGameEngineObjects->mConsole.AddCallback(&mLines);
        zqtest::GLDeviceTest::SetUp();
    }
    void TearDown() override
    {
        zqtest::GLDeviceTest::TearDown();
        PropertySet::UpdatePropertyChanges();
        spGameEngineObjects->mConsole.RemoveCallback(&mLines);
        GameEngineObjects::Destroy();
    }

    static PropertySet* Prefs() { return GameEngine::GetPreferencesSet(); }
    // A missing key reads as -1, -1, which matches no expected size, so a missing key fails the
    // comparison instead of dereferencing null.
    static Vector2 Stored(const char* key)
    {
        const Vector2* size = Prefs()->GetKeyValue<Vector2>(key, true);
        return size ? *size : Vector2(-1.0f, -1.0f);
    }

    zqtest::LineRecorder mLines;
};

TEST_F(GLDevicePreferencesTest, SizesFromThePreferences)
{
    const float nan = std::nanf("");
    // Window and full-screen sizes always end up equal. 800 x 450 comes back as 800 x 600.
    // Windowed starts take the window size for both, and full-screen starts take the full-screen
    // size. A NaN, sub-pixel or infinite size falls back to 800 x 600 with one console line. Each
    // result is written back to both keys and becomes the back buffer, reported in one
    // sBackbufferWidth=W,sBackbufferHeight=H, line.
    const struct {
        const char* mName;
        bool mbWindowed;
        Vector2 mWindow, mFull;
        Vector2 mExpected;  // both sizes
        bool mbFallbackLine;
    } cases[] = {
        {"450 rows read as 600", true, {800, 450}, {1024, 768}, {800, 600}, false},
        {"windowed: the window size wins", true, {1024, 700}, {1280, 1024}, {1024, 700}, false},
        {"full screen: its size wins", false, {1024, 700}, {1280, 1024}, {1280, 1024}, false},
        {"not a number", true, {nan, 600}, {1024, 768}, {800, 600}, true},
        {"below one pixel", true, {0.5f, 0.5f}, {1024, 768}, {800, 600}, true},
        {"infinite", true, {INFINITY, 600}, {1024, 768}, {800, 600}, true},
    };
    for (const auto& c : cases) {
        mLines.mLines.clear();
        Prefs()->SetKeyValue<bool>("Windowed", c.mbWindowed);
        Prefs()->SetKeyValue<Vector2>("Window Size", c.mWindow);
        Prefs()->SetKeyValue<Vector2>("Fullscreen Size", c.mFull);
        ASSERT_TRUE(RenderDevice::Initialize(0));
        EXPECT_EQ(RenderDevice::mWindowSize, c.mExpected) << c.mName;
        EXPECT_EQ(RenderDevice::mFullScreenSize, c.mExpected) << c.mName;
        EXPECT_EQ(Stored("Window Size"), c.mExpected) << c.mName;
        EXPECT_EQ(Stored("Fullscreen Size"), c.mExpected) << c.mName;
        unsigned long width = 0;
        unsigned long height = 0;
        RenderDevice::GetBackBufferResolution(width, height);
        EXPECT_EQ(width, (unsigned long)c.mExpected.x) << c.mName;
        EXPECT_EQ(height, (unsigned long)c.mExpected.y) << c.mName;
        EXPECT_EQ(mLines.CountOf("is no window size"), c.mbFallbackLine ? 1 : 0) << c.mName;
        EXPECT_EQ(mLines.CountOf("sBackbufferWidth=" + std::to_string(width) +
                                 ",sBackbufferHeight=" + std::to_string(height) + ","),
                  1)
            << c.mName;
        // Pending property changes from this start are handled before the next case writes its
        // keys.
        PropertySet::UpdatePropertyChanges();
    }
}

TEST_F(GLDevicePreferencesTest, CallbacksFollowTheKeys)
{
    // An alpha of 0.75 is set beforehand to show which alpha survives the key's 0.5.
    RenderDevice::mClearColor = Color(0.0f, 0.0f, 0.0f, 0.75f);
    Prefs()->SetKeyValue<Color>("Background Color", Color(0.2f, 0.3f, 0.4f, 0.5f));
    Prefs()->SetKeyValue<bool>("Lightmaps only", true);
    Prefs()->SetKeyValue<int>("Fullscreen anti-aliasing quality", 2);
    PropertySet::UpdatePropertyChanges();
    ASSERT_TRUE(RenderDevice::Initialize(0));
    // The clear colour took the key at start, its alpha kept; the flags were read directly.
    EXPECT_EQ(RenderDevice::mClearColor, Color(0.2f, 0.3f, 0.4f, 0.75f));
    EXPECT_TRUE(RenderDevice::mbLightmapsOnly);
    EXPECT_FALSE(RenderDevice::mbReInitializeDevice);  // the other handlers were not called

    Prefs()->SetKeyValue<bool>("Lightmaps only", false);
    Prefs()->SetKeyValue<bool>("Base Texture only", true);
    Prefs()->SetKeyValue<bool>("Low Quality Render", true);
    // After start, a flush runs the handlers for the changed flags and updates the device's
    // fields.
    PropertySet::UpdatePropertyChanges();
    EXPECT_FALSE(RenderDevice::mbLightmapsOnly);
    EXPECT_TRUE(RenderDevice::mbBaseTextureOnly);
    EXPECT_TRUE(RenderDevice::mbLowQualityRender);

    // A quality change asks for a re-initialisation once; the handler writing the key back does
    // not call itself again and again.
    Prefs()->SetKeyValue<int>("Fullscreen anti-aliasing quality", 4);
    PropertySet::UpdatePropertyChanges();
    EXPECT_TRUE(RenderDevice::mbReInitializeDevice);
    RenderDevice::mbReInitializeDevice = false;
    PropertySet::UpdatePropertyChanges();
    EXPECT_FALSE(RenderDevice::mbReInitializeDevice);

    // A quality below -1 is stored as -1.
    RenderDevice::SetAntialiasedQuality(-5);
    EXPECT_EQ(*Prefs()->GetKeyValue<int>("Fullscreen anti-aliasing quality", true), -1);

    // A new full-screen size through its key: stored, re-initialisation pending, presenting held.
    RenderDevice::mbReInitializeDevice = false;
    Prefs()->SetKeyValue<Vector2>("Fullscreen Size", Vector2(1024.0f, 768.0f));
    PropertySet::UpdatePropertyChanges();
    EXPECT_EQ(RenderDevice::mFullScreenSize, Vector2(1024.0f, 768.0f));
    EXPECT_TRUE(RenderDevice::mbReInitializeDevice);
    EXPECT_FALSE(RenderDeviceGL_ObjC_GetContextReady());
    // The ready flag is set back so later presents in this test and in the fixture work.
    RenderDeviceGL_ObjC_SetContextReady(true);

    // A second start binds each handler once, not twice.
    ASSERT_TRUE(RenderDevice::Initialize(0));
    RenderDevice::mbLowQualityRender = false;
    int calls = 0;
    Prefs()->SetKeyValue<bool>("Low Quality Render", true);
    PropertySet::UpdatePropertyChanges();
    calls += RenderDevice::mbLowQualityRender ? 1 : 0;
    EXPECT_EQ(calls, 1);

    // ToggleWindowed(true) writes the preference to match mbWindowed, which Windowed() also
    // reports. After ToggleWindowed(false), the stored preference and the flag differ.
    RenderDevice::ToggleWindowed(true);
    EXPECT_EQ(*Prefs()->GetKeyValue<bool>("Windowed", true), RenderDevice::mbWindowed);
    EXPECT_EQ(RenderDevice::Windowed(), RenderDevice::mbWindowed);
    RenderDevice::ToggleWindowed(false);
    EXPECT_NE(*Prefs()->GetKeyValue<bool>("Windowed", true), RenderDevice::mbWindowed);
}

// --- textures and buffers -------------------------------------------------------------------------

class GLResourceTest : public zqtest::GLDeviceTest {
protected:
    // Binds the texture, reads one integer parameter and unbinds, so no texture is left bound for
    // what follows.
    static GLint TexParameter(const ZqTexture& texture, GLenum name)
    {
        GLint value = 0;
        zqgl.BindTexture(GL_TEXTURE_2D, texture.GetGLTexture());
        zqgl.GetTexParameteriv(GL_TEXTURE_2D, name, &value);
        zqgl.BindTexture(GL_TEXTURE_2D, 0);
        return value;
    }
};

TEST_F(GLResourceTest, MadeTextures)
{
    ZqTexture texture;
    // A fresh texture's defaults: sampler word 0x111, alpha mode -1, data-format flags 1, and
    // mip-mapping on.
    EXPECT_EQ(texture.mSamplerState.Word(), 0x111u);
    EXPECT_EQ(texture.mAlphaMode, -1);
    EXPECT_EQ(texture.mTextureDataFormats.mFlags, 1);
    EXPECT_TRUE(texture.mbIsMipMapped);

    // Repeat falls back to clamping on the axis that is not a power of two.
    texture.CreateTexture(100, 64, false, false, false);
    EXPECT_EQ(TexParameter(texture, GL_TEXTURE_WRAP_S), GL_CLAMP_TO_EDGE);
    EXPECT_EQ(TexParameter(texture, GL_TEXTURE_WRAP_T), GL_REPEAT);
    EXPECT_EQ(TexParameter(texture, GL_TEXTURE_MIN_FILTER), GL_LINEAR);
    // With a plain linear minification filter, the estimate covers one level: 100 x 4 x 64 = 25600
    // bytes.
    EXPECT_EQ(texture.GetEstimatedVramUsage(), 100u * 4u * 64u);
    EXPECT_TRUE(texture.mbHasTextureData);

    // A full chain down to 1 x 1.
    texture.CreateTexture(256, 64, false, true, false);
    EXPECT_EQ(texture.mNumMipLevels, 9u);
    // The estimate sums every level, halving each side and stopping at 1: 256x64, 128x32, 64x16,
    // down to 2x1 and 1x1. That is 21847 texels, and at 4 bytes each, 87388 bytes. Nine levels
    // give a maximum level index of 8.
    uint32_t estimate = 0;
    for (int k = 0; k < 9; ++k)
        estimate += uint32_t(std::max(1, 256 >> k) * 4 * std::max(1, 64 >> k));
    EXPECT_EQ(texture.GetEstimatedVramUsage(), estimate);
    EXPECT_EQ(TexParameter(texture, GL_TEXTURE_MIN_FILTER), GL_LINEAR_MIPMAP_LINEAR);
    EXPECT_EQ(TexParameter(texture, GL_TEXTURE_MAX_LEVEL), 8);
    EXPECT_EQ(texture.mD3DFormat, GL_RGB);

    // Solid colours, truncated.
    texture.CreateSolidTexture(Color(0.5f, 0.5f, 0.5f, 1.0f));
    // 0.5 x 255 = 127.5 is stored as 127 in each colour channel. The 16 texels are read back with
    // a pack alignment of 1, so rows come back tightly packed.
    uint8_t texels[16 * 4] = {};
    zqgl.BindTexture(GL_TEXTURE_2D, texture.GetGLTexture());
    zqgl.PixelStorei(GL_PACK_ALIGNMENT, 1);
    zqgl.GetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels);
    zqgl.BindTexture(GL_TEXTURE_2D, 0);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(std::vector<int>(texels + 4 * i, texels + 4 * i + 4), (std::vector<int>{127, 127, 127, 255}));
    EXPECT_EQ(texture.GetEstimatedVramUsage(), 16u);

    // Copies share the OpenGL texture; it goes with the last of them.
    const GLuint name = texture.GetGLTexture();
    {
        // The copy reports the same name, and its destruction leaves the texture object alive.
        // Free on the last holder deletes it and zeroes the estimate and the format flags.
        ZqTexture copy(texture);
        EXPECT_EQ(copy.GetGLTexture(), name);
    }
    EXPECT_TRUE(zqgl.IsTexture(name));
    texture.Free();
    EXPECT_FALSE(zqgl.IsTexture(name));
    EXPECT_EQ(texture.GetEstimatedVramUsage(), 0u);
    EXPECT_EQ(texture.mTextureDataFormats.mFlags, 0);
}

TEST_F(GLResourceTest, RenderTargetTextures)
{
    // With neither half flag, the format is GL_BGRA at 4 bytes a pixel. Either flag gives 8 bytes:
    // GL_RGB with only the RGB one, GL_RGBA whenever the RGBA one is set. So 100 x 50 costs 20000
    // or 40000 bytes. Every render target is unfiltered, with nearest magnification and a
    // transparent black border. The half formats also set the border state to 2.
    const struct {
        bool mbHalfRGB, mbHalfRGBA;
        GLint mFormat;
        uint32_t mBytesPerPixel;
        unsigned mBorder;
    } cases[] = {
        {false, false, GL_BGRA, 4, 0},
        {true, false, GL_RGB, 8, 2},
        {false, true, GL_RGBA, 8, 2},
        {true, true, GL_RGBA, 8, 2},
    };
    for (const auto& c : cases) {
        ZqTexture texture;
        EXPECT_TRUE(texture.CreateTextureAsRenderTarget(100, 50, true, c.mbHalfRGB, true, c.mbHalfRGBA));
        EXPECT_EQ(texture.mD3DFormat, c.mFormat);
        EXPECT_EQ(texture.mType, ZqTexture::eTxTypeRenderTarget);
        EXPECT_EQ(texture.GetEstimatedVramUsage(), 100u * 50u * c.mBytesPerPixel);
        EXPECT_EQ(texture.mSamplerState.InternalGetSamplerState(ZqSamplerStateBlock::eSSFiltered), 0u);
        EXPECT_EQ(texture.mSamplerState.InternalGetSamplerState(ZqSamplerStateBlock::eSSBorderColor), c.mBorder);
        EXPECT_EQ(TexParameter(texture, GL_TEXTURE_MAG_FILTER), GL_NEAREST);
        GLfloat border[4] = {-1, -1, -1, -1};
        zqgl.BindTexture(GL_TEXTURE_2D, texture.GetGLTexture());
        zqgl.GetTexParameterfv(GL_TEXTURE_2D, GL_TEXTURE_BORDER_COLOR, border);
        zqgl.BindTexture(GL_TEXTURE_2D, 0);
        EXPECT_EQ(std::vector<float>(border, border + 4), (std::vector<float>{0, 0, 0, 0}));  // transparent black
    }
    // A texture made from the default render target takes the fixture's window size, owns no
    // OpenGL texture, and is still typed as a render target.
    ZqTexture backBuffer;
    EXPECT_TRUE(backBuffer.CreateFromDeviceDefaultRenderTarget());
    EXPECT_EQ(backBuffer.mWidth, uint32_t(kWidth));
    EXPECT_EQ(backBuffer.mHeight, uint32_t(kHeight));
    EXPECT_EQ(backBuffer.GetGLTexture(), 0u);
    EXPECT_EQ(backBuffer.mType, ZqTexture::eTxTypeRenderTarget);
}

TEST_F(GLResourceTest, VertexAndIndexBuffers)
{
    // A buffer that was never created cannot lock, unlocks without complaint, and reports an
    // unsigned-byte type.
    ZqVertexBuffer empty;
    EXPECT_FALSE(empty.Lock(false));
    EXPECT_TRUE(empty.Unlock());
    EXPECT_EQ(empty.GetGLType(), GLenum(GL_UNSIGNED_BYTE));

    // Type codes map to OpenGL component types and counts. Codes 0 and 10 give unsigned byte with
    // no components. The separate VTypeToGLenum maps 7 to unsigned int and 8 to 0.
    const struct {
        int mType;
        GLenum mGLType;
        int mSize;
    } layouts[] = {{0, GL_UNSIGNED_BYTE, 0}, {1, GL_FLOAT, 3}, {3, GL_FLOAT, 2}, {5, GL_UNSIGNED_BYTE, 4},
                   {6, GL_FLOAT, 1},         {7, GL_SHORT, 2}, {8, GL_BYTE, 3},  {10, GL_UNSIGNED_BYTE, 0}};
    for (const auto& c : layouts) {
        ZqVertexBuffer buffer;
        buffer.CreateStream(0, 4, c.mType, ZqVertexBuffer::eVBUsageStatic);
        EXPECT_EQ(buffer.GetGLType(), c.mGLType) << c.mType;
        EXPECT_EQ(buffer.GetGLSize(), c.mSize) << c.mType;
    }
    EXPECT_EQ(VTypeToGLenum(7), GLenum(GL_UNSIGNED_INT));
    EXPECT_EQ(VTypeToGLenum(8), 0u);

    // Each usage makes 4 vertices of 8 bytes, costing 32 bytes of estimate except in system
    // memory. Locking twice succeeds. SetData at vertex 3 writes at byte 24 = 3 x 8, while vertex
    // 4 is past the end and changes nothing. The static buffer is locked again to read the pair
    // back.
    for (int usage :
         {ZqVertexBuffer::eVBUsageStatic, ZqVertexBuffer::eVBUsageDynamic, ZqVertexBuffer::eVBUsageSystemMemory}) {
        ZqVertexBuffer buffer;
        ASSERT_TRUE(buffer.CreateStream(4, 8, 3, usage));
        EXPECT_EQ(buffer.GetEstimatedVramUsage(), usage == ZqVertexBuffer::eVBUsageSystemMemory ? 0u : 32u);
        ASSERT_TRUE(buffer.Lock(false)) << usage;
        EXPECT_TRUE(buffer.Lock(false));
        const float uv[2] = {0.25f, 0.75f};
        buffer.SetData(3, uv);
        buffer.SetData(4, uv);  // past the end: nothing
        ASSERT_TRUE(buffer.Unlock());
        if (usage == ZqVertexBuffer::eVBUsageStatic) {
            ASSERT_TRUE(buffer.Lock(true));
            float read[2] = {};
            std::memcpy(read, static_cast<uint8_t*>(buffer.GetData()) + 24, 8);
            EXPECT_EQ(read[0], 0.25f);
            EXPECT_EQ(read[1], 0.75f);
            ASSERT_TRUE(buffer.Unlock());
        }
    }

    // An index buffer that was never created fails both to unlock and to lock.
    ZqIndexBuffer never;
    EXPECT_FALSE(never.Unlock());
    EXPECT_FALSE(never.Lock(false));

    ZqIndexBuffer wide;
    // Three 32-bit indices take 12 bytes; index 3 is past the end and is not written.
    wide.CreateIndexBuffer(3, ZqIndexBuffer::kFormatIndex32, ZqIndexBuffer::eIBUsageStatic);
    EXPECT_EQ(wide.GetIndexSize(), 4);
    EXPECT_EQ(wide.GetEstimatedVramUsage(), 12u);
    ASSERT_TRUE(wide.Lock(false));
    wide.SetIndexValue(0, 0x00012345);
    wide.SetIndexValue(3, 7);  // past the end: nothing
    ASSERT_TRUE(wide.Unlock());
    ASSERT_TRUE(wide.Lock(true));
    uint32_t first = 0;
    std::memcpy(&first, wide.GetData(), 4);
    EXPECT_EQ(first, 0x00012345u);
    ASSERT_TRUE(wide.Unlock());

    // Copies share one buffer object, deleted with the last of them.
    const GLuint name = wide.GetGLBuffer();
    {
        ZqIndexBuffer copy(wide);
        EXPECT_EQ(copy.GetGLBuffer(), name);
        ZqIndexBuffer assigned;
        assigned = copy;
        EXPECT_EQ(assigned.GetGLBuffer(), name);
    }
    EXPECT_TRUE(zqgl.IsBuffer(name));
    wide.Free();
    EXPECT_FALSE(zqgl.IsBuffer(name));
    EXPECT_EQ(wide.GetIndexSize(), 0);
}

}  // namespace
