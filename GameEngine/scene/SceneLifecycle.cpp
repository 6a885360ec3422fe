// Scene requests, the per-frame scene update, activation and deactivation, the active list and
// its queries.
//
// Requests are walked by index and each element is copied before it is used: entry points and
// callbacks run inside the walks and may append to the very array being walked.

#include "core/debug/ConsoleBase.h"
#include "core/debug/Metrics.h"
#include "engine/EngineLanguageServices.h"
#include "playback/PlaybackController.h"
#include "scene/Agent.h"
#include "scene/Scene.h"
#include "scene/SceneServices.h"
#include "scene/modules/Trigger.h"
#include "scripting/ScriptManager.h"
#include "scripting/ScriptObject.h"

// The pending open request: a later OpenScene before the next UpdateScenes replaces an earlier
// one, and the empty name means no open is pending.
String Scene::mDoOpenSceneName;
String Scene::mDoOpenSceneNameEntryPoint;
// Add requests with unique names, served and cleared by UpdateScenes only on frames when a script
// state exists.
DCArray<Scene::AddSceneInfo> Scene::mAddedSceneInfo;
// Names to shut down, duplicates allowed: FindScene finds only active scenes, so a repeated name
// finds nothing the second time.
DCArray<String> Scene::mRemoveScenes;

namespace {

const char* const kPreOpenFunction = "EngineOnScenePreOpen";
const char* const kOpenFinishedFunction = "EngineOnSceneOpenFinished";
const char* const kAddFinishedFunction = "EngineOnSceneAddFinished";

// A missing key and a false value both count as not transient.
bool IsTransient(PropertySet& sceneSet)
{
    const bool* transient = sceneSet.GetKeyValue<bool>(Scene::kSceneTransientKey, true);
    return transient && *transient;
}

// "EngineOnSceneOpenFinished" or "EngineOnSceneAddFinished" as a new thread with the scene's
// script object.
void CallSceneFinished(const char* function, const Handle<Scene>& scene)
{
    // The call goes ahead even when no script object is found, with a null object.
    if (!ScriptManager::ExistFunction(function))
        return;
    Ptr<ScriptObject> object = ScriptManager::RetrieveScriptObject(scene.GetHandleObjectInfo());
    if (object)
        object->SetType(ScriptObject::eScene);
    ScriptManager::CallFunction(function, object, nullptr);
}

// An empty entry point runs nothing.
void RunEntryPoint(const String& text)
{
    if (!text.empty())
        ScriptManager::Execute(text);  // what it answers, an error text too, is dropped
}

}  // namespace

// --- requests ------------------------------------------------------------------------------------

void Scene::OpenScene(const String& name, const String& entryPoint)
{
    // Only records the request; UpdateScenes does the work on its next call.
    mDoOpenSceneName = name;
    mDoOpenSceneNameEntryPoint = entryPoint;
}

void Scene::AddScene(const String& name, const String& entryPoint)
{
    // Names are compared exactly here, so a repeated add in the same batch is dropped and the
    // first entry point is kept.
    for (int i = 0; i < mAddedSceneInfo.mSize; ++i) {
        if (mAddedSceneInfo[i].mSceneName == name)
            return;
    }
    AddSceneInfo info;
    info.mSceneName = name;
    info.mEntryPoint = entryPoint;
    mAddedSceneInfo.Push_Back(info);
}

void Scene::RemoveScene(const String& name)
{
    // Queued with the "scene" extension set; UpdateScenes matches it against active scene names
    // with IsEquivalentTo.
    String withExtension = name;
    withExtension.SetExtention("scene");
    mRemoveScenes.Push_Back(withExtension);
}

void Scene::DoPreSceneOpenCallback()
{
    if (!ScriptManager::ExistFunction(kPreOpenFunction))
        return;
    // The function runs at once, not as a thread, through a reference held only for this call, and
    // gets the name of the pending open.
    const int reference = ScriptManager::ReferenceFunction(kPreOpenFunction);
    ScriptManager::CallFunctionNoThread(reference, mDoOpenSceneName);
    ScriptManager::UnReferenceFunction(reference);
    // Property changes made by the script are applied before anything else happens.
    PropertySet::UpdatePropertyChanges();
}

