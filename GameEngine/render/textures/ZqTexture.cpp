/*
 * Creates and configures the OpenGL 2D textures behind ZqTexture. The GL names, raw data, embedded
 * textures and normal-map variants sit in a Shared block that copies hold in common; Release frees
 * it when the last holder leaves. Each Create function frees what the texture had and makes a new
 * GL name with storage. It then records size, format, level count and a VRAM estimate, applies the
 * sampler block through _UpdateParameters and unbinds. _UpdateParameters acts on whatever is bound
 * to GL_TEXTURE_2D, so its callers bind first.
 */
#include "render/textures/ZqTexture.h"

#include "core/containers/Map.h"
#include "core/debug/ConsoleBase.h"
#include "core/memory/MacHeap.h"
#include "render/device/RenderDevice.h"
#include "render/device/ZqGL.h"
#include "render/textures/ZqTextureShared.h"

#include <algorithm>
#include <cstdio>

namespace {

// Zero is not a power of two. Examples: 256 & 255 is 0 (a power), while 96 & 95 is 64 (not one).
bool IsPowerOfTwo(uint32_t n) { return n != 0 && (n & (n - 1)) == 0; }

// Wrap codes by value; every 4-bit code has an entry (codes without a meaning clamp to the edge).
GLint WrapMode(unsigned code)
{
    switch (code) {
    case eTxWrapRepeat:
        return GL_REPEAT;
    case eTxWrapBorder:
        return GL_CLAMP_TO_BORDER;
    default:
        return GL_CLAMP_TO_EDGE;
    }
}

// Border colours by index: 1 opaque white, every other index transparent black.
const GLfloat* BorderColor(unsigned index)
{
    static const GLfloat kTransparentBlack[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    static const GLfloat kOpaqueWhite[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    return index == 1 ? kOpaqueWhite : kTransparentBlack;
}

// Clamps to 0..1, then truncates: 0.5 gives 127 and 1.2 gives 255.
uint8_t ChannelByte(float value) { return uint8_t(std::clamp(value, 0.0f, 1.0f) * 255.0f); }

uint32_t Bytes(int width, int height, int perPixel)
{
    // Negative sides count as 0. Example: 256 x 256 at 4 bytes gives 262144.
    return uint32_t(std::max(width, 0)) * uint32_t(perPixel) * uint32_t(std::max(height, 0));
}

}  // namespace

ZqTexture::ZqTexture()
    : mbHasTextureData(false), mbIsMipMapped(true), mbEmbedMipMaps(false), mNumMipLevels(0), mD3DFormat(0), mWidth(0),
      mHeight(0), mWiiForceWidth(0), mWiiForceHeight(0), mbWiiForceUncompressed(false), mType(eTxTypeOrdinary),
      mTextureDataFormats(eTxDataGL), mTplTexutreDataSize(0), mTplAlphaDataSize(0), mJPEGTextureDataSize(0),
      mAlphaMode(eTxAlphaUnkown), mWiiTextureFormat(eTxWiiFormatDefault), mbAlphaHDR(false), mbEncrypted(false),
      mDetailMapBrightness(0.0f), mNormalMapFmt(0u), mbEnablePreview(false), mbForcePreviewRebuild(false),
      mCurrentWidth(0), mCurrentHeight(0), mLastError(-1), mpAsNormalMap(nullptr), mPixelsWidth(0), mPixelsHeight(0),
      mpShared(nullptr)
{
    // Copies the sampler defaults as they stand now, so a texture made before
    // ZqSamplerStateBlock::Initialize gets an all-zero sampler word.
    mSamplerState = ZqSamplerStateBlock::kDefault;
}

// mpShared is null before the assignment, so its Release has nothing to drop.
ZqTexture::ZqTexture(const ZqTexture& other) : ZqRenderResource(other), mpShared(nullptr) { *this = other; }

ZqTexture& ZqTexture::operator=(const ZqTexture& other)
{
    if (this == &other)
        return *this;
    ZqRenderResource::operator=(other);
    // The holder count is raised before Release, so assigning from a texture that shares the same
    // block cannot free it. Example: with two holders, ++ gives 3, Release gives 2, and the block
    // is kept.
    if (other.mpShared)
        ++other.mpShared->mHolders;
    Release();
    mpShared = other.mpShared;
    mSamplerState = other.mSamplerState;
    mName = other.mName;
    mImportName = other.mImportName;
    mToolProps = other.mToolProps;
    mbHasTextureData = other.mbHasTextureData;
    mbIsMipMapped = other.mbIsMipMapped;
    mbEmbedMipMaps = other.mbEmbedMipMaps;
    mNumMipLevels = other.mNumMipLevels;
    mD3DFormat = other.mD3DFormat;
    mWidth = other.mWidth;
    mHeight = other.mHeight;
    mWiiForceWidth = other.mWiiForceWidth;
    mWiiForceHeight = other.mWiiForceHeight;
    mbWiiForceUncompressed = other.mbWiiForceUncompressed;
    mType = other.mType;
    mTextureDataFormats = other.mTextureDataFormats;
    mTplTexutreDataSize = other.mTplTexutreDataSize;
    mTplAlphaDataSize = other.mTplAlphaDataSize;
    mJPEGTextureDataSize = other.mJPEGTextureDataSize;
    mAlphaMode = other.mAlphaMode;
    mWiiTextureFormat = other.mWiiTextureFormat;
    mbAlphaHDR = other.mbAlphaHDR;
    mbEncrypted = other.mbEncrypted;
    mDetailMapBrightness = other.mDetailMapBrightness;
    mNormalMapFmt = other.mNormalMapFmt;
    mbEnablePreview = other.mbEnablePreview;
    mbForcePreviewRebuild = other.mbForcePreviewRebuild;
    mCurrentWidth = other.mCurrentWidth;
    mCurrentHeight = other.mCurrentHeight;
    mLastError = other.mLastError;
    mPixels = other.mPixels;
    mPixelsWidth = other.mPixelsWidth;
    mPixelsHeight = other.mPixelsHeight;
    mpAsNormalMap = other.mpAsNormalMap;
    return *this;
}

ZqTexture::~ZqTexture() { Free(); }

uint32_t ZqTexture::GetGLTexture() const { return mpShared ? mpShared->mTexture : 0; }

uint32_t ZqTexture::GetGLBuffer() const { return mpShared ? mpShared->mBuffer : 0; }

ZqTexture* ZqTexture::GetEmbeddedTexture(int slot) const
{
    // Only slots 0 and 1 exist. Any other slot, or a texture without a shared block, gives null.
    return mpShared && slot >= 0 && slot < 2 ? mpShared->mpEmbedded[slot] : nullptr;
}

ZqTexture* ZqTexture::GetNormalMapVariant(float brightness) const
{
    if (!mpShared)
        return nullptr;
    // The map is keyed by brightness value, so a lookup needs the same float the variant was
    // stored under.
    ZqTexture* const* variant = mpShared->mNormalMaps.ValueAtKey(brightness);
    return variant ? *variant : nullptr;
}

const void* ZqTexture::GetJPEGData() const { return mpShared ? mpShared->mpJPEGData : nullptr; }

ZqTexture::Shared& ZqTexture::Own()
{
    // Made on first need. GL names set through SetGLTexture go into it.
    if (!mpShared)
        mpShared = new Shared();
    return *mpShared;
}

void ZqTexture::Release()
{
    Shared* shared = mpShared;
    // Detaches first, so this texture ends with no block either way. The shared resources are
    // freed only when the last holder leaves.
    mpShared = nullptr;
    if (!shared || --shared->mHolders > 0)
        return;
    // Deletes only names that were made, and only when the entry point is loaded.
    if (shared->mTexture && zqgl.DeleteTextures)
        zqgl.DeleteTextures(1, &shared->mTexture);
    if (shared->mBuffer && zqgl.DeleteBuffers)
        zqgl.DeleteBuffers(1, &shared->mBuffer);
    MacHeap::Free(shared->mpTplData);
    MacHeap::Free(shared->mpJPEGData);
    for (ZqTexture* embedded : shared->mpEmbedded)
        delete embedded;
    shared->mNormalMaps.clear_and_delete_second();
    delete shared;
}

void ZqTexture::SetGLTexture(uint32_t texture)
{
    Shared& shared = Own();
    // The old name is deleted only when a different one replaces it. Every holder of the block
    // sees the new name.
    if (shared.mTexture && shared.mTexture != texture && zqgl.DeleteTextures)
        zqgl.DeleteTextures(1, &shared.mTexture);
    shared.mTexture = texture;
}

void ZqTexture::Free()
{
    // Sampler state, names and tool properties are kept, so a texture created again after Free
    // keeps its sampling.
    Release();
    SetEstimatedVramUsage(0);
    mTplTexutreDataSize = 0;
    mJPEGTextureDataSize = 0;
    mbHasTextureData = false;
    mTextureDataFormats = Flags(0);
    mD3DFormat = 0;
    mWidth = 0;
    mHeight = 0;
    mNumMipLevels = 0;
    mType = eTxTypeOrdinary;
    mbAlphaHDR = false;
}

void ZqTexture::_UpdateParameters()
{
    // Without a GL texture nothing is applied and the texture is marked as having no GL data.
    // Sampler changes stay stored for the next creation.
    if (!GetGLTexture()) {
        mTextureDataFormats.Clear(eTxDataGL);
        mbHasTextureData = false;
        return;
    }
    // One level means no mipmaps, so the minifying filter below samples level 0 only.
    mbIsMipMapped = mNumMipLevels >= 2;
    unsigned wrapU = mSamplerState.InternalGetSamplerState(ZqSamplerStateBlock::eSSWrapU);
    unsigned wrapV = mSamplerState.InternalGetSamplerState(ZqSamplerStateBlock::eSSWrapV);
    // Repeat on a side that is not a power of two falls back to eTxWrapClamp. Example: a width of
    // 100 set to repeat is clamped.
    if (wrapU == eTxWrapRepeat && !IsPowerOfTwo(mWidth))
        wrapU = eTxWrapClamp;
    if (wrapV == eTxWrapRepeat && !IsPowerOfTwo(mHeight))
        wrapV = eTxWrapClamp;
    const bool filtered = mSamplerState.InternalGetSamplerState(ZqSamplerStateBlock::eSSFiltered) != 0;
    GLint minFilter;
    if (filtered)
        minFilter = mbIsMipMapped ? GL_LINEAR_MIPMAP_LINEAR : GL_LINEAR;
    else
        minFilter = mbIsMipMapped ? GL_NEAREST_MIPMAP_NEAREST : GL_NEAREST;
    zqgl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, minFilter);
    zqgl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filtered ? GL_LINEAR : GL_NEAREST);
    zqgl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, WrapMode(wrapU));
    zqgl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, WrapMode(wrapV));
    zqgl.TexParameterfv(GL_TEXTURE_2D, GL_TEXTURE_BORDER_COLOR,
                        BorderColor(mSamplerState.InternalGetSamplerState(ZqSamplerStateBlock::eSSBorderColor)));
    zqgl.TexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MAX_ANISOTROPY_EXT, 1.0f);
    // The top level is levels - 1, so GL samples only the levels that were made. Example: 9 levels
    // give 8.
    zqgl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, mbIsMipMapped ? GLint(mNumMipLevels) - 1 : 0);
    mTextureDataFormats.Set(eTxDataGL);
    mbHasTextureData = true;
}

