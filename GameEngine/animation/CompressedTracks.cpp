#include "animation/AnimationRegistrationSteps.h"

void AnimationRegistrationSteps::RegisterCompressedTrackClasses() {}
