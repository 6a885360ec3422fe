/*
 * Implements Accept and Update for the wait, script, logic, idle and notes node instances. Each
 * Accept hands the visitor its typed visit method with this wrapped in a Ptr. Every Update except
 * the notes one passes the same gate: BeginUpdate, then FinishEvaluation, then work done only from
 * eStateNotStarted. In that first working update the node's execution is counted before anything
 * else happens. Notes skip the gate and go through VisitSelfOnce instead.
 */
#include "dialog/runtime/DlgNodeInstanceActions.h"

#include "acting/IdleManager.h"
#include "core/debug/ConsoleBase.h"
#include "dialog/DlgNodeActions.h"
#include "dialog/runtime/DlgContextVisitor.h"
#include "scripting/ScriptManager.h"
#include "scripting/ScriptObject.h"

namespace {

// Counts under the node's own id; when the node has gone nothing is counted.
void ActionCountExecution(DlgNodeInstance& instance)
{
    if (DlgNode* node = instance.GetNode())
        instance.IncrementIDExecutionCount(node->GetID());
}

// The upcast yields null for a gone node or one of another class, so the base condition set
// instance is never built on a wrong-class pointer.
DlgConditionSet* WaitConditionsOf(const WeakPtr<DlgNode>& node) { return dynamic_cast<DlgNodeWait*>(node.Get()); }

}  // namespace

// --- wait ----------------------------------------------------------------------------------------

DlgNodeInstanceWait::DlgNodeInstanceWait(Ptr<DlgContext> context, const Handle<Dlg>& dlg, WeakPtr<DlgNode> node)
    : DlgNodeInstance(context, dlg, node), DlgConditionSetInstance(WaitConditionsOf(node))
{
    // Starting here lets the first live update count the node and move it to running.
    mState = eStateNotStarted;
}

DlgNodeInstanceWait::~DlgNodeInstanceWait() = default;

void DlgNodeInstanceWait::Accept(Ptr<DlgContextVisitor> visitor)
{
    if (visitor)
        visitor->VisitDlgNodeInstanceWait(Ptr<DlgNodeInstanceWait>(this));
}

int DlgNodeInstanceWait::Update()
{
    // When BeginUpdate refuses, the state stands and nothing is counted or evaluated.
    if (!BeginUpdate())
        return mState;
    // An update that FinishEvaluation settles never reaches the counting or the conditions.
    if (FinishEvaluation())
        return mState;
    if (mState == eStateNotStarted) {
        ActionCountExecution(*this);
        mState = eStateRunning;
    }
    // This is not an else, so the update that starts the node also tests its conditions and can
    // finish it at once.
    if (mState == eStateRunning) {
        // A node gone with its graph takes its conditions along: nothing is left to wait for.
        if (!GetNode()) {
            mState = eStateFinished;
            return mState;
        }
        int input = UID::msUninitUID;
        HasConditionInstanceInput(input);
        // The instance itself is the context its conditions are evaluated in.
        if (EvaluateConditions(Ptr<DlgContext>(this)))
            mState = eStateFinished;
    }
    return mState;
}

// --- script --------------------------------------------------------------------------------------

DlgNodeInstanceScript::~DlgNodeInstanceScript() = default;

void DlgNodeInstanceScript::Accept(Ptr<DlgContextVisitor> visitor)
{
    if (visitor)
        visitor->VisitDlgNodeInstanceScript(Ptr<DlgNodeInstanceScript>(this));
}

int DlgNodeInstanceScript::Update()
{
    if (!BeginUpdate())
        return mState;
    if (FinishEvaluation())
        return mState;
    if (mState == eStateNotStarted) {
        ActionCountExecution(*this);
        bool blocking = false;
        if (Ptr<DlgNodeScript> node = GetDlgNodeAs<DlgNodeScript>()) {
            blocking = node->mbBlocking;
            // With empty text no thread is made, so a blocking node finds no thread below and
            // finishes in this same update.
            if (!mpScriptThread && !node->mScriptText.empty()) {
                // The text is copied first: the thread may unload the graph that holds the node.
                const String text = node->mScriptText;
                // A queued post-exit script leaves no thread to wait on, so even a blocking node
                // finishes in this update.
                if (node->mbExecuteOnInstanceRetire)
                    AddPostExitScript(text);
                else
                    mpScriptThread = ScriptManager::CreateThread(text);
            }
        }
        mState = blocking ? eStateRunning : eStateFinished;
    }
    if (mState == eStateRunning) {
        // A missing or dead thread releases the reference and ends the wait.
        if (!mpScriptThread || mpScriptThread->mType == ScriptObject::eDeadThread) {
            mpScriptThread = nullptr;
            mState = eStateFinished;
        }
    }
    return mState;
}

