// The downstream visibility test: a dry evaluation of the graph, on the manager, from what follows
// the tested node or child. It sees the live run's state set, so died-off flags and execution
// counts count as they stand.

#include "core/debug/ConsoleBase.h"
#include "dialog/Dlg.h"
#include "dialog/DlgChild.h"
#include "dialog/DlgNode.h"
#include "dialog/DlgNodeCriteria.h"
#include "dialog/DlgVisibilityConditions.h"
#include "dialog/runtime/DlgEvent.h"
#include "dialog/runtime/DlgManager.h"
#include "dialog/runtime/DlgNodeInstance.h"

namespace {

int sDownstreamDepth = 0;          // tests on the stack
bool sbDownstreamTooDeep = false;  // the limit was reached in this frame

}  // namespace

void DlgDownstreamVisibilityConditions::ClearNestingOverflow() { sbDownstreamTooDeep = false; }

bool DlgDownstreamVisibilityConditions::TestConditions(Ptr<DlgContext> context, int& budget, Ptr<DlgNode> node,
                                                       Ptr<DlgChild> child)
{
    if (mNodeTypeFlags.mFlags == 0)
        return true;
    if (!context || !context->mhDlg.ObjectPointer() || (!node && !child))
        return false;
    DlgManager* manager = DlgManager::GetManager();
    if (!node || !manager)
        return false;
    if (sDownstreamDepth >= kMaxNestingDepth || sbDownstreamTooDeep) {
        if (!sbDownstreamTooDeep)
            ConsoleBase::Log(0, "Dlg System") << "Error, downstream visibility tests nested more than "
                                              << kMaxNestingDepth << " deep; the object is taken as not visible.\n";
        sbDownstreamTooDeep = true;
        // Each enclosing evaluation stops walking (a live run is left alone), so the tests unwind
        // instead of starting new ones at every level.
        if (context->mMode != DlgContext::eModeRun && !context->IsHalted()) {
            if (DlgEventQueue* queue = context->GetEventQueue())
                queue->PostEvent(DlgEvent::eEventHalt, DlgEvent::msDefHaltPri);
        }
        return false;
    }
    DlgNodeCriteria criteria;
    criteria.mTestType = DlgNodeCriteria::EnumTestT::eRequired;
    criteria.mFlagsThreshold = DlgNodeCriteria::EnumThresholdT::eAny;
    criteria.mCriteriaThreshold = DlgNodeCriteria::EnumThresholdT::eAny;
    criteria.mDefaultResult = DlgNodeCriteria::EnumDefaultResultT::eDefaultToNotPass;
    for (int id = 0; id < 32; ++id) {
        if (msNodeIDToFlagMap[id] & int(mNodeTypeFlags.mFlags))
            criteria.AddClassID(DlgConstants::DlgNodeClassID(id));
    }
    Ptr<DlgContext> evaluation(new DlgContext(context->mhDlg, DlgContext::eModeEvaluate, Ptr<UID::Generator>(manager),
                                              context->mpInstanceProps));
    if (!evaluation)
        return false;
    evaluation->SetRemainingNodesCount(budget);
    // Read before the evaluation, which may run scripts that unload the graph.
    const DlgObjID start = child ? child->mLink.GetID() : node->mNext.GetID();
    ++sDownstreamDepth;
    const bool found = manager->EvaluateDlg(evaluation, Handle<Dlg>(), criteria, start, false).mpNode;
    --sDownstreamDepth;
    budget = evaluation->GetRemainingNodesCount();
    return found;
}

// --- the instances' answers ----------------------------------------------------------------------------

bool DlgNodeInstance::TestDownstreamVisible()
{
    DlgNode* node = GetNode();
    if (!node)
        return false;
    int budget = node->mVisCond.mDownstreamVisCond.mMaxNumNodeEvals;
    DlgObjID childID;
    if (GetNextChildID(childID) && (node = GetNode())) {
        Symbol key;
        int index = -1;
        Ptr<DlgChildSet> set = node->FindChildSetWithChild(childID, key, &index);
        Ptr<DlgChild> child = set ? set->GetChild(index) : Ptr<DlgChild>();
        if (child &&
            node->mVisCond.mDownstreamVisCond.TestConditions(Ptr<DlgContext>(this), budget, Ptr<DlgNode>(node), child))
            return true;
    }
    node = GetNode();
    return node && node->mVisCond.mDownstreamVisCond.TestConditions(Ptr<DlgContext>(this), budget, Ptr<DlgNode>(node),
                                                                    Ptr<DlgChild>());
}

bool DlgChildInstance::TestDownstreamVisible()
{
    DlgChild* child = GetChild();
    DlgNode* parent = mpParentNode.Get();
    if (!child || !parent)
        return false;
    int budget = child->mVisCond.mDownstreamVisCond.mMaxNumNodeEvals;
    return child->mVisCond.mDownstreamVisCond.TestConditions(Ptr<DlgContext>(this), budget, Ptr<DlgNode>(parent),
                                                             Ptr<DlgChild>(child));
}
