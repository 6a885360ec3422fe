// Animation files made by tools/fixtures/make_anm_fixtures.py (tests/data/anm/, written from the
// documented layout on the stream and archive generators, sharing no code with the engine): every
// container version, names packed with an archive's symbol table and plain, the values at chosen
// times against tools/fixtures/key_track_model.py; the value block and key buffer; damaged files;
// the writer's bytes against the generator's, and what it refuses to write.

#include "animated_values/AnimationMixer.h"
#include "animated_values/ComputedValue.h"
#include "animated_values/KeyframedValue.h"
#include "animated_values/SingleValue.h"
#include "animation/Animation.h"
#include "core/memory/MacHeap.h"
#include "meta/ops/MetaOperationDefaults.h"
#include "meta/stream/MetaStream.h"
#include "render_resources/ZqVertexBufferSample.h"
#include "resources/archive/WkArchive.h"
#include "support/CacheServiceScopes.h"
#include "support/MemoryCacheScope.h"
#include "support/Mutations.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::string Hex(float f)
{
    uint32_t u;
    memcpy(&u, &f, 4);
    char text[16];
    snprintf(text, sizeof text, "%08X", u);
    return text;
}

std::vector<std::string> Tokens(float v) { return {Hex(v)}; }
std::vector<std::string> Tokens(int v) { return {std::to_string(v)}; }
std::vector<std::string> Tokens(bool v) { return {v ? "1" : "0"}; }
std::vector<std::string> Tokens(const Vector3& v) { return {Hex(v.x), Hex(v.y), Hex(v.z)}; }
std::vector<std::string> Tokens(const Color& c) { return {Hex(c.r), Hex(c.g), Hex(c.b), Hex(c.a)}; }
std::vector<std::string> Tokens(const Quaternion& q) { return {Hex(q.x), Hex(q.y), Hex(q.z), Hex(q.w)}; }
template <class D>
std::vector<std::string> Tokens(ZqVertexBufferSample<D, ZqHeapAllocator>& sample)
{
    std::vector<std::string> out;
    const float* v = sample.GetNumVerts() > 0 ? sample.GetData() : nullptr;
    for (int i = 0; i < sample.GetNumVerts() * 3; ++i)
        out.push_back(Hex(v[i]));
    return out;
}
std::vector<std::string> Tokens(const Transform& t)
{
    std::vector<std::string> out = Tokens(t.mRot);
    for (const std::string& s : Tokens(t.mTrans))
        out.push_back(s);
    return out;
}

template <class T>
bool TryTokens(AnimationValueInterfaceBase* value, float time, std::vector<std::string>& out)
{
    if (value->GetValueClassDescription() != MetaClassDescription_Typed<T>::GetMetaClassDescription())
        return false;
    ComputedValue<T> computed;
    value->ComputeValue(&computed, time, 1.0f);
    out = Tokens(computed.mValue);
    return true;
}

// The value's evaluation at a time, in the generator's words.
std::vector<std::string> Evaluate(AnimationValueInterfaceBase* value, float time)
{
    std::vector<std::string> out;
    TryTokens<float>(value, time, out) || TryTokens<int>(value, time, out) || TryTokens<bool>(value, time, out) ||
        TryTokens<Vector3>(value, time, out) || TryTokens<Color>(value, time, out) ||
        TryTokens<Quaternion>(value, time, out) || TryTokens<Transform>(value, time, out) ||
        TryTokens<ZqVertexBufferSample<ZqPositionSampleData, ZqHeapAllocator>>(value, time, out) ||
        TryTokens<ZqVertexBufferSample<ZqNormalSampleData, ZqHeapAllocator>>(value, time, out);
    return out;
}

float FloatOf(const std::string& word)
{
    const uint32_t u = uint32_t(strtoul(word.c_str(), nullptr, 16));
    float f;
    memcpy(&f, &u, 4);
    return f;
}

class AnimationFile : public ::testing::Test {
protected:
    void SetUp() override { mMemory.emplace(); }
    void TearDown() override
    {
        // The archives opened in the folder hold their files open: they go first.
        auto& archives = const_cast<List<FileSys_Directory*>&>(mMemory->mpData->GetSubDirectoryList());
        for (FileSys_Directory* archive : archives)
            delete archive;
        archives.clear();
        WkArchive::Shutdown();
        mMemory.reset();
    }

