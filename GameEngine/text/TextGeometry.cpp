// The glyph quads of the current display page and the background panel.

#include "text/RenderObject_Text.h"

#include "core/debug/ConsoleBase.h"
#include "text/TextAlignmentType.h"

#include <algorithm>

namespace {

// A position is three floats (12 bytes) and a UV is two floats (8 bytes). The index arithmetic
// below depends on both.
constexpr int kPositionStride = 12;
constexpr int kUVStride = 8;
constexpr int kPositionBufferType = 1;
constexpr int kUVBufferType = 3;

bool IsWhiteByte(unsigned char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// The panel's 14 triangles: left, top, centre, bottom and right rectangles, then the four cut
// corners.
constexpr uint16_t kPanelIndices[42] = {0, 1, 3, 3, 1, 4,  2, 3,  6,  6, 3, 7, 7, 3, 4, 7, 4, 8,  8,  4, 5,
                                        8, 5, 9, 7, 8, 10, 8, 11, 10, 2, 0, 3, 4, 1, 5, 6, 7, 10, 11, 8, 9};

}  // namespace

// The dirty flag is cleared first, so an early return still counts as rebuilt. The page table is
// recomputed before the display page is chosen, so the choice uses the new page starts.
void RenderObject_Text::CreateText()
{
    mbTextDirty = false;
    if (!mhFont.HasObject())
        return;
    const Font* font = mhFont.ObjectPointer();
    if (!font)
        return;
    UpdateTextFromSources();
    ComputePages();
    const bool background = mFlags.Test(kBackground);
    if (mText.empty() && !background)
        return;
    // The chosen page is recorded so that Render can detect when the reveal moves onto another
    // page.
    mCurDisplayPage = ComputeCurPage();

    float minX = 0.0f, maxX = 0.0f, minY = 0.0f, maxY = 0.0f;
    if (!mText.empty()) {
        // The page's characters run from mPageStarts[page] up to, but not including, the next
        // page's start.
        const int start = mPageStarts[mCurDisplayPage];
        int count = mPageStarts[mCurDisplayPage + 1] - start;
        if (count > kMaxPageCharacters) {
            // 16-bit indices address no more: the rest of the page is not drawn.
            ConsoleBase::Log(0) << "Text is too long...\n";
            count = kMaxPageCharacters;
        }
        // The warning is logged once per text object, tracked by mbReportedTooManyPages.
        const int texturePages = std::min(font->mTexturePages.mSize, int(kMaxTexturePages));
        if (font->mTexturePages.mSize > kMaxTexturePages && !mbReportedTooManyPages) {
            ConsoleBase::Log(0) << "\"" << font->mName << "\": a text draws the first " << int(kMaxTexturePages)
                                << " of the font's " << font->mTexturePages.mSize << " texture pages\n";
            mbReportedTooManyPages = true;
        }
        // Buffers are sized for every character on the page, although spaces and missing glyphs
        // get no quad. The unused index tail is zeroed after layout.
        mGlyphIndices.CreateIndexBuffer(6 * count, ZqIndexBuffer::kFormatIndex16, 0);
        mGlyphVertexCount = 4 * count;
        mGlyphPositions.CreateStream(4 * count, kPositionStride, kPositionBufferType, 0);
        mGlyphUVs.CreateStream(4 * count, kUVStride, kUVBufferType, 0);
        const bool locked =
            count > 0 && mGlyphIndices.Lock(false) && mGlyphPositions.Lock(false) && mGlyphUVs.Lock(false);
        uint16_t* indices = locked ? static_cast<uint16_t*>(mGlyphIndices.GetData()) : nullptr;
        float* positions = locked ? static_cast<float*>(mGlyphPositions.GetData()) : nullptr;
        float* uvs = locked ? static_cast<float*>(mGlyphUVs.GetData()) : nullptr;
        // A texture page that gets no quads keeps an end equal to the previous run's end, so its
        // run is empty.
        std::fill(mTexturePageIndexEnd, mTexturePageIndexEnd + kMaxTexturePages, 0);

        const bool wrap = mFlags.Test(kWordWrap);
        const bool left = mFlags.Test(TextAlignmentType::eLeftJustified);
        const bool centred = mFlags.Test(TextAlignmentType::eCentered);
        const bool right = mFlags.Test(TextAlignmentType::eRightJustified);
        const float limit = WrapLimit();
        const float lineHeight = font->mHeight * mLeading;
        const Font::GlyphInfo* spaceGlyph = font->GetGlyphInfo(' ');
        // A tab advances by twice the width of the space glyph, or by 0 when the font has no space
        // glyph.
        const float tabAdvance = 2.0f * (spaceGlyph ? spaceGlyph->mWidth : 0.0f);
        int quads = 0;
        int written = 0;
        // Each texture page repeats the whole layout of the display page but writes quads only for
        // its own glyphs. The indices therefore end up grouped by texture page.
        for (int t = 0; t < texturePages && positions; ++t) {
            float x = LineStartX(start);
            float y = GetYOffset();
            mTexturePageIndexEnd[t] = written;
            int breaks = 0;
            int m = 0;
            bool endPage = false;
            while (m < count && !endPage) {
                const unsigned char c = mText[start + m];
                const Font::GlyphInfo* glyph = font->GetGlyphInfo(c);
                const float gw = glyph ? glyph->mWidth : 0.0f;
                const float gh = glyph ? glyph->mHeight : 0.0f;
                if (wrap && IsWhiteByte(c)) {
                    // Right-justified lines start at minus their width and end at 0, so 0 is the
                    // limit. Centred text compares twice the pen position.
                    const float wrapLimit = right ? 0.0f : limit;
                    const float pen = centred ? 2.0f * x : x;
                    if (pen + GetNextWordWidth(start + m) > wrapLimit) {
                        // Skips a run of spaces so that the next line starts on a printing
                        // character. When there are no spaces, as after a tab or newline, it steps
                        // past the single character instead.
                        int o = m;
                        while (o < count - 1 && mText[start + o] == ' ')
                            ++o;
                        // At the line cap, layout of this texture page stops, and the rest of the
                        // page is not laid out.
                        if (breaks == mMaxLinesToDisplay - 1)
                            break;
                        if (o == m)
                            ++o;
                        x = LineStartX(start + o);
                        ++breaks;
                        y -= lineHeight;
                        m = o;
                        continue;
                    }
                } else if (wrap && !IsWhiteByte(c) && x > limit) {
                    if (breaks == mMaxLinesToDisplay - 1)
                        break;
                    // The new line is measured from its own first character.
                    x = left ? 0.0f : LineStartX(start + m);
                    ++breaks;
                    y -= lineHeight;
                }
                // A newline or carriage return starts a new line, aligned from the character after
                // it, one line height lower.
                if (c == '\n' || c == '\r') {
                    x = LineStartX(start + m + 1);
                    y -= lineHeight;
                } else if (c == '\t') {
                    x += tabAdvance;
                } else if (gw > 0.0f || msbRenderEmptyChars) {
                    const float top = y + gh;
                    const float rightEdge = x + gw;
                    // Drawn on this pass: not a space, on this page, a page the font has.
                    if (c != ' ' && glyph && glyph->mTexturePage == t && quads < count) {
                        const int v = 4 * quads;
                        // The corners run top-left, bottom-left, bottom-right, top-right. Example:
                        // the third quad has v = 8 and indices 8, 9, 10 and 10, 11, 8.
                        const float corners[4][2] = {{x, top}, {x, y}, {rightEdge, y}, {rightEdge, top}};
                        const float uv[4][2] = {{glyph->mGlyph.left, glyph->mGlyph.top},
                                                {glyph->mGlyph.left, glyph->mGlyph.bottom},
                                                {glyph->mGlyph.right, glyph->mGlyph.bottom},
                                                {glyph->mGlyph.right, glyph->mGlyph.top}};
                        for (int k = 0; k < 4; ++k) {
                            positions[3 * (v + k)] = corners[k][0];
                            positions[3 * (v + k) + 1] = corners[k][1];
                            positions[3 * (v + k) + 2] = 1.0f;
                            uvs[2 * (v + k)] = uv[k][0];
                            uvs[2 * (v + k) + 1] = uv[k][1];
                        }
                        const uint16_t quad[6] = {uint16_t(v),     uint16_t(v + 1), uint16_t(v + 2),
                                                  uint16_t(v + 2), uint16_t(v + 3), uint16_t(v)};
                        std::copy(quad, quad + 6, indices + written);
                        written += 6;
                        mTexturePageIndexEnd[t] = written;
                        ++quads;
                    }
                    // The bounds take in every laid-out glyph, including spaces and glyphs on
                    // other texture pages, so each pass gives the same result. They start at 0, so
                    // they always contain the anchor.
                    minX = std::min(minX, x);
                    x += gw * mKerning;
                    maxX = std::max(maxX, x);
                    minY = std::min(minY, y);
                    maxY = std::max(maxY, top);
                }
                ++m;
            }
        }
        if (indices)
            std::fill(indices + written, indices + 6 * count, uint16_t(0));
        if (locked) {
            mGlyphIndices.Unlock();
            mGlyphPositions.Unlock();
            mGlyphUVs.Unlock();
        }
    }
    // Stored as min x, max x, min y, max y. For empty text all four stay 0.
    mBounds[0] = minX;
    mBounds[1] = maxX;
    mBounds[2] = minY;
    mBounds[3] = maxY;
    if (background)
        BuildPanel(minX, maxX, minY, maxY);
}

void RenderObject_Text::BuildPanel(float minX, float maxX, float minY, float maxY)
{
    // A narrower text is widened to mMinWidth, keeping the edge that its alignment fixes. Example:
    // a minimum of 120 gives left 0 to 120, centred -60 to 60, and right maxX - 120 to maxX.
    if (mMinWidth > maxX - minX) {
        if (mFlags.Test(TextAlignmentType::eLeftJustified)) {
            maxX = mMinWidth;
        } else if (mFlags.Test(TextAlignmentType::eCentered)) {
            minX = -0.5f * mMinWidth;
            maxX = 0.5f * mMinWidth;
        } else {
            minX = maxX - mMinWidth;
        }
    }
    // Top keeps the top edge and bottom sets the top to mMinHeight. Otherwise both edges grow
    // equally: a height of 20 with a minimum of 50 grows 15 each way.
    if (mMinHeight > maxY - minY) {
        if (mFlags.Test(TextAlignmentType::eTop)) {
            minY = maxY - mMinHeight;
        } else if (mFlags.Test(TextAlignmentType::eBottom)) {
            maxY = mMinHeight;
        } else {
            const float grow = (mMinHeight - (maxY - minY)) * 0.5f;
            minY -= grow;
            maxY += grow;
        }
    }
    // The core rectangle L to R by B to T, with strips ex wide on the left and right and ey tall
    // above and below. The cut-corner triangles join the strips diagonally.
    const float L = minX, R = maxX, B = minY, T = maxY, ex = mExtrudeX, ey = mExtrudeY;
    const float corners[12][2] = {{L - ex, T}, {L - ex, B}, {L, T + ey}, {L, T},      {L, B},      {L, B - ey},
                                  {R, T + ey}, {R, T},      {R, B},      {R, B - ey}, {R + ex, T}, {R + ex, B}};
    mBackgroundPositions.CreateStream(12, kPositionStride, kPositionBufferType, 0);
    if (mBackgroundPositions.Lock(false)) {
        for (int v = 0; v < 12; ++v) {
            const float p[3] = {corners[v][0], corners[v][1], 1.0f};
            mBackgroundPositions.SetData(v, p);
        }
        mBackgroundPositions.Unlock();
    }
    mBackgroundUVs.CreateStream(12, kUVStride, kUVBufferType, 0);
    if (mBackgroundUVs.Lock(false)) {
        // Every UV is zero, because the panel samples the white texture and takes its colour from
        // the material.
        const float zero[2] = {0.0f, 0.0f};
        for (int v = 0; v < 12; ++v)
            mBackgroundUVs.SetData(v, zero);
        mBackgroundUVs.Unlock();
    }
    // Forty-two indices, three for each of the panel's 14 triangles.
    mBackgroundIndices.CreateIndexBuffer(42, ZqIndexBuffer::kFormatIndex16, 0);
    if (mBackgroundIndices.Lock(false)) {
        for (int i = 0; i < 42; ++i)
            mBackgroundIndices.SetIndexValue(i, kPanelIndices[i]);
        mBackgroundIndices.Unlock();
    }
}
