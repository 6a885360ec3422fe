#pragma once
// How mesh objects reach the skeleton instances of agents. A skeleton instance is the skinning
// face the parameter sets read (ZqSkinningSkeleton); the defaults (MeshSkeletonServices.cpp) ask
// the skeleton code below directly: the instance on the agent's node, a bone by name, the
// skeleton resource behind it and its linear bone array. Tests install fakes. Main thread only.

#include "core/ServiceSeam.h"

class Agent;
class Matrix4;
class Node;
class Symbol;
class ZqBonePaletteSkeleton;
class ZqSkinningSkeleton;

class MeshSkeletonServices : public ServiceSeam<MeshSkeletonServices> {
public:
    virtual ~MeshSkeletonServices() = default;

    // The agent's skeleton instance (the first one its node carries), or null.
    virtual ZqSkinningSkeleton* GetSkeletonInstance(Agent&);
    // The index of the bone of that name, or -1.
    virtual int FindBone(ZqSkinningSkeleton&, const Symbol&);
    // The node of the bone of that name, or null.
    virtual Node* GetBoneNode(ZqSkinningSkeleton&, const Symbol&);
    // The skeleton resource the mesh's bone palettes bind to, or null.
    virtual const ZqBonePaletteSkeleton* GetSkeletonResource(ZqSkinningSkeleton&);
    // Writes the skeleton's bone matrices, in bone order, into at most `capacity` entries; answers
    // how many it wrote.
    virtual int PrepareLinearBoneArray(ZqSkinningSkeleton&, Matrix4*, int capacity);
};
