#pragma once
// Helpers of the tests that draw: GLDeviceScope starts the render device on the test program's
// window (support/gl/GLTestContext.h) for the life of a scope; GLDeviceTest holds one with a
// 1280 x 1024 back buffer and draws quads and triangles through the device's own streams and draw
// calls, and reads pixels back; GLCallCounter is a counting pass-through in front of the device's
// OpenGL entry points (every call still reaches OpenGL).

#include <gtest/gtest.h>

#include "Platforms/Linux/RenderDeviceGL.h"
#include "render/buffers/ZqIndexBuffer.h"
#include "render/buffers/ZqVertexBuffer.h"
#include "render/device/RenderDevice.h"
#include "render/device/ZqGL.h"
#include "render/device/ZqRenderTarget.h"
#include "support/gl/GLTestContext.h"

#include <array>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zqtest {

typedef std::array<int, 4> Pixel;

// Counts every call the renderer makes through zqgl while it lives, passing each on.
class GLCallCounter {
public:
    enum Index {
#define ZQ_GL_INDEX(name) k##name,
        ZQ_GL_FUNCTIONS(ZQ_GL_INDEX)
#undef ZQ_GL_INDEX
            kCount
    };

    GLCallCounter()
    {
        sReal() = zqgl;
        Reset();
#define ZQ_GL_WRAP(name) zqgl.name = &Wrap<k##name, &ZqGLFunctions::name, decltype(zqgl.name)>::Call;
        ZQ_GL_FUNCTIONS(ZQ_GL_WRAP)
#undef ZQ_GL_WRAP
    }
    ~GLCallCounter() { zqgl = sReal(); }
    GLCallCounter(const GLCallCounter&) = delete;
    GLCallCounter& operator=(const GLCallCounter&) = delete;

    void Reset() { std::memset(sCounts(), 0, sizeof(int) * kCount); }
    int Total() const
    {
        int total = 0;
        for (int i = 0; i < kCount; ++i)
            total += sCounts()[i];
        return total;
    }
    // The calls made, by entry name ("DepthFunc": 1).
    std::map<std::string, int> Calls() const
    {
        static const char* const kNames[] = {
#define ZQ_GL_NAME(name) #name,
            ZQ_GL_FUNCTIONS(ZQ_GL_NAME)
#undef ZQ_GL_NAME
        };
        std::map<std::string, int> calls;
        for (int i = 0; i < kCount; ++i) {
            if (sCounts()[i])
                calls[kNames[i]] = sCounts()[i];
        }
        return calls;
    }

    static ZqGLFunctions& sReal()
    {
        static ZqGLFunctions real;
        return real;
    }

private:
    static int* sCounts()
    {
        static int counts[kCount];
        return counts;
    }

    template <int I, auto Member, class F>
    struct Wrap;
    template <int I, auto Member, class R, class... A>
    struct Wrap<I, Member, R (*)(A...)> {
        static R Call(A... args)
        {
            ++sCounts()[I];
            return (sReal().*Member)(args...);
        }
    };
};

// RGBA bytes of a rectangle of the device's current frame buffer, rows from the bottom.
inline std::vector<uint8_t> ReadFrameBlock(int x, int y, int w, int h)
{
    RenderDevice::_BindCurrentFrameBuffer();
    std::vector<uint8_t> bytes(size_t(w) * size_t(h) * 4);
    zqgl.PixelStorei(GL_PACK_ALIGNMENT, 1);
    zqgl.ReadPixels(x, y, w, h, GL_RGBA, GL_UNSIGNED_BYTE, bytes.data());
    return bytes;
}

// The render device started windowed on the test window as a width x height back buffer (no
// forced aspect, cleared to the colour given), a new default back buffer current, for the life of
// the scope; afterwards no target is current, every render target is released, the device is shut
// down and the aspect is free again. A fixture holds one in a std::optional when the device must
// start or stop between other steps of its set-up:
//
//   static void SetUpTestSuite() { zqtest::GLDeviceScope::PrepareSuite(); }
//   ASSERT_NE(mDevice.emplace(kW, kH).BackBuffer(), nullptr);   // in SetUp
//   mDevice.reset();                                             // in TearDown
class GLDeviceScope {
public:
    // Once per suite: the state blocks' defaults, and the test window's context for the device.
    static void PrepareSuite()
    {
        ZqRenderStateBlock::Initialize();
        ZqSamplerStateBlock::Initialize();
        RenderDeviceGL_ObjC_SetCurrentContext(GLTestContext::Window());
    }

