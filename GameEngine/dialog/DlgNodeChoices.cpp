/*
 * Registers the choices node, its three kinds of child (choice, pre-choice, post-choice) and the
 * cancel-choices node with the dialog class macros, and builds each one's runtime instance and
 * meta description. A choices node keeps one child set per kind. Its constructors register the
 * three member sets under their symbol keys so the DlgNode base can find them, and
 * GetOrderedChildSets hands them out in run order. Choice children become DlgChoiceInstance
 * runtimes, while pre and post children become plain DlgChildInstance runtimes. The presentation
 * helpers make the preference-named set the parent of the project's choice presentation property
 * set.
 */
#include "dialog/DlgNodeChoices.h"

#include "dialog/DlgConstants.h"
#include "dialog/runtime/DlgNodeInstanceChoices.h"
#include "engine/GameEngine.h"
#include "meta/description/MetaClassDescription_Typed.h"
#include "meta/props/PropertySet.h"

// Each child class is tied to the choices node's class id and to its own keyword constant, while
// each node class gets its factory and display name.
ZQ_DLG_CHILD_CLASS_DEFINE(DlgChoice, "Choice", DlgConstants::eDlgChildClassID_Choice,
                          DlgConstants::eDlgNodeClassID_Choices, DlgConstants::strKeywordChoice)
ZQ_DLG_CHILD_CLASS_DEFINE(DlgChoicesChildPre, "Pre-Choice", DlgConstants::eDlgChildClassID_ChoicesChildPre,
                          DlgConstants::eDlgNodeClassID_Choices, DlgConstants::strKeywordPreChoice)
ZQ_DLG_CHILD_CLASS_DEFINE(DlgChoicesChildPost, "Post-Choice", DlgConstants::eDlgChildClassID_ChoicesChildPost,
                          DlgConstants::eDlgNodeClassID_Choices, DlgConstants::strKeywordPostChoice)
ZQ_DLG_NODE_CLASS_DEFINE(DlgNodeChoices, DlgNodeFactoryChoices, "Choices", DlgConstants::eDlgNodeClassID_Choices, 0x61)
ZQ_DLG_NODE_CLASS_DEFINE(DlgNodeCancelChoices, DlgNodeFactoryCancelChoices, "Cancel Choices",
                         DlgConstants::eDlgNodeClassID_CancelChoices, 0x01)

#define ZQ_DLG_CHOICES_CHILD_SET_DEFINE(SetClass, ChildClass)                                                          \
    MetaClassDescription* SetClass::GetChildDesc() const                                                               \
    {                                                                                                                  \
        return MetaClassDescription_Typed<ChildClass>::GetMetaClassDescription();                                      \
    }                                                                                                                  \
    MetaClassDescription* SetClass::GetMetaClassDescription() const                                                    \
    {                                                                                                                  \
        return MetaClassDescription_Typed<SetClass>::GetMetaClassDescription();                                        \
    }                                                                                                                  \
    void SetClass::InternalGetMetaClassDescription(MetaClassDescription* pDesc)                                        \
    {                                                                                                                  \
        static MetaMemberDescription m[1];                                                                             \
        MetaAddBaseClass<SetClass, DlgChildSet>(pDesc, &m[0], "Baseclass_DlgChildSet");                                \
    }
ZQ_DLG_CHOICES_CHILD_SET_DEFINE(DlgChildSetChoice, DlgChoice)
ZQ_DLG_CHOICES_CHILD_SET_DEFINE(DlgChildSetChoicesChildPre, DlgChoicesChildPre)
ZQ_DLG_CHOICES_CHILD_SET_DEFINE(DlgChildSetChoicesChildPost, DlgChoicesChildPost)
#undef ZQ_DLG_CHOICES_CHILD_SET_DEFINE

Ptr<DlgChildInstance> DlgChoice::CreateInstance(Ptr<DlgContext> context, const Handle<Dlg>& dlg,
                                                WeakPtr<DlgNode> parent, const DlgObjID& childID)
{
    // A null context yields an empty pointer and builds nothing, so callers must check the result.
    if (!context)
        return Ptr<DlgChildInstance>();
    // Unlike the pre and post children, the choice instance also receives the model child itself
    // (*this), not only the ids. Init is called once the Ptr owns the object.
    DlgChoiceInstance* made = new DlgChoiceInstance(context, dlg, parent, childID, *this);
    Ptr<DlgChildInstance> instance(made);
    if (made)
        made->Init();
    return instance;
}

