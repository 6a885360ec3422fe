// Saved games on disk: which runtime sets and agents a save keeps, the load that puts them back
// (and agents made later), damaged saves refused before anything is torn down, failed saves that
// leave the old file as it was, and saves into folders that other users share.

#include "game_state/GameStateTestHelpers.h"

#include "engine/GameEngine.h"
#include "engine/HardwareExit.h"
#include "render/textures/ZqTexture.h"
#include "resources/files/DirectoryiPhone.h"
#include "resources/files/FileSysBase.h"
#include "support/ChildProcess.h"
#include "support/ConsoleCapture.h"

#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <sched.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace zqtest {
namespace {

class SaveGameTest : public SceneActivationTest {
protected:
    void SetUp() override
    {
        SceneActivationTest::SetUp();
        char folder[] = "/tmp/zqsaveXXXXXX";
        ASSERT_NE(mkdtemp(folder), nullptr);
        mUserPath = std::string(folder) + "/";
        mpUser = new DirectoryiPhone();
        mpUser->Init(mUserPath.c_str(), false, kFileFlash);
        FileSysBase::pgFileSys->AddDirectory(mpUser, true);
        FileSysBase::pgFileSys->SetHomeDirectory(FileSysBase::kHomeUser, Ptr<FileSys_Directory>(mpUser));
        ScriptManager::sMostRecentFile = "start.lua";
        AddFile("start.lua", "");
    }
    void TearDown() override
    {
        SaveLoadManager::sLoadFileName.clear();
        SaveLoadManager::sLoadGame = SaveGame();
        ScriptManager::smLoadFile.clear();
        ScriptManager::sMostRecentFile.clear();
        SaveLoadManager::ClearRuntimeProperties(true);
        FileSysBase::pgFileSys->SetHomeDirectory(FileSysBase::kHomeUser, Ptr<FileSys_Directory>());
        delete mpUser;
        std::error_code ec;
        std::filesystem::remove_all(mUserPath, ec);
        SceneActivationTest::TearDown();
    }

    std::string Bytes(const std::string& name) const
    {
        std::ifstream in(mUserPath + name, std::ios::binary);
        std::ostringstream bytes;
        bytes << in.rdbuf();
        return bytes.str();
    }
    // Written through the folder, which then knows the file.
    void Write(const std::string& name, const std::string& bytes) const
    {
        FileInterface* file = mpUser->OpenFile(String(name.c_str()), kFileModeWrite);
        ASSERT_NE(file, nullptr) << name;
        EXPECT_EQ(file->Write(bytes.data(), int(bytes.size())), int(bytes.size()));
        EXPECT_TRUE(FileSysBase::pgFileSys->CloseFile(file));
    }
    static PropertySet* Runtime(const char* name)
    {
        return SaveLoadManager::GetRuntimeProperties(name).ObjectPointer();
    }
    static const int* Int(PropertySet* set, const char* key) { return set->GetKeyValue<int>(Symbol(key), false); }
    // Whether the save lists the set, as the loader reads it.
    static bool Lists(const char* name) { return SaveLoadManager::sLoadGame.mRuntimePropNames.count(name) == 1; }
    // Requests the load and runs the next frame's step.
    static bool LoadNow(const char* name)
    {
        SaveLoadManager::Load(name);
        return SaveLoadManager::Update();
    }

