/*
 * Implements choice instances, the per-instance store of offers, and the updates of the choices
 * and cancel-choices nodes. A choices Update drops the node's earlier offer, collects the visible
 * choices through CreateChildInstance, and ActivateChoices evaluates each choice's chain with the
 * node's own executor. Each offered choice is stored as a DlgChoiceInstance in an array keyed by
 * node id, inside a nested set of the running context's private props. PeriodicCallPerInstance
 * later tests the stored conditions, posts one jump event for the taken choice and withdraws
 * offers through RemoveNodeChoices. Replacement, cancellation and instance end all withdraw
 * through that same function.
 */
#include "dialog/runtime/DlgNodeInstanceChoices.h"

#include "core/containers/Set.h"
#include "dialog/Dlg.h"
#include "dialog/DlgLine.h"
#include "dialog/DlgNodeChoices.h"
#include "dialog/DlgNodeCriteria.h"
#include "dialog/DlgNodeExchange.h"
#include "dialog/runtime/DlgCallbacks.h"
#include "dialog/runtime/DlgContextVisitor.h"
#include "dialog/runtime/DlgEvent.h"
#include "meta/description/MetaClassDescription_Typed.h"
#include "meta/ops/ContainerMetaOps.h"

namespace {

// The base of every search here: a required test with default-to-not-pass, so a node passes only
// by matching what the caller adds afterwards (a class flag or a class id).
DlgNodeCriteria RequiredCriteria()
{
    DlgNodeCriteria criteria;
    criteria.mTestType = DlgNodeCriteria::EnumTestT::eRequired;
    criteria.mFlagsThreshold = DlgNodeCriteria::EnumThresholdT::eAny;
    criteria.mCriteriaThreshold = DlgNodeCriteria::EnumThresholdT::eAny;
    criteria.mDefaultResult = DlgNodeCriteria::EnumDefaultResultT::eDefaultToNotPass;
    return criteria;
}

// One array per node id in each nested set; a second offer from the same node lands under the same
// key.
Symbol NodeKey(const DlgObjID& id) { return id.mID; }

}  // namespace

// --- choice instances -------------------------------------------------------------------------------

DlgChoiceInstance::DlgChoiceInstance(Ptr<DlgContext> context, const Handle<Dlg>& dlg, WeakPtr<DlgNode> parent,
                                     const DlgObjID& choiceID, DlgConditionSet& conditions)
    : DlgConditionSetInstance(&conditions), DlgChildInstance(context, dlg, parent, choiceID),
      mChoicesNodeID(DlgObjID::msNULL), mChoiceID(DlgObjID::msNULL)
{
}

DlgChoiceInstance::~DlgChoiceInstance() = default;

// The node is looked up again by id in the owner's current graph on each call, so a node removed
// or replaced by another class yields null instead of a dangling pointer.
Ptr<DlgNodeChoices> DlgChoiceInstance::GetChoicesNode() const
{
    if (!mpOwnerContext)
        return Ptr<DlgNodeChoices>();
    Dlg* dlg = mpOwnerContext->mhDlg.ObjectPointer();
    Ptr<DlgNode> node = dlg ? dlg->FindNode(mChoicesNodeID) : Ptr<DlgNode>();
    return Ptr<DlgNodeChoices>(dynamic_cast<DlgNodeChoices*>(node.Get()));
}

DlgChoice* DlgChoiceInstance::GetChoice() const
{
    Ptr<DlgNodeChoices> node = GetChoicesNode();
    return node ? node->mChoices.FindChild<DlgChoice>(mChoiceID) : nullptr;
}

void DlgChoiceInstance::SetPresentation(const PropertySet* props)
{
    mPresentation.Clear();
    if (props)
        mPresentation.ImportKeysValuesAndParents(*props, false, true, Handle<PropertySet>());
}

String DlgChoiceInstance::GetFirstLineText() const
{
    DlgChoice* choice = GetChoice();
    Ptr<DlgNodeChoices> node = GetChoicesNode();
    if (!mpOwnerContext || !mpOwnerContext->mhDlg.ObjectPointer() || !choice || !node)
        return String();
    // A fresh run-mode context on the owner's graph, with no id generator or props of its own.
    Ptr<DlgContext> context(
        new DlgContext(mpOwnerContext->mhDlg, DlgContext::eModeRun, Ptr<UID::Generator>(), Ptr<PropertySet>()));
    if (!context)
        return String();
    // An executor of its own: scripts ask for the text while the manager walks its instances.
    DlgExecutor executor;
    // The search starts at the choice (node id plus choice id) and stops at the first exchange
    // node its chain meets.
    NodeAndDlg found = executor.EvaluateDlg<DlgNodeExchange>(context, Handle<Dlg>(), node->GetID(), mChoiceID, false);
    DlgNodeExchange* exchange = dynamic_cast<DlgNodeExchange*>(found.mpNode.Get());
    DCArray<int> lines;
    // An exchange with no line entries gives an empty string just like a missing exchange.
    if (!exchange || exchange->GetEntryIDs(DlgNodeExchange::eLine, lines) == 0)
        return String();
    DlgLine* line = exchange->GetLine(lines[0]);
    return line ? line->mLangResProxy.GetText(true, false) : String();
}

