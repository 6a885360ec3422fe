// The render-instance manager on the real device: a recording effect logs what a pass walk asks
// of it ("e1{" Begin, "0[" BeginPass 0, the instance's name for each draw, "]" EndPass, "}" End)
// and render objects log their DoRender calls ("X@8"). The expected logs are written by hand
// from the sort and walk rules. Random sets check that the sort is a total order.

#include "render/GLDeviceTestHelpers.h"

#include "effects/ZqEffect.h"
#include "effects/instances/RenderObjectInterface.h"
#include "effects/instances/ZqRenderInst.h"
#include "effects/instances/ZqRenderInstManager.h"
#include "effects/sets/ZqEffectParameterSets.h"

#include <cmath>
#include <limits>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace {

// Short alias for the pass enumeration, used for the pass constants and casts below.
typedef ZqRenderPasses P;

// Shared by the effects and objects below and cleared in SetUp, so each test starts from an empty
// log.
std::vector<std::string>& InstLog()
{
    static std::vector<std::string> log;
    return log;
}

std::string InstJoined()
{
    std::string text;
    for (const std::string& word : InstLog())
        text += (text.empty() ? "" : " ") + word;
    return text;
}

// Maps each instance to its spec name so the effect can log which instance it was asked to draw;
// operator[] on an unnamed instance logs an empty string.
std::map<const ZqRenderInst*, std::string>& Names()
{
    static std::map<const ZqRenderInst*, std::string> names;
    return names;
}

// Logs Begin, BeginPass, EndPass and End with the markers described above, reporting its
// configured pass count for every technique.
class InstRecordingEffect : public ZqEffect {
public:
    InstRecordingEffect(std::string name, int passes)
        : ZqEffect(ZqEffectType(0)), mName(std::move(name)), mPasses(passes)
    {
    }
    int InternalGetNumPasses(ZqEffectTechnique) override { return mPasses; }
    void InternalBegin(ZqEffectTechnique) override { InstLog().push_back(mName + "{"); }
    void InternalEnd() override { InstLog().push_back("}"); }
    // Beyond logging, this pass deliberately leaves depth writes and colour writes off, depth mode
    // 8 and additive blending on the device.
    void InternalBeginPass(unsigned pass) override
    {
        InstLog().push_back(std::to_string(pass) + "[");
        // Whatever an effect leaves behind, the walk restores depth writes, colour and the test.
        RenderDevice::InternalSetRenderState(ZqRenderStateBlock::eRSZWriteEnable, 0);
        RenderDevice::InternalSetRenderState(ZqRenderStateBlock::eRSColorWriteEnable, 0);
        RenderDevice::SetDepthMode(ZTestFunction{8});
        RenderDevice::SetBlendMode(RenderDevice::kBlendAdd);
    }
    void InternalEndPass() override { InstLog().push_back("]"); }
    bool InternalValidateTechnique(ZqEffectTechnique) override { return true; }
    void InternalGetNeededParameters(ZqEffectParameters&) override {}
    void InternalDrawPrimitives(const ZqRenderInst& instance, ZqRenderPasses::RenderPass) override
    {
        // Logs by address, so this only names instances that Add registered.
        InstLog().push_back(Names()[&instance]);
    }

    std::string mName;
    int mPasses;
};

// An object outside any scene (its layer is only stored) that logs its DoRender calls and the
// device states it found.
class LoggingObject : public RenderObjectInterface {
public:
    explicit LoggingObject(std::string name) : RenderObjectInterface(Ptr<Scene>()), mName(std::move(name)) {}
    // Samples the device state at draw time, so the flags show what the walk set up for a
    // self-drawing object, not what is left afterwards.
    void DoRender(ZqRenderPasses::RenderPass pass) override
    {
        InstLog().push_back(mName + "@" + std::to_string(pass));
        const ZqRenderStateBlock& s = RenderDevice::mCurrentRenderState;
        mSawNormalBlend = s.InternalGetRenderState(ZqRenderStateBlock::eRSBlendEnable) == 0 &&
                          s.InternalGetRenderState(ZqRenderStateBlock::eRSAlphaTestEnable) == 0;
        // 15 is every colour channel enabled, which mSawAllChannels and the later colour-mask
        // checks rely on.
        mSawAllChannels = s.InternalGetRenderState(ZqRenderStateBlock::eRSColorWriteEnable) == 15;
    }
    std::string mName;
    bool mSawNormalBlend = false;
    bool mSawAllChannels = false;
};

