// Picking over 1,000 selectables in one scene seen through a pinhole camera: a walk for
// game-selectable objects only, which stops at the first object that is not (100 of the 1,000 are,
// and the list holds them first), against the whole walk over every object. The boxes stand on a
// 40 x 25 grid in front of the camera, so every object visited gets its ray test.

#include "scene/Agent.h"
#include "scene/Scene.h"
#include "scene/modules/PickCamera.h"
#include "scene/modules/Selectable.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace {

class PinholeCamera : public PickCamera {
public:
    Agent* GetAgent() override { return mpAgent; }
    Vector3 DeviceToWorldDirection(int x, int y) override
    {
        return Vector3((400.0f - float(x)) / 400.0f, (300.0f - float(y)) / 400.0f, 1.0f);
    }
    Agent* mpAgent = nullptr;
};

class OneCamera : public PickCameraServices {
public:
    PickCamera* GetViewCamera(Scene&) override { return &mCamera; }
    PinholeCamera mCamera;
};

struct World {
    World()
    {
        scene = new Scene();
        scene->mbActive = true;
        scene->mbInputEnabled = true;
        cameras.mCamera.mpAgent = Agent::AllocateAgent("bench camera", scene);
        previous = PickCameraServices::Install(&cameras);
        for (int i = 0; i < 1000; ++i) {
            Ptr<Agent> agent = Agent::AllocateAgent(("box " + std::to_string(i)).c_str(), scene);
            agent->GetNode()->SetWorldPosition(Vector3(float(i % 40 - 20), float(i / 40 - 12), 30.0f));
            Selectable* box = new Selectable();
            box->SetMinExtents(Vector3(-0.4f, -0.4f, -0.4f));
            box->SetMaxExtents(Vector3(0.4f, 0.4f, 0.4f));
            box->SetAgent(agent);
            box->SetGameSelectable(i % 10 == 0);
            boxes.push_back(box);
            agents.push_back(agent);
        }
    }
    ~World() { PickCameraServices::Install(previous); }

    Scene* scene = nullptr;
    OneCamera cameras;
    PickCameraServices* previous = nullptr;
    std::vector<Selectable*> boxes;
    std::vector<Ptr<Agent>> agents;
};

World& TheWorld()
{
    static World* world = new World();  // kept for the program's life
    return *world;
}

void Pick(benchmark::State& state, bool gameSelectableOnly)
{
    TheWorld();
    int probe = 0;
    for (auto _ : state) {
        const int x = 100 + (probe * 37) % 600, y = 100 + (probe * 53) % 400;
        ++probe;
        benchmark::DoNotOptimize(Selectable::FindSelectableObject(x, y, gameSelectableOnly).Get());
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_FindSelectableObject_GameSelectableOnly(benchmark::State& state) { Pick(state, true); }
void BM_FindSelectableObject_WholeWalk(benchmark::State& state) { Pick(state, false); }

BENCHMARK(BM_FindSelectableObject_GameSelectableOnly);
BENCHMARK(BM_FindSelectableObject_WholeWalk);

}  // namespace
