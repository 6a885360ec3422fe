/*
 * Forwards the render device's effect calls to ZqEffectsManager, ZqAfterEffectManager and
 * ZqAfterEffectBufferManager without adding logic.
 */
#include "effects/ZqEffectsRenderServices.h"

#include "effects/ZqEffectsManager.h"
#include "effects/after/ZqAfterEffectManager.h"

// The result of the start is dropped here; ZqEffectsManager::IsRunning tells whether it worked.
void ZqEffectsRenderServices::InitEffectsSystem() { ZqEffectsManager::ZqInitEffectsSystem(); }

void ZqEffectsRenderServices::ReleaseEffectsSystem() { ZqEffectsManager::ZqReleaseEffectsSystem(); }

// The technique actually chosen is dropped.
void ZqEffectsRenderServices::SetEffectTechnique(int technique) { ZqEffectsManager::SetEffectTechnique(technique); }

void ZqEffectsRenderServices::ReleaseAllAfterEffectBuffers() { ZqAfterEffectBufferManager::ReleaseAll(); }

void ZqEffectsRenderServices::ReleaseAllAfterEffects() { ZqAfterEffectManager::ReleaseAllAfterEffect(); }

// The device ignores whether every after effect could be made.
void ZqEffectsRenderServices::PrepareAfterEffects() { ZqAfterEffectManager::PrepareAfterEffects(); }

void ZqEffectsRenderServices::InitAfterEffectBuffers() { ZqAfterEffectBufferManager::Init(); }
