#pragma once
// Render services for tests that draw through the GL test context: the window is the context's
// whole back buffer. GLEffectWindowServices keeps the effect system (effects, after effects, the
// render utility); GLWindowServices is for tests with their own programs and no effect system.

#include "scene/render/SceneEffectServices.h"
#include "support/gl/GLTestContext.h"

namespace zqtest {

class GLEffectWindowServices : public SceneRenderServices {
public:
    bool GetDeviceRect(int& left, int& top, int& right, int& bottom) override
    {
        left = top = 0;
        right = GLTestContext::kWidth;
        bottom = GLTestContext::kHeight;
        return true;
    }
};

class GLWindowServices : public GLEffectWindowServices {
public:
    bool EffectsSystemExists() override { return false; }
    void SetEffectTechnique(int) override {}
};

}  // namespace zqtest
