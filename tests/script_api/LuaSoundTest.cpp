// The Sound and Audio collections from Lua on OpenAL Soft's loopback device, the controllers
// stepped as the frame steps them and the output rendered a frame at a time: the controller each
// play leaves (the sound's length and name, the volume as contribution, playing or fading in,
// nothing kept of the call's arguments) with its sound attached; the sound the base name finds
// ("dsp": vox, aud, wav, mid in that order); what the output holds: sox's 300 Hz sine at volume
// 0.5 at half the amplitude, a fade-in of 2 s as its envelope, twice the frequency after
// SoundSetPitch 2 (but not on AudioPlay's controller), VoicePlay's third argument in the voice
// group; a sound that cannot be had; the waiting plays.

#include "audio/Sound.h"
#include "audio/SoundSystem.h"
#include "core/debug/Metrics.h"
#include "core/thread/Thread.h"
#include "engine/GameEngine.h"
#include "lifecycle/LifecycleServices.h"
#include "playback/PlaybackController.h"
#include "scripting/LuaTestHelpers.h"
#include "scripting/ScriptCacheTestHelpers.h"
#include "scripting/ScriptObject.h"
#include "scripting/ScriptServices.h"
#include "support/MemoryFileSysScope.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

constexpr int kRate = 22050;
constexpr float kStep = 1.0f / 60.0f;

