#pragma once
// The sound tests' fixture: files in memory, the type registry and an object cache, and the sound
// system started on OpenAL Soft's loopback device (mono, float, 22050 Hz, rendered by the test),
// with the engine's volume statics put back afterwards.

#include "Platforms/Linux/Platform.h"
#include "audio/SoundData.h"
#include "audio/SoundSystem.h"
#include "engine/GameEngine.h"
#include "resources/cache/Handle.h"
#include "support/CacheServiceScopes.h"
#include "support/MemoryCacheScope.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

namespace zqtest {

// Keeps what the sound code prints on the platform's debug output.
class AudioRecordingPlatform : public Platform {
public:
    void PrintDebugText(const char* text) override { mPrinted.push_back(text); }
    int Count(const std::string& text) const { return int(std::count(mPrinted.begin(), mPrinted.end(), text)); }
    std::vector<std::string> mPrinted;
};

class AudioTest : public ::testing::Test {
protected:
    static constexpr int kRate = 22050;

    void SetUp() override
    {
        mMemory.emplace();
        mSavedReverb = GameEngine::mSceneReverb;
        for (float* volume : Volumes())
            mSavedVolumes.push_back(*volume);
        SoundSystem::smDeviceConfig = SoundDeviceConfig();
        SoundSystem::smDeviceConfig.mbForceLoopback = true;
        SoundSystem::smDeviceConfig.mLoopbackRate = kRate;
        SoundSystem::smDeviceConfig.mLoopbackChannels = 1;
        SoundSystem::smDeviceConfig.mbLoopbackRenderInUpdate = false;
        ASSERT_TRUE(SoundSystem::Initialize());
    }

    void TearDown() override
    {
        mHandles.clear();
        SoundSystem::Shutdown();
        mMemory.reset();
        GameEngine::mSceneReverb = mSavedReverb;
        for (size_t i = 0; i < mSavedVolumes.size(); ++i)
            *Volumes()[i] = mSavedVolumes[i];
        SoundSystem::smDeviceConfig = SoundDeviceConfig();
    }

    // Every volume static, so a test can change any and have it back.
    static std::vector<float*> Volumes()
    {
        return {&GameEngine::mUserMasterVolume,  &GameEngine::mUserVoiceVolume,
                &GameEngine::mUserSFXVolume,     &GameEngine::mUserMusicVolume,
                &GameEngine::mUserAmbientVolume, &GameEngine::mMixMaster,
                &GameEngine::mMixVoice,          &GameEngine::mMixSFX,
                &GameEngine::mMixMusic,          &GameEngine::mMixAmbient,
                &GameEngine::mSceneMaster,       &GameEngine::mSceneVoice,
                &GameEngine::mSceneSFX,          &GameEngine::mSceneMusic,
                &GameEngine::mSceneAmbient};
    }

    void AddFixture(const std::string& name, const std::string& fixture)
    {
        mMemory->AddFile(name, MemoryFileSysScope::ReadFixture("audio/" + fixture));
    }

    // The sound data under a name, through the object cache.
    SoundData* Data(const std::string& name)
    {
        mHandles.emplace_back(String(name.c_str()));
        return mHandles.back().ObjectPointer();
    }

    std::vector<float> Render(int frames)
    {
        std::vector<float> out(size_t(frames), 0.0f);
        EXPECT_TRUE(SoundDeviceAL::RenderLoopback(out.data(), frames));
        return out;
    }

    std::optional<MemoryCacheScope> mMemory;
    CacheDefaultsScope mCacheDefaults;
    std::vector<Handle<SoundData>> mHandles;
    int mSavedReverb = 0;
    std::vector<float> mSavedVolumes;
};

// The strongest frequency of `out` (at `rate`) between 100 and 2000 Hz, to half a hertz: a plain
// discrete Fourier sum, coarse and then fine around the coarse peak.
inline double Pitch(const std::vector<float>& out, int rate)
{
    auto power = [&](double hz) {
        double re = 0.0, im = 0.0;
        for (size_t i = 0; i < out.size(); ++i) {
            const double phase = 2.0 * M_PI * hz * double(i) / rate;
            re += out[i] * std::cos(phase);
            im += out[i] * std::sin(phase);
        }
        return re * re + im * im;
    };
    double best = 0.0, bestPower = -1.0;
    for (double hz = 100.0; hz <= 2000.0; hz += 10.0) {
        if (power(hz) > bestPower) {
            bestPower = power(hz);
            best = hz;
        }
    }
    for (double hz = best - 10.0; hz <= best + 10.0; hz += 0.5) {
        if (power(hz) > bestPower) {
            bestPower = power(hz);
            best = hz;
        }
    }
    return best;
}

}  // namespace zqtest
