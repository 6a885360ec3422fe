// Walk boxes: path searches across generated grids with obstacles, the search written out again
// with an ordered set for its open set against a binary heap (the engine's), and building a
// 200-quad mesh with one rebuild against a rebuild after every added triangle (as adding
// triangles one by one does).
//
// Walled grids: n x n unit cells, two triangles each, with a wall (cells left out) in every fourth
// column, open at alternate ends, so paths wind. Obstacle grids: about 200, 2,000 and 20,000
// triangles with scattered holes of one to three cells, each set up once per program.

#include "support/BenchCheckRun.h"
#include "walking/WalkPath.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <queue>
#include <set>
#include <utility>
#include <vector>

namespace {

// Cells (x, z) of an n x n grid with the walls left out.
std::vector<std::pair<int, int>> GridCells(int n)
{
    std::vector<std::pair<int, int>> cells;
    for (int x = 0; x < n; ++x)
        for (int z = 0; z < n; ++z) {
            const bool wall = x % 4 == 2 && ((x / 4) % 2 == 0 ? z < n - 1 : z > 0);
            if (!wall)
                cells.emplace_back(x, z);
        }
    return cells;
}

// Cells of an n x n grid with obstacles: a fixed scatter of short walls, each one to three cells
// along x or z, the corners (where searches start and end) kept free.
std::vector<std::pair<int, int>> ObstacleCells(int n)
{
    std::vector<bool> hole(size_t(n) * size_t(n), false);
    unsigned seed = 12345u;
    auto next = [&seed] {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 8) & 0xFFFF;
    };
    const int walls = n * n / 12;
    for (int i = 0; i < walls; ++i) {
        const int x = int(next() % unsigned(n)), z = int(next() % unsigned(n));
        const int length = 1 + int(next() % 3);
        const bool alongX = next() % 2 == 0;
        for (int k = 0; k < length; ++k) {
            const int hx = alongX ? x + k : x, hz = alongX ? z : z + k;
            if (hx < n && hz < n)
                hole[size_t(hx) * size_t(n) + size_t(hz)] = true;
        }
    }
    std::vector<std::pair<int, int>> cells;
    for (int x = 0; x < n; ++x)
        for (int z = 0; z < n; ++z) {
            const bool corner = (x < 2 && z < 2) || (x >= n - 2 && z >= n - 2);
            if (corner || !hole[size_t(x) * size_t(n) + size_t(z)])
                cells.emplace_back(x, z);
        }
    return cells;
}

// Each cell as the two triangles a stored quad becomes, over shared vertices; rebuilt once, or
// after every triangle.
void BuildGrid(WalkBoxes& boxes, const std::vector<std::pair<int, int>>& cells, bool rebuildEach)
{
    std::map<std::pair<int, int>, int> index;
    auto vert = [&](int x, int z) {
        auto found = index.find({x, z});
        if (found != index.end())
            return found->second;
        WalkBoxes::Vert* v = boxes.mVerts.Push_Back();
        v->mPos = Vector3(float(x), 0.0f, float(z));
        return index[{x, z}] = boxes.mVerts.mSize - 1;
    };
    for (const auto& [x, z] : cells) {
        const int a = vert(x, z), b = vert(x, z + 1), c = vert(x + 1, z), d = vert(x + 1, z + 1);
        const Vector3 pa = boxes.mVerts[a].mPos, pb = boxes.mVerts[b].mPos;
        const Vector3 pc = boxes.mVerts[c].mPos, pd = boxes.mVerts[d].mPos;
        if (rebuildEach) {
            boxes.AddTri(pa, pb, pc, false);
            boxes.AddTri(pd, pc, pb, false);
            continue;
        }
        const int tris[2][3] = {{a, b, c}, {d, c, b}};
        for (const auto& tri : tris) {
            WalkBoxes::Tri* t = boxes.mTris.Push_Back();
            for (int k = 0; k < 3; ++k)
                t->mVerts[k] = tri[k];
        }
    }
    if (!rebuildEach)
        boxes.UpdateAll();
}

