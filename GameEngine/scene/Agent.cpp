/*
 * Keeps every agent on a global list and by name in a global map, and sets new agents up in
 * passes. AllocateAgent gives each agent its own Node, and the agent waits on the new list until
 * SetupNewAgents finds its scene active. It then gets its runtime visibility, visibility callback,
 * modules and script set-up functions, and after that its scene-key attachment. FreeAgent runs
 * destroy callbacks and clears triggers, script object and property callbacks before deleting, and
 * the destructor takes the agent off every list, map and scene queue. mbHidden and the runtime
 * visibility key follow each other through SetVisibile.
 */
#include "scene/Agent.h"

#include "core/debug/ConsoleBase.h"
#include "meta/ops/ContainerMetaOps.h"
#include "meta/ops/MetaOperationDefaults.h"
#include "scene/Scene.h"
#include "scene/SceneInstData.h"
#include "scene/SceneServices.h"
#include "scene/modules/AgentModules.h"
#include "scene/modules/Trigger.h"
#include "scripting/ScriptManager.h"
#include "scripting/ScriptObject.h"

#include "lua.h"

#include <vector>

ZQ_DEFINE_CLASS_GPOOL(Agent);

LinkedListBase<Agent, 0> Agent::msAgentList;
LinkedListBase<Agent, 1> Agent::msNewAgentList;
Agent::AgentMap Agent::msAgentMap;
// Shares hook 1 with msNewAgentList, so an agent is on at most one of the two; mNewListState
// records which.
LinkedListBase<Agent, 1> Agent::smSetupPassList;
// Stops SetupNewAgents from starting again while a pass is running.
bool Agent::sbSettingUp = false;

namespace {

// Answers fallback when set is null or has no such key; for example, ReadKey<bool>(props,
// kStartVisibilityKey, true) gives true for a set without that key.
template <class T>
T ReadKey(PropertySet* set, const char* key, const T& fallback)
{
    const T* value = set ? set->GetKeyValue<T>(Symbol(key), true) : nullptr;
    return value ? *value : fallback;
}

// Follows hook 1, so it walks whichever of msNewAgentList and smSetupPassList holds the agent.
Agent* NextNew(Agent* agent) { return static_cast<ListNode<Agent, 1>*>(agent)->mpNext; }

}  // namespace

Agent::Agent() : mbHidden(false), mbReferenced(false), mScriptLockCount(0), mNewListState(eInNewList)
{
    msAgentList.push_back(this);
    msNewAgentList.push_back(this);
}

Agent::~Agent()
{
    if (mpNode)
        mpNode->FreeOwnedObjects();
    msAgentList.remove(this);
    if (mNewListState == eInNewList)
        msNewAgentList.remove(this);
    else if (mNewListState == eInSetupPass)
        smSetupPassList.remove(this);
    mNewListState = eNotNew;
    mhProps.Clear();
    // An agent freed while queued for deletion leaves the queue.
    if (Scene* scene = mpScene) {
        DCArray<Ptr<Agent>>& queue = scene->mAgentsToDelete;
        // Walked from the end, so removing entry i shifts only entries already checked; a pointer
        // queued twice is removed both times.
        for (int i = queue.mSize - 1; i >= 0; --i) {
            if (queue[i].Get() == this)
                queue.Remove(i);
        }
    }
    mpScene = nullptr;
    // A node that scripts or skeletons still hold no longer names a dead agent.
    if (mpNode && mpNode->mpAgent.Get() == this)
        mpNode->SetAgent(nullptr);
    mpNode = nullptr;
    mName = String();
    mOnDestroyCallbacks.Clear();
    // An agent whose name another agent already held was never linked into msAgentMap.
    if (IntrusiveSetHook<TagAgentSet>::is_linked())
        IntrusiveSetHook<TagAgentSet>::unlink();
    // ~WeakPointerID clears the weak pointers; operator delete returns the cell.
}

Ptr<Agent> Agent::AllocateAgent(const String& name, Scene* scene)
{
    Agent* agent = new Agent();
    agent->mName = name;
    agent->mNameSymbol = Symbol(name);
    agent->mpScene = scene;
    agent->mpNode = Node::Allocate();
    agent->mpNode->SetAgent(agent);
    agent->mpNode->mName = agent->mNameSymbol;
    // A name already taken stays with the older agent.
    msAgentMap.insert(*agent);
    return agent;
}

