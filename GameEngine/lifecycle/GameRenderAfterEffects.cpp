#include "lifecycle/GameRenderAfterEffects.h"

namespace {

GameRenderAfterEffects sDefaults;
GameRenderAfterEffects* spInstalled = nullptr;

}  // namespace

GameRenderAfterEffects& GameRenderAfterEffects::Get() { return spInstalled ? *spInstalled : sDefaults; }

GameRenderAfterEffects* GameRenderAfterEffects::Install(GameRenderAfterEffects* calls)
{
    GameRenderAfterEffects* previous = spInstalled;
    spInstalled = calls;
    return previous;
}
