// The Agent collection of script functions, its first family: finding, making, copying, naming,
// restoring and destroying agents, and the hierarchy of their nodes.  LuaAgentTransforms.cpp
// places and turns agents; LuaAgentProperties.cpp holds their property sets, visibility,
// selection, picking and modules.

#include "animation/SkeletonInstance.h"
#include "core/debug/ConsoleBase.h"
#include "core/memory/Ptr.h"
#include "meta/description/MetaClassDescription_Typed.h"
#include "meta/props/PropertySet.h"
#include "scene/Agent.h"
#include "scene/Node.h"
#include "scene/Scene.h"
#include "script_api/AgentCalls.h"
#include "script_api/ScriptCall.h"
#include "scripting/LUAFunction.h"
#include "scripting/ScriptObject.h"

#include "lua.h"

#include <cmath>
#include <cstdio>
#include <vector>

namespace agent_calls {

int PushAgent(ScriptCall& call, Agent* agent)
{
    // No agent pushes nil. Otherwise the agent is pushed with Agent's meta class description and
    // the stack height is answered.
    if (!agent)
        return call.PushNil();
    ScriptManager::PushObject(call.State(), agent, MetaClassDescription_Typed<Agent>::GetMetaClassDescription());
    return call.Results();
}

int PushScene(ScriptCall& call, Scene* scene)
{
    // A null scene, or one whose handle is empty, pushes nothing; the height is answered
    // unchanged.
    const Handle<Scene> handle = scene ? scene->GetSceneHandle() : Handle<Scene>();
    if (!handle.IsEmpty())
        ScriptManager::PushHandle(call.State(), handle, ScriptObject::eScene);
    return call.Results();
}

Node* SkeletonNode(Agent& agent, const Symbol& name)
{
    SkeletonInstance* instance = GetSkeletonInstance(agent);
    Skeleton* skeleton = instance ? instance->mhSkeleton.ObjectPointer() : nullptr;
    // The name must be an entry of the skeleton before the instance is asked for the bone. The
    // result is null with no skeleton instance, no skeleton resource, no such entry, or a bone
    // without a node.
    if (!skeleton || skeleton->FindEntryIndex(name) < 0)
        return nullptr;
    SklNodeData* bone = instance->GetNode(name);
    return bone ? bone->mpNode.Get() : nullptr;
}

bool Finite(ScriptCall& call, std::initializer_list<float> values)
{
    for (float value : values) {
        // Stops at the first bad value, so one error line is written however many values are NaN
        // or infinite.
        if (!std::isfinite(value)) {
            call.Error() << "a value that is not a finite number changes nothing\n";
            return false;
        }
    }
    return true;
}

Node* NamedNode(Agent& agent, const String& name)
{
    if (name.empty())
        return agent.GetNode();
    if (Node* node = SkeletonNode(agent, Symbol(name)))
        return node;
    // A name that matches no bone gives null, never the agent's own node.
    ScriptErrorConsole(0) << "Unable to find node named \"" << name << "\"\n";
    return nullptr;
}

Node* NodeArgument(ScriptCall& call, Agent* agent, int index)
{
    // An argument count below the index means the argument is absent. Example: index 2 with one
    // argument gives the agent's node. When the argument is present but there is no agent, the
    // name is still read and null is answered.
    if (call.Count() < index)
        return agent ? agent->GetNode() : nullptr;
    const String name = call.ReadText(index);
    return agent ? NamedNode(*agent, name) : nullptr;
}

}  // namespace agent_calls

