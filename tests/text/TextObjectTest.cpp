// The text object's construction values, setters with their compare and dirty rules, the thirty
// property keys reaching their setters, the dialog text sources and destruction.

#include "core/CoreValueTypesMeta.h"
#include "meta/description/MetaMemberDescription.h"
#include "resources/cache/HandleMetaOps.h"
#include "scene/DialogTextServices.h"
#include "scene/SceneTestHelpers.h"
#include "support/ServiceScope.h"
#include "text/RenderObject_Text.h"
#include "text/TextAlignmentType.h"

#include <memory>
#include <vector>

using zqtest::SceneTest;

namespace {

// The resources the dialog keys name, whose classes lie above the text objects: they know them by
// the names of their handle classes.
struct DialogResourceStandIn {};
struct DlgStandIn {};

}  // namespace

// Registers DialogResourceStandIn under the class name "DialogResource", so its handles report
// "Handle<DialogResource>", the class the dialog-file key accepts in the last test.
ZQ_META_CLASS_NAME_AS(DialogResourceStandIn, "DialogResource");
// Likewise gives DlgStandIn the name "Dlg", the class the "Text Dialog 2.0 File" key accepts.
ZQ_META_CLASS_NAME_AS(DlgStandIn, "Dlg");

class TextObjectTest : public SceneTest {
protected:
    // Each text has no scene and is owned by the caller, so it is destroyed at the end of the test
    // that made it.
    std::unique_ptr<RenderObject_Text> NewText() { return std::make_unique<RenderObject_Text>(Ptr<Scene>()); }
};

TEST_F(TextObjectTest, ConstructionValues)
{
    const auto text = NewText();
    // A new object with an empty string is not dirty; only a setter or a bound key marks it.
    EXPECT_FALSE(text->mbTextDirty);
    EXPECT_EQ(text->mFlags.mFlags, 0);
    EXPECT_TRUE(text->mbDraw);
    EXPECT_EQ(text->mScale, 1.0f);
    EXPECT_EQ(text->mScaleNonProportional, Vector3(1, 1, 1));
    EXPECT_EQ(text->mKerning, 1.0f);
    EXPECT_EQ(text->mLeading, 1.0f);
    EXPECT_EQ(text->mColor, Color::White);
    EXPECT_EQ(text->mShadowHeight, 2.0f);
    EXPECT_EQ(text->mMinWidth, 0.0f);
    EXPECT_EQ(text->mExtrudeX, 20.0f);
    EXPECT_EQ(text->mExtrudeY, 20.0f);
    EXPECT_EQ(text->mPercentToDisplay, 1.0f);
    EXPECT_EQ(text->mBackgroundColor, Color(0.5f, 0, 0, 1));
    EXPECT_EQ(text->mShadowColor, Color::Black);
    EXPECT_EQ(text->mMaxLinesToDisplay, 2);
    EXPECT_EQ(text->mRefScreenSize.x, 800.0f);
    EXPECT_EQ(text->mRefScreenSize.y, 450.0f);
    EXPECT_EQ(text->mPlaybackSpeed, 0.0f);
    EXPECT_FALSE(text->mbWorldSpaceZ);
    // Glyph positions carry three components per vertex and UVs two, the layout the geometry
    // read-back in this suite relies on.
    EXPECT_EQ(text->mGlyphPositions.GetComponent(eVertexStreamPosition).mCount, 3u);
    EXPECT_EQ(text->mGlyphUVs.GetComponent(eVertexStreamUV0).mCount, 2u);
    EXPECT_EQ(text->mBackgroundPositions.GetComponent(eVertexStreamPosition).mType, int(eVertexComponentFloat));
    EXPECT_EQ(text->mBackgroundUVs.GetComponent(eVertexStreamUV0).mCount, 2u);

    // The description: ten members, none flagged; reflection cannot make a text.
    const MetaClassDescription* desc = MetaClassDescription_Typed<RenderObject_Text>::GetMetaClassDescription();
    // Members are walked in their linked order, so the comparison below also checks that order.
    std::vector<std::string> names;
    for (const MetaMemberDescription* m = desc->mpFirstMember; m; m = m->mpNextMember)
        names.push_back(m->mMemberName);
    EXPECT_EQ(names, (std::vector<std::string>{"mFlags", "mpAgent", "mhFont", "mbDraw", "mText", "mScale",
                                               "mScaleNonProportional", "mColor", "mShadowColor", "mbWorldSpaceZ"}));
    EXPECT_EQ(desc->New(), nullptr);
}

