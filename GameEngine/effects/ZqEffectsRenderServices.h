#pragma once
// The render device's seam to the effect system: starting and stopping it with the device,
// choosing the first technique, and making and releasing the after effects and their buffers. Installed at program
// start by the effects' registration file; parts of the renderer that come later and fill other services derive from
// this class.

#include "render/RenderServices.h"

class ZqEffectsRenderServices : public RenderServices {
public:
    bool EffectsSystemExists() override { return true; }
    void InitEffectsSystem() override;
    void ReleaseEffectsSystem() override;
    void SetEffectTechnique(int technique) override;
    void ReleaseAllAfterEffectBuffers() override;
    void ReleaseAllAfterEffects() override;
    void PrepareAfterEffects() override;
    void InitAfterEffectBuffers() override;
};
