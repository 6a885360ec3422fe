/*
 * Plays one dialog item for a conversation and keeps the item's progress in its state set between
 * runs. Run checks visibility, raises the UI's item and exchange begin callbacks, runs enter
 * scripts, records the exchange's UID among those heard and plays the exchange's chore on a
 * controller whose end reports completion. PeriodicUpdate then sees the completion and calls Exit
 * once; Exit runs rules and exit scripts, chooses the branch jump, moves the current exchange on
 * by the playback mode and stops the background chore, and IsFinished hands the jump to the
 * caller. After each UI callback or script the call scope is checked, and a released instance
 * stops at once.
 */
#include "dlg/DialogItemInstance.h"

#include "animation/Chore.h"
#include "core/debug/ConsoleBase.h"
#include "core/math/Random.h"
#include "dlg/DialogExchange.h"
#include "dlg/DialogInstance.h"
#include "dlg/DialogLine.h"
#include "dlg/DialogManager.h"
#include "dlg/DialogResource.h"
#include "dlg/DialogUI.h"
#include "dlg/TimedText.h"
#include "game_state/Rule.h"
#include "meta/description/MetaClassDescription_Typed.h"
#include "meta/props/PropertySet.h"
#include "playback/PlaybackController.h"
#include "render/textures/ZqTexture.h"
#include "speech/Subtitle.h"

#include <algorithm>

// Shuffle marks are bools keyed by this prefix and the exchange position, so exchange 3's mark is
// "sp_3"; they live in the same state set as the item's other keys.
const String DialogItemInstance::mShufflePlayedKeyPrefix("sp_");

namespace {

bool ItemSwitch(int flag)
{
    // Every switch reads false when no manager exists.
    return DialogManager::msDialogManager && DialogManager::msDialogManager->TestBehaviorFlag(flag);
}

typedef void (DialogItemInstance::*EndMethod)(PlaybackController*);
// One member pointer serves both to add and to remove the end callback, so a removal matches the
// pair that was added; the typedef selects the overload taking a controller.
const EndMethod kEndMethod = &DialogItemInstance::SetGameExecutionComplete;

}  // namespace

DialogItemInstance::DialogItemInstance(Ptr<DialogItem> item, const String& stateName, int instanceID, int bgPriority)
    : DialogBaseInstance<DialogItem>(item, stateName, instanceID, bgPriority)
{
    CheckForFirstTime();
}

DialogItemInstance::~DialogItemInstance()
{
    // The member is cleared and the end callback removed before the controller is ended, so ending
    // it cannot call back into an instance being destroyed.
    Ptr<PlaybackController> controller = mpExchangeController;
    mpExchangeController = nullptr;
    if (controller) {
        controller->mPlaybackEndCallbacks.RemoveCallback(this, kEndMethod);
        if (controller->IsActive())
            controller->DoPlaybackEndAndComplete();
    }
}

MetaClassDescription* DialogItemInstance::GetMetaClassDescription() const
{
    return MetaClassDescription_Typed<DialogItemInstance>::GetMetaClassDescription();
}

// --- state ---

bool DialogItemInstance::ReadBool(const String& key, bool fallback)
{
    PropertySet* props = GetProps();
    if (!props)
        return fallback;
    const Symbol name(key);
    // A value of another type under the key is reported and the fallback used, as is a missing key
    // or a missing state set.
    if (const bool* value = props->GetKeyValue<bool>(name, true))
        return *value;
    if (props->ExistKey(name, true))
        ConsoleBase::Log(0, DialogBase::kConsoleCategory)
            << "Warning, dialog state \"" << key << "\" of item " << mpElement->mName << " is not a bool\n";
    return fallback;
}

int DialogItemInstance::ReadInt(const String& key, int fallback)
{
    PropertySet* props = GetProps();
    if (!props)
        return fallback;
    const Symbol name(key);
    if (const int* value = props->GetKeyValue<int>(name, true))
        return *value;
    if (props->ExistKey(name, true))
        ConsoleBase::Log(0, DialogBase::kConsoleCategory)
            << "Warning, dialog state \"" << key << "\" of item " << mpElement->mName << " is not an int\n";
    return fallback;
}

void DialogItemInstance::WriteBool(const String& key, bool value)
{
    if (PropertySet* props = GetProps())
        props->SetKeyValue(Symbol(key), value);
}