// Each setter: whether it marks the text dirty, first with a new value, then with the same again.
TEST_F(TextObjectTest, SettersCompareAndMarkDirty)
{
    using Step = void (*)(RenderObject_Text&);
    // dirtyFirst is the flag after one call on a new object; dirtyAgain is the flag after clearing
    // it and repeating the same call with the same value.
    struct Case {
        const char* name;
        Step step;
        bool dirtyFirst, dirtyAgain;
    };
    const Case kCases[] = {
        {"SetText", [](RenderObject_Text& t) { t.SetText("hello"); }, true, false},
        {"SetColor", [](RenderObject_Text& t) { t.SetColor(Color::Red); }, true, false},
        {"SetBackgroundColor", [](RenderObject_Text& t) { t.SetBackgroundColor(Color::Blue); }, true, false},
        {"SetShadowColor", [](RenderObject_Text& t) { t.SetShadowColor(Color::Green); }, true, false},
        {"SetKerning", [](RenderObject_Text& t) { t.SetKerning(1.5f); }, true, false},
        {"SetLeading", [](RenderObject_Text& t) { t.SetLeading(0.5f); }, true, false},
        {"SetHorizontalAlignment", [](RenderObject_Text& t) { t.SetHorizontalAlignment(TextAlignmentType(2)); }, true,
         false},
        {"SetVerticalAlignment", [](RenderObject_Text& t) { t.SetVerticalAlignment(TextAlignmentType(32)); }, true,
         false},
        {"EnableBackground", [](RenderObject_Text& t) { t.EnableBackground(true); }, true, false},
        {"SetExtrudeX", [](RenderObject_Text& t) { t.SetExtrudeX(3.0f); }, true, false},
        {"SetExtrudeY", [](RenderObject_Text& t) { t.SetExtrudeY(3.0f); }, true, false},
        {"SetDialogTextResource", [](RenderObject_Text& t) { t.SetDialogTextResource("line"); }, true, false},
        {"SetDlgNodeName", [](RenderObject_Text& t) { t.SetDlgNodeName("node"); }, true, false},
        // These store without comparing and always mark the text.
        {"SetWidth", [](RenderObject_Text& t) { t.SetWidth(2.0f); }, true, true},
        {"SetMinWidth", [](RenderObject_Text& t) { t.SetMinWidth(2.0f); }, true, true},
        {"SetMinHeight", [](RenderObject_Text& t) { t.SetMinHeight(2.0f); }, true, true},
        {"SetMaxLinesToDisplay", [](RenderObject_Text& t) { t.SetMaxLinesToDisplay(3); }, true, true},
        // These never rebuild the text.
        {"SetShadowHeight", [](RenderObject_Text& t) { t.SetShadowHeight(0.5f); }, false, false},
        {"SetScale", [](RenderObject_Text& t) { t.SetScale(2.0f); }, false, false},
        {"SetScaleNonProportional", [](RenderObject_Text& t) { t.SetScaleNonProportional(Vector3(2, 1, 1)); }, false,
         false},
        {"EnableConfine", [](RenderObject_Text& t) { t.EnableConfine(true); }, false, false},
        {"SetOffset", [](RenderObject_Text& t) { t.SetOffset(Vector3(1, 2, 3)); }, false, false},
        {"SetRefScreenSize", [](RenderObject_Text& t) { t.SetRefScreenSize(Vector2(640, 480)); }, false, false},
        {"SetPlaybackSpeed", [](RenderObject_Text& t) { t.SetPlaybackSpeed(2.0f); }, false, false},
        {"SetPercentToDisplay", [](RenderObject_Text& t) { t.SetPercentToDisplay(0.5f); }, false, false},
        {"SetWorldSpaceZ", [](RenderObject_Text& t) { t.SetWorldSpaceZ(true); }, false, false},
    };
    for (const Case& c : kCases) {
        // A new object for each case, so a value left by an earlier setter cannot make a later
        // first call compare equal.
        const auto text = NewText();
        c.step(*text);
        EXPECT_EQ(text->mbTextDirty, c.dirtyFirst) << c.name;
        // Clearing the flag between the calls means the second check sees only what the repeated
        // call did.
        text->mbTextDirty = false;
        c.step(*text);
        EXPECT_EQ(text->mbTextDirty, c.dirtyAgain) << c.name << " again";
    }
}

