// Path searches on open grids, the engine's FindPath against Boost.Graph's A* over the triangles'
// adjacency graph. Grids of 30, 59 and 92 cells a side (1,800, 6,962 and 16,928 triangles), each
// cell two triangles: perfect (every cost plus estimate ties with many others) or jittered (the
// vertices moved a little across the floor). Each iteration runs the same eight trips: corner to
// corner, side to side, and four between fixed inner points.
//
// The anchor finds the corridor only: triangles as the graph's vertices, gates as its edges
// weighted by the distance between the triangles' centres, the straight distance to the goal's
// triangle's centre as the estimate, the start and goal triangles given. The engine places both
// points, searches the gates with a walking radius, and builds the path's pieces.

#include "support/BenchCheckRun.h"
#include "walking/WalkPath.h"

#include <benchmark/benchmark.h>
#include <boost/graph/adjacency_list.hpp>
#include <boost/graph/astar_search.hpp>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <utility>
#include <vector>

namespace BenchPathSearch {
namespace {

// An n x n grid, perfect or jittered; each cell's quad (a, b, c, d) as the triangles (a, b, c)
// and (d, c, b).
std::unique_ptr<WalkBoxes> Grid(int n, bool jittered)
{
    auto boxes = std::make_unique<WalkBoxes>();
    unsigned seed = 4242u;
    auto jitter = [&seed] {
        seed = seed * 1103515245u + 12345u;
        return float(int((seed >> 8) & 0xFFFF) - 0x8000) / float(0x8000);
    };
    for (int x = 0; x <= n; ++x)
        for (int z = 0; z <= n; ++z) {
            WalkBoxes::Vert* v = boxes->mVerts.Push_Back();
            const bool edge = x == 0 || z == 0 || x == n || z == n;
            const float jx = jittered && !edge ? 0.2f * jitter() : 0.0f;
            const float jz = jittered && !edge ? 0.2f * jitter() : 0.0f;
            v->mPos = Vector3(float(x) + jx, 0.0f, float(z) + jz);
        }
    auto at = [n](int x, int z) { return x * (n + 1) + z; };
    for (int x = 0; x < n; ++x)
        for (int z = 0; z < n; ++z) {
            const int a = at(x, z), b = at(x, z + 1), c = at(x + 1, z), d = at(x + 1, z + 1);
            const int tris[2][3] = {{a, b, c}, {d, c, b}};
            for (const auto& tri : tris) {
                WalkBoxes::Tri* t = boxes->mTris.Push_Back();
                for (int k = 0; k < 3; ++k)
                    t->mVerts[k] = tri[k];
            }
        }
    boxes->UpdateAll();
    return boxes;
}

struct Trip {
    Vector3 mStart, mGoal;
};

std::vector<Trip> Trips(int n)
{
    const float far = float(n) - 0.45f, near = 0.45f, mid = float(n) * 0.5f + 0.3f;
    const float q1 = float(n) * 0.25f + 0.1f, q3 = float(n) * 0.75f - 0.2f;
    return {{Vector3(near, 0, near), Vector3(far, 0, far)}, {Vector3(far, 0, near), Vector3(near, 0, far)},
            {Vector3(near, 0, mid), Vector3(far, 0, mid)},  {Vector3(mid, 0, near), Vector3(mid, 0, far)},
            {Vector3(q1, 0, q1), Vector3(q3, 0, q3)},       {Vector3(q3, 0, q1), Vector3(q1, 0, q3)},
            {Vector3(q1, 0, mid), Vector3(q3, 0, q1)},      {Vector3(mid, 0, q3), Vector3(q1, 0, q1)}};
}

// A grid and its trips, made once per program.
struct World {
    std::unique_ptr<WalkBoxes> mpBoxes;
    std::vector<Trip> mTrips;
};

World& TheWorld(int n, bool jittered)
{
    static std::map<std::pair<int, bool>, World> sWorlds;
    World& world = sWorlds[{n, jittered}];
    if (!world.mpBoxes) {
        world.mpBoxes = Grid(n, jittered);
        world.mTrips = Trips(n);
    }
    return world;
}

// --- the anchor ----------------------------------------------------------------------------------

typedef boost::adjacency_list<boost::vecS, boost::vecS, boost::undirectedS, boost::no_property,
                              boost::property<boost::edge_weight_t, float>>
    Graph;
typedef boost::graph_traits<Graph>::vertex_descriptor Vertex;

struct Found {};

class StopAtGoal : public boost::default_astar_visitor {
public:
    explicit StopAtGoal(Vertex goal) : mGoal(goal) {}
    void examine_vertex(Vertex v, const Graph&) const
    {
        if (v == mGoal)
            throw Found();
    }

private:
    Vertex mGoal;
};

class Distance : public boost::astar_heuristic<Graph, float> {
public:
    Distance(const std::vector<Vector3>& centres, Vertex goal) : mpCentres(&centres), mGoal(goal) {}
    float operator()(Vertex v) const { return ((*mpCentres)[v] - (*mpCentres)[mGoal]).Length(); }

private:
    const std::vector<Vector3>* mpCentres;
    Vertex mGoal;
};

struct Corridors {
    explicit Corridors(const WalkBoxes& boxes) : mGraph(size_t(boxes.mTris.mSize))
    {
        for (const WalkBoxes::Tri& tri : boxes.mTris) {
            Vector3 centre;
            for (int v : tri.mVerts)
                centre = centre + boxes.mVerts[v].mPos;
            mCentres.push_back(centre * (1.0f / 3.0f));
        }
        for (int t = 0; t < boxes.mTris.mSize; ++t)
            for (const WalkBoxes::Edge& edge : boxes.mTris[t].mEdgeInfo)
                if ((edge.mEdgeFlags & WalkBoxes::eEdgeGate) && edge.mEdgeDest > t)
                    boost::add_edge(Vertex(t), Vertex(edge.mEdgeDest),
                                    (mCentres[size_t(t)] - mCentres[size_t(edge.mEdgeDest)]).Length(), mGraph);
        mPredecessors.resize(size_t(boxes.mTris.mSize));
        mDistances.resize(size_t(boxes.mTris.mSize));
    }

