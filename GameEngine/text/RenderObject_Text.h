#pragma once
// RenderObject_Text: a block of text drawn for an agent with a Font. The string is word-wrapped
// to a width, split into display pages of a few lines, revealed character by character as a
// playback controller runs, and anchored on the agent, optionally with a drop shadow and a
// background panel. Every setting comes from the agent's property set: SetAgent registers one
// change callback per key (the table in RenderObject_Text.cpp) and delivers the current values.
//
// The string shown comes, in order, from a classic dialog resource, from a dialog graph, or from
// the "Text String" key; the two dialog sources are reached through DialogTextServices and
// DlgTextServices (scene/DialogTextServices.h), which the dialog subsystems install (absent, they
// find no text). The reveal's clock is a playback controller.
//
// Setters that feed the built glyph buffers mark the text dirty (mbTextDirty); the next build
// clears it. Main thread only.

#include "core/Flags.h"
#include "core/containers/DCArray.h"
#include "core/math/Color.h"
#include "core/math/Vector.h"
#include "core/memory/Ptr.h"
#include "core/text/String.h"
#include "effects/instances/RenderObjectInterface.h"
#include "meta/description/MetaClassNames.h"
#include "playback/PlaybackController.h"
#include "render/buffers/ZqIndexBuffer.h"
#include "render/buffers/ZqVertexBuffer.h"
#include "render_resources/Font.h"
#include "resources/cache/Handle.h"

#include <cstddef>

class MetaClassDescription;
class TextAlignmentType;

class RenderObject_Text : public RenderObjectInterface {
public:
    // mFlags bits.
    enum : int {
        kAlignHorizontalMask = 0x7,
        kAlignVerticalMask = 0x38,
        kShadow = 0x40,
        kBackground = 0x80,
        kWordWrap = 0x100,
        kConfine = 0x200,
    };
    // The glyph buffers keep one index run per font page, for four pages.
    static constexpr int kMaxTexturePages = 4;
    // The flag bits the page advance sets on the controllers.
    static constexpr int kControllerFlagTopAdvanced = 1 << 20;
    static constexpr int kControllerFlagAdvanced = 1 << 25;
    // The last seconds of a controller's length show the whole text.
    static constexpr float kRevealTail = 0.75f;

    explicit RenderObject_Text(const Ptr<Scene>& scene);
    // Texts live on the engine heap; `new` answers null when the heap refuses.
    static void* operator new(size_t bytes) noexcept;
    static void operator delete(void* block);
    // Removes this object's callbacks from the agent's property set, releases the controller.
    ~RenderObject_Text() override;

    // --- drawing (TextDraw.cpp) ---
    // Rebuilds the buffers when the text is dirty or the reveal reached another display page.
    void PrepareToRender() override;
    // Queues the text into the translucent main pass when it is shown, has a font and something
    // visible to draw (a colour that is not wholly transparent, or the panel), the pass is being
    // collected, and there is a game window and a view camera.
    void Render(const RenderParameters& params) override;
    // The panel, then the shadow of every font page, then the text of every font page: render
    // instances from the frame's heap drawn by the "Text" effect on a virtual screen of
    // mRefScreenSize stretched to the viewport's aspect, anchored at the agent's screen position.
    void RenderFX(const RenderParameters& params);
    void DoRender(ZqRenderPasses::RenderPass) override {}
    void SetAgent(const Ptr<Agent>& agent) override;

    // --- setters (the property handlers) ---
    void SetFont(Handle<Font> font);
    void SetText(String text);
    void SetColor(Color color);
    void SetBackgroundColor(Color color);
    void SetShadowColor(Color color);
    void SetScale(float scale);
    void SetScaleNonProportional(Vector3 scale);
    void SetKerning(float kerning);
    void SetLeading(float leading);
    void SetHorizontalAlignment(TextAlignmentType alignment);
    void SetVerticalAlignment(TextAlignmentType alignment);
    void EnableBackground(bool on);
    void EnableConfine(bool on);
    void SetShadowHeight(float height);
    void SetWidth(float width);
    void SetMinWidth(float width);
    void SetMinHeight(float height);
    void SetExtrudeX(float extrude);
    void SetExtrudeY(float extrude);
    void SetOffset(Vector3 offset);
    void SetRefScreenSize(Vector2 size);
    void SetMaxLinesToDisplay(int lines);
    void SetPlaybackSpeed(float speed);
    void SetPercentToDisplay(float percent);
    void SetWorldSpaceZ(bool on);
    void SetPlaybackController(const Ptr<PlaybackController>& controller);
    // Only a page within the computed pages, and not the current one.
    void SetCurDisplayPage(int page);
    void SetDialogFile(HandleBase dialogFile);
    void SetDialogTextResource(String name);
    void SetDlgFile(HandleBase dlgFile);
    void SetDlgNodeName(String name);
    // The render-layer key's handler: the base operation.
    void SetRenderLayerValue(int layer) { SetRenderLayer(layer); }

