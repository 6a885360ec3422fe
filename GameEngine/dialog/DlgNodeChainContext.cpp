/*
 * Implements the chain contexts: three static singleton objects, registered in a table by chain
 * type ID, that judge where nodes may go in a chain and build criteria describing allowed nodes.
 * The action and data contexts share one template keyed by a class flag N (1 or 4). The
 * unspecified context asks the graph for the type of a node's chain and forwards to that type's
 * context, answering permissively when there is none. The table stays empty until Initialize runs,
 * so lookups before that find nothing.
 */
#include "dialog/DlgNodeChainContext.h"

#include "core/containers/Set.h"
#include "core/debug/ConsoleBase.h"
#include "dialog/Dlg.h"
#include "dialog/DlgNode.h"
#include "dialog/DlgNodeCriteria.h"

// Filled only by Initialize; ContextByID and GetCC read it.
Map<int, Ptr<DlgNodeChainContext>> DlgNodeChainContext::msChainContextMap;
DlgNodeChainContextUnspecified DlgNodeChainContextUnspecified::msChainContext;
DlgNodeChainContextAction DlgNodeChainContextAction::msChainContext;
DlgNodeChainContextData DlgNodeChainContextData::msChainContext;

namespace {

// Empty when the handle yields no graph; otherwise the graph's own lookup decides.
Ptr<DlgNode> FindNode(const Handle<Dlg>& dlg, const DlgObjID& id)
{
    Dlg* graph = dlg.ObjectPointer();
    return graph ? graph->FindNode(id) : Ptr<DlgNode>();
}

// The criteria of the nodes of some chain types: required, any flag, not passing by default.
void SetCriteria(DlgNodeCriteria& criteria, int classFlags)
{
    // Cleared first because the flags below are ORed in, and earlier flags would otherwise
    // survive.
    criteria.Clear();
    criteria.mClassFlags.mFlags |= classFlags;
    criteria.mTestType = DlgNodeCriteria::EnumTestT::eRequired;
    criteria.mFlagsThreshold = DlgNodeCriteria::EnumThresholdT::eAny;
    criteria.mCriteriaThreshold = DlgNodeCriteria::EnumThresholdT::eAny;
    criteria.mDefaultResult = DlgNodeCriteria::EnumDefaultResultT::eDefaultToNotPass;
}

}  // namespace

void DlgNodeChainContext::Initialize()
{
    // Clearing then refilling means a second Initialize leaves the same three entries.
    msChainContextMap.clear();
    msChainContextMap[DlgConstants::eCCUnspecified] =
        Ptr<DlgNodeChainContext>(&DlgNodeChainContextUnspecified::msChainContext);
    msChainContextMap[DlgConstants::eCCAction] = Ptr<DlgNodeChainContext>(&DlgNodeChainContextAction::msChainContext);
    msChainContextMap[DlgConstants::eCCData] = Ptr<DlgNodeChainContext>(&DlgNodeChainContextData::msChainContext);
}

Ptr<DlgNodeChainContext> DlgNodeChainContext::ContextByID(int type)
{
    // An unknown type, or any type before Initialize, gives an empty pointer.
    auto it = msChainContextMap.find(type);
    return it == msChainContextMap.end() ? Ptr<DlgNodeChainContext>() : it->second;
}

bool DlgNodeChainContext::GetFirstInChain(const Handle<Dlg>& dlg, const DlgObjID& id, Ptr<DlgNode>& first)
{
    // Reset first so the caller sees an empty result on every failure path.
    first = Ptr<DlgNode>();
    Ptr<DlgNode> node = FindNode(dlg, id);
    if (!node)
        return false;
    Set<DlgObjID, DlgObjIDLess> met;
    // Walks back along previous links until a node flagged first in chain. Example: C links back
    // to B, B to A, A is flagged: met becomes {C, B} and A is returned. A start node that is
    // itself flagged returns at once.
    while (node && !node->mFlags.Test(DlgNode::eFirstInChain)) {
        // A node met again: the links go round and no first node will come.
        if (!met.insert(node->GetID()).second) {
            node = Ptr<DlgNode>();
            break;
        }
        node = FindNode(dlg, node->mPrev.GetID());
    }
    if (!node) {
        ConsoleBase::Log(0) << "Error in DlgNodeChainContext::GetFirstInChain - bad chain\n";
        return false;
    }
    first = node;
    return true;
}

