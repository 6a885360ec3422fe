#pragma once
// The runtime of the choices and cancel-choices nodes (the model: dialog/DlgNodeChoices.h).
//
// A choices node that runs works out which of its choices are offered (visible, and leading to a
// node that does something), keeps one DlgChoiceInstance per offered choice in the running
// instance's private set, tells the scripts when any waits for input, and finishes at once. Once a
// frame the manager checks every running instance's offers (PeriodicCallPerInstance): the first
// choice of a running instance whose conditions hold is taken, the instance jumps into the
// pre-choice chain, the choice's chain and the post-choice chain, and that node's offer is
// withdrawn. The offers of other nodes with a choice satisfied in the same frame are withdrawn too,
// without being taken (nothing recorded, no jump), so the frame's first choice runs alone and what
// is recorded as taken is what really ran.
//
//   private set "dlg active instance choices"  -> node id -> DCArray<Ptr<DlgChoiceInstance>>
//   private set "dlg pending instance choices" -> the same layout, kept empty beside it
//
// A choice instance holds the node instance that offered it; withdrawing an offer (taken,
// replaced, cancelled, instance ending, manager shutdown) lets go of both.

#include "core/containers/DCArray.h"
#include "dialog/runtime/DlgConditionInstance.h"
#include "dialog/runtime/DlgExecutor.h"
#include "dialog/runtime/DlgNodeInstance.h"
#include "meta/props/PropertySet.h"

class DlgChoice;
class DlgConditionSet;
class DlgNodeChoices;

class DlgChoiceInstance : public DlgConditionSetInstance, public DlgChildInstance {
public:
    DlgChoiceInstance(Ptr<DlgContext> context, const Handle<Dlg>& dlg, WeakPtr<DlgNode> parent,
                      const DlgObjID& choiceID, DlgConditionSet& conditions);
    ~DlgChoiceInstance() override;

    // The offering node in the owner context's graph; null when it is gone or of another class.
    Ptr<DlgNodeChoices> GetChoicesNode() const;
    // The choice in that node's choices; null when absent.
    DlgChoice* GetChoice() const;
    void SetPresentation(const PropertySet* props);
    // The text of the first line the choice leads to (the first line entry of the first exchange
    // node its chain meets); empty when there is none.
    String GetFirstLineText() const;

    MetaClassDescription* GetMetaClassDescription() const override;

    DlgObjID mChoicesNodeID;
    DlgObjID mChoiceID;
    PropertySet mPresentation;
    Ptr<DlgContext> mpOwnerContext;  // the offering node instance, held while the choice is offered
};

using DlgChoiceInstanceArray = DCArray<Ptr<DlgChoiceInstance>>;

class DlgNodeInstanceChoices : public DlgNodeInstance {
public:
    static constexpr Symbol msKeyActiveChoicesInstProps = Symbol::Constant("dlg active instance choices");
    static constexpr Symbol msKeyPendingChoicesInstProps = Symbol::Constant("dlg pending instance choices");

    using DlgNodeInstance::DlgNodeInstance;
    ~DlgNodeInstanceChoices() override;

    void Accept(Ptr<DlgContextVisitor> visitor) override;
    int Update() override;
    Ptr<DlgChildInstance> CreateChildInstance(const DlgObjID& childID) override;

    void GetVisibleChoices(DCArray<DlgObjID>& ids);
    void ActivateChoices(const DCArray<DlgObjID>& ids);
    void AddChoiceToInstance(Ptr<DlgChoiceInstance> choice, const Symbol& key);

    // --- offers of a running instance (any copy of its context) ---
    // The nested set under the key in the private set, made when missing; null for no context.
    static PropertySet* GetInstChoicesProps(Ptr<DlgContext> context, const Symbol& key);
    // The node's array, made when missing; null for no set.
    static DlgChoiceInstanceArray* GetNodeChoices(PropertySet* props, const Symbol& nodeKey);
    static void RemoveNodeChoices(PropertySet* props, const Symbol& nodeKey);
    static void RemoveInstChoicesProps(Ptr<DlgContext> context, const Symbol& key);
    // Empties an existing nested set; makes none.
    static void ClearInstChoicesProps(Ptr<DlgContext> context, const Symbol& key);
    // Both sets emptied, then the scripts' choices-changed callbacks with the context's id.
    static void ClearAllInstChoices(Ptr<DlgContext> context);
    // Every offered choice: node keys in ascending order, each node's in offering order.
    static void GetActiveChoices(Ptr<DlgContext> context, DlgChoiceInstanceArray& choices);
    static void OnInstanceEnding(Ptr<DlgContext> context);
    static void PeriodicCallPerInstance(Ptr<DlgContext> context);

    DlgExecutor mExecutor;  // this node's evaluations, apart from the running graphs
};

class DlgNodeInstanceCancelChoices : public DlgNodeInstance {
public:
    using DlgNodeInstance::DlgNodeInstance;
    ~DlgNodeInstanceCancelChoices() override;

    void Accept(Ptr<DlgContextVisitor> visitor) override;
    int Update() override;
};

ZQ_META_CLASS_NAME(DlgChoiceInstance);
ZQ_META_CLASS_NAME_AS(Ptr<DlgChoiceInstance>, "Ptr<DlgChoiceInstance>");
