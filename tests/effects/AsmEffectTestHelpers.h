#pragma once
// Helpers of the tests that draw with the assembly-program effect: the render device started on
// the test window with the effect system, the fixtures of tests/data/effect/ loaded by name, a
// parameter set that writes given values, and a quad whose corners and texture coordinates are
// vertex streams.

#include "EffectTestHelpers.h"

#include "core/debug/ConsoleBase.h"
#include "core/math/Matrix4.h"
#include "effects/gl/ZqAsmEffect_GL.h"
#include "render/GLDeviceTestHelpers.h"
#include "render/textures/ZqTexture.h"
#include "resources/cache/Handle.h"
#include "support/CacheServiceScopes.h"
#include "support/MemoryCacheScope.h"

#include <functional>
#include <optional>
#include <sstream>
#include <utility>
#include <vector>

namespace zqtest {

// Writes its values into the effect when applied: four floats as a vector, sixteen as a matrix.
class ValueSet : public ZqEffectParameterInterface {
public:
    typedef std::vector<std::pair<EffectParameters, std::vector<float>>> Values;
    explicit ValueSet(Values values = {}) : mValues(std::move(values)) { Commit(); }

    void Commit() override { ComputeHash(); }
    void Apply(ZqEffect* effect, const ZqEffectParameters&, const ZqEffectParameterInterface*) override
    {
        ++mApplied;
        for (const auto& [parameter, v] : mValues) {
            if (v.size() == 16) {
                Matrix4 m;
                std::memcpy(&m.m[0][0], v.data(), sizeof(float) * 16);
                effect->SetFXConst(parameter, m);
            } else if (v.size() == 4) {
                effect->SetFXConst(parameter, Vector4(v[0], v[1], v[2], v[3]));
            } else if (v.size() == 1) {
                effect->SetFXConst(parameter, v[0]);
            }
        }
    }
    void ApplyFixed(ZqEffect* effect, const ZqEffectParameterInterface* previous) override
    {
        ++mAppliedFixed;
        mpPrevious = previous;
        (void)effect;
    }
    void GetHashWords(ZqEffectHashWords& words) const override
    {
        for (const auto& [parameter, v] : mValues) {
            words.AddInt(parameter);
            words.AddFloats(v.data(), int(v.size()));
        }
    }

    Values mValues;
    int mApplied = 0;
    int mAppliedFixed = 0;
    const ZqEffectParameterInterface* mpPrevious = nullptr;
};

inline std::vector<float> Identity() { return {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}; }

inline std::vector<float> Rows(const Matrix4& m) { return std::vector<float>(&m.m[0][0], &m.m[0][0] + 16); }

inline std::vector<double> Doubles(const std::string& text)
{
    std::istringstream in(text);
    std::vector<double> values;
    for (double v; in >> v;)
        values.push_back(v);
    return values;
}

inline Pixel PixelOf(const std::string& text)
{
    const std::vector<double> v = Doubles(text);
    return Pixel{int(v.at(0)), int(v.at(1)), int(v.at(2)), int(v.at(3))};
}

// The device on the test window, the effect system with the assembly effect's factory, the
// fixtures loadable by their file names.
class GLAsmEffectTest : public GLDeviceTest {
protected:
    void SetUp() override
    {
        Thread::InitMainThread();
        GLDeviceTest::SetUp();
        mMemory.emplace();
        ASSERT_TRUE(ZqEffectsManager::IsRunning());
        ZqEffectsManager::mCurrentTechnique = eTechniqueDefault;
        mExpected = EffectExpectations();
        while (zqgl.GetError() != GL_NO_ERROR) {
        }
    }

    void TearDown() override
    {
        mHandles.clear();
        mTexture.reset();
        ZqEffectsManager::ZqReleaseEffectsSystem();
        mMemory.reset();
        GLDeviceTest::TearDown();
        ZqEffectsManager::mCurrentTechnique = eTechniqueDefault;
    }

    // The effect of a fixture (bytes given, or read by name), loaded through the cache.
    ZqAsmEffect_GL* Load(const std::string& fixture, const std::string* bytes = nullptr)
    {
        const std::string name = "case" + std::to_string(mHandles.size()) + "_" + fixture;
        std::string key = name;
        for (char& c : key)
            c = char(std::tolower(static_cast<unsigned char>(c)));
        mMemory->AddFile(key, bytes ? *bytes : EffectFixture(fixture));
        mHandles.emplace_back(name.c_str());
        ZqEffectBinary* binary = mHandles.back().ObjectPointer();
        return binary ? dynamic_cast<ZqAsmEffect_GL*>(binary->GetEffect()) : nullptr;
    }

    bool Saw(const std::string& text) const { return mMemory->mLines.Saw(text); }
    int CountOf(const std::string& text) const { return mMemory->mLines.CountOf(text); }

    // A quad of the given corners (x, y, z each) with texture coordinates 0..1, as streams.
    void MakeQuad(const float corners[12])
    {
        const float uvs[8] = {0, 0, 1, 0, 0, 1, 1, 1};
        mQuad = std::make_unique<ZqVertexBuffer>();
        mQuad->CreateStream(4, 12, 1, ZqVertexBuffer::eVBUsageStatic);
        mQuad->AddVertexComponent(eVertexStreamPosition, 0, 3, eVertexComponentFloat);
        mUVs = std::make_unique<ZqVertexBuffer>();
        mUVs->CreateStream(4, 8, 3, ZqVertexBuffer::eVBUsageStatic);
        mUVs->AddVertexComponent(eVertexStreamUV0, 0, 2, eVertexComponentFloat);
        ASSERT_TRUE(mQuad->Lock(false) && mUVs->Lock(false));
        for (int i = 0; i < 4; ++i) {
            mQuad->SetData(i, corners + 3 * i);
            mUVs->SetData(i, uvs + 2 * i);
        }
        ASSERT_TRUE(mQuad->Unlock() && mUVs->Unlock());
    }

    void MakeFullQuad(float z = 0.5f)
    {
        const float corners[12] = {-1, -1, z, 1, -1, z, -1, 1, z, 1, 1, z};
        MakeQuad(corners);
    }

    std::map<std::string, std::string> mExpected;
    CacheDefaultsScope mCacheDefaults;
    std::optional<zqtest::MemoryCacheScope> mMemory;
    ServiceScope<ZqEffectFactory> mFactoryScope{nullptr};  // the engine's: blocks build ZqAsmEffect_GL
    std::vector<Handle<ZqEffectBinary>> mHandles;
    std::unique_ptr<ZqTexture> mTexture;
};

}  // namespace zqtest
