/*
 * Makes, finds and binds the path-to agent module. OnSetupAgent attaches a fresh module to an
 * agent that has a node and whose module switch is on. SetAgent registers one setter per property
 * key, so the plain fields follow the agent's runtime properties, and the destructor takes those
 * setters off again. The meta description exposes the five fields by name.
 */
#include "walking/PathTo.h"

#include "core/memory/MacHeap.h"
#include "meta/props/FunctionBase.h"
#include "scene/Agent.h"
#include "scene/modules/AgentModules.h"

// Copies the agent and the field values but registers no callbacks, so the copy follows no keys
// until SetAgent is called on it.
PathTo::PathTo(const PathTo& other)
    : mpAgent(other.mpAgent), mEnablePathing(other.mEnablePathing), mDistanceTraveled(other.mDistanceTraveled),
      mMaxPathLength(other.mMaxPathLength), mRadius(other.mRadius), mUseDir(other.mUseDir)
{
}

PathTo::~PathTo()
{
    if (mpAgent) {
        if (PropertySet* props = mpAgent->GetRuntimeProperties())
            props->RemoveAllCallbacks(this);
    }
    mpAgent = nullptr;
}

void PathTo::OnSetupAgent(Ptr<Agent>& agent, Handle<PropertySet>& moduleProps)
{
    // A missing agent, an agent without a node, or a switched-off module leaves the agent with no
    // module at all, and Find then returns whatever the agent module lookup gives.
    if (!agent || !agent->GetNode() || !IsAgentModuleOn(*agent, moduleProps))
        return;
    // Allocated through the class's own operator new on the engine heap, so that the node's
    // attachment code can free it.
    PathTo* module = new PathTo();
    module->SetAgent(agent);
    AttachAgentModule(*agent, module);
}

PathTo* PathTo::Find(Agent& agent) { return GetAgentModule<PathTo>(agent); }

void PathTo::SetAgent(Ptr<Agent> agent)
{
    // Rebinding first drops every callback this module holds on the previous agent's set, so the
    // old agent's keys stop writing into it.
    if (mpAgent) {
        if (PropertySet* props = mpAgent->GetRuntimeProperties())
            props->RemoveAllCallbacks(this);
    }
    mpAgent = agent;
    PropertySet* props = agent ? agent->GetRuntimeProperties() : nullptr;
    // With no agent or no runtime set the module stays unbound and its fields keep their last
    // values.
    if (!props)
        return;
    props->AddCallback(Symbol(kEnablePathing), new Method1<PathTo, bool>(this, &PathTo::SetEnablePathing));
    props->AddCallback(Symbol(kDistanceTraveled), new Method1<PathTo, float>(this, &PathTo::SetDistanceTraveled));
    props->AddCallback(Symbol(kMaxPathLength), new Method1<PathTo, float>(this, &PathTo::SetMaxPathLength));
    props->AddCallback(Symbol(kWalkRadius), new Method1<PathTo, float>(this, &PathTo::SetRadius));
    props->AddCallback(Symbol(kUseDir), new Method1<PathTo, Vector3>(this, &PathTo::SetUseDir));
    props->CallAllCallbacks(this);
}

void PathTo::InternalGetMetaClassDescription(MetaClassDescription* pDesc)
{
    static MetaMemberDescription m[5];
    ZQ_META_MEMBER(pDesc, m[0], PathTo, mEnablePathing, 0);
    ZQ_META_MEMBER(pDesc, m[1], PathTo, mDistanceTraveled, 0);
    ZQ_META_MEMBER(pDesc, m[2], PathTo, mMaxPathLength, 0);
    ZQ_META_MEMBER(pDesc, m[3], PathTo, mRadius, 0);
    ZQ_META_MEMBER(pDesc, m[4], PathTo, mUseDir, 0);
}

void* PathTo::operator new(size_t size) { return MacHeap::Alloc(int(size)); }

void PathTo::operator delete(void* p) { MacHeap::Free(p); }
