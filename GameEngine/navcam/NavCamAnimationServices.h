#pragma once
// The navigation camera's steps that the animation resource answers (start-up installs them):
// "NavCam - Animation" bound to a handle of an animation, which is locked and loaded on each change
// and handed to NavCam::SetAnimation (null for an empty handle or one that does not load); the
// binding goes with the camera (ReleaseAnimation). The other steps keep their defaults until the
// animation manager is built.

#include "navcam/NavCamSeams.h"

class HandleBase;

class NavCamAnimationServices : public NavCamServices {
public:
    void BindAnimationKey(NavCam& camera, PropertySet& props) override;
    void ReleaseAnimation(NavCam& camera) override;

    // What the key's callback does with a new handle.
    static void SetAnimationReference(NavCam& camera, const HandleBase& reference);
    static void ReleaseBinding(NavCam& camera);
    // Cameras bound to an animation now.
    static int GetBindingCount();
};
