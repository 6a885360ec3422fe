/*
 * Runs the sequence node. It orders its element instances with the first-placed ones first, then
 * the rest in stored or shuffled order, then the last-placed ones. It keeps an index to the
 * current element and resolves to the link of the current usable element, which OrganizerUpdate
 * then runs nested. The index, the cycle count, the finished flag, the last shuffled id and each
 * element's remaining uses live in the instance property set under keys registered on the node.
 * InitElems reads them back when present, and they are written after changes. Resolutions in the
 * run and counting modes consume a use; evaluations only move the index onto a usable element.
 */
#include "dialog/runtime/DlgNodeInstanceSequence.h"

#include "core/debug/ConsoleBase.h"
#include "core/math/Random.h"
#include "dialog/runtime/DlgContextVisitor.h"
#include "dialog/runtime/DlgInstance.h"
#include "meta/description/MetaClassDescription_Typed.h"
#include "meta/ops/ContainerMetaOps.h"
#include "meta/props/PropertySet.h"

namespace {

// These are the names registered for the node's state keys in InitPropKeys.
const char* const kPropKeyNumCompleteCycles = "complete cycles";
const char* const kPropKeyCurElemIndex = "cur elem index";
const char* const kPropKeyFinished = "finished";
const char* const kPropKeyFinalShuffle = "final shuffle";
const char* const kPropKeyElemData = "elem data";
const char* const kPropKeyElemUses = "elem uses in cycle";

using ElemData = DlgNodeInstanceSequence::ElemInstanceData;
using SequenceElemInstance = DlgNodeInstanceSequence::ElemInstance;

template <class T>
void ReadSequenceKey(PropertySet& state, const Symbol& key, T& field)
{
    // A missing key or a value of another type leaves the field as it was.
    if (const T* value = state.GetKeyValue<T>(key, true))
        field = *value;
}

}  // namespace

// --- element instances ---------------------------------------------------------------------------

SequenceElemInstance::ElemInstance(Ptr<DlgContext> context, const Handle<Dlg>& dlg, WeakPtr<DlgNode> node,
                                   const DlgObjID& elemID)
    : DlgChildInstance(context, dlg, node, elemID)
{
    mData.mElemID = elemID;
    Ptr<DlgNodeSequence::Element> element = GetElemPtr();
    // Uses come from the element's UsesPerPass. A vanished element gets 1.
    mData.miCurNumUsesRemaining = element ? element->UsesPerPass() : 1;
}

// The restoring constructor takes the saved data, remaining uses included, without consulting the
// element.
SequenceElemInstance::ElemInstance(Ptr<DlgContext> context, const Handle<Dlg>& dlg, WeakPtr<DlgNode> node,
                                   const DlgObjID& elemID, const ElemInstanceData& data)
    : DlgChildInstance(context, dlg, node, elemID), mData(data)
{
}

SequenceElemInstance::~ElemInstance() = default;

Ptr<DlgNodeSequence::Element> SequenceElemInstance::GetElemPtr() const
{
    return Ptr<DlgNodeSequence::Element>(dynamic_cast<DlgNodeSequence::Element*>(GetChild()));
}

bool SequenceElemInstance::CanBeUsed()
{
    Ptr<DlgNodeSequence::Element> element = GetElemPtr();
    if (!element || !IsVisible(*element, Ptr<DlgContext>(this)))
        return false;
    // miCurNumUsesRemaining is a positive count of uses left, -1 for unlimited, or 0 when used up.
    return mData.miCurNumUsesRemaining > 0 || mData.miCurNumUsesRemaining == -1;
}

// Examples: 3 becomes 2 and stays usable; 1 becomes 0 and is not usable; -1 stays -1 and usable. A
// value of 0, below -1, or a vanished element refuses the use and returns false.
bool SequenceElemInstance::Use(bool& stillUsable)
{
    stillUsable = false;
    int& uses = mData.miCurNumUsesRemaining;
    if (!GetElemPtr() || uses == 0 || uses < -1)
        return false;
    if (uses > 1) {
        --uses;
        stillUsable = true;
    } else if (uses == 1) {
        uses = 0;
    } else {
        stillUsable = true;
    }
    return true;
}

// --- the node instance -----------------------------------------------------------------------------

DlgNodeInstanceSequence::~DlgNodeInstanceSequence() = default;

void DlgNodeInstanceSequence::Accept(Ptr<DlgContextVisitor> visitor)
{
    if (visitor)
        visitor->VisitDlgNodeInstanceSequence(Ptr<DlgNodeInstanceSequence>(this));
}

