// The Text script functions on a caption agent with a text module, in the GL test context (the font
// dejavu16.font of tools/fixtures/make_font_fixtures.py loads its page textures on the device):
// the keys written into the agent's own set and read back through its parents, widths measured as
// tools/fixtures/text_layout_model.py lays a line out (the advances of its glyphs, from the
// generator's glyph table), display lines and pages, and the reveal controller the functions make.

#include "scene/SceneTestHelpers.h"

#include "core/math/Color.h"
#include "effects/ZqEffectsManager.h"
#include "playback/PlaybackController.h"
#include "render/GLDeviceTestHelpers.h"
#include "render_resources/Font.h"
#include "scene/modules/AgentModules.h"
#include "support/MemoryFileSysScope.h"
#include "support/gl/GLTestContext.h"
#include "text/RenderObject_Text.h"

#include <fstream>
#include <map>
#include <optional>
#include <sstream>

namespace {

// The advance of each character of the font, from the generator's table ("code page left right
// top bottom width height").
std::map<int, float> GlyphWidths(const char* table)
{
    std::map<int, float> widths;
    std::ifstream in(std::string(ZQ_TEST_DATA_DIR) + "/font/" + table);
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#')
            continue;
        std::istringstream fields(line);
        int code, page, left, right, top, bottom, width;
        if (fields >> code >> page >> left >> right >> top >> bottom >> width)
            widths[code] = float(width);
    }
    return widths;
}

class GLTextFunctions : public zqtest::SceneTest {
public:
    static void SetUpTestSuite() { zqtest::GLDeviceScope::PrepareSuite(); }

    void SetUp() override
    {
        SceneTest::SetUp();
        ASSERT_NE(zqtest::GLTestContext::Window(), nullptr) << "no OpenGL context";
        mDevice.emplace(zqtest::GLTestContext::kWidth, zqtest::GLTestContext::kHeight);
        AddFile("dejavu16.font", zqtest::MemoryFileSysScope::ReadFixture("font/dejavu16.font"));
        mTextModule = NewSet("module_text.prop");
        InitializeAgentModules();
        mpScene = NewScene("street.scene");
        mpCaption = NewAgent("Caption", mpScene, {mTextModule});
        NewAgent("Bare", mpScene);
        Agent::SetupNewAgents();
        mpText = GetAgentModule<RenderObject_Text>(*mpCaption);
        ASSERT_NE(mpText, nullptr);
    }
    void TearDown() override
    {
        RenderObject_Text::msbRenderEmptyChars = false;
        mpText = nullptr;
        SceneTest::TearDown();
        PlaybackController::GarbageCollect();
        ZqEffectsManager::ZqReleaseEffectsSystem();
        mDevice.reset();
        ShutdownAgentModules();
    }
    std::string Lua(const std::string& code) { return zqtest::RunLua(State(), code.c_str()); }
    // The text object follows the keys when the frame delivers the changes.
    std::string Delivered(const std::string& code)
    {
        const std::string result = Lua(code);
        PropertySet::UpdatePropertyChanges();
        return result;
    }
    PropertySet& Own() { return *mpCaption->GetRuntimeProperties(); }

    std::optional<zqtest::GLDeviceScope> mDevice;
    Handle<PropertySet> mTextModule;
    Scene* mpScene = nullptr;
    Agent* mpCaption = nullptr;
    RenderObject_Text* mpText = nullptr;
};

TEST_F(GLTextFunctions, KeysWrittenIntoTheAgentsOwnSet)
{
    const struct {
        const char* code;
        const char* key;
        std::string value;  // as the getter or the test reads it back
    } rows[] = {
        {"TextSet('Caption', 'First light')", "Text String", "First light"},
        {"TextSetColor('Caption', {r = 1, g = 0.5, b = 0, a = 1})", "Text Color", "1 0.5 0 1"},
        {"TextSetColor('Caption')", "Text Color", "0 0 0 1"},
        {"TextSetBackgroundColor('Caption', {r = 0, g = 0, b = 1, a = 0.5})", "Text Background Color", "0 0 1 0.5"},
        {"TextEnableBackground('Caption', true)", "Text Background", "true"},
        {"TextSetKerning('Caption', 1.5)", "Text Kerning", "1.5"},
        {"TextSetMinWidth('Caption', 3)", "Text Min Width", "3"},
        {"TextSetScale('Caption', 2)", "Text Scale", "2"},
        {"TextSetWidth('Caption', 4)", "Text Width", "4"},
        {"TextSetFont('Caption', 'dejavu16')", "Text Font", "dejavu16.font"},
        {"TextSetFont('Caption', 'missing')", "Text Font", "dejavu16.font"},  // cannot be loaded: unchanged
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.code);
        EXPECT_EQ(Lua(row.code), "");
        const Symbol key(row.key);
        ASSERT_TRUE(Own().ExistKey(key, false));
        std::ostringstream value;
        if (const Color* color = Own().GetKeyValue<Color>(key, false))
            value << color->r << " " << color->g << " " << color->b << " " << color->a;
        else if (const float* number = Own().GetKeyValue<float>(key, false))
            value << *number;
        else if (const bool* flag = Own().GetKeyValue<bool>(key, false))
            value << (*flag ? "true" : "false");
        else if (const String* text = Own().GetKeyValue<String>(key, false))
            value << text->c_str();
        else if (const Handle<Font>* font = Own().GetKeyValue<Handle<Font>>(key, false))
            value << font->GetObjectName().c_str();
        EXPECT_EQ(value.str(), row.value);
    }
    EXPECT_EQ(Lua("local c = TextGetBackgroundColor('Caption') return TextGet('Caption'), c.b, c.a, "
                  "TextGetMinWidth('Caption')"),
              "First light,1,0.5,3");
    // The class's keys are found through the parents; an agent without them, or none, gives nil.
    mTextModule->SetKeyValue<float>(Symbol("Text Min Width"), 5.0f);
    NewAgent("Reader", mpScene, {mTextModule});
    Agent::SetupNewAgents();
    EXPECT_EQ(Lua("return TextGetMinWidth('Reader')"), "5");
    EXPECT_EQ(Lua("return TextGet('Bare'), TextGetBackgroundColor('Bare'), TextGetMinWidth('Nobody')"), "nil,nil,nil");

    EXPECT_EQ(Lua("TextRenderEmptyChars(true)"), "");
    EXPECT_TRUE(RenderObject_Text::msbRenderEmptyChars);
}

