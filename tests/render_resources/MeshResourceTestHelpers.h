#pragma once
// The mesh tests' fixture: the render device on the test program's window, an in-memory file
// system and console, the object cache and the effect system; meshes read from the fixtures of
// tests/data/mesh/ (tools/fixtures/make_mesh_fixtures.py) and written back to plain bytes.

#include "core/thread/Thread.h"
#include "effects/ZqEffectsManager.h"
#include "meta/TypeRegistry.h"
#include "meta/stream/MetaStream.h"
#include "meta/stream/MetaStreamScrambler.h"
#include "render/GLDeviceTestHelpers.h"
#include "render_resources/D3DMesh.h"
#include "resources/archive/Blowfish.h"
#include "resources/cache/ObjCacheMgr.h"
#include "support/CacheServiceScopes.h"
#include "support/MemoryCacheScope.h"
#include "support/MemoryFileSysScope.h"

#include <cstring>
#include <memory>
#include <optional>
#include <string>

namespace zqtest {

class MeshTest : public GLDeviceTest {
public:
    static std::string Fixture(const std::string& name) { return MemoryFileSysScope::ReadFixture("mesh/" + name); }

protected:
    void SetUp() override
    {
        Thread::InitMainThread();
        GLDeviceTest::SetUp();
        mMemory.emplace();
        ASSERT_TRUE(ZqEffectsManager::ZqInitEffectsSystem());
        RenderDevice::mbLowQualityRender = false;
        RenderDevice::mbForceLowQualityRender = false;
        mMemory->mLines.mLines.clear();
    }

    void TearDown() override
    {
        ZqEffectsManager::ZqReleaseEffectsSystem();
        mMemory.reset();
        GLDeviceTest::TearDown();
    }

    bool ReadBytes(const std::string& bytes, D3DMesh& mesh)
    {
        mMemory->AddFile("m.d3dmesh", bytes);
        MetaStream stream;
        if (!stream.Open("m.d3dmesh", eMetaStream_Read, 0))
            return false;
        const MetaOpResult result =
            PerformMetaOperation(&mesh, MetaClassDescription_Typed<D3DMesh>::GetMetaClassDescription(), nullptr,
                                 eMetaOpSerialize, Meta::MetaOperation_Serialize, &stream);
        stream.Close();
        return result != eMetaOp_Fail;
    }
    bool Read(const std::string& fixture, D3DMesh& mesh) { return ReadBytes(Fixture(fixture + ".d3dmesh"), mesh); }

    // What the mesh writes, unscrambled: the class table and the body after the magic.
    std::string Write(D3DMesh& mesh, bool* ok = nullptr)
    {
        MetaStream stream;
        EXPECT_TRUE(stream.Open("data/out.d3dmesh", eMetaStream_Write, 0));
        const MetaOpResult result =
            PerformMetaOperation(&mesh, MetaClassDescription_Typed<D3DMesh>::GetMetaClassDescription(), nullptr,
                                 eMetaOpSerialize, Meta::MetaOperation_Serialize, &stream);
        if (ok)
            *ok = result != eMetaOp_Fail;
        EXPECT_TRUE(stream.Close());
        std::string bytes = mMemory->mpData->mFiles["out.d3dmesh"];
        std::string plain = bytes.size() >= 4 ? bytes.substr(4) : std::string();
        Blowfish cipher;
        cipher.Reset();
        const MetaStreamScrambleLayout& layout = MetaStreamScrambler::kLayoutVersion3;
        for (size_t at = 0, index = 0; at + 128 <= plain.size(); at += 128, ++index)
            MetaStreamScrambler::DecodeBlock(cipher, layout, int(index), &plain[at]);
        return plain;
    }

    // The body of a plain stream: after the magic (when given) and the class table.
    static std::string Body(const std::string& stream, bool hasMagic)
    {
        const size_t start = hasMagic ? 4 : 0;
        int32_t count = 0;
        std::memcpy(&count, stream.data() + start, 4);
        return stream.substr(start + 4 + size_t(count) * 12);
    }

    bool Saw(const std::string& text) const { return mMemory->mLines.Saw(text); }

    CacheDefaultsScope mCacheDefaults;
    std::optional<zqtest::MemoryCacheScope> mMemory;
};

}  // namespace zqtest
