// Text layout: measuring, wrapping, display pages, the reveal and the line listing.

#include "text/RenderObject_Text.h"

#include "text/TextAlignmentType.h"

#include <algorithm>
#include <cmath>

namespace {

bool IsWhite(unsigned char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
bool IsLineEnd(unsigned char c) { return c == '\n' || c == '\r'; }

// Swaps a string into the text for one call and puts the old one back.
class TextSwap {
public:
    // An empty text does not swap, so the call measures the object's current text.
    TextSwap(String& target, const String& text) : mTarget(target), mbSwapped(!text.empty())
    {
        if (mbSwapped) {
            mSaved = target;
            target = text;
        }
    }
    // Puts the saved text back when the call returns, even on an early return.
    ~TextSwap()
    {
        if (mbSwapped)
            mTarget = mSaved;
    }

private:
    String& mTarget;
    String mSaved;
    bool mbSwapped;
};

}  // namespace

// Returns 0 when there is no font or no glyph for the byte.
float RenderObject_Text::GlyphWidth(unsigned char c) const
{
    const Font* font = mhFont.ObjectPointer();
    const Font::GlyphInfo* glyph = font ? font->GetGlyphInfo(c) : nullptr;
    return glyph ? glyph->mWidth : 0.0f;
}

// A tab counts as twice its own glyph width. Every advance is scaled by mKerning: a tab glyph 8
// wide with kerning 1 gives 16.
float RenderObject_Text::MeasureAdvance(unsigned char c) const
{
    return (c == '\t' ? 2.0f * GlyphWidth(c) : GlyphWidth(c)) * mKerning;
}

// Converts the width into unscaled glyph units. Example: a width of 300 at font scale 1.5 gives a
// limit of 200.
float RenderObject_Text::WrapLimit() const
{
    const Font* font = mhFont.ObjectPointer();
    return mWidth / (font ? font->mFontScale : 1.0f);
}

bool RenderObject_Text::WrapBreaks(int pos, float lineWidth) const
{
    return lineWidth + GetNextWordWidth(pos) > WrapLimit();
}

float RenderObject_Text::GetLineHeight() const
{
    const Font* font = mhFont.ObjectPointer();
    return font ? font->mHeight * mLeading : 0.0f;
}

// Measures any leading spaces and then the word after them, stopping at the next space, tab or
// line end. Example: for "  ab c" from 0 it sums both spaces, a and b.
float RenderObject_Text::GetNextWordWidth(int pos) const
{
    const int length = int(mText.length());
    bool seenWord = false;
    float width = 0.0f;
    for (int i = std::max(pos, 0); i < length; ++i) {
        const unsigned char c = mText[i];
        if (c == '\t' || IsLineEnd(c))
            break;
        if (c == ' ') {
            if (seenWord)
                break;
        } else {
            seenWord = true;
        }
        width += GlyphWidth(c) * mKerning;
    }
    return width;
}

// Repeats the wrapping rules to count lines, and starts a new page after every mMaxLinesToDisplay
// lines. Example: a limit of 2 with "a\nb\nc" gives starts 0, 4 and 5. With a limit of zero or
// less, the count never matches, so the whole text is one page. Empty text gives 0, 0.
void RenderObject_Text::ComputePages()
{
    mPageStarts.Clear();
    mPageStarts.Push_Back(0);
    const bool wrap = mFlags.Test(kWordWrap);
    const int length = int(mText.length());
    float width = 0.0f;
    int lines = 0;
    int i = 0;
    while (i < length) {
        const unsigned char c = mText[i];
        // The break consumes the whitespace character and any spaces after it. The next page or
        // line starts at the following printing character.
        if (wrap && IsWhite(c) && WrapBreaks(i, width)) {
            int next = i + 1;
            while (next < length && mText[next] == ' ')
                ++next;
            width = 0.0f;
            if (++lines == mMaxLinesToDisplay) {
                mPageStarts.Push_Back(next);
                lines = 0;
            }
            i = next;
            continue;
        }
        if (wrap)
            width += MeasureAdvance(c);
        ++i;
        if (IsLineEnd(c)) {
            width = 0.0f;
            if (++lines == mMaxLinesToDisplay) {
                mPageStarts.Push_Back(i);
                lines = 0;
            }
        }
    }
    mPageStarts.Push_Back(length);
}

// The last entry only closes the final page, so a table of N + 1 starts holds N pages.
int RenderObject_Text::GetNumPages()
{
    if (mPageStarts.mSize == 0 || mbTextDirty)
        ComputePages();
    return mPageStarts.mSize - 1;
}

// mPercentToDisplay below 1 takes priority. Otherwise the controller's time is divided by its
// length minus kRevealTail: if that difference is 4, a time of 2 gives 0.5. It returns false, with
// a fraction of 1, when nothing limits the reveal.
bool RenderObject_Text::RevealFraction(float& fraction) const
{
    if (mPercentToDisplay < 1.0f) {
        fraction = mPercentToDisplay;
        return true;
    }
    const PlaybackController* controller = mpPlaybackController.Get();
    if (controller && controller->GetLength() > kRevealTail) {
        fraction = std::max(controller->GetTime() / (controller->GetLength() - kRevealTail), 0.0f);
        return true;
    }
    fraction = 1.0f;
    return false;
}

// Chooses the page before the first page whose start, as a share of the text, exceeds the
// fraction. Example: starts 0, 40, 100 over 100 characters give page 1 at 0.5, page 0 at 0.3, and
// page 1, the last, at 1.
int RenderObject_Text::ComputeCurPage()
{
    if (mPageStarts.mSize == 0)
        ComputePages();
    const int last = mPageStarts.mSize - 2;
    const int length = int(mText.length());
    float fraction = 1.0f;
    RevealFraction(fraction);
    // An empty text has one page and nothing to divide by; a fraction below the first page
    // (or not a number) stays on page 0.
    if (length == 0 || !(fraction >= 0.0f))
        return 0;
    fraction = std::min(fraction, 1.0f);
    for (int k = 0; k < mPageStarts.mSize; ++k) {
        if (float(mPageStarts[k]) / float(length) > fraction)
            return std::clamp(k - 1, 0, last);
    }
    return std::max(last, 0);
}

// Only the current display page counts, and only its printing characters whose glyph is on the
// given texture page.
int RenderObject_Text::GetNumCharactersToDrawForPage(int texturePage)
{
    if (mPageStarts.mSize == 0)
        ComputePages();
    const int page = mCurDisplayPage;
    if (page < 0 || page + 1 >= mPageStarts.mSize)
        return 0;
    const int start = mPageStarts[page];
    const int end = mPageStarts[page + 1];
    const int length = int(mText.length());
    int count = end - start;
    float fraction = 1.0f;
    if (RevealFraction(fraction) && fraction < 1.0f) {
        const float lengthF = float(length);
        // The share of this page that is revealed. Example: page 40 to 100 of 100 at fraction 0.7
        // gives (0.7 - 0.4) / (1.0 - 0.4) = 0.5, so 30 characters at speed 1.
        const float share = (fraction - float(start) / lengthF) / (float(end) / lengthF - float(start) / lengthF);
        const float revealed = float(count) * share * mPlaybackSpeed;
        // Negative, not a number (an empty page) or beyond the page: clamp.
        count = revealed >= 0.0f ? int(std::min(revealed, float(count))) : 0;
    }
    const Font* font = mhFont.ObjectPointer();
    int drawn = 0;
    for (int i = start; i < start + count && i < length; ++i) {
        const unsigned char c = mText[i];
        const Font::GlyphInfo* glyph = font ? font->GetGlyphInfo(c) : nullptr;
        if (!IsWhite(c) && glyph && glyph->mTexturePage == texturePage)
            ++drawn;
    }
    return drawn;
}

// Moves the controller's top parent forward by the gap between the current time and the end of the
// current page, capped at the parent's length. On the last page the end is the whole length.
bool RenderObject_Text::AdvanceDisplayPage()
{
    PlaybackController* controller = mpPlaybackController.Get();
    if (!controller)
        return false;
    if (mPageStarts.mSize == 0 || mbTextDirty)
        ComputePages();
    const int length = int(mText.length());
    float end = 1.0f;
    if (mCurDisplayPage >= 0 && mCurDisplayPage + 1 < mPageStarts.mSize - 1 && length > 0)
        end = float(mPageStarts[mCurDisplayPage + 1]) / float(length);
    const float delta = end * controller->GetLength() - controller->GetTime();
    Ptr<PlaybackController> top = controller->GetTopParent();
    top->SetTime(std::min(top->GetTime() + delta, top->GetLength()));
    top->mFlags.Set(kControllerFlagTopAdvanced);
    controller->mFlags.Set(kControllerFlagAdvanced);
    return true;
}

// Width of the line starting at pos: it stops at a line end, or at a wrap break when wrapping is
// on.
float RenderObject_Text::GetTextXDimInternal(int pos) const
{
    const bool wrap = mFlags.Test(kWordWrap);
    const int length = int(mText.length());
    float width = 0.0f;
    for (int i = std::max(pos, 0); i < length; ++i) {
        const unsigned char c = mText[i];
        if (wrap && IsWhite(c) && WrapBreaks(i, width))
            break;
        if (IsLineEnd(c))
            break;
        width += MeasureAdvance(c);
    }
    return width;
}

float RenderObject_Text::GetTextXDim(const String& text)
{
    TextSwap swap(mText, text);
    return GetTextXDim();
}

// Counts line breaks up to the line cap and returns one fewer than that, times the font height.
// Example: "a\nb\nc" gives one height, and a text without breaks gives minus one height.
float RenderObject_Text::GetTextYDim() const
{
    const Font* font = mhFont.ObjectPointer();
    const bool wrap = mFlags.Test(kWordWrap);
    const int length = int(mText.length());
    float width = 0.0f;
    int breaks = 0;
    for (int i = 0; i < length; ++i) {
        const unsigned char c = mText[i];
        bool isBreak = false;
        if (wrap && IsWhite(c) && WrapBreaks(i, width)) {
            isBreak = true;
        } else {
            if (wrap)
                width += MeasureAdvance(c);
            isBreak = IsLineEnd(c);
        }
        if (isBreak) {
            if (breaks == mMaxLinesToDisplay - 1)
                break;
            ++breaks;
            width = 0.0f;
        }
    }
    return float(breaks - 1) * (font ? font->mHeight : 0.0f);
}

float RenderObject_Text::GetTextYDim(const String& text)
{
    TextSwap swap(mText, text);
    return GetTextYDim();
}

// The first line's baseline. Top puts it one font height below the anchor, bottom raises it by the
// block height plus one line, and middle uses half the block height.
float RenderObject_Text::GetYOffset() const
{
    const Font* font = mhFont.ObjectPointer();
    const float height = font ? font->mHeight : 0.0f;
    if (mFlags.Test(TextAlignmentType::eTop))
        return -height;
    if (mFlags.Test(TextAlignmentType::eBottom))
        return GetTextYDim() + height;
    return GetTextYDim() * 0.5f;
}

// Left-justified lines start at 0. Centred lines start at minus half the line's width (a width of
// 120 gives -60), and all others start at minus the full width.
float RenderObject_Text::LineStartX(int pos) const
{
    if (mFlags.Test(TextAlignmentType::eLeftJustified))
        return 0.0f;
    const float width = GetTextXDimInternal(pos);
    return mFlags.Test(TextAlignmentType::eCentered) ? -width * 0.5f : -width;
}

// Follows CreateText's wrap walk to split the text into strings, and returns the line count even
// when lines is null.
int RenderObject_Text::GetLines(DCArray<String>* lines, const String& text)
{
    TextSwap swap(mText, text);
    const bool wrap = mFlags.Test(kWordWrap);
    const bool centred = mFlags.Test(TextAlignmentType::eCentered);
    const float limit = WrapLimit();
    const int length = int(mText.length());
    String line;
    int count = 1;
    float x = 0.0f;
    int j = 0;
    int rewrapped = -1;  // a wrap that skipped nothing handles its character once more, no further
    auto push = [&]() {
        if (lines)
            lines->Push_Back(line);
        line = String();
    };
    while (j < length) {
        const unsigned char c = mText[j];
        // Every character is appended before any break test, so line ends and breaking spaces stay
        // at the end of their line.
        if (lines)
            line += char(c);
        if (wrap && IsWhite(c) && rewrapped != j) {
            const float wrapLimit = mFlags.Test(TextAlignmentType::eRightJustified) ? 0.0f : limit;
            const float pen = centred ? 2.0f * x : x;
            if (pen + GetNextWordWidth(j) > wrapLimit) {
                const int at = j;
                while (j < length && mText[j] == ' ')
                    ++j;
                // A break that reaches the end of the text, or the line cap, stops the walk. The
                // final push keeps the current line.
                if (j >= length || count == mMaxLinesToDisplay - 1)
                    break;
                push();
                x = LineStartX(j);
                ++count;
                if (j == at)
                    rewrapped = j;
                continue;
            }
        } else if (wrap && !IsWhite(c) && x > limit) {
            if (count == mMaxLinesToDisplay - 1)
                break;
            push();
            x = LineStartX(j + 1);
            ++count;
        }
        if (IsLineEnd(c)) {
            push();
            x = LineStartX(j + 1);
            ++count;
        } else if (c == '\t') {
            // A tab advances by twice the space glyph's width, the same rule CreateText uses.
            x += 2.0f * GlyphWidth(' ');
        } else {
            const float width = GlyphWidth(c);
            if (width > 0.0f || msbRenderEmptyChars)
                x += width * mKerning;
        }
        ++j;
    }
    // Pushes the last line, which may be empty when the text ends with a line end.
    push();
    return count;
}
