#include "animation/AnimationRegistrationSteps.h"

void AnimationRegistrationSteps::RegisterVertexTrackClasses() {}