// --- action and data chains ------------------------------------------------------------------------

template <int N>
bool DlgNodeChainContextCatTyped<N>::Accepts(const DlgNode& node)
{
    // A node made for a chain type (the 2|8 test) is accepted only if its chain type ID is this
    // context's own; a node carrying class flag N is accepted regardless.
    const Flags& flags = node.GetClassFlags();
    return (flags.Test(2 | 8) && node.mChainContextTypeID == kOwnType) || flags.Test(N);
}

template <int N>
void DlgNodeChainContextCatTyped<N>::GetCriteriaStartNode(DlgNodeCriteria& criteria, const Handle<Dlg>&,
                                                          const DlgObjID&)
{
    // Action chains get 0xB (1|2|8) and data chains 0xE (2|4|8): both keep 2 and 8, include their
    // own flag and leave out the other chain's.
    SetCriteria(criteria, N == 1 ? 0xB : 0xE);
}

template <int N>
void DlgNodeChainContextCatTyped<N>::GetCriteriaAfter(const Handle<Dlg>&, const DlgObjID&, DlgNodeCriteria& criteria)
{
    // Position plays no part: the criteria before or after any node equal the start criteria.
    GetCriteriaStartNode(criteria, Handle<Dlg>(), DlgObjID::msNULL);
}

template <int N>
void DlgNodeChainContextCatTyped<N>::GetCriteriaBefore(const Handle<Dlg>&, const DlgObjID&, DlgNodeCriteria& criteria)
{
    GetCriteriaStartNode(criteria, Handle<Dlg>(), DlgObjID::msNULL);
}

template <int N>
bool DlgNodeChainContextCatTyped<N>::IsValidStartNode(const Handle<Dlg>& dlg, const DlgObjID& id)
{
    Ptr<DlgNode> node = FindNode(dlg, id);
    if (!node)
        return false;
    // A node left with the unspecified chain type may also start the chain even when Accepts
    // rejects it.
    return Accepts(*node) || node->mChainContextTypeID == DlgConstants::eCCUnspecified;
}

template <int N>
bool DlgNodeChainContextCatTyped<N>::IsValidNodeAfter(const Handle<Dlg>& dlg, const DlgObjID&, const DlgObjID& second)
{
    // Only the node being placed is checked; the node it goes next to is ignored.
    return IsValidStartNode(dlg, second);
}

template <int N>
bool DlgNodeChainContextCatTyped<N>::IsValidNodeBefore(const Handle<Dlg>& dlg, const DlgObjID&, const DlgObjID& second)
{
    return IsValidStartNode(dlg, second);
}

template <int N>
bool DlgNodeChainContextCatTyped<N>::IsValidNodeChain(const Handle<Dlg>& dlg, const DlgObjID& id)
{
    Ptr<DlgNode> node;
    // Needs a resolvable graph and the chain's first node; the walk then goes forward along next
    // links.
    if (!dlg.ObjectPointer() || !GetFirstInChain(dlg, id, node))
        return false;
    int accepted = 0;
    Set<DlgObjID, DlgObjIDLess> met;
    // The walk stops when a next link finds no node; the first rejected node, or an ID met twice
    // (with a logged line), fails the whole chain.
    while (node) {
        if (!Accepts(*node))
            return false;
        if (!met.insert(node->GetID()).second) {
            ConsoleBase::Log(0) << "Error in DlgNodeChainContext::IsValidNodeChain - bad chain\n";
            return false;
        }
        ++accepted;
        node = FindNode(dlg, node->mNext.GetID());
    }
    return accepted > 0;
}

// The template's member definitions live only in this file, so the two types used by the action
// and data classes are instantiated here.
template class DlgNodeChainContextCatTyped<1>;
template class DlgNodeChainContextCatTyped<4>;

// --- unspecified chains --------------------------------------------------------------------------------