    // Settles mText from the dialog sources, in order; the "Text String" value otherwise.
    void UpdateTextFromSources();

    // --- layout (TextLayout.cpp), in font units ---
    // The font's line height times the leading; 0 without a font.
    float GetLineHeight() const;
    // What a wrap at `pos` would move to the next line: the spaces there and the word after
    // them; 0 at a tab or line end.
    float GetNextWordWidth(int pos) const;
    // Rebuilds mPageStarts: the first character of every display page, then the length.
    void ComputePages();
    int GetNumPages();
    // The display page the reveal has reached (page 0 for an empty text or a negative fraction).
    int ComputeCurPage();
    // Moves the playback controller to the end of the current page; false without one.
    bool AdvanceDisplayPage();
    // Revealed glyphs of the current display page on one texture page of the font.
    int GetNumCharactersToDrawForPage(int texturePage);
    float GetTextXDimInternal(int pos) const;
    float GetTextXDim() const { return GetTextXDimInternal(0); }
    float GetTextXDim(const String& text);
    float GetTextYDim() const;
    float GetTextYDim(const String& text);
    // The baseline of the first line, by the vertical alignment.
    float GetYOffset() const;
    // Lines of `text` (of mText when empty) as laid out, each with its line end; the count.
    int GetLines(DCArray<String>* lines, const String& text);
    int GetNumLines(const String& text) { return GetLines(nullptr, text); }

    // --- geometry (TextGeometry.cpp) ---
    // Builds the glyph quads of the current display page, one run per font texture page, and the
    // background panel; clears mbTextDirty. A page is clipped to kMaxPageCharacters (16-bit
    // indices); glyphs on pages past the font's or past the fourth are not drawn.
    void CreateText();
    static constexpr int kMaxPageCharacters = 65535 / 6;
    // The text bounds of the last build: min x, max x, min y, max y.
    float mBounds[4] = {0.0f, 0.0f, 0.0f, 0.0f};

    static void InternalGetMetaClassDescription(MetaClassDescription* pDesc);

    // Characters whose glyph width is 0 or less take part in layout and bounds (a script switch).
    static bool msbRenderEmptyChars;

private:
    // The width of glyph `c` (0 for a code the font does not hold) and its advance; a tab
    // measures twice its own glyph.
    float GlyphWidth(unsigned char c) const;
    float MeasureAdvance(unsigned char c) const;
    float WrapLimit() const;
    bool WrapBreaks(int pos, float lineWidth) const;
    // The reveal fraction; false when the text counts as fully revealed.
    bool RevealFraction(float& fraction) const;
    // The pen at the start of the line beginning at `pos`, by the horizontal alignment.
    float LineStartX(int pos) const;
    void BuildPanel(float minX, float maxX, float minY, float maxY);

public:
    Handle<Font> mhFont;
    ZqVertexBuffer mGlyphPositions;
    ZqVertexBuffer mGlyphUVs;
    int mGlyphVertexCount = 0;
    ZqIndexBuffer mGlyphIndices;
    ZqVertexBuffer mBackgroundPositions;
    ZqVertexBuffer mBackgroundUVs;
    ZqIndexBuffer mBackgroundIndices;
    HandleBase mhDialogFile;  // a classic dialog resource
    String mDialogTextResource;
    HandleBase mhDlgFile;  // a dialog graph
    String mDlgNodeName;
    bool mbTextDirty = false;
    Flags mFlags;
    bool mbDraw = true;
    String mText;
    float mScale = 1.0f;
    Vector3 mScaleNonProportional = Vector3(1.0f, 1.0f, 1.0f);
    float mKerning = 1.0f;
    float mLeading = 1.0f;
    Color mColor = Color::White;
    float mShadowHeight = 2.0f;
    float mWidth = 0.0f;  // 100 times the set value; no effect until word wrap is on
    float mMinWidth = 0.0f;
    float mMinHeight = 0.0f;
    float mExtrudeX = 20.0f;
    float mExtrudeY = 20.0f;
    float mPercentToDisplay = 1.0f;
    Vector3 mOffset = Vector3(0.0f, 0.0f, 0.0f);
    Color mBackgroundColor = Color(0.5f, 0.0f, 0.0f, 1.0f);
    Color mShadowColor = Color::Black;
    int mMaxLinesToDisplay = 2;
    int mCurDisplayPage = 0;
    DCArray<int> mPageStarts;
    Vector2 mRefScreenSize = Vector2(800.0f, 450.0f);
    Ptr<PlaybackController> mpPlaybackController;
    float mPlaybackSpeed = 0.0f;
    bool mbWorldSpaceZ = false;
    int mTexturePageIndexEnd[kMaxTexturePages] = {0, 0, 0, 0};
    bool mbReportedTooManyPages = false;
};

inline void PtrModifyRefCount(RenderObject_Text*, int) {}

ZQ_META_CLASS_NAME(RenderObject_Text);
