#pragma once
// The render utility's tests: an effect made by the effect system's factory that records, for
// every instance it is asked to draw, the pass and what the instance holds (streams, draw records,
// states, which parameter sets, the world and camera matrices, the diffuse texture and colour).

#include "../effects/EffectTestHelpers.h"

#include "core/math/Color.h"
#include "core/math/Matrix4.h"
#include "effects/sets/ZqEffectLightingSets.h"
#include "effects/sets/ZqEffectParameterSets.h"
#include "scene/modules/Camera.h"

#include <array>
#include <vector>

namespace zqtest {

// What one DrawPrimitives call saw of its instance.
struct Drawn {
    int mPass = -1;
    std::vector<ZqVertexBuffer*> mStreams;   // newest first
    std::vector<std::array<int, 3>> mDraws;  // mode, start, count
    ZqRenderStateBlock mStates;
    uint32_t mSets = 0;  // bit k: the set of kind k is present
    Matrix4 mWorld;
    Matrix4 mProjection;
    Camera* mpCamera = nullptr;
    ZqTexture* mpTexture = nullptr;
    Color mColor;
};

class RecordingEffect : public TestEffect {
public:
    using TestEffect::TestEffect;

    static inline std::vector<Drawn> sDrawn;

    static ZqEffect* Make(ZqEffectBinaryDataAsm_GL& data, ZqEffectBinary* binary)
    {
        return new RecordingEffect(ZqEffectType(binary->GetEffectType()), data);
    }

    void InternalDrawPrimitives(const ZqRenderInst& instance, ZqRenderPasses::RenderPass pass) override
    {
        EXPECT_EQ(pass, ZqRenderPasses::eRenderPassMain);
        Drawn d;
        d.mPass = mActivePass;
        for (const ZqRenderInst::Stream* s = instance.mpStreams; s; s = s->mpNext)
            d.mStreams.push_back(s->mpBuffer);
        for (const ZqRenderInst::DrawCall* c = instance.mpDrawPrimitives; c; c = c->mpNext)
            d.mDraws.push_back({int(c->mMode), int(c->mStart), int(c->mCount)});
        d.mStates = instance.mRenderState;
        for (int k = 0; k < kEffectInterfaceCount; ++k)
            d.mSets |= instance.mpParameters[k] ? 1u << k : 0u;
        if (auto* m = static_cast<const ZqEffectMatricesInterface*>(instance.mpParameters[eEffectInterfaceMatrices])) {
            d.mWorld = m->mWorldMatrix;
            d.mpCamera = m->mpCamera;
            if (m->mpCamera)
                d.mProjection = m->mpCamera->mProjectionMatrix;
        }
        if (auto* t = static_cast<const ZqEffectTexturesInterface*>(instance.mpParameters[eEffectInterfaceTextures]))
            d.mpTexture = t->mpDiffuseTexture;
        if (auto* m = static_cast<const ZqEffectMaterialInterface*>(instance.mpParameters[eEffectInterfaceMaterial]))
            d.mColor = m->mDiffuseColor;
        sDrawn.push_back(d);
    }
};

}  // namespace zqtest
