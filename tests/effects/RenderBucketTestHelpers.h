#pragma once
// Render buckets on the real device: render objects that log "name@pass" and draw a flat colour
// over the current viewport, full-screen quads drawn yellow, and a fixture that queues them into
// two render-instance managers.

#include "render/GLDeviceTestHelpers.h"

#include "effects/EffectServices.h"
#include "effects/ZqEffectBinary.h"
#include "effects/instances/RenderObjectInterface.h"
#include "effects/instances/ZqRenderBucket.h"
#include "effects/instances/ZqRenderInst.h"
#include "effects/instances/ZqRenderInstManager.h"
#include "render/device/ZqRenderTargetManager.h"
#include "resources/cache/Handle.h"
#include "support/ServiceScope.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace zqtest {

inline const uint8_t kRed[4] = {255, 0, 0, 255};
inline const uint8_t kGreen[4] = {0, 255, 0, 255};
inline const uint8_t kBlue[4] = {0, 0, 255, 255};
inline const uint8_t kYellow[4] = {255, 255, 0, 255};
inline const uint8_t kGrey[4] = {64, 64, 64, 255};

inline std::vector<std::string>& Log()
{
    static std::vector<std::string> log;
    return log;
}

inline std::string Joined()
{
    std::string text;
    for (const std::string& word : Log())
        text += (text.empty() ? "" : " ") + word;
    return text;
}

// Depth test less or equal, depth writes on, no culling.
inline ZqRenderStateBlock DepthTested()
{
    ZqRenderStateBlock block;
    block.InternalSetRenderState(ZqRenderStateBlock::eRSZFunc, 4);
    block.InternalSetRenderState(ZqRenderStateBlock::eRSZWriteEnable, 1);
    block.InternalSetRenderState(ZqRenderStateBlock::eRSCullMode, 1);
    return block;
}

// Draws a quad over the current viewport in one colour per pass, at depth z, logging "name@pass".
inline std::function<void(float z, const uint8_t* rgba)> gDrawQuad;

class FlatObject : public RenderObjectInterface {
public:
    FlatObject(std::string name, const uint8_t* rgba, float z = 0.5f)
        : RenderObjectInterface(Ptr<Scene>()), mName(std::move(name)), mpColor(rgba), mZ(z)
    {
    }
    void DoRender(ZqRenderPasses::RenderPass pass) override
    {
        Log().push_back(mName + "@" + std::to_string(pass));
        ZqRenderStateBlock block;
        RenderDevice::SetRenderStateBlock(DepthTested());
        gDrawQuad(mZ, mpColor);
    }
    std::string mName;
    const uint8_t* mpColor;
    float mZ;
};

inline void DrawYellowQuad(const Handle<ZqEffectBinary>&, int pass)
{
    Log().push_back("quad@" + std::to_string(pass));
    ZqRenderStateBlock block;
    block.InternalSetRenderState(ZqRenderStateBlock::eRSZFunc, 8);
    block.InternalSetRenderState(ZqRenderStateBlock::eRSCullMode, 1);
    RenderDevice::SetRenderStateBlock(block);
    gDrawQuad(0.5f, kYellow);
}

// The device on the test window with two render-instance managers whose objects draw flat
// colours, and the full-screen quads drawn yellow.
class GLBucketTest : public GLDeviceTest {
protected:
    void SetUp() override
    {
        GLDeviceTest::SetUp();
        Log().clear();
        gDrawQuad = [this](float z, const uint8_t* rgba) { DrawQuad(z, rgba); };
    }
    void TearDown() override
    {
        gDrawQuad = nullptr;
        for (ZqRenderInstManager* manager : {&mA, &mB})
            manager->Clear();
        mObjects.clear();
        ZqRenderInstManager::smRenderHeap.FreeAll();
        RenderDevice::SetCurrentRenderTarget(nullptr, true, false, Color(), 0);
        ZqRenderTargetManager::FreeAllRenderTargets();
        RenderDevice::m16By9RenderingEnabled = false;
        GLDeviceTest::TearDown();
    }

    // One self-drawing object queued into a pass of a manager, sorted.
    void Queue(ZqRenderInstManager& manager, ZqRenderPasses::RenderPass pass, const char* name, const uint8_t* rgba,
               float z = 0.5f)
    {
        mObjects.push_back(std::make_unique<FlatObject>(name, rgba, z));
        ZqRenderInst* instance = ZqRenderInstManager::smRenderHeap.NewNoDestruct<ZqRenderInst>();
        instance->mpRenderObject = mObjects.back().get();
        manager.AddRenderInst(pass, instance);
        manager.SortPass(pass);
    }

    // Makes another target current so that the next bucket binds (and clears) its own.
    static void Unbind() { RenderDevice::SetCurrentRenderTarget(nullptr, true, false, Color(), 0); }

    // The full-screen quads drawn yellow.
    class YellowQuads : public EffectSceneServices {
    public:
        void DrawFullScreenEffect(const Handle<ZqEffectBinary>& effect, int pass) override
        {
            DrawYellowQuad(effect, pass);
        }
    };
    YellowQuads mQuads;
    ServiceScope<EffectSceneServices> mQuadsScope{&mQuads};
    ZqRenderInstManager mA;
    ZqRenderInstManager mB;
    std::vector<std::unique_ptr<FlatObject>> mObjects;
};

}  // namespace zqtest
