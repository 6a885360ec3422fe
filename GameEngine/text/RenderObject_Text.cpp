// The text object's data, setters, property binding, text sources and destruction.

#include "text/RenderObject_Text.h"

#include "core/CoreValueTypesMeta.h"
#include "core/memory/MacHeap.h"
#include "meta/ops/PtrMeta.h"
#include "meta/props/FunctionBase.h"
#include "meta/props/PropertySet.h"
#include "resources/cache/HandleMetaOps.h"
#include "scene/Agent.h"
#include "scene/DialogTextServices.h"
#include "text/TextAlignmentType.h"

#include <algorithm>

// Off by default, so glyphs of width 0 or less stay out of layout and bounds until a script sets
// this.
bool RenderObject_Text::msbRenderEmptyChars = false;

RenderObject_Text::RenderObject_Text(const Ptr<Scene>& scene) : RenderObjectInterface(scene)
{
    // Vertex layouts are declared once, before any build fills the buffers: positions are three
    // floats and UVs two, each on stream 0 of its own buffer.
    mGlyphPositions.AddVertexComponent(eVertexStreamPosition, 0, 3, eVertexComponentFloat);
    mGlyphUVs.AddVertexComponent(eVertexStreamUV0, 0, 2, eVertexComponentFloat);
    mBackgroundPositions.AddVertexComponent(eVertexStreamPosition, 0, 3, eVertexComponentFloat);
    mBackgroundUVs.AddVertexComponent(eVertexStreamUV0, 0, 2, eVertexComponentFloat);
}

// A refused allocation returns null from this noexcept operator, so the new-expression yields null
// without running the constructor.
void* RenderObject_Text::operator new(size_t bytes) noexcept { return MacHeap::Alloc(int(bytes)); }

void RenderObject_Text::operator delete(void* block) { MacHeap::Free(block); }

RenderObject_Text::~RenderObject_Text()
{
    // The property set's callbacks hold this object as their target. Removing them first means a
    // later change to the agent's properties cannot reach a destroyed text.
    if (mpAgent) {
        if (PropertySet* props = mpAgent->GetRuntimeProperties())
            props->RemoveAllCallbacks(this);
    }
    // Drops this object's count on the controller, which may then go away if nothing else counts
    // it.
    mpPlaybackController = nullptr;
}

// --- setters ----------------------------------------------------------------------------------

void RenderObject_Text::SetFont(Handle<Font> font)
{
    // An unchanged font returns early and leaves mbTextDirty as it was, so repeated property
    // deliveries cost no rebuild.
    if (mhFont.EqualTo(font))
        return;
    mhFont = font;
    mbTextDirty = true;
}

void RenderObject_Text::SetText(String text)
{
    if (mText == text)
        return;
    mText = text;
    // A new string restarts at display page 0. The old page index could lie beyond the new text's
    // pages.
    mCurDisplayPage = 0;
    mbTextDirty = true;
}

namespace {

// Exact component equality: any change in a channel, however small, counts as a new colour and
// marks the text dirty.
bool SameColor(const Color& a, const Color& b) { return a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a; }

}  // namespace

void RenderObject_Text::SetColor(Color color)
{
    if (SameColor(mColor, color))
        return;
    mColor = color;
    mbTextDirty = true;
}

void RenderObject_Text::SetBackgroundColor(Color color)
{
    if (SameColor(mBackgroundColor, color))
        return;
    mBackgroundColor = color;
    mbTextDirty = true;
}

void RenderObject_Text::SetShadowColor(Color color)
{
    if (SameColor(mShadowColor, color))
        return;
    mShadowColor = color;
    mbTextDirty = true;
}

// Scale, offset, reference screen size, playback speed and percent leave mbTextDirty alone, so
// changing them never triggers a glyph rebuild.
void RenderObject_Text::SetScale(float scale) { mScale = scale; }

void RenderObject_Text::SetScaleNonProportional(Vector3 scale) { mScaleNonProportional = scale; }

void RenderObject_Text::SetKerning(float kerning)
{
    if (mKerning == kerning)
        return;
    mKerning = kerning;
    mbTextDirty = true;
}