class LuaSoundTest : public zqtest::ScriptCacheTest {
protected:
    void SetUp() override
    {
        ScriptCacheTest::SetUp();
        Thread::GetTempBuffer();
        auto add = [this](const char* name, const char* fixture) {
            AddFile(name, zqtest::MemoryFileSysScope::ReadFixture(fixture));
        };
        add("chime.wav", "audio/len1.wav");
        add("hum.wav", "audio/long.wav");  // sox: 1.2 s of a 300 Hz sine
        add("line.vox", "voice/1.vox");
        // The fallback order: each name has the kinds from its own on.
        const char* kinds[][2] = {{"vox", "voice/short.vox"},
                                  {"aud", "voice/tone.aud"},
                                  {"wav", "audio/short.wav"},
                                  {"mid", "audio/tune.mid"}};
        const char* names[] = {"a", "b", "c", "d"};
        for (int n = 0; n < 4; ++n)
            for (int k = n; k < 4; ++k)
                add((std::string(names[n]) + "." + kinds[k][0]).c_str(), kinds[k][1]);
        add("bank.dls", "audio/bank.dls");
        mVoiceVolume = GameEngine::mUserVoiceVolume;
        mFrameTime = Metrics::mFrameTime;
        SoundSystem::smDeviceConfig = SoundDeviceConfig();
        SoundSystem::smDeviceConfig.mbForceLoopback = true;
        SoundSystem::smDeviceConfig.mLoopbackRate = kRate;
        SoundSystem::smDeviceConfig.mLoopbackChannels = 1;
        SoundSystem::smDeviceConfig.mbLoopbackRenderInUpdate = false;
        ASSERT_TRUE(SoundSystem::Initialize());
        zqtest::RunLua(State(), "log = '' function L(text) log = log .. text end");
    }
    void TearDown() override
    {
        GameEngine::mUserVoiceVolume = mVoiceVolume;
        Metrics::mFrameTime = mFrameTime;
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
    // The controller the last play made.
    static PlaybackController* Newest() { return PlaybackController::msPlaybackControllerList.mpTail; }
    // A frame: the controllers stepped, the sounds updated, then 1/60 s of output.
    std::vector<float> Frame()
    {
        Metrics::mFrameTime = kStep;
        LifecycleServices::Get().PlaybackControllerUpdatePlaybackControllers(kStep, kStep);
        SoundSystem::Update();
        ScriptManager::Update(kStep);
        std::vector<float> out(size_t(kRate / 60), 0.0f);
        EXPECT_TRUE(SoundDeviceAL::RenderLoopback(out.data(), int(out.size())));
        return out;
    }
    std::vector<float> Frames(int count)
    {
        std::vector<float> all;
        for (int i = 0; i < count; ++i) {
            const std::vector<float> out = Frame();
            all.insert(all.end(), out.begin(), out.end());
        }
        return all;
    }
    static float Peak(const std::vector<float>& out)
    {
        float peak = 0.0f;
        for (float v : out)
            peak = std::max(peak, std::fabs(v));
        return peak;
    }
    // Sign changes per second.
    static double Crossings(const std::vector<float>& out)
    {
        int count = 0;
        for (size_t i = 1; i < out.size(); ++i)
            count += (out[i - 1] < 0.0f) != (out[i] < 0.0f) ? 1 : 0;
        return count * double(kRate) / double(out.size());
    }

    float mVoiceVolume = 1.0f;
    float mFrameTime = 0.0f;
};

TEST_F(LuaSoundTest, APlayLeavesAControllerCarryingItsSound)
{
    struct Case {
        const char* mCall;
        bool mbReturns;
        float mContribution;  // right after the call (a fade starts from nothing)
        bool mbFading;
        bool mbVoice;
        bool mbPitchable;  // the sound under the empty name
    };
    const Case cases[] = {
        {"SoundPlay('chime')", true, 1.0f, false, false, true},
        {"SoundPlay('chime.ogg', 0.5)", true, 0.5f, false, false, true},  // any ending: the base name decides
        {"SoundPlay('chime', 1, 2)", true, 0.0f, true, false, true},
        {"SoundPlay('chime', 0.7, -1)", true, 0.7f, false, false, true},
        {"SoundPlayNoReturn('chime', 0.25)", false, 0.25f, false, false, true},
        {"AudioPlay('chime', 0.5, 2)", true, 0.0f, true, false, false},
        {"VoicePlay('line', 0.5)", true, 0.5f, false, false, false},
        {"VoicePlay('line', 1, true)", true, 1.0f, false, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mCall);
        const size_t before = Controllers().size();
        const int top = Push(c.mCall);
        EXPECT_EQ(top, 1) << "nothing of the arguments is kept";
        EXPECT_EQ(lua_istable(State(), top), c.mbReturns);
        lua_settop(State(), 0);
        ASSERT_EQ(Controllers().size(), before + 1);
        PlaybackController* controller = Newest();
        Sound* sound = nullptr;
        for (Sound* s : Sound::msSoundList)
            if (s->mpController.Get() == controller)
                sound = s;
        ASSERT_NE(sound, nullptr);
        EXPECT_EQ(controller->GetLength(), sound->mhData.ObjectPointer()->GetLength());
        EXPECT_GT(controller->GetLength(), 0.0f);
        EXPECT_NEAR(controller->GetContribution(), c.mContribution, 1e-6f);
        EXPECT_TRUE(controller->TestFlag(PlaybackController::ePlaybackActive));
        EXPECT_EQ(controller->TestFlag(PlaybackController::ePlaybackFading), c.mbFading);
        EXPECT_FALSE(controller->TestFlag(PlaybackController::ePlaybackLooping));
        EXPECT_EQ(controller->TestFlag(PlaybackController::ePlaybackVoice), c.mbVoice);
        EXPECT_EQ(controller->GetObjData<Sound>(Symbol(""), false) == sound, c.mbPitchable);
    }
    EXPECT_EQ(Newest()->mName, Symbol("line.vox"));
}

TEST_F(LuaSoundTest, ABaseNameFindsVoxThenAudThenWavThenMid)
{
    const struct {
        const char* mName;
        const char* mFound;
    } cases[] = {{"a", "a.vox"}, {"b.wav", "b.aud"}, {"c.aud", "c.wav"}, {"d", "d.mid"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mName);
        Push((std::string("SoundPlay('") + c.mName + "')").c_str());
        lua_settop(State(), 0);
        Sound* sound = Newest()->GetObjData<Sound>(Symbol(""), false);
        ASSERT_NE(sound, nullptr);
        EXPECT_EQ(sound->mhData.ObjectPointer()->mName, c.mFound);
    }
}

TEST_F(LuaSoundTest, TheOutputFollowsVolumeFadeAndPitch)
{
    // The reference: the sine at full volume, past its start.
    zqtest::RunLua(State(), "full = SoundPlay('hum')");
    Frames(3);
    const float full = Peak(Frames(6));
    ASSERT_GT(full, 0.2f);
    EXPECT_NEAR(Crossings(Frames(12)), 600.0, 15.0) << "300 Hz";
    zqtest::RunLua(State(), "ControllerKill(full) full = nil");
    Frames(2);

    zqtest::RunLua(State(), "half = SoundPlay('hum', 0.5)");
    Frames(3);
    EXPECT_NEAR(Peak(Frames(6)) / full, 0.5f, 0.03f);
    // Pitch 2 on SoundPlay's controller: an octave up.
    zqtest::RunLua(State(), "SoundSetPitch(half, 2)");
    Frames(2);
    EXPECT_NEAR(Crossings(Frames(12)), 1200.0, 30.0);
    zqtest::RunLua(State(), "ControllerKill(half) half = nil");
    Frames(2);

    // AudioPlay's sound is not under the empty name: the pitch stays.
    zqtest::RunLua(State(), "other = AudioPlay('hum.wav') SoundSetPitch(other, 2)");
    Frames(3);
    EXPECT_NEAR(Crossings(Frames(12)), 600.0, 15.0);
    zqtest::RunLua(State(), "ControllerKill(other) other = nil");
    Frames(2);

    // A fade-in of 2 s, looping so the sound outlasts it: each frame's peak against the linear
    // envelope at that frame's time (the first step only starts the controller).
    zqtest::RunLua(State(), "fade = SoundPlay('hum', 1, 2) ControllerSetLooping(fade, true)");
    for (int frame = 1; frame <= 150; ++frame) {
        const float peak = Peak(Frame());
        const float envelope = std::min(1.0f, float(frame - 1) * kStep / 2.0f);
        if (frame % 10 == 0)
            EXPECT_NEAR(peak / full, envelope, 0.05f) << "frame " << frame;
    }
    zqtest::RunLua(State(), "ControllerKill(fade) fade = nil");
}

TEST_F(LuaSoundTest, AVoicePlaysInTheVoiceGroupOnlyWhenAsked)
{
    GameEngine::mUserVoiceVolume = 0.0f;  // the voice group silent
    zqtest::RunLua(State(), "plain = VoicePlay('hum', 1)");
    Frames(3);
    EXPECT_GT(Peak(Frames(4)), 0.1f) << "the sfx group";
    zqtest::RunLua(State(), "ControllerKill(plain) voice = VoicePlay('hum', 1, true)");
    Frames(3);
    EXPECT_EQ(Peak(Frames(4)), 0.0f) << "the voice group";
}

// The Sound collection's plays say nothing of a sound they cannot have; the Audio collection's
// name it.
TEST_F(LuaSoundTest, ASoundThatCannotBeHadGivesNil)
{
    Clear();
    zqtest::RunLua(State(), "function n(...) return select('#', ...) end");
    EXPECT_TRUE(lua_isnil(State(), Push("SoundPlay('nothing')")));
    EXPECT_EQ(zqtest::RunLua(State(), "return n(SoundPlayNoReturn('nothing', 0.5))"), "0");
    // Only the object cache's note of its failed load.
    EXPECT_EQ(Lines(), std::vector<std::string>{"Failed to load: nothing.dsp"});
    Clear();
    EXPECT_EQ(zqtest::RunLua(State(), "return n(AudioPlay('nothing')), GetVoiceLength('nothing.vox'), "
                                      "GetVoiceLength('line.vox') > 0"),
              "1,0,true");
    EXPECT_TRUE(Controllers().empty());
    const std::vector<std::string> lines = Lines();
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const std::string& line) {
                                return line.find(": AudioPlay: no sound named \"nothing\"") != std::string::npos;
                            }),
              1);
}

TEST_F(LuaSoundTest, TheWaitingPlaysWakeTheirThreadAtTheEnd)
{
    zqtest::RunLua(State(), "ThreadStart(function() SoundPlayAndWait('chime') L('s') AudioPlayAndWait('nothing') "
                            "L('n') VoicePlayAndWait('line') L('v') end)");
    EXPECT_EQ(zqtest::RunLua(State(), "return log"), "");
    Frames(63);  // the start, the chime's second, the step past its end and the one that runs the end
    EXPECT_EQ(zqtest::RunLua(State(), "return log"), "sn");
    const float line = Newest()->GetLength();
    Frames(int(line * 60.0f) + 3);
    EXPECT_EQ(zqtest::RunLua(State(), "return log"), "snv");
}

}  // namespace
