// The navigation camera's search for the authored time that best frames its target: four
// refining passes (steps 0.1, 0.01, 0.001, 0.0001) against one flat scan of the same animation at
// step 0.0001, with the same pose evaluation and frustum test per sample. The animation is a 2 s
// dolly along x looking down +z; the target stands where the best time is 0.8766 s. Both searches
// report the time they found (counter "best_time"); they agree to within 0.0001.

#include "core/math/Transform.h"
#include "navcam/NavCam.h"
#include "render/RenderServices.h"
#include "scene/Agent.h"
#include "scene/Scene.h"
#include "scene/modules/AgentModules.h"
#include "scene/modules/Camera.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <new>

namespace {

class WindowRect : public RenderWindowServices {
public:
    bool GetDeviceRect(int& left, int& top, int& right, int& bottom) override
    {
        left = top = 0;
        right = 800;
        bottom = 600;
        return true;
    }
};

class ViewCamera : public NavCamServices {
public:
    Camera* GetViewCamera(Scene&) override { return mpCamera; }
    Camera* mpCamera = nullptr;
};

class Dolly : public NavCamAnimation, public NavCamTransformSource {
public:
    String GetName() const override { return "dolly.anm"; }
    float GetLength() const override { return 2.0f; }
    NavCamTransformSource* FindAbsoluteNode() override { return this; }
    NavCamFloatSource* FindFieldOfView() override { return nullptr; }
    Transform GetComputedValue(float time, float) override
    {
        const float t = std::min(std::max(time, 0.0f), 2.0f);
        return Transform(Quaternion::kIdentity, Vector3(10.0f * t - 10.0f, 0.0f, -10.0f));
    }
};

struct World {
    World()
    {
        RenderWindowServices::Install(&window);
        NavCamServices::Install(&views);
        scene = new Scene();
        scene->mbActive = true;
        Ptr<Agent> cameraAgent = Agent::AllocateAgent("bench camera", scene);
        camera = new Camera();
        camera->SetAgent(cameraAgent);
        camera->SetHFOV(60.0f);
        camera->SetNearClip(0.1f);
        camera->SetFarClip(1000.0f);
        AttachAgentModule(*cameraAgent, camera);
        views.mpCamera = camera;
        hero = Agent::AllocateAgent("bench hero", scene);
        target = Vector3(-1.234f, 0.0f, 0.0f);
        hero->GetNode()->SetWorldPosition(target);
        // In the world's own storage rather than the class pool: the world is kept for the
        // program's life, and the pool's blocks go with the program's statics, which would leave
        // the camera's value list to nobody.
        nav = ::new (mNavStorage) NavCam();
        nav->mpAgent = cameraAgent;
        nav->mpTarget = hero.Get();
        nav->SetAnimation(&dolly);
    }

    // One pass over the whole animation at the finest step.
    float FlatScan()
    {
        float bestTime = 10000000.0f, bestDistance = 10000000.0f;
        for (float t = 0.0f; t < 2.0f; t += 0.0001f) {
            const Vector3 p = target / dolly.GetComputedValue(t, 1.0f);
            const float k = p.z <= 0.0f ? -1000000.0f : 0.0f;
            const float d = std::sqrt(p.x * p.x + p.y * p.y + k * k);
            if (camera->PointInFrustrum(p) && d < bestDistance) {
                bestTime = t;
                bestDistance = d;
            }
        }
        return bestTime;
    }

    WindowRect window;
    ViewCamera views;
    Scene* scene = nullptr;
    Camera* camera = nullptr;
    Ptr<Agent> hero;
    Vector3 target;
    Dolly dolly;
    NavCam* nav = nullptr;
    alignas(NavCam) unsigned char mNavStorage[sizeof(NavCam)];
};

World& TheWorld()
{
    static World* world = new World();  // kept for the program's life
    return *world;
}

void BM_RefiningPasses(benchmark::State& state)
{
    World& world = TheWorld();
    // Kept in memory: DoNotOptimize on a float register loses its value with this compiler.
    volatile float time = 0.0f;
    for (auto _ : state) {
        time = world.nav->GetTrackTime(world.target);
        benchmark::ClobberMemory();
    }
    state.counters["best_time"] = time;
    state.counters["agrees"] = std::fabs(time - world.FlatScan()) <= 0.0001f ? 1.0 : 0.0;
}
BENCHMARK(BM_RefiningPasses);

void BM_FlatScan(benchmark::State& state)
{
    World& world = TheWorld();
    // Kept in memory: DoNotOptimize on a float register loses its value with this compiler.
    volatile float time = 0.0f;
    for (auto _ : state) {
        time = world.FlatScan();
        benchmark::ClobberMemory();
    }
    state.counters["best_time"] = time;
}
BENCHMARK(BM_FlatScan);

}  // namespace
