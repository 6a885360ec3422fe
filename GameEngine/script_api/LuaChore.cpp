// The Chore collection of script functions, so far the two that play a chore: ChorePlay hands the
// new controller to the script, ChorePlayAndWait puts the calling thread to sleep until the play
// ends. Both take the chore, an optional priority (100; a number outside the integers counts as
// the lowest, with a line) and pairs of chore agent name and world agent name (a remap, used from
// four arguments on). The chore instance lives on the controller.

#include "animation/Chore.h"
#include "animation/ChoreInst.h"
#include "playback/PlaybackController.h"
#include "script_api/ScriptCall.h"
#include "scripting/ScriptServices.h"

#include "lua.h"

namespace {

// Reads the arguments, clears the stack and starts the chore once; null when the chore cannot be had
// (a missing one is named in a line, with the script function's name).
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
    if (!chore) {
        handle.LogIfMissing((call.Position() + ": " + call.Function()).c_str());
        return nullptr;
    }
    if (!chore->GetHandleObjectInfo())
        chore->SetHandle(handle);
    PlaybackController* controller = new PlaybackController();
    chore->CreateInstance(priority, count >= 4 ? &remap : nullptr, controller);
    controller->Play();
    controller->mFlags.Clear(PlaybackController::ePlaybackLooping);
    return controller;
}

ZQ_SCRIPT_FUNCTION(Chore, ChorePlay)
{
    PlaybackController* controller = LuaHelperPlayChore(call);
    if (!controller)
        return call.PushNil();
    ScriptManager::PushObject(L, controller, ScriptPlaybackServices::Get().GetControllerClass());
    return call.Results();
}

ZQ_SCRIPT_FUNCTION(Chore, ChorePlayAndWait) { return call.WaitOnController(LuaHelperPlayChore(call)); }

}  // namespace
