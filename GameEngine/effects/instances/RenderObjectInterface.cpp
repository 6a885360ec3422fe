// The render-object base: its place in the scene's render list follows its render layer (the
// scene keeps the list: EffectSceneServices).

#include "effects/instances/RenderObjectInterface.h"

#include "core/math/Vector.h"
#include "effects/EffectServices.h"
#include "effects/instances/ZqRenderInstManager.h"

RenderObjectInterface::RenderObjectInterface(const Ptr<Scene>& scene) : mpScene(scene)
{
    if (mpScene.Get())
        EffectSceneServices::Get().AddRenderObject(mpScene.Get(), this);
}

RenderObjectInterface::~RenderObjectInterface()
{
    if (mpScene.Get())
        EffectSceneServices::Get().RemoveRenderObject(mpScene.Get(), this);
    mpAgent = nullptr;
    mpScene = nullptr;
}

// Two instances the object draws itself, in the main and the translucent main pass; the pass set
// is not consulted.
void RenderObjectInterface::Render(const RenderParameters& params)
{
    ZqRenderInstManager* manager = params.mpRenderInstManager;
    if (!manager)
        return;
    for (ZqRenderPasses::RenderPass pass : {ZqRenderPasses::eRenderPassMain, ZqRenderPasses::eRenderPassMainAlpha}) {
        ZqRenderInst* instance = ZqRenderInstManager::smRenderHeap.NewNoDestruct<ZqRenderInst>();
        if (!instance)
            return;
        instance->mpRenderObject = this;
        manager->AddRenderInst(pass, instance);
    }
}

void RenderObjectInterface::SetAgent(const Ptr<Agent>& agent) { mpAgent = agent; }

Vector3 RenderObjectInterface::GetObjectAxisScale() { return Vector3(1.0f, 1.0f, 1.0f); }

void RenderObjectInterface::SetRenderLayer(int layer)
{
    if (layer == mRenderLayer)
        return;
    mRenderLayer = layer;
    if (mpScene.Get()) {
        EffectSceneServices::Get().RemoveRenderObject(mpScene.Get(), this);
        EffectSceneServices::Get().AddRenderObject(mpScene.Get(), this);
    }
}
