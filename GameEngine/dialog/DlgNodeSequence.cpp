/*
 * Model of the sequence node: it registers its element set in the node base and makes runtime
 * instances for the node and its elements. It also turns an element's repeat setting into a count
 * of uses per pass. The meta descriptions name every value of the playback, lifetime, repeat and
 * position settings, which are stored as ints. The repeat names are paired with their values by
 * position in a table rather than one call per value.
 */
#include "dialog/DlgNodeSequence.h"

#include "dialog/runtime/DlgNodeInstanceSequence.h"
#include "meta/description/MetaClassDescription_Typed.h"

ZQ_DLG_CHILD_CLASS_DEFINE(DlgNodeSequence::Element, "Element", DlgConstants::eDlgChildClassID_SequenceElement,
                          DlgConstants::eDlgNodeClassID_Sequence, DlgConstants::strKeywordElement)
ZQ_DLG_NODE_CLASS_DEFINE(DlgNodeSequence, DlgNodeFactorySequence, "Sequence", DlgConstants::eDlgNodeClassID_Sequence,
                         0x62)

MetaClassDescription* DlgNodeSequence::DlgChildSetElement::GetChildDesc() const
{
    return MetaClassDescription_Typed<DlgNodeSequence::Element>::GetMetaClassDescription();
}

MetaClassDescription* DlgNodeSequence::DlgChildSetElement::GetMetaClassDescription() const
{
    return MetaClassDescription_Typed<DlgNodeSequence::DlgChildSetElement>::GetMetaClassDescription();
}

DlgNodeSequence::DlgNodeSequence() : DlgNode(DlgConstants::eCCUnspecified)
{
    RegisterChildSet(msChildKeyElems, &mElements);
}

DlgNodeSequence::DlgNodeSequence(const DlgNodeSequence& other)
    : DlgNode(other), mPlaybackMode(other.mPlaybackMode), mLifetimeMode(other.mLifetimeMode),
      mElements(other.mElements), mElemUseCriteria(other.mElemUseCriteria)
{
    // The set registered by other's constructor belongs to other, so this copy registers its own
    // mElements under the key.
    RegisterChildSet(msChildKeyElems, &mElements);
}

Ptr<DlgNodeInstance> DlgNodeSequence::CreateInstance(Ptr<DlgContext> context, const Handle<Dlg>& dlg)
{
    if (!context)
        return Ptr<DlgNodeInstance>();
    Ptr<DlgNodeInstance> instance(new DlgNodeInstanceSequence(context, dlg, WeakPtr<DlgNode>(this)));
    if (instance)
        instance->Init();
    return instance;
}

int DlgNodeSequence::GetOrderedChildSets(DCArray<Ptr<DlgChildSet>>& sets)
{
    sets.Push_Back(Ptr<DlgChildSet>(&mElements));
    // The total size of sets after the push, so a caller that passes a non-empty array gets more
    // than 1.
    return sets.mSize;
}

Ptr<DlgChildInstance> DlgNodeSequence::Element::CreateInstance(Ptr<DlgContext> context, const Handle<Dlg>& dlg,
                                                               WeakPtr<DlgNode> parent, const DlgObjID& childID)
{
    if (!context)
        return Ptr<DlgChildInstance>();
    // The raw pointer is kept to test the allocation and to call Init.
    auto* made = new DlgNodeInstanceSequence::ElemInstance(context, dlg, parent, childID);
    Ptr<DlgChildInstance> instance(made);
    if (made)
        made->Init();
    return instance;
}

int DlgNodeSequence::Element::UsesPerPass() const
{
    // eIndefinitely gives -1, which means no limit on uses in a pass.
    if (mRepeat == eIndefinitely)
        return -1;
    // The enum values sit one above their counts: eOne is 2 and gives 1 use, and eSix is 7 and
    // gives 6.
    if (mRepeat >= eOne && mRepeat <= eSix)
        return mRepeat - 1;
    // "eMaxPlusOne", and values no setting has: once a pass.
    return 1;
}

void DlgNodeSequence::Element::InternalGetMetaClassDescription(MetaClassDescription* pDesc)
{
    static MetaMemberDescription m[3];
    static MetaEnumValue sRepeats[8];
    static MetaEnumValue sPositions[3];
    // The table is indexed by value minus one, so its order has to match RepeatT.
    static const char* const kRepeatNames[] = {"eIndefinitely", "eOne",  "eTwo", "eThree",
                                               "eFour",         "eFive", "eSix", "eMaxPlusOne"};
    pDesc->mClassFlags |= kMetaClass_EditorHide;
    MetaAddBaseClass<Element, DlgChild>(pDesc, &m[0], "Baseclass_DlgChild");
    ZQ_META_MEMBER(pDesc, m[1], Element, mRepeat, kMetaMember_EnumInt);
    // i runs 0..7 and gives values 1..8: i = 0 pairs eIndefinitely with 1, and i = 7 pairs
    // eMaxPlusOne with 8.
    for (int i = 0; i < 8; ++i)
        m[1].AddEnumValue(&sRepeats[i], kRepeatNames[i], i + 1);
    // Only eMaxPlusOne is hidden; the seven other repeat values stay visible.
    sRepeats[7].mFlags |= kMetaMember_EditorHide;
    ZQ_META_MEMBER(pDesc, m[2], Element, mPlayPosition, kMetaMember_EnumInt);
    m[2].AddEnumValue(&sPositions[0], "eUnspecified", eUnspecified);
    m[2].AddEnumValue(&sPositions[1], "eFirst", eFirst);
    m[2].AddEnumValue(&sPositions[2], "eLast", eLast);
}

void DlgNodeSequence::DlgChildSetElement::InternalGetMetaClassDescription(MetaClassDescription* pDesc)
{
    static MetaMemberDescription m[1];
    MetaAddBaseClass<DlgChildSetElement, DlgChildSet>(pDesc, &m[0], "Baseclass_DlgChildSet");
}

void DlgNodeSequence::InternalGetMetaClassDescription(MetaClassDescription* pDesc)
{
    // Five slots: the base plus the four members described below, one index each.
    static MetaMemberDescription m[5];
    static MetaEnumValue sPlayback[2];
    static MetaEnumValue sLifetime[3];
    pDesc->mClassFlags |= kMetaClass_EditorHide;
    MetaAddBaseClass<DlgNodeSequence, DlgNode>(pDesc, &m[0], "Baseclass_DlgNode");
    ZQ_META_MEMBER(pDesc, m[1], DlgNodeSequence, mElements, kMetaMember_EditorHide);
    ZQ_META_MEMBER(pDesc, m[2], DlgNodeSequence, mPlaybackMode, kMetaMember_EnumInt);
    m[2].AddEnumValue(&sPlayback[0], "eSequential", eSequential);
    m[2].AddEnumValue(&sPlayback[1], "eShuffle", eShuffle);
    ZQ_META_MEMBER(pDesc, m[3], DlgNodeSequence, mLifetimeMode, kMetaMember_EnumInt);
    m[3].AddEnumValue(&sLifetime[0], "eLooping", eLooping);
    m[3].AddEnumValue(&sLifetime[1], "eSingleSequence", eSingleSequence);
    m[3].AddEnumValue(&sLifetime[2], "eSingleSequenceRepeatFinal", eSingleSequenceRepeatFinal);
    ZQ_META_MEMBER(pDesc, m[4], DlgNodeSequence, mElemUseCriteria, kMetaMember_EditorHide);
}
