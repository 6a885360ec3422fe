// The Animation collection from Lua: PlayAnimation and the other plays on real agents, their animation managers and the
// animation file anm/arm_turn.anm (tools/fixtures/make_anm_pose_fixtures.py: a skeleton track for "arm" and the
// keyframed float property "glow" from 0 to 1 over one second): the controller each call leaves
// (length, name, priority, looping, playing; a priority outside the integers counts as the lowest,
// with a line), that it drives the agent, and the calls that give nil (no agent, no animation)
// without making a controller.

#include "animation/Animation.h"
#include "animation/AnimationManager.h"
#include "core/debug/Metrics.h"
#include "core/thread/Thread.h"
#include "playback/PlaybackController.h"
#include "resources/files/DirectoryiPhone.h"
#include "resources/files/FileSysBase.h"
#include "scene/SceneTestHelpers.h"
#include "scripting/ScriptServices.h"
#include "support/MemoryFileSysScope.h"
#include "support/ServiceScope.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

namespace {

class LuaAnimationTest : public zqtest::SceneTest {
protected:
    void SetUp() override
    {
        SceneTest::SetUp();
        AddFile("arm_turn.anm", zqtest::MemoryFileSysScope::ReadFixture("anm/arm_turn.anm"));
        Handle<PropertySet> guyClass = NewSet("guy_class.prop");
        guyClass->SetKeyValue(Symbol("glow"), 0.0f);
        mpScene = NewScene("stage.scene");
        mpGuy = NewAgent("Guy", mpScene, {guyClass});
        mFrame = Metrics::mFrameNum;
    }
    void TearDown() override
    {
        Metrics::mFrameNum = mFrame;
        // The animations' locks go while the cache is still there.
        for (PlaybackController* controller : PlaybackController::msPlaybackControllerList)
            controller->UnlockLockedResources();
        SceneTest::TearDown();  // the agents, and with them their managers
        for (PlaybackController* controller : Controllers())
            delete controller;
    }
    static std::vector<PlaybackController*> Controllers()
    {
        std::vector<PlaybackController*> all;
        for (PlaybackController* controller : PlaybackController::msPlaybackControllerList)
            all.push_back(controller);
        return all;
    }
    float Glow() { return *mpGuy->GetRuntimeProperties()->GetKeyValue<float>(Symbol("glow"), false); }

    Scene* mpScene = nullptr;
    Agent* mpGuy = nullptr;
    int32_t mFrame = 0;
};

TEST_F(LuaAnimationTest, APlayLeavesAPlayingControllerThatDrivesTheAgent)
{
    struct Case {
        const char* mCall;
        int mPriority;
        bool mbLooping;
        const char* mLine = nullptr;  // the priority's line
    };
    const Case cases[] = {
        {"PlayAnimation('Guy', 'arm_turn')", 0, false},
        {"PlayAnimation('Guy', 'arm_turn.anm', 3)", 3, false},
        {"PlayAnimation('Guy', 'arm_turn', 2.75, true)", 2, true},  // the priority truncated
        {"PlayAnimation('Guy', 'arm_turn', -1, false)", -1, false},
        // Outside the integers: the lowest priority, with a line, and no undefined cast.
        {"PlayAnimation('Guy', 'arm_turn', 3e9)", INT32_MIN, false,
         "PlayAnimation: the priority 3000000000 lies outside the integers; it counts as -2147483648"},
        {"PlayAnimation('Guy', 'arm_turn', 1e30)", INT32_MIN, false, "PlayAnimation: the priority 1e+30"},
        {"PlayAnimation('Guy', 'arm_turn', 0/0)", INT32_MIN, false, "PlayAnimation: the priority -nan"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mCall);
        mLines.mLines.clear();
        const std::vector<PlaybackController*> before = Controllers();
        const int top = Push(c.mCall);
        std::vector<PlaybackController*> made;
        for (PlaybackController* controller : Controllers())
            if (std::find(before.begin(), before.end(), controller) == before.end())
                made.push_back(controller);
        ASSERT_EQ(made.size(), 1u);
        PlaybackController* controller = made[0];
        EXPECT_FALSE(lua_isnil(State(), top));
        lua_settop(State(), 0);
        EXPECT_EQ(controller->GetLength(), 1.0f);
        EXPECT_EQ(controller->mName, Symbol("arm_turn"));
        EXPECT_EQ(controller->GetPriority(), c.mPriority);
        EXPECT_EQ(mLines.Saw(c.mLine ? c.mLine : "outside the integers"), c.mLine != nullptr);
        EXPECT_TRUE(controller->TestFlag(PlaybackController::ePlaybackActive));
        EXPECT_EQ(controller->TestFlag(PlaybackController::ePlaybackLooping), c.mbLooping);

        // The property follows this controller alone once the others are stopped.
        for (PlaybackController* other : before)
            other->SetContribution(0.0f);
        controller->SetTime(0.25f);
        ++Metrics::mFrameNum;
        AnimationManager::UpdateAnimationManagers(AnimationManager::eTargetProperties);
        PropertySet::UpdatePropertyChanges();
        EXPECT_NEAR(Glow(), 0.25f, 1e-5f);
    }
}

TEST_F(LuaAnimationTest, NoAgentOrNoAnimationGivesNilAndNoController)
{
    for (const char* call : {"PlayAnimation('Nobody', 'arm_turn')", "PlayAnimation('Guy', 'missing')",
                             "PlayAnimation('Guy')", "PlayAnimation()"}) {
        SCOPED_TRACE(call);
        const int top = Push(call);
        EXPECT_TRUE(lua_isnil(State(), top));
        lua_settop(State(), 0);
        EXPECT_TRUE(Controllers().empty());
    }
    EXPECT_EQ(AnimationManager::GetManager(*mpGuy, false), nullptr);
}

}  // namespace