TEST_F(GLTextFunctions, MeasuresLinesAndPages)
{
    const std::map<int, float> widths = GlyphWidths("dejavu16.glyphs.txt");
    auto lineWidth = [&](const std::string& text) {
        float sum = 0.0f;
        for (unsigned char c : text)
            sum += widths.at(c);
        return sum;
    };
    Delivered("TextSetFont('Caption', 'dejavu16') TextSet('Caption', 'First light')");
    ASSERT_NE(mpText->mhFont.ObjectPointer(), nullptr);
    EXPECT_EQ(Lua("return TextGetWidth('Caption')"),
              zqtest::RunLua(State(), ("return " + std::to_string(lineWidth("First light"))).c_str()));
    EXPECT_EQ(Lua("return TextGetWidth('Caption', 'ab') == " + std::to_string(lineWidth("ab")) +
                  ", TextGetWidth('Caption', '') == TextGetWidth('Caption')"),
              "true,true");
    EXPECT_EQ(Lua("return TextGetLineHeight('Caption') == " + std::to_string(mpText->mhFont->mHeight) +
                  ", TextGetHeight('Caption') >= 0"),
              "true,true");
    EXPECT_EQ(mpText->mText, String("First light"));  // measuring another text leaves the object's own

    // One line a page.
    Own().SetKeyValue<int>(Symbol("Text Max Lines To Display"), 1);
    Delivered("TextSet('Caption', 'ab\\ncd\\nef')");
    const struct {
        const char* code;
        const char* result;
    } rows[] = {
        {"TextGetNumPages('Caption'), TextGetCurPage('Caption')", "3,0"},
        {"table.concat(TextGetLines('Caption'), '|')", "ab\n|cd\n|ef"},
        {"table.concat(TextGetLines('Caption', ''), '|')", "ab\n|cd\n|ef"},
        {"table.concat(TextGetLines('Caption', 'x\\ny'), '|'), TextGetNumLines('Caption', 'x\\ny')", "x\n|y,2"},
        {"TextGetNumLines('Caption')", "3"},
        {"TextSetCurPage('Caption', 2.9) return TextGetCurPage('Caption')", "2"},
        {"TextSetCurPage('Caption', 3) return TextGetCurPage('Caption')", "2"},  // the page count: ignored
        {"TextSetCurPage('Caption', -1) return TextGetCurPage('Caption')", "2"},
        {"TextSetCurPage('Caption', 0) return TextGetCurPage('Caption')", "0"},
        {"TextAdvancePage('Caption')", "false"},  // no controller
        {"TextGetNumPages('Bare'), TextGetCurPage('Bare'), TextGetWidth('Bare'), TextGetHeight('Bare')", "nil,nil,0,0"},
        {"TextGetNumLines('Bare'), TextGetLineHeight('Bare'), TextAdvancePage('Bare'), "
         "TextCreatePlaybackController('Bare')",
         "0,0,false,nil"},
        {"select('#', TextGetLines('Bare'))", "0"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.code);
        const std::string code = row.code;
        EXPECT_EQ(Lua(code.find("return") == std::string::npos ? "return " + code : code), row.result);
    }
}

TEST_F(GLTextFunctions, TheRevealControllerPagesThroughTheText)
{
    Own().SetKeyValue<int>(Symbol("Text Max Lines To Display"), 1);
    Own().SetKeyValue<float>(Symbol("Text Playback Speed"), 1.0f);
    Delivered("TextSetFont('Caption', 'dejavu16') TextSet('Caption', 'ab\\ncd\\nef\\ngh')");
    Lua("pbc = TextCreatePlaybackController('Caption')");
    EXPECT_EQ(Lua("return IsScriptObject(pbc), ControllerGetLength(pbc), ControllerIsPlaying(pbc)"), "true,0,false");
    Ptr<PlaybackController> controller = mpText->mpPlaybackController;
    ASSERT_NE(controller.Get(), nullptr);
    EXPECT_EQ(controller->mName, Symbol("ScriptTextPBC_Caption"));

    // The script plays it: eleven characters revealed over 11 s (the last 0.75 s show them all).
    EXPECT_EQ(Lua("ControllerSetLength(pbc, 11.75) ControllerPlay(pbc) ControllerSetTime(pbc, 1) "
                  "return ControllerIsPlaying(pbc)"),
              "true");
    EXPECT_EQ(Lua("return TextAdvancePage('Caption'), TextGetCurPage('Caption')"), "true,0");
    EXPECT_EQ(mpText->ComputeCurPage(), 1);  // the controller moved to the next page's start
    EXPECT_EQ(Lua("return TextAdvancePage('Caption'), TextGetCurPage('Caption')"), "true,1");

    // A second controller replaces the first on the text object.
    Lua("again = TextCreatePlaybackController('Caption')");
    EXPECT_NE(mpText->mpPlaybackController.Get(), controller.Get());
    controller->DoPlaybackEndAndComplete();
    mpText->mpPlaybackController->DoPlaybackEndAndComplete();
}

}  // namespace
