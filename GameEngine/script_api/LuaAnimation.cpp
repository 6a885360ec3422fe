// The Animation collection of script functions: an animation resource played on an agent through
// the agent's animation manager, on a new playback controller at a priority, once or looping; the
// controller is handed to the script.

#include "animation/Animation.h"
#include "animation/AnimationManager.h"
#include "playback/PlaybackController.h"
#include "scene/Agent.h"
#include "scripting/LuaFunctionRegistration.h"
#include "scripting/ScriptManager.h"
#include "scripting/ScriptNumbers.h"
#include "scripting/ScriptServices.h"
#include "scripting/ScriptValues.h"

#include "lua.h"

namespace {

// PlayAnimation(agent, animation [, priority [, loop]]): every value of the animation on the
// agent (all target kinds), the controller named after the animation and playing; nil when the
// agent is missing or the animation cannot be had (a missing one is named in a line).
int luaPlayAnimation(lua_State* L)
{
    const int count = lua_gettop(L);
    Ptr<Agent> agent = ScriptManager::GetAgentObject(L, 1);
    Handle<Animation> handle = ScriptManager::GetResourceHandle<Animation>(L, 2);
    const int priority = count >= 3 ? ScriptIntArgument(L, 3, "PlayAnimation", "priority") : 0;
    const bool loop = count >= 4 && lua_toboolean(L, 4) != 0;
    lua_settop(L, 0);
    Animation* animation = agent && handle.HasObject() ? handle.ObjectPointer() : nullptr;
    if (agent && !animation)
        handle.LogIfMissing((ScriptManager::GetCurrentLine(L) + ": PlayAnimation").c_str());
    AnimationManager* manager = animation ? AnimationManager::GetManager(*agent, true) : nullptr;
    if (!manager) {
        lua_pushnil(L);
        return 1;
    }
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
    return 1;
}

LuaFunctionRegObject sPlayAnimation(gLuaCollectionLuaAnimation, luaPlayAnimation, "PlayAnimation");

}  // namespace
