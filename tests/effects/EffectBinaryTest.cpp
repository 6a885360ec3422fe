// Effect binaries read through the object cache: the block chosen for this platform, blocks of
// other classes and platforms, unknown classes, variance siblings and their cache, the reset that
// rebuilds the effect, writing, and damaged files.
//
// The files come from tools/fixtures/make_effect_fixtures.py, which builds them byte by byte from the
// layout (see its header); the test effect records what its block handed over.

#include "EffectTestHelpers.h"

#include "meta/ops/ContainerMetaOps.h"
#include "meta/ops/MetaOperationDefaults.h"
#include "meta/stream/MetaStream.h"
#include "resources/cache/Handle.h"
#include "resources/cache/HandleObjectInfo.h"
#include "support/Mutations.h"

#include <cstdlib>
#include <cstring>

namespace {

using zqtest::EffectSystemTest;
using zqtest::TestEffectFactory;

// Fixture for effect binaries loaded through the object cache; it adds two helpers on top of the
// shared effect-system setup.
class EffectBinaryTest : public EffectSystemTest {
protected:
    // Base name for the variance tests. Its siblings carry an extra light-count suffix, _2LGT or
    // _1LGT, and only the _2LGT file is added as a fixture.
    static constexpr const char* kFull = "NormalMap3Lights_SKN_BMP_ENV_SCM_LGT_AMB_SPC.zqfxb";

