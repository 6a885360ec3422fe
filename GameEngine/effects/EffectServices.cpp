/*
 * Default scene answers: identity camera matrices and fixed depth-of-field distances and
 * fall-offs, for any camera including null.
 */
#include "effects/EffectServices.h"

void EffectSceneServices::GetCameraMatrices(Camera*, Matrix4& view, Matrix4& projection)
{
    view.Identity();
    projection.Identity();
}

void EffectSceneServices::GetCameraDOF(Camera*, float& far, float& near, float& farRamp, float& nearRamp)
{
    far = 4.0f;
    near = 2.0f;
    farRamp = 4.0f;
    nearRamp = 1.0f;
}
