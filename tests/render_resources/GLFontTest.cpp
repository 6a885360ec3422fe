// The font resource read from the fixtures of tests/data/font/ (tools/fixtures/make_font_fixtures.py:
// DejaVu Sans drawn by Pillow, pages written by ImageMagick, the stream laid out from the file
// form), its glyph lookups, cache figures, class description and damaged files.

#include "meta/description/MetaMemberDescription.h"
#include "meta/ops/ContainerMetaOps.h"
#include "render/textures/ZqTexture.h"
#include "render_resources/Font.h"
#include "render_resources/MeshResourceTestHelpers.h"
#include "resources/cache/HandleObjectInfo.h"

#include <cmath>
#include <cstdio>
#include <map>
#include <sstream>
#include <vector>

using zqtest::MeshTest;

namespace {

struct GlyphRow {
    int code, page, left, right, top, bottom, width, height;
};

// The generator's own table of the glyphs it drew, in page pixels.
std::vector<GlyphRow> GlyphTable(const std::string& name)
{
    std::istringstream text(MeshTest::Fixture("../font/" + name + ".glyphs.txt"));
    std::vector<GlyphRow> rows;
    std::string line;
    while (std::getline(text, line)) {
        GlyphRow r{};
        if (line[0] != '#' && sscanf(line.c_str(), "%d %d %d %d %d %d %d %d", &r.code, &r.page, &r.left, &r.right,
                                     &r.top, &r.bottom, &r.width, &r.height) == 8)
            rows.push_back(r);
    }
    return rows;
}

}  // namespace

class GLFontTest : public MeshTest {
protected:
    bool ReadFontBytes(const std::string& bytes, Font& font)
    {
        mMemory->AddFile("f.font", bytes);
        MetaStream stream;
        if (!stream.Open("f.font", eMetaStream_Read, 0))
            return false;
        const MetaOpResult result =
            PerformMetaOperation(&font, MetaClassDescription_Typed<Font>::GetMetaClassDescription(), nullptr,
                                 eMetaOpSerialize, Meta::MetaOperation_Serialize, &stream);
        stream.Close();
        return result != eMetaOp_Fail;
    }
    static std::string FontFixture(const std::string& name) { return Fixture("../font/" + name + ".font"); }
};

// Every record the generator drew comes back with its rectangle in texture coordinates of its
// page, its advance and height; the pages come back at their size.
TEST_F(GLFontTest, ReadsTheGeneratedFonts)
{
    struct Case {
        const char* name;
        int pages;
    };
    for (const Case& c : {Case{"dejavu16", 1}, Case{"dejavu24_3pages", 3}}) {
        SCOPED_TRACE(c.name);
        Font font;
        ASSERT_TRUE(ReadFontBytes(FontFixture(c.name), font));
        EXPECT_EQ(font.mName, String(c.name));
        EXPECT_TRUE(font.mbFiltered);
        EXPECT_EQ(font.mWiiScale, 0.5f);
        EXPECT_EQ(font.mFontScale, 1.0f);
        ASSERT_EQ(font.mGlyphInfo.mSize, 256);
        ASSERT_EQ(font.mTexturePages.mSize, c.pages);
        for (int p = 0; p < c.pages; ++p) {
            EXPECT_EQ(font.mTexturePages[p].mWidth, 256u);
            EXPECT_EQ(font.mTexturePages[p].mHeight, 128u);
        }
        const std::vector<GlyphRow> rows = GlyphTable(c.name);
        ASSERT_EQ(rows.size(), 95u);
        EXPECT_EQ(font.mHeight, float(rows[0].height));
        for (const GlyphRow& r : rows) {
            const Font::GlyphInfo* g = font.GetGlyphInfo(r.code);
            ASSERT_EQ(g, &font.mGlyphInfo[r.code]) << r.code;
            EXPECT_EQ(g->mTexturePage, r.page);
            EXPECT_EQ(g->mGlyph.left, float(r.left) / 256.0f);
            EXPECT_EQ(g->mGlyph.right, float(r.right) / 256.0f);
            EXPECT_EQ(g->mGlyph.top, float(r.top) / 128.0f);
            EXPECT_EQ(g->mGlyph.bottom, float(r.bottom) / 128.0f);
            EXPECT_EQ(g->mWidth, float(r.width));
            EXPECT_EQ(g->mHeight, float(r.height));
        }
        // Codes the generator left out are zero wide and give record 0.
        EXPECT_EQ(font.GetGlyphInfo(200), &font.mGlyphInfo[0]);
        EXPECT_EQ(font.GetGlyphInfo(10), &font.mGlyphInfo[0]);
    }
}

