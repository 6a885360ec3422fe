// The classic dialogs at start-up (meta/TypeRegistry.h): the element classes with their lists and
// tables, the playback-mode enumeration, the resource ("dlg") and the actor map ("aam") with their
// handles, and the element kinds' stored extension of classic lines. The install step makes the
// dialog interface (DialogUI::msDialogUI) and answers the text objects' dialog texts
// (scene/DialogTextServices.h), the actor map's questions of the acting commands
// (scene/ActorMapServices.h), the interface's part of the script host's shutdown
// (scripting/ScriptServices.h) and of the end of the game world (scene/SceneServices.h); the remove
// step undoes it all.

#include "acting/StyleGuideRef.h"
#include "animated_values/AnimatedValueTypes.h"
#include "dlg/ActorAgentMapper.h"
#include "dlg/DialogResource.h"
#include "dlg/DialogUI.h"
#include "dlg/DialogUtils.h"
#include "language/LanguageResource.h"
#include "meta/TypeRegistry.h"
#include "meta/ops/ContainerMetaOps.h"
#include "scene/ActorMapServices.h"
#include "scene/DialogTextServices.h"
#include "scene/SceneServices.h"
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
};

// The script state goes: the interface forgets its test callback's reference.
class DialogScriptServices : public ScriptDialogServices {
public:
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
};

DialogResourceTexts sTexts;
DialogTextServices* spTextsBefore = nullptr;
DialogActorMap sActorMap;
ActorMapServices* spActorMapBefore = nullptr;
DialogScriptServices sScript;
ScriptDialogServices* spScriptBefore = nullptr;
DialogSceneServices sScene;
SceneDialogServices* spSceneBefore = nullptr;

void InstallDlgServices()
{
    spTextsBefore = DialogTextServices::Install(&sTexts);
    spActorMapBefore = ActorMapServices::Install(&sActorMap);
    spScriptBefore = ScriptDialogServices::Install(&sScript);
    spSceneBefore = SceneDialogServices::Install(&sScene);
    DialogUI::CreateDialogUI();
}

void RemoveDlgServices()
{
    DialogUI::DestroyDialogUI();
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
