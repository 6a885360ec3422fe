// The Sound collection of script functions: a sound resource played once on a new playback
// controller, at a volume, optionally faded in; the controller handed to the script or dropped.
// The sound lives on the controller (its object of the empty name) and goes with it.  These
// functions keep their arguments: a call's results are its arguments, then the controller.

#include "audio/Sound.h"
#include "audio/SoundData.h"
#include "core/debug/ConsoleBase.h"
#include "meta/description/MetaClassDescription_Typed.h"
#include "playback/PlaybackController.h"
#include "script_api/ScriptCall.h"
#include "scripting/ScriptServices.h"

#include "lua.h"

namespace {

// Reads the sound (any extension: the sound data finds the file by its base name), the volume
// and the fade-in time at `index` on and starts the play; null when the sound cannot be had (a
// missing one is named in a line; one the device cannot play was named as it failed to open).
PlaybackController* LuaHelperPlaySound(ScriptCall& call, int index)
{
    Handle<SoundData> sound = call.ReadResource<SoundData>(index, "dsp");
    const float volume = call.ReadNumber(index + 1, 1.0f);
    const float fadeIn = call.ReadNumber(index + 2, 0.0f);
    SoundData* data = sound.ObjectPointer();
    if (!data) {
        // The sound is asked for by its base name, whatever file holds it.
        String name = sound.GetObjectName();
        if (!name.empty())
            call.Error() << "no sound named \"" << name.RemoveExtention() << "\"\n";
        return nullptr;
    }
    PlaybackController* controller = new PlaybackController();
    controller->SetLength(data->GetLength());
    controller->SetName(sound.GetObjectName());
    controller->SetContribution(volume);
    // On the engine heap, as the controller frees the objects it owns.
    Sound* playing = static_cast<Sound*>(MetaClassDescription_Typed<Sound>::GetMetaClassDescription()->New());
    playing->SetData(sound);
    playing->SetController(Ptr<PlaybackController>(controller));
    if (fadeIn != 0.0f)
        controller->FadeIn(fadeIn, PlaybackController::eFadeLinear);
    else
        controller->Play();
    controller->AddObjData(playing, Symbol(""));
    return controller;
}

ZQ_SCRIPT_FUNCTION(Sound, SoundPlay)
{
    PlaybackController* controller = LuaHelperPlaySound(call, 1);
    if (!controller)
        return call.PushNil();
    ScriptManager::PushObject(L, controller, ScriptPlaybackServices::Get().GetControllerClass());
    return call.Results();
}

ZQ_SCRIPT_FUNCTION(Sound, SoundPlayNoReturn)
{
    LuaHelperPlaySound(call, 1);
    return call.Results();
}

}  // namespace