    GLDeviceScope(int width, int height, const Color& clear = Color(0.0f, 0.0f, 0.0f, 0.0f))
    {
        RenderDeviceGL_ObjC_SetContextReady(true);
        RenderDevice::mbWindowed = true;
        RenderDevice::mWindowSize = Vector2(float(width), float(height));
        RenderDevice::mFullScreenSize = RenderDevice::mWindowSize;
        RenderDevice::sbForceAspectRatio = false;
        RenderDevice::mClearColor = clear;
        if (!RenderDevice::Initialize(0))
            return;
        mpBackBuffer = new ZqRenderTarget();
        mpBackBuffer->CreateDefaultRenderTarget();
        RenderDevice::SetCurrentRenderTarget(mpBackBuffer, true, false, Color(), 0);
    }

    ~GLDeviceScope()
    {
        RenderDevice::SetCurrentRenderTarget(nullptr, true, false, Color(), 0);
        ZqRenderTarget::ReleaseAllRenderTarget();
        RenderDevice::Shutdown();
        RenderDevice::sbForceAspectRatio = false;
    }

    GLDeviceScope(const GLDeviceScope&) = delete;
    GLDeviceScope& operator=(const GLDeviceScope&) = delete;

    // The back buffer drawn into, or null when the device did not start.
    ZqRenderTarget* BackBuffer() const { return mpBackBuffer; }

private:
    ZqRenderTarget* mpBackBuffer = nullptr;  // released with every render target
};

// The device started on the test window, drawing into the back buffer.
class GLDeviceTest : public ::testing::Test {
protected:
    static constexpr int kWidth = GLTestContext::kWidth;
    static constexpr int kHeight = GLTestContext::kHeight;

    static void SetUpTestSuite() { GLDeviceScope::PrepareSuite(); }

    void SetUp() override
    {
        ASSERT_NE(GLTestContext::Window(), nullptr) << "no OpenGL context";
        mpBackBuffer = mDevice.emplace(kWidth, kHeight).BackBuffer();
        ASSERT_NE(mpBackBuffer, nullptr);
    }

    void TearDown() override
    {
        mQuad.reset();
        mUVs.reset();
        mColors.reset();
        mDevice.reset();
    }

    // A block of the default states with depth writes on and the depth test always passing.
    static ZqRenderStateBlock OpenBlock()
    {
        ZqRenderStateBlock block;
        block.InternalSetRenderState(ZqRenderStateBlock::eRSZFunc, 8);
        block.InternalSetRenderState(ZqRenderStateBlock::eRSCullMode, 1);
        return block;
    }

    // Clears colour to the bytes and depth to 1.
    static void ClearTo(const uint8_t rgba[4])
    {
        const Color saved = RenderDevice::mClearColor;
        RenderDevice::mClearColor = Color(rgba[0] / 255.0f, rgba[1] / 255.0f, rgba[2] / 255.0f, rgba[3] / 255.0f);
        RenderDevice::ClearAll();
        RenderDevice::mClearColor = saved;
    }

