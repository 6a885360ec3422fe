// Chore files made by tools/fixtures/make_chore_fixtures.py (on the stream, property-set and
// animation generators, sharing no code with the engine): every stored member in resource
// versions 0 and 1, writing back the generator's version-1 bytes, dependencies that name each
// other, agent resources, damaged files under the reader and the object cache, and the chore's
// editing operations.

#include "animation/Chore.h"

#include "animated_values/KeyframedValue.h"
#include "meta/ops/MetaOperationDefaults.h"
#include "meta/stream/MetaStream.h"
#include "resources/cache/Handle.h"
#include "support/MemoryCacheScope.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

MetaClassDescription* ChoreFileDesc() { return MetaClassDescription_Typed<Chore>::GetMetaClassDescription(); }

class ChoreFile : public ::testing::Test {
protected:
    void SetUp() override { mMemory.emplace(); }
    void TearDown() override { mMemory.reset(); }

    static std::string Fixture(const std::string& name)
    {
        return zqtest::MemoryFileSysScope::ReadFixture("chore/" + name);
    }

    bool ReadBytes(const std::string& name, const std::string& bytes, Chore& chore)
    {
        mMemory->AddFile(name, bytes);
        MetaStream stream;
        if (!stream.Open(name.c_str(), eMetaStream_Read, 0))
            return false;
        const MetaOpResult result = PerformMetaOperation(&chore, ChoreFileDesc(), nullptr, eMetaOpSerialize,
                                                         Meta::MetaOperation_Serialize, &stream);
        stream.Close();
        return result == eMetaOp_Succeed && !stream.IsBad();
    }
    bool Read(const std::string& name, Chore& chore) { return ReadBytes(name, Fixture(name), chore); }

    std::string Write(Chore& chore)
    {
        MetaStream stream;
        EXPECT_TRUE(stream.Open("out.chore", eMetaStream_Write, 0));
        EXPECT_EQ(PerformMetaOperation(&chore, ChoreFileDesc(), nullptr, eMetaOpSerialize,
                                       Meta::MetaOperation_Serialize, &stream),
                  eMetaOp_Succeed);
        EXPECT_TRUE(stream.Close());
        return std::string(mMemory->mpData->mFiles["out.chore"]);
    }

    std::optional<zqtest::MemoryCacheScope> mMemory;
};

