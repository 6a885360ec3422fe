/*
 * Holds the rollover agent module: set-up makes a Rollover for an agent the module is on for,
 * binds the cursor-properties key to its setter, applies the current value and attaches it.
 * Destruction unbinds the key before the agent is dropped. Dialog set-up does nothing.
 */
#include "scene/modules/Rollover.h"

#include "meta/description/MetaClassDescription_Typed.h"
#include "meta/props/FunctionBase.h"
#include "meta/props/PropertySet.h"
#include "scene/modules/AgentModules.h"

Rollover::~Rollover()
{
    // Unbinding first keeps later key changes from calling into the destroyed rollover.
    if (mpAgent) {
        if (PropertySet* props = mpAgent->GetRuntimeProperties())
            props->RemoveAllCallbacks(this);
    }
    mhRolloverCursorProps.Clear();
    mpAgent = nullptr;
}

void Rollover::OnSetupAgent(Ptr<Agent>& agent, Handle<PropertySet>& moduleProps)
{
    if (!agent || !IsAgentModuleOn(*agent, moduleProps))
        return;
    Rollover* rollover = new Rollover();
    rollover->SetAgent(agent);
    AttachAgentModule(*agent, rollover);
}

void Rollover::SetAgent(Ptr<Agent> agent)
{
    mpAgent = agent;
    if (PropertySet* props = agent ? agent->GetRuntimeProperties() : nullptr) {
        props->AddCallback(Symbol(kRolloverCursorPropsKey),
                           new Method1<Rollover, Handle<PropertySet>>(this, &Rollover::SetRolloverCursorProps));
        // Applies the key's current value at once, so the cursor properties are set before any
        // change.
        props->CallAllCallbacks(this);
    }
    mhRolloverCursorProps.ObjectPointer();
}

void Rollover::InternalGetMetaClassDescription(MetaClassDescription*) {}

// Dialog agents get nothing from set-up.
void Dialog::OnSetupAgent(Ptr<Agent>&, Handle<PropertySet>&) {}
