// The classic dialogs at start-up (meta/TypeRegistry.h): the element classes with their lists and
// tables, the playback-mode enumeration, the resource ("dlg") and the actor map ("aam") with their
// handles, the runtime's classes, and the element kinds' stored extension of classic lines. The
// install step makes the dialog interface (DialogUI::msDialogUI) and the manager
// (DialogManager::msDialogManager) and answers the text objects' dialog texts
// (scene/DialogTextServices.h), the actor map's questions and the current conversation
// (scene/ActorMapServices.h), the script threads' waits on conversations and the interface's part
// of the script host's shutdown (scripting/ScriptServices.h), the end of the game world
// (scene/SceneServices.h), the subtitles' conversations (scene/SubtitleDialogServices.h) and the
// model's and timed texts' questions of the runtime (dlg/DialogRuntimeServices.h); the remove step
// undoes it all, deleting every conversation.

#include "acting/StyleGuideRef.h"
#include "animated_values/AnimatedValueTypes.h"
#include "dlg/ActorAgentMapper.h"
#include "dlg/DialogBranchInstance.h"
#include "dlg/DialogDialogInstance.h"
#include "dlg/DialogInstance.h"
#include "dlg/DialogItemInstance.h"
#include "dlg/DialogManager.h"
#include "dlg/DialogResource.h"
#include "dlg/DialogRuntimeServices.h"
#include "dlg/DialogUI.h"
#include "dlg/DialogUtils.h"
#include "language/DialogInstanceID.h"
#include "language/LanguageResource.h"
#include "meta/TypeRegistry.h"
#include "meta/ops/ContainerMetaOps.h"
#include "playback/PlaybackController.h"
#include "scene/ActorMapServices.h"
#include "scene/DialogTextServices.h"
#include "scene/SceneServices.h"
#include "scene/SubtitleDialogServices.h"
#include "scripting/ScriptObject.h"
#include "scripting/ScriptServices.h"