// A matrices set with a chosen hash (slot 0) or a material set (slot 2) or a shadows set (slot 5).
class HashSet : public ZqEffectMatricesInterface {
public:
    explicit HashSet(uint32_t hash) { mHash = hash; }
};

// One instance to add: default zfunc 4 matches the state the walk is expected to restore, and a
// zero hash leaves that parameter slot empty.
struct Spec {
    const char* name;
    int effect;  // index into the effects, -1 none
    int layer;
    bool object = true;
    float depth = 0.0f;
    unsigned zfunc = 4;
    uint32_t hash0 = 0;  // 0: no matrices set
    uint32_t hash2 = 0;  // 0: no material set
    uint32_t hash5 = 0;  // 0: no shadows set
};

// One sort-and-walk scenario: the instances for a single pass and the joined log expected after
// sorting and executing that pass.
struct Case {
    const char* what;
    int pass;
    std::vector<Spec> specs;
    const char* expected;
};

class RenderInstManagerTest : public zqtest::GLDeviceTest {
protected:
    void SetUp() override
    {
        zqtest::GLDeviceTest::SetUp();
        InstLog().clear();
        Names().clear();
    }
    // The manager's lists point at heap instances, objects and sets, so it is cleared first and
    // the per-frame heap is rewound last.
    void TearDown() override
    {
        mManager.Clear();
        mObjects.clear();
        mSets.clear();
        ZqRenderInstManager::smRenderHeap.FreeAll();
        zqtest::GLDeviceTest::TearDown();
    }

    // Builds an instance in the per-frame heap from a spec, registers its name, and queues it in
    // the pass; the heap allocation is never destroyed, only rewound in TearDown.
    ZqRenderInst* Add(P::RenderPass pass, const Spec& spec)
    {
        ZqRenderInst* instance = ZqRenderInstManager::smRenderHeap.NewNoDestruct<ZqRenderInst>();
        Names()[instance] = spec.name;
        // With object false the instance has no render object, which the neither-effect-nor-object
        // case uses.
        if (spec.object) {
            mObjects.push_back(std::make_unique<LoggingObject>(spec.name));
            mObjects.back()->SetRenderLayer(spec.layer);
            instance->mpRenderObject = mObjects.back().get();
        }
        // Effect index 0, 1 and 2 select e1, e2 and e3; -1 leaves the instance without an effect
        // so its object draws itself.
        instance->mpEffect = spec.effect >= 0 ? mEffects[spec.effect].get() : nullptr;
        instance->mSortDepth = spec.depth;
        // The depth-compare value sits in the instance's own state block, which is one of the
        // render-state words the sort compares.
        instance->mRenderState.InternalSetRenderState(ZqRenderStateBlock::eRSZFunc, spec.zfunc);
        // Pairs each parameter slot with its hash; a HashSet of that hash is made only when the
        // hash is nonzero.
        const std::pair<int, uint32_t> hashes[] = {{eEffectInterfaceMatrices, spec.hash0},
                                                   {eEffectInterfaceMaterial, spec.hash2},
                                                   {eEffectInterfaceShadows, spec.hash5}};
        for (const auto& [slot, hash] : hashes) {
            if (hash) {
                mSets.push_back(std::make_unique<HashSet>(hash));
                instance->mpParameters[slot] = mSets.back().get();
            }
        }
        // Adding can fail, as the last test shows for a bad pass or null instance, so each add is
        // checked.
        EXPECT_TRUE(mManager.AddRenderInst(pass, instance));
        return instance;
    }

