// The Sound collection of script functions: a sound resource played once on a new playback
// controller, at a volume, optionally faded in; the controller handed to the script or dropped.
// The sound lives on the controller (its object of the empty name) and goes with it.

#include "audio/Sound.h"
#include "audio/SoundData.h"
#include "core/debug/ConsoleBase.h"
#include "meta/description/MetaClassDescription_Typed.h"
#include "playback/PlaybackController.h"
#include "scripting/LuaFunctionRegistration.h"
#include "scripting/ScriptManager.h"
#include "scripting/ScriptServices.h"
#include "scripting/ScriptValues.h"

#include "lua.h"

namespace {

// Reads the sound (any extension: the sound data finds the file by its base name), the volume
// and the fade-in time at `index` on, clears the stack and starts the play; null when the sound
// cannot be had (a missing one is named in a line; one the device cannot play was named as it
// failed to open).
PlaybackController* LuaHelperPlaySound(lua_State* L, int index, int count, const char* function)
{
    Handle<SoundData> sound = ScriptManager::GetResourceHandle<SoundData>(L, index, "dsp");
    const float volume = count >= 2 ? float(lua_tonumber(L, index + 1)) : 1.0f;
    const float fadeIn = count >= 3 ? float(lua_tonumber(L, index + 2)) : 0.0f;
    lua_settop(L, 0);
    SoundData* data = sound.ObjectPointer();
    if (!data) {
        // The sound is asked for by its base name, whatever file holds it.
        String name = sound.GetObjectName();
        if (!name.empty())
            ConsoleBase::Log(0) << ScriptManager::GetCurrentLine(L) << ": " << function << ": no sound named \""
                                << name.RemoveExtention() << "\"\n";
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

int luaSoundPlay(lua_State* L)
{
    PlaybackController* controller = LuaHelperPlaySound(L, 1, lua_gettop(L), "SoundPlay");
    if (controller)
        ScriptManager::PushObject(L, controller, ScriptPlaybackServices::Get().GetControllerClass());
    else
        lua_pushnil(L);
    return 1;
}

int luaSoundPlayNoReturn(lua_State* L)
{
    LuaHelperPlaySound(L, 1, lua_gettop(L), "SoundPlayNoReturn");
    return 0;
}

LuaFunctionRegObject sSoundPlay(gLuaCollectionLuaSound, luaSoundPlay, "SoundPlay");
LuaFunctionRegObject sSoundPlayNoReturn(gLuaCollectionLuaSound, luaSoundPlayNoReturn, "SoundPlayNoReturn");

}  // namespace