Agent* Agent::FindAgent(const Symbol& name) { return msAgentMap.ValueAtKey(name); }

void Agent::FreeAgent(Ptr<Agent>& pointer)
{
    Agent* agent = pointer;
    if (!agent)
        return;
    // Destroy callbacks run first, while the agent is still whole.
    agent->mOnDestroyCallbacks(agent);
    Trigger::ClearAgent(agent);
    // Only a script-locked agent is looked up; the count comes from the script lock and unlock
    // operations.
    if (agent->mScriptLockCount > 0) {
        Ptr<ScriptObject> object = ScriptManager::FindScriptObject(agent);
        if (ScriptObject* found = object) {
            // The local reference is dropped before the object is destroyed, so none from here
            // outlives it.
            object = nullptr;
            ScriptManager::DestroyScriptObject(found);
        }
    }
    // Callbacks such as the visibility one from SetupAgent are removed, so the set never calls a
    // freed agent.
    if (PropertySet* props = agent->mhProps.ObjectPointer())
        props->RemoveAllCallbacks(agent);
    pointer = nullptr;
    delete agent;
}

// True only when the runtime visibility key already exists, which is left as it is; otherwise the
// key is seeded from the start visibility key, true when that is absent, and the answer is false.
// Example: start visibility false gives runtime visibility false and an answer of false; a second
// call answers true.
bool Agent::InitializeRuntimeProperties()
{
    PropertySet* props = GetRuntimeProperties();
    if (!props)
        return false;
    if (props->ExistKey(Symbol(kRuntimeVisibilityKey), true))
        return true;
    props->SetKeyValue<bool>(Symbol(kRuntimeVisibilityKey), ReadKey<bool>(props, kStartVisibilityKey, true));
    return false;
}

void Agent::SetupNewAgents()
{
    if (sbSettingUp || msNewAgentList.empty())
        return;
    sbSettingUp = true;

    // Every new agent gets its runtime visibility, even one whose scene is not active and which
    // stays on the new list for a later call.
    for (Agent* agent = msNewAgentList.mpHead; agent; agent = NextNew(agent))
        agent->InitializeRuntimeProperties();

    for (Agent* agent = msNewAgentList.mpHead; agent;) {
        // Read first: moving the agent to smSetupPassList relinks the same hook, after which its
        // own next would follow the other list.
        Agent* next = NextNew(agent);
        if (agent->mpScene && agent->mpScene->IsActive()) {
            agent->SetupAgent();
            msNewAgentList.remove(agent);
            smSetupPassList.push_back(agent);
            agent->mNewListState = eInSetupPass;
        }
        agent = next;
    }

    // A scene's own agent is set up before the agents of its cameras: its "Active Camera" is
    // applied again once every agent of this pass is set up.
    std::vector<WeakPtr<Agent>> sceneAgents;
    // Attachment waits until every agent of the pass is set up, so the target named by the scene
    // keys may be one set up in this same pass.
    for (Agent* agent = smSetupPassList.mpHead; agent; agent = NextNew(agent)) {
        agent->AttachFromSceneKeys();
        if (GetAgentModule<SceneInstData>(*agent))
            sceneAgents.emplace_back(agent);
    }
    while (Agent* agent = smSetupPassList.mpHead) {
        smSetupPassList.remove(agent);
        agent->mNewListState = eNotNew;
    }
    for (const WeakPtr<Agent>& held : sceneAgents) {
        if (Agent* agent = held.Get()) {
            if (SceneInstData* module = GetAgentModule<SceneInstData>(*agent))
                module->ApplyActiveCamera();
        }
    }

    SceneGameStateServices::Get().SaveLoadManagerRestoreAgents();
    PropertySet::UpdatePropertyChanges();
    sbSettingUp = false;
}

void Agent::AttachFromSceneKeys()
{
    PropertySet* sceneSet = GetSceneProperties().ObjectPointer();
    if (!sceneSet || ReadKey<bool>(sceneSet, kTransientKey, false) || !ReadKey<bool>(sceneSet, kAttachedKey, false))
        return;
    const String targetName = ReadKey<String>(sceneSet, kAttachAgentKey, String());
    const Symbol nodeName = ReadKey<Symbol>(sceneSet, kAttachNodeKey, Symbol::EmptySymbol);
    Agent* target = FindAgent(Symbol(targetName));
    if (!target)
        return;
    Ptr<Node> node = target->GetChildNode(nodeName);
    if (!node)
        return;
    if (node.Get() == mpNode.Get()) {
        // Attached to itself: the attachment is dropped from the scene keys.
        sceneSet->SetKeyValue<String>(Symbol(kAttachAgentKey), String());
        sceneSet->SetKeyValue<Symbol>(Symbol(kAttachNodeKey), Symbol::EmptySymbol);
        return;
    }
    // Without keeping the world transform: the start transform becomes relative to the parent.
    mpNode->AttachTo(node, false);
}

