/*
 * Creates one AfterEffect per agent whose sets enable the module, binding its mSelectable to the
 * agent's "Selectable" key. Each object stays in a static list from construction until
 * destruction, which also unbinds its callbacks.
 */
#include "scene/modules/AfterEffectModule.h"

#include "meta/ops/ContainerMetaOps.h"
#include "meta/props/FunctionBase.h"
#include "scene/Agent.h"
#include "scene/modules/AgentModules.h"

LinkedListBase<AfterEffect, 0> AfterEffect::msSelectableList;

AfterEffect::AfterEffect() { msSelectableList.push_back(this); }

AfterEffect::~AfterEffect()
{
    if (mpAgent) {
        if (PropertySet* props = mpAgent->GetRuntimeProperties())
            props->RemoveAllCallbacks(this);
    }
    msSelectableList.remove(this);
    mpAgent = nullptr;
}

void AfterEffect::SetAgent(Ptr<Agent> agent)
{
    mpAgent = agent;
    PropertySet* props = mpAgent ? mpAgent->GetRuntimeProperties() : nullptr;
    if (!props)
        return;
    // The callback is tied to this object, so the destructor's RemoveAllCallbacks(this) removes
    // it; CallAllCallbacks then copies the current value in.
    props->AddCallback(Symbol(kSelectableKey), new Method1<AfterEffect, bool>(this, &AfterEffect::SetSelectable));
    props->CallAllCallbacks(this);
}

void AfterEffect::OnSetupAgent(Ptr<Agent>& agent, Handle<PropertySet>& moduleProps)
{
    // An agent without a runtime set is skipped before any object is made.
    if (!agent || !agent->GetRuntimeProperties() || !IsAgentModuleOn(*agent, moduleProps))
        return;
    AfterEffect* object = new AfterEffect();
    object->SetAgent(agent);
    AttachAgentModule(*agent, object);
}

void AfterEffect::InstallModule() { SetAgentModuleSetup(eModuleAfterEffect, &AfterEffect::OnSetupAgent); }

void AfterEffect::InternalGetMetaClassDescription(MetaClassDescription* pDesc)
{
    static MetaMemberDescription sSelectable;
    ZQ_META_MEMBER(pDesc, sSelectable, AfterEffect, mSelectable, 0);
}