    // e2 has two passes, so its runs show up as "0[ ... ] 1[ ... ]" in the logs, while e1 and e3
    // have one.
    std::unique_ptr<InstRecordingEffect> mEffects[3] = {std::make_unique<InstRecordingEffect>("e1", 1),
                                                        std::make_unique<InstRecordingEffect>("e2", 2),
                                                        std::make_unique<InstRecordingEffect>("e3", 1)};
    std::vector<std::unique_ptr<LoggingObject>> mObjects;
    std::vector<std::unique_ptr<HashSet>> mSets;
    ZqRenderInstManager mManager;
};

TEST_F(RenderInstManagerTest, SortsAndWalksEachPassByItsRules)
{
    // A NaN depth is used to check that it sorts after every number in the pre-Z pass.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Worked traces: in pre-Z, depths 1, 3, 5 give B C A despite A's layer -1, and NaN N goes
    // last; in the main pass B's layer -1 puts it first, then C before A since its zfunc 4 is
    // below 8; in the hash case A has no matrices set and sorts first despite material hash 5, S
    // and C tie on matrices hash 2 since S's shadows hash 99 is ignored, and B's hash 9 puts it
    // last.
    const Case cases[] = {
        {"the translucent pass keeps the order of adding",
         P::eRenderPassMainAlpha,
         {{"A", 2, 5}, {"B", 0, -3}, {"C", -1, 9}},
         "e3{ 0[ A ] } e1{ 0[ B ] } C@8"},
        {"the pre-Z pass draws the nearest first, whatever the layer; NaN depths last",
         P::eRenderPassPreZ,
         {{"A", 0, -1, true, 5.0f}, {"N", 0, 0, true, nan}, {"B", 0, 3, true, 1.0f}, {"C", 0, 0, true, 3.0f}},
         "e1{ 0[ B C A N ] }"},
        {"a lower layer first; within a layer and effect the render-state words decide",
         P::eRenderPassMain,
         {{"A", 0, 0, true, 0, 8}, {"B", 1, -1}, {"C", 0, 0, true, 0, 4}},
         "e2{ 0[ B ] 1[ B ] } e1{ 0[ C A ] }"},
        {"a two-pass effect draws its whole run once per effect pass",
         P::eRenderPassMain,
         {{"A", 1, 0}, {"B", 1, 0}, {"C", 1, 0}, {"D", 1, 0}, {"E", 1, 0}},
         "e2{ 0[ A B C D E ] 1[ A B C D E ] }"},
        {"an instance without an effect splits a run of one effect",
         P::eRenderPassMainAlpha,
         {{"A", 1, 0}, {"X", -1, 0}, {"B", 1, 0}},
         "e2{ 0[ A ] 1[ A ] } X@8 e2{ 0[ B ] 1[ B ] }"},
        {"instances without an effect follow the others of their layer, in the order of adding",
         P::eRenderPassMain,
         {{"X", -1, 0}, {"A", 0, 0}, {"Y", -1, 0}, {"Z", -1, -1}, {"B", 0, 0}},
         "Z@1 e1{ 0[ A B ] } X@1 Y@1"},
        {"an instance with neither effect nor object is skipped but ends the run",
         P::eRenderPassMainAlpha,
         {{"A", 0, 0}, {"N", -1, 0, false}, {"B", 0, 0}},
         "e1{ 0[ A ] } e1{ 0[ B ] }"},
        {"parameter hashes order equal states, matrices first; shadows take no part",
         P::eRenderPassMain,
         {{"A", 0, 0, true, 0, 4, 0, 5},
          {"B", 0, 0, true, 0, 4, 9},
          {"S", 0, 0, true, 0, 4, 2, 0, 99},
          {"C", 0, 0, true, 0, 4, 2}},
         "e1{ 0[ A S C B ] }"},
        {"INT_MIN and INT_MAX layers sort by signed value",
         P::eRenderPassMain,
         {{"H", 0, std::numeric_limits<int>::max()}, {"Z", 0, 0}, {"L", 0, std::numeric_limits<int>::min()}},
         "e1{ 0[ L Z H ] }"},
    };
    // Each case reuses the same manager, so the log, lists, objects and sets are reset at the end
    // of every case.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        InstLog().clear();
        for (const Spec& spec : c.specs)
            Add(P::RenderPass(c.pass), spec);
        // The pass mask is one bit per pass index, so only the case's own pass is sorted and
        // walked.
        mManager.SortPasses(ZqRenderPasses(1u << c.pass));
        mManager.ExecutePasses(ZqRenderPasses(1u << c.pass));
        EXPECT_EQ(InstJoined(), c.expected);
        mManager.Clear();
        mObjects.clear();
        mSets.clear();
    }
}

