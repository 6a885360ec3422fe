#pragma once
// ZqTexture: the engine's texture resource ("d3dtx"). Its members describe the image in Direct3D
// terms; after the members a file carries the image as a DDS block, optionally followed by a
// JPEG block, embedded textures, a normal-map texture and raw RGB pixels. In memory it owns one
// OpenGL 2D texture. Textures are made by reading a file (ZqTextureFile.cpp) or by the creation
// routines here (ZqTexture.cpp, ZqTextureMade.cpp): empty textures to draw into, render-target
// textures, a texture standing for the back buffer, solid colours, gradients, the lookup ramps
// and a copy of the back buffer.
//
// Copies share what the texture owns beyond its members (the OpenGL texture and buffer, the data
// blocks, the embedded and normal-map textures) through one counted record: the last holder to
// let go deletes them, so each is deleted once.
//
// The sampler state (wrap U and V, filtering, border colour) is applied to the OpenGL texture by
// _UpdateParameters, which every creation routine runs last. Creation routines other than
// SetupBumpLookup first Free the texture, and all leave the 2D texture of the active unit
// unbound. Main thread only, with the game window's context current.

#include "core/Flags.h"
#include "core/containers/DArray.h"
#include "core/math/Color.h"
#include "core/text/String.h"
#include "meta/description/MetaClassNames.h"
#include "meta/ops/MetaOperation.h"
#include "meta/props/ToolProps.h"
#include "render/device/ZqRenderResource.h"
#include "render/device/ZqRenderStateBlock.h"

#include <cstdint>

class MetaClassDescription;
class MetaMemberDescription;
class MetaStream;
class Vector2;

// Wrap modes of the sampler state.
enum ZqTextureWrap {
    eTxWrapClamp = 0,   // clamp to edge
    eTxWrapRepeat = 1,  // repeat (clamp to edge on an axis whose size is not a power of two)
    eTxWrapBorder = 2,  // clamp to the border colour
};

class ZqTexture : public ZqRenderResource {
public:
    enum AlphaMode { eTxAlphaUnkown = -1, eTxNoAlpha = 0, eTxAlphaTest = 1, eTxAlphaBlend = 2 };
    enum WiiTextureFormat { eTxWiiFormatDefault = 0, eTxWiiFormatAlphaOnly = 1, eTxWiiFormatRGBA24 = 2 };
    enum TextureType { eTxTypeOrdinary = 0, eTxTypeBumpLookup = 3, eTxTypeRenderTarget = 4 };
    // mTextureDataFormats
    enum : int {
        eTxDataGL = 0x01,             // the OpenGL texture holds image data
        eTxDataJPEG = 0x04,           // a JPEG block follows
        eTxDataEmbedded1 = 0x08,      // an embedded texture follows
        eTxDataNormalMap = 0x10,      // an embedded normal-map texture follows
        eTxDataEmbedded2 = 0x20,      // a second embedded texture follows
        eTxDataRawRGB = 0x40,         // raw RGB pixels follow
        eTxDataWrittenAsRaw = 0x7C7,  // writing replaces these bits by eTxDataRawRGB
    };
    // Direct3D format codes the files use (the four-character codes as little-endian words).
    enum : int32_t {
        kD3DFormatR8G8B8 = 20,
        kD3DFormatDXT1 = 0x31545844,
        kD3DFormatDXT2 = 0x32545844,
        kD3DFormatDXT3 = 0x33545844,
        kD3DFormatDXT4 = 0x34545844,
        kD3DFormatDXT5 = 0x35545844,
    };
    // Textures nested inside a texture's stream deeper than this are refused.
    static constexpr int kMaxEmbeddingDepth = 4;

    ZqTexture();
    // Copies share the source's OpenGL objects, blocks and embedded textures.
    ZqTexture(const ZqTexture& other);
    ZqTexture& operator=(const ZqTexture& other);
    ~ZqTexture() override;

    // Gives up what the texture owns (deleted when no copy holds it) and empties the description
    // of the image.
    void Free();