    std::string mUserPath;
    DirectoryiPhone* mpUser = nullptr;
};

TEST_F(SaveGameTest, ASaveKeepsTheRuntimeSetsThatHoldStateAndALoadPutsThemBack)
{
    PropertySet* logic = Runtime("logic.prop");
    logic->SetKeyValue<int>(Symbol("Score"), 7);
    logic->SetKeyValue<String>(Symbol("Name"), String("hero"));
    Runtime("kept_out.prop")->SetKeyValue<int>(Symbol("Score"), 1);
    Runtime("kept_out.prop")->mPropertyFlags.Set(PropertySet::eDontSaveInSaveGames);
    Runtime("empty.prop");
    // Redundant keys (equal to a parent's) are dropped first, so the set holds nothing.
    Handle<PropertySet> start = NewSet("start.prop");
    start->SetKeyValue<bool>(Scene::kSceneStartVisibilityKey, true);
    start->SetKeyValue<int>(Symbol("Score"), 3);
    Handle<PropertySet> redundant = SaveLoadManager::GetRuntimeProperties("redundant.prop");
    redundant->AddParent(start, false);
    redundant->SetKeyValue<int>(Symbol("Score"), 3);
    // "Runtime: Visible" alone, as the scene started it: nothing to keep; with a second key it is kept.
    Handle<PropertySet> visible = SaveLoadManager::GetRuntimeProperties("visible.prop");
    visible->AddParent(start, false);
    visible->SetKeyValue<bool>(Symbol(Agent::kRuntimeVisibilityKey), true);
    Handle<PropertySet> moved = SaveLoadManager::GetRuntimeProperties("moved.prop");
    moved->AddParent(start, false);
    moved->SetKeyValue<bool>(Symbol(Agent::kRuntimeVisibilityKey), true);
    moved->SetKeyValue<int>(Symbol("Steps"), 2);
    Handle<PropertySet> hidden = SaveLoadManager::GetRuntimeProperties("hidden.prop");
    hidden->AddParent(start, false);
    hidden->SetKeyValue<bool>(Symbol(Agent::kRuntimeVisibilityKey), false);
    // A set loaded from a file is no runtime set.
    AddSet("loaded.prop", nullptr);

    ASSERT_TRUE(SaveLoadManager::Save("folder/Slot One.dat", false));
    EXPECT_EQ(mEntries.With("Created \"").size(), 1u);
    EXPECT_EQ(mEntries.With("Created \"").at(0).mText, "Created \"" + mUserPath + "Slot One.save\".");
    ASSERT_FALSE(Bytes("Slot One.save").empty());

    // The game goes on and changes things; the load brings the saved state back. A set only the
    // save manager holds is made anew; one held elsewhere (hidden) is emptied and refilled.
    logic->SetKeyValue<int>(Symbol("Score"), 9);
    logic->SetKeyValue<int>(Symbol("Later"), 1);
    moved->RemoveKey(Symbol("Steps"));
    for (Handle<PropertySet>* handle : {&redundant, &visible, &moved})
        handle->Clear();
    ASSERT_TRUE(LoadNow("Slot One"));
    for (const char* name : {"logic.prop", "moved.prop", "hidden.prop"})
        EXPECT_TRUE(Lists(name)) << name;
    for (const char* name : {"kept_out.prop", "empty.prop", "redundant.prop", "visible.prop", "loaded.prop"})
        EXPECT_FALSE(Lists(name)) << name;
    EXPECT_EQ(SaveLoadManager::sLoadGame.mLuaDoFile, "start.lua");
    logic = Runtime("logic.prop");
    ASSERT_NE(Int(logic, "Score"), nullptr);
    EXPECT_EQ(*Int(logic, "Score"), 7);
    EXPECT_EQ(*logic->GetKeyValue<String>(Symbol("Name"), false), "hero");
    EXPECT_EQ(Int(logic, "Later"), nullptr);
    EXPECT_EQ(*Int(Runtime("moved.prop"), "Steps"), 2);
    // Saved sets carry no parents: a set made by the load has none, one that outlived the clearing
    // keeps its own.
    EXPECT_TRUE(Runtime("moved.prop")->mParentList.empty());
    EXPECT_EQ(hidden->mParentList.size(), 1u);
    EXPECT_FALSE(*hidden->GetKeyValue<bool>(Symbol(Agent::kRuntimeVisibilityKey), false));
    EXPECT_EQ(mEntries.With("Restored from save game:  logic.prop").size(), 1u);
    // The scripts start again from the saved main script, told that a game was loaded.
    EXPECT_EQ(ScriptManager::smLoadFile, "start.lua");
    EXPECT_TRUE(ScriptManager::smLoadFileFromLoadGame);
    ASSERT_GE(mServices.mCalls.size(), 2u);
    EXPECT_EQ(mServices.mCalls[0], "DialogUIShutDown");
    EXPECT_EQ(mServices.mCalls[1], "DialogManagerDeleteAll");
}

TEST_F(SaveGameTest, ANewGameStartsItsScriptAndOnlyTheExactLuaExtensionCounts)
{
    SaveLoadManager::NewGame("start.lua");
    EXPECT_TRUE(SaveLoadManager::Update());
    EXPECT_EQ(ScriptManager::smLoadFile, "start.lua");
    EXPECT_FALSE(ScriptManager::smLoadFileFromLoadGame);
    EXPECT_FALSE(SaveLoadManager::Update()) << "the request is carried out once";

    // start.LUA names a save, start.save, which does not exist: nothing is torn down.
    ScriptManager::smLoadFile.clear();
    Runtime("logic.prop")->SetKeyValue<int>(Symbol("Score"), 7);
    SaveLoadManager::NewGame("start.LUA");
    EXPECT_FALSE(SaveLoadManager::Update());
    EXPECT_TRUE(ScriptManager::smLoadFile.empty());
    EXPECT_EQ(*Int(Runtime("logic.prop"), "Score"), 7);
    EXPECT_EQ(mEntries.With("Load: the save \"start.save\"").size(), 1u);
}

TEST_F(SaveGameTest, AgentsArePutBackAsTheyAreMadeAgain)
{
    Scene* room = Load("life_room.scene");
    room->Initialize();
    Handle<PropertySet> classSet = NewSet("guard.prop");
    Ptr<Agent> base = room->CreateAgent("Base", classSet, Vector3(10, 0, 0), Quaternion(), false);
    Ptr<Agent> rider = room->CreateAgent("Rider", classSet, Vector3(1, 2, 3), Quaternion(0, 1, 0, 0), false);
    Ptr<Agent> hand = room->CreateAgent("Hand", classSet, Vector3(0, 1, 0), Quaternion(), false);
    Ptr<Agent> orphan = room->CreateAgent("Orphan", classSet, Vector3(5, 5, 5), Quaternion(), false);
    Ptr<Agent> gone = room->CreateAgent("Gone", classSet, Vector3(), Quaternion(), false);
    Ptr<Agent> ghost = room->CreateAgent("Ghost", classSet, Vector3(), Quaternion(), true);
    ASSERT_TRUE(base && rider && hand && orphan && gone && ghost);
    // Rider on Base's own node; Hand on a named child node of Base; Orphan on Gone's node.
    Ptr<Node> grip = Node::Allocate();
    grip->mName = Symbol("grip");
    grip->SetAgent(base.Get());
    grip->AttachTo(base->GetNode(), false);
    ASSERT_EQ(base->GetChildNode(Symbol("grip")).Get(), grip.Get());
    rider->GetNode()->AttachTo(base->GetNode(), false);
    hand->GetNode()->AttachTo(grip.Get(), false);
    orphan->GetNode()->AttachTo(gone->GetNode(), false);

    ASSERT_TRUE(SaveLoadManager::Save("agents", false));
    for (Ptr<Agent>* agent : {&base, &rider, &hand, &orphan, &gone, &ghost})
        *agent = nullptr;
    grip = nullptr;
    ASSERT_TRUE(LoadNow("agents"));
    std::map<std::string, SaveGame::AgentInfo> records;
    for (const SaveGame::AgentInfo& info : SaveLoadManager::sLoadGame.mAgentInfo)
        records[info.mAgentName.c_str()] = info;
    EXPECT_EQ(records.count("Ghost"), 0u) << "a transient agent is not saved";
    ASSERT_EQ(records.count("Rider"), 1u);
    EXPECT_TRUE(records["Rider"].mbAttached);
    EXPECT_EQ(records["Rider"].mAttachedToAgent, "Base");
    EXPECT_EQ(records["Rider"].mAttachedToNode.GetCRC(), 0u) << "the agent's own node is stored as 0";
    EXPECT_EQ(records["Hand"].mAttachedToAgent, "Base");
    EXPECT_EQ(records["Hand"].mAttachedToNode, Symbol("grip"));
    EXPECT_EQ(records["Rider"].mPosition.z, 3.0f);
    EXPECT_FALSE(records["Base"].mbAttached);

    // The load tore the scene down; the agents come back as their scene makes them again. Gone is
    // made later than Orphan, so Orphan stays detached where its saved transform puts it.
    room = Load("life_room.scene");
    room->Initialize();
    Ptr<Agent> base2 = room->CreateAgent("Base", classSet, Vector3(), Quaternion(), false);
    Ptr<Node> grip2 = Node::Allocate();
    grip2->mName = Symbol("grip");
    grip2->SetAgent(base2.Get());
    grip2->AttachTo(base2->GetNode(), false);
    Ptr<Agent> rider2 = room->CreateAgent("Rider", classSet, Vector3(), Quaternion(), false);
    Ptr<Agent> hand2 = room->CreateAgent("Hand", classSet, Vector3(), Quaternion(), false);
    Ptr<Agent> orphan2 = room->CreateAgent("Orphan", classSet, Vector3(), Quaternion(), false);
    EXPECT_EQ(base2->GetNode()->mLocal.mTrans.x, 10.0f);
    EXPECT_EQ(rider2->GetNode()->mpParent, base2->GetNode());
    EXPECT_EQ(rider2->GetNode()->mLocal.mTrans.y, 2.0f);
    EXPECT_EQ(rider2->GetNode()->mLocal.mRot.y, 1.0f);
    EXPECT_EQ(hand2->GetNode()->mpParent, grip2.Get());
    EXPECT_EQ(orphan2->GetNode()->mpParent, nullptr);
    EXPECT_EQ(orphan2->GetNode()->mLocal.mTrans.x, 5.0f);
    // Applied once: a record is not applied again to an agent made anew.
    for (const SaveGame::AgentInfo& info : SaveLoadManager::sLoadGame.mAgentInfo)
        EXPECT_EQ(info.mbRestored, info.mAgentName != "Gone") << info.mAgentName.c_str();
}

TEST_F(SaveGameTest, ADamagedSaveIsRefusedBeforeAnythingIsTornDown)
{
    Runtime("logic.prop")->SetKeyValue<int>(Symbol("Score"), 7);
    Runtime("other.prop")->SetKeyValue<String>(Symbol("Text"), String("a longer value to cut into"));
    ASSERT_TRUE(SaveLoadManager::Save("good", false));
    const std::string good = Bytes("good.save");
    // Everything before the reserved bytes is read.
    const size_t data = good.size() - SaveLoadManager::kReservedBytes;
    std::vector<std::pair<std::string, std::string>> cases = {
        {"empty", ""},
        {"8 bytes", good.substr(0, 8)},
        {"wrong magic", "XXXX" + good.substr(4)},
    };
    for (int k = 1; k < 8; ++k)
        cases.push_back({"cut at " + std::to_string(k) + "/8", good.substr(0, data * k / 8)});
    cases.push_back({"cut before the reserved bytes", good.substr(0, data - 1)});
    // A flipped byte in the scrambled class table.
    std::string flipped = good;
    flipped[8 + 8] = char(flipped[8 + 8] ^ 0x5A);
    cases.push_back({"a flipped byte in the class table", flipped});

    Runtime("logic.prop")->SetKeyValue<int>(Symbol("Score"), 9);
    for (const auto& [what, bytes] : cases) {
        SCOPED_TRACE(what);
        Write("bad.save", bytes);
        mEntries.mEntries.clear();
        mServices.mCalls.clear();
        EXPECT_FALSE(LoadNow("bad"));
        EXPECT_EQ(*Int(Runtime("logic.prop"), "Score"), 9) << "the runtime sets are as they were";
        EXPECT_TRUE(mServices.mCalls.empty()) << "the dialogs were not stopped";
        EXPECT_TRUE(ScriptManager::smLoadFile.empty());
        EXPECT_EQ(mEntries.With("Load: the save \"bad.save\"").size(), 1u);
    }
    EXPECT_TRUE(LoadNow("good"));
    EXPECT_EQ(*Int(Runtime("logic.prop"), "Score"), 7);
}

// A load goes ahead only when the scripts can find the save's main script, plain or enciphered;
// a save of another game is refused before anything is torn down.
TEST_F(SaveGameTest, ASaveWhoseMainScriptThisGameLacksIsRefusedBeforeAnythingIsTornDown)
{
    AddFile("ciphered.lenc", "");
    const struct {
        const char* mScript;
        bool mbLoads;
    } cases[] = {{"other_game.lua", false}, {"", false}, {"ciphered.lua", true}, {"start.lua", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mScript);
        ScriptManager::sMostRecentFile = c.mScript;
        Runtime("logic.prop")->SetKeyValue<int>(Symbol("Score"), 7);
        ASSERT_TRUE(SaveLoadManager::Save("slot", false));
        Runtime("logic.prop")->SetKeyValue<int>(Symbol("Score"), 9);
        mEntries.mEntries.clear();
        mServices.mCalls.clear();
        ScriptManager::smLoadFile.clear();
        EXPECT_EQ(LoadNow("slot"), c.mbLoads);
        EXPECT_EQ(*Int(Runtime("logic.prop"), "Score"), c.mbLoads ? 7 : 9);
        EXPECT_EQ(mServices.mCalls.empty(), !c.mbLoads) << "the dialogs were stopped";
        EXPECT_EQ(ScriptManager::smLoadFile, c.mbLoads ? c.mScript : "");
        EXPECT_EQ(mEntries.With("which this game does not have").size(), c.mbLoads ? 0u : 1u);
    }
}

// A save's main script must be a script of the game's data: a file of the user folder (a Lua text
// written there, a save, the preferences) or a data file that is no script is refused before
// anything is torn down, and never runs. Each file sets `ran` to its name if it runs.
TEST_F(SaveGameTest, ASaveWhoseMainScriptIsNoScriptOfTheGameDataIsRefusedBeforeAnythingIsTornDown)
{
    Write("mine.save", "ran = 'mine.save'\n");
    Write("mine.lua", "ran = 'mine.lua'\n");
    Write("prefs.prop", "ran = 'prefs.prop'\n");
    AddFile("demo.dlg", "ran = 'demo.dlg'\n");
    AddFile("start.lua", "ran = 'start.lua'\n");
    AddFile("Other.LUA", "ran = 'Other.LUA'\n");
    ASSERT_TRUE(SaveLoadManager::Save("keep", false));
    // Made by tools/fixtures/make_save_fixtures.py; it names "mine.save".
    Write("user_script.save", MemoryFileSysScope::ReadFixture("save/user_script.save"));
    const struct {
        const char* mSave;
        const char* mScript;  // written into the save, unless the save is a fixture
        bool mbLoads;
    } cases[] = {
        {"user_script", "mine.save", false},  // a Lua text in the user folder
        {"slot", "mine.lua", false},          // likewise, named as a script
        {"slot", "keep.save", false},         // an existing save
        {"slot", "prefs.prop", false},        // the preferences' name
        {"slot", "demo.dlg", false},          // game data that is no script
        {"slot", "Other.LUA", true},          // the extension in any case
        {"slot", "start.lua", true},          // the game's own script
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mScript);
        Runtime("logic.prop")->SetKeyValue<int>(Symbol("Score"), 7);
        if (std::string(c.mSave) == "slot") {
            ScriptManager::sMostRecentFile = c.mScript;
            ASSERT_TRUE(SaveLoadManager::Save(c.mSave, false));
        }
        Runtime("logic.prop")->SetKeyValue<int>(Symbol("Score"), 9);
        Lua("ran = nil");
        mEntries.mEntries.clear();
        mServices.mCalls.clear();
        ScriptManager::smLoadFile.clear();
        EXPECT_EQ(LoadNow(c.mSave), c.mbLoads);
        EXPECT_EQ(*Int(Runtime("logic.prop"), "Score"), c.mbLoads ? 7 : 9);
        EXPECT_EQ(mServices.mCalls.empty(), !c.mbLoads) << "the dialogs were stopped";
        EXPECT_EQ(mEntries.With("which this game does not have").size(), c.mbLoads ? 0u : 1u);
        // The next script update runs what the load asked for.
        ScriptManager::Update(0.0f);
        lua_getglobal(State(), "ran");
        const char* ran = lua_tostring(State(), -1);
        EXPECT_EQ(std::string(ran ? ran : "nothing"), c.mbLoads ? c.mScript : "nothing");
        lua_pop(State(), 1);
    }
}

