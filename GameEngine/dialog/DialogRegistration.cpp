// The dialog graphs at start-up (meta/TypeRegistry.h): the classes of ids, links, children, child
// sets, folders, nodes, conditions and condition sets, the sequence and parallel elements and their
// saved data, visibility conditions, object properties and their group maps, lines, node criteria,
// and the values running graphs keep in property sets (execution counts, nodes with their graphs,
// the chore waiting to be faded over); the graph ("dlog") and the settings ("dss") as resources
// with their handles. The install step answers the engine (the live dialog system and its switch,
// the preferences), the language folder, the script threads' waits, the scenes' change and the text
// objects' graph texts (DlgServices.h). The node classes' registry is the manager's
// (runtime/DlgManager.h), made when graphs are live.

#include "animated_values/AnimatedValueTypes.h"
#include "dialog/Dlg.h"
#include "dialog/DlgChild.h"
#include "dialog/DlgConditionSet.h"
#include "dialog/DlgLine.h"
#include "dialog/DlgNode.h"
#include "dialog/DlgNodeActions.h"
#include "dialog/DlgNodeChoices.h"
#include "dialog/DlgNodeChore.h"
#include "dialog/DlgNodeConditional.h"
#include "dialog/DlgNodeCriteria.h"
#include "dialog/DlgNodeExchange.h"
#include "dialog/DlgNodeJump.h"
#include "dialog/DlgNodeParallel.h"
#include "dialog/DlgNodeSequence.h"
#include "dialog/DlgNodeStartExitText.h"
#include "dialog/DlgServices.h"
#include "dialog/DlgSystemSettings.h"
#include "dialog/runtime/DlgEvent.h"
#include "dialog/runtime/DlgNodeInstanceChoices.h"
#include "dialog/runtime/DlgNodeInstanceChorePlayer.h"
#include "dialog/runtime/DlgNodeInstanceParallel.h"
#include "dialog/runtime/DlgNodeInstanceSequence.h"
#include "meta/TypeRegistry.h"
#include "meta/ops/ContainerMetaOps.h"

