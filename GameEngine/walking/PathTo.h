#pragma once
// The path-to agent module: an agent's path-finding settings as plain fields that follow its
// property keys. On for an agent whose set has "module_path_to.prop" among its ancestors; object
// data of the agent's node under the empty symbol. The path mover reads the switch, the longest
// walk and the distance walked so far; the script functions read the radius and the use
// direction. Until the keys arrive the fields are false, 0 and (0, 0, 0). Main thread only.

#include "core/math/Vector.h"
#include "core/memory/Ptr.h"
#include "meta/description/MetaClassDescription_Typed.h"
#include "meta/description/MetaClassNames.h"
#include "meta/props/PropertySet.h"
#include "resources/cache/Handle.h"

#include <cstddef>

class Agent;
class PathTo;

// Path-to modules belong to their agent's node.
inline void PtrModifyRefCount(PathTo*, int) {}

class PathTo {
public:
    static constexpr const char* kEnablePathTo = "Enable Path To (script-enforced)";  // read by no engine code
    static constexpr const char* kEnablePathing = "Enable Pathing";
    static constexpr const char* kDistanceTraveled = "Distance Traveled";
    static constexpr const char* kMaxPathLength = "Max Path Length";
    static constexpr const char* kWalkRadius = "Walk Radius";
    static constexpr const char* kUseDir = "Use Direction";

    // On the engine heap, as the node's attachments are freed.
    static void* operator new(size_t size);
    static void operator delete(void* p);

    PathTo() = default;
    PathTo(const PathTo& other);
    PathTo& operator=(const PathTo&) = delete;
    // Takes its key callbacks off the agent's set.
    ~PathTo();

    static void OnSetupAgent(Ptr<Agent>& agent, Handle<PropertySet>& moduleProps);
    static PathTo* Find(Agent& agent);

    // Binds to the agent's keys and takes their current values at once.
    void SetAgent(Ptr<Agent> agent);
    void SetEnablePathing(const bool& on) { mEnablePathing = on; }
    void SetDistanceTraveled(const float& distance) { mDistanceTraveled = distance; }
    void SetMaxPathLength(const float& length) { mMaxPathLength = length; }
    void SetRadius(const float& radius) { mRadius = radius; }
    void SetUseDir(const Vector3& dir) { mUseDir = dir; }

    static void InternalGetMetaClassDescription(MetaClassDescription* pDesc);

    Ptr<Agent> mpAgent;
    bool mEnablePathing = false;
    float mDistanceTraveled = 0.0f;
    float mMaxPathLength = 0.0f;
    float mRadius = 0.0f;
    Vector3 mUseDir;
};

ZQ_META_CLASS_NAME(PathTo);
