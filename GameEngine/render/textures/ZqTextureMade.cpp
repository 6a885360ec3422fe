// Textures made in code: gradients, the smooth-light and bump-lookup ramps, the diffuse
// environment disc and a copy of the back buffer. Pixels are built in the calling thread's
// scratch memory and uploaded once.

#include "Platforms/Linux/RenderDeviceGL.h"
#include "render/device/RenderDevice.h"
#include "render/device/ZqGL.h"
#include "render/textures/ZqScratch.h"
#include "render/textures/ZqTexture.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

namespace {

// A channel value in 0..255 as a byte: negative values give 0, values past 255 give 255, the rest
// are truncated.
uint8_t TruncatedByte(float value)
{
    // The negated test also catches NaN, so NaN gives 0 as well.
    if (!(value > 0.0f))
        return 0;
    // Values strictly between 0 and 255 are truncated, so 127.9 gives 127.
    return value >= 255.0f ? uint8_t(255) : uint8_t(value);
}

// Sizes the made textures accept: positive, and small enough that their bytes fit an int.
bool SaneSize(unsigned long width, unsigned long height, int bytesPerPixel)
{
    // Each side is capped at 16384, and the byte count is multiplied in 64 bits so the test itself
    // cannot overflow before it is compared with INT_MAX; callers then pass int byte counts to
    // ZqScratch.
    return width > 0 && height > 0 && width <= 16384 && height <= 16384 &&
           uint64_t(width) * uint64_t(height) * uint64_t(bytesPerPixel) <= uint64_t(INT_MAX);
}

// Unpack alignment 1 lets rows of three-byte pixels or odd widths be uploaded without padding; the
// new name is left bound, and callers unbind it when done.
GLuint NewBoundTexture()
{
    GLuint name = 0;
    zqgl.GenTextures(1, &name);
    zqgl.BindTexture(GL_TEXTURE_2D, name);
    zqgl.PixelStorei(GL_UNPACK_ALIGNMENT, 1);
    return name;
}

}  // namespace

// A size that fails SaneSize still gives a 0 by 0 texture and returns true.
bool ZqTexture::CreateHorizontalGradientTexture(unsigned long width, unsigned long height, Color from, Color to,
                                                unsigned long steps)
{
    Free();
    const bool sane = SaneSize(width, height, 4);
    const int w = sane ? int(width) : 0;
    const int h = sane ? int(height) : 0;
    SetGLTexture(NewBoundTexture());
    // Storage is allocated empty and filled later by TexSubImage2D, so it stays unfilled if the
    // scratch allocation fails.
    zqgl.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    if (sane) {
        ZqScratch scratch(w * h * 4);
        if (uint8_t* pixels = scratch.Bytes()) {
            // One band for fewer than two steps: there is no second colour to step to.
            const unsigned long bands = std::max(steps, 1ul);
            // Run is the band width rounded up; width 10 with 3 steps gives run 4 and delta (to -
            // from) / 2, so x 0..3 is from, 4..7 is halfway, and 8..9 is to.
            const unsigned long run = (width + bands - 1) / bands;
            Color delta(0.0f, 0.0f, 0.0f, 0.0f);
            if (bands > 1) {
                const float divisor = float(bands - 1);
                delta = Color((to.r - from.r) / divisor, (to.g - from.g) / divisor, (to.b - from.b) / divisor,
                              (to.a - from.a) / divisor);
            }
            for (int y = 0; y < h; ++y) {
                // Every row restarts at from, so all rows are identical.
                Color c = from;
                for (int x = 0; x < w; ++x) {
                    if (x > 0 && static_cast<unsigned long>(x) % run == 0) {
                        c.r += delta.r;
                        c.g += delta.g;
                        c.b += delta.b;
                        c.a += delta.a;
                    }
                    uint8_t* p = pixels + (size_t(y) * size_t(w) + size_t(x)) * 4;
                    p[0] = TruncatedByte(c.r * 255.0f);
                    p[1] = TruncatedByte(c.g * 255.0f);
                    p[2] = TruncatedByte(c.b * 255.0f);
                    // Alpha is written as 255 whatever from.a and to.a are.
                    p[3] = 255;
                }
            }
            zqgl.TexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
        }
    }
    // The estimate is 4 bytes per texel with one level.
    SetEstimatedVramUsage(uint32_t(w) * 4u * uint32_t(h));
    mNumMipLevels = 1;
    mD3DFormat = GL_RGBA;
    mWidth = uint32_t(w);
    mHeight = uint32_t(h);
    mType = eTxTypeOrdinary;
    _UpdateParameters();
    // Parameters are applied while the texture is still bound, and it is unbound only afterwards.
    zqgl.BindTexture(GL_TEXTURE_2D, 0);
    return true;
}

