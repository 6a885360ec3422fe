#include "animation/AnimationRegistrationSteps.h"

void AnimationRegistrationSteps::RegisterAnimationClasses() {}