// Thresholds and bit rules of the flag word.
TEST_F(TextObjectTest, FlagRules)
{
    const auto text = NewText();
    // Widths are stored times 100: 0.1 becomes 10. At 0.1 word wrap stays off and at 0.11 it turns
    // on, so the threshold lies between the two.
    text->SetWidth(0.1f);
    EXPECT_EQ(text->mWidth, 10.0f);
    EXPECT_FALSE(text->mFlags.Test(RenderObject_Text::kWordWrap));
    text->SetWidth(0.11f);
    EXPECT_TRUE(text->mFlags.Test(RenderObject_Text::kWordWrap));
    // The shadow flag follows the height: 0.1 turns it on, 0.09 turns it off.
    text->SetShadowHeight(0.1f);
    EXPECT_TRUE(text->mFlags.Test(RenderObject_Text::kShadow));
    text->SetShadowHeight(0.09f);
    EXPECT_FALSE(text->mFlags.Test(RenderObject_Text::kShadow));
    // A negative extrude is stored as 0 rather than kept.
    text->SetExtrudeX(-5.0f);
    EXPECT_EQ(text->mExtrudeX, 0.0f);
    // The minimum height is scaled by 100 like the width: 1.5 becomes 150.
    text->SetMinHeight(1.5f);
    EXPECT_EQ(text->mMinHeight, 150.0f);

    // Alignments replace their own bits; "Top" on the horizontal axis lands in bit 3 and, never
    // equal to the horizontal bits, marks the text every time.
    text->SetHorizontalAlignment(TextAlignmentType(4));
    text->SetVerticalAlignment(TextAlignmentType(16));
    // The mask 0x3F covers the six alignment bits, 1 through 32; here Right Justified (4) and
    // Middle (16).
    EXPECT_EQ(text->mFlags.mFlags & 0x3F, 4 | 16);
    text->SetHorizontalAlignment(TextAlignmentType(8));
    text->mbTextDirty = false;
    text->SetHorizontalAlignment(TextAlignmentType(8));
    EXPECT_TRUE(text->mbTextDirty);
    // The horizontal setter cleared bit 4 and set 8 while leaving the vertical 16 alone.
    EXPECT_EQ(text->mFlags.mFlags & 0x3F, 8 | 16);

    // The same string keeps the page; another string goes back to page 0.
    text->SetText("one");
    // Page starts 0, 2 and 3 describe two pages, which makes page 1 a valid choice.
    text->mPageStarts.Push_Back(0);
    text->mPageStarts.Push_Back(2);
    text->mPageStarts.Push_Back(3);
    text->SetCurDisplayPage(1);
    EXPECT_EQ(text->mCurDisplayPage, 1);
    text->SetText("one");
    EXPECT_EQ(text->mCurDisplayPage, 1);
    text->SetText("two");
    EXPECT_EQ(text->mCurDisplayPage, 0);
    // Pages beyond the computed ones are ignored.
    text->mbTextDirty = false;
    // -1 is below the range and 2 is one past the last page, so both are ignored; 0 is already the
    // current page. None of them marks the text dirty.
    for (int page : {-1, 2, 0})
        text->SetCurDisplayPage(page);
    EXPECT_EQ(text->mCurDisplayPage, 0);
    EXPECT_FALSE(text->mbTextDirty);
}

