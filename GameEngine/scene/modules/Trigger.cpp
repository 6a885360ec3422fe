/*
 * Runs the trigger module: each Trigger binds its script names, target and enabled flag to its
 * agent's properties, and sits in a global list in creation order. Once a frame UpdateTriggers
 * walks weak copies of the trigger agents and calls Update. Update picks the selectables to watch,
 * and ProcessAgent tests each against the trigger's own box, keeping mInside in step and calling
 * OnEnterExit on a change. Because script calls may delete agents, Update finds its own and each
 * watched selectable again through their agents before every test. ClearAgent and ClearAllAgents
 * empty mInside without calling scripts.
 */
#include "scene/modules/Trigger.h"

#include "core/math/Intersect.h"
#include "core/memory/WeakPtr.h"
#include "meta/description/MetaClassDescription_Typed.h"
#include "meta/props/FunctionBase.h"
#include "meta/props/PropertySet.h"
#include "scene/Scene.h"
#include "scene/modules/AgentModules.h"
#include "scene/modules/AgentScriptCall.h"
#include "scene/modules/Selectable.h"
#include "scripting/ScriptManager.h"

#include <algorithm>

LinkedListBase<Trigger, 0> Trigger::msTriggerList;

namespace {

// The module of an agent still alive, or null.
template <class T>
T* ModuleOf(const WeakPtr<Agent>& agent)
{
    Agent* alive = agent.Get();
    return alive ? GetAgentModule<T>(*alive) : nullptr;
}

}  // namespace

// Pushed to the tail, so UpdateTriggers runs triggers in the order they were created.
Trigger::Trigger() : mbEnabled(true) { msTriggerList.push_back(this); }

Trigger::~Trigger()
{
    // The callbacks point at this trigger, so they leave the property set first; mInside holds raw
    // pointers it does not own, so clearing it frees nothing.
    if (mpAgent) {
        if (PropertySet* props = mpAgent->GetRuntimeProperties())
            props->RemoveAllCallbacks(this);
    }
    msTriggerList.remove(this);
    mInside.clear();
    mpAgent = nullptr;
}

void Trigger::OnSetupAgent(Ptr<Agent>& agent, Handle<PropertySet>& moduleProps)
{
    // Makes nothing for a null agent, or when the module is not on for the agent's properties.
    if (!agent || !IsAgentModuleOn(*agent, moduleProps))
        return;
    Trigger* trigger = new Trigger();
    trigger->SetAgent(agent);
    AttachAgentModule(*agent, trigger);
}

void Trigger::SetAgent(Ptr<Agent> agent)
{
    mpAgent = agent;
    PropertySet* props = agent ? agent->GetRuntimeProperties() : nullptr;
    // Without a property set no key is bound, and the trigger keeps its constructor state:
    // enabled, no names.
    if (!props)
        return;
    props->AddCallback(Symbol(kEnteredCallbackKey), new Method1<Trigger, String>(this, &Trigger::SetEnteredCallback));
    props->AddCallback(Symbol(kExitedCallbackKey), new Method1<Trigger, String>(this, &Trigger::SetExitedCallback));
    props->AddCallback(Symbol(kTargetNameKey), new Method1<Trigger, String>(this, &Trigger::SetTargetName));
    props->AddCallback(Symbol(kEnabledKey), new Method1<Trigger, bool>(this, &Trigger::SetEnabled));
    // Applies the current values once, because the callbacks fire only on later changes.
    props->CallAllCallbacks(this);
}

void Trigger::UpdateTriggers()
{
    // The triggers of this frame, by their agents: a function called from one may delete others
    // (or itself) or make new ones, which wait for the next frame.
    std::vector<WeakPtr<Agent>> agents;
    // A trigger with a null agent adds a null weak pointer, which ModuleOf turns into no call.
    agents.reserve(size_t(msTriggerList.size()));
    for (Trigger* trigger = msTriggerList.mpHead; trigger; trigger = trigger->mpNext)
        agents.emplace_back(trigger->mpAgent.Get());
    for (const WeakPtr<Agent>& agent : agents) {
        // A trigger deleted earlier in this walk is not found through its agent and is skipped.
        if (Trigger* trigger = ModuleOf<Trigger>(agent))
            trigger->Update();
    }
}