void DlgNodeInstanceSequence::Init()
{
    DlgNodeInstance::Init();
    mState = eStateNotStarted;
    // The runtime fields start from defaults here. ReadState overwrites them when saved state
    // exists.
    miCurElemIndex = 0;
    mbFinished = false;
    miNumCompleteCycles = 0;
    miElemUsesInCycle = 0;
    mLastShuffledElemID = DlgObjID::msNULL;
    InitPropKeys();
    InitElems();
}

void DlgNodeInstanceSequence::InitPropKeys()
{
    DlgNode* node = GetNode();
    if (!node)
        return;
    const DlgObjID id = node->GetID();
    // The keys are registered on the node by its id, so GetPropKey finds them in StateExists,
    // WriteState and ReadState. This must come before InitElems.
    node->AddPropKey(id, DlgStatePropKeyOwner::eKeyCompleteCycles, String(kPropKeyNumCompleteCycles));
    node->AddPropKey(id, DlgStatePropKeyOwner::eKeyCurElemIndex, String(kPropKeyCurElemIndex));
    node->AddPropKey(id, DlgStatePropKeyOwner::eKeyFinished, String(kPropKeyFinished));
    node->AddPropKey(id, DlgStatePropKeyOwner::eKeyFinalShuffle, String(kPropKeyFinalShuffle));
    node->AddPropKey(id, DlgStatePropKeyOwner::eKeyElemData, String(kPropKeyElemData));
    node->AddPropKey(id, DlgStatePropKeyOwner::eKeyElemUsesInCycle, String(kPropKeyElemUses));
}

void DlgNodeInstanceSequence::InitElems()
{
    // Whether saved state exists is judged by the complete-cycles key alone.
    if (StateExists())
        ReadState();
    else
        Reset();
    // Only moves the current element onto a usable one.
    DlgObjID unused;
    // Evaluate mode with visit and execute off consumes no use.
    ResolveToNode(eModeEvaluate, unused, false, false, nullptr);
    // After the first Init, saved state always exists for later Inits to read.
    WriteState();
}

Ptr<SequenceElemInstance> DlgNodeInstanceSequence::MakeElemInstance(const DlgObjID& elemID, const ElemData* saved)
{
    DlgNode* node = GetNode();
    if (!node)
        return Ptr<ElemInstance>();
    ElemInstance* made =
        saved ? new ElemInstance(Ptr<DlgContext>(this), Handle<Dlg>(), WeakPtr<DlgNode>(node), elemID, *saved)
              : new ElemInstance(Ptr<DlgContext>(this), Handle<Dlg>(), WeakPtr<DlgNode>(node), elemID);
    Ptr<ElemInstance> instance(made);
    if (made)
        made->Init();
    return instance;
}

Ptr<DlgChildInstance> DlgNodeInstanceSequence::CreateChildInstance(const DlgObjID& childID)
{
    return Ptr<DlgChildInstance>(MakeElemInstance(childID, nullptr).Get());
}