// Every key reaches its setter, at binding and on a later change; a set without keys leaves the
// construction values; destruction removes the callbacks.
TEST_F(TextObjectTest, AgentKeysReachTheirSetters)
{
    Scene* scene = NewScene("room");
    // An agent whose set has no text keys: binding to it leaves every construction value, and the
    // inner scope destroys the text while the agent still exists.
    Agent* bare = NewAgent("bare", scene);
    {
        RenderObject_Text text{Ptr<Scene>(scene)};
        text.SetAgent(Ptr<Agent>(bare));
        EXPECT_FALSE(text.mFlags.Test(RenderObject_Text::kWordWrap));
        EXPECT_EQ(text.mFlags.mFlags, 0);
        EXPECT_EQ(text.mText, String());
        EXPECT_FALSE(text.mbTextDirty);
    }

    Agent* agent = NewAgent("sign", scene);
    // Every key is set before the text is made, so SetAgent reads all of them at binding rather
    // than through later change callbacks.
    PropertySet& set = SceneSet(agent);
    set.SetKeyValue(Symbol("Text Color"), Color::Red);
    set.SetKeyValue(Symbol("Text Font"), Handle<Font>());
    set.SetKeyValue(Symbol("Text Scale"), 2.0f);
    set.SetKeyValue(Symbol("Non-Proportional Text Scale"), Vector3(1, 2, 3));
    set.SetKeyValue(Symbol("Text Kerning"), 1.25f);
    set.SetKeyValue(Symbol("Text Leading"), 0.75f);
    set.SetKeyValue(Symbol("Text String"), String("Hello"));
    set.SetKeyValue(Symbol("Text Alignment Horizontal"), TextAlignmentType(2));
    set.SetKeyValue(Symbol("Text Alignment Vertical"), TextAlignmentType(32));
    set.SetKeyValue(Symbol("Text Background"), true);
    set.SetKeyValue(Symbol("Text Background Color"), Color::Blue);
    set.SetKeyValue(Symbol("Text Shadow Color"), Color::Green);
    // 0.05 is below the shadow threshold, so kShadow stays off even though the height is stored.
    set.SetKeyValue(Symbol("Text Shadow Height"), 0.05f);
    // Scaled by 100 to 300, which is past the wrap threshold, so word wrap is on; the minimum
    // width and height become 100 and 50.
    set.SetKeyValue(Symbol("Text Width"), 3.0f);
    set.SetKeyValue(Symbol("Text Min Width"), 1.0f);
    set.SetKeyValue(Symbol("Text Min Height"), 0.5f);
    set.SetKeyValue(Symbol("Text Extrude X"), 4.0f);
    // -1 is stored as 0, as SetExtrudeX does for negatives.
    set.SetKeyValue(Symbol("Text Extrude Y"), -1.0f);
    set.SetKeyValue(Symbol("Text Offset"), Vector3(0, 1, 0));
    set.SetKeyValue(Symbol("Text Confine"), true);
    set.SetKeyValue(Symbol("Text Reference Screen Size"), Vector2(1024, 768));
    set.SetKeyValue(Symbol("Text Max Lines To Display"), 5);
    set.SetKeyValue(Symbol("Text Playback Speed"), 1.5f);
    set.SetKeyValue(Symbol("Text Percent To Display"), 0.25f);
    set.SetKeyValue(Symbol("Text Render Layer"), 7);
    set.SetKeyValue(Symbol("Text Dialog Text Resource"), String("greeting"));
    set.SetKeyValue(Symbol("Text Dialog 2.0 Node Name"), String("start"));
    set.SetKeyValue(Symbol("Text World Space Z"), true);

    auto text = std::make_unique<RenderObject_Text>(Ptr<Scene>(scene));
    text->SetAgent(Ptr<Agent>(agent));
    EXPECT_EQ(text->mColor, Color::Red);
    EXPECT_EQ(text->mScale, 2.0f);
    EXPECT_EQ(text->mScaleNonProportional, Vector3(1, 2, 3));
    EXPECT_EQ(text->mKerning, 1.25f);
    EXPECT_EQ(text->mLeading, 0.75f);
    EXPECT_EQ(text->mText, String("Hello"));
    EXPECT_EQ(text->mFlags.mFlags & 0x3F, 2 | 32);
    EXPECT_TRUE(text->mFlags.Test(RenderObject_Text::kBackground));
    EXPECT_EQ(text->mBackgroundColor, Color::Blue);
    EXPECT_EQ(text->mShadowColor, Color::Green);
    EXPECT_EQ(text->mShadowHeight, 0.05f);
    EXPECT_FALSE(text->mFlags.Test(RenderObject_Text::kShadow));
    EXPECT_EQ(text->mWidth, 300.0f);
    EXPECT_TRUE(text->mFlags.Test(RenderObject_Text::kWordWrap));
    EXPECT_EQ(text->mMinWidth, 100.0f);
    EXPECT_EQ(text->mMinHeight, 50.0f);
    EXPECT_EQ(text->mExtrudeX, 4.0f);
    EXPECT_EQ(text->mExtrudeY, 0.0f);
    EXPECT_EQ(text->mOffset, Vector3(0, 1, 0));
    EXPECT_TRUE(text->mFlags.Test(RenderObject_Text::kConfine));
    EXPECT_EQ(text->mRefScreenSize.x, 1024.0f);
    EXPECT_EQ(text->mMaxLinesToDisplay, 5);
    EXPECT_EQ(text->mPlaybackSpeed, 1.5f);
    EXPECT_EQ(text->mPercentToDisplay, 0.25f);
    EXPECT_EQ(text->GetRenderLayer(), 7);
    EXPECT_EQ(text->mDialogTextResource, String("greeting"));
    EXPECT_EQ(text->mDlgNodeName, String("start"));
    EXPECT_TRUE(text->mbWorldSpaceZ);
    // Dirty after binding because several of the bound setters mark the text.
    EXPECT_TRUE(text->mbTextDirty);

    // A later change arrives through the callback.
    set.SetKeyValue(Symbol("Text String"), String("Bye"));
    // The new string reaches the text once the pending property changes are processed.
    PropertySet::UpdatePropertyChanges();
    EXPECT_EQ(text->mText, String("Bye"));

    // Gone: the set no longer calls it.
    text.reset();
    // The change is processed after the text is destroyed, which exercises the removal of its
    // callbacks.
    set.SetKeyValue(Symbol("Text String"), String("Again"));
    PropertySet::UpdatePropertyChanges();
}

