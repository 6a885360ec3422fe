// Rule sets ("rules", tools/fixtures/make_rules_fixtures.py): read through the object cache, run in
// byte-wise name order so that a later rule sees an earlier one's change, whatever the set's own
// active flag; copies own their rules; damaged files fail to load.

#include "game_state/Rules.h"
#include "game_state/GameLogic.h"
#include "game_state/GameStateTestHelpers.h"
#include "game_state/Rule.h"

namespace zqtest {
namespace {

class RulesTest : public SceneActivationTest {
protected:
    void SetUp() override
    {
        SceneActivationTest::SetUp();
        GameLogic::Initialize();
        for (const char* name : {"steps.rules", "huge_names.rules", "cut.rules"})
            AddFile(name, MemoryFileSysScope::ReadFixture(std::string("rules/") + name));
    }
    void TearDown() override
    {
        GameLogic::Shutdown();
        SaveLoadManager::ClearRuntimeProperties(true);
        SceneActivationTest::TearDown();
    }
    static PropertySet* Logic() { return GameLogic::GetProperties().ObjectPointer(); }
    static int Step() { return *Logic()->GetKeyValue<int>(Symbol("Step"), true); }
};

TEST_F(RulesTest, ARuleSetRunsItsRulesInByteWiseNameOrder)
{
    Logic()->SetKeyValue<int>(Symbol("Step"), 0);
    Handle<Rules> handle("steps.rules");
    Rules* rules = handle.ObjectPointer();
    ASSERT_NE(rules, nullptr);
    std::vector<std::string> names;
    for (const auto& [name, rule] : rules->mRuleMap)
        names.push_back(name.c_str());
    EXPECT_EQ(names, (std::vector<std::string>{"A1", "B2", "a3"}));
    EXPECT_TRUE(rules->mFlags.Test(Rules::eInactive)) << "set after every read";
    // Each rule keeps its activity in a runtime set named after the file and the rule.
    EXPECT_TRUE(rules->GetRule("B2")->mhRuntimeProps.GetObjectName().IsEquivalentTo("steps:  B2"));

    // The set's own flag is not consulted: one pass runs the whole chain.
    rules->Activate(false);
    rules->Execute();
    EXPECT_EQ(Step(), 3);
    rules->Activate(true);
    EXPECT_FALSE(rules->mFlags.Test(Rules::eInactive));

    // A copy owns copies of the rules (each deleted once, which the sanitizers check).
    Rules copy(*rules);
    ASSERT_NE(copy.GetRule("A1"), nullptr);
    EXPECT_NE(copy.GetRule("A1"), rules->GetRule("A1"));
    Logic()->SetKeyValue<int>(Symbol("Step"), 0);
    copy.Execute();
    EXPECT_EQ(Step(), 3);
    Rules& alias = copy;
    copy = alias;
    Rules other;
    other = *rules;
    other.AddRule(new Rule());  // named "", beside the three
    EXPECT_EQ(other.mRuleMap.size(), 4u);
    other.AddRule(nullptr);
    other.Clear();
    EXPECT_TRUE(other.mRuleMap.empty());
}

TEST_F(RulesTest, ADamagedRuleSetFailsToLoad)
{
    for (const char* name : {"huge_names.rules", "cut.rules"}) {
        SCOPED_TRACE(name);
        Handle<Rules> handle(name);
        EXPECT_EQ(handle.ObjectPointer(), nullptr);
    }
}

}  // namespace
}  // namespace zqtest