void DlgNodeInstanceSequence::CreateElementInstances()
{
    Ptr<DlgNodeSequence> node = GetDlgNodeAs<DlgNodeSequence>();
    if (!node)
        return;
    // The elements are sorted into three buckets by play position. Only the middle bucket is
    // shuffled.
    DCArray<Ptr<ElemInstance>> first;
    DCArray<Ptr<ElemInstance>> rest;
    DCArray<Ptr<ElemInstance>> last;
    for (int i = 0; i < node->mElements.mChildren.mSize; ++i) {
        DlgNodeSequence::Element* element = node->mElements.GetChild<DlgNodeSequence::Element>(i);
        Ptr<ElemInstance> instance = element ? MakeElemInstance(element->GetID(), nullptr) : Ptr<ElemInstance>();
        if (!instance)
            continue;
        if (element->mPlayPosition == DlgNodeSequence::Element::eFirst)
            first.Push_Back(instance);
        else if (element->mPlayPosition == DlgNodeSequence::Element::eLast)
            last.Push_Back(instance);
        else
            rest.Push_Back(instance);
    }
    mElemInstances = first;
    if (node->mPlaybackMode == DlgNodeSequence::eSequential) {
        for (const Ptr<ElemInstance>& instance : rest)
            mElemInstances.Push_Back(instance);
    } else if (node->mPlaybackMode == DlgNodeSequence::eShuffle) {
        const int n = rest.mSize;
        // The first shuffled draw avoids the element that ended the previous shuffle, so the seam
        // between cycles does not repeat an element. This needs at least two elements to choose
        // from.
        bool avoid = n >= 2 && !mLastShuffledElemID.IsNull();
        if (avoid) {
            // Elements of one id (a damaged graph) could leave nothing else to draw.
            int others = 0;
            for (const Ptr<ElemInstance>& instance : rest)
                others += instance->mData.mElemID == mLastShuffledElemID ? 0 : 1;
            avoid = others > 0;
        }
        while (rest.mSize > 0) {
            const int m = rest.mSize;
            const float r = Random::Unit();
            int index = int(float(m) * r);
            // The clamp keeps r = 1 from giving index m. For example, with m = 3 and r = 0.99 the
            // index is 2.
            if (index > m - 1)
                index = m - 1;
            // A rejected draw retries without removing anything. It only happens while avoid holds
            // and another id exists, so a later draw succeeds.
            if (avoid && rest[index]->mData.mElemID == mLastShuffledElemID)
                continue;
            mElemInstances.Push_Back(rest[index]);
            rest.RemoveElement(index);
            avoid = false;
        }
        // Last-placed elements are not yet appended, so this records the last shuffled element
        // only.
        if (n > 0)
            mLastShuffledElemID = mElemInstances[mElemInstances.mSize - 1]->mData.mElemID;
    }
    for (const Ptr<ElemInstance>& instance : last)
        mElemInstances.Push_Back(instance);
    if (node->mLifetimeMode == DlgNodeSequence::eSingleSequenceRepeatFinal && mElemInstances.mSize > 0)
        mElemInstances[mElemInstances.mSize - 1]->mData.miCurNumUsesRemaining = -1;
    miCurElemIndex = 0;
}

void DlgNodeInstanceSequence::Reset()
{
    mElemInstances.Clear();
    CreateElementInstances();
    // Rebuilding starts a new cycle with no uses, and the new order is saved at once.
    miElemUsesInCycle = 0;
    WriteState();
}

Ptr<SequenceElemInstance> DlgNodeInstanceSequence::GetCurrentElemInstance() const
{
    // A finished sequence or an out-of-range index has no current element.
    if (mbFinished || miCurElemIndex < 0 || miCurElemIndex >= mElemInstances.mSize)
        return Ptr<ElemInstance>();
    return mElemInstances[miCurElemIndex];
}

bool DlgNodeInstanceSequence::IsCurrentElemUsable()
{
    Ptr<ElemInstance> current = GetCurrentElemInstance();
    return current && current->CanBeUsed();
}

bool DlgNodeInstanceSequence::UseCurrentElem(bool execute)
{
    Ptr<ElemInstance> current = GetCurrentElemInstance();
    if (!current)
        return false;
    bool stillUsable = false;
    const bool used = current->Use(stillUsable);
    if (used) {
        // OnExecute runs only on the use that exhausts the element. An element with 3 uses is
        // executed on its third use, and an unlimited one never is.
        if (!stillUsable && execute) {
            if (DlgChild* element = current->GetChild())
                current->OnExecute(*element, Ptr<DlgContext>(current.Get()));
        }
        // AdvanceCurrentElem counts a completed cycle only if this count is positive.
        ++miElemUsesInCycle;
    }
    return used;
}

bool DlgNodeInstanceSequence::AdvanceCurrentElem()
{
    Ptr<DlgNodeSequence> node = GetDlgNodeAs<DlgNodeSequence>();
    if (!node || node->mElements.mChildren.mSize == 0)
        return false;
    if (!GetCurrentElemInstance()) {
        ConsoleBase::Log(0) << "Warning, DlgNodeInstanceSequence::AdvanceCurrentElem called when the current element "
                               "instance is invalid.  Resetting...\n";
        // After the warning and reset, index 0 is kept if its element is usable. Otherwise the
        // scan continues from index 1.
        Reset();
        Ptr<ElemInstance> current = GetCurrentElemInstance();
        if (!current)
            return false;
        if (current->CanBeUsed())
            return true;
    }
    ++miCurElemIndex;
    // The loop runs at most two passes. The first scans the rest of the current cycle; the second
    // scans a fresh cycle after one Reset. If both passes find nothing, a second Reset happens and
    // false is returned.
    for (int resets = 0; resets <= 1;) {
        while (miCurElemIndex >= 0 && miCurElemIndex < mElemInstances.mSize) {
            if (mElemInstances[miCurElemIndex]->CanBeUsed())
                return true;
            ++miCurElemIndex;
        }
        // A cycle in which nothing was used, such as the fresh one after a Reset, adds nothing to
        // the count.
        if (miElemUsesInCycle > 0)
            ++miNumCompleteCycles;
        // A visibility script may have unloaded the graph.
        node = GetDlgNodeAs<DlgNodeSequence>();
        if (!node)
            return false;
        if (node->mLifetimeMode == DlgNodeSequence::eSingleSequence) {
            // Once finished, ResolveToNode returns null and IsVisible is false from then on.
            mbFinished = true;
            miCurElemIndex = 0;
            return false;
        }
        Reset();
        ++resets;
    }
    return false;
}