    std::string Lines() const
    {
        std::string all;
        for (const std::string& l : mMemory->mLines.mLines)
            all += l;
        return all;
    }

    static std::string Fixture(const std::string& name)
    {
        return zqtest::MemoryFileSysScope::ReadFixture("anm/" + name);
    }

    // Reads the named file of the memory file system (or of an archive in it).
    bool ReadNamed(const std::string& path, Animation& animation)
    {
        MetaStream stream;
        mbOpened = stream.Open(path.c_str(), eMetaStream_Read, 0);
        if (!mbOpened)
            return false;
        const MetaOpResult result =
            PerformMetaOperation(&animation, Desc(), nullptr, eMetaOpSerialize, Meta::MetaOperation_Serialize, &stream);
        stream.Close();
        return result == eMetaOp_Succeed && !stream.IsBad();
    }
    bool ReadBytes(const std::string& name, const std::string& bytes, Animation& animation)
    {
        mMemory->AddFile(name, bytes);
        return ReadNamed(name, animation);
    }
    // Puts an archive of the fixtures into the file system, its entries found by name.
    void AddArchive(const std::string& name)
    {
        mMemory->AddFile(name, Fixture(name));
        mMemory->mpData->OpenArchives();
    }

    static MetaClassDescription* Desc() { return MetaClassDescription_Typed<Animation>::GetMetaClassDescription(); }

    // The animation against its fixture's expectations.
    void Check(const std::string& name, const Animation& animation)
    {
        SCOPED_TRACE(name);
        std::istringstream lines(Fixture(name + ".txt"));
        std::string line;
        int checked = 0;
        while (std::getline(lines, line)) {
            std::istringstream in(line);
            std::string kind;
            in >> kind;
            if (kind == "file") {
                int version = 0, count = 0, keyBytes = 0;
                std::string length, animName;
                in >> version >> count >> length >> animName >> keyBytes;
                EXPECT_EQ(animation.mVersion, version);
                ASSERT_EQ(animation.mValues.mSize, count);
                EXPECT_EQ(Hex(animation.mLength), length);
                EXPECT_EQ(animation.mName, Symbol(animName.c_str()));
                EXPECT_EQ(animation.GetKeyBuffer() != nullptr, keyBytes > 0);
                // Version 4 builds its values in one block; older files one by one on the heap.
                int blockBytes = 0;
                for (const Ptr<AnimationValueInterfaceBase>& v : animation.mValues) {
                    EXPECT_EQ(animation.IsInValueBlock(v.Get()), version >= 4);
                    blockBytes += v->GetMetaClassDescription()->mClassSize;
                }
                EXPECT_EQ(animation.GetValueBlockSize(), version >= 4 ? blockBytes : 0);
            } else if (kind == "value") {
                int index = 0;
                std::string cls, valueName, flags;
                in >> index >> cls >> valueName >> flags;
                AnimationValueInterfaceBase* v = animation.mValues[index].Get();
                EXPECT_EQ(std::string(v->GetMetaClassDescription()->GetToolDescriptionName().c_str()), cls);
                EXPECT_EQ(v->mName, valueName == "-" ? Symbol() : Symbol(valueName.c_str())) << cls;
                EXPECT_EQ(uint32_t(v->mFlags), uint32_t(strtoul(flags.c_str(), nullptr, 16))) << cls;
                ++checked;
            } else if (kind == "at") {
                int index = 0;
                std::string time, word;
                in >> index >> time;
                std::vector<std::string> expected;
                while (in >> word)
                    expected.push_back(word);
                AnimationValueInterfaceBase* v = animation.mValues[index].Get();
                EXPECT_EQ(Evaluate(v, FloatOf(time)), expected)
                    << v->GetMetaClassDescription()->GetToolDescriptionName().c_str() << " at " << FloatOf(time);
            }
        }
        EXPECT_EQ(checked, animation.mValues.mSize);
    }

    std::optional<zqtest::MemoryCacheScope> mMemory;
    bool mbOpened = false;  // the last read got past the stream's header
};

