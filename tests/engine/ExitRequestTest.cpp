// Exit requests: allowing and forbidding by count, processing after frames, the reset reaching
// the platform (which asks the engine to quit) and the power request that stays requested.

#include "Platforms/Linux/Platform.h"
#include "engine/HardwareExit.h"

#include <gtest/gtest.h>

#include <initializer_list>

namespace {

class ResetPlatform : public Platform {
public:
    void Reset() override { ++mResets; }
    int mResets = 0;
};

class ExitRequests : public ::testing::Test {
protected:
    void SetUp() override
    {
        Reset(GameEngine::msExitReset);
        Reset(GameEngine::msExitPower);
        mpSaved = Platform::smInstance;
        Platform::smInstance = &mPlatform;
    }
    void TearDown() override
    {
        Reset(GameEngine::msExitReset);
        Reset(GameEngine::msExitPower);
        Platform::smInstance = mpSaved;
    }
    static void Reset(GameEngine::HardwareExit& request)
    {
        request.mAllowCount = 1;
        request.mbPrepped = request.mbExitRequested = request.mbProcessing = false;
    }

    ResetPlatform mPlatform;
    Platform* mpSaved = nullptr;
};

// The script function that suspends system exits sets the opposite flag on every request.
void SuspendSystemExits(bool suspend)
{
    for (GameEngine::HardwareExit* request : std::initializer_list<GameEngine::HardwareExit*>{
             &GameEngine::msExitReset, &GameEngine::msExitPower, &GameEngine::msExitChannel,
             &GameEngine::msExitDataScreen, &GameEngine::msExitManual})
        request->SetAllowExit(!suspend);
}

}  // namespace

TEST_F(ExitRequests, ForbiddingCountsAndAResetWaitsUntilAllowed)
{
    // Two forbids and one allow leave exits forbidden (1 - 1 - 1 + 1 = 0).
    SuspendSystemExits(true);
    SuspendSystemExits(true);
    SuspendSystemExits(false);
    EXPECT_EQ(GameEngine::msExitReset.mAllowCount, 0);
    EXPECT_FALSE(GameEngine::msExitManual.GetAllowExit());

    GameEngine::msExitReset.Exit();
    EXPECT_FALSE(GameEngine::msExitReset.ProcessTest());
    GameEngine::ProcessExitRequests(false);
    EXPECT_EQ(mPlatform.mResets, 0);
    EXPECT_TRUE(GameEngine::msExitReset.GetExit());

    // Allowed again: processed after the next frame, once, and back to idle.
    SuspendSystemExits(false);
    GameEngine::ProcessExitRequests(false);
    EXPECT_EQ(mPlatform.mResets, 1);
    EXPECT_FALSE(GameEngine::msExitReset.GetExit());
    EXPECT_TRUE(GameEngine::msExitReset.IsPrepped());
    GameEngine::ProcessExitRequests(false);
    EXPECT_EQ(mPlatform.mResets, 1);

    // Forced, a forbidden request goes through.
    SuspendSystemExits(true);
    GameEngine::msExitReset.Exit();
    GameEngine::ProcessExitRequests(true);
    EXPECT_EQ(mPlatform.mResets, 2);
    SuspendSystemExits(false);
}

TEST_F(ExitRequests, APowerRequestStaysRequestedAndOnlyTheFirstTwoAreProcessed)
{
    GameEngine::msExitPower.Exit();
    EXPECT_TRUE(GameEngine::msExitPower.ProcessRequests(false));
    EXPECT_TRUE(GameEngine::msExitPower.GetExit());
    EXPECT_TRUE(GameEngine::msExitPower.ProcessRequests(false));  // again, every frame

    // While a reset is carried out, the power request waits for the next frame.
    Reset(GameEngine::msExitPower);
    GameEngine::msExitPower.Exit();
    GameEngine::msExitReset.Exit();
    GameEngine::ProcessExitRequests(false);
    EXPECT_EQ(mPlatform.mResets, 1);
    EXPECT_FALSE(GameEngine::msExitPower.IsPrepped());
    GameEngine::ProcessExitRequests(false);
    EXPECT_TRUE(GameEngine::msExitPower.IsPrepped());
    EXPECT_EQ(mPlatform.mResets, 1);

    // Channel, data-screen and manual requests are never processed by the frame.
    Reset(GameEngine::msExitPower);
    GameEngine::msExitManual.Exit();
    GameEngine::ProcessExitRequests(false);
    EXPECT_TRUE(GameEngine::msExitManual.GetExit());
    EXPECT_FALSE(GameEngine::msExitManual.IsPrepped());
    GameEngine::msExitManual.mbExitRequested = false;

    // A request not made is not taken up.
    EXPECT_FALSE(GameEngine::msExitChannel.ProcessRequests(true));
}
