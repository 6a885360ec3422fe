// The agents of a scene: making an entry's agent with its runtime set, adding and creating agents
// at run time, renaming, start values, the deletion queue, and what referenced scenes contribute.
//
// The property-set chain of a live agent: runtime set -> the entry's scene set -> class sets and,
// for an entry that inherits ("deep references"), the scene sets of the same-named entries of the
// scenes further down its chain of references.
//
// Walks over references carry the path of scenes they came through; a reference back to a scene
// on that path closes a cycle: it is reported and dropped from the referencing scene, whose lock
// on it would otherwise keep every scene of the cycle loaded.

#include "core/containers/Set.h"
#include "core/debug/ConsoleBase.h"
#include "core/math/Quaternion.h"
#include "core/math/Vector.h"
#include "resources/cache/ObjCacheMgr.h"
#include "scene/Agent.h"
#include "scene/Node.h"
#include "scene/Scene.h"
#include "scene/SceneServices.h"

// The key names every entry's scene set is read and written with; InitializeSceneKeys gives all
// seven a value, and a live agent's runtime set reaches them through its parent.
const Symbol Scene::kSceneStartPosKey("Scene: Start Position");
const Symbol Scene::kSceneStartRotKey("Scene: Start Quaterion");
const Symbol Scene::kSceneStartVisibilityKey("Scene: Start Visibility");
const Symbol Scene::kSceneTransientKey("Scene: Transient");
const Symbol Scene::kSceneAttachedKey("Scene: Attached");
const Symbol Scene::kSceneAttachedAgentKey("Scene: Attach Agent");
const Symbol Scene::kSceneAttachedNodeKey("Scene: Attach Node");

