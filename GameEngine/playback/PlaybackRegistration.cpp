// The playback controllers at start-up (meta/TypeRegistry.h): the controller's class, and the Lua
// host's questions about controllers (threads waiting on one, unreferenced ones collected, the
// class whose values scripts get as tables).

#include "meta/TypeRegistry.h"
#include "meta/description/MetaClassDescription_Typed.h"
#include "playback/PlaybackController.h"
#include "scripting/ScriptManager.h"
#include "scripting/ScriptObject.h"
#include "scripting/ScriptServices.h"

namespace {

class PlaybackScriptServices : public ScriptPlaybackServices {
public:
    bool AddWaitController(ScriptObject& thread, PlaybackController* controller) override
    {
        if (!controller)
            return false;
        // The completion wakes it too: a play completed without its end (a fade-out of no time, a
        // released looping controller) would otherwise leave the thread asleep for ever.
        controller->mPlaybackEndCallbacks.AddCallback(&thread, &ScriptObject::PlaybackCompleted);
        controller->mPlaybackCompletedCallbacks.AddCallback(&thread, &ScriptObject::PlaybackCompleted);
        PtrModifyRefCount(controller, 1);
        thread.mpWaitController = controller;
        return true;
    }

    void ReleaseWaitController(ScriptObject& thread) override
    {
        PlaybackController* controller = thread.mpWaitController;
        thread.mpWaitController = nullptr;
        if (!controller)
            return;
        controller->mPlaybackEndCallbacks.RemoveCallback(&thread, &ScriptObject::PlaybackCompleted);
        controller->mPlaybackCompletedCallbacks.RemoveCallback(&thread, &ScriptObject::PlaybackCompleted);
        PtrModifyRefCount(controller, -1);
    }

    void CollectUnreferencedControllers() override { PlaybackController::GarbageCollect(); }

    const MetaClassDescription* GetControllerClass() override
    {
        return MetaClassDescription_Typed<PlaybackController>::GetMetaClassDescription();
    }
};

PlaybackScriptServices sScriptServices;
ScriptPlaybackServices* spScriptBefore = nullptr;

void RegisterPlaybackClasses() { MetaClassDescription_Typed<PlaybackController>::GetMetaClassDescription(); }

void InstallPlaybackServices() { spScriptBefore = ScriptPlaybackServices::Install(&sScriptServices); }

void RemovePlaybackServices() { ScriptPlaybackServices::Restore(&sScriptServices, spScriptBefore); }

}  // namespace

extern const Meta::SubsystemRegistration gRegistration_playback;
const Meta::SubsystemRegistration gRegistration_playback = {
    .mpRegisterClasses = &RegisterPlaybackClasses,
    .mpInstallServices = &InstallPlaybackServices,
    .mpRemoveServices = &RemovePlaybackServices,
};
