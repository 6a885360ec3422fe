#pragma once
// DialogDialog: one conversation of a classic dialog resource, a named list of branches (by
// resource id). A conversation that is given no branch name enters the branch "start".
//
//   Ptr<DialogDialog> dialog = resource->GetDialog("Greeting");
//   Ptr<DialogBranch> start = dialog->GetStartBranch();

#include "dlg/DialogBase.h"

class DialogBranch;

class DialogDialog : public DialogBase {
public:
    static const String DefaultPropsName;  // "Default_Dialog_Dialog.prop"

    DialogDialog();
    ~DialogDialog() override;

    Handle<PropertySet> GetDefaultProperties() override { return GetDefaultProps(); }
    // Removes and deletes every branch, last first.
    void RemoveAll() override;
    void GetLangIDs(DArray<int>& ids, bool linesOnly, bool recurse) override;
    void GetLangIDCounts(DialogLangIDCounts& counts, bool linesOnly, bool recurse) override;
    String GetEditorName(bool) override { return mName; }
    void GenerateExchangeChores(Ptr<PropertySet> props, bool b, bool styles) override;
    void CalculateActorStyles(Map<String, StyleGuideRef>& inherited) override;
    bool EnsureHasUniqueIDs() override;
    // True, whether or not it moved, when the id is one of the dialog's branches.
    bool ShiftSubElem(int id, ShiftDir dir) override;
    int ToResourceID() override;
    void SetupChildren() const override;
    MetaClassDescription* GetMetaClassDescription() const override;
    void* GetMetaClassObjPointer() const override { return const_cast<DialogDialog*>(this); }

    // The first branch of that name, ignoring case; null when none.
    Ptr<DialogBranch> GetBranch(const String& name);
    Ptr<DialogBranch> GetStartBranch() { return GetBranch(String("start")); }
    // The branch at a position of mBranches; null outside the list or for an id naming nothing.
    Ptr<DialogBranch> GetBranchAt(int index);
    // The branch's position; -1 when it is not listed.
    int GetBranchIndex(Ptr<DialogBranch> branch);
    bool ShiftBranch(Ptr<DialogBranch> branch, ShiftDir dir);
    // Takes the id at `index` out of the list and removes that branch from the resource.
    void RemoveBranch(int index);
    bool HasElemWithID(int id) const;

    static void CreateDefaultProps();
    static Handle<PropertySet> GetDefaultProps();

    static void InternalGetMetaClassDescription(MetaClassDescription* pDesc);
    static MetaOpResult MetaOperation_CollectTyped(void*, const MetaClassDescription*, const MetaMemberDescription*,
                                                   void*);

    DArray<int> mBranches;
    String mName;
};

inline void PtrModifyRefCount(DialogDialog*, int) {}

ZQ_META_CLASS_NAME(DialogDialog);
