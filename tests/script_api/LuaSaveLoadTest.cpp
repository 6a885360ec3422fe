// The SaveLoad and Rules collections from Lua: saves named and numbered in a user folder on disk,
// load and new-game requests, runtime sets, the user folder emptied; rule sets
// (tools/fixtures/make_rules_fixtures.py) and single rules run from scripts.

#include "script_api/ScriptApiTestHelpers.h"

#include "game_state/GameLogic.h"
#include "game_state/Rule.h"
#include "game_state/SaveLoadManager.h"
#include "meta/props/PropertySet.h"
#include "render/device/RenderDevice.h"
#include "resources/files/DirectoryiPhone.h"
#include "resources/files/FileSysBase.h"
#include "scripting/ScriptObject.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace {

class LuaSaveLoadTest : public zqtest::ScriptApiTest {
protected:
    void SetUp() override
    {
        ScriptApiTest::SetUp();
        mProcessFolder = std::filesystem::current_path();
        char folder[] = "/tmp/zqluasaveXXXXXX";
        ASSERT_NE(mkdtemp(folder), nullptr);
        mUserPath = std::string(folder) + "/";
        mpUser = new DirectoryiPhone();
        mpUser->Init(mUserPath.c_str(), false, kFileFlash);
        FileSysBase::pgFileSys->AddDirectory(mpUser, true);
        FileSysBase::pgFileSys->SetHomeDirectory(FileSysBase::kHomeUser, Ptr<FileSys_Directory>(mpUser));
        GameLogic::Initialize();
    }
    void TearDown() override
    {
        GameLogic::Shutdown();
        SaveLoadManager::sLoadFileName.clear();
        SaveLoadManager::ClearRuntimeProperties(true);
        RenderDevice::mRenderDelayFrames = 0;
        FileSysBase::pgFileSys->SetHomeDirectory(FileSysBase::kHomeUser, Ptr<FileSys_Directory>());
        delete mpUser;
        // The user folder became the process's current folder when a save went into it.
        std::filesystem::current_path(mProcessFolder);
        std::error_code ec;
        std::filesystem::remove_all(mUserPath, ec);
        ScriptApiTest::TearDown();
    }
    // Written through the folder, which then knows the file.
    void Touch(const std::string& name) const
    {
        FileInterface* file = mpUser->OpenFile(String(name.c_str()), kFileModeWrite);
        ASSERT_NE(file, nullptr) << name;
        file->Write("x", 1);
        FileSysBase::pgFileSys->CloseFile(file);
    }
    bool Exists(const std::string& name) const { return std::filesystem::exists(mUserPath + name); }
    void Empty() const
    {
        Set<String> names;
        mpUser->GetResourceNames(names, StringMask("*.*"));
        for (const String& name : names)
            mpUser->DeleteFile(name);
    }

    std::string mUserPath;
    std::filesystem::path mProcessFolder;
    DirectoryiPhone* mpUser = nullptr;
};

TEST_F(LuaSaveLoadTest, SavesAreNamedInTheUserFolder)
{
    EXPECT_EQ(Run("return SaveGame('folder/My Save.dat')"), "My Save.save");
    EXPECT_TRUE(Exists("My Save.save"));
    EXPECT_EQ(Run("return SaveGame(''), SaveGame()"), "nil,nil");

    // The next number past the highest of the base's saves, at least two digits.
    const struct {
        std::vector<std::string> mExisting;
        const char* mName;
        const char* mExpected;
    } cases[] = {
        {{"Chapter - 01.save", "Chapter - 07.save"}, "Chapter", "Chapter - 08.save"},
        {{"Chapter - 01.save", "Chapter - 07.save"}, "Chapter - 01.save", "Chapter - 08.save"},
        {{}, "Chapter", "Chapter - 01.save"},
        {{"Chapter.save"}, "Chapter", "Chapter - 01.save"},
        {{"Chapter 2 - 12.save"}, "Chapter", "Chapter - 13.save"},
        {{"Chapter - 99.save"}, "Chapter", "Chapter - 100.save"},
        {{"Other - 50.save", "Chapter - 03.sav"}, "Chapter", "Chapter - 01.save"},
        // Numbers past the int range stop there instead of wrapping round.
        {{"Chapter - 99999999999999.save"}, "Chapter", "Chapter - 2147483647.save"},
    };
    for (const auto& c : cases) {
        Empty();
        for (const std::string& name : c.mExisting)
            Touch(name);
        EXPECT_EQ(Run(std::string("return SaveGameIncremental('") + c.mName + "')"), c.mExpected) << c.mName;
        EXPECT_TRUE(Exists(c.mExpected)) << c.mName;
    }
    EXPECT_EQ(Run("return SaveGameIncremental('')"), "");

    // Without a user folder nothing is saved: nil from both.
    FileSysBase::pgFileSys->SetHomeDirectory(FileSysBase::kHomeUser, Ptr<FileSys_Directory>());
    EXPECT_EQ(Run("return SaveGame('x'), SaveGameIncremental('x')"), "nil,nil");
}