// Builds a 256 by 2 luminance ramp with both rows running 0..255; it is small enough to sit on the
// stack rather than in scratch memory.
bool ZqTexture::CreateSmoothLightTexture()
{
    Free();
    uint8_t pixels[256 * 2];
    for (int i = 0; i < 256; ++i)
        pixels[i] = pixels[256 + i] = uint8_t(i);
    SetGLTexture(NewBoundTexture());
    zqgl.TexImage2D(GL_TEXTURE_2D, 0, GL_LUMINANCE, 256, 2, 0, GL_LUMINANCE, GL_UNSIGNED_BYTE, pixels);
    SetEstimatedVramUsage(512);
    // Unfiltered sampling and clamping on both axes, so coordinates past either end read the end
    // texel.
    mSamplerState.InternalSetSamplerState(ZqSamplerStateBlock::eSSFiltered, 0);
    mSamplerState.InternalSetSamplerState(ZqSamplerStateBlock::eSSWrapU, eTxWrapClamp);
    mSamplerState.InternalSetSamplerState(ZqSamplerStateBlock::eSSWrapV, eTxWrapClamp);
    mD3DFormat = 0;
    mWidth = 256;
    mHeight = 2;
    mNumMipLevels = 1;
    mType = eTxTypeOrdinary;
    _UpdateParameters();
    zqgl.BindTexture(GL_TEXTURE_2D, 0);
    return true;
}

bool ZqTexture::SetupBumpLookup(unsigned long width, unsigned long height)
{
    // A second call on a texture that is already a bump lookup does nothing and returns false;
    // unlike the other builders it does not call Free and reuses any existing GL name.
    if (mType == eTxTypeBumpLookup)
        return false;
    const bool sane = SaneSize(width, height, 4);
    const int w = sane ? int(width) : 0;
    const int h = sane ? int(height) : 0;
    mType = eTxTypeBumpLookup;
    mWidth = uint32_t(w);
    mHeight = uint32_t(h);
    if (!GetGLTexture())
        SetGLTexture(NewBoundTexture());
    else
        zqgl.BindTexture(GL_TEXTURE_2D, GetGLTexture());
    zqgl.PixelStorei(GL_UNPACK_ALIGNMENT, 1);
    // With an insane size only 4 bytes are asked for, and that buffer is never written or
    // uploaded.
    ZqScratch scratch(sane ? w * h * 4 : 4);
    uint8_t* pixels = scratch.Bytes();
    if (sane && pixels) {
        // The quarter turn is spread over 1.15 times the width, so the last column reaches only
        // about 1.37 radians.
        const float step = (3.14159265f / 2.0f) / (float(w) * 1.15f);
        for (int j = 0; j < w; ++j) {
            // The angle is floored at about a quarter of pi; with w = 100, step is about 0.0137,
            // so columns 0..57 all use 0.7853, giving cos and sin about 0.707 and bytes of 216.
            const float angle = std::max(0.7853f, float(j) * step);
            uint8_t* p = pixels + size_t(j) * 4;
            // Red is held at 127 in every texel.
            p[0] = 127;
            p[1] = TruncatedByte((std::cos(angle) + 1.0f) * 127.0f);
            p[2] = TruncatedByte((std::sin(angle) + 1.0f) * 127.0f);
            p[3] = 255;
        }
        // Only row 0 is computed; each later row is a copy of it.
        for (int y = 1; y < h; ++y)
            std::memcpy(pixels + size_t(y) * size_t(w) * 4, pixels, size_t(w) * 4);
    }
    zqgl.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, sane ? pixels : nullptr);
    SetEstimatedVramUsage(uint32_t(w) * 4u * uint32_t(h));
    mNumMipLevels = 1;
    _UpdateParameters();
    zqgl.BindTexture(GL_TEXTURE_2D, 0);
    return true;
}

