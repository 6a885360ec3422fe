// The navigation camera's internal controller as the step table makes it by default: a playback
// controller named after the camera's agent, at priority -1000, one second long, looping, stopped.

#include "core/thread/Thread.h"
#include "navcam/NavCam.h"
#include "navcam/NavCamSeams.h"
#include "playback/PlaybackController.h"

#include <gtest/gtest.h>

#include <memory>

TEST(NavCamPlayback, TheDefaultControllerIsARealPlaybackController)
{
    Thread::InitMainThread();
    NavCam camera;
    NavCamServices defaults;
    const int before = PlaybackController::msPlaybackControllerList.size();
    std::unique_ptr<NavCamController> controller(defaults.CreateController(camera, "cam - Internal NavCam controller"));
    ASSERT_NE(controller, nullptr);
    ASSERT_EQ(PlaybackController::msPlaybackControllerList.size(), before + 1);
    PlaybackController* made = PlaybackController::msPlaybackControllerList.mpTail;
    EXPECT_EQ(made->mName, Symbol("cam - Internal NavCam controller"));
    EXPECT_EQ(made->GetPriority(), -1000);
    EXPECT_EQ(made->GetLength(), 1.0f);
    EXPECT_TRUE(made->TestFlag(PlaybackController::ePlaybackLooping));
    EXPECT_FALSE(controller->IsActive());

    controller->Play();
    EXPECT_TRUE(controller->IsActive());
    controller->SetTime(2.25f);  // looping: wraps
    EXPECT_EQ(controller->GetTime(), 0.25f);
    EXPECT_EQ(controller->GetContribution(), 1.0f);
    controller->DoPlaybackEndAndComplete();
    EXPECT_TRUE(made->TestFlag(PlaybackController::ePlaybackCompleted));
    EXPECT_FALSE(controller->IsActive());

    // Let go by the camera, it goes at the next collection.
    controller.reset();
    PlaybackController::GarbageCollect();
    EXPECT_EQ(PlaybackController::msPlaybackControllerList.size(), before);
}