TEST_F(LuaSaveLoadTest, RequestsRuntimeSetsAndTheUserFolder)
{
    RenderDevice::mRenderDelayFrames = 1;
    Run("LoadGame('slot')");
    EXPECT_EQ(SaveLoadManager::sLoadFileName, "slot");
    EXPECT_EQ(RenderDevice::mRenderDelayFrames, 3);
    RenderDevice::mRenderDelayFrames = 5;
    Run("LoadGame('') NewGame('start.lua')");
    EXPECT_EQ(SaveLoadManager::sLoadFileName, "start.lua");
    EXPECT_EQ(RenderDevice::mRenderDelayFrames, 5) << "raised only when lower";

    EXPECT_EQ(Run("local s = SaveLoadGetRuntimeProperties('runtime_x.prop') PropertyCreate(s, 'Count', 'int', 3) "
                  "return PropertyGet('runtime_x.prop', 'Count'), SaveLoadGetRuntimeProperties('')"),
              "3,nil");
    EXPECT_EQ(Run("return SaveLoadClearRuntimeProperties(1, 'a')"), "1,a");
    EXPECT_EQ(Run("return PropertyExists('runtime_x.prop', 'Count')"), "false");

    const struct {
        const char* mCode;
        const char* mExpected;
    } fixed[] = {
        {"return SaveLoadHasAvailableSpace(-5, 1e30)", "true"},
        {"return SaveLoadCreateBanner('x')", "false"},
        {"return SaveLoadGetSystemWriteOpUnderwayMessage()", ""},
        {"return SaveLoadSetSaveDisplayName('a', 2)", "a,2"},
        {"return CacheSaveGameImage('a')", "a"},
        {"return GetSaveGameImage('nothing')", "nil"},
        {"return select('#', SaveLoadPreSave(1)) + select('#', SaveLoadPostSave(1))", "0"},
    };
    for (const auto& c : fixed)
        EXPECT_EQ(Run(c.mCode), c.mExpected) << c.mCode;

    Touch("a.save");
    Touch("prefs.prop");
    Touch("Mixed Case.SAVE");  // listed in lower case, deleted under its own name
    Run("SaveLoadRemoveUserFiles()");
    EXPECT_TRUE(std::filesystem::is_empty(mUserPath));
}