    // Reads the "state_crc" expectation as hexadecimal text with strtoul base 16; text that is not
    // hex parses as 0. The result is narrowed to 32 bits to match how the binary's field is
    // compared.
    static uint32_t ExpectedStateCrc()
    {
        return uint32_t(std::strtoul(zqtest::EffectExpectations()["state_crc"].c_str(), nullptr, 16));
    }
    // Copies exactly mDataSize bytes, so a program without a terminating zero still compares
    // correctly against a C string.
    static std::string Text(const BinaryBuffer& buffer) { return std::string(buffer.mpData, size_t(buffer.mDataSize)); }
};

TEST_F(EffectBinaryTest, TheAssemblyBlockOfThisPlatformBuildsTheEffect)
{
    AddFixture("Text.zqfxb");
    Handle<ZqEffectBinary> handle("Text.zqfxb");
    ZqEffectBinary* binary = handle.ObjectPointer();
    ASSERT_NE(binary, nullptr);
    EXPECT_EQ(binary->GetEffectType(), eEffectText);
    // The fixture is written with version 1.
    EXPECT_EQ(binary->mVersion, 1);
    EXPECT_EQ(uint32_t(binary->mStateCrc), ExpectedStateCrc());
    // Once the effect is built, the binary keeps none of the blocks it read.
    EXPECT_TRUE(binary->mBinaryData.empty());
    // sCreated counts factory builds, so exactly 1 means only the chosen block produced an effect.
    ASSERT_EQ(TestEffectFactory::sCreated, 1);
    zqtest::TestEffect* effect = TestEffectFactory::sLast;
    ASSERT_EQ(binary->GetEffect(), effect);
    EXPECT_EQ(effect->mPlatform, 6);
    EXPECT_EQ(binary->GetNumPasses(), 1);
    ASSERT_EQ(effect->mTechniques.size(), 1u);
    const ZqEffectBinaryDataCg::Pass& pass = effect->mTechniques[0].mPasses[0];
    // rfind(prefix, 0) == 0 is a starts-with test; the rest of the program text is not checked.
    EXPECT_EQ(Text(pass.mVertexProgram).rfind("!!ARBvp1.0\n", 0), 0u);
    EXPECT_EQ(Text(pass.mFragmentProgram).rfind("!!ARBfp1.0\n", 0), 0u);
    // Stream flags 0x3 mean the declaration has streams 0 and 1 set.
    EXPECT_EQ(uint32_t(pass.mVertexDecl.mStreamFlags), 0x3u);
    ASSERT_EQ(pass.mFragmentParameters.mSize, 2);
    EXPECT_EQ(pass.mFragmentParameters[0].mParameter, eEffectParameter_sMaterialDiffuseColor);
    EXPECT_EQ(pass.mFragmentParameters[0].mLocation, 2);
    EXPECT_EQ(pass.mFragmentParameters[1].mParameter, eEffectParameter_sDiffuseMap);
    ASSERT_EQ(pass.mFragmentConstants.mSize, 1);
    EXPECT_EQ(pass.mFragmentConstants[0].mLocation, 3);
    EXPECT_EQ(pass.mFragmentConstants[0].mValue[1], 0.5f);
    // A pass whose block gave no render state keeps the default block and the empty mask.
    EXPECT_EQ(pass.mStateBlock, ZqRenderStateBlock::kDefault);
    EXPECT_EQ(pass.mStateMask, ZqRenderStateBlock::kEmpty);
    // Needed parameters come from the pass's parameter lists: the diffuse map is listed, the world
    // matrix is not.
    EXPECT_TRUE(effect->GetNeededParameters().Test(eEffectParameter_sDiffuseMap));
    EXPECT_FALSE(effect->GetNeededParameters().Test(eEffectParameter_sWorldMatrix));
    // The binary made no video-memory estimate, so its record shows 0 KB.
    EXPECT_EQ(handle.GetHandleObjectInfo()->mVramUsageKB, 0);
}

// Files with no usable block load (the binary exists) but have no effect; the first platform-6
// assembly block wins; an unknown class is reported and skipped.
TEST_F(EffectBinaryTest, BlocksOfOtherKinds)
{
    struct Case {
        const char* mpFile;
        // How many techniques the built effect has; -1 means no effect is built at all.
        int mTechniques;  // of the effect built; -1: none
        // Console text expected while loading, or nullptr when no line is required.
        const char* mpLine;
    };
    const Case cases[] = {
        {"noblock.zqfxb", -1, "Shader 20 does not support this platform."},
        {"glslonly.zqfxb", -1, "Shader 20 does not support this platform."},
        {"platform1.zqfxb", -1, "Shader 20 does not support this platform."},
        {"twoblocks.zqfxb", 1, nullptr},
        {"unknownclass.zqfxb", 1, "In Effect Simple, Unrecognized ZqEffectData '0x"},
    };
    for (const Case& c : cases) {
        // Clearing the recorded lines and sLast for each case keeps a leftover from the previous
        // file from satisfying this file's checks.
        mMemory->mLines.mLines.clear();
        TestEffectFactory::sLast = nullptr;
        AddFixture(c.mpFile);
        Handle<ZqEffectBinary> handle(c.mpFile);
        ZqEffectBinary* binary = handle.ObjectPointer();
        ASSERT_NE(binary, nullptr) << c.mpFile;
        // A file with no usable block still yields a binary object; only its effect is absent, and
        // it reports 0 passes.
        if (c.mTechniques < 0) {
            EXPECT_EQ(binary->GetEffect(), nullptr) << c.mpFile;
            EXPECT_EQ(binary->GetNumPasses(), 0);
        } else {
            ASSERT_NE(TestEffectFactory::sLast, nullptr) << c.mpFile;
            EXPECT_EQ(binary->GetEffect(), TestEffectFactory::sLast);
            EXPECT_EQ(int(TestEffectFactory::sLast->mTechniques.size()), c.mTechniques) << c.mpFile;
        }
        if (c.mpLine) {
            // The unknown-class text stops at '0x', so the class value printed after it is left
            // out of the match.
            EXPECT_TRUE(Saw(c.mpLine)) << c.mpFile;
        }
        // A missing block or an unknown class is not reported as a damaged file.
        EXPECT_FALSE(Saw("is damaged")) << c.mpFile;
    }
}

TEST_F(EffectBinaryTest, VarianceSiblings)
{
    AddFixture(kFull);
    AddFixture("NormalMap3Lights_SKN_BMP_ENV_SCM_LGT_AMB_SPC_2LGT.zqfxb");
    Handle<ZqEffectBinary> full(kFull);
    ZqEffectBinary* binary = full.ObjectPointer();
    ASSERT_NE(binary, nullptr);
    // Effect count after the base loads. The self lookups below must leave it unchanged.
    const int made = TestEffectFactory::sCreated;
    // Its own variance and combinations that cannot exist give the binary itself, loading nothing.
    for (uint32_t variance : {0u, 0x400000u, 0x6u, 0x200000u}) {
        // Each such lookup hands back a handle to the base binary's own cache record.
        Handle<ZqEffectBinary> self = binary->GetVariance(variance);
        EXPECT_EQ(self.GetHandleObjectInfo(), full.GetHandleObjectInfo()) << variance;
    }
    EXPECT_EQ(TestEffectFactory::sCreated, made);
    // A sibling loads once and is cached; bits the type does not accept are ignored.
    Handle<ZqEffectBinary> two = binary->GetVariance(0x2 | 0x400000);
    ASSERT_NE(two.ObjectPointer(), nullptr);
    // The cache holds the name in lower case, whatever case the request used.
    EXPECT_EQ(std::string(two.GetObjectName().c_str()), "normalmap3lights_skn_bmp_env_scm_lgt_amb_spc_2lgt.zqfxb");
    EXPECT_EQ(uint32_t(two->mEffectVariance), 0x2u);
    // One more effect: the sibling built its own when it loaded.
    EXPECT_EQ(TestEffectFactory::sCreated, made + 1);
    // The lines are cleared here so that CountOf below counts only the failures of the 0x4
    // requests.
    mMemory->mLines.mLines.clear();
    EXPECT_EQ(binary->GetVariance(0x2).GetHandleObjectInfo(), two.GetHandleObjectInfo());
    // Exactly one cache entry exists: the request with 0x400000 and the plain 0x2 request share
    // the same key.
    EXPECT_EQ(binary->mVarianceCache.size(), 1u);
    // A missing sibling is not cached: every request asks for it again.
    for (int attempt = 0; attempt < 2; ++attempt)
        EXPECT_EQ(binary->GetVariance(0x4).ObjectPointer(), nullptr);
    // The count of 2 shows two load attempts, one for each request; a cached failure would give 1.
    EXPECT_EQ(CountOf("Failed to load effect NormalMap3Lights_SKN_BMP_ENV_SCM_LGT_AMB_SPC_1LGT.zqfxb"), 2);
    EXPECT_EQ(binary->mVarianceCache.count(0x4u), 0u);
}

TEST_F(EffectBinaryTest, DeviceResetRebuildsTheEffect)
{
    AddFixture("Text.zqfxb");
    Handle<ZqEffectBinary> handle("Text.zqfxb");
    ASSERT_NE(handle.ObjectPointer(), nullptr);
    EXPECT_EQ(TestEffectFactory::sCreated, 1);
    // For a binary held by the cache, the reset rebuilds the effect, and the handle then yields
    // the rebuilt binary, so sCreated goes from 1 to 2.
    handle.ObjectPointer()->OnDeviceReset();
    ZqEffectBinary* reloaded = handle.ObjectPointer();
    ASSERT_NE(reloaded, nullptr);
    EXPECT_EQ(TestEffectFactory::sCreated, 2);
    EXPECT_EQ(reloaded->GetEffect(), TestEffectFactory::sLast);
    // Outside the cache a binary keeps its effect through a reset.
    ZqEffectBinary loose(eEffectText, 0, 0);
    zqtest::TestEffect* effect = new zqtest::TestEffect(eEffectText, ZqEffectBinaryDataCg());
    loose.SetEffect(effect);
    loose.OnDeviceReset();
    EXPECT_EQ(loose.GetEffect(), effect);
}

// Writing stamps the running state hash whatever the binary held, writes its blocks and drops
// them; the file reads back to the same programs.
TEST_F(EffectBinaryTest, WritingStampsTheStateHash)
{
    // A binary outside the cache. mStateCrc is set to an arbitrary value so the test can show that
    // writing overwrites it.
    ZqEffectBinary binary(eEffectSimple, 0, 0);
    binary.mStateCrc = 0x12345678u;
    // One platform-6 assembly block with technique 3 and a single pass that has only a vertex
    // program, one parameter and stream 7.
    auto* block = new ZqEffectBinaryDataAsm_GL();
    block->mPlatform = 6;
    ZqEffectBinaryDataCg::Technique* technique = block->mTechniques.Push_Back();
    technique->mTechnique = 3;
    ZqEffectBinaryDataCg::Pass* pass = technique->mPasses.Push_Back();
    const char program[] = "!!ARBvp1.0\nEND\n";
    // strlen leaves out the terminating zero, so the stored program is exactly the visible text
    // that Text() compares against later.
    pass->mVertexProgram.SetData(int(std::strlen(program)), program);
    pass->mVertexParameters.Push_Back()->mParameter = eEffectParameter_sWorldViewProjectionMatrix;
    pass->mVertexDecl.AddStream(7);
    // An empty Cg_GL block is placed ahead of the assembly block; the effect read back must still
    // come from the assembly block.
    binary.mBinaryData.push_back(new ZqEffectBinaryDataCg_GL());
    binary.mBinaryData.push_back(block);
    MetaStream out;
    ASSERT_TRUE(out.Open("data/written.zqfxb", eMetaStream_Write, 0));
    EXPECT_EQ(eMetaOp_Succeed,
              PerformMetaOperation(&binary, MetaClassDescription_Typed<ZqEffectBinary>::GetMetaClassDescription(),
                                   nullptr, eMetaOpSerialize, Meta::MetaOperation_Serialize, &out));
    ASSERT_TRUE(out.Close());
    // The written crc is the manager's running value, not the 0x12345678 set above.
    EXPECT_EQ(uint32_t(binary.mStateCrc), ZqEffectsManager::mStateCrc);
    // Writing drops the blocks from the binary.
    EXPECT_TRUE(binary.mBinaryData.empty());

    Handle<ZqEffectBinary> handle("written.zqfxb");
    ZqEffectBinary* read = handle.ObjectPointer();
    ASSERT_NE(read, nullptr);
    // The read-back crc must equal the expectations file, so the manager's running value and that
    // file agree in this setup.
    EXPECT_EQ(uint32_t(read->mStateCrc), ExpectedStateCrc());
    ASSERT_NE(read->GetEffect(), nullptr);
    const zqtest::TestEffect* effect = TestEffectFactory::sLast;
    ASSERT_EQ(effect->mTechniques.size(), 1u);
    EXPECT_EQ(effect->mTechniques[0].mTechnique, 3);
    const ZqEffectBinaryDataCg::Pass& back = effect->mTechniques[0].mPasses[0];
    EXPECT_EQ(Text(back.mVertexProgram), program);
    // No fragment program was set, so it reads back empty.
    EXPECT_EQ(back.mFragmentProgram.mDataSize, 0);
    EXPECT_TRUE(back.mVertexDecl.HasStream(7));
    EXPECT_TRUE(effect->GetNeededParameters().Test(eEffectParameter_sWorldViewProjectionMatrix));
}

// Cut, bit-flipped and lying files: each either loads or fails with a console line; none crashes.
// The block count sits after the header (4), the version table (4 + 11 x 12) and the members (20).
TEST_F(EffectBinaryTest, DamagedFilesFailWithALine)
{
    const std::string text = zqtest::EffectFixture("Text.zqfxb");
    // 4 + 4 + 132 + 20 = 160: the block count is the 32-bit word at byte 160.
    constexpr size_t kCountAt = 4 + 4 + 11 * 12 + 20;
    // The effect type is the word 12 bytes before the count, at byte 148.
    constexpr size_t kTypeAt = kCountAt - 12;
    // Copies the file and overwrites 4 bytes at the given offset with the value in host byte
    // order.
    auto with = [&](size_t at, uint32_t value) {
        std::string bytes = text;
        std::memcpy(&bytes[at], &value, 4);
        return bytes;
    };
    struct Case {
        std::string mBytes;
        const char* mpLine;
    };
    // The cases cut off the last byte, cut inside the count (162 bytes), cut 30 bytes past it, set
    // huge counts, set a huge length at byte 164, and set out-of-range types.
    const Case cases[] = {
        {text.substr(0, text.size() - 1), "is damaged"},
        {text.substr(0, kCountAt + 2), "is damaged"},
        {text.substr(0, kCountAt + 30), "is damaged"},
        {with(kCountAt, 0x7FFFFFFF), "an element count runs past the end"},
        {with(kCountAt, 0xFFFFFFFF), "an element count runs past the end"},
        {with(kCountAt + 4, 0x7FFFFFF0), "a length block runs past the end"},
        {with(kTypeAt, 54), "an effect type outside the catalogue"},
        {with(kTypeAt, 0x80000000), "an effect type outside the catalogue"},
    };
    int index = 0;
    for (const Case& c : cases) {
        // Each case gets its own file name so the cache cannot answer with an object loaded for an
        // earlier case.
        const std::string name = "bad" + std::to_string(index++) + ".zqfxb";
        mMemory->mLines.mLines.clear();
        mMemory->AddFile(name, c.mBytes);
        Handle<ZqEffectBinary> handle(name.c_str());
        EXPECT_EQ(handle.ObjectPointer(), nullptr) << name;
        EXPECT_TRUE(Saw(c.mpLine)) << name;
    }
    // Random damage may happen to leave a loadable file; the only requirement is that a failed
    // load prints at least one line.
    for (const std::string& bytes : zqtest::Mutations(text, 24, 24, 21)) {
        const std::string name = "mutated" + std::to_string(index++) + ".zqfxb";
        mMemory->mLines.mLines.clear();
        mMemory->AddFile(name, bytes);
        Handle<ZqEffectBinary> handle(name.c_str());
        if (!handle.ObjectPointer()) {
            EXPECT_FALSE(mMemory->mLines.mLines.empty()) << name;
        }
    }
}

}  // namespace

