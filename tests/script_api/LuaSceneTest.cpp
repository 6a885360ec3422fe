// SceneOpen from Lua: the open request and the entry point it records, and the pre-open callback
// that runs once the request is recorded.

#include "scene/Scene.h"
#include "scripting/ScriptHostTestHelpers.h"

namespace {

// Each test starts on a freshly initialized script manager with both recorded open fields empty,
// so a check reads only what that test's own calls wrote.
class LuaSceneTest : public zqtest::ScriptHostTest {
protected:
    void SetUp() override
    {
        ScriptHostTest::SetUp();
        ScriptManager::Initialize();
        Scene::mDoOpenSceneName = "";
        Scene::mDoOpenSceneNameEntryPoint = "";
    }
    void TearDown() override
    {
        // The two statics outlive the fixture, so they are emptied again here and a later test in
        // the binary does not see this test's request.
        Scene::mDoOpenSceneName = "";
        Scene::mDoOpenSceneNameEntryPoint = "";
        ScriptHostTest::TearDown();
    }
};

TEST_F(LuaSceneTest, OpenRecordsTheSceneAndItsEntryPoint)
{
    struct Case {
        const char* mCall;
        const char* mScene;
        const char* mEntry;
    };
    // The cases run in order and nothing is reset between them, so each call must overwrite both
    // fields. The last case shows that a non-string second argument writes an empty entry point.
    // Any ending is replaced by .scene. With no third argument, "()" is added only to a name
    // without one. A third argument is quoted and wrapped in parentheses after the entry as
    // written.
    const Case cases[] = {
        {"SceneOpen('Office')", "Office.scene", "Office()"},
        {"SceneOpen('Office.scene')", "Office.scene", "Office()"},
        {"SceneOpen('Office.prop')", "Office.scene", "Office()"},
        {"SceneOpen('Office', 'Start')", "Office.scene", "Start()"},
        {"SceneOpen('Office', 'Start(1)')", "Office.scene", "Start(1)"},
        {"SceneOpen('Office', 'Start', 'door')", "Office.scene", "Start(\"door\")"},
        {"SceneOpen('Office', 'Start()', 'door')", "Office.scene", "Start()(\"door\")"},
        {"SceneOpen('Office', {})", "Office.scene", ""},
    };
    for (const Case& c : cases) {
        ScriptManager::Execute(String(c.mCall));
        EXPECT_STREQ(Scene::mDoOpenSceneName.c_str(), c.mScene) << c.mCall;
        EXPECT_STREQ(Scene::mDoOpenSceneNameEntryPoint.c_str(), c.mEntry) << c.mCall;
    }
}

TEST_F(LuaSceneTest, PreOpenCallbackSeesTheSceneAboutToOpen)
{
    ScriptManager::Execute(String("seen = {} function EngineOnScenePreOpen(name) table.insert(seen, name) end"));
    // Both opens run in one chunk, and the second overwrites the recorded name.
    ScriptManager::Execute(String("SceneOpen('First') SceneOpen('Second')"));
    EXPECT_STREQ(Scene::mDoOpenSceneName.c_str(), "Second.scene");
    // The callback ran once per open, in call order, and was given the name with .scene already in
    // place.
    const DCArray<String> seen = ScriptManager::Execute(String("return seen[1] .. '|' .. seen[2]"));
    ASSERT_EQ(seen.mSize, 1);
    EXPECT_STREQ(seen[0].c_str(), "First.scene|Second.scene");
}

}  // namespace
