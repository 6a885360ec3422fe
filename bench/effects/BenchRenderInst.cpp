// A frame's render instances: 10,000 instances of 20 effects (each with two streams and one draw
// record) queued into a pass, sorted and walked run by run, then dropped. The per-frame linear
// heap (instances and records bumped from its pages, the frame's end one rewind) against the
// same records taken from the engine heap and freed one by one. Items are instances.

#include "core/memory/MacHeap.h"
#include "effects/ZqEffect.h"
#include "effects/instances/ZqRenderInst.h"
#include "effects/instances/ZqRenderInstManager.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <new>
#include <random>
#include <vector>

// Named, so the folder's other benchmarks can share its unity batch.
namespace RenderInstBench {
namespace {

// Each frame queues 10,000 instances spread over 20 effects.
constexpr int kInstances = 10000;
constexpr int kEffects = 20;
constexpr ZqRenderPasses::RenderPass kPass = ZqRenderPasses::eRenderPassMain;

// Counts its draws, so the walk is not optimised away.
class SinkEffect : public ZqEffect {
public:
    SinkEffect() : ZqEffect(ZqEffectType(0)) {}
    int InternalGetNumPasses(ZqEffectTechnique) override { return 1; }
    void InternalBegin(ZqEffectTechnique) override { ++mRuns; }
    void InternalEnd() override {}
    void InternalBeginPass(unsigned) override {}
    void InternalEndPass() override {}
    bool InternalValidateTechnique(ZqEffectTechnique) override { return true; }
    void InternalGetNeededParameters(ZqEffectParameters&) override {}
    // Adds the count of every record in the instance's draw list; with one record of 12 vertices,
    // each instance adds 12.
    void InternalDrawPrimitives(const ZqRenderInst& instance, ZqRenderPasses::RenderPass) override
    {
        for (const ZqRenderInst::DrawCall* draw = instance.mpDrawPrimitives; draw; draw = draw->mpNext)
            mDrawn += draw->mCount;
    }
    long mRuns = 0;
    long mDrawn = 0;
};

// What each instance of a frame gets: its effect and the depth-compare state.
struct Scene {
    // The generator's fixed seed gives both benchmarks the same effect and depth-compare value per
    // instance, every run.
    Scene()
    {
        ZqRenderStateBlock::Initialize();
        std::mt19937 random(20);
        for (auto& effect : mEffects)
            effect = std::make_unique<SinkEffect>();
        for (int i = 0; i < kInstances; ++i) {
            mEffectOf.push_back(int(random() % kEffects));
            // One of two depth-compare values, chosen per instance.
            mZFunc.push_back(3 + random() % 2);
        }
    }
    // Sets only the effect and the depth-compare state; streams and draw records are added by each
    // benchmark.
    void Fill(ZqRenderInst& instance, int i) const
    {
        instance.mpEffect = mEffects[mEffectOf[i]].get();
        instance.mRenderState.InternalSetRenderState(ZqRenderStateBlock::eRSZFunc, mZFunc[i]);
    }
    std::unique_ptr<SinkEffect> mEffects[kEffects];
    std::vector<int> mEffectOf;
    std::vector<unsigned> mZFunc;
};

// Built once and shared, so the scene's setup is outside the timing.
const Scene& TheScene()
{
    static Scene scene;
    return scene;
}

// The walk of ZqRenderInstManager::ExecutePass without the device: one Begin/End per run.
void Walk(ZqRenderInst* const* sorted, int count)
{
    ZqEffect* current = nullptr;
    for (int i = 0; i < count; ++i) {
        ZqEffect* effect = sorted[i]->mpEffect;
        // A change of effect closes the previous run and opens the next, so the number of Begin
        // calls equals the number of places where consecutive instances differ in effect.
        if (effect != current) {
            if (current) {
                current->EndPass();
                current->End();
            }
            effect->Begin();
            effect->BeginPass(0);
            current = effect;
        }
        effect->DrawPrimitives(*sorted[i], kPass);
    }
    // Closes the last run; with no instances nothing is called.
    if (current) {
        current->EndPass();
        current->End();
    }
}

void BM_RenderInstances_FrameHeap(benchmark::State& state)
{
    const Scene& scene = TheScene();
    LinearHeap& heap = ZqRenderInstManager::smRenderHeap;
    ZqRenderInstManager manager;
    ZqVertexBuffer* const streams[2] = {reinterpret_cast<ZqVertexBuffer*>(16), reinterpret_cast<ZqVertexBuffer*>(32)};
    for (auto _ : state) {
        for (int i = 0; i < kInstances; ++i) {
            // No destructor runs for these instances: they are dropped only by the heap's rewind.
            ZqRenderInst* instance = heap.NewNoDestruct<ZqRenderInst>();
            scene.Fill(*instance, i);
            instance->AddStream(streams[0]);
            instance->AddStream(streams[1]);
            instance->DrawPrimitive(ePrimitiveTriangles, 0, 12);
            manager.AddRenderInst(kPass, instance);
        }
        manager.SortPass(kPass);
        Walk(manager.GetSortedPass(kPass), manager.GetPassCount(kPass));
        // The manager is cleared before the heap rewinds, so it holds no pointers into memory that
        // the next frame reuses.
        manager.Clear();
        heap.FreeAll();
    }
    state.SetItemsProcessed(state.iterations() * kInstances);
}
BENCHMARK(BM_RenderInstances_FrameHeap)->Unit(benchmark::kMicrosecond);

template <class T>
T* EngineNew()
{
    // Placement new into engine-heap memory; the objects are later given back with MacHeap::Free
    // and no destructor call.
    return new (MacHeap::Alloc(int(sizeof(T)))) T();
}

void BM_RenderInstances_EngineHeap(benchmark::State& state)
{
    const Scene& scene = TheScene();
    ZqVertexBuffer* const streams[2] = {reinterpret_cast<ZqVertexBuffer*>(16), reinterpret_cast<ZqVertexBuffer*>(32)};
    for (auto _ : state) {
        ZqRenderInst* head = nullptr;
        for (int i = 0; i < kInstances; ++i) {
            ZqRenderInst* instance = EngineNew<ZqRenderInst>();
            scene.Fill(*instance, i);
            for (ZqVertexBuffer* buffer : streams) {
                ZqRenderInst::Stream* stream = EngineNew<ZqRenderInst::Stream>();
                stream->mpBuffer = buffer;
                // Each stream goes to the front of the list, so the list ends in the reverse order
                // of the array.
                stream->mpNext = instance->mpStreams;
                instance->mpStreams = stream;
            }
            ZqRenderInst::DrawCall* draw = EngineNew<ZqRenderInst::DrawCall>();
            draw->mCount = 12;
            instance->mpDrawPrimitives = draw;
            instance->mAddOrder = uint32_t(i);
            // Instances are linked newest first.
            instance->mpNext = head;
            head = instance;
        }
        ZqRenderInst** sorted = static_cast<ZqRenderInst**>(MacHeap::Alloc(int(sizeof(ZqRenderInst*) * kInstances)));
        int index = kInstances;
        // Filling from the end restores add order: the head, instance 9999, lands at index 9999
        // and the last node, instance 0, at index 0.
        for (ZqRenderInst* instance = head; instance; instance = instance->mpNext)
            sorted[--index] = instance;
        // The manager's own comparison, so both benchmarks walk the same order.
        std::sort(sorted, sorted + kInstances, ZqRenderInstManager::RenderInstSort);
        Walk(sorted, kInstances);
        for (int i = 0; i < kInstances; ++i) {
            ZqRenderInst* instance = sorted[i];
            for (ZqRenderInst::Stream* stream = instance->mpStreams; stream;) {
                // The next pointer is read before the stream is freed.
                ZqRenderInst::Stream* next = stream->mpNext;
                MacHeap::Free(stream);
                stream = next;
            }
            MacHeap::Free(instance->mpDrawPrimitives);
            MacHeap::Free(instance);
        }
        MacHeap::Free(sorted);
    }
    state.SetItemsProcessed(state.iterations() * kInstances);
}
BENCHMARK(BM_RenderInstances_EngineHeap)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace RenderInstBench