void DialogItemInstance::WriteInt(const String& key, int value)
{
    if (PropertySet* props = GetProps())
        props->SetKeyValue(Symbol(key), value);
}

int DialogItemInstance::GetCurrentExchangeIndex()
{
    // -1 means the item has no exchanges; otherwise the stored index is returned unchecked, and
    // callers range-check it themselves.
    if (!mpElement || mpElement->mExchanges.mSize == 0)
        return -1;
    return ReadInt(DialogItem::CurrentExchangeKey, 0);
}

void DialogItemInstance::SetCurrentExchangeIndex(int index) { WriteInt(DialogItem::CurrentExchangeKey, index); }

void DialogItemInstance::SetVisible(bool visible) { WriteBool(DialogItem::VisibleKey, visible); }

void DialogItemInstance::GenerateShufflePlayedKey(int index, String& key) const
{
    key = mShufflePlayedKeyPrefix + String(index);
}

void DialogItemInstance::SetExchangeShufflePlayed(int index, bool played)
{
    String key;
    GenerateShufflePlayedKey(index, key);
    WriteBool(key, played);
}

bool DialogItemInstance::ExchangeHasBeenShufflePlayed(int index)
{
    String key;
    GenerateShufflePlayedKey(index, key);
    return ReadBool(key, false);
}

void DialogItemInstance::FindFreeExchangeIndices(int first, int last, DArray<int>& out)
{
    // The output is emptied first, so a range with first above last yields no indices.
    out.mSize = 0;
    for (int i = first; i <= last; ++i)
        if (!ExchangeHasBeenShufflePlayed(i))
            out.Push_Back(i);
}

Ptr<DialogExchange> DialogItemInstance::CurrentExchange()
{
    const int index = GetCurrentExchangeIndex();
    if (index < 0 || index >= mpElement->mExchanges.mSize)
        return Ptr<DialogExchange>();
    return mpElement->GetExchangeAt(index);
}

bool DialogItemInstance::ExchangeVisible(int index)
{
    Ptr<DialogExchange> exchange = mpElement->GetExchangeAt(index);
    return exchange && exchange->IsInstanceVisible();
}

int DialogItemInstance::GetNumVisibleExchanges()
{
    int count = 0;
    for (int i = 0; i < mpElement->mExchanges.mSize; ++i)
        count += ExchangeVisible(i) ? 1 : 0;
    return count;
}

int DialogItemInstance::PickRandom(const DArray<int>& candidates)
{
    const int count = candidates.mSize;
    // Scales the unit random by the count and truncates: with 4 candidates a draw of 0.6 gives 2,
    // and a draw of 1.0 would give 4, which the clamp turns into 3. The candidates must not be
    // empty.
    int r = int(float(count) * Random::Unit() + 0.0f);
    r = std::min(std::max(r, 0), count - 1);
    return candidates[r];
}

// --- visibility and moving on ---

void DialogItemInstance::CheckForFirstTime()
{
    // Seeds the state only while the item has no state set: a shuffle item gets its first random
    // exchange picked and marked, while sequential items keep the default index 0.
    if (!mpElement || PropsExist())
        return;
    ResetShufflePlayedState(-1);
    SetVisible(true);
}

void DialogItemInstance::ResetExchangeState()
{
    // An item without exchanges keeps its state untouched.
    if (!mpElement || mpElement->mExchanges.mSize == 0)
        return;
    SetCurrentExchangeIndex(0);
    ResetShufflePlayedState(-1);
    SetVisible(true);
}

bool DialogItemInstance::IsVisible()
{
    if (!mpElement)
        return false;
    bool visible = ReadBool(DialogItem::VisibleKey, true);
    // The exchange check runs even when the stored flag is false, and it may move the current
    // exchange on and write state.
    if (mpElement->mExchanges.mSize > 0)
        visible = EnsureCurrentExchangeVisible() && visible;
    // The dependent branch test is skipped once visibility is already false.
    if (visible)
        visible = mpElement->TestDependentVisBranch();
    // A rule flag without a rule object counts as passed.
    if (mpElement->mFlags.Test(DialogBase::eHasRule)) {
        const bool conditions = mpElement->mpRule ? mpElement->mpRule->TestConditions() : true;
        visible = visible && conditions;
    }
    return visible;
}