    // --- reading and writing (ZqTextureFile.cpp) ---
    static void InternalGetMetaClassDescription(MetaClassDescription* pDesc);
    static MetaOpResult MetaOperation_Serialize(void* pObj, const MetaClassDescription* pClassDescription,
                                                const MetaMemberDescription* pContextDescription, void* pUserData);
    static MetaOpResult MetaOperation_AddToCache(void* pObj, const MetaClassDescription* pClassDescription,
                                                 const MetaMemberDescription* pContextDescription, void* pUserData);
    static MetaOpResult MetaOperation_AddToChoreInst(void* pObj, const MetaClassDescription* pClassDescription,
                                                     const MetaMemberDescription* pContextDescription, void* pUserData);
    static MetaOpResult MetaOperation_GetLength(void* pObj, const MetaClassDescription* pClassDescription,
                                                const MetaMemberDescription* pContextDescription, void* pUserData);
    static MetaOpResult MetaOperation_SetObjectName(void* pObj, const MetaClassDescription* pClassDescription,
                                                    const MetaMemberDescription* pContextDescription, void* pUserData);
    // The OpenGL internal format of a Direct3D format code (unlisted codes give RGB).
    static int GLFormatFromD3DFormat(int32_t d3dFormat);

    // --- sampler state (ZqTexture.cpp) ---
    // Applies the sampler state to the bound OpenGL texture; without an OpenGL texture only marks
    // the texture as holding no data.
    void _UpdateParameters();
    void SetFiltered(bool filtered);
    void SetWrapU(ZqTextureWrap wrap);
    void SetWrapV(ZqTextureWrap wrap);
    // Replaces a rectangle of level 0 with pixels of the given OpenGL format and type.
    void UpdateTexture(int x, int y, int width, int height, unsigned format, unsigned type, void* pixels);

    // --- creation (ZqTexture.cpp, ZqTextureMade.cpp) ---
    // An empty width x height texture, RGBA with alpha else RGB, with a full mipmap chain when
    // asked (generated automatically). The last flag takes no part.
    bool CreateTexture(int width, int height, bool alpha, bool mipmaps, bool unused);
    // An empty texture to render into, unfiltered: RGBA half floats, else RGB half floats, else
    // 8-bit RGBA; the first and third flags take no part. Always true.
    bool CreateTextureAsRenderTarget(int width, int height, bool unused1, bool halfFloatRGB, bool unused2,
                                     bool halfFloatRGBA);
    // Stands for the back buffer: its size, no OpenGL texture. Always true.
    bool CreateFromDeviceDefaultRenderTarget();
    // A 4 x 4 texture of one colour (channels clamped to 0..1, times 255, truncated).
    bool CreateSolidTexture(const Color& color);
    // `steps` flat bands from `from` to `to`, each ceil(width / steps) pixels wide, alpha 255.
    bool CreateHorizontalGradientTexture(unsigned long width, unsigned long height, Color from, Color to,
                                         unsigned long steps);
    // 256 x 2 luminance, both rows 0..255, unfiltered and clamped.
    bool CreateSmoothLightTexture();
    // The bump lookup ramp; false (and nothing changes) when the texture is one already.
    bool SetupBumpLookup(unsigned long width, unsigned long height);
    // A copy of the back buffer, its top row first, as an RGB texture.
    bool CaptureBackBuffer();

    // The stored normal-map texture, whatever the brightness asked for (none is stored on this
    // platform). Lightmap alpha needs no preparation here.
    ZqTexture* GetAsNormalMap(float) const { return mpAsNormalMap; }
    void PrepareLightmapAlphaHDR() {}

    int32_t GetAlphaMode() const { return mAlphaMode; }

    // --- the pixel copy (ZqTexturePixels.cpp) ---
    // Reads and overlap tests on the copy of the pixels kept in main memory (mPixels); a texture
    // without a copy reads as transparent black and collides with nothing. A pixel is solid when
    // its alpha is not 0.