namespace {

// The class-set flag that stands for "use my parents in my place".
constexpr int kClassSetUsesParents = 0x2;

// The key's value, or the fallback when the set is null or the key is not found. The value is
// returned by copy, so the result does not depend on the set afterwards.
template <class T>
T ReadKey(PropertySet* set, const Symbol& key, const T& fallback)
{
    const T* value = set ? set->GetKeyValue<T>(key, true) : nullptr;
    return value ? *value : fallback;
}

bool OnPath(const DCArray<Scene*>& path, const Scene* scene)
{
    for (int i = 0; i < path.mSize; ++i) {
        if (path[i] == scene)
            return true;
    }
    return false;
}

void ReportCycle(const Scene* from, const Scene* to)
{
    ConsoleBase::Log(0) << "Scene \"" << from->mName << "\" references \"" << to->mName
                        << "\" in a cycle; the reference is ignored.\n";
}

// Whether `start`, or a scene it references at any depth, is `target`.
bool ReachesScene(Scene* start, const Scene* target, DCArray<Scene*>& path)
{
    if (start == target)
        return true;
    if (OnPath(path, start))
        return false;
    // The path is never popped here, so it also records which scenes were already searched, and
    // each scene is looked into at most once. For example, if A references B and C and both
    // reference D, then D is searched once, by way of B.
    path.Push_Back(start);
    for (int i = 0; i < start->mReferencedScenes.mSize; ++i) {
        const Handle<Scene> reference = start->mReferencedScenes[i];
        Scene* next = reference.HasObject() ? reference.ObjectPointer() : nullptr;
        if (next && ReachesScene(next, target, path))
            return true;
    }
    return false;
}

// The referenced scene at `index` of `from` for a walk whose path is `path`: null when it is
// missing. A reference that would close a cycle is reported and dropped from `from` (`dropped`
// set): its lock would otherwise keep the scenes of the cycle loaded for ever.
Scene* FollowReference(Scene* from, int index, const DCArray<Scene*>& path, bool& dropped)
{
    dropped = false;
    const Handle<Scene> reference = from->mReferencedScenes[index];
    // A missing or unloaded reference gives null but stays in the list.
    if (!reference.HasObject())
        return nullptr;
    Scene* next = reference.ObjectPointer();
    if (!next)
        return nullptr;
    // On a walk whose path is [A, B], a reference from B back to A is caught here, logged and
    // removed from B's list. The caller must then look at the same index again, because Remove
    // moves the later references down.
    if (next == from || OnPath(path, next)) {
        ReportCycle(from, next);
        from->mReferencedScenes.Remove(index);
        dropped = true;
        return nullptr;
    }
    return next;
}

// The entry of the same name in the scene the entry inherits from, when there is one.
Scene::AgentInfo* DeeperEntry(Scene::AgentInfo* entry)
{
    // Found by symbol in the deeper scene, so with duplicate names this is that scene's first
    // entry of the name. It is null when the handle is empty or its scene is not loaded.
    Scene* deep = entry->mhDeepReferenceScene.IsEmpty() ? nullptr : entry->mhDeepReferenceScene.ObjectPointer();
    return deep ? deep->FindAgentInfo(entry->mAgentNameSymbol) : nullptr;
}

bool Contains(const DCArray<Scene::AgentInfo*>& seen, const Scene::AgentInfo* entry)
{
    for (int i = 0; i < seen.mSize; ++i) {
        if (seen[i] == entry)
            return true;
    }
    return false;
}

// Counts the keys not marked removed. ReleaseRuntimeProperties uses it to judge whether a runtime
// set holds state of its own.
int CountOwnKeys(const PropertySet& set)
{
    int count = 0;
    for (const PropertySet::KeyInfo& info : set.mKeyMap) {
        if (!(info.mFlags & PropertySet::KeyInfo::eRemoved))
            ++count;
    }
    return count;
}

// The bottom of the chain is cleared first, then this entry; `seen` stops a chain of entries that
// leads back to itself. Parents that are agents' scene sets (flagged by CreateAgentFromAgentInfo)
// or the deeper entry's set are removed with eKeepLocalKeys, and class-set parents stay.
void ClearDeepParents(Scene::AgentInfo* entry, DCArray<Scene::AgentInfo*>& seen)
{
    if (Contains(seen, entry))
        return;
    seen.Push_Back(entry);
    Scene::AgentInfo* deeper = DeeperEntry(entry);
    if (deeper)
        ClearDeepParents(deeper, seen);
    // The parents are collected first and removed afterwards, so the parent list is not changed
    // while it is being iterated.
    DCArray<Handle<PropertySet>> inherited;
    for (const Handle<PropertySet>& parent : entry->mAgentSceneProps.mParentList) {
        PropertySet* set = parent.ObjectPointer();
        if (set && (set->mPropertyFlags.Test(Scene::AgentInfo::eSceneSetOfAgent) ||
                    (deeper && set == &deeper->mAgentSceneProps)))
            inherited.Push_Back(parent);
    }
    for (int i = 0; i < inherited.mSize; ++i)
        entry->mAgentSceneProps.RemoveParent(inherited[i], PropertySet::eKeepLocalKeys);
}

// `own` is this scene's entry with the entry's name. After the scenes below are done, `target`
// (the entry one scene up) is pointed at `handle`, this scene, when this scene has the name too. A
// scene without the name passes a null target down, so the chain stops there. With several
// references, the last one visited that has the name wins. For example, if Hall references Cellar
// and both have Door, Hall's Door inherits from Cellar.
void FixUp(Scene::AgentInfo* entry, Scene* scene, const Handle<Scene>& handle, Scene::AgentInfo* target,
           DCArray<Scene*>& path)
{
    Scene::AgentInfo* own = scene->FindAgentInfo(entry->mAgentNameSymbol);
    // Pushed so that a reference back to this scene is caught as a cycle, and popped after the
    // loop. A scene reached by two routes is therefore walked on both.
    path.Push_Back(scene);
    for (int i = 0; i < scene->mReferencedScenes.mSize;) {
        const Handle<Scene> reference = scene->mReferencedScenes[i];
        bool dropped = false;
        Scene* next = FollowReference(scene, i, path, dropped);
        if (dropped)
            continue;
        ++i;
        if (next)
            FixUp(entry, next, reference, own, path);
    }
    path.Clear(path.mSize - 1);
    if (own && target)
        target->mhDeepReferenceScene = handle;
}

}  // namespace

// --- entries -----------------------------------------------------------------------------------

