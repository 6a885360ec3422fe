/*
 * Holds one installed controller list; Get falls back to a static empty instance that reports no
 * controllers.
 */
#include "scene/ScenePlaybackControllers.h"

namespace {

ScenePlaybackControllers sNone;
ScenePlaybackControllers* spInstalled = nullptr;

}  // namespace

ScenePlaybackControllers& ScenePlaybackControllers::Get() { return spInstalled ? *spInstalled : sNone; }

ScenePlaybackControllers* ScenePlaybackControllers::Install(ScenePlaybackControllers* controllers)
{
    ScenePlaybackControllers* previous = spInstalled;
    spInstalled = controllers;
    return previous;
}
