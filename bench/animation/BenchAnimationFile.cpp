// Animation files: one of 300 keyframe tracks (150 of positions, 150 of rotations, 24 keys each)
// read as version 4 (the values built one after another in one block) against the same tracks as
// version 3 (each value made on the heap by itself). Both files are plain streams in memory,
// written here through the engine's own stream (the tracks by their own writer) and read whole,
// the animation destroyed after each read.

#include "animated_values/KeyframedValue.h"
#include "animation/Animation.h"
#include "core/CoreValueTypesMeta.h"
#include "meta/ops/MetaOperationDefaults.h"
#include "meta/stream/MetaStream.h"
#include "support/BenchMemoryDirectory.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace {

// 150 tracks of each of the two classes gives 300 tracks per file.
const int kTracksPerClass = 150;
const int kKeys = 24;

template <class T>
MetaClassDescription* Desc()
{
    return MetaClassDescription_Typed<T>::GetMetaClassDescription();
}

struct BenchWorld {
    BenchWorld()
    {
        // The console and file system globals point at these members. The memory directory is made
        // the home directory for game data, so stream names resolve to its in-memory files.
        ConsoleBase::pgCon = &mConsole;
        FileSysBase::pgFileSys = &mFileSys;
        mpDirectory = new BenchMemoryDirectory();
        mFileSys.AddDirectory(mpDirectory, true);
        mFileSys.SetHomeDirectory(FileSysBase::kHomeGameData, mpDirectory);
        mFileSys.GoHome(FileSysBase::kHomeGameData);
        Meta::Initialize();

        for (int i = 0; i < kTracksPerClass; ++i) {
            KeyframedValue<Vector3>& position = mPositions.emplace_back();
            KeyframedValue<Quaternion>& rotation = mRotations.emplace_back();
            position.mName = Symbol(("bone" + std::to_string(i) + " position").c_str());
            rotation.mName = Symbol(("bone" + std::to_string(i) + " rotation").c_str());
            rotation.mFlags = 3 << 24;
            for (int k = 0; k < kKeys; ++k) {
                KeyframedValueSample<Vector3>* p = position.mSamples.Push_Back();
                // Keys are 1/30 s apart, so the 24 keys end at 23/30 s, which is the length given
                // to the animation in Write.
                p->mTime = float(k) / 30.0f;
                p->mTangentMode = eTangentSmooth;
                p->mValue = Vector3(float(i), float(k), float(i + k) * 0.5f);
                KeyframedValueSample<Quaternion>* q = rotation.mSamples.Push_Back();
                q->mTime = float(k) / 30.0f;
                q->mTangentMode = eTangentSmooth;
                // 0.6 squared plus 0.8 squared is 1, so every rotation key is a unit quaternion.
                q->mValue = Quaternion(0.0f, 0.6f, 0.0f, 0.8f);
            }
        }
        // Both files are built from the same tracks, so only the version and its layout differ.
        Write(4, "v4.anm");
        Write(3, "v3.anm");
    }

