// The Dialog collection of script functions: the scripts' face of the classic dialogs (dlg/). They
// run dialogs and solo items of a dialog resource by name and get an instance id back (-1: none),
// continue, wait for, stop and steer those instances, select their choices (numbered from 1), fill
// the dialog interface's callback lists, set the runtime's four compatibility switches and the
// timed texts' chore mode, and read what an instance offers and plays and what a resource holds.
//
// Ids are numbers truncated toward zero; a missing one reads as 0, which names no instance. Element
// ids saturate to 0..4294967295 instead (NaN reads 0). Without the manager or the interface (the
// dlg/ install step makes both) every function gives its not-found result.
//
// While the dialog graphs are the live system the manager's frame step does nothing: a run is
// recorded and keeps its id but never advances. A wait on such an instance would never end, so it
// returns at once with a line.

#include "animation/Chore.h"
#include "dlg/DialogBranch.h"
#include "dlg/DialogBranchInstance.h"
#include "dlg/DialogDialog.h"
#include "dlg/DialogDialogInstance.h"
#include "dlg/DialogExchange.h"
#include "dlg/DialogInstance.h"
#include "dlg/DialogItem.h"
#include "dlg/DialogItemInstance.h"
#include "dlg/DialogLine.h"
#include "dlg/DialogManager.h"
#include "dlg/DialogResource.h"
#include "dlg/DialogUI.h"
#include "dlg/DialogUtils.h"
#include "dlg/TimedText.h"
#include "engine/EngineLanguageServices.h"
#include "engine/GameEngine.h"
#include "game_state/Note.h"
#include "language/LanguageResource.h"
#include "meta/ops/MetaOperationDefaults.h"
#include "meta/props/PropertySet.h"
#include "playback/PlaybackController.h"
#include "script_api/ScriptCall.h"
#include "scripting/ScriptServices.h"

#include "lua.h"

