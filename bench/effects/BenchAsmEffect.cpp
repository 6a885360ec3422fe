// The assembly-program effect's parameter path, on llvmpipe in an offscreen context:
//
//   - 1,000 instances, each with its own matrix, material and lights values, applied through one
//     effect: the effect's shadow buffers uploaded as one range per interface and side, against
//     one glProgramEnvParameter4fvARB per register written (the obvious alternative);
//   - 1,000 instances sharing equal lights: skipped by their hash, against applied again for
//     every instance.
//
// Nothing is drawn: what is measured is the cost of getting values to OpenGL.

#include "../render/BenchGLWorld.h"

#include "core/math/Matrix4.h"
#include "effects/ZqEffectBinary.h"
#include "effects/gl/ZqAsmEffect_GL.h"
#include "effects/instances/ZqRenderInst.h"
#include "render/device/ZqGL.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

// The vertex program takes registers 0 to 3 as the rows of a matrix and transforms attribute 0 by
// them; the pass below binds the world-view-projection matrix at register 0, so one 16-float value
// fills four registers.
const char kVertexProgram[] = "!!ARBvp1.0\n"
                              "PARAM row[4] = { program.env[0..3] };\n"
                              "TEMP p;\n"
                              "MUL p, row[0], vertex.attrib[0].x;\n"
                              "MAD p, row[1], vertex.attrib[0].y, p;\n"
                              "MAD p, row[2], vertex.attrib[0].z, p;\n"
                              "MAD result.position, row[3], vertex.attrib[0].w, p;\n"
                              "END\n";
// The fragment program reads registers 4, 5 and 6, which the pass below binds to the two material
// colours and the ambient light colour, so every value the benchmarks write is one the program
// uses.
const char kFragmentProgram[] = "!!ARBfp1.0\n"
                                "TEMP sum;\n"
                                "ADD sum, program.env[4], program.env[5];\n"
                                "MUL result.color, sum, program.env[6];\n"
                                "END\n";

// Writes its values into the effect: four floats as a vector, sixteen as a matrix.
class BenchSet : public ZqEffectParameterInterface {
public:
    // One parameter's values: mCount is 16 for a matrix and 4 for a vector, and only the first
    // mCount floats are hashed or written.
    struct Value {
        EffectParameters mParameter;
        float mValues[16];
        int mCount;
    };
    // Commit derives the set's hash from GetHashWords, so it must run after mValues is filled; the
    // equal-lights skip compares that hash.
    void Commit() override { ComputeHash(); }
    // Every value is written on each call, whatever the needed parameters or the previous
    // interface; deciding whether to call Apply at all is left to the effect.
    void Apply(ZqEffect* effect, const ZqEffectParameters&, const ZqEffectParameterInterface*) override
    {
        for (const Value& v : mValues) {
            if (v.mCount == 16)
                effect->InternalSetFXConstMatrix(v.mParameter, v.mValues);
            else
                effect->InternalSetFXConstVector(v.mParameter, v.mValues);
        }
    }
    void ApplyFixed(ZqEffect*, const ZqEffectParameterInterface*) override {}
    // The parameter id goes in before its floats, so two sets hash equal only when they hold the
    // same values for the same parameters in the same order.
    void GetHashWords(ZqEffectHashWords& words) const override
    {
        for (const Value& v : mValues) {
            words.AddInt(v.mParameter);
            words.AddFloats(v.mValues, v.mCount);
        }
    }
    std::vector<Value> mValues;
};

// The same effect uploading each register of a range by itself.
class PerRegisterEffect : public ZqAsmEffect_GL {
public:
    using ZqAsmEffect_GL::ZqAsmEffect_GL;
    // Replaces the single range upload at an interface's end with one glProgramEnvParameter4fvARB
    // per register from mFirst to mFirst + mCount - 1: a matrix range with first 0 and count 4
    // becomes four calls instead of one.
    void InternalEndInterface(EffectInterfaceType) override
    {
        if (sgVertexRegDirty && mpCurrentVertexRange && mpCurrentVertexRange->mCount > 0) {
            for (int r = mpCurrentVertexRange->mFirst; r < mpCurrentVertexRange->mFirst + mpCurrentVertexRange->mCount;
                 ++r)
                zqgl.ProgramEnvParameter4fvARB(GL_VERTEX_PROGRAM_ARB, GLuint(r), sgVertexRegBuffer[r]);
            // Clearing the dirty flag stops the next interface from sending these registers again.
            sgVertexRegDirty = 0;
        }
        if (sgFragmentRegDirty && mpCurrentFragmentRange && mpCurrentFragmentRange->mCount > 0) {
            for (int r = mpCurrentFragmentRange->mFirst;
                 r < mpCurrentFragmentRange->mFirst + mpCurrentFragmentRange->mCount; ++r)
                zqgl.ProgramEnvParameter4fvARB(GL_FRAGMENT_PROGRAM_ARB, GLuint(r), sgFragmentRegBuffer[r]);
            sgFragmentRegDirty = 0;
        }
        // Both ranges are forgotten so that the next interface uploads only the registers it sets
        // itself.
        mpCurrentVertexRange = mpCurrentFragmentRange = nullptr;
    }
};

