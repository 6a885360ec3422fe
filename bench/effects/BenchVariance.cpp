// A variance sibling per draw: a mesh's render instance asks its effect binary for the variant its
// parameter sets want. The binary's own cache (GetVariance: a map lookup of the variance) against
// what it saves: building the resource name from the type, features and variance and looking the
// handle up in the object cache (ZqEffectsManager::LoadEffect). Eight siblings of the full
// "NormalMap3Lights", written by the engine into a directory held in memory, are loaded before the
// timing starts; items are draws.

#include "../render/BenchGLWorld.h"

#include "core/debug/ConsoleBase.h"
#include "effects/ZqEffectBinary.h"
#include "effects/ZqEffectsManager.h"
#include "meta/TypeRegistry.h"
#include "meta/ops/MetaOperationDefaults.h"
#include "resources/cache/ObjCacheMgr.h"

#include <benchmark/benchmark.h>

#include <cctype>
#include <string>

namespace {

constexpr uint32_t kFeatures = 0x7F;
const uint32_t kVariances[8] = {0x0, 0x2, 0x4, 0x20000, 0x80000, 0x100000, 0x300000, 0x40000};

struct VarianceWorld {
    static VarianceWorld& Get()
    {
        static VarianceWorld world;
        return world;
    }

    ConsoleBase mConsole;
    FileSysBase mFileSys;
    BenchGLDirectory* mpDirectory = nullptr;
    ObjCacheMgr* mpCache = nullptr;
    Handle<ZqEffectBinary> mBase;
    bool mbReady = false;

private:
    VarianceWorld()
    {
        Thread::InitMainThread();
        ConsoleBase::pgCon = &mConsole;
        FileSysBase::pgFileSys = &mFileSys;
        mpDirectory = new BenchGLDirectory();
        mFileSys.AddDirectory(mpDirectory, true);
        mFileSys.SetHomeDirectory(FileSysBase::kHomeGameData, mpDirectory);
        mFileSys.GoHome(FileSysBase::kHomeGameData);
        Meta::InitializeIntrinsics();
        Meta::Initialize();
        ZqRenderStateBlock::Initialize();
        mpCache = new ObjCacheMgr();
        if (!ZqEffectsManager::ZqInitEffectsSystem())
            return;
        for (uint32_t variance : kVariances) {
            if (!Write(variance))
                return;
        }
        mBase = ZqEffectsManager::LoadEffect(eEffectNormalMap3Lights, kFeatures, 0);
        mbReady = mBase.ObjectPointer() != nullptr;
        for (uint32_t variance : kVariances)
            mbReady = mbReady && mBase->GetVariance(variance).ObjectPointer();
    }

    bool Write(uint32_t variance)
    {
        ZqEffectBinary binary(eEffectNormalMap3Lights, kFeatures, variance);
        auto* block = new ZqEffectBinaryDataAsm_GL();
        block->mPlatform = 6;
        block->mTechniques.Push_Back()->mPasses.Push_Back();
        binary.mBinaryData.push_back(block);
        std::string name =
            std::string(ZqEffectsManager::GetShaderName("NormalMap3Lights", kFeatures, variance).c_str()) + ".zqfxb";
        for (char& c : name)
            c = char(std::tolower(static_cast<unsigned char>(c)));
        MetaStream out;
        if (!out.Open(("bench/" + name + ".written").c_str(), eMetaStream_Write, 0))
            return false;
        PerformMetaOperation(&binary, MetaClassDescription_Typed<ZqEffectBinary>::GetMetaClassDescription(), nullptr,
                             eMetaOpSerialize, Meta::MetaOperation_Serialize, &out);
        if (!out.Close())
            return false;
        mpDirectory->AddPlainTwin((name + ".written").c_str(), name.c_str());
        return true;
    }
};

void BM_GetVarianceCached(benchmark::State& state)
{
    VarianceWorld& world = VarianceWorld::Get();
    if (!world.mbReady) {
        state.SkipWithError("effect binaries did not load");
        return;
    }
    ZqEffectBinary* base = world.mBase.ObjectPointer();
    int draw = 0;
    for (auto _ : state) {
        Handle<ZqEffectBinary> sibling = base->GetVariance(kVariances[draw++ & 7]);
        benchmark::DoNotOptimize(sibling.ObjectPointer());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_GetVarianceCached);

void BM_NameAndLookup(benchmark::State& state)
{
    VarianceWorld& world = VarianceWorld::Get();
    if (!world.mbReady) {
        state.SkipWithError("effect binaries did not load");
        return;
    }
    int draw = 0;
    for (auto _ : state) {
        Handle<ZqEffectBinary> sibling =
            ZqEffectsManager::LoadEffect(eEffectNormalMap3Lights, kFeatures, kVariances[draw++ & 7]);
        benchmark::DoNotOptimize(sibling.ObjectPointer());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_NameAndLookup);

}  // namespace