    // Draws a triangle strip of the given corners (x, y, z each, clip space) in one colour.
    void DrawStrip(const float* corners, int count, const uint8_t rgba[4])
    {
        mQuad = std::make_unique<ZqVertexBuffer>();
        mQuad->CreateStream(count, 12, 1, ZqVertexBuffer::eVBUsageStatic);
        ASSERT_TRUE(mQuad->Lock(false));
        for (int i = 0; i < count; ++i)
            mQuad->SetData(i, corners + 3 * i);
        ASSERT_TRUE(mQuad->Unlock());
        mColors = std::make_unique<ZqVertexBuffer>();
        mColors->CreateStream(count, 4, 5, ZqVertexBuffer::eVBUsageStatic);
        ASSERT_TRUE(mColors->Lock(false));
        for (int i = 0; i < count; ++i)
            mColors->SetData(i, rgba);
        ASSERT_TRUE(mColors->Unlock());
        RenderDevice::SetStreamSource(eVertexStreamPosition, mQuad.get());
        RenderDevice::SetStreamSource(eVertexStreamColor, mColors.get());
        RenderDevice::DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, count - 2);
    }

    // A quad over the whole viewport at depth z.
    void DrawQuad(float z, const uint8_t rgba[4])
    {
        const float corners[12] = {-1, -1, z, 1, -1, z, -1, 1, z, 1, 1, z};
        DrawStrip(corners, 4, rgba);
    }

    // Draws a texture over the pixel rectangle (x, y, w, h), y from the bottom row, texture
    // coordinates 0..1 from its bottom-left corner, modulated by a white vertex colour in the
    // fixed-function pipeline on unit 0 (so the texture's own colours show).
    void DrawTextured(GLuint texture, int x, int y, int w, int h)
    {
        const float x0 = 2.0f * float(x) / kWidth - 1.0f, x1 = 2.0f * float(x + w) / kWidth - 1.0f;
        const float y0 = 2.0f * float(y) / kHeight - 1.0f, y1 = 2.0f * float(y + h) / kHeight - 1.0f;
        const float corners[12] = {x0, y0, 0, x1, y0, 0, x0, y1, 0, x1, y1, 0};
        const float uvs[8] = {0, 0, 1, 0, 0, 1, 1, 1};
        const uint8_t white[4] = {255, 255, 255, 255};
        mQuad = std::make_unique<ZqVertexBuffer>();
        mQuad->CreateStream(4, 12, 1, ZqVertexBuffer::eVBUsageStatic);
        mUVs = std::make_unique<ZqVertexBuffer>();
        mUVs->CreateStream(4, 8, 3, ZqVertexBuffer::eVBUsageStatic);
        mColors = std::make_unique<ZqVertexBuffer>();
        mColors->CreateStream(4, 4, 5, ZqVertexBuffer::eVBUsageStatic);
        ASSERT_TRUE(mQuad->Lock(false) && mUVs->Lock(false) && mColors->Lock(false));
        for (int i = 0; i < 4; ++i) {
            mQuad->SetData(i, corners + 3 * i);
            mUVs->SetData(i, uvs + 2 * i);
            mColors->SetData(i, white);
        }
        ASSERT_TRUE(mQuad->Unlock() && mUVs->Unlock() && mColors->Unlock());
        RenderDevice::SetRenderStateBlock(OpenBlock());
        zqgl.ActiveTexture(GL_TEXTURE0);
        zqgl.Enable(GL_TEXTURE_2D);
        zqgl.BindTexture(GL_TEXTURE_2D, texture);
        RenderDevice::SetStreamSource(eVertexStreamPosition, mQuad.get());
        RenderDevice::SetStreamSource(eVertexStreamUV0, mUVs.get());
        RenderDevice::SetStreamSource(eVertexStreamColor, mColors.get());
        RenderDevice::DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2);
        RenderDevice::SetStreamSource(eVertexStreamUV0, nullptr);
        zqgl.BindTexture(GL_TEXTURE_2D, 0);
        zqgl.Disable(GL_TEXTURE_2D);
    }

    // RGBA bytes of a rectangle of the bound frame buffer, rows from the bottom.
    static std::vector<uint8_t> ReadBlock(int x, int y, int w, int h) { return ReadFrameBlock(x, y, w, h); }

    // The pixel at (x, y) of the bound frame buffer, y from the bottom row.
    static Pixel ReadPixel(int x, int y)
    {
        RenderDevice::_BindCurrentFrameBuffer();
        uint8_t bytes[4] = {};
        zqgl.PixelStorei(GL_PACK_ALIGNMENT, 1);
        zqgl.ReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, bytes);
        return Pixel{bytes[0], bytes[1], bytes[2], bytes[3]};
    }

    static Pixel P(const uint8_t rgba[4]) { return Pixel{rgba[0], rgba[1], rgba[2], rgba[3]}; }

    std::optional<GLDeviceScope> mDevice;
    ZqRenderTarget* mpBackBuffer = nullptr;
    std::unique_ptr<ZqVertexBuffer> mQuad;
    std::unique_ptr<ZqVertexBuffer> mUVs;
    std::unique_ptr<ZqVertexBuffer> mColors;
};

// Each channel within one unit of the expected value.
inline ::testing::AssertionResult Near(const Pixel& actual, const Pixel& expected)
{
    for (int i = 0; i < 4; ++i) {
        if (actual[i] < expected[i] - 1 || actual[i] > expected[i] + 1) {
            return ::testing::AssertionFailure()
                   << "(" << actual[0] << ", " << actual[1] << ", " << actual[2] << ", " << actual[3] << ") is not ("
                   << expected[0] << ", " << expected[1] << ", " << expected[2] << ", " << expected[3] << ")";
        }
    }
    return ::testing::AssertionSuccess();
}

}  // namespace zqtest