namespace {

// The described classes of the effects against tests/data/meta/type_names_effects.txt (names
// written by hand in tools/fixtures/type_name_model.py, hashed there on their own); a binary is found
// by its extension, and blocks by their class hash.
TEST(EffectDescriptions, MatchTheirGoldenRows)
{
    std::map<std::string, uint64_t> golden;
    FILE* file = std::fopen(ZQ_TEST_DATA_DIR "/meta/type_names_effects.txt", "r");
    ASSERT_NE(file, nullptr);
    char line[512];
    // Lines that start with '#' are skipped, as are lines without a name followed by a 0x-prefixed
    // hex number. %255s keeps the name within its 256-byte buffer.
    while (std::fgets(line, sizeof line, file)) {
        char name[256];
        unsigned long long hash = 0;
        if (line[0] != '#' && std::sscanf(line, "%255s 0x%llx", name, &hash) == 2)
            golden[name] = hash;
    }
    std::fclose(file);
    typedef ZqEffectBinaryDataCg Cg;
    const std::map<std::string, MetaClassDescription*> described = {
        {"ZqVertexDeclaration", MetaClassDescription_Typed<ZqVertexDeclaration>::GetMetaClassDescription()},
        {"ZqEffectBinaryData", MetaClassDescription_Typed<ZqEffectBinaryData>::GetMetaClassDescription()},
        {"ZqEffectBinaryDataCg", MetaClassDescription_Typed<Cg>::GetMetaClassDescription()},
        {"ZqEffectBinaryDataCg::ParameterLocation",
         MetaClassDescription_Typed<Cg::ParameterLocation>::GetMetaClassDescription()},
        {"ZqEffectBinaryDataCg::ConstAssignment",
         MetaClassDescription_Typed<Cg::ConstAssignment>::GetMetaClassDescription()},
        {"ZqEffectBinaryDataCg::Pass", MetaClassDescription_Typed<Cg::Pass>::GetMetaClassDescription()},
        {"ZqEffectBinaryDataCg::Technique", MetaClassDescription_Typed<Cg::Technique>::GetMetaClassDescription()},
        {"DCArray<ZqEffectBinaryDataCg::ParameterLocation>",
         MetaClassDescription_Typed<DCArray<Cg::ParameterLocation>>::GetMetaClassDescription()},
        {"DCArray<ZqEffectBinaryDataCg::ConstAssignment>",
         MetaClassDescription_Typed<DCArray<Cg::ConstAssignment>>::GetMetaClassDescription()},
        {"DCArray<ZqEffectBinaryDataCg::Pass>",
         MetaClassDescription_Typed<DCArray<Cg::Pass>>::GetMetaClassDescription()},
        {"DCArray<ZqEffectBinaryDataCg::Technique>",
         MetaClassDescription_Typed<DCArray<Cg::Technique>>::GetMetaClassDescription()},
        {"ZqEffectBinaryDataAsm_GL", MetaClassDescription_Typed<ZqEffectBinaryDataAsm_GL>::GetMetaClassDescription()},
        {"ZqEffectBinaryDataCg_GL", MetaClassDescription_Typed<ZqEffectBinaryDataCg_GL>::GetMetaClassDescription()},
        {"ZqEffectBinary", MetaClassDescription_Typed<ZqEffectBinary>::GetMetaClassDescription()},
    };
    std::map<std::string, uint64_t> hashes;
    // Each description's hash must look up back to that same description, so registered hashes do
    // not collide among these classes.
    for (const auto& [name, description] : described) {
        hashes[name] = description->mNameHash;
        EXPECT_EQ(MetaClassDescription::FindMetaClassDescription(description->mNameHash), description) << name;
    }
    // Map equality requires the same names and the same hashes, with no extra or missing rows on
    // either side.
    EXPECT_EQ(hashes, golden);
    EXPECT_EQ(MetaClassDescription::FindMetaClassDescriptionByExtention("zqfxb"),
              MetaClassDescription_Typed<ZqEffectBinary>::GetMetaClassDescription());
    // The assembly block's class counts as derived from the base block class.
    EXPECT_TRUE(MetaClassDescription_Typed<ZqEffectBinaryDataAsm_GL>::GetMetaClassDescription()->IsDerivedFrom(
        MetaClassDescription_Typed<ZqEffectBinaryData>::GetMetaClassDescription()));
}

// A binary with video memory reports it and 84 heap bytes to its record (both in whole
// kilobytes); one without reports nothing. Either way the record becomes its own.
TEST(EffectDescriptions, AddingToTheCacheReportsVideoMemory)
{
    // One pass without video memory and one with 5000 bytes.
    for (uint32_t vram : {0u, 5000u}) {
        ZqEffectBinary binary(eEffectText, 0, 0);
        binary.SetEstimatedVramUsage(vram);
        Handle<ZqEffectBinary> handle(&binary, "vram.zqfxb", true);
        HandleObjectInfo* record = handle.GetHandleObjectInfo();
        ASSERT_NE(record, nullptr);
        EXPECT_EQ(eMetaOp_Succeed, ZqEffectBinary::MetaOperation_AddToCache(&binary, nullptr, nullptr, record));
        EXPECT_EQ(binary.mpSelf.Get(), record);
        // Sizes are rounded up to whole kilobytes: 84 bytes give 1 and 5000 bytes give 5.
        EXPECT_EQ(record->mHeapUsageKB, vram ? 1 : 0);
        EXPECT_EQ(record->mVramUsageKB, vram ? 5 : 0);
        // Once added, variance 0 resolves to the binary's own record.
        EXPECT_EQ(binary.GetVariance(0).GetHandleObjectInfo(), record);
        // The stack binary is destroyed at the end of each pass, so the record is detached from it
        // first.
        record->SetHandleObjectPointer(nullptr);
    }
}

}  // namespace
