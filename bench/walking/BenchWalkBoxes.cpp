// Walk boxes: path searches across generated grids with walls, and building a 200-quad mesh with
// one rebuild against a rebuild after every added triangle (as adding triangles one by one does).
//
// Grids: n x n unit cells, two triangles each, with a wall (cells left out) in every fourth
// column, open at alternate ends, so paths wind. The rebuild is quadratic in the triangle count,
// so grids stop at a few thousand triangles.

#include "walking/WalkPath.h"

#include <benchmark/benchmark.h>

#include <map>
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

void BM_FindPathOnGrid(benchmark::State& state)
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
BENCHMARK(BM_FindPathOnGrid)->Arg(11)->Arg(33)->Unit(benchmark::kMicrosecond);

void BM_Build200Quads(benchmark::State& state)
{
    const bool rebuildEach = state.range(0) != 0;
    std::vector<std::pair<int, int>> cells;
    for (int x = 0; x < 20; ++x)
        for (int z = 0; z < 10; ++z)
            cells.emplace_back(x, z);
    for (auto _ : state) {
        WalkBoxes boxes;
        BuildGrid(boxes, cells, rebuildEach);
        benchmark::DoNotOptimize(boxes.mTris.mSize);
    }
}
BENCHMARK(BM_Build200Quads)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