    // The container by hand around the tracks' own writer; then its plain twin.
    void Write(int version, const char* name)
    {
        Animation animation;
        animation.mVersion = version;
        animation.mName = Symbol("bench");
        animation.mLength = float(kKeys - 1) / 30.0f;
        {
            MetaStream out;
            out.Open(String("bench/scrambled_") + name, eMetaStream_Write, 0);
            // The animation's header is written through the meta system first; the values section
            // that follows is written by hand inside one block.
            Meta::MetaOperation_Serialize(&animation, Desc<Animation>(), nullptr, &out);
            out.BeginBlock();
            int count = 2 * kTracksPerClass;
            out.serialize_int(count);
            int classes = 2;
            // Version 4 writes a key byte count of 0 and the class count, then each class's name
            // hash with a 16-bit track count and argument, all before any track. Version 3 writes
            // only the class count here; group writes each class's hash and count just before that
            // class's tracks.
            if (version >= 4) {
                int keyBytes = 0;
                out.serialize_int(keyBytes);
                out.serialize_int(classes);
                for (MetaClassDescription* cls :
                     {Desc<KeyframedValue<Vector3>>(), Desc<KeyframedValue<Quaternion>>()}) {
                    Symbol hash;
                    hash.SetCRC(cls->mNameHash);
                    PerformMetaSerialize(&out, &hash);
                    uint16_t n = kTracksPerClass, argument = 0;
                    out.serialize_uint16(n);
                    out.serialize_uint16(argument);
                }
            } else {
                out.serialize_int(classes);
            }
            // The generic auto& lets one lambda take both the position and the rotation vectors.
            auto group = [&](MetaClassDescription* cls, auto& tracks) {
                if (version < 4) {
                    Symbol hash;
                    hash.SetCRC(cls->mNameHash);
                    PerformMetaSerialize(&out, &hash);
                    int n = kTracksPerClass;
                    out.serialize_int(n);
                }
                for (auto& track : tracks)
                    PerformMetaOperation(&track, cls, nullptr, eMetaOpSerialize, Meta::MetaOperation_Serialize, &out);
            };
            group(Desc<KeyframedValue<Vector3>>(), mPositions);
            group(Desc<KeyframedValue<Quaternion>>(), mRotations);
            // Flags follow all the track bodies, positions first and then rotations, the same
            // order as the tracks themselves.
            for (const auto& track : mPositions) {
                int32_t flags = track.mFlags;
                out.serialize_int32(flags);
            }
            for (const auto& track : mRotations) {
                int32_t flags = track.mFlags;
                out.serialize_int32(flags);
            }
            // A zero packed-name count, then each track's name in track order.
            uint16_t packedNames = 0;
            out.serialize_uint16(packedNames);
            for (auto& track : mPositions)
                PerformMetaSerialize(&out, &track.mName);
            for (auto& track : mRotations)
                PerformMetaSerialize(&out, &track.mName);
            // EndBlock closes the block opened before the track count. The inner scope destroys
            // the writing stream before the file is read back.
            out.EndBlock();
            out.Close();
        }
        MetaStream in;
        in.Open(String("scrambled_") + name, eMetaStream_Read, 0);
        // The stream's own first four bytes are skipped. The rest is stored under the plain name
        // behind the fixed four-byte tag, so body is the file size minus 4.
        in.Seek(4, 0);
        std::string body(mpDirectory->mFiles[String("scrambled_") + name].size() - 4, '\0');
        in.ReadData(body.data(), int(body.size()));
        mpDirectory->mFiles[name] = "ERTM" + body;
    }

    bool Read(const char* name)
    {
        // A fresh Animation is built on each call and destroyed on return, so every read also
        // times its teardown.
        Animation animation;
        MetaStream in;
        in.Open(name, eMetaStream_Read, 0);
        const bool ok = PerformMetaOperation(&animation, Desc<Animation>(), nullptr, eMetaOpSerialize,
                                             Meta::MetaOperation_Serialize, &in) == eMetaOp_Succeed;
        in.Close();
        // A read counts only if serialization succeeded and all 300 values came back.
        return ok && animation.mValues.mSize == 2 * kTracksPerClass;
    }

    ConsoleBase mConsole;
    FileSysBase mFileSys;
    BenchMemoryDirectory* mpDirectory = nullptr;
    std::vector<KeyframedValue<Vector3>> mPositions;
    std::vector<KeyframedValue<Quaternion>> mRotations;
};

BenchWorld& World()
{
    // Allocated with new and never deleted, like the skeleton in the mixer benchmarks.
    static BenchWorld* spWorld = new BenchWorld();
    return *spWorld;
}

void ReadFile(benchmark::State& state, const char* name)
{
    BenchWorld& w = World();
    // The first read, outside the timed loop, checks the file once; if it fails, the benchmark is
    // skipped rather than timing failures.
    if (!w.Read(name)) {
        state.SkipWithError("the file does not read");
        return;
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(w.Read(name));
    state.SetItemsProcessed(state.iterations() * 2 * kTracksPerClass);
    // The bytes per iteration are the size of the whole stored file, tag included.
    state.SetBytesProcessed(state.iterations() * int64_t(w.mpDirectory->mFiles[name].size()));
}

}  // namespace

static void BM_ReadVersion4(benchmark::State& state) { ReadFile(state, "v4.anm"); }
BENCHMARK(BM_ReadVersion4);

static void BM_ReadVersion3(benchmark::State& state) { ReadFile(state, "v3.anm"); }
BENCHMARK(BM_ReadVersion3);