namespace {

// Shared by the pre-choice and post-choice children. Both run as a plain DlgChildInstance with no
// reference to their model child, so neither needs a runtime subclass of its own.
Ptr<DlgChildInstance> MakePlainChildInstance(Ptr<DlgContext> context, const Handle<Dlg>& dlg, WeakPtr<DlgNode> parent,
                                             const DlgObjID& childID)
{
    if (!context)
        return Ptr<DlgChildInstance>();
    Ptr<DlgChildInstance> instance(new DlgChildInstance(context, dlg, parent, childID));
    if (instance)
        instance->Init();
    return instance;
}

}  // namespace

Ptr<DlgChildInstance> DlgChoicesChildPre::CreateInstance(Ptr<DlgContext> context, const Handle<Dlg>& dlg,
                                                         WeakPtr<DlgNode> parent, const DlgObjID& childID)
{
    return MakePlainChildInstance(context, dlg, parent, childID);
}

Ptr<DlgChildInstance> DlgChoicesChildPost::CreateInstance(Ptr<DlgContext> context, const Handle<Dlg>& dlg,
                                                          WeakPtr<DlgNode> parent, const DlgObjID& childID)
{
    return MakePlainChildInstance(context, dlg, parent, childID);
}

// Registration order here is choices, pre, post. This only fills the key registry; the order in
// which the sets run comes from GetOrderedChildSets.
DlgNodeChoices::DlgNodeChoices() : DlgNode(DlgConstants::eCCUnspecified)
{
    RegisterChildSet(msChildKeyChoices, &mChoices);
    RegisterChildSet(msChildKeyPreChoice, &mPreChoice);
    RegisterChildSet(msChildKeyPostChoice, &mPostChoice);
}

// The base copy may bring other's registry, which would name other's member sets. Clearing it and
// registering this node's own copied members keeps each key pointing at the copy's sets.
DlgNodeChoices::DlgNodeChoices(const DlgNodeChoices& other)
    : DlgNode(other), mChoices(other.mChoices), mPreChoice(other.mPreChoice), mPostChoice(other.mPostChoice)
{
    mChildSets.clear();
    RegisterChildSet(msChildKeyChoices, &mChoices);
    RegisterChildSet(msChildKeyPreChoice, &mPreChoice);
    RegisterChildSet(msChildKeyPostChoice, &mPostChoice);
}

// The sets are members: the registry lets go of them before they go.
DlgNodeChoices::~DlgNodeChoices() { mChildSets.clear(); }

// Same null-context rule as the children. The instance gets a weak pointer to this node, so it
// does not keep the model alive.
Ptr<DlgNodeInstance> DlgNodeChoices::CreateInstance(Ptr<DlgContext> context, const Handle<Dlg>& dlg)
{
    if (!context)
        return Ptr<DlgNodeInstance>();
    Ptr<DlgNodeInstance> instance(new DlgNodeInstanceChoices(context, dlg, WeakPtr<DlgNode>(this)));
    if (instance)
        instance->Init();
    return instance;
}

// Appends instead of replacing, so entries already in sets stay. The return is the array's total
// size, not the three added: an empty array gives 3, and one holding 2 entries gives 5.
int DlgNodeChoices::GetOrderedChildSets(DCArray<Ptr<DlgChildSet>>& sets)
{
    sets.Push_Back(Ptr<DlgChildSet>(&mPreChoice));
    sets.Push_Back(Ptr<DlgChildSet>(&mChoices));
    sets.Push_Back(Ptr<DlgChildSet>(&mPostChoice));
    return sets.mSize;
}

// Only index 0 is read, so a set holding several children still yields just its first.
DlgChild* DlgNodeChoices::GetPreChoice() const { return mPreChoice.GetChild(0).Get(); }

DlgChild* DlgNodeChoices::GetPostChoice() const { return mPostChoice.GetChild(0).Get(); }

// Builds a handle from the file name on each call. Whether the set is loaded shows only through
// ObjectPointer, which HookUpPresentationPropsParent checks.
Handle<PropertySet> DlgNodeChoices::GetProjectPresentationProps()
{
    return Handle<PropertySet>(String("module_dlg_choice_presentation.prop"));
}

