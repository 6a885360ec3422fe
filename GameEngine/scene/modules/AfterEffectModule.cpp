#include "scene/modules/AfterEffectModule.h"

#include "meta/ops/ContainerMetaOps.h"
#include "meta/props/FunctionBase.h"
#include "scene/Agent.h"
#include "scene/modules/AgentModules.h"

LinkedListBase<AfterEffect, 0> AfterEffect::msSelectableList;

namespace {

// Calls the object only with a bool.
class SelectableKeyCallback : public Method1<AfterEffect, bool> {
public:
    using Method1<AfterEffect, bool>::Method1;
    void Call(void* value, const MetaClassDescription* description) const override
    {
        if (value && description == MetaClassDescription_Typed<bool>::GetMetaClassDescription())
            Method1<AfterEffect, bool>::Call(*static_cast<bool*>(value));
    }
    using Method1<AfterEffect, bool>::Call;
};

}  // namespace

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
    props->AddCallback(Symbol(kSelectableKey), new SelectableKeyCallback(this, &AfterEffect::SetSelectable));
    props->CallAllCallbacks(this);
}

void AfterEffect::OnSetupAgent(Ptr<Agent>& agent, Handle<PropertySet>& moduleProps)
{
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
