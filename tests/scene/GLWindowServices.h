#pragma once
// Render services for tests that draw through the GL test context with their own programs: the
// window is the context's whole back buffer, and there is no effect system.

#include "scene/SceneEffectServices.h"
#include "support/gl/GLTestContext.h"

namespace zqtest {

class GLWindowServices : public SceneRenderServices {
public:
    bool EffectsSystemExists() override { return false; }
    void SetEffectTechnique(int) override {}
    bool GetDeviceRect(int& left, int& top, int& right, int& bottom) override
    {
        left = top = 0;
        right = GLTestContext::kWidth;
        bottom = GLTestContext::kHeight;
        return true;
    }
};

}  // namespace zqtest
