// Playback controllers made by a script on a started engine, stepped by the frame loop: bad times,
// time scales, contributions and lengths give their console lines and never hang the frame, and
// the shutdown ends and collects every controller.

#include "LifecycleTestHelpers.h"

#include "playback/PlaybackController.h"
#include "scripting/LuaFunctionRegistration.h"
#include "scripting/ScriptManager.h"

#include "lua.h"

#include <cmath>

using namespace zqtest;

namespace {

std::vector<Ptr<PlaybackController>> sHeld;

// TController(length, time scale, time, contribution, looping): a playing controller the test
// holds; its table is returned.
int TController(lua_State* L)
{
    PlaybackController* c = new PlaybackController();
    sHeld.push_back(c);
    c->SetLength(float(lua_tonumber(L, 1)));
    c->SetTimeScale(float(lua_tonumber(L, 2)));
    if (lua_toboolean(L, 5))
        c->mFlags.Set(PlaybackController::ePlaybackLooping);
    c->SetTime(float(lua_tonumber(L, 3)));
    c->SetContribution(float(lua_tonumber(L, 4)));
    c->Play();
    lua_settop(L, 0);
    ScriptManager::PushObject(L, c, MetaClassDescription_Typed<PlaybackController>::GetMetaClassDescription());
    return 1;
}
const LuaFunctionRegObject sTController(gLuaCollectionLuaPlaybackController, TController, "TController");

class PlaybackSteps : public LifecycleTest {
protected:
    void SetUp() override
    {
        LifecycleTest::SetUp();
        // The recording services note the controllers' steps; here they run too.
        mLog.mOnCall = [](const std::string& call) {
            if (call == "PlaybackControllerUpdatePlaybackControllers")
                PlaybackController::UpdatePlaybackControllers(Metrics::mFrameTime, Metrics::mActualFrameTime);
            else if (call == "PlaybackControllerTerminateAll")
                PlaybackController::TerminateAll();
            else if (call == "PlaybackControllerGarbageCollect")
                PlaybackController::GarbageCollect();
        };
    }
    void TearDown() override
    {
        sHeld.clear();
        LifecycleTest::TearDown();
    }
    int Count(const std::string& text) const
    {
        int count = 0;
        for (const std::string& line : mConsole.mLines)
            count += line.find(text) != std::string::npos;
        return count;
    }
};

TEST_F(PlaybackSteps, BadNumbersFromScriptsGiveTheirLinesAndNoHang)
{
    ASSERT_TRUE(Start());
    Frame(16);
    struct Case {
        const char* call;
        const char* line;  // written at least once, or null for none
        bool completes;
    };
    const Case cases[] = {
        {"TController(0, 1, 0, 1, false)", "Playback Controller has zero length!", true},
        {"TController(0/0, 1, 0, 1, true)", "Playback Controller has zero length!", true},
        {"TController(1, 0/0, 0, 1, true)", "Bad time in PlaybackController", false},
        {"TController(1, 1/0, 0, 1, true)", "Bad time in PlaybackController", false},
        {"TController(1, -1/0, 0, 1, false)", nullptr, true},  // runs to its start at once
        {"TController(2, 1e30, 0, 1, true)", nullptr, false},  // wraps whole lengths at once
        {"TController(2, 1, 0/0, 1, true)", "Bad time in PlaybackController", false},
        {"TController(2, 1, 1/0, 1, false)", "Bad time in PlaybackController", false},
        {"TController(2, 1, 0.5, 0/0, true)", nullptr, false},
        {"TController(2, 1, 0.5, -1/0, true)", nullptr, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.call);
        sHeld.clear();
        const int before = c.line ? Count(c.line) : 0;
        ScriptManager::Execute(String("local c = ") + c.call + " if type(c) ~= 'table' then print('no table') end");
        ASSERT_EQ(sHeld.size(), 1u);
        for (int i = 0; i < 4; ++i)
            Frame(100);
        PlaybackController* p = sHeld[0];
        if (c.line) {
            EXPECT_GT(Count(c.line), before);
        }
        EXPECT_EQ(p->TestFlag(PlaybackController::ePlaybackCompleted), c.completes);
        EXPECT_TRUE(std::isfinite(p->mTime));
        EXPECT_TRUE(p->mTime >= 0.0f && p->mTime <= std::fmax(p->mLength, 0.0f)) << p->mTime;
        p->Stop();
    }
    EXPECT_FALSE(mConsole.Saw("no table"));

    // Shutdown ends every controller and collects those nobody holds.
    sHeld.clear();
    Stop();
    EXPECT_EQ(PlaybackController::msPlaybackControllerList.size(), 0);
}

}  // namespace
