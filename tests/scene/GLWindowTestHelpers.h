#pragma once
// Render services for tests that draw through the GL test context. GLWindowServices: the window
// is the context's whole back buffer (a game window only when a test says so). GLNoEffectSystem:
// for tests with their own programs, the device sees no effect system (it releases none and
// chooses no technique) but starts it and the after effects as the engine does.

#include "effects/ZqEffectsManager.h"
#include "effects/after/ZqAfterEffectManager.h"
#include "render/RenderServices.h"
#include "support/gl/GLTestContext.h"

namespace zqtest {

class GLWindowServices : public RenderWindowServices {
public:
    bool HasGameWindow() override { return mbHasGameWindow; }
    bool GetDeviceRect(int& left, int& top, int& right, int& bottom) override
    {
        left = top = 0;
        right = GLTestContext::kWidth;
        bottom = GLTestContext::kHeight;
        return true;
    }

    bool mbHasGameWindow = false;
};

class GLNoEffectSystem : public RenderEffectServices {
public:
    void InitEffectsSystem() override { ZqEffectsManager::ZqInitEffectsSystem(); }
    void PrepareAfterEffects() override { ZqAfterEffectManager::PrepareAfterEffects(); }
    void InitAfterEffectBuffers() override { ZqAfterEffectBufferManager::Init(); }
};

}  // namespace zqtest
