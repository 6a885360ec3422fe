#pragma once
// What the Agent and Scene script functions share: pushing agents and scenes to scripts, and an
// agent's node by name.  Inline helpers of script_api/ only.

#include "core/math/Quaternion.h"
#include "core/math/Vector.h"
#include "core/text/Symbol.h"
#include "scene/Agent.h"

#include <initializer_list>

class Node;
class ScriptCall;
class Scene;

namespace agent_calls {

// The agent's table (nil for none); answers the stack height.
int PushAgent(ScriptCall& call, Agent* agent);
// The scene's resource table; nothing when the scene has no resource record.  Answers the height.
int PushScene(ScriptCall& call, Scene* scene);

// The node a node-name argument names: the agent's own node for an empty name, else the node of
// the bone of that name in the agent's posed skeleton; null after the "Unable to find node named"
// line when there is no such bone or node.
Node* NamedNode(Agent& agent, const String& name);
// The argument at `index` read as a node name when the call has it (whether or not there is an
// agent); the agent's node otherwise; null without an agent.
Node* NodeArgument(ScriptCall& call, Agent* agent, int index);

// False, after a line, when a value is NaN or infinite: a transform given one would spread it to
// every node below and to everything drawn or walked from them.
bool Finite(ScriptCall& call, std::initializer_list<float> values);
inline bool Finite(ScriptCall& call, const Vector3& v) { return Finite(call, {v.x, v.y, v.z}); }
inline bool Finite(ScriptCall& call, const Quaternion& q) { return Finite(call, {q.x, q.y, q.z, q.w}); }

// Whether the agent has a posed skeleton with a bone of that name and the bone's node.
Node* SkeletonNode(Agent& agent, const Symbol& name);

}  // namespace agent_calls
