// The Dialog collection of script functions, so far those a classic conversation with choices
// needs: DialogRunAndWait (run a dialog or solo item of a classic dialog resource and wait for its
// end), DialogUISetNewChoiceCallback (the function told when a branch offers choices),
// DialogGetNumChoices, DialogGetChoiceDispText and DialogSelectChoice (the offered choices, numbered
// from 1). Ids and choices are numbers truncated to integers; one outside the integers names none
// (with a line).

#include "dlg/DialogInstance.h"
#include "dlg/DialogManager.h"
#include "dlg/DialogResource.h"
#include "dlg/DialogUI.h"
#include "dlg/DialogUtils.h"
#include "engine/GameEngine.h"
#include "language/LanguageResource.h"
#include "meta/props/PropertySet.h"
#include "script_api/ScriptCall.h"

namespace {

// The conversation the number at `index` names, or null.
DialogInstance* LuaHelperConversation(ScriptCall& call, int index)
{
    const int32_t id = call.ReadInteger(index, -1, "dialog id");
    if (!DialogManager::msDialogManager || id < 1)
        return nullptr;
    return DialogManager::msDialogManager->GetDialogInstance(id);
}

// The 0-based index of the 1-based choice at `index`, or -1 when it is outside the offered ones.
int LuaHelperChoice(ScriptCall& call, int index, DialogInstance* conversation)
{
    const int32_t choice = call.ReadInteger(index, 0, "choice");
    if (!conversation || choice < 1 || choice > conversation->GetNumItemChoices())
        return -1;
    return choice - 1;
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

// The thread sleeps until the conversation ends; a request the manager refused (-1) returns at
// once, and one it took but dropped already (no conversation bears the id) leaves the thread awake.
ZQ_SCRIPT_FUNCTION(Dialog, DialogRunAndWait)
{
    Handle<DialogResource> resource = call.ReadResource<DialogResource>(1);
    const String name = call.ReadText(2);
    const String branch = call.Count() >= 3 ? call.ReadText(3) : String();
    call.Clear();
    const int id =
        DialogManager::msDialogManager ? DialogManager::msDialogManager->RunDialog(resource, name, branch) : -1;
    return call.WaitOnDialog(id);
}

ZQ_SCRIPT_FUNCTION(Dialog, DialogUISetNewChoiceCallback)
{
    const String name = call.ReadText(1);
    call.Clear();
    if (DialogUI::msDialogUI)
        DialogUI::msDialogUI->SetScriptCallback(DialogUI::eNewChoice, name);
    return 0;
}

ZQ_SCRIPT_FUNCTION(Dialog, DialogGetNumChoices)
{
    DialogInstance* conversation = LuaHelperConversation(call, 1);
    call.Clear();
    return call.PushNumber(conversation ? float(conversation->GetNumItemChoices()) : 0.0f);
}

ZQ_SCRIPT_FUNCTION(Dialog, DialogGetChoiceDispText)
{
    DialogInstance* conversation = LuaHelperConversation(call, 1);
    const int choice = LuaHelperChoice(call, 2, conversation);
    call.Clear();
    String text = choice >= 0 ? conversation->ItemDisplayTextAtIndex(choice) : String();
    LuaHelperStripComments(text);
    return call.PushText(text);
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

}  // namespace