// The obstacle grids, built once per program: n = 11, 35 and 109 give about 200, 2,000 and
// 20,000 triangles.
WalkBoxes& ObstacleGrid(int n)
{
    static std::map<int, std::unique_ptr<WalkBoxes>> sGrids;
    std::unique_ptr<WalkBoxes>& grid = sGrids[n];
    if (!grid) {
        grid = std::make_unique<WalkBoxes>();
        BuildGrid(*grid, ObstacleCells(n), false);
    }
    return *grid;
}

// --- the search with either open set ------------------------------------------------------------
//
// The engine's search written out again over the walk boxes' public parts, with the open set as a
// parameter: the same placement, seeding, expansion, goal test and fallback, elements ordered by
// (cost plus estimate, order made). With that order total, an ordered set and a heap hand out the
// same elements in the same order, so both give the engine's path.

struct OrderedSetOpen {
    std::set<SearchElement*, SearchElement::Compare> mSet;
    bool Empty() const { return mSet.empty(); }
    void Push(SearchElement* e) { mSet.insert(e); }
    SearchElement* Pop()
    {
        SearchElement* e = *mSet.begin();
        mSet.erase(mSet.begin());
        return e;
    }
};

struct HeapOpen {
    struct After {
        bool operator()(const SearchElement* a, const SearchElement* b) const { return SearchElement::Compare()(b, a); }
    };
    std::priority_queue<SearchElement*, std::vector<SearchElement*>, After> mHeap;
    bool Empty() const { return mHeap.empty(); }
    void Push(SearchElement* e) { mHeap.push(e); }
    SearchElement* Pop()
    {
        SearchElement* e = mHeap.top();
        mHeap.pop();
        return e;
    }
};

int Place(const WalkBoxes& boxes, const Vector3& point, float radius, Vector3& placed)
{
    placed = point;
    int tri = boxes.GetTriangleContainingPoint(placed);
    if (tri >= 0)
        return tri;
    boxes.GetPointOnWalkBoxes(point, radius, &placed, false, -1.0f);
    return boxes.GetTriangleContainingPoint(placed);
}

// Elements made by the last search of the function below (its fallback included).
size_t sElementsMade = 0;

template <class Open>
bool Search(WalkBoxes& boxes, const Vector3& start, const Vector3& end, float radius, std::vector<Vector3>& points,
            bool allowFallback)
{
    points.clear();
    for (WalkBoxes::Tri& tri : boxes.mTris)
        tri.mFlags.mFlags &= ~WalkBoxes::eTriClosed;
    Vector3 s, g;
    const int startTri = Place(boxes, start, radius, s);
    const int goalTri = Place(boxes, end, radius, g);
    if (startTri < 0 || goalTri < 0)
        return false;
    if (startTri == goalTri) {
        points = {s, g};
        return true;
    }
    std::vector<std::unique_ptr<SearchElement>> elements;
    sElementsMade = 0;
    Open open;
    auto usable = [&](int tri, int edge, int blocking) {
        const WalkBoxes::Edge& gate = boxes.mTris[tri].mEdgeInfo[edge];
        return (gate.mEdgeFlags & WalkBoxes::eEdgeGate) && gate.mEdgeDest >= 0 &&
               !(boxes.mTris[gate.mEdgeDest].mFlags.mFlags & blocking);
    };
    auto make = [&](int tri, int edge, SearchElement* parent) {
        elements.emplace_back(new SearchElement);
        SearchElement* e = elements.back().get();
        e->mOrder = int(elements.size()) - 1;
        e->mTri = tri;
        e->mEdge = edge;
        e->mNextTri = boxes.mTris[tri].mEdgeInfo[edge].mEdgeDest;
        e->mpParent = parent;
        const Vector3 from = parent ? parent->mGatePoint : s;
        e->mGatePoint = boxes.GetGatePoint(tri, edge, radius, from, g);
        e->mCost = (parent ? parent->mCost : 0.0f) + (e->mGatePoint - from).Length();
        e->mEstimate = (e->mGatePoint - g).Length();
        open.Push(e);
        ++sElementsMade;
    };
    for (int k = 0; k < 3; ++k)
        if (usable(startTri, k, WalkBoxes::eTriDisabled | WalkBoxes::eTriBad))
            make(startTri, k, nullptr);
    float best = 100000000.0f;
    int bestTri = -1;
    while (!open.Empty()) {
        SearchElement* e = open.Pop();
        boxes.mTris[e->mTri].mFlags.mFlags |= WalkBoxes::eTriClosed;
        if (e->mEstimate <= best) {
            best = e->mEstimate;
            bestTri = e->mNextTri;
        }
        const int n = e->mNextTri;
        if (n == goalTri) {
            points.push_back(g);
            for (SearchElement* c = e; c; c = c->mpParent)
                points.insert(points.begin(), c->mGatePoint);
            points.insert(points.begin(), s);
            return true;
        }
        if (boxes.mTris[n].mFlags.mFlags & (WalkBoxes::eTriDisabled | WalkBoxes::eTriBad))
            continue;
        for (int k = 0; k < 3; ++k)
            if (usable(n, k, WalkBoxes::eTriClosed | WalkBoxes::eTriDisabled | WalkBoxes::eTriBad))
                make(n, k, e);
    }
    if (bestTri >= 0 && allowFallback) {
        Vector3 p;
        const size_t made = sElementsMade;
        if (boxes.GetPointOnTri(bestTri, g, radius, &p)) {
            const bool found = Search<Open>(boxes, s, p, radius, points, false);
            sElementsMade += made;
            return found;
        }
    }
    return false;
}