void Trigger::Update()
{
    if (!mbEnabled || !mpAgent)
        return;
    // The weak copy shows whether this agent survives the script calls made below.
    WeakPtr<Agent> self(mpAgent.Get());
    Scene* scene = mpAgent->GetScene();
    if (!GetAgentModule<Selectable>(*mpAgent))
        return;  // no box to test

    if (mTargetName.empty()) {
        std::vector<WeakPtr<Agent>> others;
        // Hidden agents are collected too, so an inside agent that hides still gets its exit call
        // in ProcessAgent.
        for (Selectable* other = Selectable::msSelectableList.mpHead; other; other = other->mpNext) {
            Agent* agent = other->mpAgent.Get();
            if (agent && agent != mpAgent.Get() && agent->GetScene() == scene)
                others.emplace_back(agent);
        }
        for (const WeakPtr<Agent>& other : others) {
            // This trigger, its agent or its box may have gone with the last call.
            if (ModuleOf<Trigger>(self) != this)
                return;
            Selectable* own = ModuleOf<Selectable>(self);
            Selectable* watched = ModuleOf<Selectable>(other);
            if (!own)
                return;
            if (watched)
                ProcessAgent(own, watched);
        }
        return;
    }
    if (!scene)
        return;
    // The named target is looked up only among this scene's agents, afresh each frame.
    Scene::AgentInfo* entry = scene->FindAgentInfo(Symbol(mTargetName));
    Agent* target = entry ? entry->mpAgent.Get() : nullptr;
    if (Selectable* watched = target ? GetAgentModule<Selectable>(*target) : nullptr)
        ProcessAgent(GetAgentModule<Selectable>(*mpAgent), watched);
}

bool Trigger::IsInside(const Selectable* selectable) const
{
    return std::find(mInside.begin(), mInside.end(), selectable) != mInside.end();
}

void Trigger::ProcessAgent(Ptr<Selectable> own, Ptr<Selectable> other)
{
    if (!own || !other || !own->mpAgent || !other->mpAgent)
        return;
    Agent* ownAgent = own->mpAgent;
    Agent* otherAgent = other->mpAgent;
    const bool wasInside = IsInside(other);
    bool overlapping = false;
    // Only the other agent's hidden flag is checked, and a missing node on either side also counts
    // as outside, so either gives an exit call for an agent inside.
    if (!otherAgent->IsHidden() && ownAgent->GetNode() && otherAgent->GetNode()) {
        overlapping = IsOverlapping(own->mBoundingBox, ownAgent->GetNode()->GetGlobalTransform(), other->mBoundingBox,
                                    otherAgent->GetNode()->GetGlobalTransform());
    }
    if (overlapping) {
        if (!wasInside) {
            // The entry is recorded before the script runs, because nothing in this method may
            // touch the trigger after the call.
            mInside.push_back(other);
            OnEnterExit(other, true);
        }
    } else if (wasInside) {
        Clear(other);
        OnEnterExit(other, false);
    }
}

void Trigger::OnEnterExit(Ptr<Selectable> other, bool entered)
{
    Agent* otherAgent = other ? other->mpAgent.Get() : nullptr;
    Agent* triggerAgent = mpAgent;
    if (!otherAgent || !triggerAgent)
        return;
    const String& name = entered ? mEnteredCallback : mExitedCallback;
    if (!name.empty()) {
        // A name that is set but has no function makes no call, and the composed name is not
        // tried.
        if (!ScriptManager::ExistFunction(name))
            return;
        // Copies: the call may delete this trigger.
        const String function = name;
        if (mTargetName.empty())
            CallScriptFunctionWithAgents(function, otherAgent, triggerAgent);
        else
            CallScriptFunctionWithAgents(function, triggerAgent, nullptr);
        return;
    }
    // With agent "Crate" leaving trigger "Pit", this looks for "CrateExitedPit".
    const String composed = otherAgent->GetName() + (entered ? "Entered" : "Exited") + triggerAgent->GetName();
    if (ScriptManager::ExistFunction(composed))
        ScriptManager::CallFunction(composed);
}

void Trigger::Clear(Ptr<Selectable> selectable)
{
    // Only the first entry goes; ProcessAgent never adds a selectable twice.
    auto found = std::find(mInside.begin(), mInside.end(), selectable.Get());
    if (found != mInside.end())
        mInside.erase(found);
}

void Trigger::ClearAgent(Ptr<Agent> agent)
{
    Selectable* selectable = agent ? GetAgentModule<Selectable>(*agent) : nullptr;
    if (!selectable)
        return;
    for (Trigger* trigger = msTriggerList.mpHead; trigger; trigger = trigger->mpNext) {
        // The agent's own trigger is skipped: Update never watches its own selectable, so that
        // selectable is never in its mInside.
        if (trigger->mpAgent.Get() != agent.Get())
            trigger->Clear(selectable);
    }
}

void Trigger::ClearAllAgents()
{
    for (Trigger* trigger = msTriggerList.mpHead; trigger; trigger = trigger->mpNext)
        trigger->mInside.clear();
}

void Trigger::InternalGetMetaClassDescription(MetaClassDescription* pDesc)
{
    // Static, so the descriptions outlive the registration call.
    static MetaMemberDescription m[4];
    ZQ_META_MEMBER(pDesc, m[0], Trigger, mEnteredCallback, 0);
    ZQ_META_MEMBER(pDesc, m[1], Trigger, mExitedCallback, 0);
    ZQ_META_MEMBER(pDesc, m[2], Trigger, mTargetName, 0);
    ZQ_META_MEMBER(pDesc, m[3], Trigger, mbEnabled, 0);
}
