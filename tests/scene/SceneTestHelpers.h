#pragma once
// The fixture of the scene tests: the Lua host's fixture (a running Lua state, a fresh object
// cache, the class registrations, a recorded console and an in-memory "data/" folder) with the
// agents' and scenes' answers to the script host installed. Property sets are built in memory and registered in
// the cache by name; every agent still alive is freed before the cache goes.

#include "scene/Agent.h"
#include "scene/Scene.h"
#include "scene/SceneScript.h"
#include "scripting/ScriptCacheTestHelpers.h"
#include "support/ServiceScope.h"

#include <fstream>
#include <sstream>
#include <string>

namespace zqtest {

class SceneTest : public ScriptCacheTest {
protected:
    void SetUp() override { ScriptCacheTest::SetUp(); }
    void TearDown() override
    {
        Scene::ShutdownAll();
        Scene::mDoOpenSceneName = String();
        Scene::mDoOpenSceneNameEntryPoint = String();
        Scene::mAddedSceneInfo.Clear();
        Scene::mRemoveScenes.Clear();
        // Entries of inactive scenes that still name an agent forget it: the agents go first.
        for (Agent* agent = Agent::msAgentList.mpHead; agent; agent = agent->ListNode<Agent, 0>::mpNext) {
            if (Scene* scene = agent->mpScene) {
                for (Scene::AgentInfo* entry = scene->mAgentList.mpHead; entry; entry = entry->mpNext) {
                    if (entry->mpAgent.Get() == agent)
                        entry->mpAgent = nullptr;
                }
            }
        }
        while (!Agent::msAgentList.empty()) {
            Ptr<Agent> agent = Agent::msAgentList.mpHead;
            agent->DetatchNode();
            Agent::FreeAgent(agent);
        }
        PropertySet::UpdatePropertyChanges();
        ScriptCacheTest::TearDown();
    }

    static std::string ReadSceneFixture(const std::string& name)
    {
        std::ifstream in(std::string(ZQ_TEST_DATA_DIR) + "/scene/" + name, std::ios::binary);
        std::ostringstream bytes;
        bytes << in.rdbuf();
        return bytes.str();
    }
    void AddSceneFixture(const char* name) { AddFile(name, ReadSceneFixture(name)); }

    // A set registered in the cache under `name`, with parents.
    Handle<PropertySet> NewSet(const std::string& name, std::initializer_list<Handle<PropertySet>> parents = {})
    {
        PropertySet* set = new PropertySet();
        Handle<PropertySet> handle(mpCache->AddCachedObject<PropertySet>(name.c_str(), set));
        for (Handle<PropertySet> parent : parents)
            set->AddParent(parent, false);
        return handle;
    }
    // A scene registered in the cache, active or not.
    Scene* NewScene(const char* name, bool active = true)
    {
        Scene* scene = new Scene();
        scene->mName = name;
        scene->mbActive = active;
        mpCache->AddCachedObject<Scene>(name, scene);
        return scene;
    }
    // An agent of the scene with a runtime set "<name>.runtime" whose parent is its scene set
    // "<name>.scene_props", whose parents are the class sets given.
    Agent* NewAgent(const char* name, Scene* scene, std::initializer_list<Handle<PropertySet>> classes = {})
    {
        Handle<PropertySet> sceneSet = NewSet(std::string(name) + ".scene_props", classes);
        Handle<PropertySet> runtime = NewSet(std::string(name) + ".runtime", {sceneSet});
        Ptr<Agent> agent = Agent::AllocateAgent(name, scene);
        agent->mhProps = runtime;
        return agent;
    }
    static PropertySet& SceneSet(Agent* agent) { return *agent->GetSceneProperties().ObjectPointer(); }

    SceneScriptServices mSceneScript;
    ServiceScope<ScriptSceneServices> mSceneScriptScope{&mSceneScript};
};

}  // namespace zqtest
