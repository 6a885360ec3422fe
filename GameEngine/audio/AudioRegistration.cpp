// The audio folder's classes at start-up (meta/TypeRegistry.h): the sound resource and the headers
// of "aud" and "vox" files.

#include "audio/AudioData.h"
#include "audio/Sound.h"
#include "audio/SoundData.h"
#include "audio/VoiceData.h"
#include "meta/TypeRegistry.h"
#include "meta/description/MetaClassDescription_Typed.h"
#include "resources/cache/Handle.h"

namespace {

void RegisterAudioClasses()
{
    MetaClassDescription_Typed<SoundData>::GetMetaClassDescription();
    MetaClassDescription_Typed<AudioData>::GetMetaClassDescription();
    MetaClassDescription_Typed<VoiceData>::GetMetaClassDescription();
    MetaClassDescription_Typed<Sound>::GetMetaClassDescription();
}

void RegisterAudioResources()
{
    MetaClassDescription_Typed<Handle<SoundData>>::GetMetaClassDescription();
    MetaClassDescription_Typed<HandleLock<SoundData>>::GetMetaClassDescription();
}

}  // namespace

extern const Meta::SubsystemRegistration gRegistration_audio;
const Meta::SubsystemRegistration gRegistration_audio = {
    .mpRegisterClasses = &RegisterAudioClasses,
    .mpRegisterResources = &RegisterAudioResources,
};