void RenderObject_Text::SetLeading(float leading)
{
    if (mLeading == leading)
        return;
    mLeading = leading;
    mbTextDirty = true;
}

void RenderObject_Text::SetHorizontalAlignment(TextAlignmentType alignment)
{
    // Horizontal alignment occupies bits 0–2. Example: with mFlags 0x41 (shadow, alignment 1),
    // setting alignment 2 gives (0x41 & ~0x7) | 2 = 0x42, and the shadow bit survives.
    if ((mFlags.mFlags & kAlignHorizontalMask) == alignment.mAlignmentType)
        return;
    mFlags.mFlags = (mFlags.mFlags & ~kAlignHorizontalMask) | alignment.mAlignmentType;
    mbTextDirty = true;
}

void RenderObject_Text::SetVerticalAlignment(TextAlignmentType alignment)
{
    // The value is compared and merged unshifted, so a vertical alignment must already sit within
    // bits 3–5 (mask 0x38) to match.
    if ((mFlags.mFlags & kAlignVerticalMask) == alignment.mAlignmentType)
        return;
    mFlags.mFlags = (mFlags.mFlags & ~kAlignVerticalMask) | alignment.mAlignmentType;
    mbTextDirty = true;
}

void RenderObject_Text::EnableBackground(bool on)
{
    if (mFlags.Test(kBackground) == on)
        return;
    mFlags.Set(kBackground, on);
    mbTextDirty = true;
}

// Confine only toggles its bit and marks nothing dirty.
void RenderObject_Text::EnableConfine(bool on) { mFlags.Set(kConfine, on); }

void RenderObject_Text::SetShadowHeight(float height)
{
    mShadowHeight = height;
    // The height is always stored, but the shadow bit is set only from 0.1 up. For example, 0.05
    // keeps the height with the shadow off.
    mFlags.Set(kShadow, height >= 0.1f);
}

void RenderObject_Text::SetWidth(float width)
{
    // Stored as 100 times the set value. Word wrap turns on only above 10: a set width of 0.05 (5)
    // leaves wrapping off, while 0.5 (50) turns it on.
    mWidth = width * 100.0f;
    mFlags.Set(kWordWrap, mWidth > 10.0f);
    mbTextDirty = true;
}

void RenderObject_Text::SetMinWidth(float width)
{
    mMinWidth = width * 100.0f;
    mbTextDirty = true;
}

void RenderObject_Text::SetMinHeight(float height)
{
    mMinHeight = height * 100.0f;
    mbTextDirty = true;
}

void RenderObject_Text::SetExtrudeX(float extrude)
{
    // Negative values clamp to 0 before the comparison. Setting -3 and then -5 stores 0 once, and
    // the second call does not rebuild.
    extrude = std::max(extrude, 0.0f);
    if (mExtrudeX == extrude)
        return;
    mExtrudeX = extrude;
    mbTextDirty = true;
}

void RenderObject_Text::SetExtrudeY(float extrude)
{
    extrude = std::max(extrude, 0.0f);
    if (mExtrudeY == extrude)
        return;
    mExtrudeY = extrude;
    mbTextDirty = true;
}

void RenderObject_Text::SetOffset(Vector3 offset) { mOffset = offset; }

void RenderObject_Text::SetRefScreenSize(Vector2 size) { mRefScreenSize = size; }

void RenderObject_Text::SetMaxLinesToDisplay(int lines)
{
    // No equality check here: every call marks the text dirty, even with the same count.
    mMaxLinesToDisplay = lines;
    mbTextDirty = true;
}

void RenderObject_Text::SetPlaybackSpeed(float speed) { mPlaybackSpeed = speed; }

void RenderObject_Text::SetPercentToDisplay(float percent) { mPercentToDisplay = percent; }

void RenderObject_Text::SetWorldSpaceZ(bool on) { mbWorldSpaceZ = on; }

void RenderObject_Text::SetPlaybackController(const Ptr<PlaybackController>& controller)
{
    mpPlaybackController = controller;  // counts the new one before releasing the old
}