// A NUL in the save's main script ends the name the folders look up, after the ".lua" that was
// checked: on a folder on disk, "notes.txt\0.lua" is found as the game's notes.txt, and the
// load runs notes.txt from the user folder, searched first. A name that is no plain file name is
// refused before anything is torn down, and the line names it whole.
TEST_F(SaveGameTest, ASaveWhoseMainScriptIsNoPlainFileNameIsRefusedWithItsNameWhole)
{
    using namespace std::string_literals;
    char folder[] = "/tmp/zqgamedataXXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    const std::string gamePath = std::string(folder) + "/";
    for (const char* name : {"notes.txt", "data.prop", "start.lua"})
        std::ofstream(gamePath + name) << "ran = '" << name << "'\n";
    Write("notes.txt", "ran = 'user notes.txt'\n");
    auto* game = new DirectoryiPhone();
    game->Init(gamePath.c_str(), false, kFileROM);
    FileSysBase* fs = FileSysBase::pgFileSys;
    Ptr<FileSys_Directory> memoryData = fs->GetHomeDir(FileSysBase::kHomeGameData);
    fs->AddDirectory(game, false);
    fs->SetHomeDirectory(FileSysBase::kHomeGameData, Ptr<FileSys_Directory>(game));

    const struct {
        std::string mScript;
        const char* mShown;  // as the refusal names it; null: the save loads
    } cases[] = {
        {"notes.txt\0.lua"s, "notes.txt\\0.lua"},  // the user folder's Lua text
        {"data.prop\0.lua"s, "data.prop\\0.lua"},  // game data that is no Lua
        {"start.lua", nullptr},                    // the game's own script
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mShown ? c.mShown : c.mScript.c_str());
        const bool loads = c.mShown == nullptr;
        ScriptManager::sMostRecentFile = String(c.mScript.data(), c.mScript.size());
        Runtime("logic.prop")->SetKeyValue<int>(Symbol("Score"), 7);
        ASSERT_TRUE(SaveLoadManager::Save("slot", false));
        Runtime("logic.prop")->SetKeyValue<int>(Symbol("Score"), 9);
        Lua("ran = nil");
        mEntries.mEntries.clear();
        mServices.mCalls.clear();
        ScriptManager::smLoadFile.clear();
        EXPECT_EQ(LoadNow("slot"), loads);
        EXPECT_EQ(*Int(Runtime("logic.prop"), "Score"), loads ? 7 : 9);
        EXPECT_EQ(mServices.mCalls.empty(), !loads) << "the dialogs were stopped";
        if (!loads)
            EXPECT_EQ(mEntries
                          .With("Load: the save \"slot.save\" names the main script \""s + c.mShown +
                                "\", which this game does not have; the game goes on as it was.")
                          .size(),
                      1u);
        EXPECT_EQ(ScriptManager::smLoadFile, loads ? "start.lua" : "");
        // Nothing the refused names reach runs (the game's start.lua found first is the test's empty one).
        ScriptManager::Update(0.0f);
        lua_getglobal(State(), "ran");
        const char* ran = lua_tostring(State(), -1);
        EXPECT_EQ(std::string(ran ? ran : "nothing"), "nothing");
        lua_pop(State(), 1);
    }

    fs->SetHomeDirectory(FileSysBase::kHomeGameData, memoryData);
    fs->RemoveDirectory(Ptr<FileSys_Directory>(game));
    delete game;
    std::error_code ec;
    std::filesystem::remove_all(gamePath, ec);
}