namespace {

void RegisterDlgClasses()
{
    MetaClassDescription_Typed<DialogBase>::GetMetaClassDescription();
    MetaClassDescription_Typed<DCArray<StyleGuideRef>>::GetMetaClassDescription();
    MetaClassDescription_Typed<Map<String, StyleGuideRef>>::GetMetaClassDescription();
    MetaClassDescription_Typed<DialogDialog>::GetMetaClassDescription();
    MetaClassDescription_Typed<DialogBranch>::GetMetaClassDescription();
    MetaClassDescription_Typed<DialogItem::EnumPlaybackMode>::GetMetaClassDescription();
    MetaClassDescription_Typed<DialogItem>::GetMetaClassDescription();
    MetaClassDescription_Typed<DCArray<ZqULong>>::GetMetaClassDescription();
    MetaClassDescription_Typed<DialogExchange::ExchangeElem>::GetMetaClassDescription();
    MetaClassDescription_Typed<DArray<DialogExchange::ExchangeElem>>::GetMetaClassDescription();
    MetaClassDescription_Typed<DialogExchange>::GetMetaClassDescription();
    MetaClassDescription_Typed<DialogLine>::GetMetaClassDescription();
    MetaClassDescription_Typed<DialogText>::GetMetaClassDescription();
    MetaClassDescription_Typed<Map<int, Ptr<DialogDialog>>>::GetMetaClassDescription();
    MetaClassDescription_Typed<Map<int, Ptr<DialogBranch>>>::GetMetaClassDescription();
    MetaClassDescription_Typed<Map<int, Ptr<DialogItem>>>::GetMetaClassDescription();
    MetaClassDescription_Typed<Map<int, Ptr<DialogExchange>>>::GetMetaClassDescription();
    MetaClassDescription_Typed<Map<int, Ptr<DialogLine>>>::GetMetaClassDescription();
    MetaClassDescription_Typed<Map<int, Ptr<DialogText>>>::GetMetaClassDescription();
    MetaClassDescription_Typed<ActorAgentMapper>::GetMetaClassDescription();
    MetaClassDescription_Typed<DialogInstanceID>::GetMetaClassDescription();
    MetaClassDescription_Typed<DialogInstance::BGChoreState>::GetMetaClassDescription();
    MetaClassDescription_Typed<DialogManager::Pending>::GetMetaClassDescription();
    MetaClassDescription_Typed<DialogBaseInstance<DialogDialog>>::GetMetaClassDescription();
    MetaClassDescription_Typed<DialogBaseInstance<DialogBranch>>::GetMetaClassDescription();
    MetaClassDescription_Typed<DialogBaseInstance<DialogItem>>::GetMetaClassDescription();
    MetaClassDescription_Typed<DialogDialogInstance>::GetMetaClassDescription();
    MetaClassDescription_Typed<DialogBranchInstance>::GetMetaClassDescription();
    MetaClassDescription_Typed<DialogItemInstance>::GetMetaClassDescription();
    const MetaClassDescription* line = MetaClassDescription_Typed<LanguageResource>::GetMetaClassDescription();
    DialogExchange::kLangResExtension = line->mExtension ? line->mExtension : "";
}

void RegisterDlgResources()
{
    RegisterAnimatedResourceHandle<DialogResource>();
    RegisterAnimatedResourceHandle<ActorAgentMapper>();
}

// A text object's text from a classic dialog resource: the named dialog text, refreshed from the
// game language database, without its comments and acting commands.
class DialogResourceTexts : public DialogTextServices {
public:
    bool GetDialogText(const HandleBase& dialogFile, const String& name, String& text) override
    {
        HandleObjectInfo* record = dialogFile.GetHandleObjectInfo();
        if (!record || record == HandleBase::kNotFound.GetHandleObjectInfo() ||
            record->mpClassDescription != Handle<DialogResource>::GetClass())
            return false;
        record->mFrameLastUsed = HandleObjectInfo::smCurrentFrame;
        if (!record->mpHandleObject && (record->mObjectName.empty() || !record->IsLoadable()))
            return false;
        HandleLock<DialogResource> resource;
        resource = Handle<DialogResource>(dialogFile);
        DialogResource* dialogs = resource.ObjectPointer();
        if (!dialogs)
            return false;
        if (Ptr<DialogText> found = dialogs->GetText(name)) {
            text = found->GetLangResProxy()->GetText(true);
            DialogUtils::RemoveAllComments(text);
        }
        return true;
    }
};

// The acting commands ask the game's actor map.
class DialogActorMap : public ActorMapServices {
public:
    bool GameActorExists(const String& name) override { return ActorAgentMapper::GameActorExists(name); }
    String GameActorToAgent(const String& actor) override { return ActorAgentMapper::GameActorToAgent(actor); }
    int GetCurrentSingleDialogInstanceID() override
    {
        return DialogManager::msDialogManager ? DialogManager::msDialogManager->GetCurrentSingleDialogInstanceID() : -1;
    }
};

DialogInstance* FindConversation(int id)
{
    return DialogManager::msDialogManager ? DialogManager::msDialogManager->GetDialogInstance(id) : nullptr;
}

// The model's and the timed texts' questions of the conversations.
class DialogRuntime : public DialogRuntimeServices {
public:
    bool IsItemInstanceVisible(DialogItem& item) override
    {
        DialogItemInstance question(Ptr<DialogItem>(&item), String(), -1, 0);
        return question.IsVisible();
    }
    bool HasDialogInstance(int id) override { return FindConversation(id) != nullptr; }
    void SetExecutingItemComplete(int id) override
    {
        if (DialogInstance* conversation = FindConversation(id))
            conversation->SetExecutingItemComplete();
    }
    const Map<String, String>* GetChoreAgentRemap() override
    {
        return DialogManager::msDialogManager ? &DialogManager::msDialogManager->GetChoreAgentRemap() : nullptr;
    }
};

// Subtitles learn their conversation from the controller's tag.
class DialogSubtitles : public SubtitleDialogServices {
public:
    int DialogInstanceID(PlaybackController& controller) override
    {
        const ::DialogInstanceID* tag =
            controller.GetObjData<::DialogInstanceID>(::DialogInstanceID::ObjectDataName(), false);
        return tag ? tag->mID : -1;
    }
    bool FindDialogInstance(int id, bool& showSubtitles) override
    {
        DialogInstance* conversation = FindConversation(id);
        if (conversation)
            showSubtitles = conversation->GetShowSubtitles();
        return conversation != nullptr;
    }
    int CurrentDialogInstanceID() override
    {
        return DialogManager::msDialogManager ? DialogManager::msDialogManager->GetExecutingInstanceID() : -1;
    }
};

// Script threads wait on conversations; the script state goes: the interface forgets its test
// callback's reference.
class DialogScriptServices : public ScriptDialogServices {
public:
    bool AddDialogWait(ScriptObject& thread, int id) override
    {
        DialogInstance* conversation = FindConversation(id);
        if (!conversation)
            return false;
        conversation->GetExitCallbacks().AddCallback(&thread, &ScriptObject::DialogCompleted);
        return true;
    }
    void RemoveDialogWait(ScriptObject& thread, int id) override
    {
        if (DialogInstance* conversation = FindConversation(id))
            conversation->RemoveExitCallback(&thread, &ScriptObject::DialogCompleted);
    }
    void ClearScriptCallbacks() override
    {
        if (DialogUI::msDialogUI)
            DialogUI::msDialogUI->ClearScriptCallbacks();
    }
};

// The end of the game world, when the classic dialogs are live: the interface's timed texts go.
class DialogSceneServices : public SceneDialogServices {
public:
    void DialogUIShutDown() override
    {
        if (DialogUI::msDialogUI)
            DialogUI::msDialogUI->ShutDown();
    }
    void DialogManagerDeleteAll() override
    {
        if (DialogManager::msDialogManager)
            DialogManager::msDialogManager->DeleteAll();
    }
};

DialogResourceTexts sTexts;
DialogTextServices* spTextsBefore = nullptr;
DialogActorMap sActorMap;
ActorMapServices* spActorMapBefore = nullptr;
DialogScriptServices sScript;
ScriptDialogServices* spScriptBefore = nullptr;
DialogSceneServices sScene;
SceneDialogServices* spSceneBefore = nullptr;
DialogRuntime sRuntime;
DialogRuntimeServices* spRuntimeBefore = nullptr;
DialogSubtitles sSubtitles;
SubtitleDialogServices* spSubtitlesBefore = nullptr;

void InstallDlgServices()
{
    spTextsBefore = DialogTextServices::Install(&sTexts);
    spActorMapBefore = ActorMapServices::Install(&sActorMap);
    spScriptBefore = ScriptDialogServices::Install(&sScript);
    spSceneBefore = SceneDialogServices::Install(&sScene);
    spRuntimeBefore = DialogRuntimeServices::Install(&sRuntime);
    spSubtitlesBefore = SubtitleDialogServices::Install(&sSubtitles);
    DialogUI::CreateDialogUI();
    DialogManager::CreateDialogManager();
}

void RemoveDlgServices()
{
    // The conversations go first: their element instances still ask the interface and the runtime.
    DialogManager::DestroyDialogManager();
    DialogUI::DestroyDialogUI();
    SubtitleDialogServices::Restore(&sSubtitles, spSubtitlesBefore);
    DialogRuntimeServices::Restore(&sRuntime, spRuntimeBefore);
    SceneDialogServices::Restore(&sScene, spSceneBefore);
    ScriptDialogServices::Restore(&sScript, spScriptBefore);
    ActorMapServices::Restore(&sActorMap, spActorMapBefore);
    DialogTextServices::Restore(&sTexts, spTextsBefore);
}

}  // namespace

extern const Meta::SubsystemRegistration gRegistration_dlg;
const Meta::SubsystemRegistration gRegistration_dlg = {
    .mpRegisterClasses = &RegisterDlgClasses,
    .mpRegisterResources = &RegisterDlgResources,
    .mpInstallServices = &InstallDlgServices,
    .mpRemoveServices = &RemoveDlgServices,
};
