// A scene's lights and light groups: the list of its light instances and the groups it owns, made
// on demand by name and deleted when the scene shuts down.

#include "scene/Scene.h"
#include "scene/modules/LightInstance.h"
#include "scene/render/LightGroup.h"

void Scene::AddLightInstance(LightInstance* light) { mLightInstances.push_back(light); }

void Scene::RemoveLightInstance(LightInstance* light)
{
    mLightInstances.remove(light);
    for (const String& name : light->GetGroups()) {
        // A shutting-down scene has deleted its groups already; making them again would leave
        // groups behind in a scene that is no longer active.
        if (LightGroup* group = GetLightGroup(Symbol(name), !mbShuttingDown))
            group->RemoveLight(light);
    }
}

LightGroup* Scene::CreateLightGroup(const Symbol& name)
{
    LightGroup* group = new LightGroup(name);
    mLightGroups.push_back(group);
    return group;
}

LightGroup* Scene::GetLightGroup(const Symbol& name, bool create)
{
    for (LightGroup* group = mLightGroups.mpHead; group; group = group->ListNode<LightGroup, 0>::mpNext) {
        if (group->mName == name)
            return group;
    }
    return create ? CreateLightGroup(name) : nullptr;
}

void Scene::DeleteLightGroups()
{
    while (LightGroup* group = mLightGroups.mpHead) {
        mLightGroups.remove(group);
        delete group;
    }
}