namespace {

using LuaAnimationPlays = LuaAnimationTest;

// The other plays: PlayAnimationLooping at priority 0, looping; PlayAnimationAndWait once, at the
// priority of a third argument only when it is the last, its thread woken by the play's end.
TEST_F(LuaAnimationPlays, LoopingAndWaitingPlays)
{
    Thread::GetTempBuffer();
    zqtest::RunLua(State(), "log = '' function L(text) log = log .. text end");
    struct Case {
        const char* mCall;
        int mPriority;
        bool mbLooping;
    };
    const Case cases[] = {
        {"PlayAnimationLooping('Guy', 'arm_turn')", 0, true},
        {"PlayAnimation('Guy', 'arm_turn', 5, true)", 5, true},
        {"ThreadStart(function() PlayAnimationAndWait('Guy', 'arm_turn', 3) L('w') end)", 3, false},
        {"ThreadStart(function() PlayAnimationAndWait('Guy', 'arm_turn', 3, true) L('w') end)", 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mCall);
        zqtest::RunLua(State(), (std::string("log = '' ") + c.mCall).c_str());
        Ptr<PlaybackController> controller = PlaybackController::msPlaybackControllerList.mpTail;
        ASSERT_NE(controller, nullptr);
        EXPECT_EQ(controller->mName, Symbol("arm_turn"));
        EXPECT_EQ(controller->GetPriority(), c.mPriority);
        EXPECT_EQ(controller->TestFlag(PlaybackController::ePlaybackLooping), c.mbLooping);
        EXPECT_TRUE(controller->TestFlag(PlaybackController::ePlaybackActive));
        // A second and two steps: a looping play goes on, a waiting thread wakes.
        for (int i = 0; i < 63; ++i) {
            PlaybackController::UpdatePlaybackControllers(1.0f / 60.0f, 1.0f / 60.0f);
            ScriptManager::Update(1.0f / 60.0f);
        }
        EXPECT_EQ(zqtest::RunLua(State(), "return log"), c.mbLooping ? "" : "w");
        EXPECT_EQ(controller->TestFlag(PlaybackController::ePlaybackActive), c.mbLooping);
        controller->Stop();
    }
    EXPECT_EQ(zqtest::RunLua(State(), "return PlayAnimationAndWait('Nobody', 'arm_turn'), "
                                      "PlayAnimationLooping('Guy', 'missing')"),
              "nil,nil");
}

TEST_F(LuaAnimationPlays, NameLengthAndClear)
{
    const int top = Push("AnimationGetName('arm_turn')");
    EXPECT_EQ(ScriptManager::PopSymbol(State(), top), Symbol("arm_turn"));  // as the file names it
    lua_settop(State(), 0);
    EXPECT_EQ(zqtest::RunLua(State(), "return AnimationGetLength('arm_turn'), AnimationClear('arm_turn'), "
                                      "AnimationGetLength('arm_turn'), AnimationGetName('missing'), "
                                      "AnimationGetLength('missing'), AnimationClear('missing')"),
              "1,true,0,nil,0,false");
}

// AnimationCreate writes into a game data folder on disk: a bare name into its "Animations"
// folder, a name with a folder into that folder; the files read back as empty animations named
// after their file; a second call for a name answers false without a line; a name that leaves
// the game data folder is refused with a line.
TEST_F(LuaAnimationPlays, CreateWritesEmptyAnimations)
{
    char tmpl[] = "/tmp/zqanimXXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    const std::string root = std::string(tmpl) + "/";
    // The file system's current folder is the process's: the folder made here becomes it.
    const std::filesystem::path processFolder = std::filesystem::current_path();
    FileSysBase* fs = FileSysBase::pgFileSys;
    Ptr<FileSys_Directory> home = fs->GetHomeDir(FileSysBase::kHomeGameData);
    Ptr<FileSys_Directory> working = fs->GetWorkingDirectoryPtr();
    DirectoryiPhone* data = new DirectoryiPhone();  // deleted here, with the folders made in it
    data->Init(root.c_str(), false, 0);
    fs->AddDirectory(data, false);
    fs->SetHomeDirectory(FileSysBase::kHomeGameData, data);

    struct Case {
        const char* mName;
        const char* mResult;
        const char* mFile;  // under the folder, "" for none
        const char* mLine;  // a console line holding this
    };
    const Case cases[] = {
        {"walk.txt", "true", "Animations/walk.anm", "Created: \""},
        {"walk", "false", "", nullptr},
        {"Walk.ANM", "false", "", nullptr},  // the file system ignores letter case
        {"moves\\\\jump.anm", "true", "moves/jump.anm", "Created: \""},
        {"../out.anm", "false", "", "AnimationCreate: won't write \"../out.anm\""},
        {"moves/../../out", "false", "", "won't write"},
        {"/tmp/out.anm", "false", "", "won't write"},
        {"", "false", "", "won't write"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mName);
        mLines.mLines.clear();
        EXPECT_EQ(zqtest::RunLua(State(), (std::string("return AnimationCreate('") + c.mName + "')").c_str()),
                  c.mResult);
        EXPECT_EQ(mLines.mLines.size(), c.mLine ? 1u : 0u);
        if (c.mLine)
            EXPECT_TRUE(mLines.Saw(c.mLine));
        if (*c.mFile) {
            std::ifstream in(root + c.mFile, std::ios::binary);
            ASSERT_TRUE(in);
            std::ostringstream bytes;
            bytes << in.rdbuf();
            // Read back through the object cache under another name.
            const std::string copy = std::string("copy_") + std::filesystem::path(c.mFile).filename().string();
            AddFile(copy.c_str(), bytes.str());
            const int top = Push(("AnimationGetName('" + copy + "')").c_str());
            EXPECT_EQ(ScriptManager::PopSymbol(State(), top),
                      Symbol(std::filesystem::path(c.mFile).filename().string().c_str()));
            lua_settop(State(), 0);
            EXPECT_EQ(zqtest::RunLua(State(), ("return AnimationGetLength('" + copy + "')").c_str()), "0");
        }
    }
    fs->SetHomeDirectory(FileSysBase::kHomeGameData, home);
    fs->SetWorkingDirectory(working);
    fs->RemoveDirectory(data);
    delete data;
    std::filesystem::current_path(processFolder);  // before its folder goes, for the tests after this one
    std::filesystem::remove_all(root);
}

}  // namespace