void ZqTexture::SetFiltered(bool filtered)
{
    mSamplerState.InternalSetSamplerState(ZqSamplerStateBlock::eSSFiltered, filtered ? 1 : 0);
    // Binds this texture to apply the change, then leaves GL_TEXTURE_2D bound to 0 rather than to
    // what was bound before.
    zqgl.BindTexture(GL_TEXTURE_2D, GetGLTexture());
    _UpdateParameters();
    zqgl.BindTexture(GL_TEXTURE_2D, 0);
}

void ZqTexture::SetWrapU(ZqTextureWrap wrap)
{
    mSamplerState.InternalSetSamplerState(ZqSamplerStateBlock::eSSWrapU, unsigned(wrap));
    zqgl.BindTexture(GL_TEXTURE_2D, GetGLTexture());
    _UpdateParameters();
    zqgl.BindTexture(GL_TEXTURE_2D, 0);
}

void ZqTexture::SetWrapV(ZqTextureWrap wrap)
{
    mSamplerState.InternalSetSamplerState(ZqSamplerStateBlock::eSSWrapV, unsigned(wrap));
    zqgl.BindTexture(GL_TEXTURE_2D, GetGLTexture());
    _UpdateParameters();
    zqgl.BindTexture(GL_TEXTURE_2D, 0);
}

