// The glyph and panel buffers read back from OpenGL. Expected values worked out by hand from the
// geometry rules on the synthetic font (glyph c is 3 + c % 7 wide and 10 high, on texture page
// c % 2; lines 10 high): "ab c" has a (9 wide, page 1), b (3, page 0), space (7), c (4, page 1).

#include "meta/TypeRegistry.h"
#include "render/GLDeviceTestHelpers.h"
#include "render/textures/ZqTexture.h"
#include "support/MemoryFileSysScope.h"
#include "text/RenderObject_Text.h"
#include "text/TextAlignmentType.h"

#include <memory>
#include <vector>

using zqtest::GLDeviceTest;

namespace {

std::unique_ptr<Font> SyntheticFont(int pages)
{
    auto font = std::make_unique<Font>();
    font->mName = "synthetic";
    font->mHeight = 10.0f;
    for (int c = 0; c < 256; ++c) {
        Font::GlyphInfo glyph;
        glyph.mTexturePage = c % 2;
        glyph.mGlyph = TRect<float>(c / 256.0f, (c + 1) / 256.0f, 0.25f, 0.75f);
        glyph.mWidth = float(3 + c % 7);
        glyph.mHeight = 10.0f;
        font->mGlyphInfo.Push_Back(glyph);
    }
    font->mTexturePages.Resize(pages);
    for (int p = 0; p < pages; ++p)
        font->mTexturePages.Push_Back(ZqTexture());
    return font;
}

template <class T>
std::vector<T> ReadBack(ZqVertexBuffer& buffer, int count)
{
    std::vector<T> out;
    if (buffer.Lock(true)) {
        const T* data = static_cast<const T*>(buffer.GetData());
        out.assign(data, data + count);
        buffer.Unlock();
    }
    return out;
}

std::vector<uint16_t> ReadIndices(ZqIndexBuffer& buffer)
{
    std::vector<uint16_t> out;
    if (buffer.Lock(true)) {
        const uint16_t* data = static_cast<const uint16_t*>(buffer.GetData());
        out.assign(data, data + buffer.mNumIndicies);
        buffer.Unlock();
    }
    return out;
}

}  // namespace

class GLTextGeometryTest : public GLDeviceTest {
protected:
    void SetUp() override
    {
        GLDeviceTest::SetUp();
        mpFiles = std::make_unique<zqtest::MemoryFileSysScope>();
        Meta::Initialize();
    }
    void TearDown() override
    {
        mpFiles.reset();
        GLDeviceTest::TearDown();
    }
    std::unique_ptr<RenderObject_Text> NewText(const Font* font, const char* string, int flags)
    {
        auto text = std::make_unique<RenderObject_Text>(Ptr<Scene>());
        text->mhFont = Handle<Font>(font, "synthetic.font", true);
        text->mText = string;
        text->mFlags.mFlags = flags;
        return text;
    }
    std::unique_ptr<zqtest::MemoryFileSysScope> mpFiles;
};

