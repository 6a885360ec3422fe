// The Chore collection of script functions: a chore played once on a new controller, waited on
// or not, at a priority (100; a number outside the integers counts as the lowest, with a line) with
// pairs of chore agent name and world agent name (a remap, used from four arguments on); the
// default remap replaced; a chore's agents and length read and changed; how a chore agent attaches
// to another agent edited; a control value removed from one of its resources; one voice of a chore
// agent switched on at random; the constraint of a playing chore's look-at forced.  The setters
// change the chore resource in the object cache, so every instance built from it later sees them.
// The chore instance lives on the controller.

#include "animated_values/AnimationMixer.h"
#include "animation/AnimationManager.h"
#include "animation/Chore.h"
#include "animation/ChoreInst.h"
#include "animation/ProceduralLookAt.h"
#include "core/math/Random.h"
#include "playback/PlaybackController.h"
#include "scene/Agent.h"
#include "script_api/ScriptCall.h"
#include "scripting/ScriptServices.h"

#include "lua.h"

#include <algorithm>

namespace {

// Reads the arguments, clears the stack and starts the chore once; null, without a line, when the
// chore cannot be had.
PlaybackController* LuaHelperPlayChore(ScriptCall& call)
{
    const int count = call.Count();
    Handle<Chore> handle = call.ReadResource<Chore>(1);
    const int priority = call.ReadInteger(2, 100, "priority");
    Map<String, String> remap;
    for (int i = 3; i < count; i += 2) {
        const bool pair = call.IsText(i) && call.IsText(i + 1);
        const String key = call.ReadText(i);
        const String value = call.ReadText(i + 1);
        if (pair)
            remap[key] = value;
    }
    call.Clear();
    Chore* chore = handle.HasObject() ? handle.ObjectPointer() : nullptr;
    if (!chore)
        return nullptr;
    if (!chore->GetHandleObjectInfo())
        chore->SetHandle(handle);
    PlaybackController* controller = new PlaybackController();
    chore->CreateInstance(priority, count >= 4 ? &remap : nullptr, controller);
    controller->Play();
    controller->mFlags.Clear(PlaybackController::ePlaybackLooping);
    return controller;
}

ZQ_QUIET_SCRIPT_FUNCTION(Chore, ChorePlay)
{
    PlaybackController* controller = LuaHelperPlayChore(call);
    if (!controller)
        return call.PushNil();
    ScriptManager::PushObject(L, controller, ScriptPlaybackServices::Get().GetControllerClass());
    return call.Results();
}

ZQ_QUIET_SCRIPT_FUNCTION(Chore, ChorePlayAndWait) { return call.WaitOnController(LuaHelperPlayChore(call)); }

// The chore argument at 1, loaded; null when it cannot be had.
Chore* ChoreOf(Handle<Chore>& handle) { return handle.HasObject() ? handle.ObjectPointer() : nullptr; }

Chore* ReadChore(ScriptCall& call)
{
    Handle<Chore> handle = call.ReadResource<Chore>(1);
    return ChoreOf(handle);
}

// The chore agent of that name (letter case ignored); null when the chore or the agent is missing.
ChoreAgent* FindChoreAgent(Chore* chore, const String& name)
{
    const int index = chore ? chore->FindAgent(name) : -1;
    return index < 0 ? nullptr : chore->GetAgent(index).Get();
}

// ChoreSetAgentRemap(name pairs...): the default remap replaced by the pairs; an odd count (or
// none) clears it.
ZQ_QUIET_SCRIPT_FUNCTION(Chore, ChoreSetAgentRemap)
{
    const int count = call.Count();
    Map<String, String> remap;
    if (count % 2 == 0) {
        for (int i = 1; i < count; i += 2) {
            const String key = call.ReadText(i);
            remap[key] = call.ReadText(i + 1);
        }
    }
    call.Clear();
    Chore::SetAgentRemap(&remap);
    return call.Results();
}

// The agent names in the chore's order, keyed from 0; nil when the chore cannot be had.
ZQ_QUIET_SCRIPT_FUNCTION(Chore, ChoreGetAgents)
{
    Chore* chore = ReadChore(call);
    call.Clear();
    if (!chore)
        return call.PushNil();
    DCArray<String> names;
    chore->GetAgentNames(names);
    lua_createtable(L, 0, names.mSize);
    for (int i = 0; i < names.mSize; ++i) {
        if (!call.Room(1))
            break;
        lua_pushlstring(L, names[i].c_str(), names[i].size());
        lua_rawseti(L, -2, i);
    }
    return call.Results();
}

ZQ_QUIET_SCRIPT_FUNCTION(Chore, ChoreGetLength)
{
    Chore* chore = ReadChore(call);
    call.Clear();
    return call.PushNumber(chore ? chore->mLength : 0.0f);
}

// A positive length is kept; zero or less recomputes it from the resources.
ZQ_QUIET_SCRIPT_FUNCTION(Chore, ChoreSetLength)
{
    Chore* chore = ReadChore(call);
    const float length = call.ReadNumber(2);
    call.Clear();
    if (chore)
        chore->SetLength(length);
    return call.PushBoolean(chore != nullptr);
}

ZQ_QUIET_SCRIPT_FUNCTION(Chore, ChoreRemoveAgent)
{
    Chore* chore = ReadChore(call);
    const String name = call.ReadText(2);
    call.Clear();
    const int index = chore ? chore->FindAgent(name) : -1;
    if (index >= 0)
        chore->RemoveAgent(index);
    return call.PushBoolean(index >= 0);
}

// chore; chore agent name; then the setter's own arguments from 3 on.
template <class Setter>
int SetAttachment(ScriptCall& call, Setter set)
{
    Chore* chore = ReadChore(call);
    const String name = call.ReadText(2);
    ChoreAgent* agent = FindChoreAgent(chore, name);
    ChoreAgent::Attachment scratch;
    set(agent ? agent->mAttachment : scratch);  // reads its arguments either way
    call.Clear();
    return call.Results();
}

// Attachment on when the agent to attach to is named; the node as given.
ZQ_QUIET_SCRIPT_FUNCTION(Chore, ChoreSetAttachmentAgent)
{
    return SetAttachment(call, [&call](ChoreAgent::Attachment& a) {
        a.mAttachTo = call.ReadText(3);
        a.mAttachToNode = call.ReadText(4);
        a.mbDoAttach = !a.mAttachTo.empty();
    });
}

ZQ_QUIET_SCRIPT_FUNCTION(Chore, ChoreSetAttachmentPosition)
{
    return SetAttachment(call, [&call](ChoreAgent::Attachment& a) {
        const float x = call.ReadNumber(3), y = call.ReadNumber(4), z = call.ReadNumber(5);
        a.mAttachPos = Vector3(x, y, z);
    });
}

// Degrees about x, y and z, turned into the rotation SetEuler gives.
ZQ_QUIET_SCRIPT_FUNCTION(Chore, ChoreSetAttachmentRotation)
{
    return SetAttachment(call, [&call](ChoreAgent::Attachment& a) {
        constexpr float kRadiansPerDegree = 0.017453292f;
        const float x = call.ReadNumber(3), y = call.ReadNumber(4), z = call.ReadNumber(5);
        Quaternion q = Quaternion::kIdentity;
        q.SetEuler(x * kRadiansPerDegree, y * kRadiansPerDegree, z * kRadiansPerDegree);
        a.mAttachQuat = q;
    });
}

ZQ_QUIET_SCRIPT_FUNCTION(Chore, ChoreSetAttachmentQuaternion)
{
    return SetAttachment(call, [&call](ChoreAgent::Attachment& a) {
        const float x = call.ReadNumber(3), y = call.ReadNumber(4), z = call.ReadNumber(5), w = call.ReadNumber(6);
        a.mAttachQuat = Quaternion(x, y, z, w);
        a.mAttachQuat.Normalize();
    });
}

ZQ_QUIET_SCRIPT_FUNCTION(Chore, ChoreSetAttachmentPreserveWorldPos)
{
    return SetAttachment(call,
                         [&call](ChoreAgent::Attachment& a) { a.mbAttachPreserveWorldPos = call.ReadBoolean(3); });
}

ZQ_QUIET_SCRIPT_FUNCTION(Chore, ChoreSetAttachmentLeaveAttached)
{
    return SetAttachment(call,
                         [&call](ChoreAgent::Attachment& a) { a.mbLeaveAttachedWhenComplete = call.ReadBoolean(3); });
}

// chore; resource index; value name: the value leaves the resource's control animation.  An index
// outside the chore's resources does nothing.
ZQ_QUIET_SCRIPT_FUNCTION(Chore, ChoreResourceRemoveAnimatedValue)
{
    Chore* chore = ReadChore(call);
    const int index = call.ReadInteger(2, 0, "resource index");
    const Symbol name(call.ReadText(3));
    call.Clear();
    if (!chore || index < 0 || index >= chore->GetNumResources())
        return call.Results();
    Ptr<ChoreResource> resource = chore->GetResource(index);
    if (!resource)
        return call.Results();
    Animation& control = resource->GetControlAnimation();
    Ptr<AnimationValueInterfaceBase> value = control.FindAnimatedValue(name, nullptr, 0);
    if (value)
        control.RemoveAnimatedValue(value);
    return call.Results();
}

// chore; agent: of the chore agent's resources whose names end in ".vox" (that case only), one
// chosen at random is enabled and the others disabled.
ZQ_QUIET_SCRIPT_FUNCTION(Chore, ChoreAgentEnableRandomSFX)
{
    Chore* chore = ReadChore(call);
    Ptr<Agent> agent = call.ReadAgent(2);
    call.Clear();
    ChoreAgent* choreAgent = agent ? FindChoreAgent(chore, agent->GetName()) : nullptr;
    if (!choreAgent)
        return call.Results();
    DCArray<ChoreResource*> voices;
    for (int i = 0; i < choreAgent->GetNumResources(); ++i) {
        const int id = choreAgent->GetResourceID(i);
        ChoreResource* resource = id >= 0 && id < chore->GetNumResources() ? chore->GetResource(id).Get() : nullptr;
        if (resource && resource->mResName.Extention() == "vox")
            voices.Push_Back(resource);
    }
    const int n = voices.mSize;
    if (n == 0)
        return call.Results();
    // In floats: a draw just below 1 rounds the product up to n, which the minimum takes back.
    const float scaled = float(n - 1) + 1.0f;
    const int chosen = std::min(n - 1, int(scaled * Random::Unit() + 0.0f));
    for (int i = 0; i < n; ++i)
        voices[i]->SetEnabled(i == chosen);
    return call.Results();
}

// agent; name of the playing chore; value name; index: the look-at values in the agent's rotation
// mixer of that name, within that chore, start their choice of constraint at the index.
ZQ_QUIET_SCRIPT_FUNCTION(Chore, ChoreForceLookAtConstraint)
{
    Ptr<Agent> agent = call.ReadAgent(1);
    const Symbol choreName(call.ReadText(2));
    const Symbol valueName(call.ReadText(3));
    const int index = call.ReadInteger(4, 0, "constraint index");
    call.Clear();
    AnimationManager* manager = agent ? AnimationManager::GetManager(*agent, true) : nullptr;
    Ptr<PlaybackController> controller = manager ? manager->FindAnimation(choreName) : nullptr;
    ChoreInst* instance = ChoreInst::FindOn(controller.Get());
    Ptr<ChoreAgentInst> agentInst = instance ? instance->GetChoreAgentInst(agent) : nullptr;
    Ptr<AnimationValueInterfaceBase> value = agentInst ? agentInst->FindAnimatedValue(valueName, nullptr, 0) : nullptr;
    // Only a mixer of rotations: a quaternion's, or a transform's, the class look-at values are
    // mixed in.
    AnimationMixerBase* mixer = dynamic_cast<AnimationMixer<Quaternion>*>(value.Get());
    if (!mixer)
        mixer = dynamic_cast<AnimationMixer<Transform>*>(value.Get());
    const MetaClassDescription* lookAtClass =
        MetaClassDescription_Typed<Procedural_LookAt_Value>::GetMetaClassDescription();
    if (!mixer)
        return call.Results();
    for (const LinkedListBase<AnimationMixerValueInfo, 0>* list : {&mixer->mActiveValues, &mixer->mPendingValues}) {
        for (AnimationMixerValueInfo* entry = list->mpHead; entry;
             entry = entry->ListNode<AnimationMixerValueInfo, 0>::mpNext) {
            AnimationValueInterfaceBase* entryValue = entry->mpValue.Get();
            if (entryValue && entryValue->GetMetaClassDescription() == lookAtClass) {
                Procedural_LookAt* lookAt = static_cast<Procedural_LookAt_Value*>(entryValue)->mpLookAt;
                if (lookAt)
                    lookAt->mConstraintIndex = index;
            }
        }
    }
    return call.Results();
}

}  // namespace
