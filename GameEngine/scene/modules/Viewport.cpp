/*
 * Ties a RenderObject_Viewport to its scene and agent. The constructor joins the scene's viewport
 * list. SetAgent binds origin, size, camera name and the relative flag. Each frame Render looks up
 * the camera agent by name and has every visible render object of the scene fill this viewport's
 * own instance manager, then sorts it by pass. RenderEnd empties the manager. GetViewport turns
 * the stored fractions or pixels into a screen rectangle. Viewport::OnSetupAgent makes at most one
 * per agent.
 */
#include "scene/modules/Viewport.h"

#include "effects/instances/RenderObjectInterface.h"
#include "effects/instances/ZqRenderCullingManager.h"
#include "meta/ops/ContainerMetaOps.h"
#include "meta/props/FunctionBase.h"
#include "render/device/RenderDevice.h"
#include "scene/Agent.h"
#include "scene/Scene.h"
#include "scene/modules/AgentModules.h"
#include "scene/modules/Camera.h"

const Symbol Viewport::kPropKeyViewportOrigin("Viewport Origin");
const Symbol Viewport::kPropKeyViewportSize("Viewport Size");
const Symbol Viewport::kPropKeyViewportCamera("Viewport Camera");
const Symbol Viewport::kPropKeyViewportRelative("Viewport Relative");

namespace {

// Each binding holds the raw viewport pointer, which is why the destructor removes all of this
// viewport's callbacks.
template <class A>
void Bind(PropertySet& props, const Symbol& key, RenderObject_Viewport* viewport,
          void (RenderObject_Viewport::*setter)(A))
{
    props.AddCallback(key, new Method1<RenderObject_Viewport, A>(viewport, setter));
}

// An object with no agent counts as visible and is drawn.
bool AgentHidden(Agent* agent) { return agent && agent->mbHidden; }

}  // namespace

RenderObject_Viewport::RenderObject_Viewport(Ptr<Scene> scene) : mpScene(scene)
{
    if (mpScene)
        mpScene->AddRenderViewport(this);
}

RenderObject_Viewport::~RenderObject_Viewport()
{
    // Leaving the scene first stops the scene from calling Render on a viewport being destroyed.
    if (mpScene)
        mpScene->RemoveRenderViewport(this);
    if (mpAgent) {
        if (PropertySet* props = mpAgent->GetRuntimeProperties())
            props->RemoveAllCallbacks(this);
    }
    mCamera = String();
    mpAgent = nullptr;
    mpScene = nullptr;
}

void RenderObject_Viewport::SetAgent(Ptr<Agent> agent)
{
    mpAgent = agent;
    PropertySet* props = mpAgent ? mpAgent->GetRuntimeProperties() : nullptr;
    // Without a runtime set nothing is bound, and the defaults stay: relative, with whatever the
    // Vector2 members start as.
    if (!props)
        return;
    Bind<Vector2>(*props, Viewport::kPropKeyViewportOrigin, this, &RenderObject_Viewport::SetViewportOrigin);
    Bind<Vector2>(*props, Viewport::kPropKeyViewportSize, this, &RenderObject_Viewport::SetViewportSize);
    Bind<String>(*props, Viewport::kPropKeyViewportCamera, this, &RenderObject_Viewport::SetCamera);
    Bind<bool>(*props, Viewport::kPropKeyViewportRelative, this, &RenderObject_Viewport::SetViewportRelative);
    // Applies the current values once, because the callbacks fire only on later changes.
    props->CallAllCallbacks(this);
}

