/*
 * Runs the start, text and exit node instances. Start and text share one helper that marks the
 * node visited, counts its execution only on the first update outside a plain evaluation, and
 * finishes in that same update. Exit's update branches on the context mode, and only a live run
 * posts an exit event and leaves the instance running.
 */
#include "dialog/runtime/DlgNodeInstanceStartExitText.h"

#include "dialog/DlgNode.h"
#include "dialog/runtime/DlgContextVisitor.h"
#include "dialog/runtime/DlgEvent.h"

namespace {

// Start and text: counted on the first update, done at once.
int CountAndFinish(DlgNodeInstance& instance)
{
    instance.VisitSelfOnce();
    DlgNode* node = instance.GetNode();
    // The not-started test keeps the count to one: the helper sets the state to finished, so a
    // second update on the same instance adds nothing.
    if (node && instance.mState == DlgNodeInstance::eStateNotStarted && instance.mMode != DlgContext::eModeEvaluate)
        instance.IncrementIDExecutionCount(node->GetID());
    instance.mState = DlgNodeInstance::eStateFinished;
    return instance.mState;
}

}  // namespace

DlgNodeInstanceStart::~DlgNodeInstanceStart() = default;

void DlgNodeInstanceStart::Accept(Ptr<DlgContextVisitor> visitor)
{
    if (visitor)
        visitor->VisitDlgNodeInstanceStart(Ptr<DlgNodeInstanceStart>(this));
}

int DlgNodeInstanceStart::Update() { return CountAndFinish(*this); }

DlgNodeInstanceText::~DlgNodeInstanceText() = default;

void DlgNodeInstanceText::Accept(Ptr<DlgContextVisitor> visitor)
{
    if (visitor)
        visitor->VisitDlgNodeInstanceText(Ptr<DlgNodeInstanceText>(this));
}

int DlgNodeInstanceText::Update() { return CountAndFinish(*this); }

DlgNodeInstanceExit::~DlgNodeInstanceExit() = default;

void DlgNodeInstanceExit::Accept(Ptr<DlgContextVisitor> visitor)
{
    if (visitor)
        visitor->VisitDlgNodeInstanceExit(Ptr<DlgNodeInstanceExit>(this));
}

int DlgNodeInstanceExit::Update()
{
    VisitSelfOnce();
    DlgNode* node = GetNode();
    switch (mMode) {
    case eModeEvaluate:
        // In a plain evaluation exit neither counts nor finishes, so the evaluation cannot pass
        // it.
        mState = eStateRunning;
        return mState;
    case eModeEvaluateCounting:
        if (node && mState == eStateNotStarted)
            IncrementIDExecutionCount(node->GetID());
        mState = eStateFinished;
        return mState;
    default:
        // Only the first live update counts and posts the exit; later updates just report running,
        // so the event is never posted twice.
        if (mState == eStateNotStarted) {
            if (node)
                IncrementIDExecutionCount(node->GetID());
            PostExitEvent(DlgEvent::msDefExitPri);
            mState = eStateRunning;
        }
        return mState;
    }
}
