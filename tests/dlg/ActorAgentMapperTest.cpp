// The actor-to-agent map ("aam") from tools/fixtures/make_dlg_fixtures.py's files: actors found
// whatever their letter case (a key written in one case, an action actor in another), the empty
// actor only through an empty key, a key only in the set's parent not found; the game's map as the
// preferences name it, the warnings without the key (two per question, never "_actors.aam") and
// for a map that cannot be opened; the sample's map written back byte for byte; cut and
// bit-flipped maps load or fail without a crash.

#include "DlgTestHelpers.h"

#include "dlg/ActorAgentMapper.h"
#include "scripting/ScriptHostTestHelpers.h"
#include "support/Mutations.h"

namespace {

using dlgtest::DlgTest;

class ActorMap : public DlgTest {
protected:
    void TearDown() override
    {
        DlgTest::TearDown();
        // The record does not free its live preferences' values (the language shutdown sets one).
        zqtest::EngineRecord::LivePreferences().ClearKeys(false);
    }
    ActorAgentMapper* Map(const std::string& name)
    {
        mMemory->AddFile(name, Fixture(name));
        return Handle<ActorAgentMapper>(String(name.c_str())).ObjectPointer();
    }
    // The map's own lines (the cache's lines about loading left out).
    std::vector<std::string> Warnings() const
    {
        std::vector<std::string> out;
        for (const std::string& line : Lines())
            if (line.find("warning: ") != std::string::npos)
                out.push_back(line);
        return out;
    }
    static void NameGameMap(const char* name)
    {
        zqtest::EngineRecord::LivePreferences().SetKeyValue(Symbol(ActorAgentMapper::msActorAgentPropKey),
                                                            String(name));
    }

    zqtest::EngineRecord mEngine;
};

TEST_F(ActorMap, ActorsAndActionActorsIgnoreLetterCase)
{
    ActorAgentMapper* map = Map("actors.aam");
    ASSERT_NE(map, nullptr);
    EXPECT_TRUE(map->mActorAgentMap.mPropertyFlags.Test(ActorAgentMapper::kMapPropertyFlag));
    const struct {
        const char* actor;
        const char* agent;  // null: not mapped
        bool action;
    } cases[] = {
        {"hero", "hero", false},         {"HERO", "hero", false},    {"guard", "guard_agent", false},
        {"GUARD", "guard_agent", false}, {"", "narrator", false},    {"action", nullptr, true},
        {"sfx", nullptr, true},          {"Nobody", nullptr, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.actor);
        ClearLines();
        EXPECT_EQ(map->ActorExists(c.actor), c.agent != nullptr);
        EXPECT_EQ(map->IsActionLineActor(c.actor), c.action);
        EXPECT_TRUE(Lines().empty());
        EXPECT_EQ(map->ActorToAgent(c.actor), String(c.agent ? c.agent : ""));
        EXPECT_EQ(Lines(), c.agent ? std::vector<std::string>{}
                                   : std::vector<std::string>{
                                         std::string(" warning: unable to find agent for actor: ") + c.actor});
    }

    // A copy keeps both members; the empty actor is found only through its empty key.
    ActorAgentMapper copy(*map);
    EXPECT_EQ(copy.ActorToAgent("Guard"), String("guard_agent"));
    EXPECT_TRUE(copy.IsActionLineActor("Action"));
    ActorAgentMapper fresh;
    EXPECT_FALSE(fresh.ActorExists(""));
}

TEST_F(ActorMap, AKeyOnlyInTheParentSetIsNotFound)
{
    mMemory->AddFile("aam_parent.prop", Fixture("aam_parent.prop"));
    ActorAgentMapper* map = Map("parented.aam");
    ASSERT_NE(map, nullptr);
    ASSERT_NE(map->mActorAgentMap.GetKeyValue<String>(Symbol("Ghost"), true), nullptr);  // the parent has it
    EXPECT_TRUE(map->ActorExists("hero"));
    EXPECT_FALSE(map->ActorExists("Ghost"));
    EXPECT_EQ(map->ActorToAgent("Ghost"), String());
}

TEST_F(ActorMap, TheGameMapAsThePreferencesNameIt)
{
    mMemory->AddFile("actors.aam", Fixture("actors.aam"));
    mMemory->AddFile("_actors.aam", Fixture("actors.aam"));  // never a fallback
    const std::string noKey = "warning: actor agent map not specified in prefs";
    const std::string noMap = "warning: unable to open actor agent map: ";
    const struct {
        const char* prefs;  // null: no key
        std::vector<std::string> lines;
        bool found;
    } cases[] = {
        {nullptr, {noKey, noMap}, false},
        {"missing.aam", {noMap + "missing.aam"}, false},
        {"actors.aam", {}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.prefs ? c.prefs : "no key");
        zqtest::EngineRecord::LivePreferences().ClearKeys(false);
        if (c.prefs)
            NameGameMap(c.prefs);
        EXPECT_EQ(ActorAgentMapper::GetGameAAMap().GetObjectName(), String(c.prefs ? c.prefs : ""));
        ClearLines();
        EXPECT_EQ(ActorAgentMapper::GameActorToAgent("Hero"), String(c.found ? "hero" : ""));
        EXPECT_EQ(Warnings(), c.lines);
        ClearLines();
        EXPECT_EQ(ActorAgentMapper::GameActorExists("guard"), c.found);
        EXPECT_EQ(ActorAgentMapper::GameIsActionLineActor("ACTION"), c.found);
        EXPECT_EQ(Warnings().size(), 2 * c.lines.size());
    }
}

TEST_F(ActorMap, TheSampleMapIsWrittenBackAsTheGeneratorWritesIt)
{
    ActorAgentMapper* map = Map("demo.aam");
    ASSERT_NE(map, nullptr);
    EXPECT_EQ(map->ActorToAgent("Hero"), String("hero"));
    EXPECT_TRUE(map->IsActionLineActor("Action"));
    MetaStream stream;
    ASSERT_TRUE(stream.Open("written.aam", eMetaStream_Write, 0));
    EXPECT_EQ(PerformMetaOperation(map, MetaClassDescription_Typed<ActorAgentMapper>::GetMetaClassDescription(),
                                   nullptr, eMetaOpSerialize, Meta::MetaOperation_Serialize, &stream),
              eMetaOp_Succeed);
    ASSERT_TRUE(stream.Close());
    EXPECT_EQ(std::string(mMemory->mpData->mFiles["written.aam"]), Fixture("demo.aam"));
}

TEST_F(ActorMap, DamagedMapsNeverCrash)
{
    const std::string full = Fixture("actors.aam");
    mMemory->AddFile("cut.aam", full.substr(0, full.size() - 10));
    EXPECT_EQ(Handle<ActorAgentMapper>(String("cut.aam")).ObjectPointer(), nullptr);
    EXPECT_FALSE(Lines().empty());
    int index = 0, loaded = 0;
    for (const std::string& bytes : zqtest::Mutations(full, int(full.size()), 1500, 75u)) {
        const std::string name = "m" + std::to_string(index++) + ".aam";
        mMemory->AddFile(name, bytes);
        if (ActorAgentMapper* map = Handle<ActorAgentMapper>(String(name.c_str())).ObjectPointer()) {
            ++loaded;
            map->ActorToAgent("hero");
            map->ActorExists("");
            map->IsActionLineActor("sfx");
        }
        mMemory->mpData->mFiles.erase(name.c_str());
    }
    EXPECT_GT(loaded, 0);
}

}  // namespace
