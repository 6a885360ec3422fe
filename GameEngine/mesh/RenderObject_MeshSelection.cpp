// The selection box of a mesh object: the dim-selection spot drawn over the screen rectangle that
// the agent's "Extents Min" and "Extents Max" box covers. Nothing in the engine calls it: it is
// reached only through the render-object interface, for a caller that highlights selectable
// agents while drawing a frame's overlays.

#include "mesh/RenderObject_Mesh.h"

#include "core/text/Symbol.h"
#include "render/device/RenderDevice.h"
#include "scene/Agent.h"
#include "scene/Scene.h"
#include "scene/modules/AfterEffectModule.h"
#include "scene/modules/Camera.h"
#include "scene/render/RenderUtility.h"

#include <algorithm>

bool RenderObject_Mesh::RenderSelectionBox()
{
    static const Symbol kExtentsMin("Extents Min");
    static const Symbol kExtentsMax("Extents Max");
    constexpr float kScreenMin = -9999.0f;
    constexpr float kScreenMax = 9999.0f;

    Agent* agent = GetAgent();
    if (!agent)
        return false;
    Node* node = agent->GetNode();
    AfterEffect* afterEffect = node ? node->GetObjData<AfterEffect>(Symbol(), false) : nullptr;
    if (!afterEffect || !afterEffect->mSelectable)
        return false;
    PropertySet* props = agent->GetRuntimeProperties();
    if (!props || !props->ExistKey(kExtentsMin, true) || !props->ExistKey(kExtentsMax, true))
        return false;
    Scene* scene = agent->GetScene();
    Camera* camera = scene ? scene->GetViewCamera() : nullptr;
    if (!camera)
        return false;

    // A key of another class reads as the origin.
    Vector3 extents[2];
    if (const Vector3* value = props->GetKeyValue<Vector3>(kExtentsMin, true))
        extents[0] = *value;
    if (const Vector3* value = props->GetKeyValue<Vector3>(kExtentsMax, true))
        extents[1] = *value;
    const Transform& world = node->GetGlobalTransform();

    float minX = kScreenMax, minY = kScreenMax, maxX = kScreenMin, maxY = kScreenMin;
    for (int corner = 0; corner < 8; ++corner) {
        const Vector3 local(extents[corner & 1].x, extents[(corner >> 1) & 1].y, extents[(corner >> 2) & 1].z);
        const Vector3 screen = camera->WorldPosToViewportPos(local * world);
        if (screen.z <= 0.0f)
            return false;
        minX = std::min(minX, screen.x);
        minY = std::min(minY, screen.y);
        maxX = std::max(maxX, screen.x);
        maxY = std::max(maxY, screen.y);
    }

    const ZqRect viewport = RenderDevice::GetCurrentViewport();
    const float w = float(viewport.mRight - viewport.mLeft);
    const float h = float(viewport.mBottom - viewport.mTop);
    const int x0 = int(minX * w);
    const int width = int(maxX * w) - x0;
    if (width <= 0)
        return false;
    const int y0 = int(minY * h);
    const int height = int(maxY * h) - y0;
    if (height <= 0)
        return false;
    RenderUtility::DrawAlphaCircle(x0, y0, width, height);
    return true;
}