void ZqTexture::UpdateTexture(int x, int y, int width, int height, unsigned format, unsigned type, void* pixels)
{
    if (!GetGLTexture() || !pixels)
        return;
    zqgl.BindTexture(GL_TEXTURE_2D, GetGLTexture());
    // Unpack alignment 1 lets rows of any byte width be read without padding. It stays set after
    // the call.
    zqgl.PixelStorei(GL_UNPACK_ALIGNMENT, 1);
    zqgl.TexSubImage2D(GL_TEXTURE_2D, 0, x, y, width, height, format, type, pixels);
    zqgl.BindTexture(GL_TEXTURE_2D, 0);
}

bool ZqTexture::CreateTexture(int width, int height, bool alpha, bool mipmaps, bool)
{
    // The last flag takes no part. Level 0 gets storage without pixels, and the result is always
    // true.
    Free();
    GLuint name = 0;
    zqgl.GenTextures(1, &name);
    SetGLTexture(name);
    zqgl.BindTexture(GL_TEXTURE_2D, name);
    const GLenum format = alpha ? GL_RGBA : GL_RGB;
    zqgl.TexImage2D(GL_TEXTURE_2D, 0, GLint(format), width, height, 0, format, GL_UNSIGNED_BYTE, nullptr);
    uint32_t estimate = Bytes(width, height, 4);
    uint32_t levels = 1;
    if (mipmaps) {
        // GL_GENERATE_MIPMAP makes GL rebuild the lower levels whenever level 0 is written.
        zqgl.TexParameteri(GL_TEXTURE_2D, GL_GENERATE_MIPMAP, GL_TRUE);
        // Adds levels until both sides shift to 0, each side at least 1, at four bytes a pixel for
        // either format. Example 256 x 64: levels 1..8 run down to 1 x 1, giving 9 levels. The
        // estimate is 65536 + 16384 + 4096 + 1024 + 256 + 64 + 16 + 8 + 4 = 87388.
        for (int k = 1; k < 31 && ((width >> k) >= 1 || (height >> k) >= 1); ++k) {
            const int w = std::max(1, width >> k);
            const int h = std::max(1, height >> k);
            zqgl.TexImage2D(GL_TEXTURE_2D, k, GLint(format), w, h, 0, format, GL_UNSIGNED_BYTE, nullptr);
            estimate += Bytes(w, h, 4);
            ++levels;
        }
    }
    SetEstimatedVramUsage(estimate);
    mNumMipLevels = levels;
    mD3DFormat = int32_t(format);
    mWidth = uint32_t(std::max(width, 0));
    mHeight = uint32_t(std::max(height, 0));
    mType = eTxTypeOrdinary;
    _UpdateParameters();
    zqgl.BindTexture(GL_TEXTURE_2D, 0);
    return true;
}

