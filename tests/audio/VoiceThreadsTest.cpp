// Voices opened while others stream, on OpenAL Soft's null output: a real device, whose feeder
// thread refills the streams while the main thread goes on (the loopback device of the other sound
// tests refills them in the caller's thread). Opening a voice creates its device sound, and the
// feeder reads the streamed voices through the voice file callbacks: neither may wait for the
// other. tests/tsan/ runs this under ThreadSanitizer too, which also reports two locks taken in
// both orders when the threads happen not to meet.

#include "audio/SoundData.h"
#include "audio/SoundSystem.h"
#include "support/CacheServiceScopes.h"
#include "support/MemoryCacheScope.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

// Set before OpenAL Soft starts, so that its default device in this program is the null output
// (every other sound test opens the loopback device, which this does not change).
const bool sbNullOutput = setenv("ALSOFT_DRIVERS", "null", 1) == 0;

class VoiceThreads : public ::testing::Test {
protected:
    void SetUp() override
    {
        mMemory.emplace();
        SoundSystem::smDeviceConfig = SoundDeviceConfig();
        ASSERT_TRUE(SoundSystem::Initialize());
    }
    void TearDown() override
    {
        SoundSystem::Shutdown();
        mMemory.reset();
        SoundSystem::smDeviceConfig = SoundDeviceConfig();
    }

    std::optional<zqtest::MemoryCacheScope> mMemory;
    zqtest::CacheDefaultsScope mCacheDefaults;
};

// Six looping voice streams play while voice lines open one after another for two seconds, as
// samples (0.4 s, decoded whole at creation) and as streams (0.6 s); every one opens and the
// streams still play. A deadlock would hang both threads: a watchdog ends the program then, with
// a line, instead of leaving it to the test runner's time limit.
TEST_F(VoiceThreads, VoicesOpenWhileOthersStream)
{
    ASSERT_TRUE(sbNullOutput);
    ASSERT_FALSE(SoundDeviceAL::IsLoopback()) << "the null output is a real device, fed by its own thread";
    const std::string stream = zqtest::MemoryFileSysScope::ReadFixture("voice/voice.vox");
    const std::string lines[] = {zqtest::MemoryFileSysScope::ReadFixture("voice/short.vox"),
                                 zqtest::MemoryFileSysScope::ReadFixture("voice/long.vox")};
    constexpr int kStreams = 6;
    constexpr int kLines = 300;
    for (int i = 0; i < kStreams; ++i)
        mMemory->AddFile("stream" + std::to_string(i) + ".vox", stream);
    for (int i = 0; i < kLines; ++i)
        mMemory->AddFile("line" + std::to_string(i) + ".vox", lines[i % 2]);

    std::vector<std::unique_ptr<SoundData>> streams;
    std::vector<SoundChannelHandle> channels;
    for (int i = 0; i < kStreams; ++i) {
        streams.push_back(std::make_unique<SoundData>());
        streams.back()->mName = ("stream" + std::to_string(i) + ".vox").c_str();
        SoundDeviceSound* sound = streams.back()->GetFMODSound();
        ASSERT_NE(sound, nullptr);
        ASSERT_TRUE(SoundDeviceAL::IsStream(sound));
        SoundChannelHandle channel = 0;
        ASSERT_EQ(SoundDeviceAL::PlaySound(sound, false, &channel), kSoundOK);
        channels.push_back(channel);
    }

    std::atomic<bool> done{false};
    std::thread watchdog([&done] {
        for (int tenths = 0; tenths < 600; ++tenths) {
            if (done)
                return;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        std::fputs("VoiceThreads: opening a voice has not ended in 60 s: a deadlock\n", stderr);
        std::_Exit(1);
    });
    // Two seconds of opening: the feeder refills the streams a hundred times meanwhile.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    int tried = 0, opened = 0;
    for (; tried < kLines || std::chrono::steady_clock::now() < end; ++tried) {
        SoundData line;
        line.mName = ("line" + std::to_string(tried % kLines) + ".vox").c_str();
        if (line.GetFMODSound())
            ++opened;
    }
    done = true;
    watchdog.join();
    EXPECT_EQ(opened, tried);
    for (SoundChannelHandle channel : channels) {
        bool playing = false;
        EXPECT_EQ(SoundDeviceAL::IsPlaying(channel, &playing), kSoundOK);
        EXPECT_TRUE(playing);
    }
    streams.clear();
}

}  // namespace
