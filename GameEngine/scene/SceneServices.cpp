#include "scene/SceneServices.h"

namespace {

SceneServices sDefaults;
SceneServices* spInstalled = nullptr;

}  // namespace

SceneServices& SceneServices::Get() { return spInstalled ? *spInstalled : sDefaults; }

SceneServices* SceneServices::Install(SceneServices* services)
{
    SceneServices* previous = spInstalled;
    spInstalled = services;
    return previous;
}