void DlgNodeChoices::HookUpPresentationPropsParent()
{
    // Each check returns quietly: no preferences set, no such key, or a named set that is not
    // loaded all leave the project set's parents untouched.
    PropertySet* prefs = GameEngine::GetPreferencesSet();
    Handle<PropertySet>* named =
        prefs ? prefs->GetKeyValue<Handle<PropertySet>>(DlgConstants::strKeyChoicePresentationProps, true) : nullptr;
    if (!named || !named->ObjectPointer())
        return;
    Handle<PropertySet> project = GetProjectPresentationProps();
    PropertySet* projectSet = project.ObjectPointer();
    // An unloaded project set also ends the hook-up with nothing changed.
    if (!projectSet)
        return;
    // ClearParents before AddParent makes the named set the project set's only parent, so running
    // the hook-up again after a preference change replaces the parent instead of stacking a second
    // one.
    Handle<PropertySet> parent = *named;
    projectSet->ClearParents();
    projectSet->AddParent(parent, false);
}

// The changed set passed in is ignored; the hook-up always re-reads the preference and reopens the
// project handle.
void DlgNodeChoices::OnProjectPresentationPropsChanged(const Handle<PropertySet>&) { HookUpPresentationPropsParent(); }

void DlgChoice::InternalGetMetaClassDescription(MetaClassDescription* pDesc)
{
    // Two slots because the choice describes both bases, so its DlgConditionSet conditions are
    // part of its described data alongside the DlgChild part.
    static MetaMemberDescription m[2];
    pDesc->mClassFlags |= kMetaClass_EditorHide;
    MetaAddBaseClass<DlgChoice, DlgChild>(pDesc, &m[0], "Baseclass_DlgChild");
    MetaAddBaseClass<DlgChoice, DlgConditionSet>(pDesc, &m[1], "Baseclass_DlgConditionSet");
}

void DlgChoicesChildPre::InternalGetMetaClassDescription(MetaClassDescription* pDesc)
{
    static MetaMemberDescription m[1];
    pDesc->mClassFlags |= kMetaClass_EditorHide;
    MetaAddBaseClass<DlgChoicesChildPre, DlgChild>(pDesc, &m[0], "Baseclass_DlgChild");
}

void DlgChoicesChildPost::InternalGetMetaClassDescription(MetaClassDescription* pDesc)
{
    static MetaMemberDescription m[1];
    pDesc->mClassFlags |= kMetaClass_EditorHide;
    MetaAddBaseClass<DlgChoicesChildPost, DlgChild>(pDesc, &m[0], "Baseclass_DlgChild");
}

// The described order is base, choices, pre, post, which differs from the run order
// GetOrderedChildSets gives. Each set is also hidden per member in the editor.
void DlgNodeChoices::InternalGetMetaClassDescription(MetaClassDescription* pDesc)
{
    static MetaMemberDescription m[4];
    pDesc->mClassFlags |= kMetaClass_EditorHide;
    MetaAddBaseClass<DlgNodeChoices, DlgNode>(pDesc, &m[0], "Baseclass_DlgNode");
    ZQ_META_MEMBER(pDesc, m[1], DlgNodeChoices, mChoices, kMetaMember_EditorHide);
    ZQ_META_MEMBER(pDesc, m[2], DlgNodeChoices, mPreChoice, kMetaMember_EditorHide);
    ZQ_META_MEMBER(pDesc, m[3], DlgNodeChoices, mPostChoice, kMetaMember_EditorHide);
}

// No sets to register, and mCancelGroup keeps its default of 1.
DlgNodeCancelChoices::DlgNodeCancelChoices() : DlgNode(DlgConstants::eCCUnspecified) {}

Ptr<DlgNodeInstance> DlgNodeCancelChoices::CreateInstance(Ptr<DlgContext> context, const Handle<Dlg>& dlg)
{
    if (!context)
        return Ptr<DlgNodeInstance>();
    Ptr<DlgNodeInstance> instance(new DlgNodeInstanceCancelChoices(context, dlg, WeakPtr<DlgNode>(this)));
    if (instance)
        instance->Init();
    return instance;
}

// mCancelGroup is described with no member flags, unlike the choices node's sets, which are marked
// hidden.
void DlgNodeCancelChoices::InternalGetMetaClassDescription(MetaClassDescription* pDesc)
{
    static MetaMemberDescription m[2];
    pDesc->mClassFlags |= kMetaClass_EditorHide;
    MetaAddBaseClass<DlgNodeCancelChoices, DlgNode>(pDesc, &m[0], "Baseclass_DlgNode");
    ZQ_META_MEMBER(pDesc, m[1], DlgNodeCancelChoices, mCancelGroup, 0);
}