TEST_F(LuaSaveLoadTest, RuleSetsAndRulesRunFromScripts)
{
    for (const char* name : {"steps.rules"})
        AddFile(name, zqtest::MemoryFileSysScope::ReadFixture(std::string("rules/") + name));
    PropertySet* logic = GameLogic::GetProperties().ObjectPointer();
    logic->SetKeyValue<int>(Symbol("Step"), 0);
    // A set marked inactive still runs every rule, in byte-wise name order.
    Run("RulesSetActive('steps', false) RulesExecute('steps') RulesExecute('missing') RulesEdit('x') "
        "RulesAddAgentSelectionFilter('a', 'b')");
    EXPECT_EQ(*logic->GetKeyValue<int>(Symbol("Step"), false), 3);

    // A rule as a script object: tested, performed, run; inactive, it does nothing.
    Rule rule;
    rule.mName = "Bump";
    rule.mConditions.GetItem("", true)->SetKeyValue<int>(Symbol("Step"), 3);
    rule.mActions.GetItem("", true)->SetKeyValue<int>(Symbol("Step"), 4);
    rule.mElse.GetItem("", true)->SetKeyValue<int>(Symbol("Step"), 0);
    rule.SetLogicProps(GameLogic::GetProperties());
    rule.mElse.SetLogicProps(rule.mhLogicProps);
    rule.mhRuntimeProps = SaveLoadManager::GetRuntimeProperties("steps:  Bump");
    ScriptObject* object =
        ScriptManager::RetrieveScriptObject(&rule, MetaClassDescription_Typed<Rule>::GetMetaClassDescription());
    ASSERT_NE(object, nullptr);
    object->PushTable(State(), true);
    lua_setglobal(State(), "rule");
    EXPECT_EQ(Run("return RuleTestCondition(rule)"), "true");
    Run("RuleExecute(rule)");
    EXPECT_EQ(*logic->GetKeyValue<int>(Symbol("Step"), false), 4);
    Run("RuleExecute(rule)");  // the conditions fail: the else-actions
    EXPECT_EQ(*logic->GetKeyValue<int>(Symbol("Step"), false), 0);
    Run("RulePerformActions(rule)");
    EXPECT_EQ(*logic->GetKeyValue<int>(Symbol("Step"), false), 4);
    rule.SetInactive();
    logic->SetKeyValue<int>(Symbol("Step"), 3);
    EXPECT_EQ(Run("RuleExecute(rule) RulePerformActions(rule) return RuleTestCondition(rule)"), "false");
    EXPECT_EQ(*logic->GetKeyValue<int>(Symbol("Step"), false), 3);
    // Not a rule: the reader's line, and the test passes.
    Clear();
    EXPECT_EQ(Run("return RuleTestCondition({}), RuleTestCondition(nil)"), "true,true");
    EXPECT_EQ(LinesIn("ScriptError").size() + LinesIn("").size() > 0, true);
    ScriptManager::DestroyScriptObject(object);
}

// A rule read from a key outlives neither the key nor its set: once the value is gone the script's
// objects read as no rule, and collecting them later touches nothing.
TEST_F(LuaSaveLoadTest, ARuleHeldByAScriptLetsGoWhenItsKeyGoes)
{
    const MetaClassDescription* ruleClass = MetaClassDescription_Typed<Rule>::GetMetaClassDescription();
    const struct {
        const char* mSet;
        const char* mDrop;  // Lua, or null to unload the set
    } kCases[] = {
        {"removed", "PropertyRemove('removed', 'R')"},
        {"cleared", "PropertyClearKeys('cleared')"},
        {"unloaded", nullptr},
    };
    for (const auto& c : kCases) {
        PropertySet* box = new PropertySet();
        box->CreateKey(Symbol("R"), ruleClass);
        HandleObjectInfo* record = mpCache->AddCachedObject<PropertySet>(String(c.mSet) + ".prop", box).Get();
        lua_pushstring(State(), c.mSet);
        lua_setglobal(State(), "box");
        EXPECT_EQ(Run("r = PropertyGet(box, 'R') same = PropertyGet(box, 'R') "
                      "return RuleTestCondition(r), RuleTestCondition(same)"),
                  "true,true")
            << c.mSet;
        ASSERT_EQ(box->GetKeyValue<Rule>(Symbol("R"), false)->mScriptLockCount, 2) << c.mSet;
        if (c.mDrop)
            Run(c.mDrop);
        else
            ASSERT_TRUE(record->Unload());
        Clear();
        EXPECT_EQ(Run("RuleExecute(r) RulePerformActions(same) return RuleTestCondition(r)"), "true") << c.mSet;
        EXPECT_EQ(LinesIn("ScriptError").size(), 3u) << c.mSet;
        Run("r = nil same = nil collectgarbage()");
    }
}

}  // namespace
