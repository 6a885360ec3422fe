// SoundPlay and SoundPlayNoReturn from Lua on the loopback device: the controller each play
// leaves (the sound's length and name, the volume as contribution, playing or fading in) with
// its sound attached under the empty name, what the script gets back after its own arguments
// (both keep them), and a sound that cannot be had (nil, no controller, the call's line after
// the cache's failed load).

#include "audio/Sound.h"
#include "audio/SoundSystem.h"
#include "playback/PlaybackController.h"
#include "scripting/LuaTestHelpers.h"
#include "scripting/ScriptCacheTestHelpers.h"
#include "scripting/ScriptServices.h"
#include "support/ServiceScope.h"

#include <algorithm>
#include <fstream>
#include <sstream>
#include <vector>

namespace {

// The controller class the playback subsystem hands the host at start-up.
class ControllerClass : public ScriptPlaybackServices {
public:
    const MetaClassDescription* GetControllerClass() override
    {
        return MetaClassDescription_Typed<PlaybackController>::GetMetaClassDescription();
    }
};

class LuaSoundTest : public zqtest::ScriptCacheTest {
protected:
    void SetUp() override
    {
        ScriptCacheTest::SetUp();
        std::ifstream in(std::string(ZQ_TEST_DATA_DIR) + "/audio/len1.wav", std::ios::binary);
        std::ostringstream bytes;
        bytes << in.rdbuf();
        AddFile("chime.wav", bytes.str());
        SoundSystem::smDeviceConfig = SoundDeviceConfig();
        SoundSystem::smDeviceConfig.mbForceLoopback = true;
        SoundSystem::smDeviceConfig.mLoopbackRate = 22050;
        SoundSystem::smDeviceConfig.mLoopbackChannels = 1;
        SoundSystem::smDeviceConfig.mbLoopbackRenderInUpdate = false;
        ASSERT_TRUE(SoundSystem::Initialize());
    }
    void TearDown() override
    {
        ScriptManager::Shutdown();
        for (PlaybackController* controller : Controllers())
            delete controller;
        SoundSystem::Shutdown();
        SoundSystem::smDeviceConfig = SoundDeviceConfig();
        ScriptCacheTest::TearDown();
    }
    static std::vector<PlaybackController*> Controllers()
    {
        std::vector<PlaybackController*> all;
        for (PlaybackController* controller : PlaybackController::msPlaybackControllerList)
            all.push_back(controller);
        return all;
    }

    ControllerClass mControllerClass;
    zqtest::ServiceScope<ScriptPlaybackServices> mControllers{&mControllerClass};
};

TEST_F(LuaSoundTest, APlayLeavesAControllerCarryingItsSound)
{
    struct Case {
        const char* mCall;
        bool mbReturns;
        float mContribution;  // right after the call (a fade starts from nothing)
        bool mbFading;
    };
    const Case cases[] = {
        {"SoundPlay('chime')", true, 1.0f, false},
        {"SoundPlay('chime.ogg', 0.5)", true, 0.5f, false},  // any ending: the base name decides
        {"SoundPlay('chime', 1, 2)", true, 0.0f, true},
        {"SoundPlay('chime', 0.7, -1)", true, 0.7f, false},
        {"SoundPlayNoReturn('chime', 0.25)", false, 0.25f, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mCall);
        const std::vector<PlaybackController*> before = Controllers();
        const int top = Push(("select(-1, " + std::string(c.mCall) + ")").c_str());
        std::vector<PlaybackController*> made;
        for (PlaybackController* controller : Controllers())
            if (std::find(before.begin(), before.end(), controller) == before.end())
                made.push_back(controller);
        ASSERT_EQ(made.size(), 1u);
        PlaybackController* controller = made[0];
        EXPECT_EQ(lua_istable(State(), top), c.mbReturns) << "the last result: the controller, else an argument";
        lua_settop(State(), 0);
        EXPECT_NEAR(controller->GetLength(), 1.0f, 0.01f);
        EXPECT_EQ(controller->mName, Symbol("chime.dsp")) << "the name the script's sound became";
        EXPECT_NEAR(controller->GetContribution(), c.mContribution, 1e-6f);
        EXPECT_TRUE(controller->TestFlag(PlaybackController::ePlaybackActive));
        EXPECT_EQ(controller->TestFlag(PlaybackController::ePlaybackFading), c.mbFading);
        EXPECT_FALSE(controller->TestFlag(PlaybackController::ePlaybackLooping));
        Sound* sound = controller->GetObjData<Sound>(Symbol(""), false);
        ASSERT_NE(sound, nullptr);
        EXPECT_EQ(sound->mhData.ObjectPointer()->GetLength(), controller->GetLength());
    }
}

TEST_F(LuaSoundTest, ASoundThatCannotBeHadGivesNilAndIsNamed)
{
    Clear();
    zqtest::RunLua(State(), "function n(...) return select('#', ...) end");
    const int top = Push("select(-1, SoundPlay('nothing'))");
    EXPECT_TRUE(lua_isnil(State(), top));
    Push("n(SoundPlayNoReturn('nothing',0.5))");
    EXPECT_EQ(lua_tonumber(State(), -1), 2) << "its arguments only";
    EXPECT_TRUE(Controllers().empty());
    // The object cache's note of its failed load, then each call's line, by the sound's base name.
    EXPECT_EQ(Lines(),
              (std::vector<std::string>{
                  "Failed to load: nothing.dsp",
                  "[string \"return select(-1, SoundPlay('nothing'))\"]:1: SoundPlay: no sound named \"nothing\"",
                  "[string \"return n(SoundPlayNoReturn('nothing',0.5))\"]:1: SoundPlayNoReturn: no sound named "
                  "\"nothing\""}));
}

}  // namespace
