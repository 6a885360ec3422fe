#pragma once
// DialogExchange: one turn of a classic conversation: its elements in order (kind 1 is a line of
// the resource's line table; other kinds are kept and skipped), the chore that performs it, its
// notes, a display text, scripts, an exit trigger and a branch link. Its actor styles are computed
// from the element tree (CalculateActorStyles) and never stored.

#include "acting/StyleGuideRef.h"
#include "core/containers/Map.h"
#include "dlg/DialogBase.h"
#include "game_state/Note.h"
#include "language/LanguageResourceProxy.h"

class DialogLine;
class ZqTexture;

class DialogExchange : public DialogBase {
public:
    // Any int is a value of it: files hold kinds this engine has no name for.
    enum ExchangeElemType : int { eExchangeElemLine = 1 };

    // One element: a resource id and its kind.
    struct ExchangeElem {
        int mID = 0;
        int mType = 0;
        static void InternalGetMetaClassDescription(MetaClassDescription* pDesc);
    };

    static const String DefaultPropsName;  // "Default_Dialog_Exchange.prop"
    // The classic line's file extension ("langres"), taken at start-up; nothing reads it.
    static String kLangResExtension;

    DialogExchange();
    ~DialogExchange() override;

    Handle<PropertySet> GetDefaultProperties() override { return GetDefaultProps(); }
    // Removes and deletes every line, last first; then empties the elements and the notes.
    void RemoveAll() override;
    void GetLangIDs(DArray<int>& ids, bool linesOnly, bool recurse) override;
    void GetLangIDCounts(DialogLangIDCounts& counts, bool linesOnly, bool recurse) override;
    // The display text; when that is empty, the first line's text.
    String GetEditorName(bool refresh) override;
    void GenerateExchangeChores(Ptr<PropertySet>, bool, bool) override {}
    // mActorStyles becomes the exchange's own styles merged over `inherited`.
    void CalculateActorStyles(Map<String, StyleGuideRef>& inherited) override;
    // The rule's conditions when it has one; else true.
    bool IsInstanceVisible() override;
    bool EnsureHasUniqueIDs() override;
    int ToResourceID() override;
    void SetupChildren() const override;
    MetaClassDescription* GetMetaClassDescription() const override;
    void* GetMetaClassObjPointer() const override { return const_cast<DialogExchange*>(this); }

    // Empties `ids`, then adds the id of every element of that kind, in order.
    void FilterElems(ExchangeElemType kind, DArray<int>& ids) const;
    int GetNumLines() const;
    // The line of the index-th line element; null outside them or for an id naming nothing.
    Ptr<DialogLine> GetLineAt(int index);
    // A line element has that id (other kinds never match).
    bool HasElemWithID(int id) const;
    // Takes out the last line element and removes that line from the resource; false when none.
    bool RemoveLastLine();

    static void CreateDefaultProps();
    static Handle<PropertySet> GetDefaultProps();

    static void InternalGetMetaClassDescription(MetaClassDescription* pDesc);
    static MetaOpResult MetaOperation_Serialize(void*, const MetaClassDescription*, const MetaMemberDescription*,
                                                void*);
    static MetaOpResult MetaOperation_CollectTyped(void*, const MetaClassDescription*, const MetaMemberDescription*,
                                                   void*);

    String mBranchLink;
    String mEnterScript;
    String mExitScript;
    int mExitTrigger = 0;
    Handle<Chore> mhChore;
    Handle<ZqTexture> mhTexture;
    Map<String, StyleGuideRef> mActorStyles;
    LanguageResourceProxy mDispTextProxy;
    NoteCollection mNotes;
    DArray<ExchangeElem> mElems;
};

inline void PtrModifyRefCount(DialogExchange*, int) {}

ZQ_META_CLASS_NAME(DialogExchange);
ZQ_META_CLASS_NAME_AS(DialogExchange::ExchangeElem, "DialogExchange::ExchangeElem");