DlgObjID DlgNodeInstanceSequence::ResolveToNode(DlgContext::Mode mode, DlgObjID& childID, bool visit, bool execute,
                                                Handle<Dlg>* dlg)
{
    childID = DlgObjID::msNULL;
    if (mbFinished)
        return DlgObjID::msNULL;
    if (dlg)
        *dlg = mhDlg;
    bool usable = IsCurrentElemUsable();
    if (!usable) {
        usable = AdvanceCurrentElem();
        // The index may have moved, so it is saved even in evaluate mode.
        WriteState();
    }
    DlgObjID result = DlgObjID::msNULL;
    if (usable) {
        Ptr<ElemInstance> current = GetCurrentElemInstance();
        Ptr<DlgNodeSequence::Element> element = current ? current->GetElemPtr() : Ptr<DlgNodeSequence::Element>();
        if (element) {
            if (visit)
                current->VisitSelf();
            childID = element->GetID();
            // childID names the element, and the result names the node its link leads to.
            result = element->mLink.GetID();
        }
    }
    // Only these modes consume a use. An exhausted element is passed at once, so the next resolve
    // sees the next one. For example, an element with 1 use drops to 0 and the index moves on.
    if (mode == eModeRun || mode == eModeEvaluateCounting) {
        if (usable) {
            UseCurrentElem(execute);
            if (!IsCurrentElemUsable())
                AdvanceCurrentElem();
        }
        WriteState();
    }
    return result;
}

int DlgNodeInstanceSequence::Update()
{
    VisitSelfOnceIfVisible();
    ProcessStopRequest();
    if (mState == eStateStopped)
        return mState;
    // Counting, resolving and running the nested chain are all done in OrganizerUpdate.
    return OrganizerUpdate(Ptr<DlgNodeInstance>(this));
}

bool DlgNodeInstanceSequence::IsVisible(DlgStatePropKeyOwner& keyOwner, Ptr<DlgContext> context)
{
    // A finished sequence is invisible whatever its conditions say.
    return DlgNodeInstance::IsVisible(keyOwner, context) && !mbFinished;
}

Ptr<DlgNodeInstance> DlgNodeInstanceSequence::GetSimpleInstance()
{
    Ptr<DlgInstance> nested = mExecutor.GetSingleActiveInstance();
    Ptr<DlgNodeInstance> current = nested ? nested->mpCurNodeInstance : Ptr<DlgNodeInstance>();
    // This descends through the nested chain's current node to its simple instance.
    return current ? current->GetSimpleInstance() : Ptr<DlgNodeInstance>();
}

void DlgNodeInstanceSequence::OnForceStop()
{
    mExecutor.StopAllDlgs();
    StopActivity();
}

Ptr<DlgInstance> DlgNodeInstanceSequence::GetOwnedDlgInstance() { return mExecutor.GetSingleActiveInstance(); }

bool DlgNodeInstanceSequence::GetNextChildID(DlgObjID& childID)
{
    // This is an evaluation, so no use is consumed and nothing is visited or executed.
    return !ResolveToNode(eModeEvaluate, childID, false, false, nullptr).IsNull();
}

// --- state ---------------------------------------------------------------------------------------

bool DlgNodeInstanceSequence::StateExists()
{
    DlgNode* node = GetNode();
    PropertySet* state = mpInstanceProps.Get();
    return node && state && state->ExistKey(node->GetPropKey(DlgStatePropKeyOwner::eKeyCompleteCycles), true);
}