bool DialogItemInstance::EnsureCurrentExchangeVisible()
{
    const int n = mpElement ? mpElement->mExchanges.mSize : 0;
    const int current = GetCurrentExchangeIndex();
    // An out-of-range stored index fails without trying to advance.
    if (n == 0 || current < 0 || current >= n)
        return false;
    return ExchangeVisible(current) || AdvanceToNextExchange();
}

bool DialogItemInstance::AdvanceToNextExchange()
{
    const int n = mpElement ? mpElement->mExchanges.mSize : 0;
    if (n == 0)
        return false;
    int c = GetCurrentExchangeIndex();
    if (c < 0 || c >= n)
        c = n;  // a stored index outside the exchanges counts as beyond the end
    const int v = GetNumVisibleExchanges();
    const int mode = mpElement->mPlaybackMode.mVal;
    // An id in the list that names no exchange logs and gives up, leaving whatever index was
    // already written.
    auto missing = [] {
        ConsoleBase::Log(0, DialogBase::kConsoleCategory)
            << "Warning, error retrieving exchange ptr in DialogItemInstance::AdvanceToNextExchange\n";
        return false;
    };
    // Every repetition of the shuffles marks one more index; the bound only guards bad state.
    const int bound = 2 * n + 2;

    switch (mode) {
    case DialogItem::EnumPlaybackMode::eSequentialLooping: {
        // Starts after the current exchange and wraps, trying every position once with the current
        // one last: n=3, c=1 tries 2, 0, 1. With c out of range the search starts at 0; nothing
        // visible leaves the index unchanged.
        const int start = c >= n ? -1 : c;
        for (int k = 1; k <= n; ++k) {
            const int index = (start + k) % n;
            Ptr<DialogExchange> exchange = mpElement->GetExchangeAt(index);
            if (!exchange)
                return missing();
            if (exchange->IsInstanceVisible()) {
                SetCurrentExchangeIndex(index);
                return true;
            }
        }
        return false;
    }
    case DialogItem::EnumPlaybackMode::eSequentialRepeatFinal:
    case DialogItem::EnumPlaybackMode::eSequentialDieOff:
        // Each step writes the index, so with nothing visible ahead the current one ends on the
        // last exchange, which repeat-final keeps while die-off also hides the item. n=3, c=0,
        // exchange 1 hidden, 2 visible: ends on 2 and returns true.
        for (int index = c + 1; index < n; ++index) {
            Ptr<DialogExchange> exchange = mpElement->GetExchangeAt(index);
            if (!exchange)
                return missing();
            SetCurrentExchangeIndex(index);
            if (exchange->IsInstanceVisible())
                return true;
        }
        if (mode == DialogItem::EnumPlaybackMode::eSequentialDieOff)
            SetVisible(false);
        return false;
    case DialogItem::EnumPlaybackMode::eShuffleRepeatAll: {
        if (v == 0)
            return false;
        DArray<int> free;
        // Each try either picks an unplayed exchange and marks it or, once all are marked, clears
        // the marks and lets the reset pick one other than the current; a try succeeds when the
        // chosen exchange is visible.
        for (int tries = 0; tries < bound; ++tries) {
            FindFreeExchangeIndices(0, n - 1, free);
            if (free.mSize == 0) {
                ResetShufflePlayedState(c);
            } else {
                const int pick = PickRandom(free);
                SetCurrentExchangeIndex(pick);
                SetExchangeShufflePlayed(pick, true);
            }
            if (ExchangeVisible(GetCurrentExchangeIndex()))
                return true;
        }
        return false;
    }
    case DialogItem::EnumPlaybackMode::eShuffleRepeatFinal: {
        auto last = [&] {
            SetCurrentExchangeIndex(n - 1);
            SetExchangeShufflePlayed(n - 1, true);
            return ExchangeVisible(n - 1);
        };
        // The last exchange is held back from the shuffle: with n=4, exchanges 0 to 2 play in
        // random order, then 3 plays on every later run, since c==n-1 comes straight back here.
        if (c == n - 1 || n == 1)
            return last();
        if (v == 0)
            return false;
        DArray<int> free;
        for (int tries = 0; tries < bound; ++tries) {
            FindFreeExchangeIndices(0, n - 2, free);
            if (free.mSize == 0)
                return last();
            const int pick = PickRandom(free);
            SetCurrentExchangeIndex(pick);
            SetExchangeShufflePlayed(pick, true);
            if (ExchangeVisible(pick))
                return true;
        }
        return false;
    }
    case DialogItem::EnumPlaybackMode::eShuffleDieOff: {
        DArray<int> free;
        // There is no visible-count check: hidden picks are marked played too, and as each try
        // marks a new index, within n+1 tries either a visible one is found or all are used, which
        // hides the item.
        for (int tries = 0; tries < bound; ++tries) {
            FindFreeExchangeIndices(0, n - 1, free);
            if (free.mSize == 0) {
                SetVisible(false);
                return false;
            }
            const int pick = PickRandom(free);
            SetCurrentExchangeIndex(pick);
            SetExchangeShufflePlayed(pick, true);
            if (ExchangeVisible(pick))
                return true;
        }
        return false;
    }
    default:
        // first_then_shuffle_repeat_remaining and unknown modes: the current exchange stays.
        return false;
    }
}

