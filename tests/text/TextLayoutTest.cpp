// Layout against tools/fixtures/text_layout_model.py, a model written from the layout rules apart from
// the engine: display pages, the current page, reveal counts per texture page, line width, block
// height, first baseline and the line listing, for one table of texts on a synthetic font
// (glyph c is 3 + c % 7 units wide, on texture page c % 2, lines 10 high). Then the playback
// controller's part: the reveal tail and the page advance.

#include "resources/cache/HandleObjectInfo.h"
#include "scene/SceneTestHelpers.h"
#include "text/RenderObject_Text.h"

#include <vector>

using zqtest::SceneTest;

namespace {

struct LayoutCase {
    const char* text;
    int flags;
    float width;
    int maxLines;
    float kerning, fontScale, percent, speed;
    std::vector<int> pageStarts;
    int curPage;
    int revealed[2];
    float xDim, yDim, yOffset;
    int lineCount;
    std::vector<const char*> lines;
};

const LayoutCase kCases[] = {
    // clang-format off
    // BEGIN text_layout_model.py
    {"", 0x9, 0.0f, 2, 1.0f, 1.0f, 1.0f, 0.0f,
     {0, 0}, 0, {0, 0}, 0.0f, -10.0f, -10.0f, 1, {""}},
    {"Hello", 0x11, 0.0f, 2, 1.0f, 1.0f, 1.0f, 0.0f,
     {0, 5}, 0, {3, 2}, 32.0f, -10.0f, -5.0f, 1, {"Hello"}},
    {"a\nb\nc", 0x9, 0.0f, 2, 1.0f, 1.0f, 1.0f, 0.0f,
     {0, 4, 5}, 1, {0, 1}, 9.0f, 0.0f, -10.0f, 3, {"a\n", "b\n", "c"}},
    {"one\ntwo\n", 0x21, 0.0f, 2, 1.0f, 1.0f, 1.0f, 0.0f,
     {0, 8, 8}, 1, {0, 0}, 23.0f, 0.0f, 10.0f, 3, {"one\n", "two\n", ""}},
    {"one\r\ntwo", 0x12, 0.0f, 0, 1.0f, 1.0f, 1.0f, 0.0f,
     {0, 8}, 0, {2, 4}, 23.0f, 10.0f, 5.0f, 3, {"one\r", "\n", "two"}},
    {"the quick brown fox jumps over", 0x109, 60.0f, 2, 1.0f, 1.0f, 1.0f, 0.0f,
     {0, 20, 30}, 1, {4, 5}, 53.0f, 0.0f, -10.0f, 1, {"the quick "}},
    {"the   quick    brown fox", 0x109, 40.0f, 1, 1.0f, 1.0f, 1.0f, 0.0f,
     {0, 6, 15, 21, 24}, 3, {2, 1}, 22.0f, -10.0f, -10.0f, 4, {"the ", "quick ", "brown ", "fox"}},
    {"the quick brown fox jumps over", 0x112, 60.0f, 3, 1.0f, 1.0f, 1.0f, 0.0f,
     {0, 26, 30}, 1, {2, 2}, 53.0f, 10.0f, 5.0f, 2, {"the ", "quick brown "}},
    {"the quick brown fox jumps over", 0x124, 60.0f, 3, 1.5f, 1.0f, 1.0f, 0.0f,
     {0, 16, 30}, 1, {6, 6}, 33.0f, 10.0f, 20.0f, 2, {"the ", "quick "}},
    {"the quick brown fox", 0x109, 120.0f, 2, 1.0f, 2.0f, 1.0f, 0.0f,
     {0, 19}, 0, {7, 9}, 53.0f, 0.0f, -10.0f, 1, {"the quick "}},
    {"abcdefghijklmnopqrstuvwxyz", 0x109, 50.0f, 3, 1.0f, 1.0f, 1.0f, 0.0f,
     {0, 26}, 0, {13, 13}, 153.0f, -10.0f, -10.0f, 2, {"abcdefghi", "jklmnopqrs"}},
    {"tab\there\tand there", 0x109, 45.0f, 4, 1.0f, 1.0f, 1.0f, 0.0f,
     {0, 18}, 0, {9, 6}, 55.0f, 10.0f, -10.0f, 3, {"tab\ther", "e\tand ", "there"}},
    {"a b c d e f g h i j", 0x9, 0.0f, 2, 1.0f, 1.0f, 0.5f, 1.0f,
     {0, 19}, 0, {2, 3}, 121.0f, -10.0f, -10.0f, 1, {"a b c d e f g h i j"}},
    {"a b c d e f g h i j", 0x9, 0.0f, 2, 1.0f, 1.0f, 0.5f, 2.0f,
     {0, 19}, 0, {5, 5}, 121.0f, -10.0f, -10.0f, 1, {"a b c d e f g h i j"}},
    {"a b c d e f g h i j", 0x9, 0.0f, 2, 1.0f, 1.0f, 0.5f, 0.0f,
     {0, 19}, 0, {0, 0}, 121.0f, -10.0f, -10.0f, 1, {"a b c d e f g h i j"}},
    {"ab\ncd\nef\ngh", 0x9, 0.0f, 1, 1.0f, 1.0f, 0.6f, 1.0f,
     {0, 3, 6, 9, 11}, 2, {0, 0}, 12.0f, -10.0f, -10.0f, 4, {"ab\n", "cd\n", "ef\n", "gh"}},
    {"ab\ncd\nef\ngh", 0x9, 0.0f, 1, 1.0f, 1.0f, -0.5f, 1.0f,
     {0, 3, 6, 9, 11}, 0, {0, 0}, 12.0f, -10.0f, -10.0f, 4, {"ab\n", "cd\n", "ef\n", "gh"}},
    {"word word word word", 0x0, 45.0f, 2, 1.0f, 1.0f, 1.0f, 0.0f,
     {0, 19}, 0, {8, 8}, 109.0f, -10.0f, -5.0f, 1, {"word word word word"}},
    // END text_layout_model.py
    // clang-format on
};

std::unique_ptr<Font> SyntheticFont(float fontScale)
{
    auto font = std::make_unique<Font>();
    font->mHeight = 10.0f;
    font->mFontScale = fontScale;
    for (int c = 0; c < 256; ++c) {
        Font::GlyphInfo glyph;
        glyph.mTexturePage = c % 2;
        glyph.mGlyph = TRect<float>(0.0f, 0.5f, 0.0f, 0.5f);
        glyph.mWidth = float(3 + c % 7);
        glyph.mHeight = 10.0f;
        font->mGlyphInfo.Push_Back(glyph);
    }
    return font;
}

}  // namespace

