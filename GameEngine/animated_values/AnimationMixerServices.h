#pragma once
// What the animated values ask of the animation subsystem above them: mixers of values of a
// class (operation 7 of handle classes, animated_values/AnimatedHandleOps.h). The animation
// subsystem installs its answers when it is built; until then there are no mixers.

#include "core/ServiceSeam.h"

class AnimationMixerBase;
class MetaClassDescription;

class AnimationMixerServices : public ServiceSeam<AnimationMixerServices> {
public:
    virtual ~AnimationMixerServices() = default;

    // Whether mixers can be made at all; false: operation 7 fails.
    virtual bool HasMixers() { return false; }
    // A new mixer of values of `valueClass`; null: none.
    virtual AnimationMixerBase* CreateMixer(const MetaClassDescription*) { return nullptr; }
};
