// The game state's part of start-up (meta/TypeRegistry.h): the classes of logic items, logic
// groups, rules and rule sets ("rules"), of saved games and their agent records, of notes and
// their collections, the note resource ("note") with its handle, and the save manager's answers to
// the scenes: its runtime sets and the agents it puts back.

#include "animated_values/AnimatedValueTypes.h"
#include "game_state/Note.h"
#include "game_state/Rule.h"
#include "game_state/Rules.h"
#include "game_state/SaveLoadManager.h"
#include "meta/TypeRegistry.h"
#include "meta/ops/ContainerMetaOps.h"
#include "scene/SceneServices.h"

namespace {

void RegisterGameStateClasses()
{
    MetaClassDescription_Typed<Map<Symbol, bool>>::GetMetaClassDescription();
    MetaClassDescription_Typed<Map<Symbol, int>>::GetMetaClassDescription();
    MetaClassDescription_Typed<LogicGroup::LogicItem>::GetMetaClassDescription();
    MetaClassDescription_Typed<Map<String, LogicGroup::LogicItem>>::GetMetaClassDescription();
    MetaClassDescription_Typed<LogicGroup>::GetMetaClassDescription();
    MetaClassDescription_Typed<DCArray<LogicGroup>>::GetMetaClassDescription();
    MetaClassDescription_Typed<Rule>::GetMetaClassDescription();
    MetaClassDescription_Typed<DateStamp>::GetMetaClassDescription();
    MetaClassDescription_Typed<Note::Entry>::GetMetaClassDescription();
    MetaClassDescription_Typed<DCArray<Ptr<Note::Entry>>>::GetMetaClassDescription();
    MetaClassDescription_Typed<NoteCategory>::GetMetaClassDescription();
    MetaClassDescription_Typed<Map<int, Ptr<Note>>>::GetMetaClassDescription();
    MetaClassDescription_Typed<NoteCollection>::GetMetaClassDescription();
    MetaClassDescription_Typed<Set<String>>::GetMetaClassDescription();
    MetaClassDescription_Typed<SaveGame::AgentInfo>::GetMetaClassDescription();
    MetaClassDescription_Typed<DCArray<SaveGame::AgentInfo>>::GetMetaClassDescription();
    MetaClassDescription_Typed<SaveGame>::GetMetaClassDescription();
}

void RegisterGameStateResources()
{
    RegisterResourceHandle<Note>();  // no animated value carries a note
    RegisterAnimatedResourceHandle<Rules>();
}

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
    void SaveLoadManagerRestoreAgents() override { SaveLoadManager::RestoreAgents(); }
};

SaveManagerSceneServices sSceneServices;
SceneGameStateServices* spSceneServicesBefore = nullptr;

void InstallGameStateServices() { spSceneServicesBefore = SceneGameStateServices::Install(&sSceneServices); }

void RemoveGameStateServices() { SceneGameStateServices::Restore(&sSceneServices, spSceneServicesBefore); }

}  // namespace

extern const Meta::SubsystemRegistration gRegistration_game_state;
const Meta::SubsystemRegistration gRegistration_game_state = {
    .mpRegisterClasses = &RegisterGameStateClasses,
    .mpRegisterResources = &RegisterGameStateResources,
    .mpInstallServices = &InstallGameStateServices,
    .mpRemoveServices = &RemoveGameStateServices,
};
