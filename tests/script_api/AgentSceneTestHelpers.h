#pragma once
// The fixture of the Agent and Scene script function tests: the scene tests' fixture with the
// scene, camera, selectable and skeleton modules (and the navigation camera's module file), and an active scene
// "room.scene" whose own agent and agents "Table", "Chair", "Lamp" (a selectable) and "Cam" (a camera) are made from
// entries, as a scene file's are.  Scripts run from the main state.

#include "scene/SceneTestHelpers.h"

#include "core/containers/Map.h"
#include "scene/Node.h"
#include "scene/modules/AgentModules.h"
#include "scene/modules/Camera.h"
#include "scene/modules/Selectable.h"

#include <string>
#include <vector>

namespace zqtest {

class AgentSceneTest : public SceneTest {
protected:
    void SetUp() override
    {
        SceneTest::SetUp();
        Camera::InstallModule();
        Scene::InstallModule();
        mSceneModule = NewSet("module_scene.prop");
        mCameraModule = NewSet("module_camera.prop");
        mCameraModule.ObjectPointer()->SetKeyValue<bool>(Symbol("Camera Push"), false);
        mSelectableModule = NewSet("module_selectable.prop");
        mSkeletonModule = NewSet("module_skeleton.prop");
        mNavCamModule = NewSet("module_nav_cam.prop");
        InitializeAgentModules();
        mProp = NewSet("prop.prop");
        mProp.ObjectPointer()->SetKeyValue<int>(Symbol("Weight"), 3);
        mSelectable = NewSet("pickable.prop", {mSelectableModule});
        PropertySet& pick = *mSelectable.ObjectPointer();
        pick.SetKeyValue<Vector3>(Symbol(Selectable::kExtentsMinKey), Vector3(-1, 0, -2));
        pick.SetKeyValue<Vector3>(Symbol(Selectable::kExtentsMaxKey), Vector3(1, 2, 2));
        pick.SetKeyValue<bool>(Symbol(Selectable::kGameSelectableKey), true);
        mCamera = NewSet("cam.prop", {mCameraModule});
        mpRoom = MakeScene("room.scene", {{"Table", mProp}, {"Chair", mProp}, {"Lamp", mSelectable}, {"Cam", mCamera}});
        mpRoom->Initialize();
        PropertySet::UpdatePropertyChanges();
    }

    struct Entry {
        const char* mName;
        Handle<PropertySet> mClass;
    };
    // An inactive scene with its own agent's entry and the entries given, each with a runtime set.
    Scene* MakeScene(const char* name, std::initializer_list<Entry> entries)
    {
        Scene* scene = NewScene(name, false);
        Handle<PropertySet> own = NewSet(std::string(name) + ".class", {mSceneModule});
        scene->AddAgent(name, own)->mhRuntimeProps = NewSet(std::string(name) + ".runtime");
        for (const Entry& entry : entries)
            scene->AddAgent(entry.mName, const_cast<Handle<PropertySet>&>(entry.mClass))->mhRuntimeProps =
                NewSet(std::string(name) + "." + entry.mName + ".runtime");
        return scene;
    }

    // Runs the code from the main state; its results as tostring writes them, joined by ",".
    std::string Run(const std::string& code) { return RunLua(State(), code.c_str()); }
    std::vector<std::string> LinesIn(const std::string& category) const
    {
        std::vector<std::string> lines;
        for (const ConsoleEntry& entry : mEntries.mEntries)
            if (entry.mCategory == category)
                lines.push_back(entry.mText);
        return lines;
    }
    static Agent* Find(const char* name) { return Agent::FindAgent(Symbol(name)); }
    static Node* NodeOf(const char* name) { return Find(name) ? Find(name)->GetNode() : nullptr; }

    Handle<PropertySet> mSceneModule, mCameraModule, mSelectableModule, mSkeletonModule, mNavCamModule;
    Handle<PropertySet> mProp, mSelectable, mCamera;
    Scene* mpRoom = nullptr;
};

}  // namespace zqtest