TEST_F(RenderInstManagerTest, SelfDrawingObjectsGetNormalBlendingAndTheWalkRestoresDepthAndColour)
{
    // A uses e1 on layer 0, X draws itself on layer 2, B uses e2 on layer 1; X's higher layer puts
    // it last despite being added second.
    Add(P::eRenderPassMain, {"A", 0, 0});
    Add(P::eRenderPassMain, {"X", -1, 2});
    Add(P::eRenderPassMain, {"B", 1, 1});
    mManager.SortPass(P::eRenderPassMain);
    mManager.ExecutePass(P::eRenderPassMain);
    EXPECT_EQ(InstJoined(), "e1{ 0[ A ] } e2{ 0[ B ] 1[ B ] } X@1");
    // X draws after e2 has left blending additive and colour writes off, so these flags show the
    // walk reset them for a self-drawing object.
    EXPECT_TRUE(mObjects[1]->mSawNormalBlend);
    EXPECT_TRUE(mObjects[1]->mSawAllChannels);
    const ZqRenderStateBlock& s = RenderDevice::mCurrentRenderState;
    // These are the values e2's BeginPass turned off or changed, checked after the walk ends.
    EXPECT_EQ(s.InternalGetRenderState(ZqRenderStateBlock::eRSZWriteEnable), 1u);
    EXPECT_EQ(s.InternalGetRenderState(ZqRenderStateBlock::eRSColorWriteEnable), 15u);
    EXPECT_EQ(s.InternalGetRenderState(ZqRenderStateBlock::eRSZFunc), 4u);
    // And OpenGL agrees.
    GLint depthMask = 0;
    GLint depthFunc = 0;
    GLint colorMask[4] = {};
    // Reads back the real OpenGL state to confirm that the device calls were issued, not just
    // recorded in the state block.
    zqgl.GetIntegerv(GL_DEPTH_WRITEMASK, &depthMask);
    zqgl.GetIntegerv(GL_DEPTH_FUNC, &depthFunc);
    zqgl.GetIntegerv(GL_COLOR_WRITEMASK, colorMask);
    EXPECT_EQ(depthMask, GL_TRUE);
    EXPECT_EQ(depthFunc, GL_LEQUAL);
    EXPECT_TRUE(colorMask[0] && colorMask[1] && colorMask[2] && colorMask[3]);
}

TEST_F(RenderInstManagerTest, TheDefaultRenderDrawsTheObjectOncePerPass)
{
    LoggingObject object("o");
    RenderParameters params;
    params.mpRenderInstManager = &mManager;
    // Calls the base Render, which queues the object through the manager given in the parameters
    // rather than drawing directly.
    object.RenderObjectInterface::Render(params);
    // 0x3FFFFF sets the low 22 bits, one for each pass the manager holds, so every queued pass is
    // sorted and walked.
    const ZqRenderPasses all(0x3FFFFFu);
    mManager.SortPasses(all);
    mManager.ExecutePasses(all);
    // The object appears once in the main pass and once in the translucent pass, the @1 and @8
    // seen in the other tests.
    EXPECT_EQ(InstJoined(), "o@1 o@8");
}