// Every container version, the every-class file and the file of counts 3 and 0, plain.
TEST_F(AnimationFile, VersionsReadAsWritten)
{
    mMemory->mLines.mLines.clear();
    for (const char* name : {"v0.anm", "v1.anm", "v2.anm", "v3.anm", "v4.anm", "counts_3_0.anm", "every_class.anm",
                             "packed_tracks.anm", "empty.anm"}) {
        Animation animation;
        ASSERT_TRUE(ReadBytes(name, Fixture(name), animation)) << name;
        Check(name, animation);
    }
    EXPECT_EQ(Lines(), "");
}

// Names coded with the archive's symbol table read the same names as plain ones.
TEST_F(AnimationFile, PackedNamesFromTheArchive)
{
    AddArchive("packed_names.wkarch");
    for (const char* name : {"v4_packed.anm", "v2_packed.anm", "every_class_packed.anm"}) {
        Animation animation;
        ASSERT_TRUE(ReadNamed(name, animation)) << name;
        Check(name, animation);
    }
}

// Counts 3 and 0 make three values, one after another in the block, with no gap.
TEST_F(AnimationFile, ValuesFollowEachOtherInTheBlock)
{
    Animation animation;
    ASSERT_TRUE(ReadBytes("counts_3_0.anm", Fixture("counts_3_0.anm"), animation));
    ASSERT_EQ(animation.mValues.mSize, 3);
    const int size = sizeof(KeyframedValue<float>);
    EXPECT_EQ(animation.GetValueBlockSize(), 3 * size);
    const char* first = reinterpret_cast<const char*>(animation.mValues[0].Get());
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(reinterpret_cast<const char*>(animation.mValues[i].Get()) - first, i * size);
    EXPECT_EQ(animation.mValues[0]->GetMetaClassObjPointer(), animation.GetValueBlock());
    EXPECT_EQ(animation.GetKeyBuffer(), nullptr);
}

// A stored empty name becomes the hash of the file's name, without its folders.
TEST_F(AnimationFile, EmptyNameTakesTheFileName)
{
    Animation animation;
    mMemory->AddFile("walk.anm", Fixture("unnamed.anm"));
    ASSERT_TRUE(ReadNamed("anims/walk.anm", animation));
    EXPECT_EQ(animation.mName, Symbol("walk.anm"));
}

// The blocks of a version-4 file are freed once, by whoever holds them last; values in the block
// are destroyed in place, never freed one by one (the sanitizer would say).
TEST_F(AnimationFile, BlocksFreedOnceAfterClearAndAssignment)
{
    const std::string bytes = Fixture("v4.anm");
    const int64_t before = MacHeap::GetNumAllocatedBytes64();
    {
        Animation animation;
        ASSERT_TRUE(ReadBytes("v4.anm", bytes, animation));
        ASSERT_NE(animation.GetKeyBuffer(), nullptr);
        animation.Clear();
        EXPECT_EQ(animation.mValues.mSize, 0);
        EXPECT_EQ(animation.GetValueBlock(), nullptr);
        EXPECT_EQ(animation.GetKeyBuffer(), nullptr);
        EXPECT_EQ(animation.GetValueBlockSize(), 0);
        EXPECT_EQ(animation.mLength, 0.0f);
        EXPECT_EQ(animation.mName, Symbol("walk"));  // the name stays
    }
    {
        Animation source;
        ASSERT_TRUE(ReadNamed("v4.anm", source));
        source.mFlags = Flags(7);
        const char* block = source.GetValueBlock();
        const char* keys = source.GetKeyBuffer();
        Animation target;
        target.mVersion = 2;
        target = source;
        EXPECT_EQ(target.GetValueBlock(), block);
        EXPECT_EQ(target.GetKeyBuffer(), keys);
        EXPECT_EQ(target.mValues.mSize, 5);
        EXPECT_EQ(target.mName, Symbol("walk"));
        EXPECT_EQ(target.mLength, 2.0f);
        EXPECT_EQ(target.mVersion, 2);  // version, flags and mask stay the target's
        EXPECT_EQ(target.mFlags.mFlags, 0);
        EXPECT_EQ(source.mValues.mSize, 0);
        EXPECT_EQ(source.GetValueBlock(), nullptr);
        EXPECT_EQ(source.GetKeyBuffer(), nullptr);
        Animation copied(target);
        EXPECT_EQ(copied.GetValueBlock(), block);
        EXPECT_EQ(target.GetValueBlock(), nullptr);
        EXPECT_EQ(target.mValues.mSize, 0);
    }
    EXPECT_EQ(MacHeap::GetNumAllocatedBytes64(), before);
}

