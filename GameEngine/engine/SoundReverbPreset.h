#pragma once
// The value class of a scene's reverb choice ("Scene Audio Reverb"): the number of one of the
// sound system's reverb presets, or -1 for a scene whose sounds take no reverb. msPresets is the
// table: "Off" (no reverb at all), then OpenAL Soft's 26 standard EFX presets from "Generic" to
// "Psychotic", in the order of AL/efx-presets.h and with its values.

#include "Platforms/Linux/SoundDeviceAL.h"
#include "meta/description/MetaClassDescription_Typed.h"
#include "meta/description/MetaClassNames.h"

struct SoundReverbPreset {
    struct Entry {
        const char* mName;  // shown to nobody at run time
        SoundReverbProperties mProperties;
    };
    static constexpr int kPresetCount = 27;
    static const Entry msPresets[kPresetCount];

    int mPreset = 0;

    bool operator==(const SoundReverbPreset& other) const { return mPreset == other.mPreset; }

    static void InternalGetMetaClassDescription(MetaClassDescription* pDesc)
    {
        static MetaMemberDescription sPreset;
        ZQ_META_MEMBER(pDesc, sPreset, SoundReverbPreset, mPreset, 0);
    }
};

ZQ_META_CLASS_NAME(SoundReverbPreset);
