// A texture's pixel copy: reading a pixel, the two overlap counts, and the texture's small meta
// operations. No OpenGL: the copies are filled here from small pictures ('#' solid, '.' clear).
// Expected counts are worked out by hand from the sampling rules (each case says how); the
// build's UBSan catches any conversion out of range on the hostile inputs.

#include "core/math/Vector.h"
#include "meta/description/MetaClassDescription_Typed.h"
#include "render/textures/ZqTexture.h"
#include "resources/cache/HandleObjectInfo.h"

#include <cmath>
#include <initializer_list>
#include <limits>

namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// Rows top first; '#' is an opaque pixel, '.' a pixel with colour but alpha 0.
void Fill(ZqTexture& texture, std::initializer_list<const char*> rows)
{
    texture.mPixels.mSize = 0;
    texture.mPixelsHeight = int(rows.size());
    texture.mPixelsWidth = int(std::strlen(*rows.begin()));
    for (const char* row : rows)
        for (const char* p = row; *p; ++p)
            texture.mPixels.Push_Back(Color8{10, 20, 30, uint8_t(*p == '#' ? 255 : 0)});
    texture.mWidth = uint32_t(texture.mPixelsWidth);
    texture.mHeight = uint32_t(texture.mPixelsHeight);
}

// A width x height copy, every pixel opaque.
void FillSolid(ZqTexture& texture, int width, int height)
{
    texture.mPixels.mSize = 0;
    texture.mPixelsWidth = width;
    texture.mPixelsHeight = height;
    for (int i = 0; i < width * height; ++i)
        texture.mPixels.Push_Back(Color8{0, 0, 0, 1});
}

bool Same(const Color8& a, const Color8& b) { return a.b == b.b && a.g == b.g && a.r == b.r && a.a == b.a; }

TEST(TexturePixelTest, PixelBytesLieInMemoryAsBlueGreenRedAlpha)
{
    // A little-endian 0xAARRGGBB word is the layout the copy holds.
    const uint32_t word = 0x11223344;
    Color8 pixel;
    static_assert(sizeof(Color8) == 4);
    std::memcpy(&pixel, &word, 4);
    EXPECT_EQ(pixel.b, 0x44);
    EXPECT_EQ(pixel.g, 0x33);
    EXPECT_EQ(pixel.r, 0x22);
    EXPECT_EQ(pixel.a, 0x11);
}

TEST(TexturePixelTest, GetPixelTruncatesTowardZeroAndReadsZeroOutside)
{
    // 64 x 2: pixel (x, y) holds blue x, green y, red 7, alpha 255.
    ZqTexture texture;
    texture.mPixelsWidth = 64;
    texture.mPixelsHeight = 2;
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 64; ++x)
            texture.mPixels.Push_Back(Color8{uint8_t(x), uint8_t(y), 7, 255});
    const Color8 none = {0, 0, 0, 0};
    struct Case {
        float u, v;
        int x, y;  // -1: all channels 0
    };
    const Case cases[] = {
        {0.0f, 0.0f, 0, 0},         {0.5f, 0.5f, 32, 1},    {0.999f, 0.99f, 63, 1},
        {1.0f, 0.0f, -1, -1},        // x = 64 is past the last column
        {0.0f, 1.0f, -1, -1},        // likewise the last row
        {-0.01f, 0.0f, 0, 0},        // -0.64 truncates to column 0
        {0.0f, -0.4f, 0, 0},         // -0.8 truncates to row 0
        {-1.0f, 0.0f, -1, -1},       // -64
        {-0.015625f, 0.0f, -1, -1},  // exactly -1
        {kNaN, 0.0f, -1, -1},       {0.0f, kNaN, -1, -1},   {kInf, 0.0f, -1, -1},
        {-kInf, 0.0f, -1, -1},      {1e30f, 1e30f, -1, -1}, {-3e38f, 0.5f, -1, -1},
    };
    for (const Case& c : cases) {
        const Color8 pixel = texture.GetPixel(c.u, c.v);
        const Color8 want = c.x < 0 ? none : Color8{uint8_t(c.x), uint8_t(c.y), 7, 255};
        EXPECT_TRUE(Same(pixel, want)) << "u " << c.u << " v " << c.v << ": got " << int(pixel.b) << "," << int(pixel.g)
                                       << "," << int(pixel.r) << "," << int(pixel.a);
    }

    // No copy, or a copy shorter than its size: nothing to read.
    ZqTexture empty;
    EXPECT_TRUE(Same(empty.GetPixel(0.0f, 0.0f), none));
    texture.mPixels.mSize = 100;
    EXPECT_TRUE(Same(texture.GetPixel(0.0f, 0.0f), none));
}