MetaClassDescription* DlgChoiceInstance::GetMetaClassDescription() const
{
    return MetaClassDescription_Typed<DlgChoiceInstance>::GetMetaClassDescription();
}

// --- offers ------------------------------------------------------------------------------------------

PropertySet* DlgNodeInstanceChoices::GetInstChoicesProps(Ptr<DlgContext> context, const Symbol& key)
{
    // Even a read makes the nested set when missing, so any live context ends up with both keys
    // after a query; only a null context or missing private props gives null.
    PropertySet* privateProps = context ? context->GetPrivateProps() : nullptr;
    if (!privateProps)
        return nullptr;
    if (!privateProps->ExistKey(key, false))
        privateProps->SetKeyValue(key, PropertySet());
    return privateProps->GetKeyValue<PropertySet>(key, false);
}

DlgChoiceInstanceArray* DlgNodeInstanceChoices::GetNodeChoices(PropertySet* props, const Symbol& nodeKey)
{
    if (!props)
        return nullptr;
    // A missing node key is filled with an empty array, so callers can always push onto the
    // result.
    if (!props->ExistKey(nodeKey, false))
        props->SetKeyValue(nodeKey, DlgChoiceInstanceArray());
    return props->GetKeyValue<DlgChoiceInstanceArray>(nodeKey, false);
}

void DlgNodeInstanceChoices::RemoveNodeChoices(PropertySet* props, const Symbol& nodeKey)
{
    if (!props || !props->ExistKey(nodeKey, false))
        return;
    // The array is emptied before the key goes: a choice instance that holds the last reference
    // to its node instance may take further offers' holders with it.
    if (DlgChoiceInstanceArray* choices = props->GetKeyValue<DlgChoiceInstanceArray>(nodeKey, false)) {
        DlgChoiceInstanceArray released = *choices;
        choices->Clear();
        props->RemoveKey(nodeKey);
        // The references are dropped only here, when the set no longer names the key, so whatever
        // their release destroys sees the offer already gone.
        released.Clear();
        return;
    }
    // A key holding something other than an array is still removed.
    props->RemoveKey(nodeKey);
}

namespace {

void RemoveAllNodeChoices(PropertySet* props)
{
    if (!props)
        return;
    // The keys are copied first because each removal changes the set being walked.
    Set<Symbol> keys;
    props->GetKeys(keys, false);
    for (const Symbol& key : keys)
        DlgNodeInstanceChoices::RemoveNodeChoices(props, key);
}

}  // namespace

void DlgNodeInstanceChoices::RemoveInstChoicesProps(Ptr<DlgContext> context, const Symbol& key)
{
    PropertySet* privateProps = context ? context->GetPrivateProps() : nullptr;
    if (!privateProps || !privateProps->ExistKey(key, false))
        return;
    // The arrays are released one by one before the nested set itself is removed, so each goes
    // through the ordered release in RemoveNodeChoices.
    RemoveAllNodeChoices(privateProps->GetKeyValue<PropertySet>(key, false));
    privateProps->RemoveKey(key);
}

void DlgNodeInstanceChoices::ClearInstChoicesProps(Ptr<DlgContext> context, const Symbol& key)
{
    PropertySet* privateProps = context ? context->GetPrivateProps() : nullptr;
    if (!privateProps || !privateProps->ExistKey(key, false))
        return;
    // Unlike RemoveInstChoicesProps, the emptied nested set stays under its key.
    RemoveAllNodeChoices(privateProps->GetKeyValue<PropertySet>(key, false));
}

void DlgNodeInstanceChoices::ClearAllInstChoices(Ptr<DlgContext> context)
{
    if (!context)
        return;
    ClearInstChoicesProps(context, msKeyActiveChoicesInstProps);
    ClearInstChoicesProps(context, msKeyPendingChoicesInstProps);
    // The callback fires even when nothing was offered.
    DlgCallbacks::cbChoicesChanged(int(context->miUniqueID));
}