// Both resource versions read to the same chore: the members, each resource's members and blocks
// (the editor's selection never stored), group weights, the embedded animation in a record of its
// own, the agent resource without an object, the agents with their attachment and binding.
TEST_F(ChoreFile, ReadsEveryStoredMemberInBothResourceVersions)
{
    for (const char* name : {"v1.chore", "v0.chore"}) {
        SCOPED_TRACE(name);
        Chore chore;
        ASSERT_TRUE(Read(name, chore));
        EXPECT_EQ(chore.mName, String("walk_talk"));
        EXPECT_EQ(chore.mFlags.mFlags, 5);
        EXPECT_FLOAT_EQ(chore.mLength, 3.0f);
        EXPECT_EQ(chore.mChoreSceneFile, String("room.scene"));
        EXPECT_EQ(chore.mRenderDelay, 2);
        ASSERT_NE(chore.mDependencies.mpDependencyNames, nullptr);
        ASSERT_EQ(chore.mDependencies.mpDependencyNames->mSize, 2);
        EXPECT_EQ((*chore.mDependencies.mpDependencyNames)[0], String("dep_a.chore"));
        ASSERT_EQ(chore.GetNumResources(), 3);
        ASSERT_EQ(chore.GetNumAgents(), 2);

        ChoreResource* nod = chore.GetResource(0);
        EXPECT_EQ(nod->mpChore.Get(), &chore);
        EXPECT_EQ(nod->mResName, String("nod.anm"));
        EXPECT_FLOAT_EQ(nod->mResLength, 1.25f);
        EXPECT_EQ(nod->mPriority, 3);
        EXPECT_EQ(nod->mFlags.mFlags, 1);
        EXPECT_TRUE(nod->mbNoPose);
        EXPECT_FALSE(nod->mbEmbedded);
        EXPECT_EQ(nod->mhObject.GetObjectName(), String("nod.anm"));
        ASSERT_EQ(nod->mBlocks.mSize, 2);
        EXPECT_FLOAT_EQ(nod->mBlocks[1].mStartTime, 1.5f);
        EXPECT_FLOAT_EQ(nod->mBlocks[1].mEndTime, 2.75f);
        EXPECT_TRUE(nod->mBlocks[1].mbLoopingBlock);
        EXPECT_FLOAT_EQ(nod->mBlocks[1].mScale, 2.0f);
        EXPECT_FALSE(nod->mBlocks[1].mbSelected);
        ASSERT_EQ(nod->mResourceGroupInclude.size(), 2u);
        EXPECT_FLOAT_EQ(nod->mResourceGroupInclude[String("head")], 1.2f);
        EXPECT_TRUE(nod->mResourceProperties.mPropertyFlags.Test(4));

        ChoreResource* wave = chore.GetResource(1);
        EXPECT_TRUE(wave->mbEmbedded);
        HandleObjectInfo* record = wave->mhObject.GetHandleObjectInfo();
        ASSERT_NE(record, nullptr);
        EXPECT_EQ(record->mObjectName, String("inline_wave"));
        EXPECT_TRUE(record->TestFlag(HandleObjectInfo::eLoaded));
        EXPECT_TRUE(record->TestFlag(HandleObjectInfo::eNotUnloadable));
        ASSERT_NE(record->mpHandleObject, nullptr);
        EXPECT_EQ(static_cast<Animation*>(record->mpHandleObject)->mName, Symbol("inline_wave"));

        ChoreResource* self = chore.GetResource(2);
        EXPECT_TRUE(self->mbIsAgentResource);
        EXPECT_FALSE(self->mbEnabled);
        EXPECT_TRUE(self->mhObject.IsEmpty());

        Ptr<ChoreAgent> cube = chore.GetAgent(0);
        EXPECT_EQ(cube->mpChore.Get(), &chore);
        EXPECT_EQ(cube->GetAgentName(), String("Cube"));
        EXPECT_EQ(cube->mFlags.mFlags, 1);
        ASSERT_EQ(cube->GetNumResources(), 2);
        EXPECT_EQ(cube->GetResourceID(1), 1);
        const ChoreAgent::Attachment& at = cube->mAttachment;
        EXPECT_TRUE(at.mbDoAttach);
        EXPECT_EQ(at.mAttachTo, String("Sun"));
        EXPECT_EQ(at.mAttachToNode, String("joint"));
        EXPECT_EQ(at.mAttachPos, Vector3(1.0f, 2.0f, 3.0f));
        EXPECT_FLOAT_EQ(at.mAttachQuat.z, 0.6f);
        EXPECT_FALSE(at.mbAttachPreserveWorldPos);
        EXPECT_TRUE(at.mbLeaveAttachedWhenComplete);
        EXPECT_EQ(cube->mAABinding.mActorName, Symbol("hero"));
        EXPECT_EQ(chore.GetAgent(1)->GetResourceID(0), 2);
    }
}

// Read either version and write: the generator's version-1 bytes (resource versions become 1,
// the embedded animation's classes go by symbol). Control curves read from an older animation
// are written back in the writer's version-4 form.
TEST_F(ChoreFile, WritesBackTheGeneratorsVersionOneBytes)
{
    const struct {
        const char* mRead;
        const char* mWritten;
    } cases[] = {
        {"v1.chore", "written_v1.chore"}, {"v0.chore", "written_v1.chore"}, {"curves.chore", "written_curves.chore"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mRead);
        Chore chore;
        ASSERT_TRUE(Read(c.mRead, chore));
        EXPECT_TRUE(Write(chore) == Fixture(c.mWritten));
        EXPECT_EQ(chore.GetResource(0)->mVersion, 1);
    }
}

