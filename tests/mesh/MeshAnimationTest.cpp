// Texture and vertex animation of a mesh object: which values reach which mixer, what is refused
// (with its console line), RemoveAnimation, UpdateAnimation on the texture records, and
// UpdateVertexAnimation moving only an animation's own vertices.
//
// The mesh is tests/data/mesh/cube_raw.d3dmesh (tools/fixtures/make_mesh_fixtures.py): one diffuse texture
// "cube_d.d3dtx", four animated vertices, vertex animations "blink" (from 0, 2 vertices), "wave"
// (from 1, 3) and a second "blink" (from 2, 2). Values and mixers: MeshAnimationTestHelpers.h.

#include "animation/AnimationManager.h"
#include "animation/ChoreInst.h"
#include "core/memory/MacHeap.h"
#include "effects/ZqEffectsManager.h"
#include "mesh/MeshAnimationTestHelpers.h"
#include "mesh/RenderObject_Mesh.h"
#include "meta/TypeRegistry.h"
#include "render/GLDeviceTestHelpers.h"
#include "render/textures/ZqTexture.h"
#include "resources/cache/ObjCacheMgr.h"
#include "scene/modules/AgentModules.h"
#include "support/CacheServiceScopes.h"
#include "support/MemoryCacheScope.h"
#include "support/MemoryFileSysScope.h"

#include <algorithm>
#include <cfloat>
#include <memory>
#include <optional>

namespace zqtest {
namespace {

struct Controllers {
    Ptr<PlaybackController> mHeld[3] = {new PlaybackController(), new PlaybackController(), new PlaybackController()};
    PlaybackController* Get(int i) { return mHeld[i]; }
};

// Meshes read from the fixtures through the object cache on the test program's window, over an
// in-memory file system and console. (Not the render_resources tests' fixture: this program has a
// MeshTest of its own.)
class MeshAnimation : public GLDeviceTest {
protected:
    void SetUp() override
    {
        Thread::InitMainThread();
        GLDeviceTest::SetUp();
        mMemory.emplace();
        ASSERT_TRUE(ZqEffectsManager::ZqInitEffectsSystem());
        TestMixerFactory::Install();
        TestMixerFactory::sEnabled = true;
        mMemory->AddFile("cube_raw.d3dmesh", Fixture("cube_raw.d3dmesh"));
        mMemory->AddFile("swap.d3dtx", MemoryFileSysScope::ReadFixture("texture/d3dtx/a8.d3dtx"));
        mpObject = NewObject("cube_raw.d3dmesh");
        ASSERT_EQ(mpObject->mTextureInstances.mSize, 1);
        ASSERT_EQ(mpObject->mVertexAnimationInstances.mSize, 3);
        mMemory->mLines.mLines.clear();
    }
    void TearDown() override
    {
        mpObject.reset();
        mValues.clear();
        TestMixerFactory::Restore();
        ZqEffectsManager::ZqReleaseEffectsSystem();
        mMemory.reset();
        GLDeviceTest::TearDown();
    }

    static std::string Fixture(const std::string& name) { return MemoryFileSysScope::ReadFixture("mesh/" + name); }
    bool Saw(const std::string& text) const { return mMemory->mLines.Saw(text); }

    std::unique_ptr<RenderObject_Mesh> NewObject(const char* mesh)
    {
        auto object = std::make_unique<RenderObject_Mesh>(Ptr<Scene>());
        Handle<D3DMesh> handle(mesh);
        object->SetMesh(handle);
        return object;
    }

    template <class T>
    FixedValue<T>* Value(const char* name, int code, const T& value, float contribution = 1.0f)
    {
        auto* made = new FixedValue<T>(name, code, value, contribution);
        mValues.emplace_back(made);
        return made;
    }

    bool AddTexture(AnimationValueInterfaceBase* value, int controller = 0)
    {
        Ptr<PlaybackController> c(mControllers.Get(controller));
        return mpObject->AddAnimatedTextureValue(c, Ptr<AnimationValueInterfaceBase>(value));
    }
    bool AddVertex(AnimationValueInterfaceBase* value, int controller = 0)
    {
        Ptr<PlaybackController> c(mControllers.Get(controller));
        return mpObject->AddAnimatedVertexValue(c, Ptr<AnimationValueInterfaceBase>(value));
    }

