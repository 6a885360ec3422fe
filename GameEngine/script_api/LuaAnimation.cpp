// The Animation collection of script functions: an animation resource played on an agent through
// the agent's animation manager, on a new playback controller at a priority, once or looping; the
// controller is handed to the script.

#include "animation/Animation.h"
#include "animation/AnimationManager.h"
#include "playback/PlaybackController.h"
#include "scene/Agent.h"
#include "script_api/ScriptCall.h"
#include "scripting/ScriptServices.h"

#include "lua.h"

namespace {

// PlayAnimation(agent, animation [, priority [, loop]]): every value of the animation on the
// agent (all target kinds), the controller named after the animation and playing; nil when the
// agent is missing or the animation cannot be had (a missing one is named in a line).
ZQ_SCRIPT_FUNCTION(Animation, PlayAnimation)
{
    Ptr<Agent> agent = call.ReadAgent(1);
    Handle<Animation> handle = call.ReadResource<Animation>(2);
    const int priority = call.ReadInteger(3, 0, "priority");
    const bool loop = call.ReadBoolean(4);
    call.Clear();
    Animation* animation = agent && handle.HasObject() ? handle.ObjectPointer() : nullptr;
    if (agent && !animation)
        handle.LogIfMissing((call.Position() + ": PlayAnimation").c_str());
    AnimationManager* manager = animation ? AnimationManager::GetManager(*agent, true) : nullptr;
    if (!manager)
        return call.PushNil();
    PlaybackController* controller = new PlaybackController();
    controller->SetLength(animation->mLength);
    controller->SetPriority(priority);
    if (loop)
        controller->mFlags.Set(PlaybackController::ePlaybackLooping);
    else
        controller->mFlags.Clear(PlaybackController::ePlaybackLooping);
    Ptr<PlaybackController> playing(controller);
    manager->ApplyAnimation(playing, animation, AnimationManager::eTargetAll);
    controller->SetName(animation->mName);
    controller->Play();
    ScriptManager::PushObject(L, controller, ScriptPlaybackServices::Get().GetControllerClass());
    return call.Results();
}

}  // namespace