std::vector<Vector3> EnginePoints(WalkBoxes& boxes, const Vector3& start, const Vector3& goal, float radius)
{
    WalkPath path;
    std::vector<Vector3> points;
    if (!boxes.FindPath(start, goal, radius, path, true))
        return points;
    for (PathBase* piece : path.mSegments) {
        if (points.empty())
            points.push_back(piece->GetStart());
        points.push_back(piece->GetEnd());
    }
    return points;
}

// The searches on an obstacle grid: three across it (corner to corner and side to side), or three
// of six to eight cells round its middle. Before timing, the engine, the ordered set and the heap
// must give the same paths.
struct Trip {
    Vector3 start, goal;
};
std::vector<Trip> Trips(int n, bool local)
{
    if (local) {
        const float m = float(n / 2) + 0.5f;
        return {{Vector3(m, 0, m), Vector3(m + 6, 0, m + 4)},
                {Vector3(m, 0, m), Vector3(m - 5, 0, m + 6)},
                {Vector3(m + 1, 0, m - 1), Vector3(m + 4, 0, m - 7)}};
    }
    const float far = float(n) - 0.5f, mid = float(n) * 0.5f + 0.25f;
    return {{Vector3(0.5f, 0, 0.5f), Vector3(far, 0, far)},
            {Vector3(far, 0, 0.7f), Vector3(0.7f, 0, far)},
            {Vector3(0.5f, 0, mid), Vector3(far, 0, mid)}};
}

void CheckSamePaths(WalkBoxes& boxes, const std::vector<Trip>& trips, int n, float radius)
{
    for (const Trip& trip : trips) {
        const std::vector<Vector3> engine = EnginePoints(boxes, trip.start, trip.goal, radius);
        std::vector<Vector3> ordered, heap;
        Search<OrderedSetOpen>(boxes, trip.start, trip.goal, radius, ordered, true);
        Search<HeapOpen>(boxes, trip.start, trip.goal, radius, heap, true);
        if (engine.empty() || ordered != engine || heap != engine) {
            std::fprintf(stderr, "BenchWalkBoxes: the searches disagree on the %d-cell grid\n", n);
            std::abort();
        }
    }
}