namespace {

// Dialog sources that answer from fixed strings and count what they were asked.
// Answers for both dialog systems.
class FixedSources : public DialogTextServices, public DlgTextServices {
public:
    // Counts each call. When mbDialogLoads is false it fails without touching the text; otherwise
    // it succeeds for any name but writes text only for "known".
    bool GetDialogText(const HandleBase&, const String& name, String& text) override
    {
        ++mDialogAsks;
        if (!mbDialogLoads)
            return false;
        if (name == String("known"))
            text = "from the dialog";
        return true;
    }
    // Always succeeds with the same string and counts each call, so mDlgAsks shows whether the
    // graph was consulted.
    bool GetDlgNodeText(const HandleBase&, const String&, String& text) override
    {
        ++mDlgAsks;
        text = "from the graph";
        return true;
    }
    bool mbDialogLoads = true;
    int mDialogAsks = 0, mDlgAsks = 0;
};

}  // namespace

// The dialog resource wins whenever it loads, even without the named text; the graph answers
// only with an object and a node name; absent sources find nothing.
TEST_F(TextObjectTest, TextSourcesInOrder)
{
    // A cached object under "graph.prop" gives the graph handle a loaded object, which the graph
    // source needs before it answers.
    PropertySet* object = new PropertySet();
    HandleBase withObject(mpCache->AddCachedObject<PropertySet>("graph.prop", object));
    HandleBase dialog(mpCache->AddCachedObject<PropertySet>("dialog.prop", new PropertySet()));

    // With no services installed, updating from sources leaves the typed string.
    const auto text = NewText();
    text->SetText("typed");
    text->UpdateTextFromSources();
    EXPECT_EQ(text->mText, String("typed"));

    FixedSources sources;
    // Both scopes install the same object for the length of the test, one for each dialog system.
    zqtest::ServiceScope<DialogTextServices> dialogs(&sources);
    zqtest::ServiceScope<DlgTextServices> dlgs(&sources);
    text->SetDlgFile(withObject);
    text->SetDlgNodeName("start");
    text->SetDialogFile(dialog);
    // The dialog loads but has no "missing" text: the typed string stays, and the graph is never
    // asked because a loading dialog wins.
    text->SetDialogTextResource("missing");
    text->UpdateTextFromSources();
    EXPECT_EQ(text->mText, String("typed"));
    EXPECT_EQ(sources.mDlgAsks, 0);
    text->SetDialogTextResource("known");
    text->UpdateTextFromSources();
    EXPECT_EQ(text->mText, String("from the dialog"));

    // Once the dialog fails to load, the graph answers instead.
    sources.mbDialogLoads = false;
    text->UpdateTextFromSources();
    EXPECT_EQ(text->mText, String("from the graph"));

    text->SetText("typed");
    // Without a node name the graph is not used and the dialog still fails, so the reset string
    // survives.
    text->SetDlgNodeName("");
    text->UpdateTextFromSources();
    EXPECT_EQ(text->mText, String("typed"));
}

