#pragma once
// A named object of a scene: a character, a prop, a camera, a light, a text, the scene itself.
// An agent owns a transform node on which its modules hang (AgentModules.h) and reaches its
// configuration through three property sets: the runtime set (mhProps, written while the game
// runs and saved with it), its first parent the scene set (the agent entry's keys from the scene
// file), and that set's parents the class sets (the agent's own property resources, among them
// the module files that switch modules on).
//
// Life of an agent: AllocateAgent makes it new (in msAgentList, msNewAgentList and, unless its
// name was taken, msAgentMap); the first SetupNewAgents pass that finds its scene active sets it
// up once (visibility, modules, the scripts' OnSetupAgent, the attachment its scene keys ask for);
// its scene frees it with DetatchNode and FreeAgent. Agents are not reference counted: a
// Ptr<Agent> is a plain pointer. The map keys names by Symbol, which folds case, so names that
// differ only in case are one key, and the older agent keeps it.
//
// Main thread only.

#include "core/containers/IntrusiveSet.h"
#include "core/containers/LinkedListBase.h"
#include "core/containers/Set.h"
#include "core/math/Transform.h"
#include "core/memory/GPool.h"
#include "core/memory/Ptr.h"
#include "core/memory/WeakPtr.h"
#include "core/text/String.h"
#include "core/text/Symbol.h"
#include "meta/description/MetaClassNames.h"
#include "meta/ops/MetaOperation.h"
#include "meta/props/Callbacks.h"
#include "meta/props/PropertySet.h"
#include "resources/cache/Handle.h"
#include "scene/Node.h"

#include <bits/stl_function.h>  // std::less alone

class Camera;
class Scene;
struct TagAgentSet {};

// Scenes belong to the object cache: a Ptr<Scene> counts nothing.
void PtrModifyRefCount(Scene*, int);

class Agent : public WeakPointerID,
              public ListNode<Agent, 0>,
              public ListNode<Agent, 1>,
              public IntrusiveSetHook<TagAgentSet> {
public:
    ZQ_DECLARE_CLASS_GPOOL(Agent)

    static constexpr const char* kRuntimeVisibilityKey = "Runtime: Visible";
    static constexpr const char* kStartVisibilityKey = "Scene: Start Visibility";
    static constexpr const char* kTransientKey = "Scene: Transient";
    static constexpr const char* kAttachedKey = "Scene: Attached";
    static constexpr const char* kAttachAgentKey = "Scene: Attach Agent";
    static constexpr const char* kAttachNodeKey = "Scene: Attach Node";

    // Empty, at the tail of msAgentList and msNewAgentList; AllocateAgent gives it the rest.
    Agent();
    ~Agent() override;
    Agent(const Agent&) = delete;
    Agent& operator=(const Agent&) = delete;

    // Makes an agent and its node (named like the agent) for the scene and registers the name,
    // unless an agent of that name is registered already (that one stays the one found).
    static Ptr<Agent> AllocateAgent(const String& name, Scene* scene);
    // Runs the destroy callbacks, lets triggers and scripts go of the agent, deletes it and
    // clears the pointer.
    static void FreeAgent(Ptr<Agent>& agent);
    static Agent* FindAgent(const Symbol& name);

    // Sets up every new agent whose scene is active; a pass started inside a pass returns at once.
    static void SetupNewAgents();
    void SetupAgent();
    // Gives the runtime set "Runtime: Visible" from "Scene: Start Visibility" (default true);
    // true, changing nothing, when the key already exists in the set or its parents.
    bool InitializeRuntimeProperties();

    void SetVisibile(bool visible);
    void SetHidden(bool hidden) { SetVisibile(!hidden); }
    bool IsHidden() const { return mbHidden; }
    // Shows or hides the agents attached below `start` (null: the agent's node).
    void HideChildren(bool hide, Node* start = nullptr);
    // Takes the node out of the hierarchy before the agent is freed: carried agents stay where
    // they are in the world, re-attached to this node's parent when it has one.
    void DetatchNode();

    // Renames the agent, its node and its scene entry, and re-keys the maps.
    void SetName(const String& name);
    const String& GetName() const { return mName; }

    Handle<PropertySet> GetSceneProperties() const;
    Set<Handle<PropertySet>> GetClassProperties() const;
    PropertySet* GetRuntimeProperties() const { return mhProps.ObjectPointer(); }
    // A bone node of the agent's skeleton of that name, else a node of the agent's node chain.
    Ptr<Node> GetChildNode(const Symbol& name);
    Vector3 GetWorldPosition();
    Transform GetWorldTransform();
    Camera* GetViewCamera();
    Node* GetNode() const { return mpNode; }
    Scene* GetScene() const { return mpScene; }

    static void InternalGetMetaClassDescription(MetaClassDescription* pDesc);
    static MetaOpResult MetaOperation_ScriptLock(void*, const MetaClassDescription*, const MetaMemberDescription*,
                                                 void*);
    static MetaOpResult MetaOperation_ScriptUnlock(void*, const MetaClassDescription*, const MetaMemberDescription*,
                                                   void*);
    static MetaOpResult MetaOperation_GetName(void*, const MetaClassDescription*, const MetaMemberDescription*, void*);

    Callbacks<Agent> mOnDestroyCallbacks;
    String mName;
    Symbol mNameSymbol;
    bool mbHidden;
    bool mbReferenced;
    Ptr<Node> mpNode;
    Ptr<Scene> mpScene;
    HandleLock<PropertySet> mhProps;
    int mScriptLockCount;

    typedef IntrusiveSet<Symbol, Agent, TagAgentSet, std::less<Symbol>> AgentMap;

    static LinkedListBase<Agent, 0> msAgentList;
    static LinkedListBase<Agent, 1> msNewAgentList;
    static AgentMap msAgentMap;

private:
    // Which list the agent's second links are in: the new agents, or the agents a running pass
    // has set up and has still to attach.
    enum NewListState : uint8_t { eNotNew, eInNewList, eInSetupPass };

    void AttachFromSceneKeys();
    void RunScriptSetupFunctions();

    NewListState mNewListState;

    static LinkedListBase<Agent, 1> smSetupPassList;
    static bool sbSettingUp;
};

inline const Symbol& IntrusiveSetKey(const Agent& agent, TagAgentSet*) { return agent.mNameSymbol; }

ZQ_META_CLASS_NAME(Agent);
