// The walk animator's frame: the forward slot driven by the node's measured motion, and the two
// questions others ask of the forward animation (the path mover's query, the walk velocity).

#include "animated_values/ComputedValue.h"
#include "core/math/Transform.h"
#include "scene/Agent.h"
#include "scene/Node.h"
#include "walking/WalkAnimator.h"

#include <algorithm>
#include <cmath>

// Each animator's next link is read before its Update, so the walk does not rely on that
// animator's link after the call.
void WalkAnimator::UpdateWalkAnimators(float dt)
{
    for (WalkAnimator* animator = msWalkAnimatorList.mpHead; animator;) {
        WalkAnimator* next = animator->mpNext;
        animator->Update(dt);
        animator = next;
    }
}

void WalkAnimator::Update(float dt)
{
    Node* node = mpAgent ? mpAgent->GetNode() : nullptr;
    if (!node)
        return;
    const Transform& world = node->GetGlobalTransform();
    // The node's motion since the last update, in its own frame, per second.
    const Vector3 d = mPrevPos / world;
    const Vector3 v(-d.x / dt, -d.y / dt, -d.z / dt);
    // A pending Reset counts as standing still for this one update.
    const bool walking = !mbReset && v.Length() > 0.0001f;

    if (PlaybackController* forward = mpForwardController.Get()) {
        if (walking) {
            forward->Pause();
            float c = forward->GetContribution();
            if (c < 1.0f)
                c = mbBlendAnimations ? std::min(1.0f, c + dt / mFadeInTime) : 1.0f;
            if (mpForwardMotionValue) {
                // The stride is sampled at full weight; the faded contribution c is put back after
                // the time step.
                forward->SetContribution(1.0f);
                const Transform stride = mpForwardMotionValue->GetComputedValue<Transform>(forward->GetTime());
                // Animated stride to measured speed: v.z 2 over a stride z of 1 gives s 2, so the
                // cycle runs at twice real time.
                float s = v.z / stride.mTrans.z;
                if (mbUseForwardScaleMinClamp)
                    s = std::max(mForwardScaleMinClamp, s);
                // A zero stride gives a non-finite s; that case, or a near-zero s, falls back to
                // plain dt.
                const float step = (std::isfinite(s) && std::fabs(s) > 0.001f) ? s * dt : dt;
                forward->SetTime(forward->GetTime() + step);
            } else {
                forward->SetTime(forward->GetTime() + dt);
            }
            forward->SetContribution(c);
        } else {
            float c = forward->GetContribution();
            if (c > 0.0f && !mbReset) {
                c = mbBlendAnimations ? std::max(0.0f, c - std::min(1.0f, dt / mFadeOutTime)) : 0.0f;
                forward->SetContribution(c);
            } else {
                // Rewind and stop come only on the update after the contribution reaches 0, or at
                // once on a reset.
                forward->SetTime(0.0f);
                forward->Stop();
            }
        }
    }
    mbReset = false;
    mPrevPos = node->GetGlobalTransform().mTrans;
}

void WalkAnimator::EnableQueryWalkForward(bool on)
{
    PlaybackController* forward = mpForwardController.Get();
    if (!forward)
        return;
    // The pending reset is kept as it was across the activation calls.
    const bool reset = mbReset;
    if (on) {
        // The state saved here is what the later call with false restores, so calls must pair on
        // then off.
        mbSavedActive = forward->IsActive();
        mSavedContribution = forward->GetContribution();
        forward->Activated(true);
        forward->SetContribution(1.0f);
    } else {
        forward->Activated(mbSavedActive);
        forward->SetContribution(mSavedContribution);
    }
    mbReset = reset;
}

Vector3 WalkAnimator::GetCurrentWalkVelocity()
{
    PlaybackController* forward = mpForwardController.Get();
    if (!mpForwardMotionValue || !forward)
        return Vector3(0.0f, 0.0f, 0.0f);
    const float contribution = forward->GetContribution();
    forward->SetContribution(1.0f);
    Transform stride;
    if (forward->IsActive()) {
        stride = mpForwardMotionValue->GetComputedValue<Transform>(forward->GetTime());
    } else {
        // The controller is activated only for the sampling, then deactivated again.
        forward->Activated(true);
        stride = mpForwardMotionValue->GetComputedValue<Transform>(forward->GetTime());
        forward->Activated(false);
    }
    forward->SetContribution(contribution);
    return stride.mTrans * mWalkSpeedScale;
}