    RenderObject_Mesh::TextureInstance& Texture() { return mpObject->mTextureInstances[0]; }
    TestMixerBase* TextureMixer(int slot)
    {
        return static_cast<TestMixerBase*>(Texture().mAnimationMixers[slot].Get());
    }

    CacheDefaultsScope mCacheDefaults;
    std::optional<zqtest::MemoryCacheScope> mMemory;
    std::unique_ptr<RenderObject_Mesh> mpObject;
    std::vector<std::unique_ptr<AnimationValueInterfaceBase>> mValues;
    Controllers mControllers;
};

TEST_F(MeshAnimation, TextureCodesReachTheirSlots)
{
    enum Kind { kFloat, kString, kBool };
    struct Case {
        int code;
        Kind kind;
        int slot;  // -1: refused
    };
    const Case cases[] = {
        {16, kFloat, -1},
        {17, kFloat, 0},
        {18, kFloat, 1},
        {19, kFloat, 2},
        {20, kFloat, 3},
        {24, kFloat, 4},
        {25, kFloat, 5},
        {26, kFloat, 6},
        {27, kFloat, 7},
        {21, kFloat, 8},
        {28, kFloat, 9},
        {29, kFloat, 10},
        {22, kString, 11},
        {23, kBool, 12},
        {30, kFloat, -1},
        {31, kFloat, -1},
        {3, kFloat, -1},
        {65, kFloat, -1},
        // A value of another class than its target's would be evaluated into the wrong record.
        {17, kString, -1},
        {22, kFloat, -1},
        {23, kFloat, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "code " << c.code << " kind " << c.kind);
        mpObject = NewObject("cube_raw.d3dmesh");
        AnimationValueInterfaceBase* value =
            c.kind == kFloat    ? static_cast<AnimationValueInterfaceBase*>(Value("cube_d.d3dtx", c.code, 1.0f))
            : c.kind == kString ? static_cast<AnimationValueInterfaceBase*>(Value("cube_d.d3dtx", c.code, String("x")))
                                : static_cast<AnimationValueInterfaceBase*>(Value("cube_d.d3dtx", c.code, true));
        EXPECT_EQ(AddTexture(value, 1), c.slot >= 0);
        for (int slot = 0; slot < RenderObject_Mesh::kNumTextureMixers; ++slot) {
            TestMixerBase* mixer = TextureMixer(slot);
            ASSERT_EQ(mixer != nullptr, slot == c.slot) << "slot " << slot;
            if (!mixer)
                continue;
            EXPECT_EQ(mixer->GetValueClassDescription(), value->GetValueClassDescription());
            ASSERT_EQ(mixer->mEntries.size(), 1u);
            const TestMixerBase::Entry& entry = mixer->mEntries[0];
            EXPECT_EQ(entry.mpController, mControllers.Get(1));
            EXPECT_EQ(entry.mValue.Get(), value);
            EXPECT_EQ(entry.mWeight, 1.0f);
            EXPECT_EQ(entry.mLower, -FLT_MAX);
            EXPECT_EQ(entry.mUpper, FLT_MAX);
        }
    }
    EXPECT_TRUE(mMemory->mLines.mLines.empty());
}

// The mesh object hung on an agent's node is the animation manager's target (start-up installs
// the answer): texture and vertex values reach it, its update runs, completion takes them back.
TEST_F(MeshAnimation, TheAgentsMeshTakesValuesFromItsAnimationManager)
{
    Ptr<Agent> agent = Agent::AllocateAgent("cube", nullptr);
    RenderObject_Mesh* mesh = AttachAgentModule(*agent, mpObject.release());
    Animation animation;
    FixedValue<float>* glow = Value("cube_d.d3dtx", 20, 0.5f);
    for (AnimationValueInterfaceBase* value :
         {static_cast<AnimationValueInterfaceBase*>(glow),
          static_cast<AnimationValueInterfaceBase*>(Value("blink", 65, PositionSample()))}) {
        value->mFlags |= int32_t(kAnimValue_NotOwned);
        animation.AddAnimatedValue(value);
    }
    AnimationManager* manager = AnimationManager::GetManager(*agent, true);
    Ptr<PlaybackController> controller(mControllers.Get(0));
    manager->ApplyAnimation(controller, &animation, AnimationManager::eTargetMesh);
    auto* texture = static_cast<TestMixerBase*>(mesh->mTextureInstances[0].mAnimationMixers[3].Get());
    auto* vertices = static_cast<TestMixerBase*>(mesh->mVertexAnimationInstances[0].mPositionMixer.Get());
    ASSERT_NE(texture, nullptr);
    ASSERT_NE(vertices, nullptr);
    EXPECT_EQ(texture->mEntries.size(), 1u);
    EXPECT_EQ(vertices->mEntries.size(), 1u);

    controller->Play();
    manager->UpdateAnimation(AnimationManager::eTargetMesh);
    EXPECT_GT(glow->mEvaluations, 0);

    controller->DoPlaybackEndAndComplete();
    EXPECT_TRUE(texture->mEntries.empty());
    EXPECT_TRUE(vertices->mEntries.empty());
    Agent::FreeAgent(agent);
}

TEST_F(MeshAnimation, RefusalsAndTheUnloadedMeshLine)
{
    // Refused silently: no name, a name no texture or vertex animation has, no mixer to be had.
    EXPECT_FALSE(AddTexture(Value("", 17, 1.0f)));
    EXPECT_FALSE(AddTexture(Value("other.d3dtx", 17, 1.0f)));
    EXPECT_FALSE(AddVertex(Value("none", 65, PositionSample())));
    TestMixerFactory::sEnabled = false;
    EXPECT_FALSE(AddTexture(Value("cube_d.d3dtx", 17, 1.0f)));
    EXPECT_FALSE(AddVertex(Value("wave", 65, PositionSample())));
    TestMixerFactory::sEnabled = true;
    EXPECT_EQ(TextureMixer(0), nullptr);
    EXPECT_TRUE(mMemory->mLines.mLines.empty());

    // A mesh that does not load: one line per attempt, naming the operation and the mesh.
    mpObject = NewObject("gone.d3dmesh");
    EXPECT_FALSE(AddTexture(Value("cube_d.d3dtx", 17, 1.0f)));
    EXPECT_FALSE(AddVertex(Value("wave", 65, PositionSample())));
    EXPECT_EQ(std::count_if(mMemory->mLines.mLines.begin(), mMemory->mLines.mLines.end(),
                            [](const std::string& line) { return line.find("Attempting") != std::string::npos; }),
              2);
    EXPECT_TRUE(Saw("AddAnimatedTextureValue: Attempting to animate mesh \"gone.d3dmesh\", but the mesh could not "
                    "be loaded."));
    EXPECT_TRUE(Saw("AddAnimatedVertexValue: Attempting to animate mesh \"gone.d3dmesh\", but the mesh could not be "
                    "loaded."));
    // Nothing to animate, nothing to break.
    mpObject->RemoveAnimation(mControllers.Get(0));
    mpObject->UpdateAnimation();
    mpObject->UpdateVertexAnimation();
    EXPECT_FALSE(mpObject->mbAnimatedPositionsValid);
}

TEST_F(MeshAnimation, MixersAreMadeOnceAndOnlyEmptiedByRemoval)
{
    const int made = TestMixerFactory::sMade;
    EXPECT_TRUE(AddTexture(Value("cube_d.d3dtx", 17, 0.25f), 0));
    EXPECT_TRUE(AddTexture(Value("cube_d.d3dtx", 17, 0.75f), 1));
    EXPECT_TRUE(AddTexture(Value("cube_d.d3dtx", 23, false), 1));
    EXPECT_TRUE(AddVertex(Value("wave", 65, PositionSample()), 1));
    EXPECT_TRUE(AddVertex(Value("wave", 66, NormalSample()), 0));
    EXPECT_EQ(TestMixerFactory::sMade - made, 4);
    TestMixerBase* offset = TextureMixer(0);
    EXPECT_EQ(offset->mEntries.size(), 2u);

    mpObject->RemoveAnimation(mControllers.Get(1));
    EXPECT_EQ(TextureMixer(0), offset);
    ASSERT_EQ(offset->mEntries.size(), 1u);
    EXPECT_EQ(offset->mEntries[0].mpController, mControllers.Get(0));
    EXPECT_TRUE(TextureMixer(12)->mEntries.empty());
    const RenderObject_Mesh::VertexAnimationInstance& wave = mpObject->mVertexAnimationInstances[1];
    ASSERT_TRUE(wave.mPositionMixer && wave.mNormalMixer);
    EXPECT_TRUE(static_cast<TestMixerBase*>(wave.mPositionMixer.Get())->mEntries.empty());
    EXPECT_EQ(static_cast<TestMixerBase*>(wave.mNormalMixer.Get())->mEntries.size(), 1u);

    // The records own their mixers.
    const int deleted = TestMixerBase::sDeleted;
    mpObject.reset();
    EXPECT_EQ(TestMixerBase::sDeleted - deleted, 4);
}

TEST_F(MeshAnimation, UpdateAnimationBlendsEachTarget)
{
    RenderObject_Mesh::TextureInstance& texture = Texture();
    // Offset x: 0 + (0.25 - 0) x 1; rotation: 10 + (90 - 10) x 0.5; pivot y: an additive 2 over 3.
    texture.mUVRotation = 10.0f;
    texture.mUVRotationPivot.y = 3.0f;
    EXPECT_TRUE(AddTexture(Value("cube_d.d3dtx", 17, 0.25f)));
    EXPECT_TRUE(AddTexture(Value("cube_d.d3dtx", 21, 90.0f, 0.5f)));
    FixedValue<float>* additive = Value("cube_d.d3dtx", 29, 2.0f);
    additive->mFlags |= kAnimValue_Additive;
    EXPECT_TRUE(AddTexture(additive));
    mpObject->UpdateAnimation();
    EXPECT_EQ(texture.mUVOffset.x, 0.25f);
    EXPECT_EQ(texture.mUVRotation, 50.0f);
    EXPECT_EQ(texture.mUVRotationPivot.y, 5.0f);
    EXPECT_EQ(texture.mUVOffset.y, 0.0f);
    EXPECT_EQ(texture.mUVScale.x, 1.0f);

    // Once its values are gone, a mixer leaves its target where it is.
    mpObject->RemoveAnimation(mControllers.Get(0));
    texture.mUVOffset.x = 0.5f;
    mpObject->UpdateAnimation();
    EXPECT_EQ(texture.mUVOffset.x, 0.5f);
    EXPECT_EQ(texture.mUVRotation, 50.0f);
}

TEST_F(MeshAnimation, VisibilityFollowsTheBlendedFlag)
{
    struct Case {
        bool hidden;
        bool value;
        float contribution;
        bool expected;
    };
    for (const Case c :
         {Case{false, false, 1.0f, true}, Case{false, false, 0.5f, true}, Case{false, false, 0.49f, false},
          Case{true, true, 1.0f, false}, Case{true, false, 1.0f, true}}) {
        SCOPED_TRACE(testing::Message() << c.hidden << " " << c.value << " " << c.contribution);
        mpObject = NewObject("cube_raw.d3dmesh");
        Texture().mbHidden = c.hidden;
        EXPECT_TRUE(AddTexture(Value("cube_d.d3dtx", 23, c.value, c.contribution)));
        mpObject->UpdateAnimation();
        EXPECT_EQ(Texture().mbHidden, c.expected);
    }
}

TEST_F(MeshAnimation, TextureSwapsOnlyToANewLoadableName)
{
    struct Case {
        const char* shown;
        float contribution;
        const char* expected;
    };
    const Case cases[] = {
        {"swap.d3dtx", 1.0f, "swap.d3dtx"},
        {"missing.d3dtx", 1.0f, "cube_d.d3dtx"},  // does not load: stays
        {"", 1.0f, "cube_d.d3dtx"},               // empty: stays
        {"CUBE_D.D3DTX", 1.0f, "cube_d.d3dtx"},   // the same name in other case: nothing to do
        {"swap.d3dtx", 0.4f, "cube_d.d3dtx"},     // below half: the base name
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown);
        mpObject = NewObject("cube_raw.d3dmesh");
        EXPECT_TRUE(AddTexture(Value("cube_d.d3dtx", 22, String(c.shown), c.contribution)));
        mpObject->UpdateAnimation();
        EXPECT_EQ(std::string(Texture().mhTexture.GetObjectName().c_str()), c.expected);
    }
    // Swapped: the new texture is loaded and stays when swapped to its own name again.
    ASSERT_TRUE(AddTexture(Value("cube_d.d3dtx", 22, String("swap.d3dtx"))));
    mpObject->UpdateAnimation();
    ZqTexture* swapped = Texture().mhTexture.ObjectPointer();
    ASSERT_NE(swapped, nullptr);
    mpObject->RemoveAnimation(mControllers.Get(0));
    ASSERT_TRUE(AddTexture(Value("cube_d.d3dtx", 22, String("Swap.D3DTX"))));
    mpObject->UpdateAnimation();
    EXPECT_EQ(Texture().mhTexture.ObjectPointer(), swapped);
    EXPECT_EQ(std::string(Texture().mhTexture.GetObjectName().c_str()), "swap.d3dtx");
}

// --- vertex animation ---------------------------------------------------------------------------

class MeshVertexAnimation : public MeshAnimation {
protected:
    void SetUp() override
    {
        MeshAnimation::SetUp();
        // The scratch buffers are made on first use: make them before counting the heap.
        Thread::GetTempBuffer();
        Thread::AllocFastBuffer(0);
        Reset();
    }
    // A fresh object with readable streams in place of the drawing's dynamic ones, filled with a
    // sentinel.
    void Reset()
    {
        mpObject = NewObject("cube_raw.d3dmesh");
        for (ZqVertexBuffer** stream : {&mpObject->mpAnimatedPositions, &mpObject->mpAnimatedNormals}) {
            delete *stream;
            *stream = new ZqVertexBuffer();
            (*stream)->CreateStream(4, 12, 0, ZqVertexBuffer::eVBUsageSystemMemory);
            std::fill_n(static_cast<float*>((*stream)->GetData()), 12, 7.0f);
        }
    }
    std::vector<float> Stream(ZqVertexBuffer* stream)
    {
        const float* data = static_cast<const float*>(stream->GetData());
        return std::vector<float>(data, data + 12);
    }
    template <class S>
    static S Sample(const std::vector<float>& values)
    {
        S sample;
        sample.SetNumVerts(int(values.size() / 3));
        sample.SetData(values.data(), int(values.size() * sizeof(float)));
        return sample;
    }
    void Update()
    {
        const int fast = Thread::GetFastBufferMarker();
        const int temp = Thread::GetTempBufferMarker();
        const int64_t heap = MacHeap::GetNumAllocatedBytes64();
        mpObject->UpdateVertexAnimation();
        // Scratch memory only, given back to its markers.
        EXPECT_EQ(Thread::GetFastBufferMarker(), fast);
        EXPECT_EQ(Thread::GetTempBufferMarker(), temp);
        EXPECT_EQ(MacHeap::GetNumAllocatedBytes64(), heap);
    }
};

TEST_F(MeshVertexAnimation, MovesOnlyTheAnimationsOwnVertices)
{
    // "wave" covers vertices 1 to 3: its sample at contribution 0.3, then an additive sample.
    EXPECT_TRUE(AddVertex(
        Value("wave", 65, Sample<PositionSample>({0.1f, 0.2f, 0.3f, 1.7f, -2.3f, 0.9f, -0.35f, 0.45f, 3.3f}), 0.3f),
        0));
    FixedValue<PositionSample>* additive =
        Value("wave", 65, Sample<PositionSample>({0.01f, 0, 0, 0, 0.02f, 0, 0, 0, 0.03f}));
    additive->mFlags |= kAnimValue_Additive;
    EXPECT_TRUE(AddVertex(additive, 1));
    Update();
    EXPECT_TRUE(mpObject->mbAnimatedPositionsValid);
    EXPECT_FALSE(mpObject->mbAnimatedNormalsValid);
    EXPECT_EQ(
        static_cast<SampleMixer<ZqPositionSampleData>*>(mpObject->mVertexAnimationInstances[1].mPositionMixer.Get())
            ->mSizeAsked,
        3);
    // numpy float32, one rounding per operation as the sample mixes: for vertex k of the
    // animation, r = rest position of vertex 1 + k (the cube's first four vertices), then
    // r + (w - r) * 0.3, then + the additive sample. Vertex 0 keeps its rest position.
    const std::vector<float> expected = {-0.5f,         -0.5f,         -0.5f,           //
                                         -0.310000002f, 0.409999996f,  -0.25999999f,    //
                                         0.860000014f,  -0.320000023f, -0.0799999833f,  //
                                         0.244999975f,  -0.215000004f, 0.669999957f};
    EXPECT_EQ(Stream(mpObject->mpAnimatedPositions), expected);
    EXPECT_EQ(Stream(mpObject->mpAnimatedNormals), std::vector<float>(12, 7.0f));

    // Values gone: nothing contributes and the streams are left alone.
    mpObject->RemoveAnimation(mControllers.Get(0));
    mpObject->RemoveAnimation(mControllers.Get(1));
    std::fill_n(static_cast<float*>(mpObject->mpAnimatedPositions->GetData()), 12, 7.0f);
    Update();
    EXPECT_FALSE(mpObject->mbAnimatedPositionsValid);
    EXPECT_EQ(Stream(mpObject->mpAnimatedPositions), std::vector<float>(12, 7.0f));
}

TEST_F(MeshVertexAnimation, ContributionsAboveOneMillionthCount)
{
    struct Case {
        float contribution;
        bool valid;
        float nx;  // x of vertex 0's normal
        float nz;  // z of vertices 0 and 1
    };
    // numpy float32: 0 + (0.6 - 0) * 1.1e-6 and -1 + (-0.8 + 1) * 1.1e-6.
    const Case cases[] = {
        {0.0f, false, 0, 0},
        {0.000001f, false, 0, 0},
        {0.0000011f, true, 6.60000012e-07f, -0.999999762f},
        {1.0f, true, 0.6f, -0.8f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.contribution);
        Reset();
        // The first "blink" (vertices 0 and 1) takes the value, not the second (2 and 3).
        EXPECT_TRUE(
            AddVertex(Value("blink", 66, Sample<NormalSample>({0.6f, 0, -0.8f, 0, 0.6f, -0.8f}), c.contribution)));
        Update();
        EXPECT_EQ(mpObject->mbAnimatedNormalsValid, c.valid);
        EXPECT_FALSE(mpObject->mbAnimatedPositionsValid);
        const std::vector<float> normals = Stream(mpObject->mpAnimatedNormals);
        if (!c.valid) {
            EXPECT_EQ(normals, std::vector<float>(12, 7.0f));
            continue;
        }
        EXPECT_EQ(normals, (std::vector<float>{c.nx, 0, c.nz, 0, c.nx, c.nz, 0, 0, -1, 0, 0, -1}));
    }
}

// A chore resource filtered by resource groups weighs a vertex value by its vertex animation's
// groups in the agent's mesh ("body" at 1 for every animation of the cube): the weight reaches
// the chore's mixer and moves the animation's vertices by that much; no shared group, a weight
// below 0.001, a name no vertex animation has, or an agent with no mesh refuse the value. The
// first chore readies the mesh to draw as it starts.
class MeshChoreGroups : public MeshVertexAnimation {
protected:
    void SetUp() override
    {
        MeshVertexAnimation::SetUp();
        // The engine's own sample mixers: the chore's mixer feeds the mesh's.
        TestMixerFactory::Restore();
    }
    void TearDown() override
    {
        for (Ptr<PlaybackController>& controller : mChoreControllers) {
            controller->DoPlaybackEndAndComplete();
            controller->UnlockLockedResources();
        }
        mChoreControllers.clear();
        PlaybackController::GarbageCollect();
        while (!Agent::msAgentList.empty()) {
            Ptr<Agent> agent = Agent::msAgentList.mpHead;
            Agent::FreeAgent(agent);
        }
        MeshVertexAnimation::TearDown();
    }
    Chore* GroupChore(const char* name, const char* agentName, const char* group, float weight)
    {
        auto* chore = static_cast<Chore*>(MetaClassDescription_Typed<Chore>::GetMetaClassDescription()->New());
        chore->mName = name;
        chore->mLength = 4.0f;
        ChoreResource* r = chore->AddResource(new ChoreResource());
        r->mResName = "morph.anm";
        r->mResLength = 4.0f;
        r->mhObject.SetObject(String("morph.anm"), MetaClassDescription_Typed<Animation>::GetMetaClassDescription());
        r->mResourceGroupInclude[String(group)] = weight;
        ChoreAgent* role = chore->AddAgent(new ChoreAgent());
        role->mAgentName = agentName;
        role->mResources.Push_Back(0);
        mMemory->Cache().AddCachedObject<Chore>(name, chore);
        return chore;
    }
    ChoreInst* Play(Chore* chore)
    {
        Ptr<PlaybackController> controller(new PlaybackController());
        mChoreControllers.push_back(controller);
        ChoreInst* instance = chore->CreateInstance(5, nullptr, controller.Get());
        controller->Play();
        PlaybackController::UpdatePlaybackControllers(0.1f, 0.1f);
        return instance;
    }
    static float Weight(ChoreAgentInst* instance, const char* name)
    {
        Ptr<AnimationValueInterfaceBase> found = instance->FindAnimatedValue(
            Symbol(name), MetaClassDescription_Typed<PositionSample>::GetMetaClassDescription(), 65);
        if (!found)
            return -1.0f;
        AnimationMixerBase* mixer = found->CastToMixer();
        const AnimationMixerValueInfo* entry =
            mixer->mPendingValues.empty() ? *mixer->mActiveValues.begin() : *mixer->mPendingValues.begin();
        return entry->mContribution;
    }

