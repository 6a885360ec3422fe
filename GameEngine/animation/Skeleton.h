#pragma once
// Skeleton: the bone hierarchy of a character, a resource ("skl") read and written member by
// member. Each entry is one bone: its name, its parent (by name and by index; the hierarchy is
// built from the index), its rest position and rotation relative to the parent, its rest transform
// in the skeleton's space, the translation scales of the animations made for it, resource-group
// weights, angle limits and flags. An entry's index is its bone index everywhere (skeleton
// instances, parent indices, mesh bone palettes).
//
// The bone length and the homogeneous rotation (the turn from the direction an animation stores a
// bone's translation in, after the per-axis scaling, to the bone's real direction) are computed
// once per loaded object by ComputeRestTransforms and never stored.
//
// Loading refuses, with a console line, a file whose parent indices name no entry or close a loop
// of parents (a bone its own ancestor): building an instance of such a skeleton would never end.
//
// The skeleton module (module_skeleton.prop) gives an agent whose "Skeleton File" names a loadable
// skeleton a SkeletonInstance on its node (OnSetupAgent). Main thread only.

#include "core/Flags.h"
#include "core/containers/DCArray.h"
#include "core/containers/Map.h"
#include "core/containers/SArray.h"
#include "core/math/TRange.h"
#include "core/math/Transform.h"
#include "core/memory/Ptr.h"
#include "core/text/String.h"
#include "core/text/Symbol.h"
#include "meta/description/MetaClassNames.h"
#include "meta/ops/MetaOperation.h"
#include "meta/props/PropertySet.h"
#include "render_resources/D3DMesh.h"
#include "resources/cache/Handle.h"

#include <cstdint>

class Agent;
class MetaClassDescription;
class MetaMemberDescription;
class Node;
class SkeletonInstance;

// Angle limits of a bone (stored with it; nothing in the engine applies them).
class BoneContraints {
public:
    enum BoneType : int32_t { eBoneType_Hinge = 0, eBoneType_Ball = 1 };

    BoneContraints();

    int32_t mBoneType = eBoneType_Ball;
    Vector3 mHingeAxis = Vector3::Up;
    SArray<TRange<float>, 3> mAxisRange;  // per axis, radians; -pi to pi when made

    static void InternalGetMetaClassDescription(MetaClassDescription* pDesc);
};

class Skeleton : public ZqBonePaletteSkeleton {
public:
    // Bit of Entry::mFlags: the bone is posed even on the frames stop motion skips.
    enum : int { eEntryPosedInStopMotion = 0x1 };

    struct Entry {
        Symbol mJointName;
        Symbol mParentName;               // stored; the hierarchy follows mParentIndex
        int32_t mParentIndex = -1;        // negative: below the skeleton's root node
        float mBoneLength = 1.0f;         // computed, not stored
        Quaternion mHomogeneousRotation;  // computed, not described
        Vector3 mLocalPos;
        Quaternion mLocalQuat;
        Transform mRestXform;  // in the skeleton's space; computed, and stored too
        Vector3 mGlobalTranslationScale = Vector3::Identity;
        Vector3 mLocalTranslationScale = Vector3::Identity;
        // What non-homogenized animation translations of this bone were divided by, per axis.
        Vector3 mAnimTranslationScale = Vector3::Identity;
        Map<String, float> mResourceGroupMembership;
        BoneContraints mConstraints;
        Flags mFlags;

        static void InternalGetMetaClassDescription(MetaClassDescription* pDesc);
    };

    Skeleton() = default;
    ~Skeleton() override = default;

    // The index of the first entry whose joint name is `name`; -1.
    int FindEntryIndex(const Symbol& name) const override;

    // Rest transforms, bone lengths and homogeneous rotations of every entry, from the local data;
    // once per object.
    void ComputeRestTransforms();

    // A new instance of this skeleton below `parent` (its root node named "Skeleton Instance"),
    // for `agent` (may be null) and `handle` (may be empty), which the instance locks. With an
    // agent the instance is attached to `parent` under the empty symbol, which then owns it;
    // without one the caller deletes it.
    SkeletonInstance* Build(Ptr<Agent> agent, Ptr<Node> parent, Handle<Skeleton>& handle);

    // The skeleton module's set-up: an agent with the module whose "Skeleton File" loads gets an
    // instance on its node.
    static void OnSetupAgent(Ptr<Agent>& agent, Handle<PropertySet>& moduleProps);

    // The first fault of the stored hierarchy (a parent index naming no entry, a loop of
    // parents), or null.
    const char* FindHierarchyFault() const;

    static void InternalGetMetaClassDescription(MetaClassDescription* pDesc);
    // The members, then the hierarchy check when reading: a fault fails the read with a line.
    static MetaOpResult MetaOperation_Serialize(void* pObj, const MetaClassDescription* pClassDescription,
                                                const MetaMemberDescription* pContextDescription, void* pUserData);

    bool mbRestComputed = false;  // not stored
    DCArray<Entry> mEntries;
};

// Skeletons belong to the object cache: a Ptr<Skeleton> counts nothing.
inline void PtrModifyRefCount(Skeleton*, int) {}

extern const Symbol kSkeletonFile;              // "Skeleton File"
extern const Symbol kSkeletonInstanceNodeName;  // "Skeleton Instance"

ZQ_META_CLASS_NAME(BoneContraints);
ZQ_META_CLASS_NAME(Skeleton);
ZQ_META_CLASS_NAME_AS(Skeleton::Entry, "Skeleton::Entry");
