#pragma once
// Lights over real agents, nodes and property sets: the light and camera modules installed, one
// active scene "lights.scene", and a save manager stand-in that gives every agent the scene makes
// a runtime set (so light cameras made through Scene::CreateAgent are set up as cameras).

#include "SceneTestHelpers.h"

#include "core/math/Quaternion.h"
#include "meta/ops/ContainerMetaOps.h"
#include "scene/SceneServices.h"
#include "scene/modules/AgentModules.h"
#include "scene/modules/Camera.h"
#include "scene/modules/LightInstance.h"
#include "scene/render/LightGroup.h"
#include "support/ServiceScope.h"

#include <string>
#include <vector>

namespace zqtest {

// What a light agent's class set holds.
struct LightKeys {
    int type = LightType::ePointLight;
    Vector3 position = Vector3(0.0f, 0.0f, 0.0f);
    bool on = true;
    float intensity = 1.0f;
    float dimmer = 1.0f;
    Color color = Color(1.0f, 1.0f, 1.0f, 1.0f);
    bool dynamic = false;
    float minDistance = 1.0f;
    float maxDistance = 2.0f;
    std::vector<std::string> groups = {"default"};
};

class LightTest : public SceneTest {
protected:
    class RuntimeSets : public SceneGameStateServices {
    public:
        explicit RuntimeSets(LightTest* test) : mpTest(test) {}
        Handle<PropertySet> SaveLoadManagerGetRuntimeProperties(const String& name) override
        {
            return mbGive ? mpTest->NewSet(name.c_str()) : Handle<PropertySet>();
        }
        LightTest* mpTest;
        bool mbGive = true;  // false: agents made by the scene have no runtime set (nor modules)
    };

    void SetUp() override
    {
        SceneTest::SetUp();
        Camera::InstallModule();
        Light::InstallModule();
        mCameraModule = NewSet("module_camera.prop");
        mLightModule = NewSet("module_light.prop");
        InitializeAgentModules();
        mpScene = NewScene("lights.scene");
    }
    void TearDown() override
    {
        SceneTest::TearDown();
        Camera::Shutdown();
        ShutdownAgentModules();
    }

    // A light agent set up in the scene, standing at its position with the identity rotation.
    Agent* NewLightAgent(const char* name, const LightKeys& keys = LightKeys())
    {
        Handle<PropertySet> classSet = NewSet(std::string(name) + ".prop", {mLightModule});
        PropertySet& set = *classSet.ObjectPointer();
        LightType type;
        type.mLightType = keys.type;
        set.SetKeyValue<LightType>(Symbol("Light Type"), type);
        set.SetKeyValue<bool>(Symbol("Light Turned On"), keys.on);
        set.SetKeyValue<float>(Symbol("Light Intensity"), keys.intensity);
        set.SetKeyValue<float>(Symbol("Light Dimmer"), keys.dimmer);
        set.SetKeyValue<Color>(Symbol("Light Color"), keys.color);
        set.SetKeyValue<bool>(Symbol("Dynamic on LightMap"), keys.dynamic);
        set.SetKeyValue<float>(Symbol("Light Min Distance"), keys.minDistance);
        set.SetKeyValue<float>(Symbol("Light Max Distance"), keys.maxDistance);
        Set<String, std::less<String>> groups;
        for (const std::string& group : keys.groups)
            groups.insert(String(group.c_str()));
        set.SetKeyValue<Set<String, std::less<String>>>(Symbol("Light Groups"), groups);
        Agent* agent = NewAgent(name, mpScene, {classSet});
        agent->mpNode->SetWorldTransform(Transform(Quaternion(), keys.position));
        Agent::SetupNewAgents();
        return agent;
    }
    LightInstance* NewLight(const char* name, const LightKeys& keys = LightKeys())
    {
        return GetAgentModule<LightInstance>(*NewLightAgent(name, keys));
    }
    static PropertySet& Runtime(LightInstance* light) { return *light->GetAgent()->GetRuntimeProperties(); }

    RuntimeSets mRuntimeSets{this};
    ServiceScope<SceneGameStateServices> mRuntimeSetsScope{&mRuntimeSets};
    Handle<PropertySet> mCameraModule;
    Handle<PropertySet> mLightModule;
    Scene* mpScene = nullptr;
};

}  // namespace zqtest
