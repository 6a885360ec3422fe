// The PlaybackController collection of script functions: controllers found by name, played,
// paused, stopped, killed and waited on, their contribution faded or set, their time, length,
// scale, looping, priority, scene and channel-group flags written, their parent and chore read.
// The controller argument is a script object that carries a controller (or a cached resource of
// the controller class); anything else counts as a missing controller, after the host's line:
// setters then do nothing and readers give their empty answer.

#include "animation/Chore.h"
#include "animation/ChoreInst.h"
#include "playback/PlaybackController.h"
#include "scene/Scene.h"
#include "script_api/ScriptCall.h"
#include "scripting/ScriptObject.h"
#include "scripting/ScriptServices.h"

#include "lua.h"

namespace {

constexpr PlaybackController::FadeStyleT kLinear = PlaybackController::eFadeLinear;

PlaybackController* ReadController(ScriptCall& call, int index) { return call.ReadObjectOf<PlaybackController>(index); }

int PushFoundController(ScriptCall& call, PlaybackController* controller)
{
    if (!controller)
        return call.PushNil();
    ScriptManager::PushObject(call.State(), controller, ScriptPlaybackServices::Get().GetControllerClass());
    return call.Results();
}

// Active, or asked to play.  A play asked for and then completed at once (killed, faded out in no
// time) leaves the request behind: that controller plays no more, and nothing would end a wait.
bool ControllerPlaying(const PlaybackController& controller)
{
    if (controller.IsActive())
        return true;
    return controller.TestFlag(PlaybackController::ePlaybackStarted) &&
           !controller.TestFlag(PlaybackController::ePlaybackCompleted);
}

// controller; boolean: sets or clears the flag bits.
int ControllerFlag(ScriptCall& call, int mask)
{
    PlaybackController* controller = ReadController(call, 1);
    const bool on = call.ReadBoolean(2);
    call.Clear();
    if (controller)
        controller->mFlags.Set(mask, on);
    return call.Results();
}

// controller; number: hands the number to the setter.
template <class Setter>
int ControllerNumber(ScriptCall& call, Setter set)
{
    PlaybackController* controller = ReadController(call, 1);
    const float value = call.ReadNumber(2);
    call.Clear();
    if (controller)
        set(*controller, value);
    return call.Results();
}

// controller: runs the action.
template <class Action>
int ControllerAct(ScriptCall& call, Action act)
{
    PlaybackController* controller = ReadController(call, 1);
    call.Clear();
    if (controller)
        act(*controller);
    return call.Results();
}

ZQ_SCRIPT_FUNCTION(PlaybackController, ControllerPlay)
{
    return ControllerAct(call, [](PlaybackController& c) { c.Play(); });
}

ZQ_SCRIPT_FUNCTION(PlaybackController, ControllerPause)
{
    return ControllerAct(call, [](PlaybackController& c) { c.Pause(); });
}

ZQ_SCRIPT_FUNCTION(PlaybackController, ControllerStop)
{
    return ControllerAct(call, [](PlaybackController& c) { c.Stop(); });
}

// Sleeps until the controller's end callbacks run (or its play completes without them); returns
// at once for a controller that is not playing.
ZQ_SCRIPT_FUNCTION(PlaybackController, ControllerWait)
{
    PlaybackController* controller = ReadController(call, 1);
    call.Clear();
    if (!controller || !ControllerPlaying(*controller))
        return call.Results();
    return call.WaitOnController(controller);
}

ZQ_SCRIPT_FUNCTION(PlaybackController, ControllerFadeIn)
{
    return ControllerNumber(call, [](PlaybackController& c, float seconds) { c.FadeIn(seconds, kLinear); });
}

ZQ_SCRIPT_FUNCTION(PlaybackController, ControllerFadeOut)
{
    return ControllerNumber(call, [](PlaybackController& c, float seconds) { c.FadeOut(seconds, kLinear); });
}

// controller; seconds; target; optional pause at the end (read only when given).
ZQ_SCRIPT_FUNCTION(PlaybackController, ControllerFadeTo)
{
    PlaybackController* controller = ReadController(call, 1);
    const float seconds = call.ReadNumber(2);
    const float target = call.ReadNumber(3);
    const bool pause = call.Count() >= 4 && call.ReadBoolean(4);
    call.Clear();
    if (controller)
        controller->FadeTo(seconds, controller->GetContribution(), target, pause, kLinear);
    return call.Results();
}

ZQ_SCRIPT_FUNCTION(PlaybackController, ControllerSetTimeScale)
{
    return ControllerNumber(call, [](PlaybackController& c, float scale) { c.SetTimeScale(scale); });
}

ZQ_SCRIPT_FUNCTION(PlaybackController, ControllerKill)
{
    return ControllerAct(call, [](PlaybackController& c) { c.DoPlaybackEndAndComplete(); });
}

ZQ_SCRIPT_FUNCTION(PlaybackController, ControllerGetLength)
{
    PlaybackController* controller = ReadController(call, 1);
    call.Clear();
    return controller ? call.PushNumber(controller->GetLength()) : call.PushNil();
}

ZQ_SCRIPT_FUNCTION(PlaybackController, ControllerSetLength)
{
    return ControllerNumber(call, [](PlaybackController& c, float length) { c.SetLength(length); });
}

ZQ_SCRIPT_FUNCTION(PlaybackController, ControllerIsPlaying)
{
    PlaybackController* controller = ReadController(call, 1);
    call.Clear();
    return call.PushBoolean(controller && ControllerPlaying(*controller));
}

ZQ_SCRIPT_FUNCTION(PlaybackController, ControllerIsPaused)
{
    PlaybackController* controller = ReadController(call, 1);
    call.Clear();
    return call.PushBoolean(controller && controller->GetPaused());
}

ZQ_SCRIPT_FUNCTION(PlaybackController, ControllerSetVolume)
{
    return ControllerNumber(call, [](PlaybackController& c, float volume) { c.SetContribution(volume); });
}

ZQ_SCRIPT_FUNCTION(PlaybackController, ControllerSetLooping)
{
    return ControllerFlag(call, PlaybackController::ePlaybackLooping);
}

ZQ_SCRIPT_FUNCTION(PlaybackController, ControllerSetEndPause)
{
    return ControllerFlag(call, PlaybackController::ePlaybackEndPause);
}

ZQ_SCRIPT_FUNCTION(PlaybackController, ControllerGetTime)
{
    PlaybackController* controller = ReadController(call, 1);
    call.Clear();
    return call.PushNumber(controller ? controller->GetTime() : 0.0f);
}

// The time set (wrapped when looping, else clamped to the length); the sound follows it.
ZQ_SCRIPT_FUNCTION(PlaybackController, ControllerSetTime)
{
    return ControllerNumber(call, [](PlaybackController& c, float time) {
        c.SetTime(time);
        c.mFlags.Set(PlaybackController::ePlaybackResync);
    });
}

ZQ_SCRIPT_FUNCTION(PlaybackController, ControllerSetTimePercent)
{
    return ControllerNumber(call, [](PlaybackController& c, float fraction) { c.SetTimePercent(fraction); });
}

ZQ_SCRIPT_FUNCTION(PlaybackController, ControllerGetContribution)
{
    PlaybackController* controller = ReadController(call, 1);
    call.Clear();
    return call.PushNumber(controller ? controller->GetContribution() : 0.0f);
}

ZQ_SCRIPT_FUNCTION(PlaybackController, ControllerSetContribution)
{
    return ControllerNumber(call, [](PlaybackController& c, float contribution) { c.SetContribution(contribution); });
}

ZQ_SCRIPT_FUNCTION(PlaybackController, ControllerDisableTimeSync)
{
    return ControllerFlag(call, PlaybackController::ePlaybackRealTime);
}

ZQ_SCRIPT_FUNCTION(PlaybackController, ControllerSetVoice)
{
    return ControllerFlag(call, PlaybackController::ePlaybackVoice);
}

ZQ_SCRIPT_FUNCTION(PlaybackController, ControllerSetMusic)
{
    return ControllerFlag(call, PlaybackController::ePlaybackMusic);
}

ZQ_SCRIPT_FUNCTION(PlaybackController, ControllerSetAmbient)
{
    return ControllerFlag(call, PlaybackController::ePlaybackAmbient);
}

// The voice flag, as ControllerSetVoice.
ZQ_SCRIPT_FUNCTION(PlaybackController, ControllerSetLanguage)
{
    return ControllerFlag(call, PlaybackController::ePlaybackVoice);
}

ZQ_SCRIPT_FUNCTION(PlaybackController, ControllerSetName)
{
    PlaybackController* controller = ReadController(call, 1);
    const String name = call.ReadText(2);
    call.Clear();
    if (controller)
        controller->SetName(Symbol(name));
    return call.Results();
}

// The newest controller of that name: the list is in creation order, so it is walked from its
// end and the first match is the answer.
ZQ_SCRIPT_FUNCTION(PlaybackController, ControllerFind)
{
    const Symbol name(call.ReadText(1));
    call.Clear();
    for (PlaybackController* controller = PlaybackController::msPlaybackControllerList.mpTail; controller;
         controller = controller->mpPrev) {
        if (controller->mName == name)
            return PushFoundController(call, controller);
    }
    return call.PushNil();
}

ZQ_SCRIPT_FUNCTION(PlaybackController, ControllerDrift)
{
    return ControllerFlag(call, PlaybackController::ePlaybackDrift);
}

ZQ_SCRIPT_FUNCTION(PlaybackController, ControllerSetPriority)
{
    PlaybackController* controller = ReadController(call, 1);
    const int priority = call.ReadInteger(2, 0, "priority");
    call.Clear();
    if (controller)
        controller->SetPriority(priority);
    return call.Results();
}

// Binds the top of the controller's parent chain to the scene; nothing when there is none.
ZQ_SCRIPT_FUNCTION(PlaybackController, ControllerSetScene)
{
    PlaybackController* controller = ReadController(call, 1);
    Ptr<Scene> scene = call.ReadScene(2);
    call.Clear();
    if (controller && scene)
        controller->SetScene(scene.Get());
    return call.Results();
}

// The chore the controller plays (its chore instance's resource), as a chore object; nil for none.
ZQ_SCRIPT_FUNCTION(PlaybackController, ControllerGetChore)
{
    PlaybackController* controller = ReadController(call, 1);
    call.Clear();
    ChoreInst* instance = ChoreInst::FindOn(controller);
    if (instance && instance->mhChore.GetHandleObjectInfo())
        ScriptManager::PushHandle(L, instance->mhChore, ScriptObject::eChore);
    return call.Results() > 0 ? call.Results() : call.PushNil();
}

// controller; optional top (true): the root of the parent chain, else the direct parent or nil.
ZQ_SCRIPT_FUNCTION(PlaybackController, ControllerGetParent)
{
    PlaybackController* controller = ReadController(call, 1);
    const bool top = call.ReadBoolean(2, true);
    call.Clear();
    if (!controller)
        return call.PushNil();
    return PushFoundController(call, top ? controller->GetTopParent().Get() : controller->GetParent());
}

}  // namespace