void DlgNodeInstanceChoices::GetActiveChoices(Ptr<DlgContext> context, DlgChoiceInstanceArray& choices)
{
    choices.Clear();
    // Reading the offers creates the active set when missing.
    PropertySet* active = GetInstChoicesProps(context, msKeyActiveChoicesInstProps);
    if (!active)
        return;
    Set<Symbol> keys;
    active->GetKeys(keys, false);
    for (const Symbol& key : keys) {
        if (const DlgChoiceInstanceArray* offered = active->GetKeyValue<DlgChoiceInstanceArray>(key, false)) {
            for (const Ptr<DlgChoiceInstance>& choice : *offered)
                choices.Push_Back(choice);
        }
    }
}

void DlgNodeInstanceChoices::OnInstanceEnding(Ptr<DlgContext> context)
{
    RemoveInstChoicesProps(context, msKeyActiveChoicesInstProps);
    RemoveInstChoicesProps(context, msKeyPendingChoicesInstProps);
}

void DlgNodeInstanceChoices::PeriodicCallPerInstance(Ptr<DlgContext> context)
{
    PropertySet* active = GetInstChoicesProps(context, msKeyActiveChoicesInstProps);
    PropertySet* pending = GetInstChoicesProps(context, msKeyPendingChoicesInstProps);
    // Both getters create their sets, so only a null context or missing private props stops the
    // pass here.
    if (!active || !pending)
        return;
    Set<Symbol> keys;
    active->GetKeys(keys, false);
    // Only the first satisfied choice of the instance is taken in a frame: the jump it posts is the
    // one the instance follows. The offers of the other nodes with a satisfied choice are withdrawn
    // without being taken, so that none of them jumps next frame over the chain just started.
    Ptr<DlgChoiceInstance> taken;
    Symbol takenKey;
    DCArray<Symbol> withdrawn;
    for (const Symbol& key : keys) {
        const DlgChoiceInstanceArray* offered = active->GetKeyValue<DlgChoiceInstanceArray>(key, false);
        if (!offered)
            continue;
        // A copy: a condition may run a script.
        const DlgChoiceInstanceArray choices = *offered;
        for (const Ptr<DlgChoiceInstance>& choice : choices) {
            if (!choice || !choice->EvaluateConditions(context))
                continue;
            // Example: node keys K1 < K2 each hold a satisfied choice, so K1's first satisfied
            // choice is taken and K2 is withdrawn; a node with no satisfied choice keeps its offer
            // for the next frame.
            if (!taken) {
                taken = choice;
                takenKey = key;
            } else {
                withdrawn.Push_Back(key);
            }
            // Only a node's first satisfied choice matters; its later choices are not tested.
            break;
        }
    }
    // Withdrawn offers leave both sets before the taken choice runs its execute steps.
    for (const Symbol& key : withdrawn) {
        RemoveNodeChoices(active, key);
        RemoveNodeChoices(pending, key);
    }
    if (!taken)
        return;

    DlgChoice* choice = taken->GetChoice();
    DlgEventQueue* queue = context->GetEventQueue();
    // Without the choice or an event queue no jump is posted, but the taken offer is still
    // withdrawn below.
    if (choice && queue) {
        taken->VisitSelf();
        taken->OnExecute(*choice, context);
        const Handle<Dlg> dlg = taken->mhDlg;
        DlgObjID target = choice->mLink.GetID();
        DCArray<DlgObjIDAndDlg> pendingNodes;
        if (Ptr<DlgNodeChoices> node = taken->GetChoicesNode()) {
            // A throwaway node instance exists only to make the pre- and post-choice child
            // instances, each tested for visibility in its own context.
            Ptr<DlgNodeInstance> nodeInstance = node->CreateInstance(context, dlg);
            DlgChild* pre = node->GetPreChoice();
            if (nodeInstance && pre && !pre->mLink.GetID().IsNull()) {
                Ptr<DlgChildInstance> preInstance = nodeInstance->CreateChildInstance(pre->GetID());
                if (preInstance && preInstance->IsVisible(*pre, Ptr<DlgContext>(preInstance.Get()))) {
                    // Example: with a visible pre P, choice link C and visible post Q, the jump
                    // targets P with pending [C, Q]; with no visible pre it targets C with pending
                    // [Q].
                    pendingNodes.Push_Back(DlgObjIDAndDlg(target, dlg));
                    target = pre->mLink.GetID();
                    preInstance->VisitSelf();
                    preInstance->OnExecute(*pre, context);
                }
            }
            DlgChild* post = node->GetPostChoice();
            if (nodeInstance && post && !post->mLink.GetID().IsNull()) {
                Ptr<DlgChildInstance> postInstance = nodeInstance->CreateChildInstance(post->GetID());
                if (postInstance && postInstance->IsVisible(*post, Ptr<DlgContext>(postInstance.Get()))) {
                    pendingNodes.Push_Back(DlgObjIDAndDlg(post->mLink.GetID(), dlg));
                    postInstance->VisitSelf();
                    postInstance->OnExecute(*post, context);
                }
            }
        }
        // A null event from PostEvent means no jump is posted; the offer is still withdrawn.
        if (DlgEvent* event = queue->PostEvent(DlgEvent::eEventJump, DlgEvent::msDefJumpPri)) {
            event->mProps.SetKeyValue(DlgEvent::msKeyJumpToNodeID, target);
            event->mProps.SetKeyValue(DlgEvent::msKeyJumpToDlg, dlg);
            // The pending list is attached only when a pre or post link was taken.
            if (pendingNodes.mSize > 0)
                event->mProps.SetKeyValue(DlgEvent::msKeyJumpPendingNodeIDs, pendingNodes);
        }
    }
    // The local reference goes first, so removing the array can release the last hold on the
    // choice instance and its owner context.
    taken = Ptr<DlgChoiceInstance>();
    RemoveNodeChoices(active, takenKey);
    RemoveNodeChoices(pending, takenKey);
}

