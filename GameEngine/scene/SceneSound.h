#pragma once
// The scenes' answer to the playing sounds (audio/SoundFaces.h): the reverb keys of a scene's own
// agent, "Scene Audio Reverb" and "Scene Audio Reverb Scale", read through the agent's runtime set
// and its parents. The scene subsystem installs it at start-up.

#include "audio/SoundFaces.h"

class SceneSoundServices : public SoundSceneServices {
public:
    bool GetSceneReverb(PlaybackScene* scene, int& preset, float& scale) override;
};