void Scene::AgentInfo::InitializeSceneKeys()
{
    mAgentSceneProps.SetKeyValue<Vector3>(kSceneStartPosKey, Vector3());
    mAgentSceneProps.SetKeyValue<Quaternion>(kSceneStartRotKey, Quaternion());
    mAgentSceneProps.SetKeyValue<bool>(kSceneStartVisibilityKey, true);
    mAgentSceneProps.SetKeyValue<bool>(kSceneTransientKey, false);
    mAgentSceneProps.SetKeyValue<bool>(kSceneAttachedKey, false);
    mAgentSceneProps.SetKeyValue<String>(kSceneAttachedAgentKey, String());
    mAgentSceneProps.SetKeyValue<Symbol>(kSceneAttachedNodeKey, Symbol::EmptySymbol);
}

String Scene::GetRuntimePropertiesName(const AgentInfo* entry) const
{
    // For example, entry Door in scene Hall gives "Door:Hall" Runtime Properties, quotes included.
    // Entries with the same name in the same scene get the same name.
    return String("\"") + entry->mAgentName + ":" + mName + "\" Runtime Properties";
}

String Scene::GetScenePropertiesName(const AgentInfo* entry) const
{
    return String("\"") + entry->mAgentName + ":" + mName + "\" Scene Properties";
}

void Scene::CreateAgentFromAgentInfo(AgentInfo* entry)
{
    entry->mpAgent = Agent::AllocateAgent(entry->mAgentName, this);
    Agent* agent = entry->mpAgent;
    // Marks the scene set as an agent's; ClearDeepParents uses this mark to tell it apart from
    // class sets.
    entry->mAgentSceneProps.mPropertyFlags.Set(AgentInfo::eSceneSetOfAgent);
    // An entry that still holds a runtime set keeps it. Otherwise the save manager's set for the
    // runtime name is fetched.
    if (!entry->mhRuntimeProps.HasObject())
        entry->mhRuntimeProps =
            SceneGameStateServices::Get().SaveLoadManagerGetRuntimeProperties(GetRuntimePropertiesName(entry));
    PropertySet* runtime = entry->mhRuntimeProps.ObjectPointer();
    if (runtime) {
        // The runtime set's parents are replaced by the scene set alone. Reads through it then
        // fall back to the scene values and, through the scene set's parents, to the class and
        // deeper sets.
        runtime->ClearParents();
        Handle<PropertySet> sceneSet = entry->mAgentSceneProps.GetHandle();
        runtime->AddParent(sceneSet, false);
    }
    // An inheriting entry gets the same-named scene sets further down its chain as parents, and
    // its agent is marked as referenced.
    if (entry->mhDeepReferenceScene.ObjectPointer()) {
        BuildDeepReferenceAgentParents(entry);
        agent->mbReferenced = true;
    }
    // Transient entries, and every entry of a scene kept out of saves, flag the runtime set so
    // that save games leave it out. There must be a runtime set to flag.
    if (runtime &&
        ((mFlags & eKeepAgentsOutOfSaves) || ReadKey<bool>(&entry->mAgentSceneProps, kSceneTransientKey, false)))
        runtime->mPropertyFlags.Set(PropertySet::eDontSaveInSaveGames);
    agent->mhProps = entry->mhRuntimeProps;

    // Read through the runtime set, so a saved position or rotation overrides the scene value.
    // Without a runtime set the scene set is read, and missing keys give default-constructed
    // values. Visibility and attachment are not applied here.
    PropertySet* start = runtime ? runtime : &entry->mAgentSceneProps;
    Node* node = agent->GetNode();
    node->mLocal.mTrans = ReadKey<Vector3>(start, kSceneStartPosKey, Vector3());
    node->Invalidate();
    node->mLocal.mRot = ReadKey<Quaternion>(start, kSceneStartRotKey, Quaternion());
    node->Invalidate();
}

