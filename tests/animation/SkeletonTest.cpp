// Skeleton files made by tools/fixtures/make_skl_fixtures.py (on the stream generator, sharing no
// code with the engine): the stored members, the rest data against the generator's float32 model,
// writing back the generator's bytes, damaged files through the reader and the object cache.

#include "animation/Skeleton.h"
#include "animated_values/AnimationValueInterface.h"
#include "animated_values/ComputedValue.h"
#include "animation/SkeletonInstance.h"
#include "meta/ops/ContainerMetaOps.h"
#include "meta/ops/MetaOperationDefaults.h"
#include "meta/stream/MetaStream.h"
#include "resources/cache/Handle.h"
#include "scene/Node.h"
#include "support/MemoryCacheScope.h"
#include "support/TypeNameGolden.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace {

template <class T>
MetaClassDescription* SklDesc()
{
    return MetaClassDescription_Typed<T>::GetMetaClassDescription();
}

MetaClassDescription* SkeletonDesc() { return SklDesc<Skeleton>(); }

class SkeletonFile : public ::testing::Test {
protected:
    void SetUp() override { mMemory.emplace(); }
    void TearDown() override { mMemory.reset(); }

    static std::string Fixture(const std::string& name)
    {
        return zqtest::MemoryFileSysScope::ReadFixture("skl/" + name);
    }

    bool Read(const std::string& name, Skeleton& skeleton)
    {
        mMemory->AddFile(name, Fixture(name));
        MetaStream stream;
        if (!stream.Open(name.c_str(), eMetaStream_Read, 0))
            return false;
        const MetaOpResult result = PerformMetaOperation(&skeleton, SkeletonDesc(), nullptr, eMetaOpSerialize,
                                                         Meta::MetaOperation_Serialize, &stream);
        stream.Close();
        return result == eMetaOp_Succeed && !stream.IsBad();
    }

    std::string Write(Skeleton& skeleton)
    {
        MetaStream stream;
        EXPECT_TRUE(stream.Open("out.skl", eMetaStream_Write, 0));
        EXPECT_EQ(PerformMetaOperation(&skeleton, SkeletonDesc(), nullptr, eMetaOpSerialize,
                                       Meta::MetaOperation_Serialize, &stream),
                  eMetaOp_Succeed);
        EXPECT_TRUE(stream.Close());
        return std::string(mMemory->mpData->mFiles["out.skl"]);
    }

    // Per entry: rest rotation (4), rest translation (3), bone length, homogeneous rotation (4).
    static std::vector<std::vector<float>> RestModel(const std::string& name)
    {
        std::vector<std::vector<float>> rows;
        std::istringstream in(Fixture(name + ".rest.txt"));
        std::string line;
        while (std::getline(in, line)) {
            std::istringstream words(line);
            std::vector<float> row;
            std::string word;
            while (words >> word)
                row.push_back(std::strtof(word.c_str(), nullptr));
            rows.push_back(row);
        }
        return rows;
    }

    static std::vector<float> RestOf(const Skeleton::Entry& e)
    {
        const Transform& r = e.mRestXform;
        const Quaternion& h = e.mHomogeneousRotation;
        return {r.mRot.x,   r.mRot.y,      r.mRot.z, r.mRot.w, r.mTrans.x, r.mTrans.y,
                r.mTrans.z, e.mBoneLength, h.x,      h.y,      h.z,        h.w};
    }

    std::optional<zqtest::MemoryCacheScope> mMemory;
};