TEST(TexturePixelTest, CollisionCountsTheSamplesOfTheOverlap)
{
    struct Case {
        const char* what;
        int aw, ah, bw, bh;
        Vector2 posA, sizeA, posB, sizeB;
        int count;
    };
    const Vector2 o(0.0f, 0.0f), unit(1.0f, 1.0f);
    const Case cases[] = {
        // Equal pixels per unit: a steps 1024, b 256; 2 x 2 samples of a.
        {"2x2 on 2x2", 2, 2, 2, 2, o, unit, o, unit, 4},
        // a finer: a steps a quarter pixel, 16 x 16 samples over its 4 x 4 pixels.
        {"4x4 on 2x2", 4, 4, 2, 2, o, unit, o, unit, 256},
        // b finer: a steps 512 over 2048 units, 4 x 4 samples.
        {"2x2 on 4x4", 2, 2, 4, 4, o, unit, o, unit, 16},
        // The rectangles touch: the overlap has no width.
        {"touching", 2, 2, 2, 2, o, unit, Vector2(1.0f, 0.0f), unit, 0},
        {"apart in x", 2, 2, 2, 2, o, unit, Vector2(1.5f, 0.0f), unit, 0},
        {"apart in y", 2, 2, 2, 2, o, unit, Vector2(0.0f, -1.5f), unit, 0},
        // b over the right half of a, same pixels per unit: a's columns 1 of both rows.
        {"half overlap", 2, 2, 2, 2, o, Vector2(2.0f, 2.0f), Vector2(1.0f, 0.0f), Vector2(2.0f, 2.0f), 2},
        // a 1 pixel wide against b 2048: a's step 1024 / 2048 truncates to 0 and becomes 1, so the
        // row ends after 1024 samples.
        {"tiny ratio", 1, 1, 2048, 1, o, unit, o, unit, 1024},
        // Sizes of 0 or below and values that are not finite count nothing.
        {"zero width", 2, 2, 2, 2, o, Vector2(0.0f, 1.0f), o, unit, 0},
        {"zero height of b", 2, 2, 2, 2, o, unit, o, Vector2(1.0f, 0.0f), 0},
        {"negative size", 2, 2, 2, 2, o, Vector2(-1.0f, 1.0f), Vector2(-1.0f, 0.0f), unit, 0},
        {"NaN position", 2, 2, 2, 2, Vector2(kNaN, 0.0f), unit, o, unit, 0},
        {"NaN size", 2, 2, 2, 2, o, unit, o, Vector2(1.0f, kNaN), 0},
        {"infinite size", 2, 2, 2, 2, o, Vector2(kInf, 1.0f), o, unit, 0},
        {"infinite position", 2, 2, 2, 2, o, unit, Vector2(-kInf, 0.0f), unit, 0},
        // A size so small that pixels per unit overflow.
        {"denormal size", 2, 2, 2, 2, o, unit, o, Vector2(1e-45f, 1.0f), 0},
        // Huge rectangles whose far edges overflow to infinity: every index stays in the textures.
        {"huge", 2, 2, 2, 2, Vector2(3e38f, 0.0f), Vector2(3e38f, 1.0f), Vector2(3e38f, 0.0f), Vector2(3e38f, 1.0f), 4},
    };
    for (const Case& c : cases) {
        ZqTexture a, b;
        FillSolid(a, c.aw, c.ah);
        FillSolid(b, c.bw, c.bh);
        EXPECT_EQ(ZqTexture::TestCollision(a, c.posA, c.sizeA, b, c.posB, c.sizeB), c.count) << c.what;
    }
}

TEST(TexturePixelTest, CollisionSamplesOnlySolidPixelsOfBoth)
{
    // a 2 x 2 over (0,0)-(2,2), b 2 x 2 over (1,1)-(3,3): the one sample is a's pixel (1,1)
    // against b's pixel (0,0).
    ZqTexture a, b;
    const Vector2 sizes(2.0f, 2.0f);
    Fill(b, {"#.", ".."});
    Fill(a, {"..", ".#"});
    EXPECT_EQ(ZqTexture::TestCollision(a, Vector2(0, 0), sizes, b, Vector2(1, 1), sizes), 1);
    Fill(a, {"##", "#."});
    EXPECT_EQ(ZqTexture::TestCollision(a, Vector2(0, 0), sizes, b, Vector2(1, 1), sizes), 0);
    Fill(a, {"..", ".#"});
    Fill(b, {".#", "##"});
    EXPECT_EQ(ZqTexture::TestCollision(a, Vector2(0, 0), sizes, b, Vector2(1, 1), sizes), 0);

    // Without a copy on either side nothing collides.
    ZqTexture none;
    EXPECT_EQ(ZqTexture::TestCollision(a, Vector2(0, 0), sizes, none, Vector2(0, 0), sizes), 0);
    EXPECT_EQ(ZqTexture::TestCollision(none, Vector2(0, 0), sizes, a, Vector2(0, 0), sizes), 0);
}