namespace {

using agent_calls::PushAgent;

// Multiplying degrees by this gives radians: 90 becomes about 1.5708.
constexpr float kDegreesToRadians = 0.017453292f;
// Passed to RestoreAgentToInitial when AgentRestore gets no second argument.
constexpr int kAllInitialFlags = 0x0FFFFFFF;

Agent* AgentOf(const Node* node) { return node ? node->GetAgent() : nullptr; }

// A property set of the source's class sets that no key was removed from.
bool IsUnmodified(PropertySet* set) { return set && (set->mModifiedState & PropertySet::eKeysRemoved) == 0; }

// The name of a copy: the given one, else the source's name and the first number from 1 that no
// live agent bears.
String CopyName(const Agent& source, const String& name)
{
    if (!name.empty())
        return name;
    // Example: for source "chair" with chair1 and chair2 alive, the answer is chair3. The loop
    // ends only when it meets a free name.
    for (int number = 1;; ++number) {
        String candidate = source.GetName();
        char digits[16];
        std::snprintf(digits, sizeof(digits), "%d", number);
        candidate += digits;
        if (!Agent::FindAgent(Symbol(candidate)))
            return candidate;
    }
}

// Copies the source (and, with children, the agents attached to its node) in the source's scene;
// the new agent's name, or the empty text when a copy could not be made.  Each child's copy hangs
// under the new copy, keeping where it is in the world.
String CopyAgent(Agent& source, const String& givenName, bool withChildren)
{
    Scene* scene = source.GetScene();
    if (!scene)
        return String();
    const String name = CopyName(source, givenName);
    // Only a given name can be taken here, since CopyName checks the names it makes itself.
    if (Agent::FindAgent(Symbol(name)))
        return String();  // the copy would be the agent bearing the name
    Set<Handle<PropertySet>> classes = source.GetClassProperties();
    if (classes.empty())
        return String();
    Handle<PropertySet> props;
    // An unreferenced agent uses its first class set. A referenced one also pools the first set's
    // parents and takes the first set in the pool, in Set order, that has no removed keys.
    if (!source.mbReferenced) {
        props = *classes.begin();
    } else {
        Set<Handle<PropertySet>> parents;
        if (PropertySet* first = classes.begin()->ObjectPointer())
            first->GetParents(parents, false);
        classes.insert(parents.begin(), parents.end());
        for (const Handle<PropertySet>& candidate : classes) {
            if (IsUnmodified(candidate.ObjectPointer())) {
                props = candidate;
                break;
            }
        }
    }
    if (props.IsEmpty() || !props.ObjectPointer())
        return String();

    Node* sourceNode = source.GetNode();
    // The copy starts at the source's world position and rotation, or at a default transform when
    // the source has no node.
    const Transform world = sourceNode ? sourceNode->GetGlobalTransform() : Transform();
    Ptr<Agent> copy = scene->CreateAgent(name, props, world.mTrans, world.mRot, false);
    // An answer that is the source itself counts as a failure.
    if (!copy || copy.Get() == &source)
        return String();
    PropertySet* copySet = copy->GetSceneProperties().ObjectPointer();
    PropertySet* sourceSet = source.GetSceneProperties().ObjectPointer();
    // Copies the source's scene-property keys, values and parents into the copy's set. It then
    // adds as parents those of the source's class sets that have no removed keys and are not
    // parents already.
    if (copySet && sourceSet && copySet != sourceSet) {
        copySet->ImportKeysValuesAndParents(*sourceSet, false, true, Handle<PropertySet>());
        for (const Handle<PropertySet>& other : source.GetClassProperties()) {
            Handle<PropertySet> parent = other;
            if (IsUnmodified(parent.ObjectPointer()) && !copySet->IsMyParent(parent, true))
                copySet->AddParent(parent, false);
        }
    }
    // Hangs the copy under the source's parent while keeping its world transform, so it stays
    // where the source is.
    if (sourceNode && sourceNode->mpParent && copy->GetNode())
        copy->GetNode()->AttachTo(sourceNode->mpParent, true);

    if (withChildren && sourceNode) {
        // The children are listed first: copies made below change the hierarchy being walked.
        std::vector<Agent*> children;
        for (Node* child = sourceNode->mpFirstChild; child; child = child->mpNextSibling) {
            Agent* owner = AgentOf(child);
            if (owner && owner != &source)
                children.push_back(owner);
        }
        for (Agent* child : children) {
            // Each child is copied with its own children under a generated name. The first child
            // that fails makes the whole call answer the empty text.
            const String childName = CopyAgent(*child, String(), true);
            if (childName.empty())
                return String();
            // CopyAgent answers names, so the child's copy is looked up by name.
            Agent* childCopy = Agent::FindAgent(Symbol(childName));
            if (childCopy && childCopy->GetNode() && copy->GetNode())
                childCopy->GetNode()->AttachTo(copy->GetNode(), true);
        }
    }
    return copy->GetName();
}

// --- identity and life cycle ---

// AgentCreate(name, props, position, rotation, scene, hidden, transient)
ZQ_SCRIPT_FUNCTION(Agent, AgentCreate)
{
    // A first argument that is not text gives an empty name.
    const String name = call.IsText(1) ? call.ReadText(1) : String();
    Handle<PropertySet> props = call.ReadResource<PropertySet>(2, "prop");
    Vector3 position = Vector3::Zero;
    Quaternion rotation = Quaternion::kIdentity;
    Ptr<Scene> scene;
    bool hidden = false;
    bool transient = true;
    const int count = call.Count();
    // The optional arguments are read only for 3 to 7 arguments in all. Example: with 8 arguments,
    // position, rotation, scene, hidden and transient all keep their defaults.
    if (count >= 3 && count <= 7) {
        if (count == 7)
            transient = call.ReadBoolean(7, true);
        if (count >= 6)
            hidden = call.ReadBoolean(6, false);
        if (count >= 5)
            scene = call.ReadScene(5);
        if (count >= 4 && lua_istable(L, 4)) {
            const Vector3 angles = call.ReadVector(4);
            // The table holds Euler angles in degrees, converted here to radians.
            rotation.SetEuler(angles.x * kDegreesToRadians, angles.y * kDegreesToRadians, angles.z * kDegreesToRadians);
        }
        if (lua_istable(L, 3))
            position = call.ReadVector(3);
    }
    call.Clear();
    // A non-finite position or rotation writes a line and resets both to the origin and identity;
    // the agent is still made.
    if (!agent_calls::Finite(call, position) || !agent_calls::Finite(call, rotation)) {
        position = Vector3::Zero;
        rotation = Quaternion::kIdentity;
    }
    if (!scene)
        scene = Scene::GetBottomScene();
    // A taken name gives the agent bearing it (after the scene's line), left as it is.
    Agent* existing = Agent::FindAgent(Symbol(name));
    Ptr<Agent> agent;
    if (scene && !props.IsEmpty() && props.ObjectPointer())
        agent = scene->CreateAgent(name, props, position, rotation, transient);
    // Hiding applies only to a new agent, never to an existing agent answered for a taken name.
    // Recording visibility as initial makes a later AgentRestore keep the agent hidden.
    if (agent && hidden && agent.Get() != existing) {
        agent->SetHidden(true);
        scene->SetAgentInitial(agent, Scene::eInitialVisibility);
    }
    // Reached when there is no scene or property set, or when CreateAgent answers nothing.
    if (!agent) {
        ScriptErrorConsole(0) << "Unable to create agent \"" << name << "\"\n";
        return call.PushNil();
    }
    return PushAgent(call, agent);
}

// AgentDuplicate(name, source, deep): deep with any third argument.
ZQ_SCRIPT_FUNCTION(Agent, AgentDuplicate)
{
    // The name is used only when argument 1 counts as text to the call and is of Lua type string;
    // otherwise it stays empty.
    const String name = call.IsText(1) && lua_type(L, 1) == LUA_TSTRING ? call.ReadText(1) : String();
    Ptr<Agent> source = call.ReadAgent(2);
    // Any third argument makes the copy deep, whatever its value, false and nil included.
    const bool deep = call.Count() >= 3;
    call.Clear();
    Ptr<Agent> agent;
    Scene* scene = source ? source->GetScene() : nullptr;
    if (!name.empty() && Agent::FindAgent(Symbol(name)))
        scene = nullptr;  // a taken name makes no copy
    // A shallow copy is a new transient agent from the source's first class set at the source's
    // world transform. No scene properties are imported and it is not attached to the source's
    // parent.
    if (scene && !deep) {
        Set<Handle<PropertySet>> classes = source->GetClassProperties();
        if (!classes.empty()) {
            Handle<PropertySet> props = *classes.begin();
            if (props.ObjectPointer()) {
                const Transform world = source->GetWorldTransform();
                agent = scene->CreateAgent(name, props, world.mTrans, world.mRot, true);
            }
        }
    } else if (scene) {
        const String made = CopyAgent(*source, name, true);
        if (!made.empty())
            agent = Agent::FindAgent(Symbol(made));
    }
    // Getting the source back counts as a failure, the same as getting nothing.
    if (!agent || agent.Get() == source.Get()) {
        ScriptErrorConsole(0) << "Unable to create agent \"" << name << "\"\n";
        return call.PushNil();
    }
    return PushAgent(call, agent);
}

ZQ_SCRIPT_FUNCTION(Agent, AgentDestroy)
{
    Ptr<Agent> agent = call.ReadAgent(1);
    call.Clear();
    // Deletion is only requested from the scene, not done here. An agent without a scene is left
    // alone.
    if (agent && agent->GetScene())
        agent->GetScene()->RequestDeleteAgent(agent);
    return 0;
}

ZQ_SCRIPT_FUNCTION(Agent, AgentFind)
{
    // A non-text argument writes a warning and answers nil, not an error line.
    if (!call.IsText(1)) {
        call.Clear();
        ConsoleBase::Log(0) << "Warning, AgentFind called with a null agent name\n";
        return call.PushNil();
    }
    const String name = call.ReadText(1);
    call.Clear();
    Agent* agent = Agent::FindAgent(Symbol(name));
    if (!agent) {
        ScriptErrorConsole(0) << "Unable to find an agent named \"" << name << "\"\n";
        return call.PushNil();
    }
    return PushAgent(call, agent);
}

ZQ_SCRIPT_FUNCTION(Agent, AgentExists)
{
    if (!call.IsText(1)) {
        call.Clear();
        ScriptErrorConsole(0) << "AgentExists: No agent name specified!\n";
        return call.PushBoolean(false);
    }
    const String name = call.ReadText(1);
    call.Clear();
    return call.PushBoolean(Agent::FindAgent(Symbol(name)) != nullptr);
}

ZQ_SCRIPT_FUNCTION(Agent, AgentIsValid)
{
    Ptr<Agent> agent = call.ReadAgent(1);
    call.Clear();
    // An invalid agent answers nil, not false.
    return agent ? call.PushBoolean(true) : call.PushNil();
}

ZQ_SCRIPT_FUNCTION(Agent, AgentGetName)
{
    Ptr<Agent> agent = call.ReadAgent(1);
    call.Clear();
    return call.PushText(agent ? agent->GetName() : String());
}

// A name another live agent bears is refused: the renamed agent would lose its key to the other
// and no longer be found.
ZQ_SCRIPT_FUNCTION(Agent, AgentSetName)
{
    Ptr<Agent> agent = call.ReadAgent(1);
    const String name = call.ReadText(2);
    call.Clear();
    if (!agent) {
        ScriptErrorConsole(0) << "AgentSetName() -- agent is invalid or nil.";
        return 0;
    }
    Agent* holder = Agent::FindAgent(Symbol(name));
    // An agent that already bears the name may be given it again.
    if (holder && holder != agent.Get()) {
        ScriptErrorConsole(0) << "AgentSetName() -- an agent named \"" << name << "\" exists already\n";
        return 0;
    }
    // Renaming goes through the scene when there is one. An agent without a scene only changes its
    // own name.
    if (Scene* scene = agent->GetScene())
        scene->RenameAgent(agent, name);
    else
        agent->SetName(name);
    return 0;
}

ZQ_SCRIPT_FUNCTION(Agent, AgentGetScene)
{
    Ptr<Agent> agent = call.ReadAgent(1);
    call.Clear();
    if (!agent)
        return call.PushNil();
    return agent_calls::PushScene(call, agent->GetScene());
}

ZQ_SCRIPT_FUNCTION(Agent, AgentInsert)
{
    Ptr<Agent> agent = call.ReadAgent(1);
    Ptr<Agent> other = call.ReadAgent(2);
    call.Clear();
    Scene* scene = other ? other->GetScene() : nullptr;
    // The agent must be known to the other agent's scene, and an agent cannot be inserted relative
    // to itself.
    if (!agent || !scene || agent.Get() == other.Get() || !scene->FindAgentInfo(agent->mNameSymbol))
        return 0;
    scene->InsertAgentInfo(agent->GetName(), other->GetName());
    return 0;
}

// AgentRestore(agent, what): 1 position, rotation and attachment, 2 visibility; all without it.
ZQ_SCRIPT_FUNCTION(Agent, AgentRestore)
{
    Ptr<Agent> agent = call.ReadAgent(1);
    int flags = kAllInitialFlags;
    if (!call.IsAbsent(2)) {
        const int32_t what = call.ReadInteger(2, 1, "the start values");
        // Example: 0 or 1 gives the transform flag; 2, or any larger value, gives the visibility
        // flag.
        flags = what <= 1 ? Scene::eInitialTransform : Scene::eInitialVisibility;
    }
    call.Clear();
    if (agent && agent->GetScene())
        agent->GetScene()->RestoreAgentToInitial(agent, flags);
    return 0;
}

ZQ_SCRIPT_FUNCTION(Agent, AgentIsReferenced)
{
    Ptr<Agent> agent = call.ReadAgent(1);
    call.Clear();
    return agent ? call.PushBoolean(agent->mbReferenced) : call.PushNil();
}

// The function is kept (and called with the agent when it is freed) even when it is none: the
// callable then calls nothing.
ZQ_SCRIPT_FUNCTION(Agent, AgentAddOnDestroyCallback)
{
    Ptr<Agent> agent = call.ReadAgent(1);
    if (!lua_isfunction(L, 2))
        ScriptErrorConsole(0) << "Invalid Function\n";
    if (agent) {
        // The callable references a value of the global state's stack.
        lua_State* G = ScriptManager::GetState();
        // The function is pushed on L and, when the call runs in a state other than the global
        // one, moved to the global state, so that lua_gettop(G) indexes it. It is popped once the
        // LUAFunction is made, leaving G's stack as it was.
        lua_pushvalue(L, 2);
        if (G != L)
            lua_xmove(L, G, 1);
        agent->mOnDestroyCallbacks.AddCallback(new LUAFunction(lua_gettop(G)));
        lua_pop(G, 1);
    }
    call.Clear();
    return 0;
}

// --- the node hierarchy ---

ZQ_SCRIPT_FUNCTION(Agent, AgentAttach)
{
    Ptr<Agent> agent = call.ReadAgent(1);
    Ptr<Agent> parent = call.ReadAgent(2);
    const bool keepWorld = call.ReadBoolean(3, true);
    call.Clear();
    if (agent && parent && agent->GetNode() && parent->GetNode())
        agent->GetNode()->AttachTo(parent->GetNode(), keepWorld);
    return 0;
}

ZQ_SCRIPT_FUNCTION(Agent, AgentAttachToNode)
{
    Ptr<Agent> agent = call.ReadAgent(1);
    Ptr<Agent> parent = call.ReadAgent(2);
    const Symbol nodeName = call.ReadSymbol(3);
    const bool keepWorld = call.ReadBoolean(4, true);
    call.Clear();
    // The parent needs no node of its own, only a child node of that name. An unknown name
    // attaches nothing.
    if (!agent || !parent || !agent->GetNode())
        return 0;
    Ptr<Node> node = parent->GetChildNode(nodeName);
    if (node)
        agent->GetNode()->AttachTo(node, keepWorld);
    return 0;
}

ZQ_SCRIPT_FUNCTION(Agent, AgentDetach)
{
    Ptr<Agent> agent = call.ReadAgent(1);
    const bool keepWorld = call.ReadBoolean(2, true);
    call.Clear();
    if (agent && agent->GetNode())
        agent->GetNode()->UnAttach(keepWorld);
    return 0;
}

ZQ_SCRIPT_FUNCTION(Agent, AgentGetParent)
{
    Ptr<Agent> agent = call.ReadAgent(1);
    call.Clear();
    Node* parent = agent && agent->GetNode() ? agent->GetNode()->mpParent : nullptr;
    if (!parent)
        return call.PushNil();
    Agent* owner = AgentOf(parent);
    // A parent node that no agent owns pushes nothing at all, whereas having no parent pushes nil.
    return owner ? PushAgent(call, owner) : call.Results();
}

ZQ_SCRIPT_FUNCTION(Agent, AgentGetParentNode)
{
    Ptr<Agent> agent = call.ReadAgent(1);
    call.Clear();
    Node* parent = agent && agent->GetNode() ? agent->GetNode()->mpParent : nullptr;
    if (!parent)
        return call.PushNil();
    // Pushes the parent node's name rather than its agent.
    ScriptManager::PushObject(L, parent->mName);
    return call.Results();
}

ZQ_SCRIPT_FUNCTION(Agent, AgentGetChild)
{
    Ptr<Agent> agent = call.ReadAgent(1);
    call.Clear();
    Node* child = agent && agent->GetNode() ? agent->GetNode()->mpFirstChild : nullptr;
    // Only the first child is pushed. Nil when there is none, or when that child's node belongs to
    // no agent.
    return PushAgent(call, AgentOf(child));
}

// A table of the agents of the child nodes in sibling order; a child node of no agent leaves its
// key empty.
ZQ_SCRIPT_FUNCTION(Agent, AgentGetChildren)
{
    Ptr<Agent> agent = call.ReadAgent(1);
    call.Clear();
    Node* first = agent && agent->GetNode() ? agent->GetNode()->mpFirstChild : nullptr;
    // Nil also when only the first child lacks an agent, even if later children have one. Keys
    // count every child, so the table can have gaps: A, an ownerless node, then B gives {1 = A, 3
    // = B}.
    if (!AgentOf(first))
        return call.PushNil();
    lua_newtable(L);
    int key = 0;
    for (Node* child = first; child; child = child->mpNextSibling) {
        ++key;
        if (Agent* owner = AgentOf(child)) {
            PushAgent(call, owner);
            lua_rawseti(L, -2, key);
        }
    }
    return call.Results();
}

ZQ_SCRIPT_FUNCTION(Agent, AgentHasChild)
{
    Ptr<Agent> agent = call.ReadAgent(1);
    call.Clear();
    if (!agent)
        return call.PushNil();
    return call.PushBoolean(agent->GetNode() && agent->GetNode()->mpFirstChild);
}

ZQ_SCRIPT_FUNCTION(Agent, AgentHasNode)
{
    Ptr<Agent> agent = call.ReadAgent(1);
    const String name = call.ReadText(2);
    call.Clear();
    // Only skeleton bones count. An empty name answers false rather than naming the agent's node.
    return call.PushBoolean(agent && !name.empty() && agent_calls::SkeletonNode(*agent, Symbol(name)));
}

// Whether the candidate is met walking up the agents of the parent nodes.
ZQ_SCRIPT_FUNCTION(Agent, AgentIsAncestor)
{
    Ptr<Agent> agent = call.ReadAgent(1);
    Ptr<Agent> candidate = call.ReadAgent(2);
    call.Clear();
    if (!agent || !candidate)
        return call.PushNil();
    Node* node = agent->GetNode();
    // The walk starts at the agent's parent. A parent node without an agent, or a node-less agent,
    // ends it with false.
    Agent* above = node ? AgentOf(node->mpParent) : nullptr;
    while (above && above != candidate.Get()) {
        node = above->GetNode();
        above = node ? AgentOf(node->mpParent) : nullptr;
    }
    return call.PushBoolean(above == candidate.Get());
}

// The agents attached below the agent's own nodes (its node and its skeleton's), not those
// attached to them in turn.
ZQ_SCRIPT_FUNCTION(Agent, AgentGetAttachments)
{
    Ptr<Agent> agent = call.ReadAgent(1);
    call.Clear();
    if (!agent)
        return call.PushNil();
    std::vector<Node*> queue;
    std::vector<Agent*> attached;
    if (agent->GetNode())
        queue.push_back(agent->GetNode());
    // A breadth-first walk. Nodes the agent owns, its node and the skeleton's nodes below it, are
    // opened. The first node of another agent is recorded but not opened, and ownerless nodes are
    // skipped together with their children.
    for (size_t at = 0; at < queue.size(); ++at) {
        Agent* owner = AgentOf(queue[at]);
        if (!owner)
            continue;
        if (owner == agent.Get()) {
            for (Node* child = queue[at]->mpFirstChild; child; child = child->mpNextSibling)
                queue.push_back(child);
        } else {
            attached.push_back(owner);
        }
    }
    lua_newtable(L);
    for (size_t i = 0; i < attached.size(); ++i) {
        // When the stack cannot grow by two more slots, the table is answered with the agents
        // added so far.
        if (!call.Room(2))
            break;
        PushAgent(call, attached[i]);
        lua_rawseti(L, -2, int(i + 1));
    }
    return call.Results();
}

}  // namespace
