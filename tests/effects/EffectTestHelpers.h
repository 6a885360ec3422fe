#pragma once
// Helpers of the effect tests: an effect made from a binary's block that records what it is asked
// (it draws nothing itself; the GL tests derive one that compiles and runs the programs), the
// factory that makes it, parameter sets that record their applications, and the fixtures of
// tests/data/effect/ (tools/fixtures/make_effect_fixtures.py) with its expectations.

#include <gtest/gtest.h>

#include "core/thread/Thread.h"
#include "effects/ZqEffect.h"
#include "effects/ZqEffectBinary.h"
#include "effects/ZqEffectsManager.h"
#include "effects/instances/ZqRenderInst.h"
#include "meta/TypeRegistry.h"
#include "meta/ops/IntrinsicMetaOps.h"
#include "resources/cache/ObjCacheMgr.h"
#include "support/CacheServiceScopes.h"
#include "support/MemoryCacheScope.h"
#include "support/MemoryFileSysScope.h"
#include "support/ServiceScope.h"

#include <memory>
#include <optional>

#include <cctype>
#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace zqtest {

class TestEffect : public ZqEffect {
public:
    TestEffect(ZqEffectType type, const ZqEffectBinaryDataCg& data) : ZqEffect(type)
    {
        for (const ZqEffectBinaryDataCg::Technique& technique : data.mTechniques)
            mTechniques.push_back(technique);
        mPlatform = data.mPlatform;
    }

    // The techniques that validate when sValid is set; else every technique the effect has.
    static inline bool sRestrictValid = false;
    static inline std::set<int> sValid;
    // Added to the parameters the programs name.
    static inline ZqEffectParameters sExtraNeeded;

    const ZqEffectBinaryDataCg::Technique* Find(ZqEffectTechnique technique) const
    {
        for (const auto& t : mTechniques) {
            if (t.mTechnique == technique)
                return &t;
        }
        return mTechniques.empty() ? nullptr : &mTechniques.front();
    }

    int InternalGetNumPasses(ZqEffectTechnique technique) override
    {
        const auto* t = Find(technique);
        return t ? t->mPasses.mSize : 0;
    }
    void InternalBegin(ZqEffectTechnique technique) override
    {
        mpActive = Find(technique);
        mCalls.push_back("Begin " + std::to_string(technique));
    }
    void InternalEnd() override { mCalls.push_back("End"); }
    void InternalBeginPass(unsigned pass) override
    {
        mActivePass = int(pass);
        mCalls.push_back("BeginPass " + std::to_string(pass));
    }
    void InternalEndPass() override { mCalls.push_back("EndPass"); }
    void InternalBeginInterface(EffectInterfaceType k) override { mCalls.push_back("Begin " + std::to_string(k)); }
    void InternalEndInterface(EffectInterfaceType k) override { mCalls.push_back("End " + std::to_string(k)); }
    bool InternalValidateTechnique(ZqEffectTechnique technique) override
    {
        bool has = false;
        for (const auto& t : mTechniques)
            has = has || t.mTechnique == technique;
        return has && (!sRestrictValid || sValid.count(technique));
    }
    void InternalGetNeededParameters(ZqEffectParameters& needed) override
    {
        for (const auto& t : mTechniques) {
            for (const auto& pass : t.mPasses) {
                for (const auto& location : pass.mVertexParameters)
                    needed.SetParameter(location.mParameter);
                for (const auto& location : pass.mFragmentParameters)
                    needed.SetParameter(location.mParameter);
            }
        }
        needed.SetParameters(sExtraNeeded);
    }
    void InternalDrawPrimitives(const ZqRenderInst& instance, ZqRenderPasses::RenderPass) override
    {
        SetPrarametersForRendering(instance);
    }
    bool InternalSetFXConstTexture(EffectParameters parameter, ZqTexture* texture) override
    {
        mTextures[parameter] = texture;
        return true;
    }

    std::vector<ZqEffectBinaryDataCg::Technique> mTechniques;
    int mPlatform = 0;
    const ZqEffectBinaryDataCg::Technique* mpActive = nullptr;
    int mActivePass = -1;
    std::vector<std::string> mCalls;
    std::map<int, ZqTexture*> mTextures;
};