// Quads by texture page, spaces advancing without a quad, zeros after the last quad, the runs
// per page, the bounds and the panel with its fixed indices.
TEST_F(GLTextGeometryTest, QuadsRunsBoundsAndPanel)
{
    const std::unique_ptr<Font> font = SyntheticFont(2);
    const auto text =
        NewText(font.get(), "ab c",
                TextAlignmentType::eLeftJustified | TextAlignmentType::eTop | RenderObject_Text::kBackground);
    text->mbTextDirty = true;
    text->CreateText();
    EXPECT_FALSE(text->mbTextDirty);
    EXPECT_EQ(text->mGlyphVertexCount, 16);
    // Page 0: b at x 9. Page 1: a at 0, c at 19. Baseline -10 (top alignment), glyphs 10 high.
    const std::vector<float> positions = ReadBack<float>(text->mGlyphPositions, 12 * 3);
    const std::vector<float> expected = {9,  0, 1, 9,  -10, 1, 12, -10, 1, 12, 0, 1,   // b
                                         0,  0, 1, 0,  -10, 1, 9,  -10, 1, 9,  0, 1,   // a
                                         19, 0, 1, 19, -10, 1, 23, -10, 1, 23, 0, 1};  // c
    EXPECT_EQ(positions, expected);
    const std::vector<float> uvs = ReadBack<float>(text->mGlyphUVs, 4 * 2);
    EXPECT_EQ(uvs,
              (std::vector<float>{98 / 256.0f, 0.25f, 98 / 256.0f, 0.75f, 99 / 256.0f, 0.75f, 99 / 256.0f, 0.25f}));
    EXPECT_EQ(ReadIndices(text->mGlyphIndices),
              (std::vector<uint16_t>{0, 1, 2, 2, 3, 0, 4, 5, 6, 6, 7, 4, 8, 9, 10, 10, 11, 8, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(std::vector<int>(text->mTexturePageIndexEnd, text->mTexturePageIndexEnd + 4),
              (std::vector<int>{6, 18, 0, 0}));
    EXPECT_EQ(std::vector<float>(text->mBounds, text->mBounds + 4), (std::vector<float>{0, 23, -10, 0}));

    const std::vector<float> panel = ReadBack<float>(text->mBackgroundPositions, 12 * 3);
    ASSERT_EQ(panel.size(), 36u);
    const float L = 0, R = 23, B = -10, T = 0, e = 20;
    const float corners[12][2] = {{L - e, T}, {L - e, B}, {L, T + e}, {L, T},     {L, B},     {L, B - e},
                                  {R, T + e}, {R, T},     {R, B},     {R, B - e}, {R + e, T}, {R + e, B}};
    for (int v = 0; v < 12; ++v) {
        EXPECT_EQ(panel[3 * v], corners[v][0]) << v;
        EXPECT_EQ(panel[3 * v + 1], corners[v][1]) << v;
        EXPECT_EQ(panel[3 * v + 2], 1.0f) << v;
    }
    const std::vector<uint16_t> panelIndices = ReadIndices(text->mBackgroundIndices);
    ASSERT_EQ(panelIndices.size(), 42u);
    EXPECT_EQ(std::vector<uint16_t>(panelIndices.begin() + 30, panelIndices.end()),
              (std::vector<uint16_t>{2, 0, 3, 4, 1, 5, 6, 7, 10, 11, 8, 9}));
    EXPECT_EQ(ReadBack<float>(text->mBackgroundUVs, 24), std::vector<float>(24, 0.0f));
}

// Minimum sizes: a centred minimum width spans minus to plus half; bottom alignment puts maxY at
// the minimum height; an empty text with a panel builds no glyphs.
TEST_F(GLTextGeometryTest, PanelMinimaAndEmptyText)
{
    const std::unique_ptr<Font> font = SyntheticFont(1);
    const auto centred = NewText(
        font.get(), "", TextAlignmentType::eCentered | TextAlignmentType::eBottom | RenderObject_Text::kBackground);
    centred->mMinWidth = 100.0f;
    centred->mMinHeight = 40.0f;
    centred->mExtrudeX = 0.0f;
    centred->mExtrudeY = 5.0f;
    centred->CreateText();
    EXPECT_EQ(centred->mGlyphVertexCount, 0);
    const std::vector<float> panel = ReadBack<float>(centred->mBackgroundPositions, 36);
    ASSERT_EQ(panel.size(), 36u);
    EXPECT_EQ(panel[0], -50.0f);  // vertex 0: (L - ex, T)
    EXPECT_EQ(panel[1], 40.0f);
    EXPECT_EQ(panel[3 * 11], 50.0f);  // vertex 11: (R + ex, B)
    EXPECT_EQ(panel[3 * 11 + 1], 0.0f);
    EXPECT_EQ(panel[3 * 2 + 1], 45.0f);  // vertex 2: (L, T + ey)
}

// Damaged or oversized input draws less, never past the buffers: no font builds nothing, a
// glyph on a page the font lacks gets no quad, a font of five pages draws four and says so once,
// a page past 10,922 characters is clipped with a line.
TEST_F(GLTextGeometryTest, LimitsAndBadFonts)
{
    const auto none = NewText(nullptr, "abc", TextAlignmentType::eLeftJustified);
    none->mhFont = Handle<Font>();
    none->mbTextDirty = true;
    none->CreateText();
    EXPECT_FALSE(none->mbTextDirty);
    EXPECT_EQ(none->mGlyphVertexCount, 0);

    std::unique_ptr<Font> font = SyntheticFont(5);
    font->mGlyphInfo['A'].mTexturePage = 4;
    font->mGlyphInfo['B'].mTexturePage = 9;
    const auto text = NewText(font.get(), "ABAB", TextAlignmentType::eLeftJustified | TextAlignmentType::eTop);
    text->CreateText();
    text->CreateText();
    EXPECT_EQ(mpFiles->mLines.CountOf("texture pages"), 1);
    EXPECT_EQ(ReadIndices(text->mGlyphIndices), std::vector<uint16_t>(24, 0));
    EXPECT_EQ(std::vector<int>(text->mTexturePageIndexEnd, text->mTexturePageIndexEnd + 4),
              (std::vector<int>{0, 0, 0, 0}));

    const std::unique_ptr<Font> small = SyntheticFont(1);
    const auto huge = NewText(small.get(), "", TextAlignmentType::eLeftJustified);
    huge->mText = String(std::string(20000, 'b').c_str());
    huge->mMaxLinesToDisplay = 0;
    huge->CreateText();
    EXPECT_EQ(mpFiles->mLines.CountOf("Text is too long..."), 1);
    EXPECT_EQ(huge->mGlyphVertexCount, 4 * RenderObject_Text::kMaxPageCharacters);
    const std::vector<uint16_t> indices = ReadIndices(huge->mGlyphIndices);
    ASSERT_EQ(indices.size(), size_t(6 * RenderObject_Text::kMaxPageCharacters));
    EXPECT_EQ(indices[indices.size() - 2], uint16_t(4 * RenderObject_Text::kMaxPageCharacters - 1));
}
