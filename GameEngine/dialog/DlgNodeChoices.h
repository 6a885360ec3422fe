#pragma once
// The choices node's model: the things the player may say (each a child heading a chain, with the
// conditions that take it), and an optional pre-choice and post-choice child whose chains run before
// and after whichever choice is taken; and the cancel-choices node, which withdraws every offer of
// its running instance. The runtimes are runtime/DlgNodeInstanceChoices.h.

#include "dialog/DlgChild.h"
#include "dialog/DlgConditionSet.h"
#include "dialog/DlgNode.h"

class PropertySet;

// A choice: its chain, its visibility (whether it is offered) and its conditions (when it is taken).
class DlgChoice : public DlgChild, public DlgConditionSet {
    ZQ_DLG_CHILD_CLASS(DlgChoice)
public:
    Ptr<DlgChildInstance> CreateInstance(Ptr<DlgContext> context, const Handle<Dlg>& dlg, WeakPtr<DlgNode> parent,
                                         const DlgObjID& childID) override;
};

class DlgChoicesChildPre : public DlgChild {
    ZQ_DLG_CHILD_CLASS(DlgChoicesChildPre)
public:
    Ptr<DlgChildInstance> CreateInstance(Ptr<DlgContext> context, const Handle<Dlg>& dlg, WeakPtr<DlgNode> parent,
                                         const DlgObjID& childID) override;
};

class DlgChoicesChildPost : public DlgChild {
    ZQ_DLG_CHILD_CLASS(DlgChoicesChildPost)
public:
    Ptr<DlgChildInstance> CreateInstance(Ptr<DlgContext> context, const Handle<Dlg>& dlg, WeakPtr<DlgNode> parent,
                                         const DlgObjID& childID) override;
};

#define ZQ_DLG_CHOICES_CHILD_SET(SetClass)                                                                             \
    class SetClass : public DlgChildSet {                                                                              \
    public:                                                                                                            \
        MetaClassDescription* GetChildDesc() const override;                                                           \
        MetaClassDescription* GetMetaClassDescription() const override;                                                \
        void* GetMetaClassObjPointer() const override { return const_cast<SetClass*>(this); }                          \
        static void InternalGetMetaClassDescription(MetaClassDescription* pDesc);                                      \
    };
ZQ_DLG_CHOICES_CHILD_SET(DlgChildSetChoice)
ZQ_DLG_CHOICES_CHILD_SET(DlgChildSetChoicesChildPre)
ZQ_DLG_CHOICES_CHILD_SET(DlgChildSetChoicesChildPost)
#undef ZQ_DLG_CHOICES_CHILD_SET

class DlgNodeChoices : public DlgNode {
    ZQ_DLG_NODE_CLASS(DlgNodeChoices)
public:
    static constexpr Symbol msChildKeyChoices = Symbol::Constant("choices");
    static constexpr Symbol msChildKeyPreChoice = Symbol::Constant("pre-choices");
    static constexpr Symbol msChildKeyPostChoice = Symbol::Constant("post-choices");

    DlgNodeChoices();
    // The copy's three sets are its own.
    DlgNodeChoices(const DlgNodeChoices& other);
    ~DlgNodeChoices() override;

    Ptr<DlgNodeInstance> CreateInstance(Ptr<DlgContext> context, const Handle<Dlg>& dlg) override;
    // Pre-choices, choices, post-choices.
    int GetOrderedChildSets(DCArray<Ptr<DlgChildSet>>& sets) override;
    Ptr<DlgChildSet> GetPrimaryChildSet() override { return &mChoices; }

    // The first child of its set; null when the set is empty (later children are never used).
    DlgChild* GetPreChoice() const;
    DlgChild* GetPostChoice() const;

    // --- presentation ---
    // "module_dlg_choice_presentation.prop": the keys a choice's presentation keeps (all when it
    // defines none).
    static Handle<PropertySet> GetProjectPresentationProps();
    // The set the preference "Choice Presentation Properties" names, when it loads, becomes the
    // project set's only parent; otherwise nothing changes.
    static void HookUpPresentationPropsParent();
    static void OnProjectPresentationPropsChanged(const Handle<PropertySet>& props);

    DlgChildSetChoice mChoices;
    DlgChildSetChoicesChildPre mPreChoice;
    DlgChildSetChoicesChildPost mPostChoice;
};
ZQ_DLG_NODE_FACTORY(DlgNodeFactoryChoices);

class DlgNodeCancelChoices : public DlgNode {
    ZQ_DLG_NODE_CLASS(DlgNodeCancelChoices)
public:
    DlgNodeCancelChoices();
    DlgNodeCancelChoices(const DlgNodeCancelChoices& other) = default;

    Ptr<DlgNodeInstance> CreateInstance(Ptr<DlgContext> context, const Handle<Dlg>& dlg) override;

    int mCancelGroup = 1;  // stored and copied; every offer of the instance is withdrawn whatever it is
};
ZQ_DLG_NODE_FACTORY(DlgNodeFactoryCancelChoices);

ZQ_META_CLASS_NAME(DlgChoice);
ZQ_META_CLASS_NAME(DlgChoicesChildPre);
ZQ_META_CLASS_NAME(DlgChoicesChildPost);
ZQ_META_CLASS_NAME(DlgChildSetChoice);
ZQ_META_CLASS_NAME(DlgChildSetChoicesChildPre);
ZQ_META_CLASS_NAME(DlgChildSetChoicesChildPost);
ZQ_META_CLASS_NAME(DlgNodeChoices);
ZQ_META_CLASS_NAME(DlgNodeCancelChoices);
