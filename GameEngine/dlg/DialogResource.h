#pragma once
// DialogResource ("dlg"): a set of classic conversations. Six tables keyed by resource id hold
// every element (dialogs, branches, items, exchanges, lines, texts); the top-level elements are
// listed in order (mDialogs, mSoloItems, mTexts). Elements name one another by resource id; the
// runtime finds dialogs, solo items and texts by name (ignoring case) and any element by unique id.
//
// The stream, inside the object stream: the thirteen stored members, six signed counts (dialogs,
// branches, items, exchanges, lines, texts), then six sections in that order, each its ids
// (ascending when written) and then its elements, each element its class's serialize operation
// alone (no class tag, no length block). Every read and every write first removes the elements
// nothing refers to, each with a "Dialog System" line, so a file always satisfies:
//   every dialog is listed in mDialogs, every branch held by a dialog, every item held by a branch
//   or listed in mSoloItems, every exchange held by an item, every line by an exchange, every text
//   listed in mTexts.
// A read that meets a negative count, a count beyond the bytes left or an element that does not
// read fails (the stream marked bad, so the cache keeps no object); an id repeated in a section
// keeps the later element and deletes the earlier, with a line. Ids in lists that name nothing
// are skipped by every walk.
//
//   Handle<DialogResource> res("demo.dlg");
//   if (DialogResource* dlg = res.ObjectPointer())
//       if (Ptr<DialogText> sign = dlg->GetText("sign")) ...
//
// The tables own the elements (deleted on removal and with the resource); pointers count nothing.
// Main thread only.

#include "core/containers/Map.h"
#include "dlg/DialogBranch.h"
#include "dlg/DialogDialog.h"
#include "dlg/DialogExchange.h"
#include "dlg/DialogItem.h"
#include "dlg/DialogLine.h"

class MetaStream;

class DialogResource {
public:
    static constexpr const char* kExtension = "dlg";
    static const String msActingCommandBegin;    // "{"
    static const String msActingCommandEnd;      // "}"
    static const String msDirectorCommentBegin;  // "["
    static const String msDirectorCommentEnd;    // "]"

    DialogResource() = default;
    DialogResource(const DialogResource&) = delete;
    DialogResource& operator=(const DialogResource&) = delete;
    ~DialogResource();

    // Start-up, before any dialog runs: the element classes' default sets, made in memory,
    // cached under their names and locked.
    static void Initialize();

    Ptr<DialogDialog> GetDialog(const String& name);
    // By position; null outside the list (and for an id naming nothing).
    Ptr<DialogDialog> GetDialogAt(int index);
    // The first solo item of that name (ignoring case) and, with `visibleOnly`, visible.
    Ptr<DialogItem> GetSoloItem(const String& name, bool visibleOnly);
    Ptr<DialogItem> GetSoloItemAt(int index);
    Ptr<DialogText> GetText(const String& name);
    Ptr<DialogText> GetTextAt(int index);
    // Dialogs, branches, items, exchanges, lines, texts, each in ascending key order.
    DialogBase* GetDialogBaseByUniqueID(ZqULong uid);

    template <class T>
    Map<int, Ptr<T>>& GetResMap();
    // The element of T's table under `id`; null when absent.
    template <class T>
    Ptr<T> GetRes(int id)
    {
        Ptr<T>* found = GetResMap<T>().ValueAtKey(id);
        return found ? *found : Ptr<T>();
    }
    template <class T>
    Ptr<T> GetResByUniqueID(ZqULong uid)
    {
        for (auto& entry : GetResMap<T>())
            if (entry.second && entry.second->mUID == uid)
                return entry.second;
        return Ptr<T>();
    }
    // The key of the entry holding that very element; 0 when none.
    template <class T>
    int ToID(const T* element)
    {
        for (auto& entry : GetResMap<T>())
            if (element && entry.second.Get() == element)
                return entry.first;
        return 0;
    }
    // Takes the element out of its table, removes its children and deletes it; an id the table
    // no longer holds is skipped.
    template <class T>
    void RemoveBasic(int id);
    // Deletes every element of T's table.
    template <class T>
    void CleanUp();