class TextLayoutTest : public SceneTest {};

TEST_F(TextLayoutTest, MatchesTheModel)
{
    for (const LayoutCase& c : kCases) {
        SCOPED_TRACE(std::string("\"") + c.text + "\" flags " + std::to_string(c.flags));
        const std::unique_ptr<Font> font = SyntheticFont(c.fontScale);
        RenderObject_Text text{Ptr<Scene>()};
        text.mhFont = Handle<Font>(font.get(), "synthetic.font", true);
        text.mText = c.text;
        text.mFlags.mFlags = c.flags;
        text.mWidth = c.width;
        text.mMaxLinesToDisplay = c.maxLines;
        text.mKerning = c.kerning;
        text.mPercentToDisplay = c.percent;
        text.mPlaybackSpeed = c.speed;

        EXPECT_EQ(text.GetNumPages(), int(c.pageStarts.size()) - 1);
        std::vector<int> starts;
        for (int i = 0; i < text.mPageStarts.mSize; ++i)
            starts.push_back(text.mPageStarts[i]);
        EXPECT_EQ(starts, c.pageStarts);
        text.mCurDisplayPage = text.ComputeCurPage();
        EXPECT_EQ(text.mCurDisplayPage, c.curPage);
        EXPECT_EQ(text.GetNumCharactersToDrawForPage(0), c.revealed[0]);
        EXPECT_EQ(text.GetNumCharactersToDrawForPage(1), c.revealed[1]);
        EXPECT_EQ(text.GetTextXDim(), c.xDim);
        EXPECT_EQ(text.GetTextYDim(), c.yDim);
        EXPECT_EQ(text.GetYOffset(), c.yOffset);
        DCArray<String> lines;
        EXPECT_EQ(text.GetLines(&lines, String()), c.lineCount);
        std::vector<std::string> got, want(c.lines.begin(), c.lines.end());
        for (int i = 0; i < lines.mSize; ++i)
            got.push_back(std::string(lines[i].c_str()));
        EXPECT_EQ(got, want);
        EXPECT_EQ(text.GetNumLines(String()), c.lineCount);
        EXPECT_EQ(text.GetLineHeight(), 10.0f);
    }
}

