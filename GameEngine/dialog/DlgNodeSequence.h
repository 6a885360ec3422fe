#pragma once
// The sequence node's model: elements, each a child heading a chain, of which each execution of the
// node plays one, in stored or shuffled order, each element as many times in a row as its repeat
// setting says; elements can be pinned first or last in every pass. When a pass is used up the
// node starts a new one (looping), stops offering anything (single sequence), or never gets there
// because its last element repeats without limit. The runtime, which keeps the position in the
// context's state set, is runtime/DlgNodeInstanceSequence.h.
//
// Stored members after the node: the elements, the playback mode, the lifetime mode and a node
// filter (stored, never read when the node runs). An element stores its repeat setting and its
// play position after the child.

#include "dialog/DlgChild.h"
#include "dialog/DlgNode.h"
#include "dialog/DlgNodeCriteria.h"

class DlgNodeSequence : public DlgNode {
    ZQ_DLG_NODE_CLASS(DlgNodeSequence)
public:
    enum PlaybackModeT {
        eSequential = 1,
        eShuffle = 2,
    };
    enum LifetimeModeT {
        eLooping = 1,
        eSingleSequence = 2,
        eSingleSequenceRepeatFinal = 3,
    };

    class Element : public DlgChild {
        ZQ_DLG_CHILD_CLASS(Element)
    public:
        enum RepeatT {
            eIndefinitely = 1,
            eOne = 2,
            eTwo = 3,
            eThree = 4,
            eFour = 5,
            eFive = 6,
            eSix = 7,
            eMaxPlusOne = 8,  // not offered; an element with it plays once a pass
        };
        enum PlayPositionT {
            eUnspecified = 1,
            eFirst = 2,
            eLast = 3,
        };

        Ptr<DlgChildInstance> CreateInstance(Ptr<DlgContext> context, const Handle<Dlg>& dlg, WeakPtr<DlgNode> parent,
                                             const DlgObjID& childID) override;
        // The uses a pass gives the element: -1 without limit.
        int UsesPerPass() const;

        int mRepeat = eOne;
        int mPlayPosition = eUnspecified;
    };

    class DlgChildSetElement : public DlgChildSet {
    public:
        MetaClassDescription* GetChildDesc() const override;
        MetaClassDescription* GetMetaClassDescription() const override;
        void* GetMetaClassObjPointer() const override { return const_cast<DlgChildSetElement*>(this); }
        static void InternalGetMetaClassDescription(MetaClassDescription* pDesc);
    };

    // The key of the elements' set, the symbol of "elements".
    static constexpr Symbol msChildKeyElems = Symbol::Constant("elements");

    DlgNodeSequence();
    // Copies the node and the elements; the copy's set of elements is its own.
    DlgNodeSequence(const DlgNodeSequence& other);

    Ptr<DlgNodeInstance> CreateInstance(Ptr<DlgContext> context, const Handle<Dlg>& dlg) override;
    int GetOrderedChildSets(DCArray<Ptr<DlgChildSet>>& sets) override;
    Ptr<DlgChildSet> GetPrimaryChildSet() override { return &mElements; }

    int mPlaybackMode = eSequential;
    int mLifetimeMode = eSingleSequenceRepeatFinal;
    DlgChildSetElement mElements;
    DlgNodeCriteria mElemUseCriteria;
};
ZQ_DLG_NODE_FACTORY(DlgNodeFactorySequence);

ZQ_META_CLASS_NAME(DlgNodeSequence);
ZQ_META_CLASS_NAME_AS(DlgNodeSequence::Element, "DlgNodeSequence::Element");
ZQ_META_CLASS_NAME_AS(DlgNodeSequence::DlgChildSetElement, "DlgNodeSequence::DlgChildSetElement");
