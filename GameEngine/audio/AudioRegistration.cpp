// The audio folder's classes at start-up (meta/TypeRegistry.h): the sound resource, the headers of
// "aud" and "vox" files and the playing sound. The handle classes of sound data are described with
// the other animated resource handles, above this layer.

#include "audio/AudioData.h"
#include "audio/Sound.h"
#include "audio/SoundData.h"
#include "audio/VoiceData.h"
#include "meta/TypeRegistry.h"
#include "meta/description/MetaClassDescription_Typed.h"

namespace {

void RegisterAudioClasses()
{
    MetaClassDescription_Typed<SoundData>::GetMetaClassDescription();
    MetaClassDescription_Typed<AudioData>::GetMetaClassDescription();
    MetaClassDescription_Typed<VoiceData>::GetMetaClassDescription();
    MetaClassDescription_Typed<Sound>::GetMetaClassDescription();
}

}  // namespace

extern const Meta::SubsystemRegistration gRegistration_audio;
const Meta::SubsystemRegistration gRegistration_audio = {
    .mpRegisterClasses = &RegisterAudioClasses,
};