// A name of thousands of bytes would fill the console's line: the refusal shows its start (200
// characters, escapes included) and its length, and the line ends whole, as the listeners have it
// and as it is printed, even with both names long and every shown byte escaped. The save's name
// may carry any folders: only its file name is opened.
TEST_F(SaveGameTest, ARefusedMainScriptOfThousandsOfBytesIsShownByItsStartAndLength)
{
    std::string escaped;
    for (int i = 0; i < 50; ++i)
        escaped += "\\x01";
    const struct {
        std::string mRequest;
        std::string mScript;
        std::string mShown;  // the save's name and the script's, as the line shows them
    } cases[] = {
        {"slot", std::string(5000, 'a') + ".lua",
         "\"slot.save\" names the main script \"" + std::string(200, 'a') + "...\" (5004 bytes)"},
        {std::string(3000, '\x01') + "/slot", std::string(5000, '\x01') + ".lua",
         "\"" + escaped + "...\" (3010 bytes) names the main script \"" + escaped + "...\" (5004 bytes)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mShown.substr(0, 40));
        const std::string line =
            "Load: the save " + c.mShown + ", which this game does not have; the game goes on as it was.";
        ScriptManager::sMostRecentFile = String(c.mScript.data(), c.mScript.size());
        ASSERT_TRUE(SaveLoadManager::Save("slot", false));
        mEntries.mEntries.clear();
        testing::internal::CaptureStderr();
        EXPECT_FALSE(LoadNow(c.mRequest.c_str()));
        const std::string printed = testing::internal::GetCapturedStderr();
        const auto lines = mEntries.With("Load: the save ");
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0].mText, line);
        EXPECT_NE(printed.find(line + "\n"), std::string::npos) << "printed: " << printed;
    }
}

