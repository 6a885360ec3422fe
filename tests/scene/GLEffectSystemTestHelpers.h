#pragma once
// A fixture for scene tests that draw through the effect system on the GL test context: the
// window's render services installed, the device started (which starts the effect system and the
// render utility), an in-memory file system for effect binaries and textures, the meta system and
// an object cache; everything stopped again in the reverse order.

#include "../effects/EffectTestHelpers.h"
#include "render/GLDeviceTestHelpers.h"
#include "support/ServiceScope.h"

#include "scene/GLWindowTestHelpers.h"
#include "scene/modules/Camera.h"
#include "support/CacheServiceScopes.h"
#include "support/MemoryCacheScope.h"

#include <memory>
#include <optional>
#include <string>

namespace zqtest {

class GLEffectSystemTest : public GLDeviceTest {
protected:
    void SetUp() override
    {
        Thread::InitMainThread();
        mpWindowScope = std::make_unique<ServiceScope<RenderWindowServices>>(&Window());
        GLDeviceTest::SetUp();
        mMemory.emplace();
    }

    void TearDown() override
    {
        ZqEffectsManager::ZqReleaseEffectsSystem();
        mMemory.reset();
        GLDeviceTest::TearDown();
        Camera::Shutdown();
        mpWindowScope.reset();
    }

    // The render services the device starts with: the whole test window unless a test says other.
    virtual RenderWindowServices& Window() { return mWindow; }

    // An effect fixture under the lower-case name the file system looks files up by.
    void AddEffectFixture(const std::string& name)
    {
        std::string key = name;
        for (char& c : key)
            c = char(std::tolower(static_cast<unsigned char>(c)));
        mMemory->AddFile(key, EffectFixture(name));
    }

    GLWindowServices mWindow;
    std::unique_ptr<ServiceScope<RenderWindowServices>> mpWindowScope;  // Window(), from SetUp on
    CacheDefaultsScope mCacheDefaults;
    std::optional<zqtest::MemoryCacheScope> mMemory;
};

}  // namespace zqtest