Scene::AgentInfo* Scene::AddAgent(const String& name, Handle<PropertySet>& classProps, const Vector3& position,
                                  const Quaternion& rotation, bool transient)
{
    // An existing entry is returned untouched when the request is not transient, keeping its class
    // sets and start values. A transient request rewrites its start keys and class parents, and
    // the entry keeps its place. For example, calling AddAgent("Box", set) twice returns the same
    // entry, and the second call changes nothing.
    AgentInfo* entry = FindAgentInfo(Symbol(name));
    const bool isNew = entry == nullptr;
    if (isNew) {
        entry = new AgentInfo();
        entry->InitializeSceneKeys();
        entry->mAgentName = name;
        entry->mAgentNameSymbol = Symbol(name);
    } else if (!transient) {
        return entry;
    }
    entry->mAgentSceneProps.SetKeyValue<Vector3>(kSceneStartPosKey, position);
    entry->mAgentSceneProps.SetKeyValue<Quaternion>(kSceneStartRotKey, rotation);
    entry->mAgentSceneProps.SetKeyValue<bool>(kSceneTransientKey, transient);
    // This replaces every parent of the scene set, including any deep-reference sets it had.
    SetAgentInfoProperties(entry, classProps);
    if (isNew) {
        // Only a new entry is linked, at the end of the list and into the name set; an existing
        // entry is already in both.
        mAgentList.push_back(entry);
        mAgentInfoSet.insert(*entry);
    }
    return entry;
}

Scene::AgentInfo* Scene::AddAgent(const String& name, Handle<PropertySet>& classProps)
{
    return AddAgent(name, classProps, Vector3(), Quaternion(), false);
}

Ptr<Agent> Scene::CreateAgent(const String& name, Handle<PropertySet>& classProps, const Vector3& position,
                              const Quaternion& rotation, bool transient)
{
    // When the entry already has an agent, that agent is returned after a console line. A new
    // agent is made even in an inactive scene, with only a warning. SetupNewAgents runs in both
    // cases.
    ObjCacheMgr::ShowProgress();
    AgentInfo* entry = AddAgent(name, classProps, position, rotation, transient);
    if (entry->mpAgent) {
        ConsoleBase::Log(0) << "An agent named \"" << name << "\" already exists!\n";
    } else {
        CreateAgentFromAgentInfo(entry);
        if (!mbActive)
            ConsoleBase::Log(0) << "WARNING! Agent '" << name << "' was created in Scene '" << mName
                                << "', but the scene has not been initialized.  Please try not to create agents in "
                                   "uninitialized scenes\n";
    }
    Agent::SetupNewAgents();
    return entry->mpAgent;
}

void Scene::SetAgentInfoProperties(AgentInfo* entry, Handle<PropertySet>& classProps)
{
    // Cleared first, so a second call replaces the class sets instead of adding to them. An empty
    // handle leaves the entry with no parents at all.
    entry->mAgentSceneProps.ClearParents();
    if (classProps.IsEmpty())
        return;
    PropertySet* classSet = classProps.ObjectPointer();
    // A class set flagged to use its parents contributes them, in their order, in its place. A
    // handle that gives no object is added as it is.
    if (!classSet || !classSet->mPropertyFlags.Test(kClassSetUsesParents)) {
        entry->mAgentSceneProps.AddParent(classProps, false);
        return;
    }
    for (const Handle<PropertySet>& parent : classSet->mParentList) {
        Handle<PropertySet> copy = parent;
        entry->mAgentSceneProps.AddParent(copy, false);
    }
}

void Scene::InsertAgentInfo(const String& name, const String& beforeName)
{
    // Only the list order changes; the name set is keyed by name and stays as it is. Nothing
    // happens when either name is missing or both name the same entry. The place is found by
    // comparing strings, so the first entry bearing beforeName is used.
    AgentInfo* entry = FindAgentInfo(Symbol(name));
    if (!entry)
        return;
    AgentInfo* before = mAgentList.mpHead;
    while (before && before->mAgentName != beforeName)
        before = before->mpNext;
    if (!before || before == entry)
        return;
    mAgentList.remove(entry);
    AgentList::iterator at(before);
    mAgentList.insert(at, entry);
}

Handle<PropertySet> Scene::GetAgentRuntimeProperties(const String& agentName)
{
    AgentInfo* entry = FindAgentInfo(Symbol(agentName));
    return entry ? entry->mhRuntimeProps : Handle<PropertySet>();
}