void RenderObject_Viewport::Render(const ZqRenderPasses& passes)
{
    Scene* scene = mpScene.Get();
    if (!scene)
        return;
    // The camera is found by name every frame, so renaming or removing the camera agent changes
    // the view at the next Render.
    Scene::AgentInfo* entry = scene->FindAgentInfo(Symbol(mCamera));
    Agent* cameraAgent = entry ? entry->mpAgent.Get() : nullptr;
    Camera* camera = cameraAgent ? GetAgentModule<Camera>(*cameraAgent) : nullptr;
    if (!camera)
        return;
    RenderParameters params;
    params.mpRenderInstManager = &mRenderInstManager;
    params.mRenderPasses = passes;
    params.mpCamera = camera;
    params.mpCullingMode = ZqRenderCullingManager::GetCullingMode(0);
    params.mReserved = 1;
    // All the objects fill this viewport's own manager rather than the scene's, so the second view
    // does not mix with the main one.
    for (RenderObjectInterface* object : scene->mRenderObjects) {
        if (!AgentHidden(object->GetAgent()))
            object->Render(params);
    }
    mRenderInstManager.SortPasses(passes);
}

// The instances gathered by Render stay until this call at frame end.
void RenderObject_Viewport::RenderEnd() { mRenderInstManager.Clear(); }

void RenderObject_Viewport::GetViewport(ZqRenderViewport& viewport)
{
    if (mbViewportRelative) {
        unsigned long width = 0, height = 0;
        RenderDevice::GetBackBufferResolution(width, height);
        ZqRenderViewport area;
        RenderDevice::ComputeAdjustedViewport(unsigned(width), unsigned(height), area);
        // Fractions scale the adjusted area and are offset by its corner. With area x 0, y 60,
        // 1280 by 600, origin (0.5, 0.25) and size (0.5, 0.5), the result is x 640, y 210, 640 by
        // 300; the int casts truncate.
        viewport.mX = int(float(area.mWidth) * mViewportOrigin.x) + area.mX;
        viewport.mY = int(float(area.mHeight) * mViewportOrigin.y) + area.mY;
        viewport.mWidth = int(float(area.mWidth) * mViewportSize.x);
        viewport.mHeight = int(float(area.mHeight) * mViewportSize.y);
    } else {
        // Absolute mode takes the values as pixels, truncated toward zero.
        viewport.mX = int(mViewportOrigin.x);
        viewport.mY = int(mViewportOrigin.y);
        viewport.mWidth = int(mViewportSize.x);
        viewport.mHeight = int(mViewportSize.y);
    }
    viewport.mMinZ = 0.0f;
    viewport.mMaxZ = 1.0f;
}

void RenderObject_Viewport::InternalGetMetaClassDescription(MetaClassDescription* pDesc)
{
    static MetaMemberDescription sOrigin, sSize, sRelative, sCamera;
    ZQ_META_MEMBER(pDesc, sOrigin, RenderObject_Viewport, mViewportOrigin, 0);
    ZQ_META_MEMBER(pDesc, sSize, RenderObject_Viewport, mViewportSize, 0);
    ZQ_META_MEMBER(pDesc, sRelative, RenderObject_Viewport, mbViewportRelative, 0);
    ZQ_META_MEMBER(pDesc, sCamera, RenderObject_Viewport, mCamera, 0);
}

void Viewport::OnSetupAgent(Ptr<Agent>& agent, Handle<PropertySet>& moduleProps)
{
    // Unlike the other modules, this one also needs a runtime property set, and makes nothing
    // without one.
    if (!agent || !agent->GetRuntimeProperties() || !IsAgentModuleOn(*agent, moduleProps))
        return;
    // A second set-up of the same agent does nothing, so an agent keeps one viewport.
    if (GetAgentModule<RenderObject_Viewport>(*agent))
        return;
    // The viewport joins the agent's scene at construction, before its keys are bound.
    RenderObject_Viewport* viewport = new RenderObject_Viewport(Ptr<Scene>(agent->mpScene));
    viewport->SetAgent(agent);
    AttachAgentModule(*agent, viewport);
}

// Registers the set-up for eModuleViewport; agents set up before this call get no viewport.
void Viewport::InstallModule() { SetAgentModuleSetup(eModuleViewport, &Viewport::OnSetupAgent); }
