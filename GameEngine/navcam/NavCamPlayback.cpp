// The navigation camera's internal controller: a playback controller named after the camera's
// agent, at priority -1000, one second long, looping, made stopped. The camera holds one count on
// it; once the camera lets it go, the frame's update deletes it.

#include "navcam/NavCamSeams.h"
#include "playback/PlaybackController.h"

namespace {

class NavCamPlaybackController : public NavCamController {
public:
    explicit NavCamPlaybackController(const String& name) : mpController(new PlaybackController())
    {
        mpController->SetName(name);
        mpController->SetPriority(-1000);
        mpController->SetLength(1.0f);
        mpController->mFlags.Set(PlaybackController::ePlaybackLooping);
    }

    void Play() override { mpController->Play(); }
    void Stop() override { mpController->Stop(); }
    void SetTime(float time) override { mpController->SetTime(time); }
    float GetTime() const override { return mpController->GetTime(); }
    void SetLength(float length) override { mpController->SetLength(length); }
    float GetContribution() const override { return mpController->GetContribution(); }
    bool IsActive() const override { return mpController->IsActive(); }
    void DoPlaybackEndAndComplete() override { mpController->DoPlaybackEndAndComplete(); }
    PlaybackController* GetPlaybackController() override { return mpController; }

private:
    Ptr<PlaybackController> mpController;
};

}  // namespace

NavCamController* NavCamServices::CreateController(NavCam&, const String& name)
{
    return new NavCamPlaybackController(name);
}