// Zero width gives record 0, NaN width does not; codes beyond the table give nothing.
TEST_F(GLFontTest, GlyphLookups)
{
    const Font fresh;
    EXPECT_EQ(fresh.mFontScale, 1.0f);
    EXPECT_EQ(fresh.mWiiScale, 0.5f);
    EXPECT_EQ(fresh.mHeight, 0.0f);
    EXPECT_TRUE(fresh.mbFiltered);
    EXPECT_EQ(fresh.mGlyphInfo.mSize, 0);
    EXPECT_EQ(fresh.mTexturePages.mSize, 0);
    EXPECT_EQ(fresh.GetGlyphInfo(0), nullptr);
    const Font::GlyphInfo record;
    EXPECT_EQ(record.mWidth, -1.0f);
    EXPECT_EQ(record.mHeight, -1.0f);
    EXPECT_EQ(record.mTexturePage, 0);

    Font font;
    font.mGlyphInfo.Resize(256);
    for (int i = 0; i < 256; ++i) {
        Font::GlyphInfo g;
        g.mGlyph = TRect<float>(i / 256.0f, (i + 1) / 256.0f, 0.0f, 1.0f);
        font.mGlyphInfo.Push_Back(g);
    }
    font.mGlyphInfo[65].mGlyph.right = font.mGlyphInfo[65].mGlyph.left;
    font.mGlyphInfo[67].mGlyph.right = NAN;
    EXPECT_EQ(font.GetGlyphInfo(65), &font.mGlyphInfo[0]);
    EXPECT_EQ(font.GetGlyphInfo(66), &font.mGlyphInfo[66]);
    EXPECT_EQ(font.GetGlyphInfo(67), &font.mGlyphInfo[67]);
    EXPECT_EQ(font.GetGlyphInfo(255), &font.mGlyphInfo[255]);
    EXPECT_EQ(font.GetGlyphInfo(256), nullptr);
    EXPECT_EQ(font.GetGlyphInfo(-1), nullptr);

    const Font copy(font);
    EXPECT_EQ(copy.mGlyphInfo.mSize, 256);
    EXPECT_EQ(copy.GetGlyphInfo(65), &copy.mGlyphInfo[0]);
}

// Heap: the font, its records and page objects; video memory: the pages' own estimates.
TEST_F(GLFontTest, AddToCacheSumsThePages)
{
    Font font;
    ASSERT_TRUE(ReadFontBytes(FontFixture("dejavu24_3pages"), font));
    font.mTexturePages.Remove(2);
    uint32_t vram = 0;
    for (int p = 0; p < 2; ++p)
        vram += font.mTexturePages[p].GetEstimatedVramUsage();
    ASSERT_GT(vram, 0u);
    const size_t heap = sizeof(Font) + 256 * sizeof(Font::GlyphInfo) + 2 * sizeof(ZqTexture);
    Ptr<HandleObjectInfo> record = HandleObjectInfo::Alloc("x.font", nullptr, nullptr);
    EXPECT_EQ(Font::MetaOperation_AddToCache(&font, nullptr, nullptr, record.Get()), eMetaOp_Succeed);
    EXPECT_EQ(record->mVramUsageKB, uint16_t((vram + 1023) / 1024));
    EXPECT_EQ(record->mHeapUsageKB, uint16_t((heap + 1023) / 1024));

    // A copy holds the same pages.
    const Font copy(font);
    ASSERT_EQ(copy.mTexturePages.mSize, 2);
    EXPECT_EQ(copy.mTexturePages[1].mWidth, 256u);
}

