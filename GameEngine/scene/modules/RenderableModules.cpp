/*
 * Sets up the renderable and text agent modules, each making a render object through its services
 * class, giving it the agent and attaching it to the agent. It also describes the render-object
 * base and the depth-test and camera-facing value classes, with no-op panel and property-browser
 * operations.
 */
#include "scene/modules/RenderableModules.h"

#include "effects/instances/RenderObjectInterface.h"
#include "effects/sets/ZqEffectParameterSets.h"
#include "meta/description/MetaClassDescription_Typed.h"
#include "meta/ops/PtrMeta.h"
#include "render/device/RenderDevice.h"
#include "scene/Agent.h"
#include "scene/Scene.h"
#include "scene/modules/AgentModules.h"

namespace {

MetaOpResult RenderableNoOp(void*, const MetaClassDescription*, const MetaMemberDescription*, void*)
{
    return eMetaOp_Succeed;
}

// Points the operation at the no-op and installs it; op must outlive the description, so callers
// pass statics.
void InstallDoNothing(MetaClassDescription* pDesc, MetaOperationDescription& op, int id)
{
    op.mId = id;
    op.mpOpFn = &RenderableNoOp;
    pDesc->InstallSpecializedMetaOperation(&op);
}

}  // namespace

void Renderable::OnSetupAgent(Ptr<Agent>& agent, Handle<PropertySet>& moduleProps)
{
    // No check for an existing object here, so each set-up of the agent makes another mesh object.
    if (!agent || !IsAgentModuleOn(*agent, moduleProps))
        return;
    SceneMeshServices& meshes = SceneMeshServices::Get();
    RenderObjectInterface* object = meshes.NewMeshObject(Ptr<Scene>(agent->mpScene.Get()));
    if (!object)
        return;
    // The agent is given to the object before it is attached to the agent's node.
    object->SetAgent(agent);
    meshes.AttachObject(*agent, object);
}

void Renderable::InstallModule() { SetAgentModuleSetup(eModuleRenderable, &Renderable::OnSetupAgent); }

void Text::OnSetupAgent(Ptr<Agent>& agent, Handle<PropertySet>& moduleProps)
{
    SceneTextServices& texts = SceneTextServices::Get();
    // Checking HasTextObject first keeps a repeated set-up from adding a second text object.
    if (!agent || !IsAgentModuleOn(*agent, moduleProps) || texts.HasTextObject(*agent))
        return;
    RenderObjectInterface* object = texts.NewTextObject(Ptr<Scene>(agent->mpScene.Get()));
    if (!object)
        return;
    object->SetAgent(agent);
    texts.AttachObject(*agent, object);
}

void Text::InstallModule() { SetAgentModuleSetup(eModuleText, &Text::OnSetupAgent); }

void MetaClassDescriber<RenderObjectInterface>::Describe(MetaClassDescription* pDesc)
{
    static MetaMemberDescription sScene, sAgent, sLayer;
    ZQ_META_MEMBER(pDesc, sScene, RenderObjectInterface, mpScene, 0);
    ZQ_META_MEMBER(pDesc, sAgent, RenderObjectInterface, mpAgent, 0);
    ZQ_META_MEMBER(pDesc, sLayer, RenderObjectInterface, mRenderLayer, 0);
}

void MetaClassDescriber<ZTestFunction>::Describe(MetaClassDescription* pDesc)
{
    static MetaMemberDescription sType;
    static MetaOperationDescription sOps[2];
    ZQ_META_MEMBER(pDesc, sType, ZTestFunction, mZTestType, 0);
    InstallDoNothing(pDesc, sOps[0], eMetaOpAddToPanel);
    InstallDoNothing(pDesc, sOps[1], eMetaOpAddToPropertyBrowser);
}

void MetaClassDescriber<CameraFacingTypes>::Describe(MetaClassDescription* pDesc)
{
    static MetaMemberDescription sType;
    static MetaOperationDescription sAddToPanel;
    // The member is described as an int, so the enum must keep an int's size.
    static_assert(sizeof(CameraFacingTypes) == sizeof(int));
    MetaAddMember<int>(pDesc, &sType, "mCameraFacingType", 0);
    InstallDoNothing(pDesc, sAddToPanel, eMetaOpAddToPanel);
}
