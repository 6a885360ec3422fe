#pragma once
// Chain contexts: questions about the shape of a graph, not about running it. A chain (nodes
// linked by their previous and next links under a chain head) is unspecified, an action chain or a
// data chain; one context object per type answers which nodes may start the chain, stand before or
// after a node, whether a whole chain is valid, and the node criteria that describe the nodes that
// may be placed there. The unspecified context finds the type of the chain a node is in and asks
// that chain's context.
//
// Node class flags: 1 action chains, 4 data chains, 2 and 8 the chain type the node was made for.
// Walks along the links end at a node met twice (with a line), so a chain whose links go round is
// invalid rather than endless.

#include "core/containers/Map.h"
#include "core/memory/Ptr.h"
#include "dialog/DlgConstants.h"
#include "dialog/DlgObjID.h"
#include "resources/cache/Handle.h"

class Dlg;
class DlgNode;
class DlgNodeCriteria;

class DlgNodeChainContext {
public:
    virtual ~DlgNodeChainContext() = default;

    virtual DlgConstants::ChainContextTypeID GetChainContextTypeID() = 0;
    virtual bool IsValidNodeChain(const Handle<Dlg>& dlg, const DlgObjID& id) = 0;
    virtual void GetCriteriaStartNode(DlgNodeCriteria& criteria, const Handle<Dlg>& dlg, const DlgObjID& id) = 0;
    virtual void GetCriteriaAfter(const Handle<Dlg>& dlg, const DlgObjID& id, DlgNodeCriteria& criteria) = 0;
    virtual void GetCriteriaBefore(const Handle<Dlg>& dlg, const DlgObjID& id, DlgNodeCriteria& criteria) = 0;
    virtual bool IsValidStartNode(const Handle<Dlg>& dlg, const DlgObjID& id) = 0;
    virtual bool IsValidNodeAfter(const Handle<Dlg>& dlg, const DlgObjID& first, const DlgObjID& second) = 0;
    virtual bool IsValidNodeBefore(const Handle<Dlg>& dlg, const DlgObjID& first, const DlgObjID& second) = 0;

    // Fills the table: 1 unspecified, 2 action, 3 data.
    static void Initialize();
    static Ptr<DlgNodeChainContext> ContextByID(int type);
    // The first node of the chain the node is in (the one flagged first in chain), walking back; false
    // (with a line) when a link leads nowhere or round, or the graph or node cannot be had.
    static bool GetFirstInChain(const Handle<Dlg>& dlg, const DlgObjID& id, Ptr<DlgNode>& first);

    static Map<int, Ptr<DlgNodeChainContext>> msChainContextMap;
};

// The contexts are class-wide objects; pointers count nothing.
inline void PtrModifyRefCount(DlgNodeChainContext*, int) {}

// An action (N = 1) or data (N = 4) chain.
template <int N>
class DlgNodeChainContextCatTyped : public DlgNodeChainContext {
public:
    static constexpr int kOwnType = N == 1 ? DlgConstants::eCCAction : DlgConstants::eCCData;

    bool IsValidNodeChain(const Handle<Dlg>& dlg, const DlgObjID& id) override;
    void GetCriteriaStartNode(DlgNodeCriteria& criteria, const Handle<Dlg>& dlg, const DlgObjID& id) override;
    void GetCriteriaAfter(const Handle<Dlg>& dlg, const DlgObjID& id, DlgNodeCriteria& criteria) override;
    void GetCriteriaBefore(const Handle<Dlg>& dlg, const DlgObjID& id, DlgNodeCriteria& criteria) override;
    bool IsValidStartNode(const Handle<Dlg>& dlg, const DlgObjID& id) override;
    bool IsValidNodeAfter(const Handle<Dlg>& dlg, const DlgObjID& first, const DlgObjID& second) override;
    bool IsValidNodeBefore(const Handle<Dlg>& dlg, const DlgObjID& first, const DlgObjID& second) override;

    // Whether the node belongs in a chain of this type.
    static bool Accepts(const DlgNode& node);
};

class DlgNodeChainContextAction : public DlgNodeChainContextCatTyped<1> {
public:
    DlgConstants::ChainContextTypeID GetChainContextTypeID() override { return DlgConstants::eCCAction; }
    static DlgNodeChainContextAction msChainContext;
};

class DlgNodeChainContextData : public DlgNodeChainContextCatTyped<4> {
public:
    DlgConstants::ChainContextTypeID GetChainContextTypeID() override { return DlgConstants::eCCData; }
    static DlgNodeChainContextData msChainContext;
};

class DlgNodeChainContextUnspecified : public DlgNodeChainContext {
public:
    DlgConstants::ChainContextTypeID GetChainContextTypeID() override { return DlgConstants::eCCUnspecified; }
    bool IsValidNodeChain(const Handle<Dlg>& dlg, const DlgObjID& id) override;
    void GetCriteriaStartNode(DlgNodeCriteria& criteria, const Handle<Dlg>& dlg, const DlgObjID& id) override;
    void GetCriteriaAfter(const Handle<Dlg>& dlg, const DlgObjID& id, DlgNodeCriteria& criteria) override;
    void GetCriteriaBefore(const Handle<Dlg>& dlg, const DlgObjID& id, DlgNodeCriteria& criteria) override;
    bool IsValidStartNode(const Handle<Dlg>& dlg, const DlgObjID& id) override;
    bool IsValidNodeAfter(const Handle<Dlg>& dlg, const DlgObjID& first, const DlgObjID& second) override;
    bool IsValidNodeBefore(const Handle<Dlg>& dlg, const DlgObjID& first, const DlgObjID& second) override;

    // The type of the chain the node or child is in; 1 when that cannot be found.
    static DlgConstants::ChainContextTypeID GetChainFlavor(const Handle<Dlg>& dlg, const DlgObjID& id);
    // The context of a type; empty for the unspecified type.
    static Ptr<DlgNodeChainContext> GetCC(int type);

    static DlgNodeChainContextUnspecified msChainContext;
};