// Every stored member reads back: names as hashes, parents, local and rest data, the three
// scales, the group weights, the constraints and the flags; the bone length is not stored.
TEST_F(SkeletonFile, ReadsEveryStoredMember)
{
    Skeleton skeleton;
    ASSERT_TRUE(Read("stored.skl", skeleton));
    ASSERT_EQ(skeleton.mEntries.mSize, 2);
    const Skeleton::Entry& a = skeleton.mEntries[0];
    EXPECT_EQ(a.mJointName, Symbol("twin"));
    EXPECT_EQ(a.mParentName, Symbol());
    EXPECT_EQ(a.mParentIndex, -1);
    EXPECT_EQ(a.mLocalPos, Vector3(1, 2, 3));
    EXPECT_EQ(a.mLocalQuat, Quaternion(0, 0, 0.6f, 0.8f));
    EXPECT_EQ(a.mRestXform, Transform(Quaternion(0, 0.6f, 0, 0.8f), Vector3(4, 5, 6)));
    EXPECT_EQ(a.mGlobalTranslationScale, Vector3(2, 3, 4));
    EXPECT_EQ(a.mLocalTranslationScale, Vector3(5, 6, 7));
    EXPECT_EQ(a.mAnimTranslationScale, Vector3(0.5f, 0.25f, 2));
    ASSERT_EQ(a.mResourceGroupMembership.size(), 3u);
    EXPECT_EQ(a.mResourceGroupMembership.at(String("Arms")), 1.0f);
    EXPECT_EQ(a.mResourceGroupMembership.at(String("arms")), 0.25f);
    EXPECT_EQ(a.mResourceGroupMembership.at(String("head")), 0.75f);
    EXPECT_EQ(a.mConstraints.mBoneType, BoneContraints::eBoneType_Hinge);
    EXPECT_EQ(a.mConstraints.mHingeAxis, Vector3(1, 0, 0));
    EXPECT_EQ(a.mConstraints.mAxisRange[1].min, -0.5f);
    EXPECT_EQ(a.mConstraints.mAxisRange[2].max, 2.0f);
    EXPECT_EQ(a.mFlags.mFlags, 0x11);
    EXPECT_EQ(a.mBoneLength, 1.0f);
    EXPECT_FALSE(skeleton.mbRestComputed);

    const Skeleton::Entry& b = skeleton.mEntries[1];
    EXPECT_EQ(b.mParentName, Symbol("twin"));
    EXPECT_EQ(b.mParentIndex, 0);
    EXPECT_EQ(b.mConstraints.mBoneType, BoneContraints::eBoneType_Ball);
    EXPECT_TRUE(b.mResourceGroupMembership.empty());

    // Two entries of one name: the first wins; a name no entry has gives -1.
    EXPECT_EQ(skeleton.FindEntryIndex(Symbol("TWIN")), 0);
    EXPECT_EQ(skeleton.FindEntryIndex(Symbol("thumb")), -1);

    // Written back, the file is the generator's (in the scrambled form the engine writes).
    EXPECT_TRUE(Write(skeleton) == Fixture("written_stored.skl"));

    Skeleton empty;
    ASSERT_TRUE(Read("empty.skl", empty));
    EXPECT_EQ(empty.mEntries.mSize, 0);

    // Through the object cache, by the extension.
    Handle<Skeleton> handle{String("stored.skl")};
    ASSERT_NE(handle.ObjectPointer(), nullptr);
    EXPECT_EQ(handle.ObjectPointer()->mEntries.mSize, 2);
}

// A bone made in code: the defaults of its members and of its constraint.
TEST_F(SkeletonFile, EntryDefaults)
{
    const Skeleton::Entry e;
    EXPECT_EQ(e.mBoneLength, 1.0f);
    EXPECT_EQ(e.mHomogeneousRotation, Quaternion::kIdentity);
    EXPECT_EQ(e.mRestXform, Transform::kIdentity);
    EXPECT_EQ(e.mAnimTranslationScale, Vector3(1, 1, 1));
    EXPECT_EQ(e.mConstraints.mBoneType, BoneContraints::eBoneType_Ball);
    EXPECT_EQ(e.mConstraints.mHingeAxis, Vector3::Up);
    for (const TRange<float>& range : e.mConstraints.mAxisRange) {
        EXPECT_EQ(range.min, -3.1415927f);
        EXPECT_EQ(range.max, 3.1415927f);
    }
    EXPECT_EQ(e.mFlags.mFlags, 0);
}