void Scene::UpdateScenes()
{
    for (Scene* scene = msActiveSceneList.mpHead; scene;) {
        // The next scene is read before the call, so the walk does not read the node after agents
        // have been deleted.
        Scene* next = static_cast<ListNode<Scene, 0>*>(scene)->mpNext;
        scene->DeleteQueuedAgents();
        scene = next;
    }

    // One script garbage collection runs before scenes are opened or removed.
    if (!mDoOpenSceneName.empty() || mRemoveScenes.mSize > 0)
        ScriptManager::GarbageCollect(1);

    // Opens and adds need a script state: without one both stay pending for a later frame, while
    // removes below go ahead.
    if (ScriptManager::GetState()) {
        if (!mDoOpenSceneName.empty()) {
            // The request is copied before ShutdownAll and the entry point run, so the values used
            // stay fixed while scripts run.
            const String name = mDoOpenSceneName;
            const String entryPoint = mDoOpenSceneNameEntryPoint;
            Metrics::ResetScriptGarbageCollectStats();
            // Opening replaces everything: every active scene is shut down first.
            ShutdownAll();
            Handle<Scene> handle(name);
            // If the name does not resolve, nothing opens, yet the request is still cleared below
            // and the old scenes stay shut down.
            if (Scene* scene = handle.ObjectPointer()) {
                ++HandleObjectInfo::smCurrentFrame;
                ++HandleObjectInfo::smCurrentLockFrame;
                scene->Initialize();
                RunEntryPoint(entryPoint);
                CallSceneFinished(kOpenFinishedFunction, handle);
                SceneSpeechServices::Get().SubtitleResetActiveSequenceDescriptions();
                scene->Preload();
            }
            mDoOpenSceneName = String();
            mDoOpenSceneNameEntryPoint = String();
        }
        // mSize is read on each pass, so adds appended by entry points during this walk are served
        // in the same frame, before the Clear.
        for (int i = 0; i < mAddedSceneInfo.mSize; ++i) {
            const AddSceneInfo info = mAddedSceneInfo[i];
            Handle<Scene> handle(info.mSceneName);
            Scene* scene = handle.ObjectPointer();
            if (!scene)
                continue;
            // An already active scene is not initialized again, but its entry point and finished
            // callback still run.
            if (!scene->mbActive) {
                scene->Initialize();
                scene->Preload();
            }
            RunEntryPoint(info.mEntryPoint);
            CallSceneFinished(kAddFinishedFunction, handle);
        }
        mAddedSceneInfo.Clear();
    }

    // Removes come after opens and adds, so a scene added and removed in one frame ends up shut
    // down.
    for (int i = 0; i < mRemoveScenes.mSize; ++i) {
        const String name = mRemoveScenes[i];
        if (Scene* scene = FindScene(name))
            scene->Shutdown();
    }
    mRemoveScenes.Clear();
}

// --- activation ----------------------------------------------------------------------------------

void Scene::Initialize()
{
    if (mbActive) {
        ConsoleBase::Log(0) << "Scene \"" << mName << "\" is already active, can't initialize twice!\n";
        return;
    }
    mbShuttingDown = false;
    // One handle and one lock count per activation; Shutdown gives them back only when the scene
    // was active.
    if (mpObjInfo) {
        mpObjInfo->ModifyHandleCount(1);
        mpObjInfo->ModifyLockCount(1);
    }
    CreateCameraLayer(mName, 0);

    // The scene's own agent, named like the scene, is made before referenced scenes and every
    // other agent.
    AgentInfo* own = FindAgentInfo(Symbol(mName));
    if (own && !own->mpAgent)
        CreateAgentFromAgentInfo(own);

    LockReferencedScenes();
    CreateReferencedAgents();

    for (AgentInfo* entry = mAgentList.mpHead; entry; entry = entry->mpNext) {
        // Skipped are agents that already exist, agents from a deep reference scene, and transient
        // ones.
        if (!entry->mpAgent && entry->mhDeepReferenceScene.IsEmpty() && !IsTransient(entry->mAgentSceneProps))
            CreateAgentFromAgentInfo(entry);
    }

    // mbActive is set before SetPriority, which only moves active scenes, so the push_back is
    // followed by a move to the sorted place.
    mbActive = true;
    msActiveSceneList.push_back(this);
    SetPriority(mPriority);

    Agent::SetupNewAgents();
    GetLightGroup(Symbol("default"), true);
}