// An empty animation is written as version 4 and its count alone; reading that back gives an
// empty animation.
TEST_F(AnimationFile, WritesAnEmptyAnimationAsItsCount)
{
    Animation made;
    made.mName = Symbol("new");
    made.mLength = 3.0f;
    {
        MetaStream stream;
        ASSERT_TRUE(stream.Open("new.anm", eMetaStream_Write, 0));
        EXPECT_EQ(
            PerformMetaOperation(&made, Desc(), nullptr, eMetaOpSerialize, Meta::MetaOperation_Serialize, &stream),
            eMetaOp_Succeed);
        EXPECT_TRUE(stream.Close());
    }
    EXPECT_EQ(made.mVersion, 4);
    Animation read;
    ASSERT_TRUE(ReadNamed("new.anm", read));
    EXPECT_EQ(read.mVersion, 4);
    EXPECT_EQ(read.mName, Symbol("new"));
    EXPECT_EQ(read.mLength, 3.0f);
    EXPECT_EQ(read.mValues.mSize, 0);
}

// Keyed tracks and single values are written as the generator lays out a version-4 file of them
// (no key buffer, one class record per run of one class, flags and plain names), whatever
// version they were read from; what was written reads back to the same values.
TEST_F(AnimationFile, WritesKeyedAndSingleValuesAsTheGeneratorDoes)
{
    // every_class.anm's packed tracks are taken out first: they cannot be written.
    for (const char* name : {"v3.anm", "every_class.anm"}) {
        SCOPED_TRACE(name);
        const std::string written = std::string("written_") + name;
        mMemory->AddFile(name, Fixture(name));
        Animation animation;
        ASSERT_TRUE(ReadNamed(name, animation));
        for (int i = animation.mValues.mSize - 1; i >= 0; --i) {
            if (!animation.mValues[i]->CanSerializeOut()) {
                Ptr<AnimationValueInterfaceBase> packed = animation.mValues[i];
                animation.RemoveAnimatedValue(packed);
            }
        }
        {
            MetaStream stream;
            ASSERT_TRUE(stream.Open(written.c_str(), eMetaStream_Write, 0));
            EXPECT_EQ(PerformMetaOperation(&animation, Desc(), nullptr, eMetaOpSerialize, Meta::MetaOperation_Serialize,
                                           &stream),
                      eMetaOp_Succeed);
            EXPECT_TRUE(stream.Close());
        }
        EXPECT_TRUE(std::string(mMemory->mpData->mFiles[String(written.c_str())]) == Fixture(written));
        Animation again;
        ASSERT_TRUE(ReadNamed(written, again));
        Check(written, again);
    }
}

// What cannot be stored whole (a packed track, a mixer) is refused with a line before anything
// is written.
TEST_F(AnimationFile, RefusesToWriteWhatItCannotStore)
{
    mMemory->AddFile("v4.anm", Fixture("v4.anm"));
    Animation packed;
    ASSERT_TRUE(ReadNamed("v4.anm", packed));
    Animation mixed;
    mixed.mName = Symbol("mixed");
    mixed.AddAnimatedValue(CreateAnimationMixer<float>(0));
    for (Animation* animation : {&packed, &mixed}) {
        mMemory->mLines.mLines.clear();
        MetaStream stream;
        ASSERT_TRUE(stream.Open("refused.anm", eMetaStream_Write, 0));
        EXPECT_EQ(
            PerformMetaOperation(animation, Desc(), nullptr, eMetaOpSerialize, Meta::MetaOperation_Serialize, &stream),
            eMetaOp_Fail);
        EXPECT_NE(Lines().find("Won't write the animation"), std::string::npos) << Lines();
    }
}

