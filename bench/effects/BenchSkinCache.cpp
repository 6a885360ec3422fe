// Many instances of one skeleton drawn in a frame: the skinning set through the per-frame skin
// cache (one palette computed, the rest found) against computing the palette for every instance
// (what the cache saves). A skeleton of 40 bones with rigid poses, a palette of 18 entries; items
// are instances, and the frame's reset and heap release are inside the timing.

#include "effects/EffectServices.h"
#include "effects/ZqEffect.h"
#include "effects/instances/ZqRenderInstManager.h"
#include "effects/sets/ZqEffectParameterSets.h"

#include <benchmark/benchmark.h>

#include <vector>

// Named, so the folder's other benchmarks can share its unity batch.
namespace SkinCacheBench {
namespace {

class Skeleton : public ZqSkinningSkeleton {
public:
    Skeleton()
    {
        for (int i = 0; i < 40; ++i) {
            mPose.push_back(
                Transform(Quaternion(Vector3(1, float(i), 0.5f), 0.05f * float(i)), Vector3(0, float(i), 0)));
            mRest.push_back(Transform(Quaternion(Vector3(0, 1, 0), 0.01f * float(i)), Vector3(0, float(i), 0)));
        }
    }
    Transform GetAgentTransform() override { return Transform(Quaternion(), Vector3(3, 0, 1)); }
    void UpdateAnimation() override {}
    int GetBoneCount() override { return 40; }
    Transform GetBoneGlobalTransform(int bone) override { return mPose[bone]; }
    Transform GetBoneRestTransform(int bone) override { return mRest[bone]; }
    std::vector<Transform> mPose, mRest;
};

class Mesh : public ZqSkinningMesh {
public:
    void ResolveBonePalette(ZqSkinningSkeleton*) override {}
    int GetBonePaletteCount() override { return 1; }
    int GetBonePaletteSize(int) override { return 18; }
    int GetBonePaletteBoneIndex(int, int entry) override { return entry * 2; }
};

// Counts what it is given, so the work is not optimised away.
class SinkEffect : public ZqEffect {
public:
    SinkEffect() : ZqEffect(ZqEffectType(0)) {}
    bool InternalSetFXConstMatrixArray(EffectParameters, unsigned n, const float* v) override
    {
        mSum += float(n) + v[0];
        return true;
    }
    int InternalGetNumPasses(ZqEffectTechnique) override { return 1; }
    void InternalBegin(ZqEffectTechnique) override {}
    void InternalEnd() override {}
    void InternalBeginPass(unsigned) override {}
    void InternalEndPass() override {}
    bool InternalValidateTechnique(ZqEffectTechnique) override { return true; }
    void InternalGetNeededParameters(ZqEffectParameters&) override {}
    void InternalDrawPrimitives(const ZqRenderInst&, ZqRenderPasses::RenderPass) override {}
    float mSum = 0.0f;
};

constexpr int kInstances = 64;

void BM_SkinCache(benchmark::State& state)
{
    Skeleton skeleton;
    Mesh mesh;
    SinkEffect effect;
    ZqEffectParameters needed;
    for (auto _ : state) {
        for (int i = 0; i < kInstances; ++i) {
            ZqEffectSkinningInterface set;
            set.SetParameters(&skeleton, &mesh, 0, Vector3(1, 1, 1));
            set.Apply(&effect, needed, nullptr);
        }
        ZqEffectSkinningInterface::ResetSkinCache();
        ZqRenderInstManager::smRenderHeap.FreeAll();
    }
    benchmark::DoNotOptimize(effect.mSum);
    state.SetItemsProcessed(state.iterations() * kInstances);
}
BENCHMARK(BM_SkinCache);

// The same instances with the palette computed every time (the cache emptied before each).
void BM_PalettePerInstance(benchmark::State& state)
{
    Skeleton skeleton;
    Mesh mesh;
    SinkEffect effect;
    ZqEffectParameters needed;
    for (auto _ : state) {
        for (int i = 0; i < kInstances; ++i) {
            ZqEffectSkinningInterface set;
            set.SetParameters(&skeleton, &mesh, 0, Vector3(1, 1, 1));
            set.Apply(&effect, needed, nullptr);
            ZqEffectSkinningInterface::ResetSkinCache();
        }
        ZqRenderInstManager::smRenderHeap.FreeAll();
    }
    benchmark::DoNotOptimize(effect.mSum);
    state.SetItemsProcessed(state.iterations() * kInstances);
}
BENCHMARK(BM_PalettePerInstance);

}  // namespace
}  // namespace SkinCacheBench
