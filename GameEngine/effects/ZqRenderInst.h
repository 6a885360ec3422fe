#pragma once
// One draw of the render-instance system, as far as effects read it: the parameter set of each
// interface kind (null when absent). The render-instance manager completes the record.

#include "effects/ZqEffectParameters.h"

class ZqEffectParameterInterface;

class ZqRenderInst {
public:
    // Indexed by EffectInterfaceType: matrices, skinning, material, textures, lights, shadows,
    // after-effect screen space.
    ZqEffectParameterInterface* mpParameters[kEffectInterfaceCount] = {};
};
