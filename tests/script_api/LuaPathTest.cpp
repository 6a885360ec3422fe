// PathAgentTo and PathAgentToAndWait from Lua on a scene agent and the strip walk boxes of
// tests/data/wbox/: the walk's controller handed back (nil when no walk starts), and a script
// thread asleep on the walk until it ends, woken in the frame the walk ends; a walk that cannot
// start lets the thread run on at once.

#include "core/debug/Metrics.h"
#include "core/thread/Periodic.h"
#include "playback/PlaybackController.h"
#include "scene/SceneTestHelpers.h"
#include "walking/Mover.h"
#include "walking/PathMover.h"
#include "walking/WalkBoxes.h"

#include "lua.h"

namespace {

class LuaPathTest : public zqtest::SceneTest {
protected:
    void SetUp() override
    {
        SceneTest::SetUp();
        mSavedFrameTime = Metrics::mFrameTime;
        Metrics::mFrameTime = 1.0f / 30.0f;
        std::ifstream in(std::string(ZQ_TEST_DATA_DIR) + "/wbox/strip.wbox", std::ios::binary);
        std::ostringstream bytes;
        bytes << in.rdbuf();
        AddFile("strip.wbox", bytes.str());
        mpScene = NewScene("path.scene");
        mpScene->SetWalkBoxes(Handle<WalkBoxes>("strip.wbox"));
        mpHero = NewAgent("hero", mpScene);
        mpHero->GetNode()->mLocal.mTrans = Vector3(0.5f, 0.0f, 0.5f);
        mpHero->GetNode()->Invalidate();
    }
    void TearDown() override
    {
        SceneTest::TearDown();
        PlaybackController::GarbageCollect();
        Metrics::mFrameTime = mSavedFrameTime;
    }
    // One frame of the parts that walk and wake.
    static void PathFrame()
    {
        PlaybackController::UpdatePlaybackControllers(Metrics::mFrameTime, Metrics::mFrameTime);
        Mover::UpdateMovers(Metrics::mFrameTime);
        Periodic::CallPeriodics();
        ScriptManager::UpdateThreads();
    }
    static std::string Global(const char* name)
    {
        const DCArray<String> result = ScriptManager::Execute(String("return tostring(") + name + ")");
        return result.mSize ? std::string(result[0].c_str()) : std::string();
    }
    static void StartThread(const char* function)
    {
        lua_State* L = ScriptManager::GetState();
        lua_getglobal(L, function);
        ScriptManager::CreateThread(L, lua_gettop(L), false);
        lua_settop(L, 0);
    }

    float mSavedFrameTime = 0.0f;
    Scene* mpScene = nullptr;
    Agent* mpHero = nullptr;
};

TEST_F(LuaPathTest, PathAgentToHandsBackTheWalk)
{
    ScriptManager::Execute(String("walk = PathAgentTo('hero', {x = 3.5, y = 0, z = 0.5})"));
    PathMover* mover = PathMover::GetPathMover(*mpHero, false);
    ASSERT_NE(mover, nullptr);
    EXPECT_TRUE(mover->IsPathing());
    EXPECT_NE(Global("walk"), "nil");
    ScriptManager::Execute(String("walk = PathAgentTo('nobody', {x = 3.5, y = 0, z = 0.5})"));
    EXPECT_EQ(Global("walk"), "nil");
    ScriptManager::Execute(String("walk = PathAgentTo('hero', {x = 0.5, y = 0, z = 0.5})"));
    EXPECT_EQ(Global("walk"), "nil");
}

TEST_F(LuaPathTest, PathAgentToAndWaitSleepsUntilTheWalkEnds)
{
    ScriptManager::Execute(String("function Walk() PathAgentToAndWait('hero', {x = 2.0, y = 0, z = 0.5}) "
                                  "arrived = true end"));
    StartThread("Walk");
    EXPECT_EQ(Global("arrived"), "nil");
    PathMover* mover = PathMover::GetPathMover(*mpHero, false);
    ASSERT_NE(mover, nullptr);
    int frames = 0;
    while (mover->IsPathing() && frames < 200) {
        EXPECT_EQ(Global("arrived"), "nil") << frames;
        PathFrame();
        ++frames;
    }
    // Woken in the frame the walk ended: 1.5 units at 1 unit a second (no walk animator), 45 or
    // 46 steps of 1/30 s as the float sum falls, and the end found one step later.
    EXPECT_EQ(Global("arrived"), "true");
    EXPECT_GE(frames, 46);
    EXPECT_LE(frames, 47);
    EXPECT_NEAR(mpHero->GetNode()->mLocal.mTrans.x, 2.0f, 1e-4);

    // A walk that cannot start: the thread goes on at once.
    ScriptManager::Execute(String("function Stay() PathAgentToAndWait('hero', {x = 2.0, y = 0, z = 0.5}) "
                                  "stayed = true end"));
    StartThread("Stay");
    EXPECT_EQ(Global("stayed"), "true");
}

}  // namespace