// The dialog files' keys take handles of their own classes only: a classic dialog resource's and a
// dialog graph's arrive as their handles, any other handle is reported and ignored.
TEST_F(TextObjectTest, DialogFileKeysTakeTheirHandleClasses)
{
    Scene* scene = NewScene("room");
    Agent* agent = NewAgent("sign", scene);
    PropertySet& set = SceneSet(agent);
    // Each key gets a handle of the class it accepts, and binding takes both names.
    set.SetKeyValue(Symbol("Text Dialog File"), Handle<DialogResourceStandIn>(String("demo.dlg")));
    set.SetKeyValue(Symbol("Text Dialog 2.0 File"), Handle<DlgStandIn>(String("intro.dlog")));
    RenderObject_Text text{Ptr<Scene>(scene)};
    text.SetAgent(Ptr<Agent>(agent));
    EXPECT_EQ(text.mhDialogFile.GetObjectName(), String("demo.dlg"));
    EXPECT_EQ(text.mhDlgFile.GetObjectName(), String("intro.dlog"));
    // Clears the captured output, so Lines() at the end holds only the messages from the rejected
    // values.
    Clear();
    // A Font handle on the dialog key and a DialogResource handle on the graph key are each the
    // wrong class for their key.
    set.SetKeyValue(Symbol("Text Dialog File"), Handle<Font>(String("sans.font")));
    set.SetKeyValue(Symbol("Text Dialog 2.0 File"), Handle<DialogResourceStandIn>(String("other.dlg")));
    PropertySet::UpdatePropertyChanges();
    // Both rejected values leave the handles taken at binding.
    EXPECT_EQ(text.mhDialogFile.GetObjectName(), String("demo.dlg"));
    EXPECT_EQ(text.mhDlgFile.GetObjectName(), String("intro.dlog"));
    // One line for each rejected value, in the order the changes were processed, naming the class
    // given and the class expected.
    EXPECT_EQ(Lines(),
              (std::vector<std::string>{
                  "Callback: a value of class \"Handle<Font>\" where \"Handle<DialogResource>\" belongs is ignored.",
                  "Callback: a value of class \"Handle<DialogResource>\" where \"Handle<Dlg>\" belongs is ignored."}));
}