    std::vector<Ptr<PlaybackController>> mChoreControllers;
};

TEST_F(MeshChoreGroups, VertexValuesWeighByTheirMeshGroups)
{
    // "wave" (vertices 1 to 3) towards (0.5, 0.5, 0.5) each; "smile" is no vertex animation.
    auto* morph = static_cast<Animation*>(MetaClassDescription_Typed<Animation>::GetMetaClassDescription()->New());
    morph->mLength = 4.0f;
    for (const char* name : {"wave", "smile"}) {
        morph->AddAnimatedValue(
            new FixedValue<PositionSample>(name, 65, Sample<PositionSample>(std::vector<float>(9, 0.5f))));
    }
    mMemory->Cache().AddCachedObject<Animation>("morph.anm", morph);
    Ptr<Agent> cube = Agent::AllocateAgent("cube", nullptr);
    RenderObject_Mesh* mesh = AttachAgentModule(*cube, mpObject.release());
    Agent::AllocateAgent("bare", nullptr);
    PositionSample& rest = mesh->mhD3DMesh.ObjectPointer()->GetInitialAnimatedPositions();
    const std::vector<float> restPositions(rest.GetData(), rest.GetData() + 12);
    // The chore readies the agent's mesh (its textures loaded) when it starts, not at its first draw.
    EXPECT_FALSE(mesh->IsPreparedToDraw());

    const struct {
        const char* mAgent;
        const char* mGroup;
        float mInclude;
        float mWeight;  // -1: refused
    } cases[] = {
        {"cube", "body", 0.5f, 0.5f},     {"cube", "body", 2.0f, 1.0f},  {"cube", "face", 1.0f, -1.0f},
        {"cube", "body", 0.0005f, -1.0f}, {"bare", "body", 1.0f, -1.0f},
    };
    int made = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.mAgent) + " " + c.mGroup + " " + std::to_string(c.mInclude));
        ChoreInst* instance =
            Play(GroupChore(("groups" + std::to_string(++made) + ".chore").c_str(), c.mAgent, c.mGroup, c.mInclude));
        ASSERT_NE(instance, nullptr);
        EXPECT_TRUE(mesh->IsPreparedToDraw());
        Ptr<ChoreAgentInst> agentInst = instance->GetAgentInst(String(c.mAgent));
        ASSERT_TRUE(agentInst);
        EXPECT_FLOAT_EQ(Weight(agentInst.Get(), "wave"), c.mWeight);
        EXPECT_EQ(Weight(agentInst.Get(), "smile"), -1.0f);

        std::fill_n(static_cast<float*>(mesh->mpAnimatedPositions->GetData()), 12, 7.0f);
        mesh->UpdateVertexAnimation();
        const std::vector<float> moved = Stream(mesh->mpAnimatedPositions);
        if (c.mWeight < 0.0f) {
            EXPECT_FALSE(mesh->mbAnimatedPositionsValid);
            EXPECT_EQ(moved, std::vector<float>(12, 7.0f));
        } else {
            EXPECT_TRUE(mesh->mbAnimatedPositionsValid);
            for (int i = 0; i < 12; ++i) {
                const float r = restPositions[i];
                EXPECT_EQ(moved[i], i < 3 ? r : r + (0.5f - r) * c.mWeight) << i;
            }
        }
        mChoreControllers.back()->DoPlaybackEndAndComplete();
    }
}

