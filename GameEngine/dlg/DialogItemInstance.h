#pragma once
// DialogItemInstance: one run of a DialogItem, which plays exactly one exchange: the current one
// of the item's state. Run checks the item is visible, calls the item and exchange begin
// callbacks, starts the background chore, runs the enter scripts and plays the exchange's chore at
// priority 9900 (the conversation's id tagging its lines), or, for an exchange without a chore
// that loads, shows its lines as timed text. When the chore ends (or the timed text reports) the
// item is complete, and the next frame step exits it: the exchange's rule and exit script, the
// branch link, the next exchange chosen by the playback mode, the item's rule and exit script and
// the item-end callback.
//
// What the item keeps between runs lives in its state set (dlg/DialogBaseInstance.h):
//   "dlg visible"                 bool                     default true
//   "dlg current exchange index"  int                      default 0
//   "dlg used exchange IDs"       DCArray<unsigned long>   the exchanges heard, in order
//   "sp_<index>"                  bool                     picked in this shuffle cycle
// A stored index outside the exchanges makes the item not visible; an exchange id that names
// nothing counts as an exchange that is not visible.
//
// Playback modes, moving on after an exchange (n exchanges, c the current index):
//   0 looping        the next visible after c, wrapping, c itself tried last
//   1 repeat final   the next visible after c, not wrapping; else the last one tried stays
//   2 die off        as 1, and with none left the item becomes invisible
//   3 shuffle all    a random unpicked index (a new cycle, not starting with c, when all are
//                    picked) until a visible one comes
//   4 shuffle final  random unpicked among 0 .. n-2, then n-1 for good
//   5 shuffle die    random unpicked; none left: invisible
//   6 first, then shuffle remaining: no rule, the current exchange stays
// A random pick over `count` candidates is the integer part of count x Random::Unit() in single
// precision, at most count - 1.
//
// Main thread only.

#include "core/containers/DArray.h"
#include "dlg/DialogBaseInstance.h"
#include "dlg/DialogItem.h"
#include "resources/cache/Handle.h"

class DialogExchange;
class PlaybackController;
class ZqTexture;

class DialogItemInstance : public DialogBaseInstance<DialogItem> {
public:
    static constexpr int kBGPrioritySolo = -998;
    static constexpr int kBGPriorityAug = 10;
    static const String mShufflePlayedKeyPrefix;  // "sp_"

    DialogItemInstance(Ptr<DialogItem> item, const String& stateName, int instanceID, int bgPriority);
    DialogItemInstance(const DialogItemInstance&) = delete;
    DialogItemInstance& operator=(const DialogItemInstance&) = delete;
    ~DialogItemInstance() override;

    void Run();
    void PeriodicUpdate();
    void Exit();
    // Whether the item has exited; `jumpTarget` then gets the branch it asks for (maybe empty).
    bool IsFinished(String& jumpTarget) const;
    void AdvanceCurrentLine() { mbAdvanceLine = true; }
    void SetGameExecutionComplete(bool complete);
    // The exchange chore's end callback.
    void SetGameExecutionComplete(PlaybackController* controller);
    bool IsGameExecutionComplete() const { return mbGameExecutionComplete; }

    bool IsVisible();
    bool EnsureCurrentExchangeVisible();
    bool AdvanceToNextExchange();
    void ResetShufflePlayedState(int exclude);
    void ResetExchangeState();
    void CheckForFirstTime();

    // -1 without exchanges.
    int GetCurrentExchangeIndex();
    void SetCurrentExchangeIndex(int index);
    void SetVisible(bool visible);
    int GetNumVisibleExchanges();
    void GenerateShufflePlayedKey(int index, String& key) const;
    void SetExchangeShufflePlayed(int index, bool played);
    bool ExchangeHasBeenShufflePlayed(int index);
    // Empties `out`, then the unpicked indices from `first` to `last` inclusive, ascending.
    void FindFreeExchangeIndices(int first, int last, DArray<int>& out);

    Handle<ZqTexture> GetItemTexture();
    String GetFirstLineText();
    String GetItemInGameDisplayText();

    int GetExchangeExitTrigger() const { return mExchangeExitTrigger; }
    PlaybackController* GetExchangeController() const { return mpExchangeController.Get(); }

    MetaClassDescription* GetMetaClassDescription() const override;
    void* GetMetaClassObjPointer() const override { return const_cast<DialogItemInstance*>(this); }

private:
    // The exchange at the current index when that names one; else null.
    Ptr<DialogExchange> CurrentExchange();
    // Whether the exchange at `index` is visible; an index or id naming nothing is not.
    bool ExchangeVisible(int index);
    // An index of `candidates` drawn at random.
    static int PickRandom(const DArray<int>& candidates);
    void PlayExchange(DialogExchange& exchange);
    void ReleaseController();

    bool ReadBool(const String& key, bool fallback);
    int ReadInt(const String& key, int fallback);
    void WriteBool(const String& key, bool value);
    void WriteInt(const String& key, int value);

    bool mbGameExecutionComplete = false;
    bool mbFinished = false;
    bool mbAdvanceLine = false;
    bool mbExchangeStarted = false;
    bool mbExchangeBegun = false;
    String mJumpTarget;
    Ptr<PlaybackController> mpExchangeController;
    int mExchangeExitTrigger = 0;
};

// Item instances belong to their owner; pointers count nothing.
inline void PtrModifyRefCount(DialogItemInstance*, int) {}

ZQ_META_CLASS_NAME(DialogItemInstance);
