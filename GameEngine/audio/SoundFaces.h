#pragma once
// The faces through which a playing sound reaches what lies above the audio folder.
//
//   SoundCurve          an animated value of a chore ("pitch", "pan") evaluated as a float at a
//                       time; the chore side hands them to the sound, which owns nothing of them.
//   SoundSceneServices  the reverb keys of a playback scene's own agent: "Scene Audio Reverb" (a
//                       preset number) and "Scene Audio Reverb Scale". The scene folder answers;
//                       the default knows of no agent (the sound then takes full reverb).

#include "core/ServiceSeam.h"

class PlaybackScene;

class SoundCurve {
public:
    // The blended value at `time`; `current` when the curve gives none.
    virtual float Evaluate(float time, float current) const = 0;

protected:
    SoundCurve() = default;
    ~SoundCurve() = default;
};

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