bool ZqTexture::CreateTextureAsRenderTarget(int width, int height, bool, bool halfFloatRGB, bool, bool halfFloatRGBA)
{
    Free();
    // A size OpenGL cannot make would leave a texture without storage that reports success.
    GLint largest = 0;
    zqgl.GetIntegerv(GL_MAX_TEXTURE_SIZE, &largest);
    // Sides must be 1 up to the GL limit. A limit GL reports as 0 leaves only the lower bound.
    if (width <= 0 || height <= 0 || (largest > 0 && (width > largest || height > largest))) {
        ConsoleBase::Log(0) << "ZqTexture: cannot make a render target of " << width << " x " << height
                            << " (OpenGL takes 1 to " << largest << " a side)\n";
        return false;
    }
    // Errors left by earlier calls would be taken for this texture's.
    for (int i = 0; i < 8 && zqgl.GetError() != GL_NO_ERROR; ++i) {
    }
    zqgl.Enable(GL_TEXTURE_2D);
    GLuint name = 0;
    zqgl.GenTextures(1, &name);
    SetGLTexture(name);
    zqgl.BindTexture(GL_TEXTURE_2D, name);
    // Render targets sample unfiltered unless SetFiltered changes it later.
    mSamplerState.InternalSetSamplerState(ZqSamplerStateBlock::eSSFiltered, 0);
    GLint internalFormat = GL_RGBA8;
    GLenum format = GL_BGRA;
    GLenum type = GL_UNSIGNED_INT_8_8_8_8_REV;
    int bytesPerPixel = 4;
    // Either half-float flag gives 16-bit float channels, and RGBA wins when both are set. Both
    // count 8 bytes a pixel in the estimate. Border index 2 selects transparent black.
    if (halfFloatRGBA || halfFloatRGB) {
        internalFormat = halfFloatRGBA ? GL_RGBA16F : GL_RGB16F;
        format = halfFloatRGBA ? GL_RGBA : GL_RGB;
        type = GL_HALF_FLOAT;
        bytesPerPixel = 8;
        mSamplerState.InternalSetSamplerState(ZqSamplerStateBlock::eSSBorderColor, 2);
    }
    zqgl.TexImage2D(GL_TEXTURE_2D, 0, internalFormat, width, height, 0, format, type, nullptr);
    // Storage OpenGL refused (out of memory, a format it lacks) leaves a texture nothing can draw
    // into: none is kept.
    const GLenum error = zqgl.GetError();
    // The width read back must equal the one asked for. A mismatch without a GL error is logged as
    // code 0x0000.
    GLint madeWidth = 0;
    if (error == GL_NO_ERROR)
        zqgl.GetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &madeWidth);
    if (error != GL_NO_ERROR || madeWidth != width) {
        char code[16];
        std::snprintf(code, sizeof(code), "0x%04X", unsigned(error));
        ConsoleBase::Log(0) << "ZqTexture: cannot make a render target of " << width << " x " << height
                            << " (OpenGL error " << code << ")\n";
        zqgl.Disable(GL_TEXTURE_2D);
        zqgl.BindTexture(GL_TEXTURE_2D, 0);
        // Free deletes the GL name made above, so no half-made texture is left.
        Free();
        return false;
    }
    SetEstimatedVramUsage(Bytes(width, height, bytesPerPixel));
    zqgl.Disable(GL_TEXTURE_2D);
    mD3DFormat = int32_t(format);
    mWidth = uint32_t(std::max(width, 0));
    mHeight = uint32_t(std::max(height, 0));
    mNumMipLevels = 1;
    mType = eTxTypeRenderTarget;
    _UpdateParameters();
    zqgl.BindTexture(GL_TEXTURE_2D, 0);
    return true;
}