// Built once on first use and shared by all four benchmarks, so its setup is outside every timing.
struct World {
    std::unique_ptr<ZqAsmEffect_GL> mpEffect;
    std::unique_ptr<PerRegisterEffect> mpPerRegister;
    std::vector<BenchSet> mMatrices, mMaterials, mLights;
    BenchSet mSharedLights;
    std::vector<ZqRenderInst> mOwn, mShared;
    bool mbReady = false;

    static World& Get()
    {
        static World world;
        return world;
    }

    World()
    {
        // Without a context or the range-upload entry point, mbReady stays false and every
        // benchmark skips.
        if (!BenchGLWorld::Get().mbReady || !zqgl.ProgramEnvParameters4fvEXT)
            return;
        ZqEffectParameters::Initialize();
        ZqRenderStateBlock::Initialize();
        ZqEffectBinaryDataAsm_GL data;
        data.mPlatform = 6;
        ZqEffectBinaryDataCg::Technique technique;
        ZqEffectBinaryDataCg::Pass pass;
        // Subtracting one drops the terminating null from each program's length.
        pass.mVertexProgram.SetData(int(sizeof(kVertexProgram) - 1), kVertexProgram);
        pass.mFragmentProgram.SetData(int(sizeof(kFragmentProgram) - 1), kFragmentProgram);
        pass.mVertexDecl.mStreamFlags = 1u;
        // Each entry pairs a parameter with its first register, matching the registers the
        // programs read.
        pass.mVertexParameters.Push_Back({eEffectParameter_sWorldViewProjectionMatrix, 0});
        pass.mFragmentParameters.Push_Back({eEffectParameter_sMaterialDiffuseColor, 4});
        pass.mFragmentParameters.Push_Back({eEffectParameter_sMaterialSilhouetteColor, 5});
        pass.mFragmentParameters.Push_Back({eEffectParameter_sAmbientLightColor, 6});
        technique.mPasses.Push_Back(pass);
        data.mTechniques.Push_Back(technique);
        mpEffect.reset(ZqAsmEffect_GL::Create(data, 20));
        mpEffect->Initialize();
        // The per-register effect takes its techniques and technique index from a second effect
        // built from the same data, so both run the same programs; the twin is destroyed when the
        // constructor returns, after its techniques are moved out.
        std::unique_ptr<ZqAsmEffect_GL> twin(ZqAsmEffect_GL::Create(data, 20));
        mpPerRegister = std::make_unique<PerRegisterEffect>(ZqEffectType(20));
        mpPerRegister->mTechniques = std::move(twin->mTechniques);
        std::memcpy(mpPerRegister->mTechniqueIndex, twin->mTechniqueIndex, sizeof(twin->mTechniqueIndex));
        mpPerRegister->Initialize();
        // The benchmarks run only pass 0, so any other pass count leaves mbReady false.
        if (mpEffect->InternalGetNumPasses(eTechniqueDefault) != 1)
            return;

        constexpr int kInstances = 1000;
        mMatrices.resize(kInstances);
        mMaterials.resize(kInstances);
        mLights.resize(kInstances);
        mOwn.resize(kInstances);
        mShared.resize(kInstances);
        // A single lights set committed once; every shared instance points at this same object, so
        // from the second instance on its pointer and hash match those last applied.
        mSharedLights.mValues = {{eEffectParameter_sAmbientLightColor, {0.5f, 0.5f, 0.5f, 1.0f}, 4}};
        mSharedLights.Commit();
        for (int i = 0; i < kInstances; ++i) {
            // f runs from 0 to 0.999, so each instance's values differ; instance 500 has f = 0.5.
            const float f = float(i) / kInstances;
            BenchSet::Value matrix{eEffectParameter_sWorldViewProjectionMatrix, {}, 16};
            for (int k = 0; k < 16; ++k)
                matrix.mValues[k] = k % 5 == 0 ? 1.0f : f * float(k);
            mMatrices[size_t(i)].mValues = {matrix};
            mMaterials[size_t(i)].mValues = {{eEffectParameter_sMaterialDiffuseColor, {f, 0.5f, 0.25f, 1.0f}, 4},
                                             {eEffectParameter_sMaterialSilhouetteColor, {0.0f, f, 0.0f, 0.0f}, 4}};
            mLights[size_t(i)].mValues = {{eEffectParameter_sAmbientLightColor, {1.0f, 1.0f, f, 1.0f}, 4}};
            mMatrices[size_t(i)].Commit();
            mMaterials[size_t(i)].Commit();
            mLights[size_t(i)].Commit();
            // Own instances carry all three interfaces with distinct values, so every interface is
            // uploaded for every instance.
            ZqRenderInst& own = mOwn[size_t(i)];
            own.mpParameters[eEffectInterfaceMatrices] = &mMatrices[size_t(i)];
            own.mpParameters[eEffectInterfaceMaterial] = &mMaterials[size_t(i)];
            own.mpParameters[eEffectInterfaceLights] = &mLights[size_t(i)];
            // Shared instances have no material set; of the two interfaces they carry, only the
            // matrix differs between them.
            ZqRenderInst& shared = mShared[size_t(i)];
            shared.mpParameters[eEffectInterfaceMatrices] = &mMatrices[size_t(i)];
            shared.mpParameters[eEffectInterfaceLights] = &mSharedLights;
        }
        // Reached only when every step above succeeded.
        mbReady = true;
    }
};