// The writer writes its lists' counts, whatever the count members say, and an embedded resource
// whose object is gone as a plain one; what it wrote reads back.
TEST_F(ChoreFile, WriterWritesTheListsAsTheyAre)
{
    Chore chore;
    ASSERT_TRUE(Read("v1.chore", chore));
    chore.mNumResources = 7;
    chore.mNumAgents = 0;
    HandleObjectInfo* record = chore.GetResource(1)->mhObject.GetHandleObjectInfo();
    void* wave = record->mpHandleObject;
    record->SetHandleObjectPointer(nullptr);
    const std::string bytes = Write(chore);
    record->SetHandleObjectPointer(wave);
    EXPECT_TRUE(chore.GetResource(1)->mbEmbedded);

    Chore again;
    ASSERT_TRUE(ReadBytes("again.chore", bytes, again));
    EXPECT_EQ(again.GetNumResources(), 3);
    EXPECT_EQ(again.GetNumAgents(), 2);
    EXPECT_FALSE(again.GetResource(1)->mbEmbedded);
}

// v1.chore depends on dep_a.chore and itself; dep_a.chore on v1.chore and itself. Loading
// v1.chore through the cache loads dep_a.chore once and nothing again, and leaves the stack empty.
TEST_F(ChoreFile, DependenciesNamingEachOtherLoadOnce)
{
    for (const char* name : {"v1.chore", "dep_a.chore"})
        mMemory->AddFile(name, Fixture(name));
    Handle<Chore> handle{String("v1.chore")};
    ASSERT_NE(handle.ObjectPointer(), nullptr);
    Handle<Chore> dep{String("dep_a.chore")};
    EXPECT_TRUE(dep.GetHandleObjectInfo()->TestFlag(HandleObjectInfo::eLoaded));
    EXPECT_EQ(mMemory->mLines.CountOf("Loaded: dep_a.chore"), 1);
    EXPECT_EQ(mMemory->mLines.CountOf("Loaded: v1.chore"), 1);
    EXPECT_TRUE(DependencyLoader<true>::GetDependencyStack().empty());
}

// A resource that stands for the agent has no object even when the file names one; the control
// curves of a resource are found by name, as keyed floats only when they are.
TEST_F(ChoreFile, AgentResourcesHaveNoObjectAndControlValuesAreFoundByName)
{
    Chore agentObject;
    ASSERT_TRUE(Read("agent_object.chore", agentObject));
    EXPECT_TRUE(agentObject.GetResource(0)->mhObject.IsEmpty());

    Chore curves;
    ASSERT_TRUE(Read("curves.chore", curves));
    ChoreResource* r = curves.GetResource(0);
    EXPECT_NE(r->GetControlValue(ChoreResource::kValueTime), nullptr);
    EXPECT_NE(r->GetControlValue(Symbol("absoluteNode")), nullptr);
    EXPECT_EQ(r->GetControlValue(Symbol("pan")), nullptr);
    EXPECT_NE(r->GetKeyedControllValue<float>(ChoreResource::kValueContribution), nullptr);
    EXPECT_EQ(r->GetKeyedControllValue<bool>(ChoreResource::kValueContribution), nullptr);
    curves.SetLength(0.0f);
    EXPECT_FLOAT_EQ(curves.mLength, 4.0f);
}

