/*
 * Adapters that answer the engine, language, script, scene and text folders by forwarding to the
 * dialog utilities, to graphs and to the running dialog manager. The calls that need the manager
 * look it up each time and answer with false, null or the uninitialised id when there is none.
 * Graph handles are checked to hold dialog graphs before they are cast.
 */
#include "dialog/DlgServices.h"

#include "dialog/Dlg.h"
#include "dialog/DlgNodeChoices.h"
#include "dialog/DlgNodeCriteria.h"
#include "dialog/DlgNodeStartExitText.h"
#include "dialog/DlgSystemSettings.h"
#include "dialog/runtime/DlgInstance.h"
#include "dialog/runtime/DlgManager.h"
#include "dialog/runtime/DlgUtils.h"
#include "scripting/ScriptObject.h"

void DlgEngineServices::ResetDialog20Enabled() { DlgUtils::ResetDialog20Enabled(); }

bool DlgEngineServices::Dialog20Enabled() { return DlgUtils::Dialog20Enabled(); }

void DlgEngineServices::Dialog20SetEnabled(bool enable) { DlgUtils::Dialog20SetEnabled(enable); }

void DlgEngineServices::DlgSetGameLanguage(const String& language) { Dlg::SetGameLanguage(language); }

void DlgEngineServices::DlgSetDebuggingMode(bool on) { DlgPrefs::SetDebuggingMode(on); }

void DlgEngineServices::OnProjectPresentationPropsChanged(const Handle<PropertySet>& props)
{
    DlgNodeChoices::OnProjectPresentationPropsChanged(props);
}

LanguageDB* DlgLanguageServices::GetLangDB(const HandleBase& graph)
{
    // The handle must hold a dialog graph; the static_cast below relies on this check.
    if (graph.GetHandleMetaClassDescription() != Handle<Dlg>::GetClass())
        return nullptr;
    Dlg* dlg = static_cast<Dlg*>(graph.GetHandleObjectPointer());
    return dlg ? dlg->GetLangDB() : nullptr;
}

String DlgLanguageServices::FindDlgNameByLanguageDB(const LanguageDB& db)
{
    Ptr<Dlg> dlg = Dlg::FindDlgByLanguageDB(db);
    return dlg ? dlg->mName : String();
}

bool DlgLanguageServices::AllowEndlessLangAliasChain()
{
    const DlgManager* manager = DlgManager::GetManager();
    // True only with a manager whose behaviour flags include the endless-alias bit.
    return manager && (manager->mBehaviorFlags & DlgManager::eBehaviorAllowEndlessLangAliasChain);
}

int DlgLanguageServices::GetCurrentInstanceID()
{
    const DlgManager* manager = DlgManager::GetManager();
    // Without a manager the uninitialised id is returned.
    return manager ? manager->mChoreInstanceOwnerID : UID::msUninitUID;
}

bool DlgScriptServices::AddDlgWait(ScriptObject& thread, int id)
{
    DlgManager* manager = DlgManager::GetManager();
    // A missing manager and an unknown id both end in false.
    Ptr<DlgInstance> instance = manager ? manager->FindDlg(id) : Ptr<DlgInstance>();
    if (!instance)
        return false;
    instance->mCompletedCallbacks.AddCallback(&thread, &ScriptObject::DlgCompleted);
    return true;
}

void DlgScriptServices::RemoveDlgWait(ScriptObject& thread, int id)
{
    DlgManager* manager = DlgManager::GetManager();
    // Removing from a run that no longer exists is skipped without a report.
    if (Ptr<DlgInstance> instance = manager ? manager->FindDlg(id) : Ptr<DlgInstance>())
        instance->mCompletedCallbacks.RemoveCallback(&thread, &ScriptObject::DlgCompleted);
}

void DlgSceneServices::DlgManagerOnChangeScenes()
{
    if (DlgManager* manager = DlgManager::GetManager())
        manager->OnChangeScenes();
}

bool DlgGraphTextServices::GetDlgNodeText(const HandleBase& graph, const String& nodeName, String& text)
{
    DlgManager* manager = DlgManager::GetManager();
    if (!manager || graph.GetHandleMetaClassDescription() != Handle<Dlg>::GetClass())
        return false;
    HandleLock<Dlg> locked;
    // The lock keeps the graph loaded while the evaluation below walks it.
    locked = Handle<Dlg>(graph.GetHandleObjectInfo());
    if (!locked.ObjectPointer())
        return false;
    Ptr<DlgContext> context(
        new DlgContext(locked, DlgContext::eModeEvaluateCounting, Ptr<UID::Generator>(), Ptr<PropertySet>()));
    if (!context)
        return false;
    DlgNodeCriteria criteria;
    // Restricts the evaluation to text nodes, so the result is meant to be a text node or nothing.
    criteria.AddClassID(DlgConstants::eDlgNodeClassID_Text);
    const NodeAndDlg found = manager->EvaluateDlg(context, Handle<Dlg>(), criteria, Symbol(nodeName), true);
    // A null or non-text result gives false.
    DlgNodeText* node = dynamic_cast<DlgNodeText*>(found.mpNode.Get());
    if (!node)
        return false;
    text = node->mLangResProxy.GetText(true, false);
    // The line comes from the node's language resource before its comments are stripped.
    DlgUtils::RemoveAllComments(text);
    return true;
}