namespace {

DialogManager* Manager() { return DialogManager::msDialogManager; }

// The instance id at `index`: 0 when missing.
int LuaHelperID(ScriptCall& call, int index) { return call.ReadInteger(index, 0, "dialog id"); }

DialogInstance* LuaHelperInstance(int id) { return Manager() ? Manager()->GetDialogInstance(id) : nullptr; }

// The instance the number at `index` names, or null.
DialogInstance* LuaHelperConversation(ScriptCall& call, int index)
{
    return LuaHelperInstance(LuaHelperID(call, index));
}

// An explicit nil at `index` names the current dialog; anything else is read as an id.
DialogInstance* LuaHelperInstanceOrCurrent(ScriptCall& call, int index)
{
    if (call.Count() >= index && lua_isnil(call.State(), index))
        return Manager() ? Manager()->GetCurrentDialog() : nullptr;
    return LuaHelperConversation(call, index);
}

// The 0-based index of the 1-based choice at `index`, or -1 when it is outside the offered ones.
int LuaHelperChoice(ScriptCall& call, int index, DialogInstance* conversation)
{
    const int32_t choice = call.ReadInteger(index, 0, "choice");
    if (!conversation || choice < 1 || choice > conversation->GetNumItemChoices())
        return -1;
    return choice - 1;
}

// An element's unique id: negatives and NaN read 0, values from 2^32 up 4294967295.
ZqULong LuaHelperElementID(ScriptCall& call, int index)
{
    const double value = call.ReadNumber(index, 0.0f);
    if (!(value > 0.0))
        return 0u;
    if (value >= 4294967296.0)
        return 0xFFFFFFFFu;
    return ZqULong(value);
}

// Director's comments go unless the preferences keep them.
void LuaHelperStripComments(String& text)
{
    PropertySet* preferences = GameEngine::GetPreferences().ObjectPointer();
    const bool* strip =
        preferences ? preferences->GetKeyValue<bool>(Symbol(LanguageResource::msStripCommentsKey), true) : nullptr;
    if (!strip || *strip)
        DialogUtils::RemoveAllComments(text);
}

// The item instance that plays in the instance now: its solo item's, else its active branch's.
DialogItemInstance* LuaHelperPlayingItem(DialogInstance* conversation)
{
    if (!conversation)
        return nullptr;
    if (DialogItemInstance* solo = conversation->GetSoloInstance())
        return solo;
    return conversation->GetActiveDlgItemInstance();
}

int LuaHelperPushController(ScriptCall& call, PlaybackController* controller)
{
    if (!controller)
        return call.PushNil();
    ScriptManager::PushObject(call.State(), controller, ScriptPlaybackServices::Get().GetControllerClass());
    return call.Results();
}

// A resource's script object when the resource loads, else nil.
int LuaHelperPushResource(ScriptCall& call, const HandleBase& handle)
{
    if (!handle.GetHandleObjectPointer())
        return call.PushNil();
    return call.PushObject(ScriptManager::RetrieveScriptObject(handle.GetHandleObjectInfo()));
}

int LuaHelperPushSymbol(ScriptCall& call, const Symbol& symbol)
{
    ScriptManager::PushObject(call.State(), symbol);
    return call.Results();
}

// The names, or lines, at keys 1, 2, 3... of a new table.
int LuaHelperPushList(ScriptCall& call, const DCArray<String>& texts)
{
    lua_State* L = call.State();
    lua_createtable(L, texts.mSize, 0);
    for (int i = 0; i < texts.mSize; ++i) {
        lua_pushlstring(L, texts[i].c_str(), texts[i].size());
        lua_rawseti(L, -2, i + 1);
    }
    return call.Results();
}

// Whether a wait on `id` may sleep. While the graphs are live the classic manager never advances,
// so nothing would ever end the wait: the call says so and returns.
bool LuaHelperMayWait(ScriptCall& call, int id)
{
    if (!EngineDialogServices::Get().Dialog20Enabled())
        return true;
    call.Error() << "dialog " << id
                 << " does not advance while the dialog graphs are the live system; the wait ends at once\n";
    return false;
}

// Run, continue and the runs' arguments: a dialog or solo item name, and the start branch only when
// a third argument is given.
String LuaHelperBranchArgument(ScriptCall& call) { return call.Count() >= 3 ? call.ReadText(3) : String(); }

// ---- running, continuing, waiting and stopping ----

ZQ_SCRIPT_FUNCTION(Dialog, DialogRun)
{
    Handle<DialogResource> resource = call.ReadResource<DialogResource>(1);
    const String name = call.ReadText(2);
    const String branch = LuaHelperBranchArgument(call);
    call.Clear();
    return call.PushNumber(Manager() ? float(Manager()->RunDialog(resource, name, branch)) : -1.0f);
}

// The thread sleeps until the instance ends. A refused run costs the script one frame; a request
// dropped meanwhile (no instance bears the id any more) leaves the thread awake.
ZQ_SCRIPT_FUNCTION(Dialog, DialogRunAndWait)
{
    Handle<DialogResource> resource = call.ReadResource<DialogResource>(1);
    const String name = call.ReadText(2);
    const String branch = LuaHelperBranchArgument(call);
    call.Clear();
    const int id = Manager() ? Manager()->RunDialog(resource, name, branch) : -1;
    if (id == -1)
        return call.YieldFrame();
    // Without the calling thread's temporary buffer (off the engine's thread) it does not yield, so
    // it does not sleep either.
    if (!GameEngine::ExistTempBuffer() || !LuaHelperMayWait(call, id))
        return call.Results();
    return call.WaitOnDialog(id);
}

ZQ_SCRIPT_FUNCTION(Dialog, DialogContinue)
{
    const int id = LuaHelperID(call, 1);
    const String dialog = call.ReadText(2);
    const String branch = LuaHelperBranchArgument(call);
    call.Clear();
    return call.PushBoolean(Manager() && Manager()->ContinueDialog(id, dialog, branch));
}

ZQ_SCRIPT_FUNCTION(Dialog, DialogContinueAndWait)
{
    const int id = LuaHelperID(call, 1);
    const String dialog = call.ReadText(2);
    const String branch = LuaHelperBranchArgument(call);
    call.Clear();
    if (!Manager() || !Manager()->ContinueDialog(id, dialog, branch) || !LuaHelperMayWait(call, id))
        return call.Results();
    return call.WaitOnDialog(id);
}

ZQ_SCRIPT_FUNCTION(Dialog, DialogWait)
{
    const int id = LuaHelperID(call, 1);
    call.Clear();
    if (!LuaHelperInstance(id) || !LuaHelperMayWait(call, id))
        return call.Results();
    return call.WaitOnDialog(id);
}

ZQ_SCRIPT_FUNCTION(Dialog, DialogStop)
{
    const int id = LuaHelperID(call, 1);
    call.Clear();
    return call.PushBoolean(Manager() && Manager()->StopDialog(id));
}

ZQ_SCRIPT_FUNCTION(Dialog, DialogStopAll)
{
    call.Clear();
    if (Manager())
        Manager()->StopAll();
    return call.Results();
}

ZQ_SCRIPT_FUNCTION(Dialog, DialogSetBranch)
{
    DialogInstance* conversation = LuaHelperInstanceOrCurrent(call, 1);
    const String dialog = call.ReadText(2);
    const String branch = call.ReadText(3);
    call.Clear();
    if (conversation)
        conversation->SetActiveBranch(dialog, branch);
    return call.Results();
}

// The current branch instance takes the jump when its playing item finishes.
ZQ_SCRIPT_FUNCTION(Dialog, DialogJumpToBranch)
{
    DialogInstance* conversation = LuaHelperInstanceOrCurrent(call, 1);
    const String branch = call.ReadText(2);
    call.Clear();
    DialogDialogInstance* dialog = conversation && !branch.empty() ? conversation->GetActiveDlgDlgInstance() : nullptr;
    DialogBranchInstance* current = dialog ? dialog->CurrentBranchInstance() : nullptr;
    if (current)
        current->RequestJump(branch);
    return call.PushBoolean(current != nullptr);
}

ZQ_SCRIPT_FUNCTION(Dialog, DialogSelectChoice)
{
    DialogInstance* conversation = LuaHelperConversation(call, 1);
    const int choice = LuaHelperChoice(call, 2, conversation);
    call.Clear();
    if (choice >= 0)
        conversation->SelectItem(choice);
    return call.PushBoolean(choice >= 0);
}

ZQ_SCRIPT_FUNCTION(Dialog, DialogIsRunning)
{
    const bool any = call.IsAbsent(1);
    const int id = any ? 0 : LuaHelperID(call, 1);
    call.Clear();
    if (any)
        return call.PushBoolean(Manager() && Manager()->IsInstanceActive());
    return call.PushBoolean(LuaHelperInstance(id) != nullptr);
}

ZQ_SCRIPT_FUNCTION(Dialog, DialogGetCurrentID)
{
    call.Clear();
    const int id = Manager() ? Manager()->GetCurrentDialogID() : -1;
    return id == -1 ? call.PushNil() : call.PushNumber(float(id));
}

ZQ_SCRIPT_FUNCTION(Dialog, DialogLineIsRunning)
{
    call.Clear();
    if (!Manager())
        return call.PushBoolean(false);
    if (DialogInstance* current = Manager()->GetCurrentDialog())
        return call.PushBoolean(current->GetActiveDlgItemInstance() || Manager()->GetNumSoloInstanceIDs() > 0);
    return call.PushBoolean(Manager()->IsInstanceActive());
}

ZQ_SCRIPT_FUNCTION(Dialog, DialogIsSoloItemRunning)
{
    const int id = LuaHelperID(call, 1);
    call.Clear();
    DialogInstance* conversation = LuaHelperInstance(id);
    return call.PushBoolean(conversation &&
                            (conversation->GetSoloInstance() || Manager()->IsPendingSoloItemInstance(id)));
}

// Keeps its arguments.
ZQ_SCRIPT_FUNCTION(Dialog, DialogClearRuntimeState)
{
    DialogManager::ClearAllDlgState();
    return call.Results();
}

ZQ_SCRIPT_FUNCTION(Dialog, DialogAdvanceCurrentLine)
{
    const int id = call.IsAbsent(1) ? -1 : LuaHelperID(call, 1);
    call.Clear();
    if (!Manager())
        return call.Results();
    if (id == -1)
        Manager()->AdvanceAllInstancesCurrentLine();
    else
        Manager()->AdvanceInstanceCurrentLine(id);
    return call.Results();
}

// Resources check nothing of their own.
ZQ_SCRIPT_FUNCTION(Dialog, DialogSanityCheck)
{
    call.Clear();
    return call.Results();
}

// Pairs of names: an agent of the chores, the agent that takes its part. An odd count reads none,
// so the remap is cleared.
ZQ_SCRIPT_FUNCTION(Dialog, DialogSetChoreAgentRemap)
{
    Map<String, String> remap;
    const int count = call.Count();
    if (count % 2 == 0)
        for (int i = 1; i < count; i += 2) {
            const String key = call.ReadText(i);
            remap[key] = call.ReadText(i + 1);
        }
    call.Clear();
    if (Manager())
        Manager()->SetChoreAgentRemap(remap);
    return call.Results();
}

// ---- switches: each sets one flag for the rest of the run, and keeps its arguments ----

ZQ_SCRIPT_FUNCTION(Dialog, TimedTextUseCreateChores)
{
    TimedText::GetFlags() |= TimedText::eCreateChores;
    return call.Results();
}

int LuaHelperSetBehavior(ScriptCall& call, int flag)
{
    if (Manager())
        Manager()->SetBehaviorFlag(flag);
    return call.Results();
}

ZQ_SCRIPT_FUNCTION(Dialog, DialogSetBCItemExecuteBehavior)
{
    return LuaHelperSetBehavior(call, DialogManager::eBCItemExecuteBehavior);
}

ZQ_SCRIPT_FUNCTION(Dialog, DialogSetBCEnterItemBehavior)
{
    return LuaHelperSetBehavior(call, DialogManager::eBCEnterItemBehavior);
}

ZQ_SCRIPT_FUNCTION(Dialog, DialogSetBGChoreBehaviorVersion2)
{
    return LuaHelperSetBehavior(call, DialogManager::eBGChoreBehaviorVersion2);
}

ZQ_SCRIPT_FUNCTION(Dialog, DialogSetAllowDispTextForEmptyExchangesBehavior)
{
    return LuaHelperSetBehavior(call, DialogManager::eAllowDispTextForEmptyExchangesBehavior);
}

// ---- the interface's callbacks: new choices, dialog begin and end replace their list, the others
// append ----

int LuaHelperSetCallback(ScriptCall& call, DialogUI::CallbackList list)
{
    const String name = call.ReadText(1);
    call.Clear();
    if (DialogUI::msDialogUI)
        DialogUI::msDialogUI->SetScriptCallback(list, name);
    return call.Results();
}

ZQ_SCRIPT_FUNCTION(Dialog, DialogUISetNewChoiceCallback) { return LuaHelperSetCallback(call, DialogUI::eNewChoice); }

ZQ_SCRIPT_FUNCTION(Dialog, DialogUISetDlgBeginCallback) { return LuaHelperSetCallback(call, DialogUI::eDlgBegin); }

ZQ_SCRIPT_FUNCTION(Dialog, DialogUISetDlgEndCallback) { return LuaHelperSetCallback(call, DialogUI::eDlgEnd); }

ZQ_SCRIPT_FUNCTION(Dialog, DialogUISetBranchBeginCallback)
{
    return LuaHelperSetCallback(call, DialogUI::eBranchBegin);
}

ZQ_SCRIPT_FUNCTION(Dialog, DialogUISetBranchEndCallback) { return LuaHelperSetCallback(call, DialogUI::eBranchEnd); }

ZQ_SCRIPT_FUNCTION(Dialog, DialogUISetItemBeginCallback) { return LuaHelperSetCallback(call, DialogUI::eItemBegin); }

ZQ_SCRIPT_FUNCTION(Dialog, DialogUISetItemEndCallback) { return LuaHelperSetCallback(call, DialogUI::eItemEnd); }

ZQ_SCRIPT_FUNCTION(Dialog, DialogUISetExchangeBeginCallback)
{
    return LuaHelperSetCallback(call, DialogUI::eExchangeBegin);
}

ZQ_SCRIPT_FUNCTION(Dialog, DialogUISetExchangeEndCallback)
{
    return LuaHelperSetCallback(call, DialogUI::eExchangeEnd);
}

ZQ_SCRIPT_FUNCTION(Dialog, DialogUISetDlgTestCallback)
{
    const String name = call.ReadText(1);
    call.Clear();
    if (DialogUI::msDialogUI)
        DialogUI::msDialogUI->SetDialogTestCallback(name);
    return call.Results();
}

// An empty name switches the callback off.
ZQ_SCRIPT_FUNCTION(Dialog, DialogSetExchangeRepeatedCallback)
{
    const String name = call.ReadText(1);
    call.Clear();
    if (Manager())
        Manager()->SetExchangeRepeatedCallback(name);
    return call.Results();
}

// ---- what an instance offers and plays ----

ZQ_QUIET_SCRIPT_FUNCTION(Dialog, DialogGetNumChoices)
{
    DialogInstance* conversation = LuaHelperConversation(call, 1);
    call.Clear();
    return call.PushNumber(conversation ? float(conversation->GetNumItemChoices()) : -1.0f);
}

ZQ_QUIET_SCRIPT_FUNCTION(Dialog, DialogGetChoiceDispText)
{
    DialogInstance* conversation = LuaHelperConversation(call, 1);
    const int choice = LuaHelperChoice(call, 2, conversation);
    call.Clear();
    String text = choice >= 0 ? conversation->ItemDisplayTextAtIndex(choice) : String();
    LuaHelperStripComments(text);
    return call.PushText(text);
}

ZQ_QUIET_SCRIPT_FUNCTION(Dialog, DialogGetChoiceFirstLine)
{
    DialogInstance* conversation = LuaHelperConversation(call, 1);
    const int choice = LuaHelperChoice(call, 2, conversation);
    call.Clear();
    String text = choice >= 0 ? conversation->ItemFirstLineTextAtIndex(choice) : String();
    LuaHelperStripComments(text);
    return call.PushText(text);
}

ZQ_QUIET_SCRIPT_FUNCTION(Dialog, DialogGetChoiceName)
{
    DialogInstance* conversation = LuaHelperConversation(call, 1);
    const int choice = LuaHelperChoice(call, 2, conversation);
    call.Clear();
    return call.PushText(choice >= 0 ? conversation->ItemNameAtIndex(choice) : String());
}

ZQ_QUIET_SCRIPT_FUNCTION(Dialog, DialogGetChoiceUserdata)
{
    DialogInstance* conversation = LuaHelperConversation(call, 1);
    const int choice = LuaHelperChoice(call, 2, conversation);
    call.Clear();
    if (choice < 0)
        return call.PushNil();
    return LuaHelperPushSymbol(call, conversation->ItemUserDataAtIndex(choice));
}

ZQ_QUIET_SCRIPT_FUNCTION(Dialog, DialogGetChoiceTexture)
{
    DialogInstance* conversation = LuaHelperConversation(call, 1);
    const int choice = LuaHelperChoice(call, 2, conversation);
    call.Clear();
    if (choice < 0)
        return call.PushNil();
    return LuaHelperPushResource(call, conversation->ItemTextureAtIndex(choice));
}

// The playing line's controller, else the instance's timed text's; one argument of -1, or none,
// names the current dialog.
ZQ_QUIET_SCRIPT_FUNCTION(Dialog, DialogGetCurPlaybackController)
{
    int id = call.Count() == 1 ? call.ReadInteger(1, -1, "dialog id") : -1;
    call.Clear();
    if (id == -1)
        id = Manager() ? Manager()->GetCurrentDialogID() : -1;
    DialogInstance* conversation = LuaHelperInstance(id);
    if (!conversation)
        return call.PushNil();
    DialogItemInstance* item = conversation->GetActiveDlgItemInstance();
    if (item && item->GetExchangeController())
        return LuaHelperPushController(call, item->GetExchangeController());
    Ptr<TimedText> text = DialogUI::msDialogUI ? DialogUI::msDialogUI->FindTimedText(id) : Ptr<TimedText>();
    return LuaHelperPushController(call, text ? text->GetPlaybackController().Get() : nullptr);
}

// The playing line's controller of the instance, else of the current dialog; no timed text.
ZQ_QUIET_SCRIPT_FUNCTION(Dialog, DialogGetPlaybackController)
{
    DialogInstance* conversation = LuaHelperConversation(call, 1);
    call.Clear();
    if (!conversation && Manager())
        conversation = Manager()->GetCurrentDialog();
    DialogItemInstance* item = conversation ? conversation->GetActiveDlgItemInstance() : nullptr;
    return LuaHelperPushController(call, item ? item->GetExchangeController() : nullptr);
}

ZQ_QUIET_SCRIPT_FUNCTION(Dialog, DialogGetInstanceActiveDlgName)
{
    DialogInstance* conversation = LuaHelperConversation(call, 1);
    call.Clear();
    return call.PushText(conversation ? conversation->GetActiveDialogName() : String());
}

// A pending solo-item request's item, else a running solo item's.
ZQ_QUIET_SCRIPT_FUNCTION(Dialog, DialogIsSoloItemCutscene)
{
    const int id = LuaHelperID(call, 1);
    call.Clear();
    Ptr<DialogItem> item;
    if (Manager() && Manager()->IsPendingSoloItemInstance(id)) {
        item = Manager()->GetPendingSoloItem(id);
    } else if (DialogInstance* conversation = LuaHelperInstance(id)) {
        if (DialogItemInstance* solo = conversation->GetSoloInstance())
            item = solo->mpElement;
    }
    return call.PushBoolean(item && item->mbCutscene);
}

ZQ_QUIET_SCRIPT_FUNCTION(Dialog, DialogGetSoloItemChore)
{
    DialogInstance* conversation = LuaHelperConversation(call, 1);
    call.Clear();
    DialogItemInstance* solo = conversation ? conversation->GetSoloInstance() : nullptr;
    Ptr<DialogExchange> exchange =
        solo && solo->mpElement ? solo->mpElement->GetExchangeAt(solo->GetCurrentExchangeIndex()) : nullptr;
    if (!exchange)
        return call.PushNil();
    return LuaHelperPushResource(call, exchange->mhChore);
}

ZQ_QUIET_SCRIPT_FUNCTION(Dialog, DialogItemExitsDialog)
{
    DialogItemInstance* playing = LuaHelperPlayingItem(LuaHelperConversation(call, 1));
    call.Clear();
    if (!playing || !playing->mpElement)
        return call.PushNil();
    return call.PushBoolean(playing->mpElement->mExitTrigger == DialogItem::eExitDialog);
}

// The item's trigger, not the exchange's, once the item has an exchange at its current index.
ZQ_QUIET_SCRIPT_FUNCTION(Dialog, DialogExchangeExitsDialog)
{
    DialogItemInstance* playing = LuaHelperPlayingItem(LuaHelperConversation(call, 1));
    call.Clear();
    DialogItem* item = playing ? playing->mpElement.Get() : nullptr;
    if (!item || !item->GetExchangeAt(playing->GetCurrentExchangeIndex()))
        return call.PushNil();
    return call.PushBoolean(item->mExitTrigger == DialogItem::eExitDialog);
}

// ---- what a resource holds ----

ZQ_QUIET_SCRIPT_FUNCTION(Dialog, DialogExists)
{
    Handle<DialogResource> resource = call.ReadResource<DialogResource>(1);
    const String name = call.ReadText(2);
    const bool visibleOnly = call.Count() >= 3 && call.ReadBoolean(3);
    call.Clear();
    DialogResource* res = resource.ObjectPointer();
    return call.PushBoolean(res && (res->GetDialog(name) || res->GetSoloItem(name, visibleOnly)));
}

// A table of {category, text} per entry of every note of the item's exchanges, in exchange order,
// notes by id; no result without the resource or the item.
ZQ_QUIET_SCRIPT_FUNCTION(Dialog, DialogGetSoloItemNotes)
{
    Handle<DialogResource> resource = call.ReadResource<DialogResource>(1);
    const String name = call.ReadText(2);
    call.Clear();
    DialogResource* res = resource.ObjectPointer();
    Ptr<DialogItem> item = res ? res->GetSoloItem(name, false) : nullptr;
    if (!item)
        return call.Results();
    Meta::CollectTypedInfo found(MetaClassDescription_Typed<NoteCollection>::GetMetaClassDescription());
    found.mFlags = 1;  // through the item's exchanges
    PerformMetaOperation(item.Get(), MetaClassDescription_Typed<DialogItem>::GetMetaClassDescription(), nullptr,
                         eMetaOpCollectTyped, Meta::MetaOperation_CollectTyped, &found);
    if (!call.Room(3))
        return call.Results();
    lua_newtable(L);
    int key = 0;
    for (int c = 0; c < found.mpObjects->mSize; ++c) {
        const NoteCollection* notes = static_cast<const NoteCollection*>((*found.mpObjects)[c]);
        Set<int> ids;
        notes->GetNoteIDs(ids, true);
        for (int noteID : ids) {
            Ptr<Note> note = notes->GetNote(noteID);
            if (!note)
                continue;
            for (int e = 0; e < note->mEntries.mSize; ++e) {
                const Note::Entry* entry = note->mEntries[e].Get();
                if (!entry)
                    continue;
                lua_createtable(L, 0, 2);
                lua_pushlstring(L, entry->mCategory.c_str(), entry->mCategory.size());
                lua_setfield(L, -2, "category");
                lua_pushlstring(L, entry->mText.c_str(), entry->mText.size());
                lua_setfield(L, -2, "text");
                lua_rawseti(L, -2, ++key);
            }
        }
    }
    return call.Results();
}

ZQ_QUIET_SCRIPT_FUNCTION(Dialog, DialogGetText)
{
    Handle<DialogResource> resource = call.ReadResource<DialogResource>(1);
    const String name = call.ReadText(2);
    call.Clear();
    DialogResource* res = resource.ObjectPointer();
    Ptr<DialogText> text = res ? res->GetText(name) : nullptr;
    String out = text ? text->GetLangResProxy()->GetText(true) : String();
    LuaHelperStripComments(out);
    return call.PushText(out);
}

ZQ_QUIET_SCRIPT_FUNCTION(Dialog, DialogGetSoloItemNumExchanges)
{
    Handle<DialogResource> resource = call.ReadResource<DialogResource>(1);
    const String name = call.ReadText(2);
    call.Clear();
    DialogResource* res = resource.ObjectPointer();
    Ptr<DialogItem> item = res ? res->GetSoloItem(name, false) : nullptr;
    return item ? call.PushNumber(float(item->mExchanges.mSize)) : call.PushNil();
}

ZQ_QUIET_SCRIPT_FUNCTION(Dialog, DialogGetSoloItemUserdata)
{
    Handle<DialogResource> resource = call.ReadResource<DialogResource>(1);
    const String name = call.ReadText(2);
    call.Clear();
    DialogResource* res = resource.ObjectPointer();
    Ptr<DialogItem> item = res ? res->GetSoloItem(name, true) : nullptr;
    return item ? LuaHelperPushSymbol(call, item->mUserData) : call.PushNil();
}

// Dialogs, then solo items, then texts; the kind ("interactive", "solo", "text", any case) only
// when it is the second of exactly two arguments.
ZQ_QUIET_SCRIPT_FUNCTION(Dialog, DialogGetAllNames)
{
    Handle<DialogResource> resource = call.ReadResource<DialogResource>(1);
    const String kind = call.Count() == 2 ? call.ReadText(2) : String();
    call.Clear();
    DialogResource* res = resource.ObjectPointer();
    if (!res)
        return call.PushNil();
    DCArray<String> names;
    if (kind.empty() || kind.IsEquivalentTo("interactive"))
        for (int i = 0; i < res->mDialogs.mSize; ++i)
            if (Ptr<DialogDialog> dialog = res->GetDialogAt(i))
                names.Push_Back(dialog->mName);
    if (kind.empty() || kind.IsEquivalentTo("solo"))
        for (int i = 0; i < res->mSoloItems.mSize; ++i)
            if (Ptr<DialogItem> item = res->GetSoloItemAt(i))
                names.Push_Back(item->mName);
    if (kind.empty() || kind.IsEquivalentTo("text"))
        for (int i = 0; i < res->mTexts.mSize; ++i)
            if (Ptr<DialogText> text = res->GetTextAt(i))
                names.Push_Back(text->mName);
    return LuaHelperPushList(call, names);
}

// The exchange of that unique id, or null (the element missing, or of another kind).
DialogExchange* LuaHelperExchange(ScriptCall& call)
{
    Handle<DialogResource> resource = call.ReadResource<DialogResource>(1);
    const ZqULong uid = LuaHelperElementID(call, 2);
    call.Clear();
    DialogResource* res = resource.ObjectPointer();
    return res ? dynamic_cast<DialogExchange*>(res->GetDialogBaseByUniqueID(uid)) : nullptr;
}

ZQ_QUIET_SCRIPT_FUNCTION(Dialog, DialogExchangeGetNumLines)
{
    DialogExchange* exchange = LuaHelperExchange(call);
    return exchange ? call.PushNumber(float(exchange->GetNumLines())) : call.PushNil();
}

ZQ_QUIET_SCRIPT_FUNCTION(Dialog, DialogExchangeGetChore)
{
    DialogExchange* exchange = LuaHelperExchange(call);
    return exchange ? LuaHelperPushResource(call, exchange->mhChore) : call.PushNil();
}

// "FILE: <resource>\t ...\t EXCHANGE NUMBER: <k>" for each exchange whose chore is missing (k counted
// from 1): dialogs' branches (enter items, items, exit items), then solo items.
void LuaHelperListMissing(const String& head, DialogItem& item, DCArray<String>& lines)
{
    for (int k = 0; k < item.mExchanges.mSize; ++k) {
        Ptr<DialogExchange> exchange = item.GetExchangeAt(k);
        if (exchange && !exchange->mhChore.HasObject())
            lines.Push_Back(head + item.mName + "\t EXCHANGE NUMBER: " + String(k + 1));
    }
}

ZQ_QUIET_SCRIPT_FUNCTION(Dialog, DialogGetMissingChores)
{
    Handle<DialogResource> resource = call.ReadResource<DialogResource>(1);
    call.Clear();
    DialogResource* res = resource.ObjectPointer();
    if (!res)
        return call.Results();
    const String file = "FILE: " + res->mName;
    DCArray<String> lines;
    for (int d = 0; d < res->mDialogs.mSize; ++d) {
        Ptr<DialogDialog> dialog = res->GetDialogAt(d);
        for (int b = 0; dialog && b < dialog->mBranches.mSize; ++b) {
            Ptr<DialogBranch> branch = dialog->GetBranchAt(b);
            if (!branch)
                continue;
            const String head = file + "\t DIALOG: " + dialog->mName + "\t BRANCH: " + branch->mName;
            for (int i = 0; i < branch->mEnterItems.mSize; ++i)
                if (Ptr<DialogItem> item = branch->GetEnterItemAt(i))
                    LuaHelperListMissing(head + "\t ENTER ITEM: ", *item, lines);
            for (int i = 0; i < branch->mItems.mSize; ++i)
                if (Ptr<DialogItem> item = branch->GetItemAt(i))
                    LuaHelperListMissing(head + "\t ITEM: ", *item, lines);
            for (int i = 0; i < branch->mExitItems.mSize; ++i)
                if (Ptr<DialogItem> item = branch->GetExitItemAt(i))
                    LuaHelperListMissing(head + "\t EXIT ITEM: ", *item, lines);
        }
    }
    for (int i = 0; i < res->mSoloItems.mSize; ++i)
        if (Ptr<DialogItem> item = res->GetSoloItemAt(i))
            LuaHelperListMissing(file + "\t SOLO ITEM: ", *item, lines);
    return LuaHelperPushList(call, lines);
}

// The setters change the loaded resource in memory only.
ZQ_QUIET_SCRIPT_FUNCTION(Dialog, DialogSetBranchBackgroundChore)
{
    Handle<DialogResource> resource = call.ReadResource<DialogResource>(1);
    const String dialogName = call.ReadText(2);
    const String branchName = call.ReadText(3);
    Handle<Chore> chore = call.ReadResource<Chore>(4);
    call.Clear();
    if (!resource.HasObject() || !chore.ObjectPointer())
        return call.Results();
    Ptr<DialogDialog> dialog = resource.ObjectPointer() ? resource->GetDialog(dialogName) : nullptr;
    if (Ptr<DialogBranch> branch = dialog ? dialog->GetBranch(branchName) : nullptr)
        branch->mhBackgroundChore = chore;
    return call.Results();
}

ZQ_QUIET_SCRIPT_FUNCTION(Dialog, DialogSetDialogBackgroundChore)
{
    Handle<DialogResource> resource = call.ReadResource<DialogResource>(1);
    const String dialogName = call.ReadText(2);
    Handle<Chore> chore = call.ReadResource<Chore>(3);
    call.Clear();
    if (!resource.HasObject() || !chore.ObjectPointer())
        return call.Results();
    if (Ptr<DialogDialog> dialog = resource.ObjectPointer() ? resource->GetDialog(dialogName) : nullptr)
        dialog->mhBackgroundChore = chore;
    return call.Results();
}

}  // namespace