// The assembly block's factory while a test lives: counts what it made.
struct TestEffectFactory {
    static inline int sCreated = 0;
    static inline TestEffect* sLast = nullptr;

    static ZqEffect* Make(ZqEffectBinaryDataAsm_GL& data, ZqEffectBinary* binary)
    {
        ++sCreated;
        sLast = new TestEffect(ZqEffectType(binary->GetEffectType()), data);
        return sLast;
    }
};

// A parameter set holding plain words; counts its applications and remembers the previous set.
class RecordingSet : public ZqEffectParameterInterface {
public:
    explicit RecordingSet(std::vector<uint32_t> values = {}) : mValues(std::move(values)) { Commit(); }

    void Commit() override { ComputeHash(); }
    void Apply(ZqEffect*, const ZqEffectParameters&, const ZqEffectParameterInterface* previous) override
    {
        ++mApplied;
        mpPrevious = previous;
    }
    void ApplyFixed(ZqEffect*, const ZqEffectParameterInterface* previous) override
    {
        ++mAppliedFixed;
        mpPrevious = previous;
    }
    void GetHashWords(ZqEffectHashWords& words) const override
    {
        for (uint32_t value : mValues)
            words.Add(value);
    }

    std::vector<uint32_t> mValues;
    int mApplied = 0;
    int mAppliedFixed = 0;
    const ZqEffectParameterInterface* mpPrevious = nullptr;
};

inline std::string EffectFixture(const std::string& name) { return MemoryFileSysScope::ReadFixture("effect/" + name); }

// The key-value lines of expected.txt.
inline std::map<std::string, std::string> EffectExpectations()
{
    std::map<std::string, std::string> values;
    FILE* file = std::fopen(ZQ_TEST_DATA_DIR "/effect/expected.txt", "r");
    if (!file)
        return values;
    char line[512];
    while (std::fgets(line, sizeof line, file)) {
        if (line[0] == '#')
            continue;
        std::string text(line);
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
            text.pop_back();
        const size_t space = text.find(' ');
        if (space != std::string::npos)
            values[text.substr(0, space)] = text.substr(space + 1);
    }
    std::fclose(file);
    return values;
}

// Assembly blocks build their effects with Make (ZqEffectFactory); GLSL blocks as the engine's.
template <ZqEffect* (*Make)(ZqEffectBinaryDataAsm_GL&, ZqEffectBinary*)>
class AsmEffectFactory : public ZqEffectFactory {
public:
    ZqEffect* MakeAsmEffect(ZqEffectBinaryDataAsm_GL& data, ZqEffectBinary* binary) override
    {
        return Make(data, binary);
    }
};

// A console and file system in memory, an object cache, the described classes, the effect system
// started and the test factory installed; the fixtures are added to the files by name.
class EffectSystemTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Thread::InitMainThread();
        ZqRenderStateBlock::Initialize();
        mMemory.emplace();
        TestEffectFactory::sCreated = 0;
        TestEffectFactory::sLast = nullptr;
        TestEffect::sRestrictValid = false;
        TestEffect::sValid.clear();
        TestEffect::sExtraNeeded = ZqEffectParameters();
        ASSERT_TRUE(ZqEffectsManager::ZqInitEffectsSystem());
        mMemory->mLines.mLines.clear();
    }

    void TearDown() override
    {
        ZqEffectsManager::ZqReleaseEffectsSystem();
        mMemory.reset();
        TestEffect::sRestrictValid = false;
    }

    // Under the lower-case name the file system looks files up by.
    void AddFixture(const std::string& name)
    {
        std::string key = name;
        for (char& c : key)
            c = char(std::tolower(static_cast<unsigned char>(c)));
        mMemory->AddFile(key, EffectFixture(name));
    }
    bool Saw(const std::string& text) const { return mMemory->mLines.Saw(text); }
    int CountOf(const std::string& text) const { return mMemory->mLines.CountOf(text); }

    CacheDefaultsScope mCacheDefaults;
    std::optional<zqtest::MemoryCacheScope> mMemory;
    AsmEffectFactory<&TestEffectFactory::Make> mFactory;
    ServiceScope<ZqEffectFactory> mFactoryScope{&mFactory};
};

}  // namespace zqtest