    bool ShiftText(Ptr<DialogText> text, DialogBase::ShiftDir dir) { return Shift<DialogText>(text.Get(), dir); }
    bool ShiftSoloItem(Ptr<DialogItem> item, DialogBase::ShiftDir dir) { return Shift<DialogItem>(item.Get(), dir); }
    // Swaps a dialog, solo item or text with its neighbour in mDialogs, mSoloItems or mTexts;
    // false when it is not listed or stands at that end.
    template <class T>
    bool Shift(T* element, DialogBase::ShiftDir dir);
    // The dialog, else the solo item, else the text with that unique id moves; false when none.
    bool ShiftByUniqueId(ZqULong uid, DialogBase::ShiftDir dir);

    void RemoveResDialog(int id);
    void RemoveResBranch(int id);
    void RemoveResItem(int id);
    void RemoveResExchange(int id);
    void RemoveResLine(int id);
    void RemoveResText(int id);

    // Removes, with a line each, every element nothing refers to (see above); each kind sees the
    // removals of the kinds before it.
    void RemoveUnusedElems();
    // Deletes every element.
    void CleanUp();
    // Every dialog and every solo item computes its tree's actor styles afresh.
    void CalculateActorStyles();
    bool SanityCheck() { return true; }

    // One section: the ids, then each element through its own class; both arrays are emptied.
    void WriteDialogElems(DArray<int>& ids, DArray<DialogBase*>& elems, MetaStream& stream);

    static void InternalGetMetaClassDescription(MetaClassDescription* pDesc);
    static MetaOpResult MetaOperation_Serialize(void*, const MetaClassDescription*, const MetaMemberDescription*,
                                                void*);
    static MetaOpResult MetaOperation_SetObjectName(void*, const MetaClassDescription*, const MetaMemberDescription*,
                                                    void*);
    static MetaOpResult MetaOperation_OpenEditor(void*, const MetaClassDescription*, const MetaMemberDescription*,
                                                 void*);

    Map<int, Ptr<DialogDialog>> mResDialogs;
    Map<int, Ptr<DialogBranch>> mResBranches;
    Map<int, Ptr<DialogItem>> mResItems;
    Map<int, Ptr<DialogExchange>> mResExchanges;
    Map<int, Ptr<DialogLine>> mResLines;
    Map<int, Ptr<DialogText>> mResTexts;
    int miNextDialogID = 1;
    int miNextBranchID = 1;
    int miNextItemID = 1;
    int miNextExchangeID = 1;
    int miNextLineID = 1;
    int miNextTextID = 1;
    int miNextChoreID = 1;
    String mName;
    ZqULong mTaskID = 0u;
    int mProjectID = -1;
    String mResourcePath;
    DArray<int> mDialogs;
    DArray<int> mSoloItems;
    DArray<int> mTexts;

private:
    // Reads a section of `count` elements into T's table; false when an element did not read.
    template <class T>
    bool ReadDialogElems(int count, MetaStream& stream);
    template <class T>
    void WriteSection(MetaStream& stream);
    // The ids of `children` that no element of `parents` holds, ascending.
    template <class Child, class Parent>
    void CollectUnused(DArray<int>& unused);
    template <class T>
    void SetRuleNames();
};

inline void PtrModifyRefCount(DialogBase*, int) {}

template <>
inline Map<int, Ptr<DialogDialog>>& DialogResource::GetResMap<DialogDialog>()
{
    return mResDialogs;
}
template <>
inline Map<int, Ptr<DialogBranch>>& DialogResource::GetResMap<DialogBranch>()
{
    return mResBranches;
}
template <>
inline Map<int, Ptr<DialogItem>>& DialogResource::GetResMap<DialogItem>()
{
    return mResItems;
}
template <>
inline Map<int, Ptr<DialogExchange>>& DialogResource::GetResMap<DialogExchange>()
{
    return mResExchanges;
}
template <>
inline Map<int, Ptr<DialogLine>>& DialogResource::GetResMap<DialogLine>()
{
    return mResLines;
}
template <>
inline Map<int, Ptr<DialogText>>& DialogResource::GetResMap<DialogText>()
{
    return mResTexts;
}

template <class T>
T* DialogBase::Child(int id) const
{
    return mpResource ? mpResource->GetRes<T>(id).Get() : nullptr;
}

ZQ_META_CLASS_NAME(DialogResource);
