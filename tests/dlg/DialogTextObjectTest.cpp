// Text objects that name a classic dialog resource ("Text Dialog File") and one of its texts ("Text
// Dialog Text Resource"): the text shows without its comments and acting commands; a resource that
// loads ends the search even without that text; one that cannot be had lets the dialog graph
// answer.

#include "DlgTestHelpers.h"

#include "scene/DialogTextServices.h"
#include "text/RenderObject_Text.h"

#include <memory>

namespace {

using dlgtest::DlgTest;

// The dialog graphs' answer: the node's name.
class FakeGraphs : public DlgTextServices {
public:
    bool GetDlgNodeText(const HandleBase&, const String& nodeName, String& text) override
    {
        text = "graph " + nodeName;
        return true;
    }
};

class DialogTextObject : public DlgTest {
protected:
    void SetUp() override
    {
        DlgTest::SetUp();
        mMemory->AddFile("full.dlg", Fixture("full.dlg"));
        // A loaded graph for the fallback: any object the cache holds under the name will do.
        mMemory->Cache().AddCachedObject<PropertySet>("talk.dlog", new PropertySet());
    }

    String Shown(const char* file, const char* name)
    {
        auto text = std::make_unique<RenderObject_Text>(Ptr<Scene>());
        text->SetText(String("unchanged"));
        text->SetDialogFile(Handle<DialogResource>(String(file)));
        text->SetDialogTextResource(String(name));
        text->SetDlgFile(Handle<PropertySet>(String("talk.dlog")));
        text->SetDlgNodeName(String("intro"));
        text->UpdateTextFromSources();
        return text->mText;
    }

    FakeGraphs mGraphs;
    zqtest::ServiceScope<DlgTextServices> mGraphScope{&mGraphs};
};

TEST_F(DialogTextObject, ShowsTheNamedTextOfALoadableResource)
{
    const struct {
        const char* file;
        const char* name;
        const char* shown;
    } cases[] = {
        // "[smiles] Over there.\rLook! {look at MAX}" without its comment and command
        {"full.dlg", "SIGN", "Over there.\rLook!"},
        {"full.dlg", "Notice", "Ten letter"},
        // Loaded, but no such text: the text stays and the graph is not asked.
        {"full.dlg", "missing", "unchanged"},
        // No such resource, or one that fails to load: the graph answers.
        {"absent.dlg", "sign", "graph intro"},
        {"broken.dlg", "sign", "graph intro"},
    };
    mMemory->AddFile("broken.dlg", Fixture("negative_count.dlg"));
    for (const auto& c : cases)
        EXPECT_EQ(Shown(c.file, c.name), String(c.shown)) << c.file << " " << c.name;
}

TEST_F(DialogTextObject, TheInstalledAnswerAsksOnlyDialogResources)
{
    String text("kept");
    EXPECT_FALSE(DialogTextServices::Get().GetDialogText(HandleBase(), String("sign"), text));
    EXPECT_FALSE(
        DialogTextServices::Get().GetDialogText(Handle<PropertySet>(String("talk.dlog")), String("sign"), text));
    EXPECT_TRUE(
        DialogTextServices::Get().GetDialogText(Handle<DialogResource>(String("full.dlg")), String("sign"), text));
    EXPECT_EQ(text, String("Over there.\rLook!"));
}

}  // namespace