TEST_F(RenderInstManagerTest, SortingTakesHeapOnlyForPassesWithInstancesAndKeepsTheArrayUntilTheNextSort)
{
    LinearHeap& heap = ZqRenderInstManager::smRenderHeap;
    // The current page may not exist yet, in which case zero bytes count as used.
    auto used = [&] { return heap.GetCurrentPage() ? heap.GetCurrentPage()->mUsed : 0; };
    const int pages = heap.GetPageCount();
    const int before = used();
    // Sorting an empty mask and then all 22 passes with nothing queued must allocate no sorted
    // arrays.
    mManager.SortPasses(ZqRenderPasses());
    mManager.SortPasses(ZqRenderPasses(0x3FFFFFu));
    mManager.ExecutePasses(ZqRenderPasses(0x3FFFFFu));
    EXPECT_EQ(used(), before);
    EXPECT_EQ(heap.GetPageCount(), pages);
    EXPECT_EQ(InstJoined(), "");
    // With nothing queued, no pass has a sorted array at all.
    for (int pass = 0; pass < ZqRenderInstManager::kNumPasses; ++pass)
        EXPECT_EQ(mManager.GetSortedPass(P::RenderPass(pass)), nullptr);

    Add(P::eRenderPassGlow, {"A", 0, 0});
    mManager.SortPasses(ZqRenderPasses(1u << P::eRenderPassGlow));
    ZqRenderInst* const* sorted = mManager.GetSortedPass(P::eRenderPassGlow);
    ASSERT_NE(sorted, nullptr);
    // The sorted array holds one instance followed by the end marker at index 1.
    EXPECT_EQ(sorted[1], mManager.GetEndMarker());
    // Added after sorting: drawn only once the pass is sorted again.
    Add(P::eRenderPassGlow, {"B", 0, 0});
    // B is counted in the pass list but not yet in the sorted array.
    EXPECT_EQ(mManager.GetPassCount(P::eRenderPassGlow), 2);
    mManager.ExecutePass(P::eRenderPassGlow);
    // The walk uses the array from the last sort, so B is not drawn.
    EXPECT_EQ(InstJoined(), "e1{ 0[ A ] }");
    InstLog().clear();
    mManager.SortPass(P::eRenderPassGlow);
    mManager.ExecutePass(P::eRenderPassGlow);
    EXPECT_EQ(InstJoined(), "e1{ 0[ A B ] }");

    // Clear forgets lists, arrays and counts; passes outside 0..21 take nothing.
    mManager.Clear();
    EXPECT_EQ(mManager.GetPassCount(P::eRenderPassGlow), 0);
    EXPECT_EQ(mManager.GetPassHead(P::eRenderPassGlow), nullptr);
    EXPECT_EQ(mManager.GetSortedPass(P::eRenderPassGlow), nullptr);
    ZqRenderInst stray;
    // Only pass indices 0 to 21 are accepted, and the stack instance is never queued.
    EXPECT_FALSE(mManager.AddRenderInst(P::RenderPass(22), &stray));
    EXPECT_FALSE(mManager.AddRenderInst(P::RenderPass(-1), &stray));
    EXPECT_FALSE(mManager.AddRenderInst(P::eRenderPassMain, nullptr));
}

