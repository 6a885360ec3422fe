// Skeletons (".skl"): the input is loaded through the object cache as a skeleton (its hierarchy
// checked) and written back, as a tool saving it would. The loaded skeleton then gets its rest data
// and an instance below a node, which is posed, looked up by bone name and skinned.
#include "FuzzSupport.h"

#include "animation/Skeleton.h"
#include "animation/SkeletonInstance.h"
#include "core/math/Matrix4.h"
#include "meta/description/MetaClassDescription_Typed.h"
#include "resources/cache/Handle.h"
#include "scene/Node.h"

#include <vector>

ZQ_FUZZ_TARGET(Skeleton, const uint8_t* data, size_t size)
{
    zqfuzz::Begin();
    zqfuzz::Put("fuzz.skl", data, size);
    {
        Handle<Skeleton> handle("fuzz.skl");
        if (Skeleton* skeleton = handle.ObjectPointer()) {
            zqfuzz::WriteObject("out.skl", skeleton, MetaClassDescription_Typed<Skeleton>::GetMetaClassDescription());
            skeleton->ComputeRestTransforms();
            Ptr<Node> parent = Node::Allocate();
            SkeletonInstance* instance = skeleton->Build(nullptr, parent, handle);
            instance->UpdateAnimation();
            if (skeleton->mEntries.mSize > 0) {
                const Symbol first = skeleton->mEntries[0].mJointName;
                skeleton->FindEntryIndex(first);
                instance->GetNode(first);
            }
            std::vector<Matrix4> bones(size_t(instance->mNodes.mSize) + 1);
            instance->PrepareLinearBoneArray(bones.data(), int(bones.size()));
            delete instance;
        }
    }
    zqfuzz::End();
    return 0;
}
