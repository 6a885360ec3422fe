// The game state's described classes: their internal names and name hashes against
// tests/data/meta/type_names_game_state.txt (tools/fixtures/type_name_model.py), found by hash
// once the folder's start-up has run, and the note, rule-set and save resources found by their
// extensions.

#include "game_state/Note.h"
#include "game_state/Rule.h"
#include "game_state/Rules.h"
#include "game_state/SaveLoadManager.h"
#include "meta/TypeRegistry.h"
#include "meta/ops/ContainerMetaOps.h"
#include "support/TypeNameGolden.h"

namespace {

TEST(GameStateTypeNames, NamesAndHashesMatchTheGoldenFile)
{
    // The hash and extension lookups below read the registry that this start-up fills, so it must
    // run before them.
    Meta::Initialize();
    // The golden map gives each internal name its expected name hash.
    std::map<std::string, uint64_t> golden = zqtest::ReadTypeNameGolden("type_names_game_state.txt");
    // The order of these 18 entries matters: the checks after the loop take index 4 as Rule, 11 as
    // Note, 13 as Rules and 17 as SaveGame.
    const MetaClassDescription* descs[] = {
        MetaClassDescription_Typed<LogicGroup::LogicItem>::GetMetaClassDescription(),
        MetaClassDescription_Typed<Map<String, LogicGroup::LogicItem>>::GetMetaClassDescription(),
        MetaClassDescription_Typed<LogicGroup>::GetMetaClassDescription(),
        MetaClassDescription_Typed<DCArray<LogicGroup>>::GetMetaClassDescription(),
        MetaClassDescription_Typed<Rule>::GetMetaClassDescription(),
        MetaClassDescription_Typed<DateStamp>::GetMetaClassDescription(),
        MetaClassDescription_Typed<Note::Entry>::GetMetaClassDescription(),
        MetaClassDescription_Typed<DCArray<Ptr<Note::Entry>>>::GetMetaClassDescription(),
        MetaClassDescription_Typed<NoteCategory>::GetMetaClassDescription(),
        MetaClassDescription_Typed<Map<int, Ptr<Note>>>::GetMetaClassDescription(),
        MetaClassDescription_Typed<NoteCollection>::GetMetaClassDescription(),
        MetaClassDescription_Typed<Note>::GetMetaClassDescription(),
        MetaClassDescription_Typed<Handle<Note>>::GetMetaClassDescription(),
        MetaClassDescription_Typed<Rules>::GetMetaClassDescription(),
        MetaClassDescription_Typed<Handle<Rules>>::GetMetaClassDescription(),
        MetaClassDescription_Typed<SaveGame::AgentInfo>::GetMetaClassDescription(),
        MetaClassDescription_Typed<DCArray<SaveGame::AgentInfo>>::GetMetaClassDescription(),
        MetaClassDescription_Typed<SaveGame>::GetMetaClassDescription(),
    };
    // Equal counts catch a golden file that lists classes this array does not describe, or leaves
    // some out.
    ASSERT_EQ(golden.size(), std::size(descs));
    for (const MetaClassDescription* desc : descs) {
        const std::string name = desc->GetToolDescriptionName().c_str();
        // This must be an ASSERT: `golden[name]` on the next lines would otherwise insert a zero
        // hash for a missing name and add to the map.
        ASSERT_EQ(golden.count(name), 1u) << name;
        EXPECT_EQ(desc->mNameHash, golden[name]) << name;
        // The lookup by hash must return this very description pointer, not merely one with the
        // same name.
        EXPECT_EQ(MetaClassDescription::FindMetaClassDescription(golden[name]), desc) << name;
    }
    EXPECT_EQ(MetaClassDescription::FindMetaClassDescriptionByExtention("note"), descs[11]);
    EXPECT_EQ(MetaClassDescription::FindMetaClassDescriptionByExtention("rules"), descs[13]);
    EXPECT_EQ(MetaClassDescription::FindMetaClassDescriptionByExtention("save"), descs[17]);
    // Rule is also the only class here checked for `kMetaClass_Rule` among its class flags.
    EXPECT_TRUE(descs[4]->mClassFlags & kMetaClass_Rule);
}

}  // namespace