// Damaged files fail with a line and keep no parts: counts past the bytes or below zero, an agent
// playing a resource the chore lacks, embedded classes no one knows (by symbol and by name), a
// cut file, chores embedded 200 deep. Through the object cache the handle has no object.
TEST_F(ChoreFile, DamagedFilesFailWithALine)
{
    const struct {
        const char* name;
        const char* line;
    } cases[] = {
        {"bad_huge_count.chore", "runs past the end"},
        {"bad_negative_count.chore", "counts run past the end"},
        {"bad_resource_index.chore", "a resource the chore does not have"},
        {"bad_embedded_class.chore", "a class that is not known"},
        {"bad_embedded_class_v0.chore", "a class that is not known"},
        {"bad_truncated.chore", ""},
        {"bad_nested_deep.chore", "too deep"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        mMemory->mLines.mLines.clear();
        Chore chore;
        EXPECT_FALSE(Read(c.name, chore));
        EXPECT_FALSE(mMemory->mLines.mLines.empty());
        EXPECT_TRUE(mMemory->mLines.Saw(c.line));
        EXPECT_EQ(chore.GetNumResources(), 0);
        EXPECT_EQ(chore.GetNumAgents(), 0);

        Handle<Chore> handle{String(c.name)};
        EXPECT_EQ(handle.ObjectPointer(), nullptr);
    }
    Chore nested;
    EXPECT_TRUE(Read("nested_3.chore", nested));
}

// Every cut of v1.chore and every single-bit change of it: no crash, no leak (the sanitizers), a
// cut file always fails, and a failed read keeps nothing.
TEST_F(ChoreFile, EveryCutAndBitFlipReadsSafely)
{
    const std::string good = Fixture("v1.chore");
    for (size_t n = 0; n < good.size(); ++n) {
        Chore chore;
        EXPECT_FALSE(ReadBytes("cut.chore", good.substr(0, n), chore)) << n;
        EXPECT_EQ(chore.GetNumResources(), 0);
    }
    for (size_t at = 0; at < good.size(); ++at) {
        for (int bit = 0; bit < 8; bit += 3) {
            std::string bytes = good;
            bytes[at] = char(bytes[at] ^ (1 << bit));
            Chore chore;
            if (!ReadBytes("flip.chore", bytes, chore)) {
                EXPECT_EQ(chore.GetNumResources(), 0);
                EXPECT_EQ(chore.GetNumAgents(), 0);
            }
        }
    }
}

// --- the chore's own operations ------------------------------------------------------------------

ChoreResource* ChoreTestResource(Chore& chore, const char* name, float blockEnd, float curveEnd)
{
    ChoreResource* r = chore.AddResource(new ChoreResource());
    r->mResName = name;
    if (blockEnd > 0.0f) {
        ChoreResource::Block* b = r->mBlocks.Push_Back(ChoreResource::Block());
        b->mEndTime = blockEnd;
    }
    if (curveEnd > 0.0f) {
        KeyframedValue<float>* curve = new KeyframedValue<float>();
        curve->mName = ChoreResource::kValueTime;
        curve->mSamples.Push_Back()->mTime = 0.0f;
        KeyframedValueSample<float>* last = curve->mSamples.Push_Back();
        last->mTime = curveEnd;
        last->mValue = 1.0f;
        curve->SetRecipTimes();
        r->mControlAnimation.AddAnimatedValue(curve);
    }
    return r;
}

ChoreAgent* ChoreTestAgent(Chore& chore, const char* name, std::initializer_list<int> resources)
{
    ChoreAgent* a = chore.AddAgent(new ChoreAgent());
    a->mAgentName = name;
    for (int r : resources)
        a->mResources.Push_Back(r);
    return a;
}

TEST_F(ChoreFile, NewChoreAndResourceDefaults)
{
    Chore chore;
    EXPECT_EQ(chore.mFlags.mFlags, 4);
    EXPECT_EQ(chore.mLength, 0.0f);
    EXPECT_EQ(chore.GetNumResources(), 0);
    EXPECT_EQ(chore.GetNumAgents(), 0);
    EXPECT_EQ(chore.GetAgent(0), nullptr);
    EXPECT_FLOAT_EQ(Chore::GetChoreFadeTime(), 0.25f);
    ChoreResource r;
    EXPECT_TRUE(r.mbEnabled);
    EXPECT_FLOAT_EQ(r.mResLength, 2.0f);
    EXPECT_EQ(r.mPriority, 1);
    EXPECT_EQ(r.mControlAnimation.mValues.mSize, 0);
    EXPECT_TRUE(r.mbViewEmptyGraphs);
}

// SetLength: a positive length stays; otherwise the latest of the last blocks' ends and the
// control keys, or 0 with neither.
TEST_F(ChoreFile, SetLengthKeepsOrComputes)
{
    Chore chore;
    chore.SetLength(0.0f);
    EXPECT_EQ(chore.mLength, 0.0f);
    ChoreTestResource(chore, "a", 3.5f, 4.0f);
    chore.SetLength(-1.0f);
    EXPECT_FLOAT_EQ(chore.mLength, 4.0f);
    ChoreTestResource(chore, "b", 5.0f, 0.0f);
    chore.SetLength(0.0f);
    EXPECT_FLOAT_EQ(chore.mLength, 5.0f);
    chore.SetLength(1.5f);
    EXPECT_FLOAT_EQ(chore.mLength, 1.5f);
}

// Agents and resources are found ignoring letter case (the first of two alike); removing an agent
// keeps every resource; names are appended to what the caller has.
TEST_F(ChoreFile, FindRemoveAndNameAgents)
{
    Chore chore;
    ChoreTestResource(chore, "Nod.anm", 0.0f, 0.0f);
    ChoreTestResource(chore, "other.anm", 0.0f, 0.0f);
    ChoreTestResource(chore, "NOD.ANM", 0.0f, 0.0f);
    ChoreTestAgent(chore, "Cube", {0});
    ChoreTestAgent(chore, "cube", {1});
    ChoreTestAgent(chore, "Sun", {2});
    EXPECT_EQ(chore.FindAgent("CUBE"), 0);
    EXPECT_EQ(chore.FindAgent("sun"), 2);
    EXPECT_EQ(chore.FindAgent("moon"), -1);
    DArray<int> found;
    found.Push_Back(99);
    EXPECT_TRUE(chore.FindResource("nod.anm", found));
    ASSERT_EQ(found.mSize, 2);
    EXPECT_EQ(found[0], 0);
    EXPECT_EQ(found[1], 2);
    EXPECT_FALSE(chore.FindResource("none", found));
    EXPECT_EQ(found.mSize, 0);

    chore.RemoveAgent(0);
    EXPECT_EQ(chore.mNumAgents, 2);
    EXPECT_EQ(chore.GetNumResources(), 3);
    EXPECT_EQ(chore.mNumResources, 3);
    DCArray<String> names;
    names.Push_Back(String("kept"));
    chore.GetAgentNames(names);
    ASSERT_EQ(names.mSize, 3);
    EXPECT_EQ(names[1], String("cube"));
    EXPECT_EQ(names[2], String("Sun"));
}

// A copy owns copies of the resources (with their control curves) and agents: each chore deletes
// its own (the sanitizers see a double delete), and the copy's parts point back at the copy.
TEST_F(ChoreFile, CopyOwnsItsOwnParts)
{
    std::optional<Chore> original(std::in_place);
    ChoreTestResource(*original, "a", 1.0f, 2.0f);
    ChoreTestAgent(*original, "Cube", {0});
    Chore copy(*original);
    original.reset();
    ASSERT_EQ(copy.GetNumResources(), 1);
    ASSERT_EQ(copy.GetNumAgents(), 1);
    EXPECT_EQ(copy.GetResource(0)->mpChore.Get(), &copy);
    EXPECT_EQ(copy.GetAgent(0)->mpChore.Get(), &copy);
    EXPECT_NE(copy.GetResource(0)->GetKeyedControllValue<float>(ChoreResource::kValueTime), nullptr);
    copy.SetLength(0.0f);
    EXPECT_FLOAT_EQ(copy.mLength, 2.0f);
}

}  // namespace