// --- alpha ---------------------------------------------------------------------------------------

TEST_F(MeshAnimation, ConstantAlpha)
{
    struct Step {
        float value;
        bool constant;
        float stored;
        bool zWrite;
    };
    // Unloaded mesh: turned on, nothing stored. Loaded: stored, depth writes on. Negative: off, -1.
    std::unique_ptr<RenderObject_Mesh> unloaded = NewObject("gone.d3dmesh");
    unloaded->mbZWrite = false;
    unloaded->SetAlphaStream(0.5f);
    EXPECT_TRUE(unloaded->mbConstantAlpha);
    EXPECT_EQ(unloaded->mAlphaStreamValue, -1.0f);
    EXPECT_FALSE(unloaded->mbZWrite);

    mpObject->mbZWrite = false;
    for (const Step s : {Step{0.5f, true, 0.5f, true}, Step{-0.1f, false, -1.0f, true}, Step{0.0f, true, 0.0f, true}}) {
        SCOPED_TRACE(s.value);
        mpObject->SetAlphaStream(s.value);
        EXPECT_EQ(mpObject->mbConstantAlpha, s.constant);
        EXPECT_EQ(mpObject->mAlphaStreamValue, s.stored);
        EXPECT_EQ(mpObject->mbZWrite, s.zWrite);
    }
    // The same value again changes nothing, depth writes included.
    mpObject->mbZWrite = false;
    mpObject->SetAlphaStream(0.0f);
    EXPECT_FALSE(mpObject->mbZWrite);
}

