/*
 * Implements the DlgNode base: resolving the chain type at initialisation, the registry of child
 * sets with its lookups, listing outgoing links, and the node's meta description. A node starts
 * with the chain type its subclass passes in, and Initialize narrows an unspecified type from the
 * class flags before it sets the property parents. The lookups walk mChildSets in key order, while
 * GetLinks follows the subclass's GetOrderedChildSets order. msNodeClasses holds pointers to the
 * node classes' static records.
 */
#include "dialog/DlgNode.h"

#include "core/containers/Set.h"
#include "dialog/DlgSystemSettings.h"
#include "dialog/runtime/DlgNodeInstance.h"
#include "meta/ops/MetaOperationDefaults.h"
#include "meta/props/PropertySet.h"

DCArray<Ptr<DlgNodeClassInfo>> DlgNode::msNodeClasses;

// Only the pointers are dropped; the records are statics and pointers to them count nothing, so
// nothing is deleted.
void DlgNode::Shutdown() { msNodeClasses.Clear(); }

// Both links start at the null id and require the node's own chain type.
DlgNode::DlgNode(DlgConstants::ChainContextTypeID type)
    : mPrev(DlgObjID::msNULL, type), mNext(DlgObjID::msNULL, type), mChainContextTypeID(type)
{
}

DlgNode::~DlgNode() = default;

void DlgNode::Initialize()
{
    const Flags& flags = GetClassFlags();
    // Only an unspecified type is narrowed, and only when the class has the action or data flag.
    // For example, flags 0x05 give eCCAction, 0x04 gives eCCData, and 0x02 leaves the type
    // unspecified.
    if (mChainContextTypeID == DlgConstants::eCCUnspecified &&
        flags.Test(DlgConstants::eClassFlagAction | DlgConstants::eClassFlagData)) {
        const int type = flags.Test(DlgConstants::eClassFlagAction) ? DlgConstants::eCCAction : DlgConstants::eCCData;
        mChainContextTypeID = type;
        // The links are updated as well, so that they keep requiring the same type as the node.
        mPrev.mRequiredCCType = type;
        mNext.mRequiredCCType = type;
    }
    UpdateSystemParents();
}

bool DlgNode::CollectLanguage(Set<Ptr<LanguageResProxy>>&) { return false; }

Ptr<DlgNodeInstance> DlgNode::CreateInstance(Ptr<DlgContext>, const Handle<Dlg>&) { return Ptr<DlgNodeInstance>(); }

void DlgNode::GetSystemParentMatches(DlgObjectProps::PropsTypeT type, Set<Handle<PropertySet>>& matches)
{
    // Without settings, or without a props map for the type, no matches are added.
    Handle<DlgSystemSettings> settings = DlgSystemSettings::GetSettings();
    DlgSystemSettings* object = settings.ObjectPointer();
    if (DlgObjectPropsMap* map = object ? object->GetPropsMap(type) : nullptr)
        map->GetMatches(Ptr<DlgNode>(this), matches);
}

int DlgNode::GetOrderedChildSets(DCArray<Ptr<DlgChildSet>>&) { return 0; }

Ptr<DlgChildSet> DlgNode::GetPrimaryChildSet() { return Ptr<DlgChildSet>(); }

MetaClassDescription* DlgNode::GetMetaClassDescription() const
{
    return MetaClassDescription_Typed<DlgNode>::GetMetaClassDescription();
}

// Replaces any set already registered under the same key.
void DlgNode::RegisterChildSet(const Symbol& key, Ptr<DlgChildSet> set) { mChildSets[key] = set; }

Ptr<DlgChildSet> DlgNode::FindChildSet(const Symbol& key) const
{
    const Ptr<DlgChildSet>* set = mChildSets.ValueAtKey(key);
    return set ? *set : Ptr<DlgChildSet>();
}

Ptr<DlgChild> DlgNode::FindChild(const Symbol& name) const
{
    for (const auto& [key, set] : mChildSets) {
        if (!set)
            continue;
        for (const Ptr<DlgChild>& child : set->mChildren) {
            if (child && child->mName == name)
                return child;
        }
    }
    return Ptr<DlgChild>();
}

bool DlgNode::FindChildren(Set<Ptr<DlgChild>>& children) const
{
    bool found = false;
    for (const auto& [key, set] : mChildSets) {
        if (!set)
            continue;
        for (const Ptr<DlgChild>& child : set->mChildren) {
            if (child) {
                children.insert(child);
                found = true;
            }
        }
    }
    return found;
}

Ptr<DlgChildSet> DlgNode::FindChildSetWithChild(const DlgObjID& id, Symbol& key, int* index) const
{
    // The outputs are reset first, so a failed search leaves the empty key and -1.
    key = Symbol::EmptySymbol;
    if (index)
        *index = -1;
    for (const auto& [setKey, set] : mChildSets) {
        int at = -1;
        if (set && set->FindChild(id, &at)) {
            key = setKey;
            if (index)
                *index = at;
            return set;
        }
    }
    return Ptr<DlgChildSet>();
}

int DlgNode::GetLinks(DCArray<DlgObjID>& links)
{
    // Appends to whatever the array holds and returns only the number added. For example, starting
    // with 2 entries, 3 child links plus a next node return 4.
    const int before = links.mSize;
    DCArray<Ptr<DlgChildSet>> sets;
    // The base adds no sets, so for it only mNext can be reported.
    GetOrderedChildSets(sets);
    for (const Ptr<DlgChildSet>& set : sets) {
        if (!set)
            continue;
        for (const Ptr<DlgChild>& child : set->mChildren) {
            if (child && !child->mLink.GetID().IsNull())
                links.Push_Back(child->mLink.GetID());
        }
    }
    if (!mNext.GetID().IsNull())
        links.Push_Back(mNext.GetID());
    return links.mSize - before;
}

const DlgObjID& DlgNode::GetPrevChainHeadID() const
{
    // Only the first node of a chain keeps the chain head in mPrev.
    return mFlags.Test(eFirstInChain) ? mPrev.GetID() : DlgObjID::msNULL;
}

void DlgNode::InternalGetMetaClassDescription(MetaClassDescription* pDesc)
{
    // mChildSets has no member description, so it is not stored; the node class registers its sets
    // itself.
    static MetaMemberDescription m[9];
    pDesc->mClassFlags |= kMetaClass_EditorHide;
    MetaAddBaseClass<DlgNode, DlgObjIDOwner>(pDesc, &m[0], "Baseclass_DlgObjIDOwner");
    MetaAddBaseClass<DlgNode, DlgVisibilityConditionsOwner>(pDesc, &m[1], "Baseclass_DlgVisibilityConditionsOwner");
    MetaAddBaseClass<DlgNode, DlgObjectPropsOwner>(pDesc, &m[2], "Baseclass_DlgObjectPropsOwner");
    MetaAddBaseClass<DlgNode, TaskOwner>(pDesc, &m[3], "Baseclass_TaskOwner");
    ZQ_META_MEMBER(pDesc, m[4], DlgNode, mPrev, 0);
    ZQ_META_MEMBER(pDesc, m[5], DlgNode, mNext, 0);
    ZQ_META_MEMBER(pDesc, m[6], DlgNode, mName, 0);
    ZQ_META_MEMBER(pDesc, m[7], DlgNode, mFlags, 0);
    ZQ_META_MEMBER(pDesc, m[8], DlgNode, mChainContextTypeID, 0);
}
