#pragma once
// DialogBranch: one stop of a classic conversation. It lists by resource id the items offered as
// choices (mItems), the enter items (one plays on arrival) and the exit items (one plays on
// leaving), and carries the scripts run on arrival and departure and whether its background chore
// outlives a jump away. Older files stored a single enter and a single exit item (mEnterItemID,
// mExitItemID); reading moves them into the lists, so both are 0 in every branch read.
//
// The lists name items of the branch's own resource and own nothing: the resource's item table
// does. Children are visited in the order the operation says; an id naming no item is skipped.

#include "dlg/DialogBase.h"

class DialogItem;

class DialogBranch : public DialogBase {
public:
    static const String DefaultPropsName;  // "Default_Dialog_Branch.prop"
    static const String msEnterItemText;   // "Enter"
    static const String msExitItemText;    // "Exit"

    DialogBranch();
    ~DialogBranch() override;

    Handle<PropertySet> GetDefaultProperties() override { return GetDefaultProps(); }
    // Removes and deletes every item of the three lists, each list from its last entry.
    void RemoveAll() override;
    // Enter, exit, then offered items.
    void GetLangIDs(DArray<int>& ids, bool linesOnly, bool recurse) override;
    void GetLangIDCounts(DialogLangIDCounts& counts, bool linesOnly, bool recurse) override;
    String GetEditorName(bool) override { return mName; }
    void GenerateExchangeChores(Ptr<PropertySet> props, bool b, bool styles) override;
    void CalculateActorStyles(Map<String, StyleGuideRef>& inherited) override;
    bool EnsureHasUniqueIDs() override;
    // True, whether or not it moved, when the id stands in one of the lists.
    bool ShiftSubElem(int id, ShiftDir dir) override;
    int ToResourceID() override;
    // Offered, enter, then exit items.
    void SetupChildren() const override;
    MetaClassDescription* GetMetaClassDescription() const override;
    void* GetMetaClassObjPointer() const override { return const_cast<DialogBranch*>(this); }

    // The item at a position of its list; null outside the list or for an id naming nothing.
    Ptr<DialogItem> GetItemAt(int index);
    Ptr<DialogItem> GetEnterItemAt(int index);
    Ptr<DialogItem> GetExitItemAt(int index);
    // The id stands in any of the three lists.
    bool HasElemWithID(int id) const;
    // The first position of `list` whose id is that item; -1 when none.
    int GetGeneralItemIndex(DArray<int>& list, DialogItem* item);
    // Takes the id at `index` out of `list` and removes that item from the resource.
    void RemoveGeneralItem(DArray<int>& list, int index);
    // Swaps the item with its neighbour in the first list (offered, enter, exit) where both stand.
    bool ShiftItem(DialogItem* item, ShiftDir dir);

    static void CreateDefaultProps();
    static Handle<PropertySet> GetDefaultProps();

    static void InternalGetMetaClassDescription(MetaClassDescription* pDesc);
    static MetaOpResult MetaOperation_Serialize(void*, const MetaClassDescription*, const MetaMemberDescription*,
                                                void*);
    static MetaOpResult MetaOperation_CollectTyped(void*, const MetaClassDescription*, const MetaMemberDescription*,
                                                   void*);

    String mName;
    DArray<int> mItems;
    DArray<int> mEnterItems;
    DArray<int> mExitItems;
    int mEnterItemID = 0;
    int mExitItemID = 0;
    String mEnterScript;
    String mExitScript;
    bool mPersistBGChore = false;

private:
    Ptr<DialogItem> ItemOf(const DArray<int>& list, int index);
};

inline void PtrModifyRefCount(DialogBranch*, int) {}

ZQ_META_CLASS_NAME(DialogBranch);