void Scene::Shutdown()
{
    // The lock and handle counts taken in Initialize are undone only if the scene was active.
    const bool wasActive = mbActive;
    mbShuttingDown = true;
    mCameraChangeCallbacks.Clear();
    PlaybackController::GarbageCollect();
    DeleteLightGroups();
    if (wasActive)
        UnlockReferencedScenes();
    ClearReferencedAgents();
    DeleteQueuedAgents();

    // The next entry is saved first because transient entries are unlinked and deleted in the
    // loop.
    for (AgentInfo* entry = mAgentList.mpHead; entry;) {
        AgentInfo* next = entry->mpNext;
        if (entry->mpAgent) {
            entry->mpAgent->DetatchNode();
            entry->ReleaseRuntimeProperties(this);
            Agent::FreeAgent(entry->mpAgent);
            // Transient entries go away entirely; the others keep their AgentInfo in the list.
            if (IsTransient(entry->mAgentSceneProps)) {
                mAgentList.remove(entry);
                delete entry;  // leaves mAgentInfoSet by itself
            }
        }
        entry = next;
    }

    PropertySet::UpdatePropertyChanges();
    msActiveSceneList.remove(this);
    DeleteCameraLayers();
    if (wasActive && mpObjInfo) {
        mpObjInfo->ModifyLockCount(-1);
        mpObjInfo->ModifyHandleCount(-1);
    }
    mbPreparedToRender = false;
    mbActive = false;
}

void Scene::ShutdownAll()
{
    SceneActingServices::Get().ActingPaletteClassDeleteAllPaletteClassStatus();
    if (!EngineDialogServices::Get().Dialog20Enabled()) {
        SceneDialogServices& dialogs = SceneDialogServices::Get();
        dialogs.DialogUIShutDown();
        dialogs.DialogManagerDeleteAll();
    } else {
        SceneDlgServices::Get().DlgManagerOnChangeScenes();
    }
    Trigger::ClearAllAgents();
    SceneWalkingServices::Get().PhysicsStopAllMovingAgents(false);
    // Each Shutdown removes the head from the active list, so the loop ends when the list is
    // empty.
    while (Scene* scene = msActiveSceneList.mpHead)
        scene->Shutdown();
}

void Scene::Preload()
{
    // Scenes that are not preloadable are never marked prepared to render here.
    if (!mbPreloadable)
        return;
    ConsoleBase::Log(2) << "Preloading Scene '" << mName << "' on frame " << HandleObjectInfo::smCurrentFrame
                        << "...\n";
    PrepareRenderObjects();
    mbPreparedToRender = true;
}

// --- the active list -----------------------------------------------------------------------------

void Scene::SetPriority(int priority)
{
    // The priority is kept even while inactive; Initialize applies it.
    mPriority = priority;
    if (!mbActive)
        return;
    msActiveSceneList.remove(this);
    LinkedListBase<Scene, 0>::iterator at = msActiveSceneList.begin();
    // The list runs in ascending priority, and `<=` places the scene after equal ones: with
    // 1,2,2,5, a new 2 goes between the second 2 and the 5.
    while (at != msActiveSceneList.end() && at->mPriority <= priority)
        ++at;
    msActiveSceneList.insert(at, this);
}

// The first scene that is not hidden, in ascending priority order.
Scene* Scene::GetBottomScene()
{
    for (Scene* scene : msActiveSceneList) {
        if (!scene->mbHidden)
            return scene;
    }
    return nullptr;
}

String Scene::GetWorldSceneName()
{
    // The name of the head scene, as long as some scene shows at all.
    return GetBottomScene() ? msActiveSceneList.mpHead->mName : String();
}

Scene* Scene::FindScene(const String& name)
{
    // The first active scene with an equivalent name, in priority order.
    for (Scene* scene : msActiveSceneList) {
        if (scene->mName.IsEquivalentTo(name))
            return scene;
    }
    return nullptr;
}

bool Scene::IsActiveScene(const String& name) { return FindScene(name) != nullptr; }
