/*
 * Carries out the dialog-graph manager's life and its frame step. Initialize makes the single
 * manager and registers the context, chain, visibility, node and child classes. Shutdown runs
 * every instance's ending work before it empties the registries and deletes the manager.
 * PeriodicCall sets mbInPeriodicCall around the per-instance choice steps and the instance walk,
 * so StopDlg only queues stops in mPendingStopCommands, and ProcessPendingStopCommands carries
 * them out once the flag is clear. InstanceBeginning and CanBeginAtInstance share
 * smBeginCallbacks: each begin callback holds a Scope, and any start inside it asks MayEnter.
 */
#include "dialog/runtime/DlgManager.h"

#include "acting/IdleManager.h"
#include "core/debug/ConsoleBase.h"
#include "core/text/String.h"
#include "dialog/DlgChild.h"
#include "dialog/DlgNode.h"
#include "dialog/DlgNodeActions.h"
#include "dialog/DlgNodeChainContext.h"
#include "dialog/DlgNodeChoices.h"
#include "dialog/DlgNodeChore.h"
#include "dialog/DlgNodeConditional.h"
#include "dialog/DlgNodeExchange.h"
#include "dialog/DlgNodeJump.h"
#include "dialog/DlgNodeParallel.h"
#include "dialog/DlgNodeSequence.h"
#include "dialog/DlgNodeStartExitText.h"
#include "dialog/DlgVisibilityConditions.h"
#include "dialog/runtime/DlgCallbacks.h"
#include "dialog/runtime/DlgInstance.h"
#include "dialog/runtime/DlgNodeInstanceChoices.h"
#include "dialog/runtime/DlgNodeInstanceChorePlayer.h"
#include "dialog/runtime/DlgUtils.h"
#include "game_state/SaveLoadManager.h"
#include "meta/props/PropertySet.h"
#include "scripting/ScriptManager.h"

DlgManager* DlgManager::mspManager = nullptr;
// Shared by every begin callback on the stack: InstanceBeginning holds a scope of it, and
// CanBeginAtInstance asks it.
DlgNestingLimit DlgManager::smBeginCallbacks(kMaxBeginCallbackDepth);

Handle<PropertySet> DlgManager::GetAllDlgState()
{
    return SaveLoadManager::GetRuntimeProperties(String(kAllDlgStateLogicKey));
}

DlgManager::DlgManager() { mFlags = eFlagLive | eFlagEvaluating; }

DlgManager::~DlgManager() = default;

void DlgManager::Initialize()
{
    // Does nothing while the dialog graphs are off; a second call while a manager exists makes no
    // new one and registers nothing again.
    if (!DlgUtils::Dialog20Enabled() || mspManager)
        return;
    DlgManager* manager = new DlgManager();
    mspManager = manager;
    DlgContext::Initialize();
    DlgNodeChainContext::Initialize();
    DlgDownstreamVisibilityConditions::Initialize();
    // The node classes in their order.
    DlgNodeCancelChoices::RegisterClass();
    DlgNodeChoices::RegisterClass();
    DlgNodeConditional::RegisterClass();
    DlgNodeChore::RegisterClass();
    DlgNodeExchange::RegisterClass();
    DlgNodeExit::RegisterClass();
    DlgNodeIdle::RegisterClass();
    DlgNodeJump::RegisterClass();
    DlgNodeLogic::RegisterClass();
    DlgNodeNotes::RegisterClass();
    DlgNodeScript::RegisterClass();
    DlgNodeSequence::RegisterClass();
    DlgNodeParallel::RegisterClass();
    DlgNodeStart::RegisterClass();
    DlgNodeText::RegisterClass();
    DlgNodeWait::RegisterClass();
    // The child classes: choice, choices pre and post, case, sequence and parallel elements.
    DlgChoice::RegisterClass();
    DlgChoicesChildPre::RegisterClass();
    DlgChoicesChildPost::RegisterClass();
    DlgConditionalCase::RegisterClass();
    DlgNodeSequence::Element::RegisterClass();
    DlgNodeParallel::PElement::RegisterClass();
    // Shutdown does nothing until this is set, so a half-done Initialize is never torn down.
    manager->mbInitialized = true;
}

void DlgManager::Shutdown()
{
    DlgManager* manager = mspManager;
    // Returns at once before Initialize has finished, or after an earlier Shutdown has cleared
    // mspManager.
    if (!manager || !manager->mbInitialized)
        return;
    DlgCallbacks::Shutdown();
    // Each run's ending work lets go of the choices it still offers (they and the node instance that
    // offered them hold each other).
    manager->RemoveAll();
    DlgContext::Shutdown();
    DlgNode::Shutdown();
    DlgChild::Shutdown();
    manager->mbInitialized = false;
    // GetManager answers null from here on, before the object itself is deleted.
    mspManager = nullptr;
    delete manager;
}

