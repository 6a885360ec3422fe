#include "animation/AnimationRegistrationSteps.h"

void AnimationRegistrationSteps::RegisterSkeletonClasses() {}
