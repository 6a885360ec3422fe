// Walk boxes (".wbox"): the input is loaded through the object cache as walk boxes (quads split,
// everything derived rebuilt) and written back, as a tool saving them would. The loaded mesh is
// then asked what the game asks: where points lie on it, with and without a radius and a height
// band, and paths between the centres of its first, middle and last triangles, with the fallback.
#include "FuzzSupport.h"

#include "core/math/BoundingBox.h"
#include "core/math/Transform.h"
#include "meta/description/MetaClassDescription_Typed.h"
#include "resources/cache/Handle.h"
#include "walking/WalkPath.h"

namespace {

Vector3 Centre(const WalkBoxes& boxes, int tri)
{
    const WalkBoxes::Tri& t = boxes.mTris[tri];
    return (boxes.mVerts[t.mVerts[0]].mPos + boxes.mVerts[t.mVerts[1]].mPos + boxes.mVerts[t.mVerts[2]].mPos) *
           (1.0f / 3.0f);
}

void Ask(WalkBoxes& boxes)
{
    const int count = boxes.mTris.mSize;
    if (count == 0)
        return;
    const Vector3 points[] = {Centre(boxes, 0), Centre(boxes, count / 2), Centre(boxes, count - 1),
                              Centre(boxes, 0) + Vector3(3.0f, 1.5f, -2.0f)};
    for (const Vector3& p : points) {
        Vector3 out;
        boxes.GetTriangleContainingPoint(p);
        boxes.GetPointOnWalkBoxes(p, 0.3f, &out, false, -1.0f);
        boxes.GetPointOnWalkBoxes(p, 0.0f, &out, true, 1.0f);
        boxes.IntersectsWalkBoxes(p + Vector3(0, 5, 0), Vector3(0.1f, -1, 0.2f), 0.3f, &out, false, -1.0f);
    }
    WalkPath path;
    for (float radius : {0.0f, 0.3f}) {
        boxes.FindPath(points[0], points[2], radius, path, true);
        path.GetPosition(path.GetLength() * 0.5f);
        boxes.FindPath(points[3], points[1], radius, path, true);
    }
    boxes.SetTrisIntersectingEnabled(BoundingBox(Vector3(-1, -1, -1), Vector3(1, 1, 1)), Transform(), false);
    boxes.FindPath(points[0], points[2], 0.0f, path, true);
    boxes.EnableAllTris();
}

}  // namespace

ZQ_FUZZ_TARGET(WalkBoxes, const uint8_t* data, size_t size)
{
    zqfuzz::Begin();
    zqfuzz::Put("fuzz.wbox", data, size);
    {
        Handle<WalkBoxes> handle("fuzz.wbox");
        if (WalkBoxes* boxes = handle.ObjectPointer()) {
            zqfuzz::WriteObject("out.wbox", boxes, MetaClassDescription_Typed<WalkBoxes>::GetMetaClassDescription());
            Ask(*boxes);
        }
    }
    zqfuzz::End();
    return 0;
}