// --- the choices node ------------------------------------------------------------------------------------

DlgNodeInstanceChoices::~DlgNodeInstanceChoices() = default;

void DlgNodeInstanceChoices::Accept(Ptr<DlgContextVisitor> visitor)
{
    if (visitor)
        visitor->VisitDlgNodeInstanceChoices(Ptr<DlgNodeInstanceChoices>(this));
}

int DlgNodeInstanceChoices::Update()
{
    if (!BeginUpdate())
        return mState;
    if (FinishEvaluation())
        return mState;
    if (mState != eStateNotStarted)
        return mState;
    // A gone node is neither counted nor cleared, and with no node the visible list below is
    // empty, so the node just finishes.
    if (DlgNode* node = GetNode()) {
        IncrementIDExecutionCount(node->GetID());
        // A node that runs again replaces its earlier offer.
        const Symbol key = NodeKey(node->GetID());
        // Both sets are cleared for this node's key before the new offer is built.
        RemoveNodeChoices(GetInstChoicesProps(Ptr<DlgContext>(this), msKeyActiveChoicesInstProps), key);
        RemoveNodeChoices(GetInstChoicesProps(Ptr<DlgContext>(this), msKeyPendingChoicesInstProps), key);
    }
    DCArray<DlgObjID> ids;
    GetVisibleChoices(ids);
    ActivateChoices(ids);
    mState = eStateFinished;
    return mState;
}

Ptr<DlgChildInstance> DlgNodeInstanceChoices::CreateChildInstance(const DlgObjID& childID)
{
    Ptr<DlgNodeChoices> node = GetDlgNodeAs<DlgNodeChoices>();
    if (!node)
        return Ptr<DlgChildInstance>();
    // Searched in this order and the first match wins; only a child of the main choices set gets
    // Init.
    DlgChildSet* sets[] = {&node->mChoices, &node->mPreChoice, &node->mPostChoice};
    for (DlgChildSet* set : sets) {
        Ptr<DlgChild> child = set->FindChild(childID);
        if (!child)
            continue;
        Ptr<DlgChildInstance> instance =
            child->CreateInstance(Ptr<DlgContext>(this), Handle<Dlg>(), WeakPtr<DlgNode>(node.Get()), childID);
        if (instance && set == &node->mChoices)
            instance->Init();
        return instance;
    }
    return Ptr<DlgChildInstance>();
}

void DlgNodeInstanceChoices::GetVisibleChoices(DCArray<DlgObjID>& ids)
{
    ids.Clear();
    Ptr<DlgNodeChoices> node = GetDlgNodeAs<DlgNodeChoices>();
    if (!node)
        return;
    // Ids come out in the node's child order, and hidden or null children are skipped.
    for (int i = 0; i < node->mChoices.mChildren.mSize; ++i) {
        DlgChild* child = node->mChoices.GetChild(i).Get();
        if (!child)
            continue;
        Ptr<DlgChildInstance> instance = CreateChildInstance(child->GetID());
        if (instance && instance->IsVisible(*child, Ptr<DlgContext>(instance.Get())))
            ids.Push_Back(child->GetID());
    }
}

