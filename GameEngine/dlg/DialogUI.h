#pragma once
// DialogUI: the classic dialogs' presentation, which draws nothing. The game's scripts put their
// functions in nine callback lists, and the runtime calls each list with a conversation's instance
// id when a dialog, branch, item or exchange begins or ends, and when a branch offers choices; the
// scripts then read the choices and texts and select one. The one thing it shows by itself is the
// text of an exchange without a chore: a TimedText (dlg/TimedText.h) per such exchange, owned
// here and deleted at the frame step after it has reported its exchange complete.
//
// The one interface, msDialogUI, is made by the folder's install step and deleted by its remove
// step. It is a periodic object: made before any timed text, it takes its frame step after theirs,
// so a timed text that finishes is deleted in the same frame.
//
// Script setters (SetScriptCallback) replace the conversation-level lists (new choices, dialog
// begin and end) and append to the others. A callback may replace the list that is calling it: its
// own entry is freed after its call returns, and the old list's remaining entries are not called.
//
//   DialogUI::msDialogUI->SetScriptCallback(DialogUI::eItemBegin, "OnItemBegin");
//   DialogUI::msDialogUI->DoItemBeginCallback(id);   // OnItemBegin(id)
//
// Main thread only.

#include "core/containers/DCArray.h"
#include "core/memory/Ptr.h"
#include "core/text/String.h"
#include "core/thread/Periodic.h"
#include "dlg/TimedText.h"
#include "meta/props/Callbacks.h"

class DialogExchange;

class DialogUI : public Periodic {
public:
    // The object-data name of a controller's DialogInstance::InstanceID.
    static const String msDialogObjectDataName;  // "dialog_instance"
    static const String kUITestCursorTexName;    // "cursor_point.d3dtx"
    static const String msLUADlgSetupFile;       // "Dialog.lua"
    static const String msLUADlgSetupFunc;       // "Dialog_Setup"

    // The lists, for the script setters.
    enum CallbackList {
        eNewChoice,
        eDlgBegin,
        eDlgEnd,
        eBranchBegin,
        eBranchEnd,
        eItemBegin,
        eItemEnd,
        eExchangeBegin,
        eExchangeEnd,
    };

    DialogUI();
    // Deletes the timed texts still held, releases the test callback's reference.
    ~DialogUI() override;
    DialogUI(const DialogUI&) = delete;
    DialogUI& operator=(const DialogUI&) = delete;

    // The install and remove steps: make and delete msDialogUI.
    static void CreateDialogUI();
    static void DestroyDialogUI();

    // Start-up: nothing to prepare.
    void Initialize() {}
    // The engine's shutdown, the end of every scene and the loading of a saved game: DeleteAll.
    void ShutDown();
    // Deletes every timed text, front first, without reports.
    void DeleteAll();
    // The script state is going: the test callback's reference is forgotten (not released).
    void ClearScriptCallbacks();
    // Releases the previous reference, then references the named script function (0: none).
    void SetDialogTestCallback(const String& functionName);
    int GetDialogTestCallback() const { return mDlgTestCallback; }
    // The script function of that name into the list: replacing it (new choices, dialog begin and
    // end) or appended (the others). False without a script host.
    bool SetScriptCallback(CallbackList list, const String& functionName);

    void DoDlgBeginCallback(int id) { CallList(mDlgBeginCallbacks, id); }
    void DoDlgEndCallback(int id) { CallList(mDlgEndCallbacks, id); }
    void DoBranchBeginCallback(int id) { CallList(mBranchBeginCallbacks, id); }
    void DoBranchEndCallback(int id) { CallList(mBranchEndCallbacks, id); }
    void DoItemBeginCallback(int id) { CallList(mItemBeginCallbacks, id); }
    void DoItemEndCallback(int id) { CallList(mItemEndCallbacks, id); }
    void DoExchangeBeginCallback(int id) { CallList(mExchangeBeginCallbacks, id); }
    void DoExchangeEndCallback(int id) { CallList(mExchangeEndCallbacks, id); }
    // The conversations' input callback: msDialogUI's new-choice list.
    static void DisplayDialogOptions(int id);

    // Every timed text of conversation `id` ends at once.
    void EndUI(int id);
    // The oldest timed text of conversation `id`, or null.
    Ptr<TimedText> FindTimedText(int id);
    // A new timed text of the exchange (not null) for conversation `id`.
    void DispTempSpokenText(int id, Ptr<DialogExchange> exchange);
    static void DisplayTempSpokenText(int id, Ptr<DialogExchange> exchange);

    // Deletes the timed texts that have reported their exchange.
    void PeriodicCall() override;

    Callbacks<int>& GetCallbacks(CallbackList list);
    const DCArray<Ptr<TimedText>>& GetTimedTexts() const { return mTimedTexts; }

    static DialogUI* msDialogUI;

private:
    // One running call of a list: the entry being called, and whether a setter replaced the list
    // meanwhile (the entry then left the list and is freed after its call).
    struct RunningCall {
        Callbacks<int>* mpList;
        FunctionBase* mpEntry;
        bool mbReplaced;
        RunningCall* mpOuter;
    };

    void CallList(Callbacks<int>& list, int id);

    Callbacks<int> mNewChoiceCallbacks;
    Callbacks<int> mDlgBeginCallbacks;
    Callbacks<int> mDlgEndCallbacks;
    Callbacks<int> mBranchBeginCallbacks;
    Callbacks<int> mBranchEndCallbacks;
    Callbacks<int> mItemBeginCallbacks;
    Callbacks<int> mItemEndCallbacks;
    Callbacks<int> mExchangeBeginCallbacks;
    Callbacks<int> mExchangeEndCallbacks;
    int mDlgTestCallback = 0;
    DCArray<Ptr<TimedText>> mTimedTexts;
    RunningCall* mpRunning = nullptr;
};