void DialogItemInstance::ResetShufflePlayedState(int exclude)
{
    if (!mpElement)
        return;
    const int mode = mpElement->mPlaybackMode.mVal;
    // Sequential modes keep no shuffle marks.
    if (mode != DialogItem::EnumPlaybackMode::eShuffleRepeatAll &&
        mode != DialogItem::EnumPlaybackMode::eShuffleRepeatFinal &&
        mode != DialogItem::EnumPlaybackMode::eShuffleDieOff)
        return;
    const int n = mpElement->mExchanges.mSize;
    if (n == 0)
        return;
    const int v = GetNumVisibleExchanges();
    // With nothing visible the marks and the index stay as they are.
    if (v < 1)
        return;
    // All marks clear before the new pick, which then becomes the only one marked.
    for (int i = 0; i < n; ++i)
        SetExchangeShufflePlayed(i, false);
    DArray<int> candidates;
    int choice = n - 1;
    // Repeat-final picks among visible exchanges before the last, falling back to the last when
    // none of them is visible.
    if (mode == DialogItem::EnumPlaybackMode::eShuffleRepeatFinal) {
        for (int i = 0; i < n - 1; ++i)
            if (ExchangeVisible(i))
                candidates.Push_Back(i);
        if (candidates.mSize > 0)
            choice = PickRandom(candidates);
    } else {
        // Other modes pick a visible exchange other than exclude (-1 excludes none); when only one
        // is visible every position is a candidate, so the list is never empty. n=3, all visible,
        // exclude 1: candidates 0 and 2.
        for (int i = 0; i < n; ++i)
            if (v == 1 || (i != exclude && ExchangeVisible(i)))
                candidates.Push_Back(i);
        choice = PickRandom(candidates);
    }
    SetCurrentExchangeIndex(choice);
    SetExchangeShufflePlayed(choice, true);
}

// --- a run ---

void DialogItemInstance::Run()
{
    DialogCallScope<DialogItemInstance> scope(this);
    DialogUI* ui = DialogUI::msDialogUI;
    mbExchangeBegun = false;
    // Until visibility is known, the manager's item-execute switch decides whether Exit treats the
    // run as started; with it set, an invisible item still runs its exit rules, exit scripts and
    // advance.
    mbExchangeStarted = ItemSwitch(DialogManager::eBCItemExecuteBehavior);
    if (!IsVisible()) {
        SetGameExecutionComplete(true);
        return;
    }
    mbExchangeStarted = true;
    if (ui)
        ui->DoItemBeginCallback(mDialogInstanceID);
    if (mCalls.IsReleased())
        return;
    if (DialogInstance* conversation = GetDialogInstance())
        conversation->SetShowSubtitles(mpElement->mbSpoken);
    RunBackgroundChore();
    RunScript(mpElement->mEnterScript);
    if (mCalls.IsReleased())
        return;
    // -1 here means no exchanges: the item completes before any exchange begin callback, so no
    // exchange end callback follows.
    if (GetCurrentExchangeIndex() < 0) {
        SetGameExecutionComplete(true);
        return;
    }
    // Set before the begin callback so that completion raises exactly one matching end callback.
    mbExchangeBegun = true;
    if (ui)
        ui->DoExchangeBeginCallback(mDialogInstanceID);
    if (mCalls.IsReleased())
        return;
    Ptr<DialogExchange> exchange = CurrentExchange();
    if (!exchange) {
        // The stored index names no exchange (a damaged save): nothing plays.
        SetGameExecutionComplete(true);
        return;
    }

    PropertySet* props = GetProps();
    DCArray<ZqULong> used;
    if (props) {
        if (const DCArray<ZqULong>* stored =
                props->GetKeyValue<DCArray<ZqULong>>(Symbol(DialogItem::UsedExchangeIDsKey), true))
            used = *stored;
    }
    // A UID already heard raises the manager's repeat callback and is not added again; a new one
    // is appended and written back, and without a state set nothing is recorded.
    bool repeated = false;
    for (int i = 0; i < used.mSize && !repeated; ++i)
        repeated = used[i] == exchange->mUID;
    if (repeated) {
        if (DialogManager::msDialogManager)
            DialogManager::msDialogManager->DoExchangeRepeatedCallback(exchange->mUID);
    } else if (props) {
        used.Push_Back(exchange->mUID);
        props->SetKeyValue(Symbol(DialogItem::UsedExchangeIDsKey), used);
    }
    if (mCalls.IsReleased())
        return;
    RunScript(exchange->mEnterScript);
    if (mCalls.IsReleased())
        return;
    PlayExchange(*exchange);
}