void DlgNodeInstanceSequence::WriteState()
{
    DlgNode* node = GetNode();
    PropertySet* state = mpInstanceProps.Get();
    if (!node || !state)
        return;
    state->SetKeyValue(node->GetPropKey(DlgStatePropKeyOwner::eKeyCompleteCycles), miNumCompleteCycles);
    state->SetKeyValue(node->GetPropKey(DlgStatePropKeyOwner::eKeyCurElemIndex), miCurElemIndex);
    state->SetKeyValue(node->GetPropKey(DlgStatePropKeyOwner::eKeyFinished), mbFinished);
    state->SetKeyValue(node->GetPropKey(DlgStatePropKeyOwner::eKeyFinalShuffle), mLastShuffledElemID);
    state->SetKeyValue(node->GetPropKey(DlgStatePropKeyOwner::eKeyElemUsesInCycle), miElemUsesInCycle);
    DCArray<ElemData> data;
    for (const Ptr<ElemInstance>& instance : mElemInstances)
        data.Push_Back(instance->mData);
    // Saving each element's data in list order lets ReadState rebuild the same order, including a
    // shuffle.
    state->SetKeyValue(node->GetPropKey(DlgStatePropKeyOwner::eKeyElemData), data);
}

void DlgNodeInstanceSequence::ReadState()
{
    DlgNode* node = GetNode();
    PropertySet* state = mpInstanceProps.Get();
    if (!node || !state)
        return;
    ReadSequenceKey(*state, node->GetPropKey(DlgStatePropKeyOwner::eKeyCompleteCycles), miNumCompleteCycles);
    ReadSequenceKey(*state, node->GetPropKey(DlgStatePropKeyOwner::eKeyCurElemIndex), miCurElemIndex);
    ReadSequenceKey(*state, node->GetPropKey(DlgStatePropKeyOwner::eKeyFinished), mbFinished);
    ReadSequenceKey(*state, node->GetPropKey(DlgStatePropKeyOwner::eKeyFinalShuffle), mLastShuffledElemID);
    ReadSequenceKey(*state, node->GetPropKey(DlgStatePropKeyOwner::eKeyElemUsesInCycle), miElemUsesInCycle);
    // With no saved element data the list stays empty.
    mElemInstances.Clear();
    const DCArray<ElemData>* saved =
        state->GetKeyValue<DCArray<ElemData>>(node->GetPropKey(DlgStatePropKeyOwner::eKeyElemData), true);
    if (!saved)
        return;
    // A copy: making the instances may run scripts that change the set.
    const DCArray<ElemData> entries = *saved;
    for (const ElemData& entry : entries) {
        Ptr<ElemInstance> instance = MakeElemInstance(entry.mElemID, &entry);
        if (instance)
            mElemInstances.Push_Back(instance);
    }
    // Saved data that no longer matches the graph is discarded and rebuilt.
    if (UsesLeftMismatched() || !SanityCheck())
        Reset();
}

bool DlgNodeInstanceSequence::SanityCheck()
{
    Ptr<DlgNodeSequence> node = GetDlgNodeAs<DlgNodeSequence>();
    // With no node there is nothing to compare against, so the check passes.
    if (!node)
        return true;
    // The count must match the node's elements, and each saved id must still be found among them.
    if (mElemInstances.mSize != node->mElements.mChildren.mSize)
        return false;
    for (const Ptr<ElemInstance>& instance : mElemInstances) {
        if (!node->mElements.FindChild(instance->mData.mElemID))
            return false;
    }
    return true;
}

bool DlgNodeInstanceSequence::UsesLeftMismatched()
{
    Ptr<DlgNodeSequence> node = GetDlgNodeAs<DlgNodeSequence>();
    for (int i = 0; i < mElemInstances.mSize; ++i) {
        Ptr<DlgNodeSequence::Element> element = mElemInstances[i]->GetElemPtr();
        // A missing node or a vanished element counts as a mismatch.
        if (!node || !element)
            return true;
        const bool repeatsFinal =
            i == mElemInstances.mSize - 1 && node->mLifetimeMode == DlgNodeSequence::eSingleSequenceRepeatFinal;
        // A value of -1 is valid only for an element that repeats indefinitely, or for the final
        // slot under repeat-final.
        if (mElemInstances[i]->mData.miCurNumUsesRemaining == -1 &&
            element->mRepeat != DlgNodeSequence::Element::eIndefinitely && !repeatsFinal)
            return true;
    }
    return false;
}

void DlgNodeInstanceSequence::ElemInstanceData::InternalGetMetaClassDescription(MetaClassDescription* pDesc)
{
    // Both fields are described, so the saved element data keeps the id and the remaining uses.
    static MetaMemberDescription m[2];
    ZQ_META_MEMBER(pDesc, m[0], ElemInstanceData, mElemID, 0);
    ZQ_META_MEMBER(pDesc, m[1], ElemInstanceData, miCurNumUsesRemaining, 0);
}
