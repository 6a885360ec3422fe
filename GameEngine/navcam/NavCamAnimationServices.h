#pragma once
// The navigation camera's steps that the animation code answers (start-up installs them):
// "NavCam - Animation" bound to a handle of an animation, which is locked and loaded on each change
// and handed to NavCam::SetAnimation (null for an empty handle or one that does not load); the
// binding goes with the camera (ReleaseAnimation). The agent's mover and animation manager are
// made at set-up; the camera plays on its agent through the manager, on its internal controller,
// with every target; a target agent is posed at once through its manager and its mover.

#include "navcam/NavCamSeams.h"

class HandleBase;

class NavCamAnimationServices : public NavCamServices {
public:
    void BindAnimationKey(NavCam& camera, PropertySet& props) override;
    void ReleaseAnimation(NavCam& camera) override;
    void PrepareAgent(Agent& agent) override;
    void ApplyAnimation(NavCam& camera, Agent& agent) override;
    void UpdateTargetPose(Agent& agent) override;

    // What the key's callback does with a new handle.
    static void SetAnimationReference(NavCam& camera, const HandleBase& reference);
    // A chore: its agent of the camera agent's name, as an agent instance under the camera's
    // controller; nothing when the chore has no such agent.
    static void SetChoreReference(NavCam& camera, const HandleBase& reference);
    static void ReleaseBinding(NavCam& camera);
    // Cameras bound to an animation now.
    static int GetBindingCount();
};
