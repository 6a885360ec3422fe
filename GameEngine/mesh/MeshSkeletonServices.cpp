/*
 * Default answers of the mesh skeleton seam, each passing through to the skeleton instance behind
 * a skinning skeleton: the agent's instance from the free function, bone lookups by the instance's
 * nodes, the object its resource handle holds, and its bone-matrix array.
 */
#include "mesh/MeshSkeletonServices.h"

#include "animation/SkeletonInstance.h"
#include "scene/Agent.h"

// Every skinning skeleton a mesh meets is a skeleton instance: the agents' instances are the only
// ones GetSkeletonInstance hands out.
namespace {

SkeletonInstance& Instance(ZqSkinningSkeleton& skeleton) { return static_cast<SkeletonInstance&>(skeleton); }

}  // namespace

// The global-scope qualifier reaches the free function; without it the call would name this member
// and recurse.
ZqSkinningSkeleton* MeshSkeletonServices::GetSkeletonInstance(Agent& agent) { return ::GetSkeletonInstance(agent); }

int MeshSkeletonServices::FindBone(ZqSkinningSkeleton& skeleton, const Symbol& name)
{
    SkeletonInstance& instance = Instance(skeleton);
    // Slots without a node are skipped and the first name match wins.
    for (int i = 0; i < instance.mNodes.mSize; ++i)
        if (instance.mNodes[i].mpNode && instance.mNodes[i].mpNode->mName == name)
            return i;
    return -1;
}

Node* MeshSkeletonServices::GetBoneNode(ZqSkinningSkeleton& skeleton, const Symbol& name)
{
    SklNodeData* bone = Instance(skeleton).GetNode(name);
    return bone ? bone->mpNode.Get() : nullptr;
}

const ZqBonePaletteSkeleton* MeshSkeletonServices::GetSkeletonResource(ZqSkinningSkeleton& skeleton)
{
    return Instance(skeleton).mhSkeleton.ObjectPointer();
}

int MeshSkeletonServices::PrepareLinearBoneArray(ZqSkinningSkeleton& skeleton, Matrix4* out, int capacity)
{
    return Instance(skeleton).PrepareLinearBoneArray(out, capacity);
}
