// The scene's render lists and the calls by which the frame draws a scene.

#include "effects/RenderObjectInterface.h"
#include "scene/Scene.h"

void Scene::AddRenderObject(RenderObjectInterface* object)
{
    const int layer = object->mRenderLayer;
    auto pos = mRenderObjects.begin();
    while (pos != mRenderObjects.end() && (*pos)->mRenderLayer <= layer)
        ++pos;
    mRenderObjects.insert(pos, object);
}

void Scene::RemoveRenderObject(RenderObjectInterface* object) { mRenderObjects.remove(object); }
