// The mesh's own answers about skeletons, over a real agent whose skeleton module built an
// instance: the instance on the agent's node, bones by name, the resource the bone palettes bind
// to, and skinning matrices written no further than the caller's capacity.

#include "animation/Skeleton.h"
#include "animation/SkeletonInstance.h"
#include "core/math/Matrix4.h"
#include "mesh/MeshSkeletonServices.h"
#include "scene/SceneTestHelpers.h"
#include "scene/modules/AgentModules.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

class MeshSkeletonDefaults : public zqtest::SceneTest {
protected:
    void SetUp() override
    {
        SceneTest::SetUp();
        mModule = NewSet("module_skeleton.prop");
        InitializeAgentModules();
        mpScene = NewScene("stage.scene");
    }
    void TearDown() override
    {
        SceneTest::TearDown();
        ShutdownAgentModules();
    }

    Handle<PropertySet> mModule;
    Scene* mpScene = nullptr;
    zqtest::ServiceScope<MeshSkeletonServices> mDefaults{nullptr};
};

TEST_F(MeshSkeletonDefaults, AnswersFromTheAgentsSkeletonInstance)
{
    // The skeleton is made through its meta class description and then handed to the cache, which
    // holds it from then on.
    Skeleton* skeleton = static_cast<Skeleton*>(MetaClassDescription_Typed<Skeleton>::GetMetaClassDescription()->New());
    for (const char* name : {"pelvis", "spine", "head"}) {
        Skeleton::Entry* e = skeleton->mEntries.Push_Back();
        e->mJointName = Symbol(name);
        // The index is taken after the push, so the three bones chain: pelvis gets 1-2 = -1
        // (root), spine gets 0, head gets 1.
        e->mParentIndex = skeleton->mEntries.mSize - 2;
        e->mLocalPos = Vector3(0, 1, 0);
    }
    Handle<Skeleton> handle(mpCache->AddCachedObject<Skeleton>("body.skl", skeleton));
    Agent* agent = NewAgent("Guy", mpScene, {mModule});
    // The skeleton key is set before SetupNewAgents, so the module builds the instance during
    // setup.
    SceneSet(agent).SetKeyValue(kSkeletonFile, handle);
    // Crate derives from no module set, so it gets no skeleton instance and the services answer
    // null for it.
    Agent* plain = NewAgent("Crate", mpScene);
    Agent::SetupNewAgents();

    MeshSkeletonServices& services = MeshSkeletonServices::Get();
    EXPECT_EQ(services.GetSkeletonInstance(*plain), nullptr);
    ZqSkinningSkeleton* found = services.GetSkeletonInstance(*agent);
    ASSERT_NE(found, nullptr);
    SkeletonInstance* instance = GetSkeletonInstance(*agent);
    // The services hand back the agent's own instance, not a copy.
    EXPECT_EQ(found, static_cast<ZqSkinningSkeleton*>(instance));
    // Bone indices follow push order (pelvis 0, spine 1, head 2), and an unknown name gives -1.
    EXPECT_EQ(services.FindBone(*found, Symbol("head")), 2);
    EXPECT_EQ(services.FindBone(*found, Symbol("tail")), -1);
    EXPECT_EQ(services.GetBoneNode(*found, Symbol("spine")), instance->mNodes[1].mpNode.Get());
    EXPECT_EQ(services.GetBoneNode(*found, Symbol("tail")), nullptr);
    const ZqBonePaletteSkeleton* resource = services.GetSkeletonResource(*found);
    // The resource is the very skeleton built above.
    ASSERT_EQ(resource, static_cast<const ZqBonePaletteSkeleton*>(skeleton));
    EXPECT_EQ(resource->FindEntryIndex(Symbol("spine")), 1);

    // Unposed bones map their rest pose onto itself; the capacity bounds what is written.
    Matrix4 out[3], sentinel, identity;
    identity.Identity();
    // The sentinel has scale 2 and translation (1, 2, 3), so it differs from identity and any
    // write into out[2] breaks the memcmp.
    MatrixTransformation(&sentinel, 2.0f, Quaternion::kIdentity, Vector3(1, 2, 3));
    out[2] = sentinel;
    // With capacity 2 and three bones, two matrices are written and the count returned is 2.
    EXPECT_EQ(services.PrepareLinearBoneArray(*found, out, 2), 2);
    for (int i = 0; i < 2; ++i)
        for (int k = 0; k < 16; ++k)
            EXPECT_NEAR((&out[i].m[0][0])[k], (&identity.m[0][0])[k], 1e-6f);
    EXPECT_EQ(std::memcmp(&out[2], &sentinel, sizeof(Matrix4)), 0);
    EXPECT_EQ(services.PrepareLinearBoneArray(*found, out, 3), 3);
    EXPECT_EQ(found->GetBoneCount(), 3);
}

}  // namespace
