#pragma once
// The render device's seam to the effect system: starting and stopping it with the device and
// choosing the first technique. Installed at program start by the effects' registration file;
// parts of the renderer that come later and fill other services derive from this class.

#include "render/RenderServices.h"

class ZqEffectsRenderServices : public RenderServices {
public:
    bool EffectsSystemExists() override { return true; }
    void InitEffectsSystem() override;
    void ReleaseEffectsSystem() override;
    void SetEffectTechnique(int technique) override;
};
