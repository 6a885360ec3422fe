// The game state's part of start-up (meta/TypeRegistry.h): the save manager's answers to the
// scenes, its runtime sets.

#include "game_state/SaveLoadManager.h"
#include "meta/TypeRegistry.h"
#include "scene/SceneServices.h"

namespace {

class SaveManagerSceneServices : public SceneGameStateServices {
public:
    Handle<PropertySet> SaveLoadManagerGetRuntimeProperties(const String& name) override
    {
        return SaveLoadManager::GetRuntimeProperties(name);
    }
    void SaveLoadManagerReleaseRuntimeProperties(Handle<PropertySet>& handle) override
    {
        SaveLoadManager::ReleaseRuntimeProperties(handle);
    }
};

SaveManagerSceneServices sSceneServices;
SceneGameStateServices* spSceneServicesBefore = nullptr;

void InstallGameStateServices() { spSceneServicesBefore = SceneGameStateServices::Install(&sSceneServices); }

void RemoveGameStateServices() { SceneGameStateServices::Restore(&sSceneServices, spSceneServicesBefore); }

}  // namespace

extern const Meta::SubsystemRegistration gRegistration_game_state;
const Meta::SubsystemRegistration gRegistration_game_state = {
    .mpInstallServices = &InstallGameStateServices,
    .mpRemoveServices = &RemoveGameStateServices,
};
