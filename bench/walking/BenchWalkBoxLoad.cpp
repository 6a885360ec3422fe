// Walk-box files loaded as a game loads them (an object stream read into a WalkBoxes, which then
// rebuilds its neighbours, directions and corner offsets), against a plain reader that takes the
// same bytes into arrays and derives nothing. Meshes are jittered grids, two triangles a cell: a
// floor, its vertices moved a little across it, so that edge and corner directions fill the
// direction table with thousands of entries as on an authored floor (30, 59 and 92 cells a side
// give 1,800, 6,962 and 16,928 triangles; the time per triangle should stay flat from the smallest
// to the largest), and rough ground, moved up and down too, where nearly every direction is new.

#include "support/BenchCheckRun.h"
#include "support/BenchMemoryDirectory.h"
#include "walking/WalkBoxes.h"

#include "meta/description/MetaClassDescription_Typed.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace BenchWalkBoxLoad {
namespace {

MetaClassDescription* BoxesDesc() { return MetaClassDescription_Typed<WalkBoxes>::GetMetaClassDescription(); }

// An n x n jittered grid, flat or rough; each cell's quad (a, b, c, d) as the triangles (a, b, c)
// and (d, c, b).
void JitteredGrid(WalkBoxes& boxes, int n, bool rough)
{
    unsigned seed = 777u;
    auto jitter = [&seed] {
        seed = seed * 1103515245u + 12345u;
        return float(int((seed >> 8) & 0xFFFF) - 0x8000) / float(0x8000);
    };
    for (int x = 0; x <= n; ++x)
        for (int z = 0; z <= n; ++z) {
            WalkBoxes::Vert* v = boxes.mVerts.Push_Back();
            const float jx = 0.2f * jitter(), jy = rough ? 0.3f * jitter() : 0.0f, jz = 0.2f * jitter();
            v->mPos = Vector3(float(x) + jx, jy, float(z) + jz);
        }
    auto at = [n](int x, int z) { return x * (n + 1) + z; };
    for (int x = 0; x < n; ++x)
        for (int z = 0; z < n; ++z) {
            const int a = at(x, z), b = at(x, z + 1), c = at(x + 1, z), d = at(x + 1, z + 1);
            const int tris[2][3] = {{a, b, c}, {d, c, b}};
            for (const auto& tri : tris) {
                WalkBoxes::Tri* t = boxes.mTris.Push_Back();
                for (int k = 0; k < 3; ++k)
                    t->mVerts[k] = tri[k];
            }
        }
    boxes.UpdateAll();
}

// The engine pieces a stream needs, and the plain twin of each grid's file ("ERTM" and the same
// version table and body), made once per program.
struct World {
    World()
    {
        ConsoleBase::pgCon = &mConsole;
        FileSysBase::pgFileSys = &mFileSys;
        mpDirectory = new BenchMemoryDirectory();
        mFileSys.AddDirectory(mpDirectory, true);
        mFileSys.SetHomeDirectory(FileSysBase::kHomeGameData, mpDirectory);
        mFileSys.GoHome(FileSysBase::kHomeGameData);
        Meta::Initialize();
    }

    static String Name(int n, bool rough) { return String(rough ? "rough" : "floor") + String(n) + String(".wbox"); }

    const std::string& File(int n, bool rough)
    {
        const String name = Name(n, rough);
        auto found = mpDirectory->mFiles.find(name);
        if (found != mpDirectory->mFiles.end())
            return found->second;
        WalkBoxes boxes;
        JitteredGrid(boxes, n, rough);
        MetaStream out;
        out.Open(String("bench/scrambled_") + name, eMetaStream_Write, 0);
        PerformMetaOperation(&boxes, BoxesDesc(), nullptr, eMetaOpSerialize, Meta::MetaOperation_Serialize, &out);
        out.Close();
        MetaStream in;
        in.Open(String("scrambled_") + name, eMetaStream_Read, 0);
        in.Seek(4, 0);
        std::string body(mpDirectory->mFiles[String("scrambled_") + name].size() - 4, '\0');
        in.ReadData(body.data(), int(body.size()));
        in.Close();
        return mpDirectory->mFiles[name] = "ERTM" + body;
    }

    ConsoleBase mConsole;
    FileSysBase mFileSys;
    BenchMemoryDirectory* mpDirectory = nullptr;
};

World& TheWorld()
{
    static World* spWorld = new World();
    return *spWorld;
}

// --- the plain reader ----------------------------------------------------------------------------

struct PlainEdge {
    int mV1, mV2, mDest, mDestEdge, mDir;
    float mMaxRadius;
};
struct PlainTri {
    int mFlags, mNormal, mQuadBuddy;
    float mMaxRadius;
    int mVerts[3];
    PlainEdge mEdges[3];
    int mVertOffsets[3];
    float mVertScales[3];
};
struct PlainVert {
    int mFlags;
    float mPos[3];
};
struct PlainBoxes {
    std::string mName;
    std::vector<PlainTri> mTris;
    std::vector<PlainVert> mVerts;
    std::vector<float> mNormals;  // three a direction
    std::vector<int> mQuads;      // four a quad
};

class PlainReader {
public:
    explicit PlainReader(const std::string& bytes) : mpAt(bytes.data()), mpEnd(bytes.data() + bytes.size()) {}