Handle<PropertySet> Scene::GetAgentSceneProperties(const String& agentName)
{
    AgentInfo* entry = FindAgentInfo(Symbol(agentName));
    return entry ? entry->mAgentSceneProps.GetHandle() : Handle<PropertySet>();
}

void Scene::GetAgentNames(Set<String, std::less<String>>& names)
{
    // Names go into a Set, so duplicate entry names appear once.
    for (AgentInfo* entry = mAgentList.mpHead; entry; entry = entry->mpNext)
        names.insert(entry->mAgentName);
}

void Scene::RenameAgent(Ptr<Agent> agent, const String& name)
{
    if (!agent)
        return;
    // The agent takes the new name first, and the entry is then looked up by that new name. Its
    // records are renamed only when an entry already bears the name, and the new record names are
    // built from that entry's mAgentName.
    agent->SetName(name);
    AgentInfo* entry = FindAgentInfo(Symbol(name));
    if (!entry)
        return;
    if (HandleObjectInfo* record = entry->mAgentSceneProps.GetHandle().GetHandleObjectInfo())
        record->SetObjectName(GetScenePropertiesName(entry));
    HandleObjectInfo* runtime = entry->mhRuntimeProps.GetHandleObjectInfo();
    if (runtime && ObjCacheMgr::spGlobalObjCache)
        ObjCacheMgr::spGlobalObjCache->RenameCachedObject(runtime->mObjectName, GetRuntimePropertiesName(entry));
    // Each child node's agent, other than this one, gets its attachment keys pointed at the new
    // name and this agent's node name. RestoreAgentToInitial then re-attaches it to the renamed
    // agent.
    Node* node = agent->GetNode();
    for (Node* child = node ? node->mpFirstChild : nullptr; child; child = child->mpNextSibling) {
        Agent* carried = child->GetAgent();
        if (!carried || carried == agent.Get())
            continue;
        if (PropertySet* sceneSet = carried->GetSceneProperties().ObjectPointer()) {
            sceneSet->SetKeyValue<String>(kSceneAttachedAgentKey, name);
            sceneSet->SetKeyValue<Symbol>(kSceneAttachedNodeKey, node->mName);
        }
    }
}

// --- start values ----------------------------------------------------------------------------------

void Scene::SetAgentInitial(Ptr<Agent> agent, int flags)
{
    // Stores the agent's current state as start values in the entry's scene set. With
    // eInitialOtherSet it writes to the first parent of that set instead, and does nothing when
    // there is no parent. For example, flags 0x3 write position, rotation, attachment and
    // visibility.
    AgentInfo* entry = agent ? FindAgentInfo(agent->mNameSymbol) : nullptr;
    if (!entry)
        return;
    PropertySet* target = &entry->mAgentSceneProps;
    if (flags & eInitialOtherSet) {
        target = entry->mAgentSceneProps.mParentList.empty()
                     ? nullptr
                     : entry->mAgentSceneProps.mParentList.front().ObjectPointer();
        if (!target)
            return;
    }
    if (flags & eInitialTransform) {
        // Each key is promoted to the target before it is written.
        for (const Symbol* key : {&kSceneStartPosKey, &kSceneStartRotKey, &kSceneAttachedKey, &kSceneAttachedAgentKey,
                                  &kSceneAttachedNodeKey})
            target->PromoteKeyToLocal(*key);
        Node* node = agent->GetNode();
        target->SetKeyValue<Vector3>(kSceneStartPosKey, node->mLocal.mTrans);
        target->SetKeyValue<Quaternion>(kSceneStartRotKey, node->mLocal.mRot);
        Node* parent = node->mpParent;
        // For a detached agent only Attached false is written; the old attach-agent and
        // attach-node keys stay.
        target->SetKeyValue<bool>(kSceneAttachedKey, parent != nullptr);
        if (parent) {
            Agent* parentAgent = parent->GetAgent();
            target->SetKeyValue<String>(kSceneAttachedAgentKey, parentAgent ? parentAgent->GetName() : String());
            target->SetKeyValue<Symbol>(kSceneAttachedNodeKey, parent->mName);
        }
    }
    if (flags & eInitialVisibility) {
        target->PromoteKeyToLocal(kSceneStartVisibilityKey);
        // Stored as visible, the inverse of the hidden flag.
        target->SetKeyValue<bool>(kSceneStartVisibilityKey, !agent->mbHidden);
    }
}