TEST_F(SaveGameTest, ASavedNameThatIsNoRuntimeSetIsLeftAlone)
{
    // Saves that name a set the game loaded from a file, and a scene: made here as runtime sets.
    Runtime("prefs.prop")->SetKeyValue<int>(Symbol("Volume"), 1);
    Runtime("x.scene")->SetKeyValue<int>(Symbol("Count"), 1);
    Runtime("logic.prop")->SetKeyValue<int>(Symbol("Score"), 7);
    ASSERT_TRUE(SaveLoadManager::Save("names", false));
    SaveLoadManager::ClearRuntimeProperties(true);

    PropertySet* prefs = nullptr;
    AddSet("prefs.prop", &prefs);
    prefs->SetKeyValue<int>(Symbol("Volume"), 5);
    ASSERT_TRUE(LoadNow("names"));
    EXPECT_EQ(*Int(prefs, "Volume"), 5);
    HandleObjectInfo* scene = mpCache->FindCachedObject("x.scene").Get();
    EXPECT_TRUE(!scene || scene == HandleBase::kNotFound.GetHandleObjectInfo())
        << "no set is made under a scene's name";
    EXPECT_EQ(*Int(Runtime("logic.prop"), "Score"), 7);
    EXPECT_EQ(mEntries.With("names no runtime set").size(), 2u);
}