    // The pixel at column u x width, row v x height (truncated toward zero); all channels 0
    // outside the copy or without one.
    Color8 GetPixel(float u, float v) const;
    // Stretches each texture over its rectangle (position and size in one plane) and counts the
    // sample points, in steps of 1/1024 pixel, where both are solid. 0 without a copy, for
    // rectangles apart, and for a size of 0 or below or any value that is not finite.
    static int TestCollision(const ZqTexture& a, const Vector2& posA, const Vector2& sizeA, const ZqTexture& b,
                             const Vector2& posB, const Vector2& sizeB);
    // Places b on a's pixels at `offset`, scaled, and counts the solid pixels of b that land on
    // solid pixels of a.
    static unsigned TestCollision2(const ZqTexture& a, const ZqTexture& b, const Vector2& offset, float scale);

    uint32_t GetGLTexture() const;
    uint32_t GetGLBuffer() const;
    bool IsCreated() const { return GetGLTexture() != 0; }
    // The embedded texture of slot 0 (bit 0x08) or 1 (bit 0x20), the normal-map variant stored
    // under a detail brightness, and the JPEG block; null when there is none.
    ZqTexture* GetEmbeddedTexture(int slot) const;
    ZqTexture* GetNormalMapVariant(float brightness) const;
    const void* GetJPEGData() const;

    // --- stored members, in file order ---
    ZqSamplerStateBlock mSamplerState;
    String mName;
    String mImportName;
    ToolProps mToolProps;
    bool mbHasTextureData;
    bool mbIsMipMapped;
    bool mbEmbedMipMaps;
    uint32_t mNumMipLevels;
    int32_t mD3DFormat;  // the OpenGL format once the texture is made
    uint32_t mWidth;
    uint32_t mHeight;
    uint32_t mWiiForceWidth;
    uint32_t mWiiForceHeight;
    bool mbWiiForceUncompressed;
    int32_t mType;
    Flags mTextureDataFormats;
    int32_t mTplTexutreDataSize;
    int32_t mTplAlphaDataSize;
    int32_t mJPEGTextureDataSize;
    int32_t mAlphaMode;
    int32_t mWiiTextureFormat;
    bool mbAlphaHDR;
    bool mbEncrypted;
    float mDetailMapBrightness;
    ZqULong mNormalMapFmt;
    // described, not stored
    bool mbEnablePreview;
    bool mbForcePreviewRebuild;

    // --- in memory ---
    uint32_t mCurrentWidth;  // working size, from mWidth and mHeight after reading
    uint32_t mCurrentHeight;
    int32_t mLastError;  // -1 at construction
    ZqTexture* mpAsNormalMap;
    // The pixel copy, row by row from the top (row y, column x at y x width + x), copied with the
    // texture. Loading leaves it empty. An array shorter than its width x height counts as none.
    DArray<Color8> mPixels;
    int mPixelsWidth;
    int mPixelsHeight;

private:
    struct Shared;

    // The counted record, made when the texture first needs one.
    Shared& Own();
    // Takes a new OpenGL texture name, deleting the one held before.
    void SetGLTexture(uint32_t texture);
    // Lets go of the record; the last holder deletes what it holds.
    void Release();

    // Reading and writing the image and the blocks after the members (ZqTextureFile.cpp).
    bool SerializeImage(MetaStream& stream);
    bool ReadDDS(const uint8_t* data, int size);
    bool SerializeBlocks(MetaStream& stream, int blocks);
    bool SerializeRawRGB(MetaStream& stream);
    // The red 4 x 4 texture that stands for an image that cannot be used, with a console line
    // naming the texture and the reason; keeps the stream's block bits.
    void MakeBadImageTexture(const char* reason);

    Shared* mpShared;
};
ZQ_META_CLASS_NAME(ZqTexture);

// The device's diffuse environment disc: a size x size RGB texture, grey values falling from
// 127 + level at the centre to 127 - level at and beyond the rim.
ZqTexture* CreateDiffuseEnvMap(int size, unsigned char level);
