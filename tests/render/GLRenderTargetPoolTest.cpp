// The render-target pool on real OpenGL: the texture formats of the three request flags (read
// back with glGetTexLevelParameteriv), a float target holding a value above 1, the 24-bit depth
// buffer, the pool's search, lock and release rules, the default target, and a depth buffer that
// OpenGL gives no name.

#include "render/GLDeviceTestHelpers.h"
#include "render/RenderServices.h"
#include "render/device/ZqRenderTargetManager.h"

namespace {

using zqtest::GLCallCounter;

class GLRenderTargetPoolTest : public zqtest::GLDeviceTest {
protected:
    void TearDown() override
    {
        ZqRenderTargetManager::FreeAllRenderTargets();
        zqtest::GLDeviceTest::TearDown();
    }

    static GLint TextureLevelParameter(const ZqRenderTarget* target, GLenum name)
    {
        GLint value = 0;
        zqgl.BindTexture(GL_TEXTURE_2D, target->GetGLTexture());
        zqgl.GetTexLevelParameteriv(GL_TEXTURE_2D, 0, name, &value);
        zqgl.BindTexture(GL_TEXTURE_2D, 0);
        return value;
    }

    static int PoolSize() { return ZqRenderTarget::smRenderTargetList.size(); }
};

struct FormatCase {
    bool mbFloatRGB;
    bool mbFloatRGBA;
    GLint mInternalFormat;
    GLint mRedType;
    GLint mRedBits;
    GLint mAlphaBits;
    uint32_t mBytesPerPixel;
};

TEST_F(GLRenderTargetPoolTest, RequestFlagsPickTheTextureFormat)
{
    const FormatCase cases[] = {
        {false, false, GL_RGBA8, GL_UNSIGNED_NORMALIZED, 8, 8, 4},
        {true, false, GL_RGB16F, GL_FLOAT, 16, 0, 8},
        {false, true, GL_RGBA16F, GL_FLOAT, 16, 16, 8},
        {true, true, GL_RGBA16F, GL_FLOAT, 16, 16, 8},  // float RGBA wins
    };
    for (const FormatCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "float RGB " << c.mbFloatRGB << ", float RGBA " << c.mbFloatRGBA);
        ZqRenderTarget* target = ZqRenderTargetManager::GetRenderTarget(64, 32, c.mbFloatRGB, false, c.mbFloatRGBA);
        ASSERT_NE(target, nullptr);
        EXPECT_TRUE(target->mbLocked);
        EXPECT_EQ(target->GetWidth(), 64u);
        EXPECT_EQ(target->GetHeight(), 32u);
        EXPECT_EQ(TextureLevelParameter(target, GL_TEXTURE_WIDTH), 64);
        EXPECT_EQ(TextureLevelParameter(target, GL_TEXTURE_HEIGHT), 32);
        EXPECT_EQ(TextureLevelParameter(target, GL_TEXTURE_INTERNAL_FORMAT), c.mInternalFormat);
        EXPECT_EQ(TextureLevelParameter(target, GL_TEXTURE_RED_TYPE), c.mRedType);
        EXPECT_EQ(TextureLevelParameter(target, GL_TEXTURE_RED_SIZE), c.mRedBits);
        EXPECT_EQ(TextureLevelParameter(target, GL_TEXTURE_ALPHA_SIZE), c.mAlphaBits);
        EXPECT_EQ(target->mTexture.GetEstimatedVramUsage(), 64u * 32u * c.mBytesPerPixel);
    }
}

TEST_F(GLRenderTargetPoolTest, FloatTargetKeepsValuesAboveOne)
{
    ZqRenderTarget* target = ZqRenderTargetManager::GetRenderTarget(16, 16, false, false, true);
    ASSERT_NE(target, nullptr);
    RenderDevice::SetCurrentRenderTarget(target, true, true, Color(2.5f, -0.5f, 0.25f, 2.5f), 0);
    RenderDevice::_BindCurrentFrameBuffer();
    float texel[4] = {};
    zqgl.PixelStorei(GL_PACK_ALIGNMENT, 1);
    zqgl.ReadPixels(7, 9, 1, 1, GL_RGBA, GL_FLOAT, texel);
    // Exact in half floats.
    EXPECT_EQ(texel[0], 2.5f);
    EXPECT_EQ(texel[1], -0.5f);
    EXPECT_EQ(texel[2], 0.25f);
    EXPECT_EQ(texel[3], 2.5f);
    RenderDevice::SetCurrentRenderTarget(mpBackBuffer, true, false, Color(), 0);
}