TEST_F(SaveGameTest, AFailedSaveLeavesTheOldSaveWhole)
{
    Runtime("logic.prop")->SetKeyValue<int>(Symbol("Score"), 7);
    ASSERT_TRUE(SaveLoadManager::Save("slot", false));
    const std::string old = Bytes("slot.save");
    Runtime("logic.prop")->SetKeyValue<String>(Symbol("Big"), String(std::string(200000, 'x').c_str()));

    // A file size limit the new save passes: the write fails in a child process.
    const int status =
        zqtest::RunInChild({.mFileSizeLimit = 4096}, [] { return SaveLoadManager::Save("slot", false) ? 1 : 0; });
    ASSERT_NE(status, zqtest::kNoChild);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the save answered true";
    EXPECT_EQ(Bytes("slot.save"), old);
    for (const auto& entry : std::filesystem::directory_iterator(mUserPath))
        EXPECT_EQ(entry.path().filename(), "slot.save") << "a temporary file was left";

    // No user folder: false, with a line.
    FileSysBase::pgFileSys->SetHomeDirectory(FileSysBase::kHomeUser, Ptr<FileSys_Directory>());
    mEntries.mEntries.clear();
    EXPECT_FALSE(SaveLoadManager::Save("slot", false));
    EXPECT_EQ(mEntries.With("no user folder").size(), 1u);
    EXPECT_EQ(Bytes("slot.save"), old);
    // Exits are allowed again after each failure, as after each save.
    EXPECT_EQ(GameEngine::msExitManual.mAllowCount, 1);
}

// A save killed mid-write (its child process killed as the write passes a file size limit)
// leaves the old save whole, and what it left behind goes with the next save of that name. One
// refused there (the limit's signal ignored) fails with a line naming the system's reason.
TEST_F(SaveGameTest, SavesKilledMidWriteLeaveTheOldSaveAndNoTemporaryPastTheNextSave)
{
    Runtime("logic.prop")->SetKeyValue<int>(Symbol("Score"), 7);
    ASSERT_TRUE(SaveLoadManager::Save("slot", false));
    const std::string old = Bytes("slot.save");
    Runtime("logic.prop")->SetKeyValue<String>(Symbol("Big"), String(std::string(200000, 'x').c_str()));
    const auto others = [&] {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(mUserPath))
            if (entry.path().filename() != "slot.save")
                names.push_back(entry.path().filename());
        return names;
    };

    const int refusedStatus = zqtest::RunInChild({.mFileSizeLimit = 4096}, [] {
        LineRecorder lines;
        ConsoleBase::pgCon->AddCallback(&lines);
        const bool saved = SaveLoadManager::Save("slot", false);
        const bool named = lines.Saw("Close: Unable to write \"slot.save\": File too large.");
        for (const std::string& line : lines.mLines)
            fprintf(stderr, "refused save: %s\n", line.c_str());
        return saved ? 1 : named ? 0 : 2;
    });
    ASSERT_NE(refusedStatus, zqtest::kNoChild);
    EXPECT_TRUE(WIFEXITED(refusedStatus) && WEXITSTATUS(refusedStatus) == 0)
        << "the refused save's line names no reason: " << refusedStatus;
    EXPECT_EQ(Bytes("slot.save"), old);
    EXPECT_TRUE(others().empty()) << others().front();

    for (int kill = 0; kill < 2; ++kill) {
        const zqtest::ChildOptions killedMidWrite = {.mFileSizeLimit = 4096,
                                                     .mOnFileSizeLimit = [](int) { raise(SIGKILL); }};
        const int status = zqtest::RunInChild(killedMidWrite, [] {
            SaveLoadManager::Save("slot", false);
            return 0;
        });
        ASSERT_NE(status, zqtest::kNoChild);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "the save was not killed";
        EXPECT_EQ(Bytes("slot.save"), old);
    }
    EXPECT_LE(others().size(), 1u) << "a temporary file per killed save";

    ASSERT_TRUE(SaveLoadManager::Save("slot", false));
    EXPECT_TRUE(others().empty()) << others().front();
    ASSERT_TRUE(LoadNow("slot"));
    EXPECT_EQ(Runtime("logic.prop")->GetKeyValue<String>(Symbol("Big"), false)->size(), 200000u);
}