void Scene::RestoreAgentToInitial(Ptr<Agent> agent, int flags)
{
    AgentInfo* entry = agent ? FindAgentInfo(agent->mNameSymbol) : nullptr;
    if (!entry)
        return;
    // Read from the runtime set, which reaches the scene set through its parent. With
    // eInitialOtherSet an inheriting entry reads the deeper entry's scene set instead, and nothing
    // is restored when that entry is not found. An entry that does not inherit ignores the flag.
    PropertySet* source = entry->mhRuntimeProps.ObjectPointer();
    if ((flags & eInitialOtherSet) && entry->mhDeepReferenceScene.ObjectPointer()) {
        AgentInfo* deeper = DeeperEntry(entry);
        if (!deeper)
            return;
        source = &deeper->mAgentSceneProps;
    }
    if (!source)
        return;
    if (flags & eInitialTransform) {
        Node* node = agent->GetNode();
        node->mLocal.mTrans = ReadKey<Vector3>(source, kSceneStartPosKey, Vector3());
        node->Invalidate();
        node->mLocal.mRot = ReadKey<Quaternion>(source, kSceneStartRotKey, Quaternion());
        node->Invalidate();
        // Attachment is made only when both the agent and its node are found. A start value of not
        // attached does not detach the agent.
        if (ReadKey<bool>(source, kSceneAttachedKey, false)) {
            Agent* target = Agent::FindAgent(Symbol(ReadKey<String>(source, kSceneAttachedAgentKey, String())));
            if (target) {
                Ptr<Node> parent =
                    target->GetChildNode(ReadKey<Symbol>(source, kSceneAttachedNodeKey, Symbol::EmptySymbol));
                if (parent)
                    node->AttachTo(parent, false);
            }
        }
    }
    if (flags & eInitialVisibility)
        agent->SetHidden(!ReadKey<bool>(source, kSceneStartVisibilityKey, true));
}

void Scene::RestoreAllAgentsToInitial(int flags)
{
    // Only entries that have a live agent are restored.
    for (AgentInfo* entry = mAgentList.mpHead; entry; entry = entry->mpNext) {
        if (entry->mpAgent)
            RestoreAgentToInitial(entry->mpAgent, flags);
    }
}

// --- deletion ----------------------------------------------------------------------------------------

void Scene::RequestDeleteAgent(Ptr<Agent> agent)
{
    if (mbShuttingDown) {
        ConsoleBase::Log(0) << "Unable to delete agent; scene is shutting down.\n";
        return;
    }
    if (!agent)
        return;
    // Queued once: a second request in the same frame would free it twice.
    for (int i = 0; i < mAgentsToDelete.mSize; ++i) {
        if (mAgentsToDelete[i].Get() == agent.Get())
            return;
    }
    mAgentsToDelete.Push_Back(agent);
}

void Scene::DeleteQueuedAgents()
{
    // Each agent leaves the queue before it goes; destroy callbacks may queue more.
    while (mAgentsToDelete.mSize > 0) {
        Agent* agent = mAgentsToDelete[0];
        mAgentsToDelete.Remove(0);
        if (!agent)
            continue;
        // The entry that holds this very agent: with duplicate names the entry found by name may
        // belong to another.
        AgentInfo* entry = FindAgentInfo(agent->mNameSymbol);
        if (entry && entry->mpAgent.Get() != agent) {
            entry = mAgentList.mpHead;
            while (entry && entry->mpAgent.Get() != agent)
                entry = entry->mpNext;
        }
        if (!entry)
            continue;
        // The entry leaves the list first. Then the node is detached, the runtime set is settled
        // while the entry and scene flags are still there, and the agent is freed.
        mAgentList.remove(entry);
        if (entry->mpAgent) {
            entry->mpAgent->DetatchNode();
            entry->ReleaseRuntimeProperties(this);
            Agent::FreeAgent(entry->mpAgent);
        }
        delete entry;
    }
}

