// What speech/ adds at start-up (meta/TypeRegistry.h): the subtitle class, and the subtitles'
// answers to the engine record (the "Enable Subtitles" switch), the Lua host (the subtitles and
// their callback lists at shutdown) and the scenes (the open sequences reset at scene opening).

#include "engine/EngineLanguageServices.h"
#include "meta/TypeRegistry.h"
#include "scene/SceneServices.h"
#include "scripting/ScriptServices.h"
#include "speech/Subtitle.h"

namespace {

void RegisterSpeechClasses() { MetaClassDescription_Typed<Subtitle>::GetMetaClassDescription(); }

class SubtitleEngineServices final : public EngineSpeechServices {
public:
    void EnableSubtitles(bool enable) override { Subtitle::Enable(enable); }
};

class SubtitleScriptServices final : public ScriptSpeechServices {
public:
    void ShutdownSubtitles() override { Subtitle::Shutdown(); }
    void ClearSubtitleCallbacks() override { Subtitle::ClearCallbacks(); }
};

class SubtitleSceneServices final : public SceneSpeechServices {
public:
    void SubtitleResetActiveSequenceDescriptions() override { Subtitle::ResetActiveSequenceDescriptions(); }
};

SubtitleEngineServices sEngineServices;
SubtitleScriptServices sScriptServices;
SubtitleSceneServices sSceneServices;
EngineSpeechServices* spEngineServicesBefore = nullptr;
ScriptSpeechServices* spScriptServicesBefore = nullptr;
SceneSpeechServices* spSceneServicesBefore = nullptr;

void InstallSpeechServices()
{
    spEngineServicesBefore = EngineSpeechServices::Install(&sEngineServices);
    spScriptServicesBefore = ScriptSpeechServices::Install(&sScriptServices);
    spSceneServicesBefore = SceneSpeechServices::Install(&sSceneServices);
}

void RemoveSpeechServices()
{
    SceneSpeechServices::Restore(&sSceneServices, spSceneServicesBefore);
    ScriptSpeechServices::Restore(&sScriptServices, spScriptServicesBefore);
    EngineSpeechServices::Restore(&sEngineServices, spEngineServicesBefore);
}

}  // namespace

extern const Meta::SubsystemRegistration gRegistration_speech;
const Meta::SubsystemRegistration gRegistration_speech = {
    .mpRegisterClasses = &RegisterSpeechClasses,
    .mpInstallServices = &InstallSpeechServices,
    .mpRemoveServices = &RemoveSpeechServices,
};