// Sizes the texture to the current back buffer resolution and reads its pixels as tightly packed
// RGB.
bool ZqTexture::CaptureBackBuffer()
{
    Free();
    unsigned long width = 0;
    unsigned long height = 0;
    RenderDevice::GetBackBufferResolution(width, height);
    const bool sane = SaneSize(width, height, 3);
    const int w = sane ? int(width) : 0;
    const int h = sane ? int(height) : 0;
    const size_t row = size_t(w) * 3;
    // One extra row beyond the image serves as the swap buffer when the rows are flipped.
    ZqScratch scratch(sane ? w * h * 3 + w * 3 : 4);
    uint8_t* pixels = scratch.Bytes();
    if (sane && pixels) {
        // The back buffer, whatever frame buffer the device reads from now.
        GLint reading = 0;
        // The current read framebuffer is saved and rebound afterwards, so the caller's read
        // target is unchanged.
        zqgl.GetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &reading);
        zqgl.BindFramebuffer(GL_READ_FRAMEBUFFER, RenderDeviceGL_GetBackBufferFramebuffer());
        zqgl.PixelStorei(GL_PACK_ALIGNMENT, 1);
        zqgl.ReadPixels(0, 0, w, h, GL_RGB, GL_UNSIGNED_BYTE, pixels);
        zqgl.BindFramebuffer(GL_READ_FRAMEBUFFER, GLuint(reading));
        // OpenGL reads the bottom row first; the texture starts with the top one.
        uint8_t* spare = pixels + size_t(h) * row;
        // Only h / 2 swaps are needed; with h = 5 rows 0 and 4 and rows 1 and 3 swap, and the
        // middle row stays.
        for (int y = 0; y < h / 2; ++y) {
            uint8_t* top = pixels + size_t(y) * row;
            uint8_t* bottom = pixels + size_t(h - 1 - y) * row;
            std::memcpy(spare, top, row);
            std::memcpy(top, bottom, row);
            std::memcpy(bottom, spare, row);
        }
    }
    SetGLTexture(NewBoundTexture());
    zqgl.TexImage2D(GL_TEXTURE_2D, 0, GL_RGB, w, h, 0, GL_RGB, GL_UNSIGNED_BYTE, sane ? pixels : nullptr);
    SetEstimatedVramUsage(uint32_t(w) * uint32_t(h) * 3u);
    // Unlike the smooth-light ramp, this copy is sampled filtered, with clamping on both axes.
    mSamplerState.InternalSetSamplerState(ZqSamplerStateBlock::eSSFiltered, 1);
    mSamplerState.InternalSetSamplerState(ZqSamplerStateBlock::eSSWrapU, eTxWrapClamp);
    mSamplerState.InternalSetSamplerState(ZqSamplerStateBlock::eSSWrapV, eTxWrapClamp);
    mWidth = uint32_t(w);
    mHeight = uint32_t(h);
    mNumMipLevels = 1;
    mType = eTxTypeOrdinary;
    mD3DFormat = kD3DFormatR8G8B8;
    _UpdateParameters();
    zqgl.BindTexture(GL_TEXTURE_2D, 0);
    return true;
}

// The new texture is returned even when the size fails or scratch memory is unavailable, left as
// CreateTexture made it.
ZqTexture* CreateDiffuseEnvMap(int size, unsigned char level)
{
    ZqTexture* texture = new ZqTexture();
    texture->CreateTexture(size, size, false, false, false);
    // A negative size is mapped to 0 so that it fails the check.
    if (!SaneSize(size > 0 ? (unsigned long)size : 0, size > 0 ? (unsigned long)size : 0, 4))
        return texture;
    // Values span 127 - level to 127 + level; with level 64, texels outside the disc get 63 and
    // the centre gets 191.
    const float lo = float(127 - int(level));
    const float range = float(2 * int(level));
    ZqScratch scratch(size * size * 4);
    uint8_t* pixels = scratch.Bytes();
    if (!pixels)
        return texture;
    const float last = float(size - 1);
    for (int j = 0; j < size; ++j) {
        for (int i = 0; i < size; ++i) {
            float value = lo;
            if (size > 1) {
                // Maps i from 0..size-1 onto -1..1; a size of 1 skips this and gives the single
                // texel lo.
                const float u = float(2 * i) / last - 1.0f;
                const float v = float(2 * j) / last - 1.0f;
                const float d = u * u + v * v;
                // Inside the unit disc the value falls from lo + range at the centre to lo at the
                // rim; with d always at least 0 the clamp leaves the product unchanged, and for
                // size 5 the texel at i = j = 2 has d = 0.
                if (d < 1.0f)
                    value = std::clamp((1.0f - d) * 255.0f, 0.0f, 255.0f) / 255.0f * range + lo;
            }
            uint8_t* p = pixels + (size_t(j) * size_t(size) + size_t(i)) * 4;
            p[0] = p[1] = p[2] = TruncatedByte(value);
            // Every texel gets alpha 0, and the three colour channels share one grey value.
            p[3] = 0;
        }
    }
    texture->UpdateTexture(0, 0, size, size, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
    return texture;
}
