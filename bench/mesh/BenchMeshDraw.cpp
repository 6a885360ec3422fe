// Mesh queuing. 1,000 objects of four triangle sets queued into the main, glow and shadow-map
// passes per frame (items are objects): the copies taken from the per-frame render heap, which is
// rewound after the frame, against the same copies made with new and deleted after the frame.
// Then the same frame with every object's material blocks rebuilt (as if always dirty) against
// the blocks kept while clean. Counters give the ratios.

#include "effects/ZqEffectParameters.h"
#include "effects/instances/RenderObjectInterface.h"
#include "effects/instances/ZqRenderInst.h"
#include "effects/instances/ZqRenderInstManager.h"
#include "mesh/RenderObject_Mesh.h"
#include "render/RenderServices.h"
#include "render/device/ZqRenderStateBlock.h"
#include "render_resources/D3DMesh.h"
#include "resources/cache/Handle.h"
#include "scene/modules/Camera.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace {

constexpr int kObjects = 1000;
constexpr int kSets = 4;

struct World {
    World()
    {
        ZqRenderStateBlock::Initialize();
        ZqEffectParameters::Initialize();
        mpWindowBefore = RenderWindowServices::Install(&mWindow);
        for (int s = 0; s < kSets; ++s) {
            D3DMesh::TriangleSet set;
            set.mAlphaMode = kBlendNormal;
            set.mNumPrimitives = 2;
            set.mGlowIntensity = s % 2 ? 0.5f : 0.0f;
            mMesh.mTriangleSets.Push_Back(set);
        }
        mhMesh = Handle<D3DMesh>(&mMesh, "bench.d3dmesh", true);
        for (int i = 0; i < kObjects; ++i) {
            mObjects.emplace_back(new RenderObject_Mesh(Ptr<Scene>()));
            mObjects.back()->SetMesh(mhMesh);
            mObjects.back()->mbCastShadows = true;
        }
        mParams.mpRenderInstManager = &mManager;
        mParams.mRenderPasses.Set(ZqRenderPasses::eRenderPassMain);
        mParams.mRenderPasses.Set(ZqRenderPasses::eRenderPassGlow);
        mParams.mRenderPasses.Set(ZqRenderPasses::eRenderPassShadowMap);
        mParams.mpCamera = &mCamera;
    }
    ~World()
    {
        mManager.Clear();
        ZqRenderInstManager::smRenderHeap.FreeAll();
        mObjects.clear();
        RenderWindowServices::Install(mpWindowBefore);
    }
    void Frame(bool dirty)
    {
        for (auto& object : mObjects) {
            if (dirty)
                object->InvalidateShaderParamters();
            object->Render(mParams);
        }
        mManager.Clear();
        ZqRenderInstManager::smRenderHeap.FreeAll();
    }

    // A game window exists.
    class GameWindowExists : public RenderWindowServices {
    public:
        bool HasGameWindow() override { return true; }
    };
    GameWindowExists mWindow;
    RenderWindowServices* mpWindowBefore = nullptr;
    D3DMesh mMesh;
    Handle<D3DMesh> mhMesh;
    std::vector<std::unique_ptr<RenderObject_Mesh>> mObjects;
    ZqRenderInstManager mManager;
    Camera mCamera;
    RenderParameters mParams;
};

World& TheWorld()
{
    static World world;
    return world;
}

// The copies alone: kObjects x kSets x 3 lists, from the heap or with new.
void BM_CopiesFromRenderHeap(benchmark::State& state)
{
    ZqRenderInst templ;
    ZqRenderInstManager manager;
    for (auto _ : state) {
        for (int i = 0; i < kObjects * kSets * 3; ++i) {
            void* p = ZqRenderInstManager::smRenderHeap.Alloc(int(sizeof(ZqRenderInst)), int(alignof(ZqRenderInst)));
            manager.AddRenderInst(ZqRenderPasses::eRenderPassMain, new (p) ZqRenderInst(templ));
        }
        manager.Clear();
        ZqRenderInstManager::smRenderHeap.FreeAll();
    }
    state.SetItemsProcessed(state.iterations() * kObjects);
}

void BM_CopiesWithNew(benchmark::State& state)
{
    ZqRenderInst templ;
    ZqRenderInstManager manager;
    std::vector<ZqRenderInst*> made;
    made.reserve(kObjects * kSets * 3);
    for (auto _ : state) {
        for (int i = 0; i < kObjects * kSets * 3; ++i) {
            made.push_back(new ZqRenderInst(templ));
            manager.AddRenderInst(ZqRenderPasses::eRenderPassMain, made.back());
        }
        manager.Clear();
        for (ZqRenderInst* instance : made)
            delete instance;
        made.clear();
    }
    state.SetItemsProcessed(state.iterations() * kObjects);
}

void BM_QueueFrame_CleanBlocks(benchmark::State& state)
{
    World& world = TheWorld();
    for (auto _ : state)
        world.Frame(false);
    state.SetItemsProcessed(state.iterations() * kObjects);
}

void BM_QueueFrame_BlocksEveryFrame(benchmark::State& state)
{
    World& world = TheWorld();
    for (auto _ : state)
        world.Frame(true);
    state.SetItemsProcessed(state.iterations() * kObjects);
}

}  // namespace

BENCHMARK(BM_CopiesFromRenderHeap)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CopiesWithNew)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_QueueFrame_CleanBlocks)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_QueueFrame_BlocksEveryFrame)->Unit(benchmark::kMicrosecond);
