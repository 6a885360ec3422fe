// The script functions a game uses to put an agent in a mood: AgentGetProperties hands the agent's
// runtime set to the script, PropertySet writes a key of it (converted to the key's class, never
// made), and the style module's two global switches.

#include "acting/Style.h"
#include "scene/SceneTestHelpers.h"

#include <gtest/gtest.h>

namespace {

class LuaStyleFunctions : public zqtest::SceneTest {
protected:
    void SetUp() override
    {
        SceneTest::SetUp();
        Handle<PropertySet> heroClass = NewSet("hero_class.prop");
        heroClass->SetKeyValue(Style::styleIdleKey, String());
        heroClass->SetKeyValue(Style::styleIdlesOnKey, false);
        heroClass->SetKeyValue(Symbol("glow"), 0.0f);
        mpHero = NewAgent("Hero", NewScene("stage.scene"), {heroClass});
    }
    void TearDown() override
    {
        Style::msUsePersistentBehavior = false;
        Style::msStyleIdlesOnManualControl = false;
        SceneTest::TearDown();
    }
    void Run(const char* code)
    {
        Push(code);
        lua_settop(State(), 0);
    }

    Agent* mpHero = nullptr;
};

TEST_F(LuaStyleFunctions, PropertySetWritesTheAgentsExistingKeysInTheirClasses)
{
    PropertySet* props = mpHero->GetRuntimeProperties();
    struct Case {
        const char* mCall;
        const char* mKey;
        std::function<bool()> mCheck;
    };
    const Case cases[] = {
        {"PropertySet(AgentGetProperties('Hero'), 'Style Idle', 'Calm')", "Style Idle",
         [&] { return *props->GetKeyValue<String>(Style::styleIdleKey, false) == String("Calm"); }},
        {"PropertySet(AgentGetProperties('Hero'), 'Style Idles On', true)", "Style Idles On",
         [&] { return *props->GetKeyValue<bool>(Style::styleIdlesOnKey, false); }},
        {"PropertySet(AgentGetProperties('Hero'), 'glow', 0.5)", "glow",
         [&] { return *props->GetKeyValue<float>(Symbol("glow"), false) == 0.5f; }},
        {"PropertySet(AgentGetProperties('Hero'), 'Style Idle', 2)", "Style Idle",  // a number as text
         [&] { return *props->GetKeyValue<String>(Style::styleIdleKey, false) == String("2"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mCall);
        Run(c.mCall);
        ASSERT_TRUE(props->ExistKey(Symbol(c.mKey), false));  // written into the agent's own set
        EXPECT_TRUE(c.mCheck());
    }
    // A key found nowhere is not made; no agent gives no set.
    Run("PropertySet(AgentGetProperties('Hero'), 'Nothing', 1)");
    EXPECT_FALSE(props->ExistKey(Symbol("Nothing"), true));
    EXPECT_TRUE(lua_isnil(State(), Push("AgentGetProperties('Nobody')")));
    lua_settop(State(), 0);
    Run("PropertySet(AgentGetProperties('Nobody'), 'glow', 1)");
}

TEST_F(LuaStyleFunctions, TheStyleSwitches)
{
    struct Case {
        const char* mCall;
        bool mPersistent;
        bool mManual;
    };
    const Case cases[] = {
        {"StyleIdleUsePersistentBehavior()", true, false},
        {"StyleIdleSetManualControl(true)", true, true},
        {"StyleIdleSetManualControl(false)", true, false},  // persistence stays
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mCall);
        Run(c.mCall);
        EXPECT_EQ(Style::msUsePersistentBehavior, c.mPersistent);
        EXPECT_EQ(Style::msStyleIdlesOnManualControl, c.mManual);
    }
    Style::msUsePersistentBehavior = false;
    Run("StyleIdleSetManualControl(true)");
    EXPECT_TRUE(Style::msUsePersistentBehavior);
}

}  // namespace