void BM_FindPathOnWalledGrid(benchmark::State& state)
{
    const int n = int(state.range(0));
    WalkBoxes boxes;
    BuildGrid(boxes, GridCells(n), false);
    const Vector3 start(0.5f, 0.0f, 0.5f), goal(float(n) - 0.5f, 0.0f, float(n) - 0.5f);
    WalkPath path;
    for (auto _ : state) {
        const bool found = boxes.FindPath(start, goal, 0.3f, path, true);
        benchmark::DoNotOptimize(found);
    }
    state.counters["triangles"] = boxes.mTris.mSize;
    state.counters["pieces"] = path.mSegments.size();
}
void WalledGrids(benchmark::internal::Benchmark* b)
{
    b->Arg(11);
    if (!kBenchCheckRun)
        b->Arg(33);
    b->Unit(benchmark::kMicrosecond);
}
BENCHMARK(BM_FindPathOnWalledGrid)->Apply(WalledGrids);

// Which open set: 0 the engine's FindPath, 1 the search above with an ordered set, 2 with a heap.
template <int kOpen>
void BM_FindPathOnObstacleGrid(benchmark::State& state)
{
    const int n = int(state.range(0));
    WalkBoxes& boxes = ObstacleGrid(n);
    const float radius = 0.3f;
    const std::vector<Trip> trips = Trips(n, state.range(1) != 0);
    CheckSamePaths(boxes, trips, n, radius);
    WalkPath path;
    std::vector<Vector3> points;
    size_t elements = 0;
    for (auto _ : state) {
        elements = 0;
        for (const Trip& trip : trips) {
            bool found;
            if constexpr (kOpen == 0)
                found = boxes.FindPath(trip.start, trip.goal, radius, path, true);
            else if constexpr (kOpen == 1)
                found = Search<OrderedSetOpen>(boxes, trip.start, trip.goal, radius, points, true);
            else
                found = Search<HeapOpen>(boxes, trip.start, trip.goal, radius, points, true);
            benchmark::DoNotOptimize(found);
            elements += sElementsMade;
        }
    }
    state.counters["triangles"] = boxes.mTris.mSize;
    if (kOpen != 0)
        state.counters["elements"] = double(elements);  // made by the three searches
}

// Grids of about 200, 2,000 and 20,000 triangles (first argument), trips across (second argument
// 0) or round the middle (1). Across the largest grid the search does not finish: it makes
// elements into a triangle for every crossing taken into a neighbour that is not yet closed, some
// 120,000 for three trips across 2,000 triangles, past 100 million (14 GB) across 20,000. The check
// run takes the smallest grid only.
void ObstacleGrids(benchmark::internal::Benchmark* b)
{
    b->ArgNames({"cells", "local"})->Args({11, 0})->Args({11, 1});
    if (!kBenchCheckRun)
        b->Args({35, 0})->Args({35, 1})->Args({109, 1});
    b->Unit(benchmark::kMicrosecond);
}
BENCHMARK(BM_FindPathOnObstacleGrid<0>)->Name("BM_FindPathOnObstacleGrid/engine")->Apply(ObstacleGrids);
BENCHMARK(BM_FindPathOnObstacleGrid<1>)->Name("BM_FindPathOnObstacleGrid/ordered_set")->Apply(ObstacleGrids);
BENCHMARK(BM_FindPathOnObstacleGrid<2>)->Name("BM_FindPathOnObstacleGrid/heap")->Apply(ObstacleGrids);

void BM_Build200Quads(benchmark::State& state)
{
    const bool rebuildEach = state.range(0) != 0;
    std::vector<std::pair<int, int>> cells;
    for (int x = 0; x < 20; ++x)
        for (int z = 0; z < BenchSize(10, 1); ++z)  // the check run builds a strip of 20
            cells.emplace_back(x, z);
    for (auto _ : state) {
        WalkBoxes boxes;
        BuildGrid(boxes, cells, rebuildEach);
        benchmark::DoNotOptimize(boxes.mTris.mSize);
    }
}
BENCHMARK(BM_Build200Quads)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