DlgConstants::ChainContextTypeID DlgNodeChainContextUnspecified::GetChainFlavor(const Handle<Dlg>& dlg,
                                                                                const DlgObjID& id)
{
    // Unspecified when there is no graph or the chain's first node cannot be found; otherwise the
    // graph reports the chain type of that first node.
    Dlg* graph = dlg.ObjectPointer();
    Ptr<DlgNode> first = graph ? graph->FindChainFirstNode(id) : Ptr<DlgNode>();
    if (!first)
        return DlgConstants::eCCUnspecified;
    return DlgConstants::ChainContextTypeID(graph->FindNodeChainCCType(first->GetID()));
}

Ptr<DlgNodeChainContext> DlgNodeChainContextUnspecified::GetCC(int type)
{
    // Unspecified maps to no context, so the unspecified context never forwards to itself and
    // recurse.
    if (type == DlgConstants::eCCUnspecified)
        return Ptr<DlgNodeChainContext>();
    return ContextByID(type);
}

bool DlgNodeChainContextUnspecified::IsValidStartNode(const Handle<Dlg>& dlg, const DlgObjID& id)
{
    // Any node found in the graph may start an unspecified chain.
    return bool(FindNode(dlg, id));
}

bool DlgNodeChainContextUnspecified::IsValidNodeBefore(const Handle<Dlg>& dlg, const DlgObjID& first,
                                                       const DlgObjID& second)
{
    Ptr<DlgNodeChainContext> context = GetCC(GetChainFlavor(dlg, first));
    // With no typed context to ask, placement is allowed.
    return !context || context->IsValidNodeBefore(dlg, first, second);
}

bool DlgNodeChainContextUnspecified::IsValidNodeAfter(const Handle<Dlg>& dlg, const DlgObjID& first,
                                                      const DlgObjID& second)
{
    Ptr<DlgNodeChainContext> context = GetCC(GetChainFlavor(dlg, first));
    return !context || context->IsValidNodeAfter(dlg, first, second);
}

bool DlgNodeChainContextUnspecified::IsValidNodeChain(const Handle<Dlg>& dlg, const DlgObjID& id)
{
    Ptr<DlgNodeChainContext> context = GetCC(GetChainFlavor(dlg, id));
    return !context || context->IsValidNodeChain(dlg, id);
}

void DlgNodeChainContextUnspecified::GetCriteriaBefore(const Handle<Dlg>& dlg, const DlgObjID& id,
                                                       DlgNodeCriteria& criteria)
{
    // With no typed context, the fallback passes an empty handle and a null ID, so it always lands
    // on the 0xF criteria.
    if (Ptr<DlgNodeChainContext> context = GetCC(GetChainFlavor(dlg, id)))
        context->GetCriteriaBefore(dlg, id, criteria);
    else
        GetCriteriaStartNode(criteria, Handle<Dlg>(), DlgObjID::msNULL);
}

void DlgNodeChainContextUnspecified::GetCriteriaAfter(const Handle<Dlg>& dlg, const DlgObjID& id,
                                                      DlgNodeCriteria& criteria)
{
    if (Ptr<DlgNodeChainContext> context = GetCC(GetChainFlavor(dlg, id)))
        context->GetCriteriaAfter(dlg, id, criteria);
    else
        GetCriteriaStartNode(criteria, Handle<Dlg>(), DlgObjID::msNULL);
}

void DlgNodeChainContextUnspecified::GetCriteriaStartNode(DlgNodeCriteria& criteria, const Handle<Dlg>& dlg,
                                                          const DlgObjID& id)
{
    // The chain type is looked up only for a resolvable graph and a non-null ID; otherwise the
    // criteria take all four class flags (0xF = 1|2|4|8).
    if (dlg.ObjectPointer() && !id.IsNull()) {
        if (Ptr<DlgNodeChainContext> context = GetCC(GetChainFlavor(dlg, id))) {
            context->GetCriteriaStartNode(criteria, Handle<Dlg>(), DlgObjID::msNULL);
            return;
        }
    }
    SetCriteria(criteria, 0xF);
}
