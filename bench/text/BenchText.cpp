// Text geometry. 200 unchanged text objects per frame (the build is skipped while a text is
// clean) against rebuilding every text's buffers every frame; items are texts. Then one build
// per character of a 240-character page on fonts of one, two and four texture pages (every page
// repeats the layout); items are characters.

#include "../render/BenchGLWorld.h"

#include "render/textures/ZqTexture.h"
#include "text/RenderObject_Text.h"
#include "text/TextAlignmentType.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace {

// Items per frame in the two per-frame cases: each iteration counts 200 texts.
constexpr int kTexts = 200;
const char* const kLine = "The lantern hangs by the door, and the rope is new. ";

// Glyph c sits on page c % pages, so with four pages 'A' (65) lands on page 1; widths cycle 6 to
// 10, so 'A' is 6 wide.
std::unique_ptr<Font> MakeFont(int pages)
{
    auto font = std::make_unique<Font>();
    font->mHeight = 16.0f;
    for (int c = 0; c < 256; ++c) {
        Font::GlyphInfo glyph;
        glyph.mTexturePage = c % pages;
        glyph.mGlyph = TRect<float>(0.0f, 0.1f, 0.0f, 0.1f);
        glyph.mWidth = float(6 + c % 5);
        glyph.mHeight = 16.0f;
        font->mGlyphInfo.Push_Back(glyph);
    }
    font->mTexturePages.Resize(pages);
    for (int p = 0; p < pages; ++p)
        font->mTexturePages.Push_Back(ZqTexture());
    return font;
}

// Each text is built once here by CreateText, so the measured loops start from texts whose buffers
// already exist.
std::vector<std::unique_ptr<RenderObject_Text>> MakeTexts(const Font* font, int count, int repeats)
{
    std::string text;
    // `repeats` copies of kLine make one text, so the per-character case's length grows with it.
    for (int i = 0; i < repeats; ++i)
        text += kLine;
    std::vector<std::unique_ptr<RenderObject_Text>> texts;
    for (int i = 0; i < count; ++i) {
        auto t = std::make_unique<RenderObject_Text>(Ptr<Scene>());
        t->mhFont = Handle<Font>(font, "bench.font", true);
        t->mText = text.c_str();
        t->mFlags.mFlags = TextAlignmentType::eCentered | TextAlignmentType::eMiddle | RenderObject_Text::kWordWrap |
                           RenderObject_Text::kBackground;
        t->mWidth = 300.0f;
        t->mMaxLinesToDisplay = 0;
        t->CreateText();
        texts.push_back(std::move(t));
    }
    return texts;
}

void BM_UnchangedTextsPerFrame(benchmark::State& state)
{
    if (!BenchGLWorld::Get().mbReady)
        return state.SkipWithError("no OpenGL context");
    const std::unique_ptr<Font> font = MakeFont(1);
    auto texts = MakeTexts(font.get(), kTexts, 1);
    for (auto _ : state) {
        for (auto& text : texts) {
            // The texts were built in MakeTexts and nothing here changes them, so this loop mostly
            // measures the dirty check; ClobberMemory keeps it from being optimised away.
            if (text->mbTextDirty)
                text->CreateText();
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kTexts);
}
BENCHMARK(BM_UnchangedTextsPerFrame);

void BM_RebuildTextsEveryFrame(benchmark::State& state)
{
    if (!BenchGLWorld::Get().mbReady)
        return state.SkipWithError("no OpenGL context");
    const std::unique_ptr<Font> font = MakeFont(1);
    auto texts = MakeTexts(font.get(), kTexts, 1);
    for (auto _ : state) {
        // Every text rebuilt without checking its dirty flag: the cost the check avoids.
        for (auto& text : texts)
            text->CreateText();
    }
    state.SetItemsProcessed(state.iterations() * kTexts);
}
BENCHMARK(BM_RebuildTextsEveryFrame);

void BM_CreateTextPerCharacter(benchmark::State& state)
{
    if (!BenchGLWorld::Get().mbReady)
        return state.SkipWithError("no OpenGL context");
    // The argument is the page count (1, 2 or 4), so each run spreads the same glyphs over more
    // pages.
    const std::unique_ptr<Font> font = MakeFont(int(state.range(0)));
    auto texts = MakeTexts(font.get(), 1, 5);
    RenderObject_Text& text = *texts[0];
    for (auto _ : state)
        text.CreateText();
    // Items are the text's characters, so the figure reads as the build cost per character.
    state.SetItemsProcessed(state.iterations() * int64_t(text.mText.length()));
}
BENCHMARK(BM_CreateTextPerCharacter)->Arg(1)->Arg(2)->Arg(4);

}  // namespace