bool ZqTexture::CreateFromDeviceDefaultRenderTarget()
{
    // No GL name is made: the texture only records the back buffer's size at this moment.
    // GetGLTexture gives 0, and a later resize is not seen.
    Free();
    unsigned long width = 0;
    unsigned long height = 0;
    RenderDevice::GetBackBufferResolution(width, height);
    mWidth = uint32_t(width);
    mHeight = uint32_t(height);
    mType = eTxTypeRenderTarget;
    mNumMipLevels = 1;
    return true;
}

bool ZqTexture::CreateSolidTexture(const Color& color)
{
    Free();
    // Each channel is clamped and scaled, then copied to all 16 texels. Example: (1, 0.5, 0, 1)
    // gives 255, 127, 0, 255.
    const uint8_t texel[4] = {ChannelByte(color.r), ChannelByte(color.g), ChannelByte(color.b), ChannelByte(color.a)};
    uint8_t pixels[16 * 4];
    for (int i = 0; i < 16; ++i)
        std::copy(texel, texel + 4, pixels + 4 * i);
    GLuint name = 0;
    zqgl.GenTextures(1, &name);
    SetGLTexture(name);
    zqgl.BindTexture(GL_TEXTURE_2D, name);
    zqgl.PixelStorei(GL_UNPACK_ALIGNMENT, 1);
    zqgl.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 4, 4, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
    SetEstimatedVramUsage(16);
    mD3DFormat = GL_RGBA;
    mWidth = 4;
    mHeight = 4;
    mNumMipLevels = 1;
    mType = eTxTypeOrdinary;
    _UpdateParameters();
    zqgl.BindTexture(GL_TEXTURE_2D, 0);
    return true;
}
