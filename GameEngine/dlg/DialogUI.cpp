#include "dlg/DialogUI.h"

#include "dlg/DialogExchange.h"
#include "scripting/ScriptManager.h"

const String DialogUI::msDialogObjectDataName = "dialog_instance";
const String DialogUI::kUITestCursorTexName = "cursor_point.d3dtx";
const String DialogUI::msLUADlgSetupFile = "Dialog.lua";
const String DialogUI::msLUADlgSetupFunc = "Dialog_Setup";

DialogUI* DialogUI::msDialogUI = nullptr;

DialogUI::DialogUI() = default;

DialogUI::~DialogUI()
{
    // The timed texts are owned here: none outlives the interface.
    DeleteAll();
    if (mDlgTestCallback != 0)
        ScriptManager::UnReferenceFunction(mDlgTestCallback);
    mDlgTestCallback = 0;
    for (int list = eNewChoice; list <= eExchangeEnd; ++list)
        GetCallbacks(CallbackList(list)).Clear();
}

void DialogUI::CreateDialogUI()
{
    if (!msDialogUI)
        msDialogUI = new DialogUI();
}

void DialogUI::DestroyDialogUI()
{
    delete msDialogUI;
    msDialogUI = nullptr;
}

void DialogUI::ShutDown() { DeleteAll(); }

void DialogUI::DeleteAll()
{
    // Taken out of the array first: a timed text's destruction may reach the interface again.
    while (mTimedTexts.mSize > 0) {
        TimedText* text = mTimedTexts[0].Get();
        mTimedTexts.RemoveElement(0);
        delete text;
    }
}

void DialogUI::ClearScriptCallbacks() { mDlgTestCallback = 0; }

void DialogUI::SetDialogTestCallback(const String& functionName)
{
    if (mDlgTestCallback != 0)
        ScriptManager::UnReferenceFunction(mDlgTestCallback);
    mDlgTestCallback = ScriptManager::ReferenceFunction(functionName);
}

Callbacks<int>& DialogUI::GetCallbacks(CallbackList list)
{
    switch (list) {
    case eNewChoice:
        return mNewChoiceCallbacks;
    case eDlgBegin:
        return mDlgBeginCallbacks;
    case eDlgEnd:
        return mDlgEndCallbacks;
    case eBranchBegin:
        return mBranchBeginCallbacks;
    case eBranchEnd:
        return mBranchEndCallbacks;
    case eItemBegin:
        return mItemBeginCallbacks;
    case eItemEnd:
        return mItemEndCallbacks;
    case eExchangeBegin:
        return mExchangeBeginCallbacks;
    case eExchangeEnd:
        break;
    }
    return mExchangeEndCallbacks;
}

bool DialogUI::SetScriptCallback(CallbackList which, const String& functionName)
{
    Callbacks<int>& list = GetCallbacks(which);
    if (which == eNewChoice || which == eDlgBegin || which == eDlgEnd) {
        // A callback of this list that is running now leaves it without being deleted; its call
        // frees it once it returns.
        for (RunningCall* call = mpRunning; call; call = call->mpOuter) {
            if (call->mpList == &list && call->mpEntry && !call->mbReplaced) {
                call->mpEntry->mFlags |= FunctionBase::kNotOwnedByList;
                call->mbReplaced = true;
            }
        }
        list.Clear();
    }
    return list.AddCallback(functionName);
}

void DialogUI::CallList(Callbacks<int>& list, int id)
{
    RunningCall call{&list, nullptr, false, mpRunning};
    mpRunning = &call;
    for (FunctionBase* entry = list.GetFirst(); entry;) {
        FunctionBase* next = entry->mpNext;
        call.mpEntry = entry;
        (*entry)(id);
        if (call.mbReplaced) {
            // The list was replaced during the call: the old entries after this one are gone.
            // A nested call of the same entry may have freed it already (mpEntry then null);
            // outer calls of it must not free it again.
            if (FunctionBase* replaced = call.mpEntry) {
                for (RunningCall* outer = call.mpOuter; outer; outer = outer->mpOuter) {
                    if (outer->mpEntry == replaced)
                        outer->mpEntry = nullptr;
                }
                delete replaced;
            }
            break;
        }
        entry = next;
    }
    mpRunning = call.mpOuter;
}

void DialogUI::DisplayDialogOptions(int id)
{
    if (msDialogUI)
        msDialogUI->CallList(msDialogUI->mNewChoiceCallbacks, id);
}

void DialogUI::EndUI(int id)
{
    // By index: ending a chore runs its controller's completion callbacks, which may reach here.
    for (int i = 0; i < mTimedTexts.mSize; ++i) {
        TimedText* text = mTimedTexts[i].Get();
        if (text && text->GetDialogInstanceID() == id)
            text->EarlyTerminate();
    }
}

Ptr<TimedText> DialogUI::FindTimedText(int id)
{
    for (const Ptr<TimedText>& text : mTimedTexts) {
        if (text && text->GetDialogInstanceID() == id)
            return text;
    }
    return Ptr<TimedText>();
}

void DialogUI::DispTempSpokenText(int id, Ptr<DialogExchange> exchange)
{
    mTimedTexts.Push_Back(Ptr<TimedText>(new TimedText(id, exchange)));
}

void DialogUI::DisplayTempSpokenText(int id, Ptr<DialogExchange> exchange)
{
    if (msDialogUI)
        msDialogUI->DispTempSpokenText(id, exchange);
}

void DialogUI::PeriodicCall()
{
    for (int i = 0; i < mTimedTexts.mSize;) {
        TimedText* text = mTimedTexts[i].Get();
        if (text && text->IsDone()) {
            mTimedTexts.RemoveElement(i);
            delete text;
        } else {
            ++i;
        }
    }
}
