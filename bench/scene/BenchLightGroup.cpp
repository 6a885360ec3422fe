// A light group's choice of the three nearest point lights for a point, over groups of 8, 64 and
// 512 point lights scattered in a 100-unit cube: the group's single pass keeping three places,
// against the obvious alternative of ranking every usable light by distance with
// std::partial_sort and taking the first three. Both test usability the same way; the query point
// moves every call.

#include "scene/modules/LightInstance.h"
#include "scene/render/LightGroup.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>
#include <utility>
#include <vector>

namespace {

// Lights without agents, their world positions set in their caches.
struct Lights {
    explicit Lights(int count)
    {
        std::mt19937 rng(23);
        std::uniform_real_distribution<float> coord(-50.0f, 50.0f);
        for (int i = 0; i < count; ++i) {
            LightInstance* light = new LightInstance(Ptr<Agent>());
            light->mLightType.mLightType = LightType::ePointLight;
            light->mbOn = true;
            light->mDimmer = 1.0f;
            light->mColor = Color(1.0f, 1.0f, 1.0f, 1.0f);
            light->mWorldTransform.mTrans = Vector3(coord(rng), coord(rng), coord(rng));
            light->mbWorldTransformDirty = false;
            all.push_back(light);
            group.AddLight(light);
        }
        for (int i = 0; i < 64; ++i)
            queries.push_back(Vector3(coord(rng), coord(rng), coord(rng)));
    }
    ~Lights()
    {
        group.ClearGroup();
        for (LightInstance* light : all)
            delete light;
    }
    LightGroup group;
    std::vector<LightInstance*> all;
    std::vector<Vector3> queries;
};

void FindLight3PointLights(benchmark::State& state)
{
    Lights lights(int(state.range(0)));
    size_t q = 0;
    for (auto _ : state) {
        Ptr<LightInstance> a, b, c;
        lights.group.FindLight3PointLights(lights.queries[q++ & 63], 0.0f, a, b, c, false, false);
        benchmark::DoNotOptimize(a.Get());
        benchmark::DoNotOptimize(c.Get());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * state.range(0));
}
BENCHMARK(FindLight3PointLights)->Arg(8)->Arg(64)->Arg(512);

void PartialSortThreeNearest(benchmark::State& state)
{
    Lights lights(int(state.range(0)));
    std::vector<std::pair<float, LightInstance*>> ranked;
    ranked.reserve(lights.all.size());
    size_t q = 0;
    for (auto _ : state) {
        const Vector3 p = lights.queries[q++ & 63];
        ranked.clear();
        for (const Ptr<LightInstance>& light : lights.group.mLights) {
            const Color& c = light->mColor;
            if (light->GetType() != LightType::ePointLight || !light->mbOn || !(light->mIntensity > 0.0f) ||
                !(light->mDimmer > 0.0f) || (c.r == 0.0f && c.g == 0.0f && c.b == 0.0f && c.a == 1.0f))
                continue;
            const Vector3 w = light->GetWorldPosition();
            const float dx = p.x - w.x, dy = p.y - w.y, dz = p.z - w.z;
            ranked.emplace_back(std::sqrt(dx * dx + dy * dy + dz * dz), light.Get());
        }
        const size_t keep = std::min<size_t>(3, ranked.size());
        std::partial_sort(ranked.begin(), ranked.begin() + keep, ranked.end(),
                          [](const auto& x, const auto& y) { return x.first < y.first; });
        benchmark::DoNotOptimize(ranked.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * state.range(0));
}
BENCHMARK(PartialSortThreeNearest)->Arg(8)->Arg(64)->Arg(512);

}  // namespace