void DlgManager::StopDlg(int id, bool removeNow, bool wakeWaiters)
{
    // During the walk the stop is only recorded; it is replayed later with the same id and flags.
    if (mbInPeriodicCall) {
        StopCommand* command = mPendingStopCommands.Push_Back();
        // An empty entry from Push_Back drops the stop without a trace.
        if (command) {
            command->mInstanceID = id;
            command->mbRemoveNow = removeNow;
            command->mbWakeWaiters = wakeWaiters;
        }
        return;
    }
    DlgExecutor::StopDlg(id, removeNow, wakeWaiters);
}

void DlgManager::InstanceBeginning(Ptr<DlgInstance> instance)
{
    // Empty pointers and evaluations (any mode other than run) call no begin callbacks.
    if (!instance || instance->mMode != DlgContext::eModeRun)
        return;
    // The scope counts this callback as one nesting level for its whole duration, so a run it
    // starts sees a depth one higher in CanBeginAtInstance.
    DlgNestingLimit::Scope scope(smBeginCallbacks);
    DlgCallbacks::cbDlgBegin(int(instance->miUniqueID));
}

void DlgManager::InstanceEnding(Ptr<DlgInstance> instance)
{
    if (!instance || instance->mMode != DlgContext::eModeRun)
        return;
    // The run's choices and chore players are let go before the end callbacks are called.
    DlgNodeInstanceChoices::OnInstanceEnding(Ptr<DlgContext>(instance.Get()));
    DlgNodeInstanceChorePlayer::OnInstanceEnding(Ptr<DlgContext>(instance.Get()));
    if (IdleManager* idles = IdleManager::msIdleManager) {
        if (Ptr<IdleGroup> group = idles->FindIdleGroup(instance->GetUniqueContextSymbol()))
            group->StopAllIdles(IdleConstants::eTransitionDefault, IdleConstants::kTransitionTimeUnspecified);
    }
    // Called after the idles are stopped and before the post-exit scripts run.
    DlgCallbacks::cbDlgEnd(int(instance->miUniqueID));
    DCArray<String> scripts;
    instance->GetPostExitScripts(scripts);
    for (const String& script : scripts) {
        // Empty script strings are skipped; the others run in the order GetPostExitScripts filled
        // them.
        if (!script.empty())
            ScriptManager::Execute(script);
    }
}

bool DlgManager::CanBeginAtInstance(DlgVisibilityConditionsOwnerInstance*, DlgStatePropKeyOwner&,
                                    Ptr<DlgContext> context)
{
    // The begin callbacks run inside the start, each on a script thread of its own, so nothing in
    // the scripts stops one that starts a run from nesting until the native stack is gone.
    if (!context || context->mMode != DlgContext::eModeRun)
        return true;
    // With the limit of 32 and 31 scopes open, the answer is eAllowed. With 32 open, the first
    // call answers eRefusedFirst and writes the line below. Later calls answer eRefused and return
    // false silently until the outermost scope has ended.
    const DlgNestingLimit::Entry entry = smBeginCallbacks.MayEnter();
    if (entry != DlgNestingLimit::eRefusedFirst)
        return entry == DlgNestingLimit::eAllowed;
    ConsoleBase::Log(0, "Dlg System") << "Error, dialog-begin callbacks that start runs nested more than "
                                      << kMaxBeginCallbackDepth << " deep; the run is not started.\n";
    return false;
}

void DlgManager::OnDlgRun(Ptr<DlgContext>, const Symbol&, const DlgObjID&) {}

void DlgManager::PeriodicCall()
{
    DlgDownstreamVisibilityConditions::ClearNestingOverflow();
    mbInPeriodicCall = true;
    CallPerInstancePeriodics();
    UpdateInstances();
    mbInPeriodicCall = false;
    // Called after the flag is cleared, so each replayed StopDlg reaches the executor instead of
    // being queued again.
    ProcessPendingStopCommands();
}

void DlgManager::CallPerInstancePeriodics()
{
    // A copy: a choice taken may stop or start runs.
    const DCArray<Ptr<DlgInstance>> instances = mInstances;
    for (const Ptr<DlgInstance>& instance : instances)
        DlgNodeInstanceChoices::PeriodicCallPerInstance(Ptr<DlgContext>(instance.Get()));
}

void DlgManager::ProcessPendingStopCommands()
{
    // Stops carried out now run at once; a script they call may ask for more.
    const DCArray<StopCommand> commands = mPendingStopCommands;
    mPendingStopCommands.Clear();
    for (const StopCommand& command : commands)
        StopDlg(command.mInstanceID, command.mbRemoveNow, command.mbWakeWaiters);
}

void DlgManager::OnChangeScenes()
{
    StopAllDlgs();
    DlgNodeExchange::ClearAgentRemap();
}