// The description: extension, members in file order without flags, the rectangle without a
// length block, and the names against tests/data/meta/type_names_render_resources.txt (hashes
// computed by tools/fixtures/type_name_model.py on its own).
TEST_F(GLFontTest, ClassDescription)
{
    const MetaClassDescription* desc = MetaClassDescription_Typed<Font>::GetMetaClassDescription();
    EXPECT_STREQ(desc->mExtension, "font");
    std::vector<std::string> names;
    for (const MetaMemberDescription* m = desc->mpFirstMember; m; m = m->mpNextMember) {
        names.push_back(m->mMemberName);
        EXPECT_EQ(m->mMemberFlags & ~uint32_t(kMetaMember_ClassResolved), 0u) << m->mMemberName;
    }
    EXPECT_EQ(names, (std::vector<std::string>{"mName", "mbFiltered", "mHeight", "mWiiScale", "mFontScale",
                                               "mGlyphInfo", "mTexturePages"}));
    const MetaClassDescription* glyph = MetaClassDescription_Typed<Font::GlyphInfo>::GetMetaClassDescription();
    names.clear();
    const MetaClassDescription* rect = nullptr;
    for (const MetaMemberDescription* m = glyph->mpFirstMember; m; m = m->mpNextMember) {
        names.push_back(m->mMemberName);
        if (names.back() == "mGlyph")
            rect = m->GetMemberClassDescription();
    }
    EXPECT_EQ(names, (std::vector<std::string>{"mTexturePage", "mGlyph", "mWidth", "mHeight"}));
    ASSERT_NE(rect, nullptr);
    EXPECT_NE(rect->mClassFlags & kMetaClass_NoBlocking, 0u);

    std::map<std::string, uint64_t> golden;
    std::istringstream text(Fixture("../meta/type_names_render_resources.txt"));
    std::string line;
    while (std::getline(text, line)) {
        char name[256];
        unsigned long long hash = 0;
        if (line[0] != '#' && sscanf(line.c_str(), "%255s 0x%llx", name, &hash) == 2)
            golden[name] = hash;
    }
    const std::map<std::string, uint64_t> described = {
        {"Font", desc->mNameHash},
        {"Font::GlyphInfo", glyph->mNameHash},
        {"TRect<float>", rect->mNameHash},
        {"DCArray<Font::GlyphInfo>",
         MetaClassDescription_Typed<DCArray<Font::GlyphInfo>>::GetMetaClassDescription()->mNameHash},
        {"DCArray<ZqTexture>", MetaClassDescription_Typed<DCArray<ZqTexture>>::GetMetaClassDescription()->mNameHash},
        {"Handle<Font>", MetaClassDescription_Typed<Handle<Font>>::GetMetaClassDescription()->mNameHash},
    };
    for (const auto& entry : described)
        EXPECT_EQ(golden[entry.first], entry.second) << entry.first;
}

// Damaged fonts fail with a console line and never crash: cut anywhere, bytes flipped, counts
// past the end. Odd but well-formed ones (a short table, five pages, a page index past the pages)
// read; the text object decides what they draw.
TEST_F(GLFontTest, DamagedFiles)
{
    const std::string good = FontFixture("dejavu16");
    struct Case {
        std::string name;
        std::string bytes;
        bool reads;
    };
    std::vector<Case> cases = {
        {"huge_count", FontFixture("huge_count"), false},
        {"page_count_huge", FontFixture("page_count_huge"), false},
        {"short_table", FontFixture("short_table"), true},
        {"five_pages", FontFixture("five_pages"), true},
        {"page_out_of_range", FontFixture("page_out_of_range"), true},
    };
    // Cut inside the header, the name, the glyph table and the first page's image.
    for (size_t cut : {size_t(3), size_t(40), size_t(200), size_t(3000), good.size() / 2, good.size() - 1})
        cases.push_back({"cut at " + std::to_string(cut), good.substr(0, cut), false});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        mMemory->mLines.mLines.clear();
        Font font;
        EXPECT_EQ(ReadFontBytes(c.bytes, font), c.reads);
        if (!c.reads) {
            EXPECT_FALSE(mMemory->mLines.mLines.empty());
        }
    }
    Font shortTable;
    ASSERT_TRUE(ReadFontBytes(FontFixture("short_table"), shortTable));
    EXPECT_EQ(shortTable.GetGlyphInfo(66), &shortTable.mGlyphInfo[66]);
    EXPECT_EQ(shortTable.GetGlyphInfo(67), nullptr);

    // Single flipped bits across the file: whatever reads, nothing crashes or reads out of bounds.
    uint32_t state = 12345;
    for (int i = 0; i < 48; ++i) {
        state = state * 1103515245u + 12345u;
        std::string bytes = good;
        const size_t at = 4 + (state >> 8) % std::min<size_t>(bytes.size() - 4, 7000);
        bytes[at] = char(bytes[at] ^ (1 << (i % 8)));
        Font font;
        ReadFontBytes(bytes, font);
    }
}