// Rest transforms, bone lengths and homogeneous rotations, bit for bit against the model: one
// bone up, scaled bones with v equal to p and turned onto it, children before their parents, a
// 60-bone chain. The computed rest transforms are written back as the generator writes them; a
// second computation changes nothing.
TEST_F(SkeletonFile, RestDataFollowsTheModel)
{
    for (const char* name : {"one_bone", "scaled", "child_first", "chain60"}) {
        SCOPED_TRACE(name);
        Skeleton skeleton;
        ASSERT_TRUE(Read(std::string(name) + ".skl", skeleton));
        skeleton.ComputeRestTransforms();
        EXPECT_TRUE(skeleton.mbRestComputed);
        const std::vector<std::vector<float>> model = RestModel(name);
        ASSERT_EQ(int(model.size()), skeleton.mEntries.mSize);
        for (int i = 0; i < skeleton.mEntries.mSize; ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(RestOf(skeleton.mEntries[i]), model[i]);
        }
        EXPECT_TRUE(Write(skeleton) == Fixture(std::string("written_") + name + ".skl"));

        skeleton.mEntries[0].mLocalPos = Vector3(7, 7, 7);
        skeleton.ComputeRestTransforms();
        EXPECT_EQ(RestOf(skeleton.mEntries[0]), model[0]);
    }
}

// The cases in plain numbers: (0, 2, 0) is two long and rests at (0, 2, 0); (3, 4, 0) stored with
// the y scale 2 turns (0.6, 0.4, 0) onto (0.6, 0.8, 0).
TEST_F(SkeletonFile, HomogeneousRotationTurnsTheStoredDirectionOntoTheBone)
{
    Skeleton one, scaled;
    ASSERT_TRUE(Read("one_bone.skl", one));
    ASSERT_TRUE(Read("scaled.skl", scaled));
    one.ComputeRestTransforms();
    scaled.ComputeRestTransforms();
    EXPECT_EQ(one.mEntries[0].mBoneLength, 2.0f);
    EXPECT_EQ(one.mEntries[0].mRestXform.mTrans, Vector3(0, 2, 0));
    EXPECT_EQ(one.mEntries[0].mHomogeneousRotation, Quaternion::kIdentity);
    EXPECT_EQ(scaled.mEntries[0].mHomogeneousRotation, Quaternion::kIdentity);
    Vector3 v(0.6f, 0.4f, 0.0f);
    v.Normalize();
    const Vector3 turned = v * scaled.mEntries[1].mHomogeneousRotation;
    EXPECT_NEAR(turned.x, 0.6f, 1e-6f);
    EXPECT_NEAR(turned.y, 0.8f, 1e-6f);
    EXPECT_NEAR(turned.z, 0.0f, 1e-6f);
}

