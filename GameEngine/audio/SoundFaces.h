#pragma once
// The face through which a playing sound reaches what lies above the audio folder (a chore's
// "pan" and "pitch" curves come through playback/'s PlaybackChoreAgent instead).
//
//   SoundSceneServices  the reverb keys of a playback scene's own agent: "Scene Audio Reverb" (a
//                       preset number) and "Scene Audio Reverb Scale". The scene folder answers;
//                       the default knows of no agent (the sound then takes full reverb).

#include "core/ServiceSeam.h"

class PlaybackScene;

class SoundSceneServices : public ServiceSeam<SoundSceneServices> {
public:
    virtual ~SoundSceneServices() = default;
    // False when the scene has no agent with properties; else its keys (0 and 1.0 when unset).
    virtual bool GetSceneReverb(PlaybackScene*, int& preset, float& scale)
    {
        (void)preset;
        (void)scale;
        return false;
    }
};