void Scene::AgentInfo::ReleaseRuntimeProperties(Ptr<Scene> scene)
{
    PropertySet* runtime = mhRuntimeProps.ObjectPointer();
    if (!runtime)
        return;
    // For example, after trimming, a set whose only own key is runtime visibility true is handed
    // back when the start visibility is also true. It is kept, with its parents cleared, when the
    // two differ or when any count of own keys other than one remains.
    const bool transient = ReadKey<bool>(&mAgentSceneProps, kSceneTransientKey, false);
    // A transient entry's set loses its keys and is always handed back.
    if (transient)
        runtime->ClearKeys(true);
    // Also handed back are every set of a scene kept out of saves and any set with no own keys.
    if (!(scene->mFlags & eKeepAgentsOutOfSaves) && !transient && CountOwnKeys(*runtime) > 0) {
        runtime->RemoveRedundantKeys();
        const int own = CountOwnKeys(*runtime);
        bool kept = own != 1;
        if (!kept) {
            // Read before the parents are cleared, so the start visibility can come from the scene
            // set.
            const bool* visible = runtime->GetKeyValue<bool>(Symbol(Agent::kRuntimeVisibilityKey), true);
            const bool* startVisible = runtime->GetKeyValue<bool>(kSceneStartVisibilityKey, true);
            kept = !(visible && startVisible && *visible == *startVisible);
        }
        if (kept) {
            runtime->ClearParents();
            return;
        }
    }
    runtime->ClearParents();
    Handle<PropertySet> handle = mhRuntimeProps;
    // The entry lets go of its handle before the save manager gets the set back.
    mhRuntimeProps.Clear();
    SceneGameStateServices::Get().SaveLoadManagerReleaseRuntimeProperties(handle);
}

// --- referenced scenes --------------------------------------------------------------------------------

void Scene::Reference(const Handle<Scene>& scene)
{
    // An empty handle and a scene already referenced are ignored. So is a scene that reaches this
    // one through its own references, which would close a cycle; that case is logged.
    if (!scene.HasObject())
        return;
    for (int i = 0; i < mReferencedScenes.mSize; ++i) {
        if (mReferencedScenes[i].EqualTo(scene))
            return;
    }
    Scene* target = scene.ObjectPointer();
    DCArray<Scene*> path;
    if (!target || ReachesScene(target, this, path)) {
        if (target)
            ReportCycle(this, target);
        return;
    }
    HandleLock<Scene> lock;
    lock = scene;
    mReferencedScenes.Push_Back(lock);
    // An active scene's references carry an extra lock, and here only the new scene's own record
    // gets it.
    if (mbActive && scene.GetHandleObjectInfo())
        scene.GetHandleObjectInfo()->ModifyLockCount(1);
    // Runs over every reference, so entries whose agents already exist are logged as such.
    CreateReferencedAgents();
}

// Changes the lock count of every reference at every depth by delta. Because the path is popped on
// the way back, a scene reached by two routes is counted on each. For example, if A references B
// and C and both reference D, one lock call gives D's record +2; an unlock takes the same 2 off as
// long as the references are unchanged.
void Scene::ChangeReferencedLocks(int delta, DCArray<Scene*>& path)
{
    path.Push_Back(this);
    for (int i = 0; i < mReferencedScenes.mSize;) {
        const Handle<Scene> reference = mReferencedScenes[i];
        bool dropped = false;
        Scene* next = FollowReference(this, i, path, dropped);
        if (dropped)
            continue;
        ++i;
        if (!next)
            continue;
        // The reference is locked before the walk descends into its scene.
        reference.GetHandleObjectInfo()->ModifyLockCount(delta);
        next->ChangeReferencedLocks(delta, path);
    }
    path.Clear(path.mSize - 1);
}

void Scene::LockReferencedScenes()
{
    DCArray<Scene*> path;
    ChangeReferencedLocks(1, path);
}

void Scene::UnlockReferencedScenes()
{
    DCArray<Scene*> path;
    ChangeReferencedLocks(-1, path);
}