    // The triangles from start to goal, in `corridor`; false when the goal is not reached.
    bool Find(int start, int goal, std::vector<int>& corridor)
    {
        corridor.clear();
        try {
            boost::astar_search(mGraph, Vertex(start), Distance(mCentres, Vertex(goal)),
                                boost::predecessor_map(&mPredecessors[0])
                                    .distance_map(&mDistances[0])
                                    .visitor(StopAtGoal(Vertex(goal))));
        } catch (const Found&) {
            for (Vertex v = Vertex(goal);; v = mPredecessors[v]) {
                corridor.push_back(int(v));
                if (v == Vertex(start) || mPredecessors[v] == v)
                    break;
            }
            return corridor.back() == start;
        }
        return false;
    }

    Graph mGraph;
    std::vector<Vector3> mCentres;
    std::vector<Vertex> mPredecessors;
    std::vector<float> mDistances;
};

// Grids of 30, 59 and 92 cells a side, perfect (0) or jittered (1); the check run takes a small
// grid.
void Grids(benchmark::internal::Benchmark* b)
{
    b->ArgNames({"cells", "jittered"});
    for (int n : {30, 59, 92}) {
        if (kBenchCheckRun && n != 30)
            continue;
        b->Args({kBenchCheckRun ? 8 : n, 0})->Args({kBenchCheckRun ? 8 : n, 1});
    }
    b->Unit(benchmark::kMicrosecond);
}

void BM_FindPath_Engine(benchmark::State& state)
{
    World& world = TheWorld(int(state.range(0)), state.range(1) != 0);
    WalkPath path;
    size_t pieces = 0;
    for (auto _ : state) {
        pieces = 0;
        for (const Trip& trip : world.mTrips) {
            if (!world.mpBoxes->FindPath(trip.mStart, trip.mGoal, 0.3f, path, true)) {
                state.SkipWithError("a trip found no path");
                return;
            }
            pieces += size_t(path.mSegments.size());
        }
    }
    state.counters["triangles"] = world.mpBoxes->mTris.mSize;
    state.counters["pieces"] = double(pieces);
}
BENCHMARK(BM_FindPath_Engine)->Apply(Grids);

void BM_FindPath_BoostAStar(benchmark::State& state)
{
    World& world = TheWorld(int(state.range(0)), state.range(1) != 0);
    Corridors corridors(*world.mpBoxes);
    std::vector<std::pair<int, int>> ends;
    for (const Trip& trip : world.mTrips)
        ends.emplace_back(world.mpBoxes->GetTriangleContainingPoint(trip.mStart),
                          world.mpBoxes->GetTriangleContainingPoint(trip.mGoal));
    std::vector<int> corridor;
    size_t triangles = 0;
    for (auto _ : state) {
        triangles = 0;
        for (const auto& [start, goal] : ends) {
            if (!corridors.Find(start, goal, corridor)) {
                state.SkipWithError("a trip found no corridor");
                return;
            }
            triangles += corridor.size();
        }
    }
    state.counters["triangles"] = world.mpBoxes->mTris.mSize;
    state.counters["corridor"] = double(triangles);
}
BENCHMARK(BM_FindPath_BoostAStar)->Apply(Grids);

}  // namespace
}  // namespace BenchPathSearch