void RenderObject_Text::SetCurDisplayPage(int page)
{
    // mPageStarts holds each page's first character and then the length, so N pages take N+1
    // entries and the highest page is size-2. With {0, 40, 75}, pages 0 and 1 are accepted and 2
    // is refused. Before any ComputePages, every page is refused.
    if (page != mCurDisplayPage && page >= 0 && page <= mPageStarts.mSize - 2) {
        mCurDisplayPage = page;
        mbTextDirty = true;
    }
}

void RenderObject_Text::SetDialogFile(HandleBase dialogFile)
{
    if (mhDialogFile.EqualTo(dialogFile))
        return;
    mhDialogFile = dialogFile;
    mbTextDirty = true;
}

void RenderObject_Text::SetDialogTextResource(String name)
{
    if (mDialogTextResource == name)
        return;
    mDialogTextResource = name;
    mbTextDirty = true;
}

void RenderObject_Text::SetDlgFile(HandleBase dlgFile)
{
    if (mhDlgFile.EqualTo(dlgFile))
        return;
    mhDlgFile = dlgFile;
    mbTextDirty = true;
}

void RenderObject_Text::SetDlgNodeName(String name)
{
    if (mDlgNodeName == name)
        return;
    mDlgNodeName = name;
    mbTextDirty = true;
}

// --- text sources ------------------------------------------------------------------------------

void RenderObject_Text::UpdateTextFromSources()
{
    // A dialog resource that loads ends the search, even without the named text.
    if (mhDialogFile.mpHandleObjectInfo &&
        DialogTextServices::Get().GetDialogText(mhDialogFile, mDialogTextResource, mText))
        return;
    // Reached only when the classic source did not settle the text. The dialog graph needs both a
    // loaded file and a node name, and otherwise mText keeps the "Text String" value.
    if (mhDlgFile.HasObject() && !mDlgNodeName.empty())
        DlgTextServices::Get().GetDlgNodeText(mhDlgFile, mDlgNodeName, mText);
}

// --- agent binding -----------------------------------------------------------------------------

namespace {

template <class A>
void Bind(PropertySet* props, const char* key, RenderObject_Text* text, void (RenderObject_Text::*handler)(A))
{
    // The handler's parameter type A picks the Method1 instantiation. The callback is keyed by the
    // Symbol of the key name, with this object as its target.
    props->AddCallback(Symbol(key), new Method1<RenderObject_Text, A>(text, handler));
}

// The dialog files' keys hold handles of classes above the text objects, which know them by the
// hashes of their names: a value of that class arrives as the handle it is; any other is reported
// and ignored.
const char* const kDialogHandleClasses[] = {"Handle<DialogResource>", "Handle<Dlg>"};

// kClass indexes kDialogHandleClasses: 0 is the classic dialog resource and 1 is the dialog graph.
template <int kClass>
class DialogHandleMethod final : public Method1<RenderObject_Text, HandleBase> {
public:
    using Method1::Method1;
    using Method1::Call;

    void Call(void* pArg, const MetaClassDescription* pArgDesc) const override
    {
        // The hash is computed once per instantiation, on the first call, and reused after that.
        static const uint64_t sHash = Symbol(kDialogHandleClasses[kClass]).mCrc64;
        // A null argument returns without a report.
        if (!pArg)
            return;
        if (pArgDesc && pArgDesc->MatchesHash(sHash))
            Method1::Call(*static_cast<HandleBase*>(pArg));
        else
            ReportIgnoredArgument(pArgDesc, kDialogHandleClasses[kClass]);
    }
};
// The derived class only overrides Call and adds no fields, so it keeps the base's size.
static_assert(sizeof(DialogHandleMethod<0>) == sizeof(Method1<RenderObject_Text, HandleBase>),
              "allocated in the cells of its base");

template <int kClass>
void BindDialogHandle(PropertySet* props, const char* key, RenderObject_Text* text,
                      void (RenderObject_Text::*handler)(HandleBase))
{
    props->AddCallback(Symbol(key), new DialogHandleMethod<kClass>(text, handler));
}

}  // namespace

