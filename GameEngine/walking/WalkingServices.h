#pragma once
// What the movement code answers to the folders below it: the animation manager's mover route
// (AnimationTargets.h), the agents' walk animators and ballistic moves (SceneServices.h) and the
// walk animator reset of a chore that moves its agent (ChoreInst.h). Installed at start-up
// (WalkingRegistration.cpp).

#include "animation/AnimationTargets.h"
#include "animation/ChoreInst.h"
#include "scene/SceneServices.h"

class WalkingMoverServices final : public AnimationMoverServices {
public:
    void PrepareMover(Agent& agent) override;
    void ApplyAnimation(Agent& agent, Ptr<PlaybackController>& controller, Animation* animation) override;
    void AddAnimatedValue(Agent& agent, Ptr<PlaybackController>& controller,
                          Ptr<AnimationValueInterfaceBase> value) override;
    void UpdateMover(Agent& agent, float dt) override;
};

class WalkingSceneServices final : public SceneWalkingServices {
public:
    void WalkAnimatorSetHidden(Agent& agent, bool hidden) override;
    void PhysicsStopAllMovingAgents(bool notify) override;
};

class WalkingChoreServices final : public WalkAnimatorServices {
public:
    bool Reset(Agent& agent) override;
};