// Measuring another string leaves the object's own; no font measures nothing.
TEST_F(TextLayoutTest, SwappedStringsAndNoFont)
{
    const std::unique_ptr<Font> font = SyntheticFont(1.0f);
    RenderObject_Text text{Ptr<Scene>()};
    text.mText = "kept";
    EXPECT_EQ(text.GetLineHeight(), 0.0f);
    EXPECT_EQ(text.GetTextXDim(), 0.0f);
    text.mhFont = Handle<Font>(font.get(), "synthetic.font", true);
    EXPECT_EQ(text.GetTextXDim(String("ab")), float(3 + 97 % 7 + 3 + 98 % 7));
    EXPECT_EQ(text.GetTextYDim(String("a\nb")), 0.0f);
    EXPECT_EQ(text.GetNumLines(String("a\nb\nc")), 3);
    EXPECT_EQ(text.mText, String("kept"));
    EXPECT_EQ(text.GetNextWordWidth(0), text.GetTextXDim());
}

// The last 0.75 s of a controller show everything; the advance moves the top controller to the
// end of the current page and marks both.
TEST_F(TextLayoutTest, PlaybackControllerRevealAndAdvance)
{
    const std::unique_ptr<Font> font = SyntheticFont(1.0f);
    RenderObject_Text text{Ptr<Scene>()};
    text.mhFont = Handle<Font>(font.get(), "synthetic.font", true);
    text.mText = "ab\ncd\nef\ngh";  // pages start at 0, 3, 6, 9 with one line each
    text.mMaxLinesToDisplay = 1;
    text.mPlaybackSpeed = 1.0f;
    EXPECT_FALSE(text.AdvanceDisplayPage());

    Ptr<PlaybackController> parent = new PlaybackController, clock = new PlaybackController;
    clock->SetParent(parent);
    clock->SetLength(0.75f);  // too short: fully revealed
    parent->SetLength(10.0f);
    text.SetPlaybackController(clock);
    EXPECT_EQ(clock->mRefCount, 4);  // here, the text, the parent's child link and completion callback
    EXPECT_EQ(text.ComputeCurPage(), 3);
    clock->SetLength(11.75f);  // 11 seconds of reveal over 11 characters
    clock->SetTime(4.0f);
    EXPECT_EQ(text.ComputeCurPage(), 1);
    text.mCurDisplayPage = 1;
    EXPECT_EQ(text.GetNumCharactersToDrawForPage(0) + text.GetNumCharactersToDrawForPage(1), 1);

    parent->SetTime(2.0f);
    ASSERT_TRUE(text.AdvanceDisplayPage());
    // The page ends at 6 of 11: 6/11 of the length, less the time already run, added on top.
    const float delta = float(6) / float(11) * 11.75f - 4.0f;
    EXPECT_EQ(parent->mTime, std::min(2.0f + delta, 10.0f));
    EXPECT_EQ(parent->mFlags.mFlags, 1 << 20);  // the resync flag
    EXPECT_EQ(clock->mFlags.mFlags, 1 << 25);   // the skipped flag

    // On the last page the controller runs to its end.
    text.mCurDisplayPage = 3;
    clock->SetTime(0.0f);
    parent->SetTime(0.0f);
    ASSERT_TRUE(text.AdvanceDisplayPage());
    EXPECT_EQ(parent->mTime, 10.0f);
    text.SetPlaybackController(Ptr<PlaybackController>());
    EXPECT_EQ(clock->mRefCount, 3);

    // Completing the parent releases the child; then nothing holds either.
    parent->DoPlaybackCompleted();
    clock = nullptr;
    parent = nullptr;
    PlaybackController::GarbageCollect();
    EXPECT_EQ(PlaybackController::msPlaybackControllerList.size(), 0);
}
