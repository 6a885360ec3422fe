#pragma once
// DialogBase: what every element of a classic dialog resource ("dlg") shares. The six element
// classes (DialogDialog, DialogBranch, DialogItem, DialogExchange, DialogLine, DialogText) live in
// the tables of their DialogResource under integer resource ids and name one another by those ids;
// besides, each has a unique id (mUID), by which scripts, callbacks and saved state name it.
//
// The base's share of an element's stream comes first: its eight members, then its visibility
// rule when flag bit 0 is set, then its style-guide references when mbHasStyleGuides says so. An
// empty rule is dropped before writing, so asking an element without a rule for one (GetRule) and
// leaving it empty changes nothing stored.
//
//   DialogBase* elem = resource->GetDialogBaseByUniqueID(uid);
//   if (elem && elem->TestDependentVisBranch()) ...
//   Handle<Chore> chore = elem->GetBackgroundChore(true);   // the parent's when it has none
//
// The resource's tables own the elements; an element owns its rule and its style-guide array.
// Pointers to elements and to the resource count nothing. Main thread only.

#include "core/Flags.h"
#include "core/containers/ContainersFwd.h"
#include "core/containers/DArray.h"
#include "core/containers/HashMap.h"
#include "core/memory/Ptr.h"
#include "core/text/String.h"
#include "meta/description/MetaClassNames.h"
#include "meta/ops/MetaOperation.h"
#include "resources/cache/Handle.h"

class Chore;
class DialogResource;
class PropertySet;
class Rule;
class StyleGuideRef;

// The resource and its elements belong to their owners; pointers count nothing.
inline void PtrModifyRefCount(DialogResource*, int) {}

// Occurrences of each language id, for GetLangIDCounts.
typedef HashMap<int, int> DialogLangIDCounts;

class DialogBase {
public:
    // Any value other than eShiftDown moves up.
    enum ShiftDir : int { eShiftDown = 0, eShiftUp = 1 };  // callers may hand any number
    // mFlags: the element has a visibility rule.
    enum { eHasRule = 0x1 };
    // The classic dialogs' console category.
    static constexpr const char* kConsoleCategory = "Dialog System";

    explicit DialogBase(Ptr<DialogResource> resource);
    DialogBase(const DialogBase&) = delete;
    DialogBase& operator=(const DialogBase&) = delete;
    virtual ~DialogBase();

    // The class's cached default set, the parent of an element instance's state set.
    virtual Handle<PropertySet> GetDefaultProperties() = 0;
    // Containers remove and delete their children through the resource.
    virtual void RemoveAll() {}
    // Lines and texts add their language ids; containers recurse when `recurse` is set.
    virtual void GetLangIDs(DArray<int>& /*ids*/, bool /*linesOnly*/, bool /*recurse*/) {}
    virtual void GetLangIDCounts(DialogLangIDCounts& /*counts*/, bool /*linesOnly*/, bool /*recurse*/) {}
    virtual String GetEditorName(bool /*refresh*/) { return String(); }
    // With `styles`, the resource's actor styles are computed again.
    virtual void GenerateExchangeChores(Ptr<PropertySet> props, bool b, bool styles);
    virtual void CalculateActorStyles(Map<String, StyleGuideRef>& /*inherited*/) {}
    virtual bool IsInstanceVisible() { return false; }
    // The element and, for containers, every child has a unique id.
    virtual bool EnsureHasUniqueIDs() { return mUID != 0u; }
    // Moves the element one place in its parent's list, or in the resource's list of its kind.
    virtual bool ShiftSelf(ShiftDir dir);
    virtual bool ShiftSubElem(int /*resourceID*/, ShiftDir) { return true; }
    // The element's key in its table; 0 when the table does not hold it.
    virtual int ToResourceID() = 0;
    // Gives the children their parent's unique id, recursively.
    virtual void SetupChildren() const {}
    virtual MetaClassDescription* GetMetaClassDescription() const;
    virtual void* GetMetaClassObjPointer() const { return const_cast<DialogBase*>(this); }

    // The rule, made on first use (an empty one, bound to the game logic, flag bit 0 set).
    Rule* GetRule();
    // Deletes the rule and clears flag bit 0.
    void ClearRule();
    // The rule is named "<resource>:<editor name>", or nothing while it is empty.
    void SetRuleName();
    // Whether the branch named by mDependentVisBranch (the first of that name, ignoring case)
    // offers a visible item that is not a fallback item; true when none is named. A test that comes
    // back to an element still being tested answers false, with a line.
    bool TestDependentVisBranch() const;
    // The element's background chore when it can be had; else, with `useParent`, its parent's own.
    Handle<Chore> GetBackgroundChore(bool useParent);
    // The cache record under the resource's name; empty when the cache has none.
    Handle<DialogResource> GetResHandle() const;
    // Takes the other element's resource (when this one has none), kind, rule, background chore
    // and dependent branch.
    void CopyOtherElem(const DialogBase& other);
    // The element's own style guides merged over `inherited` into `out`, by lower-case actor: its
    // own win, and two of its own for one actor keep the first, with a warning.
    void UpdateActorStyleOverrides(Map<String, StyleGuideRef>& inherited, Map<String, StyleGuideRef>& out);
    // The actor a style-guide reference is for: its guide's name without extension, lower case.
    static String ActorKey(StyleGuideRef& ref);

    static void InternalGetMetaClassDescription(MetaClassDescription* pDesc);
    static MetaOpResult MetaOperation_Serialize(void*, const MetaClassDescription*, const MetaMemberDescription*,
                                                void*);
    // Adding an element to a panel answers done and does nothing.
    static MetaOpResult MetaOperation_AddToPanel(void*, const MetaClassDescription*, const MetaMemberDescription*,
                                                 void*)
    {
        return eMetaOp_Succeed;
    }

    int mDialogElemType = 0;
    Rule* mpRule = nullptr;
    String mDependentVisBranch;
    DCArray<StyleGuideRef>* mpStyleGuides = nullptr;
    bool mbHasStyleGuides = false;
    ZqULong mUID = 0u;
    ZqULong mParentUID = 0u;
    Ptr<DialogResource> mpResource;
    String mDescriptiveName;
    Flags mFlags;
    ZqULong mTaskID = 0u;
    Handle<Chore> mhBackgroundChore;

protected:
    // Does nothing; the element classes call it when constructed.
    void Initialize() {}

    // The child of a container with this resource id, or null (a missing id is skipped).
    template <class T>
    T* Child(int id) const;

    // An element class's default set: `set` (made by the caller) is cached under `name` and
    // locked; a set cached under that name already stays, and `set` is deleted.
    static void CacheDefaultProps(const String& name, PropertySet* set);
    // The set cached under `name`; empty when there is none.
    static Handle<PropertySet> FindDefaultProps(const String& name);

private:
    // Set while this element's dependent branch is being tested.
    mutable bool mbTestingDependentVisBranch = false;
};

ZQ_META_CLASS_NAME(DialogBase);
