#pragma once
// The value class of a scene's reverb choice ("Scene Audio Reverb"): the number of one of the
// sound system's reverb presets, or -1 for a scene whose sounds take no reverb. The preset table
// itself belongs to the sound system.

#include "meta/description/MetaClassDescription_Typed.h"
#include "meta/description/MetaClassNames.h"

struct SoundReverbPreset {
    int mPreset = 0;

    bool operator==(const SoundReverbPreset& other) const { return mPreset == other.mPreset; }

    static void InternalGetMetaClassDescription(MetaClassDescription* pDesc)
    {
        static MetaMemberDescription sPreset;
        ZQ_META_MEMBER(pDesc, sPreset, SoundReverbPreset, mPreset, 0);
    }
};

ZQ_META_CLASS_NAME(SoundReverbPreset);
