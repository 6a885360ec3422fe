// The Audio collection of script functions: a sound ("aud") or a voice ("vox") played once on a
// new playback controller at a volume, the sound faded in or the voice put in the voice group,
// the controller handed to the script or waited on; a voice resource's length.  The sounds are
// attached to their controllers under generated names (SoundSetPitch leaves them alone).

#include "audio/VoiceData.h"
#include "playback/PlaybackController.h"
#include "script_api/LuaPlaySound.h"
#include "script_api/ScriptCall.h"
#include "scripting/ScriptServices.h"

#include "lua.h"

namespace {

const LuaSoundPlay kAudioPlay{1, "aud", false, true, true};
const LuaSoundPlay kVoicePlay{1, "vox", true, true, true};

int PushAudioController(ScriptCall& call, PlaybackController* controller)
{
    if (!controller)
        return call.PushNil();
    ScriptManager::PushObject(call.State(), controller, ScriptPlaybackServices::Get().GetControllerClass());
    return call.Results();
}

ZQ_SCRIPT_FUNCTION(Audio, AudioPlay) { return PushAudioController(call, LuaHelperPlaySound(call, kAudioPlay)); }

ZQ_SCRIPT_FUNCTION(Audio, AudioPlayAndWait) { return call.WaitOnController(LuaHelperPlaySound(call, kAudioPlay)); }

ZQ_SCRIPT_FUNCTION(Audio, VoicePlay) { return PushAudioController(call, LuaHelperPlaySound(call, kVoicePlay)); }

ZQ_SCRIPT_FUNCTION(Audio, VoicePlayAndWait) { return call.WaitOnController(LuaHelperPlaySound(call, kVoicePlay)); }

// The voice's length in seconds; 0 when it cannot be had.  The name is looked up as given.
ZQ_SCRIPT_FUNCTION(Audio, GetVoiceLength)
{
    Handle<VoiceData> voice = call.ReadResource<VoiceData>(1, nullptr);
    call.Clear();
    VoiceData* data = voice.HasObject() ? voice.ObjectPointer() : nullptr;
    return call.PushNumber(data ? data->mLength : 0.0f);
}

}  // namespace
