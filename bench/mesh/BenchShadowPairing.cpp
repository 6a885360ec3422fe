// A scene's shadow-light pairing with 200 casting meshes and 8 shadow-casting lights, each light
// in a light group of its own and the meshes spread over the groups: the manager's frame step
// that keeps the pairing while the casting meshes and lights stay the same (two searches and an
// element-by-element comparison), against pairing again every frame (the same searches, then a
// light-group lookup per mesh and light). Items are meshes.

#include "mesh/RenderObject_Mesh.h"
#include "mesh/ZqMeshShadowLightManager.h"
#include "scene/Agent.h"
#include "scene/Scene.h"
#include "scene/modules/LightInstance.h"
#include "scene/render/LightGroup.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace {

constexpr int kMeshes = 200;
constexpr int kLights = 8;

struct ShadowScene {
    ShadowScene()
    {
        scene = new Scene();
        for (int i = 0; i < kLights; ++i) {
            LightInstance* light = new LightInstance(Ptr<Agent>());
            light->mLightType.mLightType = LightType::eDirectionalShadows;
            light->mbOn = true;
            scene->AddLightInstance(light);
            scene->GetLightGroup(Symbol(("group" + std::to_string(i)).c_str()), true)->AddLight(light);
            lights.push_back(light);
        }
        for (int i = 0; i < kMeshes; ++i) {
            Agent* agent = new Agent();
            RenderObject_Mesh* mesh = new RenderObject_Mesh(Ptr<Scene>(scene));
            mesh->mpAgent = agent;
            mesh->mbCastShadows = true;
            RenderObject_Mesh::TextureInstance texture;
            texture.mName = "skin";
            texture.mLightingGroup = Symbol(("group" + std::to_string(i % kLights)).c_str());
            mesh->mTextureInstances.Push_Back(texture);
            agents.push_back(agent);
            meshes.push_back(mesh);
        }
        manager = new ZqMeshShadowLightManager(scene);
    }
    ~ShadowScene()
    {
        delete manager;
        for (RenderObject_Mesh* mesh : meshes) {
            mesh->mpAgent = nullptr;
            delete mesh;
        }
        for (Agent* agent : agents)
            delete agent;
        for (LightInstance* light : lights)
            scene->RemoveLightInstance(light);
        scene->DeleteLightGroups();
        for (LightInstance* light : lights)
            delete light;
        delete scene;
    }

    Scene* scene = nullptr;
    ZqMeshShadowLightManager* manager = nullptr;
    std::vector<LightInstance*> lights;
    std::vector<Agent*> agents;
    std::vector<RenderObject_Mesh*> meshes;
};

void PairingKeptAcrossFrames(benchmark::State& state)
{
    ShadowScene s;
    for (auto _ : state)
        benchmark::DoNotOptimize(s.manager->PrepareLightsAndAgentsForShadow());
    state.SetItemsProcessed(int64_t(state.iterations()) * kMeshes);
}
BENCHMARK(PairingKeptAcrossFrames);

void PairingRebuiltEveryFrame(benchmark::State& state)
{
    ShadowScene s;
    for (auto _ : state) {
        s.manager->mMeshes.clear();  // as if the casting meshes had changed
        benchmark::DoNotOptimize(s.manager->PrepareLightsAndAgentsForShadow());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kMeshes);
}
BENCHMARK(PairingRebuiltEveryFrame);

}  // namespace