    bool Read(PlainBoxes& out)
    {
        if (!Take(4) || std::memcmp(mpAt - 4, "ERTM", 4) != 0)
            return false;
        const int classes = Int();
        if (classes < 0 || !Take(size_t(classes) * 12))
            return false;
        const int nameBlock = Int();
        const int nameLength = Int();
        if (nameBlock != nameLength + 8 || nameLength < 0 || !Take(size_t(nameLength)))
            return false;
        out.mName.assign(mpAt - nameLength, size_t(nameLength));

        Int();  // the triangles' block
        const int tris = Int();
        if (tris < 0 || size_t(tris) > Left() / 4)
            return false;
        out.mTris.resize(size_t(tris));
        for (PlainTri& t : out.mTris) {
            t.mFlags = Int();
            t.mNormal = Int();
            t.mQuadBuddy = Int();
            t.mMaxRadius = Float();
            Int();
            for (int& v : t.mVerts)
                v = Int();
            Int();
            for (PlainEdge& e : t.mEdges) {
                e.mV1 = Int();
                e.mV2 = Int();
                e.mDest = Int();
                e.mDestEdge = Int();
                e.mDir = Int();
                e.mMaxRadius = Float();
            }
            Int();
            for (int& v : t.mVertOffsets)
                v = Int();
            Int();
            for (float& s : t.mVertScales)
                s = Float();
        }
        Int();
        const int verts = Int();
        if (verts < 0 || size_t(verts) > Left() / 4)
            return false;
        out.mVerts.resize(size_t(verts));
        for (PlainVert& v : out.mVerts) {
            v.mFlags = Int();
            for (float& c : v.mPos)
                c = Float();
        }
        Int();
        const int normals = Int();
        if (normals < 0 || size_t(normals) > Left() / 4)
            return false;
        out.mNormals.resize(size_t(normals) * 3);
        for (float& c : out.mNormals)
            c = Float();
        Int();
        const int quads = Int();
        if (quads < 0 || size_t(quads) > Left() / 4)
            return false;
        out.mQuads.resize(size_t(quads) * 4);
        for (int q = 0; q < quads; ++q) {
            Int();
            for (int k = 0; k < 4; ++k)
                out.mQuads[size_t(q) * 4 + size_t(k)] = Int();
        }
        if (mbShort)
            return false;
        // Every index inside what the file holds, as the engine checks.
        for (const PlainTri& t : out.mTris)
            for (int v : t.mVerts)
                if (v < 0 || v >= verts)
                    return false;
        for (int v : out.mQuads)
            if (v < 0 || v >= verts)
                return false;
        return true;
    }

private:
    size_t Left() const { return size_t(mpEnd - mpAt); }
    bool Take(size_t bytes)
    {
        if (Left() < bytes) {
            mbShort = true;
            return false;
        }
        mpAt += bytes;
        return true;
    }
    int Int()
    {
        int v = 0;
        if (Take(4))
            std::memcpy(&v, mpAt - 4, 4);
        return v;
    }
    float Float()
    {
        float v = 0.0f;
        if (Take(4))
            std::memcpy(&v, mpAt - 4, 4);
        return v;
    }

    const char* mpAt;
    const char* mpEnd;
    bool mbShort = false;
};

// Floors of 30, 59 and 92 cells a side, rough ground of 92 (the check run takes small grids).
void Grids(benchmark::internal::Benchmark* b)
{
    b->ArgNames({"cells", "rough"});
    if (kBenchCheckRun) {
        b->Args({6, 0})->Args({6, 1});
    } else {
        b->Args({30, 0})->Args({59, 0})->Args({92, 0})->Args({92, 1});
    }
    b->Unit(benchmark::kMillisecond);
}

void BM_WalkBoxLoad_Engine(benchmark::State& state)
{
    World& world = TheWorld();
    const int n = int(state.range(0));
    const bool rough = state.range(1) != 0;
    world.File(n, rough);
    const String name = World::Name(n, rough);
    int triangles = 0;
    for (auto _ : state) {
        WalkBoxes boxes;
        MetaStream in;
        in.Open(name, eMetaStream_Read, 0);
        const MetaOpResult result =
            PerformMetaOperation(&boxes, BoxesDesc(), nullptr, eMetaOpSerialize, Meta::MetaOperation_Serialize, &in);
        in.Close();
        if (result != eMetaOp_Succeed) {
            state.SkipWithError("the walk boxes were not read");
            return;
        }
        triangles = boxes.mTris.mSize;
        benchmark::DoNotOptimize(boxes.mTris.mpStorage);
    }
    state.counters["triangles"] = triangles;
}
BENCHMARK(BM_WalkBoxLoad_Engine)->Apply(Grids);

void BM_WalkBoxLoad_PlainReader(benchmark::State& state)
{
    World& world = TheWorld();
    const std::string& bytes = world.File(int(state.range(0)), state.range(1) != 0);
    int triangles = 0;
    for (auto _ : state) {
        PlainBoxes boxes;
        PlainReader reader(bytes);
        if (!reader.Read(boxes)) {
            state.SkipWithError("the plain reader refused the file");
            return;
        }
        triangles = int(boxes.mTris.size());
        benchmark::DoNotOptimize(boxes.mTris.data());
    }
    state.counters["triangles"] = triangles;
}
BENCHMARK(BM_WalkBoxLoad_PlainReader)->Apply(Grids);

}  // namespace
}  // namespace BenchWalkBoxLoad
