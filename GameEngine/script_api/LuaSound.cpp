// The Sound collection of script functions: a sound resource played once on a new playback
// controller, at a volume, optionally faded in; the controller handed to the script, dropped or
// waited on; the pitch of a sound played so changed while it plays.  The sound lives on the
// controller (its object of the empty name) and goes with it.  LuaHelperPlaySound is shared with
// the Audio collection (LuaAudio.cpp), which attaches its sounds under generated names.

#include "script_api/LuaPlaySound.h"

#include "audio/Sound.h"
#include "audio/SoundData.h"
#include "meta/description/MetaClassDescription_Typed.h"
#include "playback/PlaybackController.h"
#include "script_api/ScriptCall.h"
#include "scripting/ScriptServices.h"

#include "lua.h"

PlaybackController* LuaHelperPlaySound(ScriptCall& call, const LuaSoundPlay& play)
{
    const int count = call.Count();
    Handle<SoundData> sound = call.ReadResource<SoundData>(play.mIndex, play.mpExtension);
    const float volume = count > play.mIndex ? call.ReadNumber(play.mIndex + 1, 1.0f) : 1.0f;
    float fadeIn = 0.0f;
    bool voice = false;
    if (play.mbVoiceArgument)
        voice = count > play.mIndex + 1 && call.ReadBoolean(play.mIndex + 2);
    else
        fadeIn = count > play.mIndex + 1 ? call.ReadNumber(play.mIndex + 2, 0.0f) : 0.0f;
    call.Clear();
    SoundData* data = sound.ObjectPointer();
    if (!data) {
        // The sound is asked for by its base name, whatever file holds it.
        String name = sound.GetObjectName();
        if (play.mbNameMissing && !name.empty())
            call.Error() << "no sound named \"" << name.RemoveExtention() << "\"\n";
        return nullptr;
    }
    PlaybackController* controller = new PlaybackController();
    controller->SetLength(data->GetLength());
    controller->SetName(sound.GetObjectName());
    controller->SetContribution(volume);
    if (voice)
        controller->mFlags.Set(PlaybackController::ePlaybackVoice);
    // On the engine heap, as the controller frees the objects it owns.
    Sound* playing = static_cast<Sound*>(MetaClassDescription_Typed<Sound>::GetMetaClassDescription()->New());
    playing->SetData(sound);
    playing->SetController(Ptr<PlaybackController>(controller));
    if (fadeIn != 0.0f)
        controller->FadeIn(fadeIn, PlaybackController::eFadeLinear);
    else
        controller->Play();
    if (play.mbAnonymous)
        controller->AddObjDataAnon(playing);
    else
        controller->AddObjData(playing, Symbol(""));
    return controller;
}

namespace {

// A sound that cannot be had is nil, without a line.
const LuaSoundPlay kSoundPlay{1, "dsp", false, false, false};

ZQ_SCRIPT_FUNCTION(Sound, SoundPlay)
{
    PlaybackController* controller = LuaHelperPlaySound(call, kSoundPlay);
    if (!controller)
        return call.PushNil();
    ScriptManager::PushObject(L, controller, ScriptPlaybackServices::Get().GetControllerClass());
    return call.Results();
}

ZQ_SCRIPT_FUNCTION(Sound, SoundPlayNoReturn)
{
    LuaHelperPlaySound(call, kSoundPlay);
    return call.Results();
}

ZQ_SCRIPT_FUNCTION(Sound, SoundPlayAndWait) { return call.WaitOnController(LuaHelperPlaySound(call, kSoundPlay)); }

// The pitch of the sound the controller carries under the empty name (SoundPlay's); a controller
// without one (AudioPlay's, a chore's) is left alone.
ZQ_SCRIPT_FUNCTION(Sound, SoundSetPitch)
{
    PlaybackController* controller = call.ReadObjectOf<PlaybackController>(1);
    const float pitch = call.ReadNumber(2);
    call.Clear();
    if (Sound* sound = controller ? controller->GetObjData<Sound>(Symbol(""), false) : nullptr)
        sound->mPitchScale = pitch;
    return call.Results();
}

}  // namespace