void DialogItemInstance::PlayExchange(DialogExchange& exchange)
{
    // A chore is used when its handle names one or holds one; otherwise the exchange plays as
    // timed text.
    Chore* chore = exchange.mhChore.GetObjectName().empty() && !exchange.mhChore.HasObject()
                       ? nullptr
                       : exchange.mhChore.ObjectPointer();
    DialogManager* manager = DialogManager::msDialogManager;
    if (chore) {
        Ptr<PlaybackController> controller(new PlaybackController());
        // The manager reports this instance as executing only while the chore instance is created,
        // and -1 afterwards.
        if (manager)
            manager->SetExecutingInstanceID(mDialogInstanceID);
        chore->CreateInstance(DialogManager::kDialogChorePriority, manager ? &manager->GetChoreAgentRemap() : nullptr,
                              controller.Get());
        if (manager)
            manager->SetExecutingInstanceID(-1);
        controller->mPlaybackEndCallbacks.AddCallback(this, kEndMethod);
        // Looping is cleared so the controller ends and its end callback marks the item complete.
        controller->mFlags.Clear(PlaybackController::ePlaybackLooping);
        mpExchangeController = controller;
        controller->Play();
        return;
    }
    // Without a chore the text is shown temporarily and no controller is held; completion then
    // comes through the conversation's SetExecutingItemComplete once the timed text has shown.
    DialogUI::DisplayTempSpokenText(mDialogInstanceID, Ptr<DialogExchange>(&exchange));
    ReleaseController();
    if (TimedText::GetFlags() & 1) {
        const String resource = mpElement->mpResource ? mpElement->mpResource->mName : String();
        ConsoleBase::Log(0) << "Dialog Exchange \"" << resource << ":" << mpElement->mName
                            << " has no chore!\nThis will cause odd side effects outside of the Tool!\n";
    }
}

void DialogItemInstance::ReleaseController()
{
    // Clears the member before removing the callback; the controller itself is not stopped.
    Ptr<PlaybackController> controller = mpExchangeController;
    mpExchangeController = nullptr;
    if (controller)
        controller->mPlaybackEndCallbacks.RemoveCallback(this, kEndMethod);
}

void DialogItemInstance::SetGameExecutionComplete(bool complete)
{
    mbGameExecutionComplete = complete;
    // On false only the flag changes.
    if (!complete)
        return;
    // The controller is dropped so that its later end cannot report completion again.
    ReleaseController();
    if (mbExchangeBegun) {
        // Once per exchange, however many reports arrive.
        mbExchangeBegun = false;
        if (DialogUI::msDialogUI)
            DialogUI::msDialogUI->DoExchangeEndCallback(mDialogInstanceID);
    }
}

void DialogItemInstance::SetGameExecutionComplete(PlaybackController*) { SetGameExecutionComplete(true); }

void DialogItemInstance::PeriodicUpdate()
{
    DialogCallScope<DialogItemInstance> scope(this);
    // A requested skip moves this instance's active subtitle to its end, once per request.
    if (mbAdvanceLine) {
        if (Subtitle* subtitle = Subtitle::ActiveSubtitleByDialogInstanceID(mDialogInstanceID))
            subtitle->AdvanceToEnd();
        mbAdvanceLine = false;
    }
    // mbFinished keeps Exit from running a second time.
    if (mbGameExecutionComplete && !mbFinished)
        Exit();
}

