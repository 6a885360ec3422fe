#pragma once
// DialogItem: what the player picks, or what plays by itself. A branch offers it as a choice or
// plays it on arrival or departure; a solo item (listed by the resource, held by no branch) is run
// by a script. It lists its exchanges by resource id and says, through its playback mode, which of
// them plays on each run. Its progress between runs lives in the item's state set, whose defaults
// are the item class's default set:
//
//   "dlg visible"                 bool   true   the item may play and be offered
//   "dlg current exchange index"  int    0      the exchange that plays next
//   "dlg visited"                 bool   false
//   "dlg used exchange IDs"       DCArray<unsigned long>, empty: the exchanges heard
//
// Whether an item is visible is the item runtime's question (DialogRuntimeServices).

#include "core/text/Symbol.h"
#include "dlg/DialogBase.h"
#include "language/LanguageResourceProxy.h"
#include "meta/description/MetaClassDescription_Typed.h"

class DialogExchange;
class ZqTexture;

class DialogItem : public DialogBase {
public:
    // How successive runs pick the exchange; the value lives in "mVal".
    class EnumPlaybackMode : public EnumBase {
    public:
        enum {
            eSequentialLooping = 0,
            eSequentialRepeatFinal = 1,
            eSequentialDieOff = 2,
            eShuffleRepeatAll = 3,
            eShuffleRepeatFinal = 4,
            eShuffleDieOff = 5,
            eFirstThenShuffleRepeatRemaining = 6,
        };

        static void InternalGetMetaClassDescription(MetaClassDescription* pDesc);
        // From an int the number is copied; anything else takes the generic conversion.
        static MetaOpResult MetaOperation_ConvertFrom(void*, const MetaClassDescription*, const MetaMemberDescription*,
                                                      void*);
        // The value whose name equals the text exactly; none fails with a line, the value kept.
        static MetaOpResult MetaOperation_FromString(void*, const MetaClassDescription*, const MetaMemberDescription*,
                                                     void*);
        // The value's name; a value without one fails with a line, the text kept.
        static MetaOpResult MetaOperation_ToString(void*, const MetaClassDescription*, const MetaMemberDescription*,
                                                   void*);

        int mVal;
    };

    // mFallbackInput: when a fallback item may play; 0 is the category of the list it stands in.
    enum FallbackInputT {
        eFallbackOfList = 0,
        eFallbackNoEnterItem = 1,
        eFallbackNoItem = 2,
        eFallbackNoExitItem = 3,
    };
    // mExitTrigger: what the dialog does after the item.
    enum { eExitNothing = 0, eExitBranch = 1, eExitDialog = 2 };

    static const String DefaultPropsName;    // "Default_Dialog_Item.prop"
    static const String VisibleKey;          // "dlg visible"
    static const String CurrentExchangeKey;  // "dlg current exchange index"
    static const String VisitedKey;          // "dlg visited"
    static const String UsedExchangeIDsKey;  // "dlg used exchange IDs"

    DialogItem();
    ~DialogItem() override;

    Handle<PropertySet> GetDefaultProperties() override { return GetDefaultProps(); }
    // Removes and deletes every exchange, last first.
    void RemoveAll() override;
    void GetLangIDs(DArray<int>& ids, bool linesOnly, bool recurse) override;
    void GetLangIDCounts(DialogLangIDCounts& counts, bool linesOnly, bool recurse) override;
    // The name; for a placeholder name (empty, or "item " and a digit 1 to 9 in any case) the first
    // non-empty of: the display text, the first exchange's display text, its first line's text;
    // else the name.
    String GetEditorName(bool refresh) override;
    void GenerateExchangeChores(Ptr<PropertySet>, bool, bool) override {}
    void CalculateActorStyles(Map<String, StyleGuideRef>& inherited) override;
    // The item runtime's answer (a temporary item instance asked and deleted).
    bool IsInstanceVisible() override;
    bool EnsureHasUniqueIDs() override;
    // True, whether or not it moved, when the id is one of the item's exchanges.
    bool ShiftSubElem(int id, ShiftDir dir) override;
    int ToResourceID() override;
    void SetupChildren() const override;
    MetaClassDescription* GetMetaClassDescription() const override;
    void* GetMetaClassObjPointer() const override { return const_cast<DialogItem*>(this); }

    // The exchange at a position of mExchanges; null outside the list or for an id naming nothing.
    Ptr<DialogExchange> GetExchangeAt(int index);
    // The first position whose id is that exchange; -1 when none.
    int GetExchangeIndex(Ptr<DialogExchange> exchange);
    bool HasElemWithID(int id) const;
    // Takes the id at `index` out of the list and removes that exchange from the resource.
    void RemoveExchange(int index);
    bool ShiftExchange(Ptr<DialogExchange> exchange, ShiftDir dir);

    static void CreateDefaultProps();
    static Handle<PropertySet> GetDefaultProps();

    static void InternalGetMetaClassDescription(MetaClassDescription* pDesc);
    static MetaOpResult MetaOperation_Serialize(void*, const MetaClassDescription*, const MetaMemberDescription*,
                                                void*);
    static MetaOpResult MetaOperation_CollectTyped(void*, const MetaClassDescription*, const MetaMemberDescription*,
                                                   void*);

    DArray<int> mExchanges;
    String mName;
    String mEnterScript;
    String mExitScript;
    String mBranchLink;
    bool mbSpoken = true;
    bool mbResetCurExchangeOnBranchReEntry = false;
    bool mbFallbackModeOn = false;
    bool mbAllowAutoActing = true;
    bool mbCutscene = false;
    int mFallbackInput = eFallbackOfList;
    Handle<ZqTexture> mhTexture;
    Symbol mUserData;
    LanguageResourceProxy mDispTextProxy;
    EnumPlaybackMode mPlaybackMode;
    int mExitTrigger = eExitNothing;
};

inline void PtrModifyRefCount(DialogItem*, int) {}

ZQ_META_CLASS_NAME(DialogItem);
ZQ_META_CLASS_NAME_AS(DialogItem::EnumPlaybackMode, "DialogItem::EnumPlaybackMode");