// The player (the user "nobody", in a child process) saves into a folder others can write, where
// root planted the save's temporary: the player's save stays the player's with its mode, and the
// planted file is neither written nor taken.
TEST_F(SaveGameTest, ATemporaryAnotherUserPlantedIsLeftAlone)
{
    if (!CanRunAs("nobody"))
        GTEST_SKIP() << "needs root and the user \"nobody\": the planter is root, the player another user";
    const passwd* nobody = getpwnam("nobody");
    const uid_t playerUid = nobody->pw_uid;
    const gid_t playerGid = nobody->pw_gid;
    const std::string save = mUserPath + "slot.save";
    const std::string planted = mUserPath + ".slot.save.tmp";
    for (const mode_t folderMode : {mode_t(0777), mode_t(01777)}) {
        SCOPED_TRACE("a folder of mode " + std::to_string(folderMode));
        Runtime("logic.prop")->SetKeyValue<int>(Symbol("Score"), 7);
        ASSERT_TRUE(SaveLoadManager::Save("slot", false));
        ASSERT_EQ(chown(save.c_str(), playerUid, playerGid), 0);
        ASSERT_EQ(chmod(save.c_str(), 0600), 0);
        ASSERT_EQ(chmod(mUserPath.c_str(), folderMode), 0);
        std::ofstream(planted, std::ios::binary) << "planted";
        ASSERT_EQ(chmod(planted.c_str(), 0666), 0);

        Runtime("logic.prop")->SetKeyValue<int>(Symbol("Score"), 8);
        const int status = zqtest::RunInChild({.mAlarmSeconds = 30, .mpUser = "nobody"}, [] {
            LineRecorder lines;
            ConsoleBase::pgCon->AddCallback(&lines);
            const bool saved = SaveLoadManager::Save("slot", false);
            for (const std::string& line : lines.mLines)
                fprintf(stderr, "player's save: %s\n", line.c_str());
            return saved ? 0 : 1;
        });
        ASSERT_NE(status, zqtest::kNoChild);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the player's save failed: " << status;
        struct stat st;
        ASSERT_EQ(stat(save.c_str(), &st), 0);
        EXPECT_EQ(st.st_uid, playerUid) << "the save changed hands";
        EXPECT_EQ(st.st_mode & 07777, 0600u);
        EXPECT_TRUE(stat(planted.c_str(), &st) == 0 && st.st_uid == 0 && (st.st_mode & 07777) == 0666)
            << "the planted file was taken";
        EXPECT_TRUE(Bytes(".slot.save.tmp") == "planted") << "the planted file was written";
        std::set<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(mUserPath))
            names.insert(entry.path().filename());
        EXPECT_EQ(names, (std::set<std::string>{".slot.save.tmp", "slot.save"}));
        ASSERT_TRUE(LoadNow("slot"));
        EXPECT_EQ(*Int(Runtime("logic.prop"), "Score"), 8) << "the player's save is not the one on disk";
        std::filesystem::remove(planted);
    }
}

// Another user (the user "nobody", in a child process) who can write the save folder plants FIFOs
// at the save's shared temporary and at the first hundred names of its own that a writer of a known
// pid would have taken: the save (in a child whose pid the planter is told) still goes through, and
// the FIFOs are left alone.
TEST_F(SaveGameTest, TemporaryNamesAnotherUserForesawDoNotBlockTheSave)
{
    if (!CanRunAs("nobody"))
        GTEST_SKIP() << "needs root and the user \"nobody\": the planter is another user";
    const passwd* nobody = getpwnam("nobody");
    for (const mode_t folderMode : {mode_t(0777), mode_t(01777)}) {
        SCOPED_TRACE(folderMode == 0777 ? "a folder of mode 0777" : "a folder of mode 1777");
        Runtime("logic.prop")->SetKeyValue<int>(Symbol("Score"), 7);
        ASSERT_TRUE(SaveLoadManager::Save("slot", false));
        ASSERT_EQ(chmod(mUserPath.c_str(), folderMode), 0);
        Runtime("logic.prop")->SetKeyValue<int>(Symbol("Score"), 8);

        int go[2];
        ASSERT_EQ(pipe(go), 0);
        const pid_t saver = StartChild({.mAlarmSeconds = 30}, [&] {
            close(go[1]);
            char byte = 0;
            if (read(go[0], &byte, 1) != 1)
                return 3;
            LineRecorder lines;
            ConsoleBase::pgCon->AddCallback(&lines);
            const bool saved = SaveLoadManager::Save("slot", false);
            for (const std::string& line : lines.mLines)
                fprintf(stderr, "the save: %s\n", line.c_str());
            return saved ? 0 : 1;
        });
        close(go[0]);
        ASSERT_GT(saver, 0);
        std::set<std::string> fifos = {".slot.save.tmp"};
        for (int n = 0; n < 100; ++n)
            fifos.insert(".slot.save." + std::to_string(saver) + "_" + std::to_string(n) + ".tmp");
        const int planter = RunInChild({.mAlarmSeconds = 30, .mpUser = "nobody"}, [&] {
            for (const std::string& name : fifos)
                if (mkfifo((mUserPath + name).c_str(), 0644) != 0)
                    return 1;
            return 0;
        });
        EXPECT_TRUE(write(go[1], "g", 1) == 1);
        close(go[1]);
        const int status = WaitForChild(saver);
        ASSERT_TRUE(WIFEXITED(planter) && WEXITSTATUS(planter) == 0) << "the FIFOs were not planted: " << planter;
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the save failed: " << status;

        std::set<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(mUserPath)) {
            const std::string name = entry.path().filename();
            names.insert(name);
            struct stat st;
            if (fifos.count(name))
                EXPECT_TRUE(lstat(entry.path().c_str(), &st) == 0 && S_ISFIFO(st.st_mode) &&
                            st.st_uid == nobody->pw_uid)
                    << name << " was taken";
        }
        std::set<std::string> expected = fifos;
        expected.insert("slot.save");
        EXPECT_EQ(names, expected);
        ASSERT_TRUE(LoadNow("slot"));
        EXPECT_EQ(*Int(Runtime("logic.prop"), "Score"), 8) << "the save on disk is not the new one";
        for (const std::string& name : fifos)
            std::filesystem::remove(mUserPath + name);
    }
}