// Damaged files fail with a line and leave no bones: parents outside the entries or in a loop
// (a bone its own parent, three bones round), counts far past the bytes, a cut file, a class name
// and a count changed by one bit. Through the object cache the handle then has no object.
TEST_F(SkeletonFile, DamagedFilesFailWithALine)
{
    const struct {
        const char* name;
        const char* line;
    } cases[] = {
        {"bad_parent_index.skl", "a parent index names no entry"},
        {"bad_self_parent.skl", "the parents of a bone close a loop"},
        {"bad_parent_loop.skl", "the parents of a bone close a loop"},
        {"bad_huge_count.skl", ""},
        {"bad_truncated.skl", ""},
        {"bad_flipped_table.skl", "not found"},
        {"bad_flipped_body.skl", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        mMemory->mLines.mLines.clear();
        Skeleton skeleton;
        EXPECT_FALSE(Read(c.name, skeleton));
        EXPECT_FALSE(mMemory->mLines.mLines.empty());
        EXPECT_TRUE(mMemory->mLines.Saw(c.line));
        EXPECT_EQ(skeleton.mEntries.mSize, 0);

        Handle<Skeleton> handle{String(c.name)};
        EXPECT_EQ(handle.ObjectPointer(), nullptr);
    }
}

// Build below a node: the root "Skeleton Instance", a node per entry named like it, placed at its
// local data, below the node of its parent entry even when that comes later.
TEST_F(SkeletonFile, BuildHangsEveryBoneBelowItsParent)
{
    Skeleton skeleton;
    ASSERT_TRUE(Read("child_first.skl", skeleton));
    skeleton.ComputeRestTransforms();
    Ptr<Node> parent = Node::Allocate();
    Handle<Skeleton> none;
    SkeletonInstance* instance = skeleton.Build(nullptr, parent, none);
    ASSERT_EQ(instance->mNodes.mSize, 4);
    EXPECT_EQ(instance->mpSkeletonNode->mName, kSkeletonInstanceNodeName);
    EXPECT_EQ(instance->mpSkeletonNode->mpParent, parent.Get());
    for (int i = 0; i < 4; ++i) {
        const Skeleton::Entry& e = skeleton.mEntries[i];
        const SklNodeData& data = instance->mNodes[i];
        EXPECT_EQ(data.mpNode->mName, e.mJointName);
        EXPECT_EQ(data.mpNode->mLocal, Transform(e.mLocalQuat, e.mLocalPos));
        EXPECT_EQ(data.mRest, e.mRestXform);
        EXPECT_EQ(data.mBoneLength, e.mBoneLength);
        Node* expected =
            e.mParentIndex < 0 ? instance->mpSkeletonNode.Get() : instance->mNodes[e.mParentIndex].mpNode.Get();
        EXPECT_EQ(data.mpNode->mpParent, expected);
    }
    // Without an agent nothing hangs on the parent: the caller deletes the instance.
    EXPECT_EQ(parent->GetObjData<SkeletonInstance>(Symbol::EmptySymbol, false), nullptr);
    delete instance;
    EXPECT_EQ(parent->mpFirstChild, nullptr);
}

// The descriptions carry the golden names (tests/data/meta/type_names_animation_skeleton.txt) and are found
// by hash after start-up; the stored members of an entry in file order, the bone length not
// stored; the extension; the handle makes computed values and mixers.
TEST_F(SkeletonFile, Descriptions)
{
    std::map<std::string, uint64_t> golden = zqtest::ReadTypeNameGolden("type_names_animation_skeleton.txt");
    ASSERT_FALSE(golden.empty());
    using H = Handle<Skeleton>;
    std::map<std::string, uint64_t> described;
    for (MetaClassDescription* d :
         {SklDesc<Skeleton>(), SklDesc<Skeleton::Entry>(), SklDesc<BoneContraints>(),
          SklDesc<SArray<TRange<float>, 3>>(), SklDesc<DCArray<Skeleton::Entry>>(), SklDesc<SkeletonInstance>(),
          SklDesc<SklNodeData>(), SklDesc<DCArray<SklNodeData>>(), SklDesc<H>(), SklDesc<HandleLock<Skeleton>>()})
        described[d->GetToolDescriptionName().c_str()] = d->mNameHash;
    EXPECT_EQ(described, golden);
    for (const char* name : {"Skeleton", "Handle<Skeleton>"})
        EXPECT_NE(MetaClassDescription::FindMetaClassDescription(golden[name]), nullptr) << name;
    EXPECT_STREQ(SklDesc<Skeleton>()->mExtension, "skl");

    std::vector<std::string> members;
    for (const MetaMemberDescription* m = SklDesc<Skeleton::Entry>()->mpFirstMember; m; m = m->mpNextMember)
        if (!(m->mMemberFlags & kMetaMember_NotSerialized))
            members.push_back(m->mMemberName);
    EXPECT_EQ(members, (std::vector<std::string>{"mJointName", "mParentName", "mParentIndex", "mLocalPos", "mLocalQuat",
                                                 "mRestXform", "mGlobalTranslationScale", "mLocalTranslationScale",
                                                 "mAnimTranslationScale", "mResourceGroupMembership", "mConstraints",
                                                 "mFlags"}));

    ComputedValueBase* made = nullptr;
    EXPECT_EQ(PerformMetaOperation(nullptr, SklDesc<H>(), nullptr, eMetaOpCreateComputedValue,
                                   Meta::MetaOperation_CreateComputedValue, &made),
              eMetaOp_Succeed);
    ASSERT_NE(made, nullptr);
    delete made;
    AnimationMixerCreateInfo info{0, nullptr};
    EXPECT_EQ(PerformMetaOperation(nullptr, SklDesc<H>(), nullptr, eMetaOpCreateAnimMixer,
                                   Meta::MetaOperation_CreateAnimMixer, &info),
              eMetaOp_Succeed);
    ASSERT_NE(info.mpMixer, nullptr);
    delete info.mpMixer;
}

}  // namespace