void DialogItemInstance::Exit()
{
    DialogCallScope<DialogItemInstance> scope(this);
    // Stage 1 runs first and stage 2 on every way out, a release included.
    const String chore = StopBackgroundChoreStage1();
    // A run that never started only finishes: no rules, scripts, jump or advance.
    if (!mbExchangeStarted) {
        StopBackgroundChoreStage2(chore);
        mbFinished = true;
        return;
    }
    if (Ptr<DialogExchange> exchange = CurrentExchange()) {
        // The exchange's rule actions run before its exit script.
        if (exchange->mFlags.Test(DialogBase::eHasRule) && exchange->mpRule)
            exchange->mpRule->PerformActions();
        RunScript(exchange->mExitScript);
        if (mCalls.IsReleased()) {
            StopBackgroundChoreStage2(chore);
            return;
        }
        mExchangeExitTrigger = exchange->mExitTrigger;
        // A branch link on the exchange overrides the item's, with a warning when both are set.
        if (!exchange->mBranchLink.empty()) {
            if (!mpElement->mBranchLink.empty())
                ConsoleBase::Log(0, DialogBase::kConsoleCategory)
                    << "Warning, item " << mpElement->mName << " has branch jump for both item ("
                    << mpElement->mBranchLink << ") and exchange (" << exchange->mBranchLink << "), using exchange\n";
            mJumpTarget = exchange->mBranchLink;
        } else {
            mJumpTarget = mpElement->mBranchLink;
        }
    } else {
        mJumpTarget = mpElement->mBranchLink;
    }
    // The advance comes after the jump is chosen, so CurrentExchange above still named the
    // exchange that played.
    AdvanceToNextExchange();
    if (mpElement->mFlags.Test(DialogBase::eHasRule) && mpElement->mpRule)
        mpElement->mpRule->PerformActions();
    // Finished is set before the item's exit script runs; the item end callback is skipped if that
    // script released the instance.
    mbFinished = true;
    RunScript(mpElement->mExitScript);
    if (!mCalls.IsReleased() && DialogUI::msDialogUI)
        DialogUI::msDialogUI->DoItemEndCallback(mDialogInstanceID);
    StopBackgroundChoreStage2(chore);
}

bool DialogItemInstance::IsFinished(String& jumpTarget) const
{
    // jumpTarget is left untouched while the run is not finished.
    if (mbFinished)
        jumpTarget = mJumpTarget;
    return mbFinished;
}

// --- presentation ---

Handle<ZqTexture> DialogItemInstance::GetItemTexture()
{
    if (Ptr<DialogExchange> exchange = CurrentExchange()) {
        // An exchange texture that is named or loaded replaces the item's texture.
        if (!exchange->mhTexture.GetObjectName().empty() || exchange->mhTexture.HasObject())
            return exchange->mhTexture;
    }
    return mpElement->mhTexture;
}

String DialogItemInstance::GetFirstLineText()
{
    // Making the current exchange visible may advance it; when none is visible the text is empty.
    if (mpElement->mExchanges.mSize == 0 || !EnsureCurrentExchangeVisible())
        return String();
    Ptr<DialogExchange> exchange = CurrentExchange();
    Ptr<DialogLine> line = exchange && exchange->GetNumLines() > 0 ? exchange->GetLineAt(0) : Ptr<DialogLine>();
    return line ? line->mLangResProxy.GetText(true) : String();
}

String DialogItemInstance::GetItemInGameDisplayText()
{
    if (mpElement->mExchanges.mSize > 0 && EnsureCurrentExchangeVisible()) {
        Ptr<DialogExchange> exchange = CurrentExchange();
        // The exchange's display text is used when it has lines, or when the manager allows it for
        // empty exchanges; an empty text falls back to the item's.
        if (exchange &&
            (exchange->GetNumLines() > 0 || ItemSwitch(DialogManager::eAllowDispTextForEmptyExchangesBehavior))) {
            String text = exchange->mDispTextProxy.GetText(true);
            if (!text.empty())
                return text;
        }
    }
    return mpElement->mDispTextProxy.GetText(true);
}