// Each instance's values through the effect: one range upload per interface and side.
void BM_InstancesRangeUploads(benchmark::State& state)
{
    World& w = World::Get();
    if (!w.mbReady) {
        state.SkipWithError("no OpenGL context with the program extensions");
        return;
    }
    // One Begin and BeginPass around all 1,000 instances, as a run of one effect would be drawn;
    // SetPrarametersForRendering applies each instance's sets.
    for (auto _ : state) {
        w.mpEffect->Begin();
        w.mpEffect->BeginPass(0);
        for (const ZqRenderInst& instance : w.mOwn)
            w.mpEffect->SetPrarametersForRendering(instance);
        w.mpEffect->EndPass();
        w.mpEffect->End();
    }
    // glFinish waits for all queued calls to complete, so the driver's work is not left pending
    // for the next benchmark.
    zqgl.Finish();
    // Items are instances: 1,000 per iteration.
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(w.mOwn.size()));
}
BENCHMARK(BM_InstancesRangeUploads)->Unit(benchmark::kMicrosecond);

// The same values through the same effect, one glProgramEnvParameter4fvARB per register.
void BM_InstancesPerRegisterUploads(benchmark::State& state)
{
    World& w = World::Get();
    if (!w.mbReady) {
        state.SkipWithError("no OpenGL context with the program extensions");
        return;
    }
    for (auto _ : state) {
        w.mpPerRegister->Begin();
        w.mpPerRegister->BeginPass(0);
        // The same instances as the range benchmark, so only the upload at each interface's end
        // differs.
        for (const ZqRenderInst& instance : w.mOwn)
            w.mpPerRegister->SetPrarametersForRendering(instance);
        w.mpPerRegister->EndPass();
        w.mpPerRegister->End();
    }
    zqgl.Finish();
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(w.mOwn.size()));
}
BENCHMARK(BM_InstancesPerRegisterUploads)->Unit(benchmark::kMicrosecond);

// Instances sharing equal lights: the lights are applied once per pass, skipped by hash after.
void BM_EqualLightsSkipped(benchmark::State& state)
{
    World& w = World::Get();
    if (!w.mbReady) {
        state.SkipWithError("no OpenGL context with the program extensions");
        return;
    }
    for (auto _ : state) {
        w.mpEffect->Begin();
        w.mpEffect->BeginPass(0);
        // Each shared instance carries the same lights object, so the effect can skip re-applying
        // it after the first instance.
        for (const ZqRenderInst& instance : w.mShared)
            w.mpEffect->SetPrarametersForRendering(instance);
        w.mpEffect->EndPass();
        w.mpEffect->End();
    }
    zqgl.Finish();
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(w.mShared.size()));
}
BENCHMARK(BM_EqualLightsSkipped)->Unit(benchmark::kMicrosecond);

// The same instances with the lights applied again for every one (the record of what was applied
// last is forgotten before each instance).
void BM_EqualLightsReapplied(benchmark::State& state)
{
    World& w = World::Get();
    if (!w.mbReady) {
        state.SkipWithError("no OpenGL context with the program extensions");
        return;
    }
    for (auto _ : state) {
        w.mpEffect->Begin();
        w.mpEffect->BeginPass(0);
        for (const ZqRenderInst& instance : w.mShared) {
            // Clearing the current lights pointer and hash makes the effect treat each instance's
            // lights as new, so they are applied again although equal.
            ZqEffect::smCurrentInterface[eEffectInterfaceLights] = nullptr;
            ZqEffect::smCurrentInterfaceHash[eEffectInterfaceLights] = 0;
            w.mpEffect->SetPrarametersForRendering(instance);
        }
        w.mpEffect->EndPass();
        w.mpEffect->End();
    }
    zqgl.Finish();
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(w.mShared.size()));
}
BENCHMARK(BM_EqualLightsReapplied)->Unit(benchmark::kMicrosecond);

}  // namespace