// --- logic ---------------------------------------------------------------------------------------

DlgNodeInstanceLogic::~DlgNodeInstanceLogic() = default;

void DlgNodeInstanceLogic::Accept(Ptr<DlgContextVisitor> visitor)
{
    if (visitor)
        visitor->VisitDlgNodeInstanceLogic(Ptr<DlgNodeInstanceLogic>(this));
}

int DlgNodeInstanceLogic::Update()
{
    if (!BeginUpdate())
        return mState;
    if (FinishEvaluation())
        return mState;
    if (mState != eStateNotStarted)
        return mState;
    ActionCountExecution(*this);
    // The state is set before the rule runs, so an Update reached again from within the actions
    // returns at once.
    mState = eStateFinished;
    if (Ptr<DlgNodeLogic> node = GetDlgNodeAs<DlgNodeLogic>()) {
        if (node->mRule.TestConditions())
            node->mRule.PerformActions();
        else
            node->mRule.PerformElse();
    }
    return mState;
}

// --- idle ----------------------------------------------------------------------------------------

DlgNodeInstanceIdle::~DlgNodeInstanceIdle() = default;

void DlgNodeInstanceIdle::Accept(Ptr<DlgContextVisitor> visitor)
{
    if (visitor)
        visitor->VisitDlgNodeInstanceIdle(Ptr<DlgNodeInstanceIdle>(this));
}

int DlgNodeInstanceIdle::Update()
{
    if (!BeginUpdate())
        return mState;
    if (FinishEvaluation())
        return mState;
    if (mState != eStateNotStarted)
        return mState;
    ActionCountExecution(*this);
    mState = eStateFinished;
    Ptr<DlgNodeIdle> node = GetDlgNodeAs<DlgNodeIdle>();
    if (!node)
        return mState;
    Symbol groupName = node->GetIdleGroup();
    // Without a group name the group is keyed to this running instance, so it is not shared with
    // others.
    if (groupName == Symbol())
        groupName = GetUniqueContextSymbol();
    IdleManager* manager = IdleManager::msIdleManager;
    Ptr<IdleGroup> group = manager ? manager->GetIdleGroup(groupName, true) : Ptr<IdleGroup>();
    if (!group) {
        ConsoleBase::Log(0) << "Warning, Idle Node Instance unable to find idle group.  Not initiating idle...\n";
        return mState;
    }
    if (Ptr<IdleInstance> idle = group->GetIdleInstance(IdleConstants::SlotT(node->mIdleSlot), true)) {
        const int style = node->mOverrideOptionStyle == DlgNodeIdle::eOverride ? node->mTransitionStyleOverride : 1;
        const float time = node->mOverrideOptionTime == DlgNodeIdle::eOverride
                               ? node->mTransitionTimeOverride
                               : IdleConstants::kTransitionTimeUnspecified;
        idle->Play(node->mhIdle, IdleConstants::TransitionStyleT(style), time);
    }
    return mState;
}

// --- notes ---------------------------------------------------------------------------------------

DlgNodeInstanceNotes::~DlgNodeInstanceNotes() = default;

void DlgNodeInstanceNotes::Accept(Ptr<DlgContextVisitor> visitor)
{
    if (visitor)
        visitor->VisitDlgNodeInstanceNotes(Ptr<DlgNodeInstanceNotes>(this));
}

int DlgNodeInstanceNotes::Update()
{
    // Runs on every call with no BeginUpdate or FinishEvaluation gate.
    VisitSelfOnce();
    // Counted only in a run or a counting evaluation, and only from not-started, so a plain
    // evaluation or a repeat call adds nothing.
    if ((mMode == eModeRun || mMode == eModeEvaluateCounting) && mState == eStateNotStarted)
        ActionCountExecution(*this);
    mState = eStateFinished;
    return mState;
}