namespace {

template <class T>
void Describe()
{
    MetaClassDescription_Typed<T>::GetMetaClassDescription();
}

void RegisterDialogClasses()
{
    Describe<DlgObjID>();
    Describe<DlgObjIDOwner>();
    Describe<TaskOwner>();
    Describe<DlgNodeLink>();
    Describe<DlgChainHead>();
    Describe<DlgDownstreamVisibilityConditions>();
    Describe<DlgVisibilityConditions>();
    Describe<DlgVisibilityConditionsOwner>();
    Describe<DlgObjectProps>();
    Describe<DlgObjectPropsOwner>();
    Describe<DlgObjectPropsMap::GroupDefinition>();
    Describe<DlgObjectPropsMap>();
    Describe<DlgChild>();
    Describe<DlgChildSet>();
    Describe<DlgFolderChild>();
    Describe<DlgFolder>();
    Describe<DlgNode>();
    Describe<DlgNodeStart>();
    Describe<DlgNodeExit>();
    Describe<DlgNodeText>();
    Describe<DlgConditionalCase>();
    Describe<DlgChildSetConditionalCase>();
    Describe<DlgNodeConditional>();
    Describe<DlgNodeJump>();
    Describe<DlgCondition>();
    Describe<DlgConditionRule>();
    Describe<DlgConditionInput>();
    Describe<DlgConditionTime>();
    Describe<DlgConditionSet>();
    Describe<DlgNodeWait>();
    Describe<DlgChoice>();
    Describe<DlgChoicesChildPre>();
    Describe<DlgChoicesChildPost>();
    Describe<DlgChildSetChoice>();
    Describe<DlgChildSetChoicesChildPre>();
    Describe<DlgChildSetChoicesChildPost>();
    Describe<DlgNodeChoices>();
    Describe<DlgNodeCancelChoices>();
    Describe<DlgChoiceInstance>();
    Describe<DlgChoiceInstanceArray>();
    Describe<DlgNodeExchange::Entry>();
    Describe<DCArray<DlgNodeExchange::Entry>>();
    Describe<DlgNodeExchange>();
    Describe<DlgNodeChore>();
    Describe<DlgNodeInstanceChorePlayer::CrossfadePending>();
    Describe<DlgNodeScript>();
    Describe<DlgNodeLogic>();
    Describe<DlgNodeIdle>();
    Describe<DlgNodeNotes>();
    Describe<DlgNodeSequence::Element>();
    Describe<DlgNodeSequence::DlgChildSetElement>();
    Describe<DlgNodeSequence>();
    Describe<DlgNodeInstanceSequence::ElemInstanceData>();
    Describe<DCArray<DlgNodeInstanceSequence::ElemInstanceData>>();
    Describe<DlgNodeParallel::PElement>();
    Describe<DlgNodeParallel::DlgChildSetElement>();
    Describe<DlgNodeParallel>();
    Describe<DlgNodeInstanceParallel::ElemInstanceData>();
    Describe<DCArray<DlgNodeInstanceParallel::ElemInstanceData>>();
    Describe<DlgLine>();
    Describe<Map<int, DlgLine>>();
    Describe<DlgLineCollection>();
    Describe<DlgNodeCriteria::EnumTestT>();
    Describe<DlgNodeCriteria::EnumThresholdT>();
    Describe<DlgNodeCriteria::EnumDefaultResultT>();
    Describe<DlgNodeCriteria>();
    Describe<Map<DlgObjID, int, DlgObjIDLess>>();
    Describe<DlgObjIDAndDlg>();
    Describe<DCArray<DlgObjIDAndDlg>>();
}

void RegisterDialogResources()
{
    // A graph's handle animates (computed values and mixers); the settings' does not.
    RegisterAnimatedResourceHandle<Dlg>();
    RegisterResourceHandle<DlgSystemSettings>();
}

DlgEngineServices sEngineServices;
EngineDialogServices* spEngineServicesBefore = nullptr;
DlgLanguageServices sLanguageServices;
LanguageDialogServices* spLanguageServicesBefore = nullptr;
DlgScriptServices sScriptServices;
ScriptDlgServices* spScriptServicesBefore = nullptr;
DlgSceneServices sSceneServices;
SceneDlgServices* spSceneServicesBefore = nullptr;
DlgGraphTextServices sTextServices;
DlgTextServices* spTextServicesBefore = nullptr;

void InstallDialogServices()
{
    spEngineServicesBefore = EngineDialogServices::Install(&sEngineServices);
    spLanguageServicesBefore = LanguageDialogServices::Install(&sLanguageServices);
    spScriptServicesBefore = ScriptDlgServices::Install(&sScriptServices);
    spSceneServicesBefore = SceneDlgServices::Install(&sSceneServices);
    spTextServicesBefore = DlgTextServices::Install(&sTextServices);
}

void RemoveDialogServices()
{
    DlgTextServices::Restore(&sTextServices, spTextServicesBefore);
    SceneDlgServices::Restore(&sSceneServices, spSceneServicesBefore);
    ScriptDlgServices::Restore(&sScriptServices, spScriptServicesBefore);
    LanguageDialogServices::Restore(&sLanguageServices, spLanguageServicesBefore);
    EngineDialogServices::Restore(&sEngineServices, spEngineServicesBefore);
}

}  // namespace

extern const Meta::SubsystemRegistration gRegistration_dialog;
const Meta::SubsystemRegistration gRegistration_dialog = {
    .mpRegisterClasses = &RegisterDialogClasses,
    .mpRegisterResources = &RegisterDialogResources,
    .mpInstallServices = &InstallDialogServices,
    .mpRemoveServices = &RemoveDialogServices,
};