TEST(TexturePixelTest, Collision2PlacesScaledPixelsOfBOnA)
{
    ZqTexture a, b, a2, b3, none;
    Fill(a, {"####", "####", "####", "####"});
    Fill(b, {"##", "##"});
    Fill(a2, {"####", "#.##", "####", "####"});  // (1,1) clear
    Fill(b3, {"###", "#.#", "###"});             // (1,1) clear
    struct Case {
        const char* what;
        const ZqTexture* a;
        const ZqTexture* b;
        Vector2 offset;
        float scale;
        unsigned count;
    };
    const Case cases[] = {
        {"inside", &a, &b, Vector2(0, 0), 1.0f, 4},
        {"corner", &a, &b, Vector2(3, 3), 1.0f, 1},    // only b(0,0), on a(3,3)
        {"before", &a, &b, Vector2(-1, -1), 1.0f, 1},  // only b(1,1), on a(0,0)
        // -0.5 truncates to 0: columns -0.5 and 0.5 and both rows land on a's first pixels.
        {"half before", &a, &b, Vector2(-0.5f, -0.5f), 1.0f, 4},
        {"on a clear pixel", &a2, &b, Vector2(0, 0), 1.0f, 3},
        // Scale 0 puts every pixel of b on a(1,1).
        {"scale 0", &a, &b, Vector2(1, 1), 0.0f, 4},
        {"scale 0 on clear", &a2, &b, Vector2(1, 1), 0.0f, 0},
        // Scale 2: b's columns and rows 0, 1, 2 land on 0, 2, 4; 4 is outside; b(1,1) is clear.
        {"scale 2", &a, &b3, Vector2(0, 0), 2.0f, 3},
        {"far", &a, &b, Vector2(1e30f, 0), 1.0f, 0},
        {"far before", &a, &b, Vector2(0, -3e38f), 1.0f, 0},
        {"NaN offset", &a, &b, Vector2(kNaN, 0), 1.0f, 0},
        {"NaN row offset", &a, &b, Vector2(0, kNaN), 1.0f, 0},
        {"NaN scale", &a, &b, Vector2(0, 0), kNaN, 0},
        {"huge scale", &a, &b, Vector2(0, 0), 3e38f, 1},     // only b(0,0) stays on a
        {"infinite scale", &a, &b, Vector2(0, 0), kInf, 0},  // 0 x inf is NaN: nothing stays
        {"no copy in a", &none, &b, Vector2(0, 0), 1.0f, 0},
        {"no copy in b", &a, &none, Vector2(0, 0), 1.0f, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ZqTexture::TestCollision2(*c.a, *c.b, c.offset, c.scale), c.count) << c.what;
}

TEST(TexturePixelTest, CopiesCarryTheirOwnPixelCopy)
{
    ZqTexture a;
    Fill(a, {"#.", ".#"});
    ZqTexture copy(a);
    a.mPixels[0].a = 0;
    EXPECT_EQ(copy.mPixelsWidth, 2);
    EXPECT_EQ(copy.GetPixel(0.0f, 0.0f).a, 255);
    EXPECT_EQ(a.GetPixel(0.0f, 0.0f).a, 0);
}

TEST(TexturePixelTest, MetaOperationsAndAlphaMode)
{
    const MetaClassDescription* desc = MetaClassDescription_Typed<ZqTexture>::GetMetaClassDescription();
    ZqTexture texture;
    EXPECT_EQ(texture.GetAlphaMode(), ZqTexture::eTxAlphaUnkown);
    texture.mAlphaMode = ZqTexture::eTxAlphaBlend;
    EXPECT_EQ(texture.GetAlphaMode(), ZqTexture::eTxAlphaBlend);

    float length = 0.0f;
    EXPECT_EQ(PerformMetaOperation(&texture, desc, nullptr, eMetaOpGetLength, nullptr, &length), eMetaOp_Succeed);
    EXPECT_EQ(length, -1.0f);

    String name("renamed");
    EXPECT_EQ(PerformMetaOperation(&texture, desc, nullptr, eMetaOpSetObjectName, nullptr, &name), eMetaOp_Succeed);
    EXPECT_STREQ(texture.mName.c_str(), "renamed");

    EXPECT_EQ(PerformMetaOperation(&texture, desc, nullptr, eMetaOpAddToChoreInst, nullptr, nullptr), eMetaOp_Succeed);

    // Heap use is the texture object, video memory its estimate, both in whole KiB rounded up.
    texture.SetEstimatedVramUsage(5000);
    HandleObjectInfo record(String("t.d3dtx"), desc, nullptr);
    EXPECT_EQ(PerformMetaOperation(&texture, desc, nullptr, eMetaOpAddToCache, nullptr, &record), eMetaOp_Succeed);
    EXPECT_EQ(record.mHeapUsageKB, (sizeof(ZqTexture) + 1023) / 1024);
    EXPECT_EQ(record.mVramUsageKB, 5);
}

}  // namespace