// Random sets: layers, effects (some absent), states, hashes and depths (some NaN) drawn from
// small ranges so that ties are common. Every sorted pass ends in order pairwise, holds every
// instance once, and the key is a strict weak order on sampled triples.
TEST_F(RenderInstManagerTest, RandomSetsSortIntoATotalOrder)
{
    // A fixed seed makes every round reproducible.
    std::mt19937 random(26);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float depths[] = {-1.0f, 0.0f, -0.0f, 0.5f, 2.0f, nan};
    for (int round = 0; round < 20; ++round) {
        std::vector<ZqRenderInst*> added[3];
        const P::RenderPass passes[3] = {P::eRenderPassPreZ, P::eRenderPassMain, P::eRenderPassMainAlpha};
        for (int i = 0; i < 60; ++i) {
            // Effect index ranges over -1 to 2 and layer over -1 to 1, so effectless instances and
            // equal layers are common.
            Spec spec{"r", int(random() % 4) - 1, int(random() % 3) - 1};
            // About one in eight instances has no render object.
            spec.object = random() % 8 != 0;
            spec.depth = depths[random() % 6];
            // zfunc is 3 or 4 and hashes 0 to 2, where 0 leaves the slot empty, so equal
            // render-state words and hashes are frequent.
            spec.zfunc = 3 + random() % 2;
            spec.hash0 = random() % 3;
            spec.hash2 = random() % 3;
            // The same spec goes into each of the three passes, each through its own new instance,
            // so each pass holds 60 instances.
            for (int p = 0; p < 3; ++p)
                added[p].push_back(Add(passes[p], spec));
        }
        // Bits 0, 1 and 8 are the pre-Z, main and translucent passes, matching the three passes
        // filled above.
        mManager.SortPasses(ZqRenderPasses((1u << 0) | (1u << 1) | (1u << 8)));
        for (int p = 0; p < 3; ++p) {
            SCOPED_TRACE(passes[p]);
            // Pre-Z has its own depth-first comparison; the other passes share the general one.
            const auto less = passes[p] == P::eRenderPassPreZ ? ZqRenderInstManager::RenderInstSortPreZ
                                                              : ZqRenderInstManager::RenderInstSort;
            ZqRenderInst* const* sorted = mManager.GetSortedPass(passes[p]);
            ASSERT_NE(sorted, nullptr);
            const int n = int(added[p].size());
            // The end marker follows exactly n entries, so nothing was dropped or added.
            EXPECT_EQ(sorted[n], mManager.GetEndMarker());
            std::vector<ZqRenderInst*> got(sorted, sorted + n);
            // The translucent pass is not sorted by key, so it only has to match the order of
            // adding.
            if (passes[p] == P::eRenderPassMainAlpha) {
                EXPECT_EQ(got, added[p]);
                continue;
            }
            // A strict less between every adjacent pair means no two distinct instances tie, which
            // is what makes the order total.
            for (int i = 0; i + 1 < n; ++i)
                EXPECT_TRUE(less(got[i], got[i + 1])) << i;
            // Comparing sorted pointer lists checks that the pass is a permutation of what was
            // added.
            std::vector<ZqRenderInst*> a = got, b = added[p];
            std::sort(a.begin(), a.end());
            std::sort(b.begin(), b.end());
            EXPECT_EQ(a, b);
            // Random triples check irreflexivity, asymmetry, transitivity and transitivity of
            // incomparability, the conditions a strict weak order needs.
            for (int t = 0; t < 300; ++t) {
                ZqRenderInst* x = got[random() % n];
                ZqRenderInst* y = got[random() % n];
                ZqRenderInst* z = got[random() % n];
                EXPECT_FALSE(less(x, x));
                EXPECT_FALSE(less(x, y) && less(y, x));
                if (less(x, y) && less(y, z)) {
                    EXPECT_TRUE(less(x, z));
                }
                const bool xy = !less(x, y) && !less(y, x);
                const bool yz = !less(y, z) && !less(z, y);
                if (xy && yz) {
                    EXPECT_TRUE(!less(x, z) && !less(z, x));
                }
            }
        }
        mManager.Clear();
        mObjects.clear();
        mSets.clear();
        // Rewinding the heap each round keeps 20 rounds of 180 instances from accumulating.
        ZqRenderInstManager::smRenderHeap.FreeAll();
    }
}

}  // namespace