void RenderObject_Text::SetAgent(const Ptr<Agent>& agent)
{
    // The agent is stored even when it has no property set, in which case no callbacks are
    // registered.
    mpAgent = agent;
    PropertySet* props = agent ? agent->GetRuntimeProperties() : nullptr;
    if (!props)
        return;
    using T = RenderObject_Text;
    Bind(props, "Text Color", this, &T::SetColor);
    Bind(props, "Text Font", this, &T::SetFont);
    Bind(props, "Text Scale", this, &T::SetScale);
    Bind(props, "Non-Proportional Text Scale", this, &T::SetScaleNonProportional);
    Bind(props, "Text Kerning", this, &T::SetKerning);
    Bind(props, "Text Leading", this, &T::SetLeading);
    Bind(props, "Text String", this, &T::SetText);
    Bind(props, "Text Alignment Horizontal", this, &T::SetHorizontalAlignment);
    Bind(props, "Text Alignment Vertical", this, &T::SetVerticalAlignment);
    Bind(props, "Text Background", this, &T::EnableBackground);
    Bind(props, "Text Background Color", this, &T::SetBackgroundColor);
    Bind(props, "Text Shadow Color", this, &T::SetShadowColor);
    Bind(props, "Text Shadow Height", this, &T::SetShadowHeight);
    Bind(props, "Text Width", this, &T::SetWidth);
    Bind(props, "Text Min Width", this, &T::SetMinWidth);
    Bind(props, "Text Min Height", this, &T::SetMinHeight);
    Bind(props, "Text Extrude X", this, &T::SetExtrudeX);
    Bind(props, "Text Extrude Y", this, &T::SetExtrudeY);
    Bind(props, "Text Offset", this, &T::SetOffset);
    Bind(props, "Text Confine", this, &T::EnableConfine);
    Bind(props, "Text Reference Screen Size", this, &T::SetRefScreenSize);
    Bind(props, "Text Max Lines To Display", this, &T::SetMaxLinesToDisplay);
    Bind(props, "Text Playback Speed", this, &T::SetPlaybackSpeed);
    Bind(props, "Text Percent To Display", this, &T::SetPercentToDisplay);
    // Goes through SetRenderLayerValue so the key binds to a member of this class that forwards to
    // the base operation.
    Bind(props, "Text Render Layer", this, &T::SetRenderLayerValue);
    // These keys use the checked method, so a value of another class is reported instead of being
    // read as a handle.
    BindDialogHandle<0>(props, "Text Dialog File", this, &T::SetDialogFile);
    Bind(props, "Text Dialog Text Resource", this, &T::SetDialogTextResource);
    BindDialogHandle<1>(props, "Text Dialog 2.0 File", this, &T::SetDlgFile);
    Bind(props, "Text Dialog 2.0 Node Name", this, &T::SetDlgNodeName);
    Bind(props, "Text World Space Z", this, &T::SetWorldSpaceZ);
    // Runs only after every key is registered, so each handler receives the agent's current value
    // and the object starts with the agent's settings.
    props->CallAllCallbacks(this);
}

// --- class description -------------------------------------------------------------------------

void RenderObject_Text::InternalGetMetaClassDescription(MetaClassDescription* pDesc)
{
    // A static array: the member descriptions stay valid after this call. Only these ten fields
    // are described.
    static MetaMemberDescription m[10];
    ZQ_META_MEMBER(pDesc, m[0], RenderObject_Text, mFlags, 0);
    ZQ_META_MEMBER(pDesc, m[1], RenderObject_Text, mpAgent, 0);
    ZQ_META_MEMBER(pDesc, m[2], RenderObject_Text, mhFont, 0);
    ZQ_META_MEMBER(pDesc, m[3], RenderObject_Text, mbDraw, 0);
    ZQ_META_MEMBER(pDesc, m[4], RenderObject_Text, mText, 0);
    ZQ_META_MEMBER(pDesc, m[5], RenderObject_Text, mScale, 0);
    ZQ_META_MEMBER(pDesc, m[6], RenderObject_Text, mScaleNonProportional, 0);
    ZQ_META_MEMBER(pDesc, m[7], RenderObject_Text, mColor, 0);
    ZQ_META_MEMBER(pDesc, m[8], RenderObject_Text, mShadowColor, 0);
    ZQ_META_MEMBER(pDesc, m[9], RenderObject_Text, mbWorldSpaceZ, 0);
}
