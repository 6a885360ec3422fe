/*
 * Default steps of the after-effects seam, holding no state of their own: each forwards to one
 * static of ZqAfterEffectManager or ZqAfterEffectBufferManager, so the frame's passes reach both
 * managers only through these overridable calls.
 */
#include "lifecycle/GameRenderAfterEffects.h"

#include "core/containers/Deque.h"
#include "effects/after/ZqAfterEffectManager.h"

void GameRenderAfterEffects::PrepareActiveEffectsList(Scene* scene)
{
    ZqAfterEffectManager::PrepareActiveEffectsList(scene);
}

// Reads the manager's queue container directly instead of going through a manager call.
bool GameRenderAfterEffects::QueueEmpty() { return ZqAfterEffectManager::mAfterEffectQueue.empty(); }

bool GameRenderAfterEffects::IsEffectActive(int bits) { return ZqAfterEffectManager::IsEffectActive(bits); }

void GameRenderAfterEffects::BufferManagerBeginFrame() { ZqAfterEffectBufferManager::BeginFrame(); }

void GameRenderAfterEffects::ManagerBeginFrame() { ZqAfterEffectManager::BeginFrame(); }

ZqRenderTarget* GameRenderAfterEffects::GetBufferAsRenderTarget(int buffer)
{
    return ZqAfterEffectBufferManager::GetBufferAsRenderTarget(buffer);
}

// The flag is fixed at true, so this step can only mark a buffer produced, never unmark it.
void GameRenderAfterEffects::SetProduced(int buffer) { ZqAfterEffectBufferManager::SetProduced(buffer, true); }

// Both arguments are fixed, true being the flip.
void GameRenderAfterEffects::End3DRendering() { ZqAfterEffectBufferManager::End3DRendering(true, false); }

int GameRenderAfterEffects::ChainCount() { return ZqAfterEffectManager::numEffects; }

bool GameRenderAfterEffects::Execute(unsigned long index, bool last, bool& intoScene)
{
    // Cleared first so the caller's flag starts false whatever value it came in with.
    intoScene = false;
    return ZqAfterEffectManager::Execute(index, last, intoScene);
}

void GameRenderAfterEffects::EndChainRender(bool flip) { ZqAfterEffectBufferManager::EndChainRender(flip); }

void GameRenderAfterEffects::BufferManagerEndFrame() { ZqAfterEffectBufferManager::EndFrame(); }

void GameRenderAfterEffects::ManagerEndFrame() { ZqAfterEffectManager::EndFrame(); }
