/*
 * Reads a scene's reverb from its agent's runtime set; returns false when the scene is not a Scene
 * or lacks an agent or set, otherwise fills both outputs.
 */
#include "scene/SceneSound.h"

#include "engine/SoundReverbPreset.h"
#include "scene/Agent.h"
#include "scene/Scene.h"

bool SceneSoundServices::GetSceneReverb(PlaybackScene* playbackScene, int& preset, float& scale)
{
    Scene* scene = dynamic_cast<Scene*>(playbackScene);
    if (!scene)
        return false;
    Ptr<Agent> agent = scene->GetAgent();
    PropertySet* props = agent ? agent->GetRuntimeProperties() : nullptr;
    if (!props)
        return false;
    // A key of another class counts as absent.
    const SoundReverbPreset* reverb = props->GetKeyValue<SoundReverbPreset>(Symbol("Scene Audio Reverb"), true);
    const float* reverbScale = props->GetKeyValue<float>(Symbol("Scene Audio Reverb Scale"), true);
    // A missing key gives preset 0 and scale 1.
    preset = reverb ? reverb->mPreset : 0;
    scale = reverbScale ? *reverbScale : 1.0f;
    return true;
}