TEST_F(GLRenderTargetPoolTest, DepthBufferHas24Bits)
{
    std::unique_ptr<ZqZBuffer> buffer(ZqRenderTargetManager::CreateZBuffer(48, 40, false));
    ASSERT_NE(buffer, nullptr);
    ASSERT_NE(buffer->GetRenderBuffer(), 0u);
    EXPECT_EQ(buffer->GetWidth(), 48u);
    EXPECT_EQ(buffer->GetHeight(), 40u);
    EXPECT_EQ(buffer->GetEstimatedVramUsage(), 48u * 40u * 4u);
    GLint format = 0, depthBits = 0, width = 0, height = 0;
    glBindRenderbuffer(GL_RENDERBUFFER, buffer->GetRenderBuffer());
    glGetRenderbufferParameteriv(GL_RENDERBUFFER, GL_RENDERBUFFER_INTERNAL_FORMAT, &format);
    glGetRenderbufferParameteriv(GL_RENDERBUFFER, GL_RENDERBUFFER_DEPTH_SIZE, &depthBits);
    glGetRenderbufferParameteriv(GL_RENDERBUFFER, GL_RENDERBUFFER_WIDTH, &width);
    glGetRenderbufferParameteriv(GL_RENDERBUFFER, GL_RENDERBUFFER_HEIGHT, &height);
    glBindRenderbuffer(GL_RENDERBUFFER, 0);
    EXPECT_EQ(format, GL_DEPTH_COMPONENT24);
    EXPECT_EQ(depthBits, 24);
    EXPECT_EQ(width, 48);
    EXPECT_EQ(height, 40);
    // Not pooled: the pool has no target for it.
    EXPECT_EQ(PoolSize(), 1);  // the fixture's back buffer
}

// OpenGL answering with no name: the depth buffer is not made.
TEST_F(GLRenderTargetPoolTest, DepthBufferWithoutANameIsNull)
{
    GLCallCounter counter;
    zqgl.GenRenderbuffers = [](GLsizei count, GLuint* names) {
        for (GLsizei i = 0; i < count; ++i)
            names[i] = 0;
    };
    EXPECT_EQ(ZqRenderTargetManager::CreateZBuffer(32, 32, false), nullptr);
    EXPECT_EQ(counter.Calls().count("RenderbufferStorage"), 0u);
}

TEST_F(GLRenderTargetPoolTest, SearchLockAndRelease)
{
    typedef ZqRenderTargetManager M;
    EXPECT_TRUE(M::BeginFrame());  // the fixture's back buffer is never locked

    // Two requests without a release give two targets; a released one comes back first.
    ZqRenderTarget* a = M::GetRenderTarget(256, 256, false, false, false);
    ZqRenderTarget* b = M::GetRenderTarget(256, 256, false, false, false);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_NE(a, b);
    EXPECT_FALSE(M::BeginFrame());
    EXPECT_TRUE(M::ReleaseRenderTarget(b));
    EXPECT_TRUE(M::ReleaseRenderTarget(a));
    EXPECT_FALSE(M::ReleaseRenderTarget(a));  // not locked any more
    EXPECT_TRUE(M::BeginFrame());
    EXPECT_EQ(M::GetRenderTarget(256, 256, false, false, false), a);  // first made, first found
    EXPECT_EQ(M::GetRenderTarget(256, 256, false, false, false), b);
    M::ReleaseRenderTarget(a);
    M::ReleaseRenderTarget(b);
    const int pooled = PoolSize();

    // A request that differs in size or any flag never gets one of them.
    struct Miss {
        unsigned long mWidth, mHeight;
        bool mbFloatRGB, mbFlag2, mbFloatRGBA;
    };
    const Miss misses[] = {
        {256, 128, false, false, false}, {128, 256, false, false, false}, {256, 256, true, false, false},
        {256, 256, false, true, false},  {256, 256, false, false, true},
    };
    std::set<ZqRenderTarget*> made;
    for (const Miss& m : misses) {
        ZqRenderTarget* t = M::GetRenderTarget(m.mWidth, m.mHeight, m.mbFloatRGB, m.mbFlag2, m.mbFloatRGBA);
        ASSERT_NE(t, nullptr);
        EXPECT_NE(t, a);
        EXPECT_NE(t, b);
        made.insert(t);
        // Asked again once handed back, the same target answers.
        M::ReleaseRenderTarget(t);
        EXPECT_EQ(M::SearchForRenderTarget(m.mWidth, m.mHeight, m.mbFloatRGB, m.mbFlag2, m.mbFloatRGBA), t);
        M::ReleaseRenderTarget(t);
    }
    EXPECT_EQ(made.size(), std::size(misses));
    EXPECT_EQ(PoolSize(), pooled + int(std::size(misses)));
    EXPECT_EQ(M::SearchForRenderTarget(512, 512, false, false, false), nullptr);

    // The default target stands for the back buffer, is never locked and never found.
    ZqRenderTarget* backBuffer = M::GetDefaultRenderTarget();
    ASSERT_NE(backBuffer, nullptr);
    EXPECT_EQ(M::GetDefaultRenderTarget(), backBuffer);
    EXPECT_TRUE(backBuffer->IsBackBuffer());
    EXPECT_EQ(backBuffer->GetWidth(), unsigned(kWidth));
    EXPECT_EQ(backBuffer->GetHeight(), unsigned(kHeight));
    EXPECT_FALSE(backBuffer->mbLocked);
    EXPECT_EQ(M::SearchForRenderTarget(kWidth, kHeight, false, false, false), nullptr);

    // Freeing all (the device's services call it on a new start) empties the pool; the default
    // target is made again.
    RenderEffectServices::Get().FreeAllRenderTargets();
    EXPECT_EQ(M::mpDefaultRenderTarget, nullptr);
    EXPECT_EQ(PoolSize(), 0);
    EXPECT_TRUE(M::BeginFrame());
    mpBackBuffer = M::GetDefaultRenderTarget();
    ASSERT_NE(mpBackBuffer, nullptr);
    EXPECT_EQ(PoolSize(), 1);
    RenderDevice::SetCurrentRenderTarget(mpBackBuffer, true, false, Color(), 0);
}

}  // namespace
