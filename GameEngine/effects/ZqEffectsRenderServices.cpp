#include "effects/ZqEffectsRenderServices.h"

#include "effects/ZqEffectsManager.h"

void ZqEffectsRenderServices::InitEffectsSystem() { ZqEffectsManager::ZqInitEffectsSystem(); }

void ZqEffectsRenderServices::ReleaseEffectsSystem() { ZqEffectsManager::ZqReleaseEffectsSystem(); }

void ZqEffectsRenderServices::SetEffectTechnique(int technique) { ZqEffectsManager::SetEffectTechnique(technique); }