void Agent::SetupAgent()
{
    ConsoleBase::Log(4) << "SetupAgent"
                        << ": Setting up \"" << mName << "\"\n";
    // When called from SetupNewAgents, this finds the key already set and changes nothing.
    InitializeRuntimeProperties();
    if (PropertySet* props = GetRuntimeProperties()) {
        // Later changes of the key call SetVisibile; FreeAgent removes this callback.
        props->AddCallback(Symbol(kRuntimeVisibilityKey), new Method1<Agent, bool>(this, &Agent::SetVisibile));
        props->CallAllCallbacks(this);
    }
    SetupAgentModules(Ptr<Agent>(this));
    RunScriptSetupFunctions();
}

void Agent::RunScriptSetupFunctions()
{
    lua_State* L = ScriptManager::GetState();
    if (!L)
        return;
    const MetaClassDescription* agentClass = MetaClassDescription_Typed<Agent>::GetMetaClassDescription();
    // A script loaded by one of the functions adds its own entry: the count is read each time.
    for (int i = 0; i < ScriptManager::sOnAgentCreateFuncId.mSize; ++i) {
        const int reference = ScriptManager::sOnAgentCreateFuncId[i];
        if (reference == -1)
            continue;
        Ptr<ScriptObject> object = ScriptManager::RetrieveScriptObject(this, agentClass);
        // A missing script object ends the loop, skipping the remaining functions.
        if (!object)
            return;
        object->SetType(ScriptObject::eAgent);
        const int top = lua_gettop(L);
        lua_rawgeti(L, LUA_GLOBALSINDEX, reference);
        const int function = lua_gettop(L);
        object->PushTable(L, false);
        // A failing set-up function ends only itself; its message is dropped.
        ScriptManager::ExecuteNoThread(L, function);
        // The stack goes back to its height before the call, whatever the function left, so it
        // does not grow over the loop.
        lua_settop(L, top);
        // The reference taken here goes with `object`; the agent keeps its one script object.
    }
}

void Agent::SetVisibile(bool visible)
{
    // mbHidden is updated before the key is set, so a callback from that key back into this method
    // returns here.
    if (mbHidden == !visible)
        return;
    mbHidden = !visible;
    if (PropertySet* props = GetRuntimeProperties())
        props->SetKeyValue<bool>(Symbol(kRuntimeVisibilityKey), visible);
    if (mpNode)
        SceneWalkingServices::Get().WalkAnimatorSetHidden(*this, mbHidden);
    if (mpScene && mpScene->GetAgent().Get() == this)
        mpScene->SetHidden(!visible);
}

void Agent::HideChildren(bool hide, Node* start)
{
    Node* from = start ? start : mpNode.Get();
    if (!from)
        return;
    // Nodes of other agents take the new visibility and pass it on from their own node; nodes of
    // this agent are searched further, so agents attached below them are reached.
    for (Node* child = from->mpFirstChild; child; child = child->mpNextSibling) {
        Agent* owner = child->mpAgent;
        if (!owner)
            continue;
        if (owner != this) {
            owner->SetVisibile(!hide);
            owner->HideChildren(hide, owner->mpNode);
        } else {
            HideChildren(hide, child);
        }
    }
}

void Agent::DetatchNode()
{
    Node* node = mpNode;
    if (!node)
        return;
    // Each turn moves the first child off this node, so the loop ends when none is left. Another
    // agent's node goes to this node's parent and keeps its world transform; anything else is
    // detached.
    while (Node* child = node->mpFirstChild) {
        Agent* owner = child->mpAgent;
        if (node->mpParent && owner && owner != this)
            child->AttachTo(node->mpParent, true);
        else
            child->UnAttach(true);
    }
    if (node->mpParent)
        node->UnAttach(true);
}