void DlgNodeInstanceChoices::ActivateChoices(const DCArray<DlgObjID>& ids)
{
    Ptr<DlgNodeChoices> node = GetDlgNodeAs<DlgNodeChoices>();
    if (!node)
        return;
    // Counts the stored offers whose conditions take condition input.
    int awaitingInput = 0;
    for (const DlgObjID& id : ids) {
        DlgChoice* choice = node->mChoices.FindChild<DlgChoice>(id);
        if (!choice)
            continue;

        // Offered only when its chain reaches a node that does something.
        Ptr<DlgContext> reachContext(new DlgContext(*this));
        reachContext->mMode = eModeEvaluate;
        DlgNodeCriteria acting = RequiredCriteria();
        acting.mClassFlags.mFlags |= 1;
        NodeAndDlg reached = mExecutor.EvaluateDlg(reachContext, Handle<Dlg>(), acting, choice->mLink.GetID(), false);

        // The presentation: the filtered user properties of the choice and its chain up to a jump.
        Ptr<DlgContext> propsContext(new DlgContext(*this));
        propsContext->mMode = eModeEvaluate;
        Ptr<DlgVisitorPropCollector> collector =
            propsContext->AddVisitor<DlgVisitorPropCollector>(DlgVisitorPropCollectorFactory::msFactory);
        if (collector) {
            collector->mPropsType = DlgObjectProps::eUserProps;
            // The collector's filter handle keeps naming its own set (it lets go of that record
            // when it goes); a project set that cannot be had filters nothing.
            const Handle<PropertySet> project = DlgNodeChoices::GetProjectPresentationProps();
            if (const PropertySet* filter = project.ObjectPointer())
                collector->mKeyFilter.ImportKeysValuesAndParents(*filter, false, true, Handle<PropertySet>());
            DlgNodeCriteria jump = RequiredCriteria();
            jump.AddClassID(DlgConstants::eDlgNodeClassID_Jump);
            // The chain is walked from the choice until a jump node, and the collector gathers
            // props along the way.
            mExecutor.EvaluateDlg(propsContext, Handle<Dlg>(), jump, node->GetID(), id, false);
        }

        // The presentation is evaluated even for a choice that ends up not offered because its
        // chain reaches no qualifying node.
        if (!reached.mpNode)
            continue;
        Ptr<DlgChoiceInstance> offered(
            new DlgChoiceInstance(Ptr<DlgContext>(this), mhDlg, WeakPtr<DlgNode>(node.Get()), id, *choice));
        if (!offered)
            continue;
        offered->Init();
        // Holding this keeps the node instance alive for as long as the offer is stored.
        offered->mpOwnerContext = Ptr<DlgContext>(this);
        offered->mChoicesNodeID = node->GetID();
        offered->mChoiceID = id;
        offered->SetPresentation(collector ? &collector->mCollectedProps : nullptr);
        AddChoiceToInstance(offered, msKeyActiveChoicesInstProps);
        int input = -1;
        if (offered->HasConditionInstanceInput(input))
            ++awaitingInput;
    }
    // The callback fires at most once per update, and only when some offer waits for input.
    if (awaitingInput > 0)
        DlgCallbacks::cbChoicesAvailable(int(miUniqueID));
}

void DlgNodeInstanceChoices::AddChoiceToInstance(Ptr<DlgChoiceInstance> choice, const Symbol& key)
{
    DlgNode* node = GetNode();
    if (!choice || !node)
        return;
    // The store is reached through the choice's context, and the offer is filed under this node's
    // id.
    if (DlgChoiceInstanceArray* offered =
            GetNodeChoices(GetInstChoicesProps(Ptr<DlgContext>(choice.Get()), key), NodeKey(node->GetID())))
        offered->Push_Back(choice);
}

// --- cancel choices ----------------------------------------------------------------------------------------

DlgNodeInstanceCancelChoices::~DlgNodeInstanceCancelChoices() = default;

void DlgNodeInstanceCancelChoices::Accept(Ptr<DlgContextVisitor> visitor)
{
    if (visitor)
        visitor->VisitDlgNodeInstanceCancelChoices(Ptr<DlgNodeInstanceCancelChoices>(this));
}

int DlgNodeInstanceCancelChoices::Update()
{
    if (!BeginUpdate())
        return mState;
    if (FinishEvaluation())
        return mState;
    if (mState != eStateNotStarted)
        return mState;
    if (DlgNode* node = GetNode()) {
        IncrementIDExecutionCount(node->GetID());
        // Cancellation needs the node, and it clears the offers of every node in the instance, not
        // only this one's.
        DlgNodeInstanceChoices::ClearAllInstChoices(Ptr<DlgContext>(this));
    }
    mState = eStateFinished;
    return mState;
}