// A save whose temporary cannot be made names the system's reason and leaves what is there. Each
// case runs in a child process; the user folder runs out of inodes on a small memory disk of the
// child's own mount namespace.
TEST_F(SaveGameTest, ASaveThatCannotMakeItsTemporaryNamesTheReason)
{
    const int kNoMount = 3;
    // Every name below the user folder with its bytes.
    const auto folderNow = [&] {
        std::map<std::string, std::string> bytes;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(mUserPath)) {
            const std::string name = entry.path().string().substr(mUserPath.size());
            bytes[name] = entry.is_regular_file() ? Bytes(name) : "<folder>";
        }
        return bytes;
    };
    const struct {
        const char* mName;
        std::function<bool()> mPrepare;  // false: the case cannot be made here
        const char* mLine;
    } cases[] = {
        {"the save is a folder",
         [&] {
             std::filesystem::create_directory(mUserPath + "slot.save");
             std::ofstream(mUserPath + "slot.save/inside") << "kept";
             return true;
         },
         "Close: Unable to open for writing \"slot.save\": Is a directory."},
        {"the user folder is out of inodes",
         [&] {
             // Two inodes: the folder and the old save.
             if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
                 mount("zqtest", mUserPath.c_str(), "tmpfs", 0, "size=1m,nr_inodes=2,mode=0700") != 0)
                 return false;
             return SaveLoadManager::Save("slot", false);
         },
         "Close: Unable to open for writing \"slot.save\": No space left on device."},
    };
    std::vector<std::string> notMade;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mName);
        const int status = zqtest::RunInChild({.mAlarmSeconds = 30}, [&] {
            if (!c.mPrepare())
                return kNoMount;
            const std::map<std::string, std::string> before = folderNow();
            LineRecorder lines;
            ConsoleBase::pgCon->AddCallback(&lines);
            const bool saved = SaveLoadManager::Save("slot", false);
            for (const std::string& line : lines.mLines)
                fprintf(stderr, "refused save: %s\n", line.c_str());
            return saved ? 1 : !lines.Saw(c.mLine) ? 2 : folderNow() != before ? 4 : 0;
        });
        ASSERT_NE(status, zqtest::kNoChild);
        ASSERT_TRUE(WIFEXITED(status)) << status;
        if (WEXITSTATUS(status) == kNoMount) {
            notMade.push_back(c.mName);
            continue;
        }
        EXPECT_EQ(WEXITSTATUS(status), 0) << "1: saved, 2: no such line, 4: the folder changed";
        std::filesystem::remove_all(mUserPath + "slot.save");
    }
    if (!notMade.empty())
        GTEST_SKIP() << "a memory disk could not be mounted for: " << notMade.front();
}

// Saves laid out by tools/fixtures/make_save_fixtures.py.
TEST_F(SaveGameTest, SavesWrittenByAnIndependentWriterLoad)
{
    for (const char* name : {"records.save", "parents.save", "image.save", "huge_agents.save", "huge_names.save",
                             "version.save", "offset_past.save", "offset_zero.save", "other_game.save"})
        Write(name, MemoryFileSysScope::ReadFixture(std::string("save/") + name));

    ASSERT_TRUE(LoadNow("records"));
    const DCArray<SaveGame::AgentInfo>& records = SaveLoadManager::sLoadGame.mAgentInfo;
    ASSERT_EQ(records.mSize, 3);
    EXPECT_EQ(records[1].mAgentName, "Rider");
    EXPECT_EQ(records[1].mQuaternion.y, 1.0f);
    EXPECT_EQ(records[1].mAttachedToAgent, "Base");
    EXPECT_EQ(records[2].mAttachedToNode, Symbol("grip"));
    EXPECT_EQ(*Int(Runtime("logic.prop"), "Score"), 7);
    EXPECT_EQ(*Int(Runtime("moved.prop"), "Steps"), 2);

    // A set whose file names a parent is read without it.
    NewSet("base.prop")->SetKeyValue<int>(Symbol("Inherited"), 1);
    ASSERT_TRUE(LoadNow("parents"));
    EXPECT_EQ(*Int(Runtime("child.prop"), "Steps"), 4);
    EXPECT_TRUE(Runtime("child.prop")->mParentList.empty());

    // A trailer does not disturb the load; trailers pointing outside the file give no image.
    ASSERT_TRUE(LoadNow("image"));
    EXPECT_EQ(*Int(Runtime("logic.prop"), "Score"), 7);
    for (const char* name : {"offset_past", "offset_zero", "records"})
        EXPECT_TRUE(SaveLoadManager::GetSaveGameImage(name).IsEmpty() ||
                    !SaveLoadManager::GetSaveGameImage(name).ObjectPointer())
            << name;
    Handle<ZqTexture> image = SaveLoadManager::GetSaveGameImage("image");
    ASSERT_NE(image.ObjectPointer(), nullptr);
    EXPECT_EQ(image->mWidth, 64u);
    EXPECT_EQ(image->mHeight, 48u);

    for (const char* name : {"huge_agents", "huge_names", "version", "other_game"}) {
        SCOPED_TRACE(name);
        Runtime("logic.prop")->SetKeyValue<int>(Symbol("Score"), 9);
        EXPECT_FALSE(LoadNow(name));
        EXPECT_EQ(*Int(Runtime("logic.prop"), "Score"), 9);
    }
}

}  // namespace
}  // namespace zqtest