// Through the object cache: found by its extension, named, handed its record.
TEST_F(AnimationFile, LoadsThroughTheCache)
{
    zqtest::CacheDefaultsScope defaults;
    mMemory->AddFile("v4.anm", Fixture("v4.anm"));
    mMemory->AddFile("bad_counts.anm", Fixture("bad_counts.anm"));
    Handle<Animation> walk("v4.anm");
    Animation* animation = walk.ObjectPointer();
    ASSERT_NE(animation, nullptr);
    EXPECT_EQ(animation->mValues.mSize, 5);
    EXPECT_EQ(animation->GetCacheRecord(), walk.GetHandleObjectInfo());
    float length = 0.0f;
    EXPECT_EQ(PerformMetaOperation(animation, Desc(), nullptr, eMetaOpGetLength, nullptr, &length), eMetaOp_Succeed);
    EXPECT_EQ(length, 2.0f);
    Handle<Animation> bad("bad_counts.anm");
    EXPECT_EQ(bad.ObjectPointer(), nullptr);
}

// Each damaged file is refused: a console line, a failed read, nothing kept, nothing leaked.
TEST_F(AnimationFile, DamagedFilesAreRefused)
{
    struct Case {
        const char* file;
        const char* line;  // part of the console line
    };
    const Case cases[] = {
        {"bad_unknown_class.anm", "no animated value"},
        {"bad_not_a_value.anm", "no animated value"},
        {"bad_unknown_class_v1.anm", "no animated value"},
        {"bad_counts.anm", "do not add up"},
        {"bad_counts_over.anm", "do not add up"},
        {"bad_counts_v2.anm", "do not add up"},
        {"bad_key_buffer.anm", "do not fit in the key buffer"},
        {"bad_key_buffer_none.anm", "do not fit in the key buffer"},
        {"bad_packed_names_no_table.anm", "no symbol table"},
        {"bad_value.anm", ""},  // the value's own reader says what it found
        {"bad_value_v1.anm", ""},
        {"bad_huge_count.anm", ""},
        {"bad_huge_classes.anm", "do not add up"},
        {"bad_huge_key_buffer.anm", "far larger"},
        {"bad_negative_count.anm", "negative value count"},
        {"bad_negative_version.anm", "negative version"},
        {"bad_nan_length.anm", "length is not a finite number"},
        {"bad_infinite_length.anm", "length is not a finite number"},
    };
    for (const Case& c : cases) {
        mMemory->mLines.mLines.clear();
        Animation animation;
        EXPECT_FALSE(ReadBytes(c.file, Fixture(c.file), animation)) << c.file;
        EXPECT_EQ(animation.mValues.mSize, 0) << c.file;
        EXPECT_EQ(animation.GetValueBlock(), nullptr) << c.file;
        EXPECT_EQ(animation.GetKeyBuffer(), nullptr) << c.file;
        EXPECT_FALSE(mMemory->mLines.mLines.empty()) << c.file;
        EXPECT_NE(Lines().find(c.line), std::string::npos) << c.file << ": " << Lines();
    }
    // Names that run short of their codes, in an archive with a symbol table.
    AddArchive("bad_names_short.wkarch");
    mMemory->mLines.mLines.clear();
    Animation animation;
    EXPECT_FALSE(ReadNamed("bad_names_short.anm", animation));
    EXPECT_EQ(animation.mValues.mSize, 0);
    ASSERT_FALSE(mMemory->mLines.mLines.empty());
    EXPECT_NE(mMemory->mLines.mLines[0].find("run short"), std::string::npos) << mMemory->mLines.mLines[0];
}

// Thousands of truncated and bit-flipped copies of the good files: each either reads or is
// refused with a line and nothing kept (the sanitizers watch for the rest).
TEST_F(AnimationFile, MutatedFilesNeverCrash)
{
    int refused = 0;
    uint32_t seed = 45;
    for (const char* name :
         {"v0.anm", "v1.anm", "v2.anm", "v3.anm", "v4.anm", "every_class.anm", "packed_tracks.anm"}) {
        for (const std::string& bytes : zqtest::Mutations(Fixture(name), 300, 700, seed++)) {
            mMemory->mLines.mLines.clear();
            Animation animation;
            if (!ReadBytes("mutated.anm", bytes, animation)) {
                ++refused;
                EXPECT_FALSE(mMemory->mLines.mLines.empty()) << name << " of " << bytes.size() << " bytes";
                EXPECT_EQ(animation.mValues.mSize, 0);
                EXPECT_EQ(animation.GetValueBlock(), nullptr);
            }
        }
    }
    EXPECT_GT(refused, 1800);
}

}  // namespace