void Agent::SetName(const String& name)
{
    // mAgentInfoSet is keyed by name, so the entry is taken out, renamed and put back rather than
    // changed in place.
    Scene::AgentInfo* entry = nullptr;
    if (mpScene) {
        entry = mpScene->FindAgentInfo(mNameSymbol);
        if (entry)
            mpScene->mAgentInfoSet.erase(*entry);
    }
    // Only the registered agent gives up the name: an agent whose name was taken leaves the other
    // agent's entry where it is.
    if (IntrusiveSetHook<TagAgentSet>::is_linked())
        msAgentMap.erase(msAgentMap.iterator_to(*this));
    if (entry) {
        entry->mAgentName = name;
        entry->mAgentNameSymbol = Symbol(name);
    }
    mName = name;
    mNameSymbol = Symbol(name);
    if (mpNode)
        mpNode->mName = mNameSymbol;
    // If another agent holds the new name, this one stays out of the map.
    msAgentMap.insert(*this);
    if (entry)
        mpScene->mAgentInfoSet.insert(*entry);
}

Handle<PropertySet> Agent::GetSceneProperties() const
{
    PropertySet* props = GetRuntimeProperties();
    // The scene set is the runtime set's first parent.
    if (!props || props->mParentList.empty())
        return Handle<PropertySet>();
    return props->mParentList.front();
}

Set<Handle<PropertySet>> Agent::GetClassProperties() const
{
    Set<Handle<PropertySet>> parents;
    if (PropertySet* sceneSet = GetSceneProperties().ObjectPointer()) {
        for (const Handle<PropertySet>& parent : sceneSet->mParentList)
            parents.insert(parent);
    }
    return parents;
}

Ptr<Node> Agent::GetChildNode(const Symbol& name)
{
    if (!mpNode)
        return nullptr;
    // A skeleton bone of that name wins over a plain child node of the same name.
    if (Node* bone = SceneAnimationServices::Get().SkeletonBoneNode(*this, name))
        return bone;
    return mpNode->FindChild(name);
}

Vector3 Agent::GetWorldPosition() { return mpNode ? mpNode->GetGlobalTransform().mTrans : Vector3(); }

Transform Agent::GetWorldTransform() { return mpNode ? mpNode->GetGlobalTransform() : Transform::kIdentity; }

Camera* Agent::GetViewCamera() { return mpScene ? mpScene->GetViewCamera() : nullptr; }

MetaOpResult Agent::MetaOperation_ScriptLock(void* pObj, const MetaClassDescription*, const MetaMemberDescription*,
                                             void*)
{
    // Counted so that FreeAgent knows to look for a script object to destroy.
    ++static_cast<Agent*>(pObj)->mScriptLockCount;
    return eMetaOp_Succeed;
}

MetaOpResult Agent::MetaOperation_ScriptUnlock(void* pObj, const MetaClassDescription*, const MetaMemberDescription*,
                                               void*)
{
    --static_cast<Agent*>(pObj)->mScriptLockCount;
    return eMetaOp_Succeed;
}

// Example: an agent named Box gives "Agent: Box".
MetaOpResult Agent::MetaOperation_GetName(void* pObj, const MetaClassDescription*, const MetaMemberDescription*,
                                          void* pUserData)
{
    *static_cast<String*>(pUserData) = String("Agent: ") + static_cast<Agent*>(pObj)->mName;
    return eMetaOp_Succeed;
}

void Agent::InternalGetMetaClassDescription(MetaClassDescription* pDesc)
{
    static MetaMemberDescription sName, sHidden, sNode, sScene, sProps;
    static MetaOperationDescription sLock, sUnlock, sGetName;
    ZQ_META_MEMBER(pDesc, sName, Agent, mName, 0);
    ZQ_META_MEMBER(pDesc, sHidden, Agent, mbHidden, 0);
    ZQ_META_MEMBER(pDesc, sNode, Agent, mpNode, 0);
    ZQ_META_MEMBER(pDesc, sScene, Agent, mpScene, 0);
    ZQ_META_MEMBER(pDesc, sProps, Agent, mhProps, 0);
    ContainerMeta::Install(pDesc, sLock, eMetaOpScriptLock, &Agent::MetaOperation_ScriptLock);
    ContainerMeta::Install(pDesc, sUnlock, eMetaOpScriptUnlock, &Agent::MetaOperation_ScriptUnlock);
    ContainerMeta::Install(pDesc, sGetName, eMetaOpGetObjectName, &Agent::MetaOperation_GetName);
}