void Scene::CreateReferencedAgents()
{
    DCArray<Scene*> path;
    // This scene starts the path, so a referenced scene that leads back here is dropped.
    path.Push_Back(this);
    const Handle<Scene> self = GetSceneHandle();
    for (int i = 0; i < mReferencedScenes.mSize;) {
        const Handle<Scene> reference = mReferencedScenes[i];
        bool dropped = false;
        Scene* referenced = FollowReference(this, i, path, dropped);
        if (dropped)
            continue;
        ++i;
        if (!referenced)
            continue;
        // Goes through each entry of the direct referenced scene, in list order.
        for (AgentInfo* source = referenced->mAgentList.mpHead; source; source = source->mpNext) {
            DCArray<Scene*> fixUpPath;
            // FixUp first points the same-named entries of this scene and of the scenes below at
            // their deeper scenes, before the entry is looked up here.
            FixUp(source, this, self, nullptr, fixUpPath);
            AgentInfo* entry = FindAgentInfo(source->mAgentNameSymbol);
            // A name this scene lacks gets an entry with an empty scene set that inherits from the
            // referenced scene. It gets no scene keys of its own.
            if (!entry) {
                entry = new AgentInfo();
                entry->mAgentName = source->mAgentName;
                entry->mAgentNameSymbol = source->mAgentNameSymbol;
                entry->mAgentSceneProps.Clear();
                entry->mhDeepReferenceScene = reference;
                mAgentList.push_back(entry);
                mAgentInfoSet.insert(*entry);
            }
            if (entry->mpAgent) {
                ConsoleBase::Log(0) << "CreateReferencedAgents"
                                    << ": An agent named \"" << entry->mAgentName << "\" already exists\n";
                ConsoleBase::Log(0) << "CreateReferencedAgents"
                                    << ": Can't create referenced agent.\n";
                continue;
            }
            // An existing entry without a deep-reference scene inherits from this reference; one
            // that FixUp already set keeps its scene.
            if (entry->mhDeepReferenceScene.IsEmpty())
                entry->mhDeepReferenceScene = reference;
            // Agents are made here whether or not this scene is active.
            CreateAgentFromAgentInfo(entry);
        }
    }
}

void Scene::AgentInfo::DeepReferenceFixUp(const Handle<Scene>& scene, AgentInfo* target)
{
    // Nothing happens when the scene is not loaded. FixUp pushes the start scene, so a reference
    // back to it is caught.
    Scene* start = scene.ObjectPointer();
    if (!start)
        return;
    DCArray<Scene*> path;
    FixUp(this, start, scene, target, path);
}

void Scene::BuildDeepReferenceAgentParents(AgentInfo* entry)
{
    // Links each level of the chain to the next. For Hall:Door, Cellar:Door and Vault:Door, Hall's
    // Door scene set gets Cellar's set as a parent, and Cellar's gets Vault's. Because the first
    // entry is in seen from the start, a chain that returns to any entry already linked is logged
    // and stops.
    DCArray<AgentInfo*> seen;
    seen.Push_Back(entry);
    for (AgentInfo* current = entry; current;) {
        AgentInfo* deeper = DeeperEntry(current);
        if (!deeper)
            break;
        if (Contains(seen, deeper)) {
            ConsoleBase::Log(0) << "Scene agent \"" << entry->mAgentName
                                << "\" inherits from itself through a cycle of scenes; the cycle is ignored.\n";
            break;
        }
        seen.Push_Back(deeper);
        Handle<PropertySet> parent = deeper->mAgentSceneProps.GetHandle();
        current->mAgentSceneProps.AddParent(parent, false);
        current = deeper;
    }
}

void Scene::ClearDeepReferencedAgents(AgentInfo* entry)
{
    DCArray<AgentInfo*> seen;
    ClearDeepParents(entry, seen);
}

void Scene::ClearReferencedAgents()
{
    // Only inheriting entries are touched. The entries, their agents and their deep-reference
    // scenes stay.
    for (AgentInfo* entry = mAgentList.mpHead; entry; entry = entry->mpNext) {
        if (!entry->mhDeepReferenceScene.IsEmpty())
            ClearDeepReferencedAgents(entry);
    }
}
