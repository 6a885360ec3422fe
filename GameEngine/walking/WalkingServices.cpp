/*
 * Routes the engine's mover, scene and chore requests to the agent's Mover, WalkAnimator or
 * Physics. When the agent has no such object, the request is dropped silently.
 */
#include "walking/WalkingServices.h"

#include "scene/Agent.h"
#include "walking/Mover.h"
#include "walking/Physics.h"
#include "walking/WalkAnimator.h"

void WalkingMoverServices::PrepareMover(Agent& agent)
{
    // The mover is tied back to this agent before any animation or value is applied to it.
    if (Mover* mover = Mover::GetMover(agent, true))
        mover->SetAgent(&agent);
}

void WalkingMoverServices::ApplyAnimation(Agent& agent, Ptr<PlaybackController>& controller, Animation* animation)
{
    if (Mover* mover = Mover::GetMover(agent, true))
        mover->ApplyAnimation(controller, Ptr<Animation>(animation));
}

void WalkingMoverServices::AddAnimatedValue(Agent& agent, Ptr<PlaybackController>& controller,
                                            Ptr<AnimationValueInterfaceBase> value)
{
    if (Mover* mover = Mover::GetMover(agent, true))
        mover->AddAnimatedValue(controller, value);
}

void WalkingMoverServices::UpdateMover(Agent& agent, float dt)
{
    // Unlike the other mover calls, this one passes false to GetMover.
    if (Mover* mover = Mover::GetMover(agent, false))
        mover->Update(dt);
}

void WalkingSceneServices::WalkAnimatorSetHidden(Agent& agent, bool hidden)
{
    if (WalkAnimator* animator = WalkAnimator::Find(agent))
        animator->SetHidden(hidden);
}

// This forwards to Physics for every moving agent, not just one agent.
void WalkingSceneServices::PhysicsStopAllMovingAgents(bool notify) { Physics::StopAllMovingAgents(notify); }

bool WalkingChoreServices::Reset(Agent& agent)
{
    // Returning false lets the chore tell that this agent had no walk animator, so nothing was
    // reset.
    WalkAnimator* animator = WalkAnimator::Find(agent);
    if (!animator)
        return false;
    animator->Reset();
    return true;
}