TEST_F(MeshAnimation, DynamicAlphaStreamRaisedAroundAPoint)
{
    // Without a stream of its own the object answers with the mesh's (all 1.0).
    EXPECT_EQ(mpObject->GetAverageAlphaStreamValue(), 1.0f);
    mpObject->CreateDynamicAlphaValueStream();
    ZqVertexBuffer* stream = mpObject->mpDynamicAlphaValueStream;
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(stream->mNumVerts, 24);
    EXPECT_EQ(stream->mVertSize, 4);
    EXPECT_EQ(stream->mType, 6);
    EXPECT_EQ(stream->mUsage, int(ZqVertexBuffer::eVBUsageDynamic));
    EXPECT_EQ(stream->GetComponent(eVertexStreamAlpha).mCount, 1u);
    EXPECT_EQ(stream->GetComponent(eVertexStreamAlpha).mType, int(eVertexComponentFloat));
    EXPECT_EQ(mpObject->GetAverageAlphaStreamValue(), 1.0f);

    // numpy float32 over the 24 vertices of tools/fixtures/mesh_sources/cube.obj in the generator's order
    // (three vertices at each corner), one rounding per operation: d = sqrt(dx*dx + dy*dy + dz*dz);
    // a = alpha + amount * (1 - d/r) * (1 - d/r), clamped to 0..1; the mean summed in order.
    struct Step {
        Vector3 centre;
        float radius, amount, average;
    };
    const Step steps[] = {
        {Vector3(-0.5f, -0.5f, -0.5f), 1.2f, -0.9f, 0.878125131f},  // corner 0.1, its neighbours 0.975
        {Vector3(0.5f, 0.5f, 0.5f), 1.2f, -5.0f, 0.701041698f},     // the far corner clamps at 0
        {Vector3(0.5f, 0.5f, 0.5f), 0.0f, 1.0f, 0.701041698f},      // radius 0: nothing
        {Vector3(-0.5f, -0.5f, -0.5f), 1.0f, 2.0f, 0.813541651f},   // clamps at 1; neighbours at the radius stay
    };
    for (const Step& s : steps) {
        mpObject->AdjustAlphaStream(s.centre, s.radius, s.amount);
        EXPECT_EQ(mpObject->GetAverageAlphaStreamValue(), s.average) << s.radius << " " << s.amount;
    }

    // What the stream holds for drawing, read back from OpenGL.
    const std::vector<float> corner = {1, 0.975000024f, 0.861111045f, 0.975000024f, 0.975000024f, 0.861111045f,
                                       0, 0.861111045f};
    std::vector<float> expected;
    for (int face = 0; face < 3; ++face)
        expected.insert(expected.end(), corner.begin(), corner.end());
    zqgl.BindBuffer(GL_ARRAY_BUFFER, stream->GetGLBuffer());
    const float* mapped = static_cast<const float*>(zqgl.MapBuffer(GL_ARRAY_BUFFER, GL_READ_ONLY));
    ASSERT_NE(mapped, nullptr);
    const std::vector<float> drawn(mapped, mapped + 24);
    zqgl.UnmapBuffer(GL_ARRAY_BUFFER);
    EXPECT_EQ(drawn, expected);

    // A new stream starts over at 1.0.
    mpObject->CreateDynamicAlphaValueStream();
    EXPECT_EQ(mpObject->GetAverageAlphaStreamValue(), 1.0f);
}

}  // namespace
}  // namespace zqtest
