#pragma once
// The viewport module: a rectangle of the screen in which the agent's scene is drawn a second
// time, through the camera of another agent of the scene (a picture in picture, a monitor, a
// map). An agent whose property sets descend from "module_viewport.prop" gets one
// RenderObject_Viewport, which joins its scene's viewports. Each frame the scene asks it to
// gather the scene's render instances as its camera sees them (Render), the frame's passes draw
// them in its rectangle (GetViewport), and the scene's frame end empties it (RenderEnd).
//
// Keys: "Viewport Origin" and "Viewport Size" (Vector2: fractions of the letter-boxed game area
// while "Viewport Relative" is true, else pixels), "Viewport Camera" (the name of the scene agent
// whose camera it uses). A name that finds no agent, no live agent or no camera gathers nothing.
// Main thread only.

#include "core/containers/LinkedListBase.h"
#include "core/math/Vector.h"
#include "core/memory/MacHeap.h"
#include "core/memory/Ptr.h"
#include "core/text/String.h"
#include "core/text/Symbol.h"
#include "effects/instances/ZqRenderInstManager.h"
#include "meta/description/MetaClassNames.h"
#include "meta/props/PropertySet.h"
#include "resources/cache/Handle.h"

class Agent;
class Scene;
class ZqRenderPasses;
struct ZqRenderViewport;

void PtrModifyRefCount(Agent*, int);
void PtrModifyRefCount(Scene*, int);

class RenderObject_Viewport : public ListNode<RenderObject_Viewport, 0> {
public:
    // Joins the scene's viewports (a null scene is allowed).
    explicit RenderObject_Viewport(Ptr<Scene> scene);
    RenderObject_Viewport(const RenderObject_Viewport&) = delete;
    RenderObject_Viewport& operator=(const RenderObject_Viewport&) = delete;
    ~RenderObject_Viewport();

    static void* operator new(size_t size) { return MacHeap::Alloc(HeapType(-2), long(size)); }
    static void operator delete(void* p) { MacHeap::Free(p); }

    // Binds the four keys on the agent's runtime set and applies them.
    void SetAgent(Ptr<Agent> agent);
    void SetViewportOrigin(Vector2 origin) { mViewportOrigin = origin; }
    void SetViewportSize(Vector2 size) { mViewportSize = size; }
    void SetCamera(String agentName) { mCamera = agentName; }
    void SetViewportRelative(bool relative) { mbViewportRelative = relative; }

    // Gathers the render instances of the scene's visible objects through the camera.
    void Render(const ZqRenderPasses& passes);
    void RenderEnd();
    // The screen rectangle, depth 0 to 1.
    void GetViewport(ZqRenderViewport& viewport);

    static void InternalGetMetaClassDescription(MetaClassDescription* pDesc);

    ZqRenderInstManager mRenderInstManager;
    Ptr<Scene> mpScene;
    Ptr<Agent> mpAgent;
    Vector2 mViewportOrigin;
    Vector2 mViewportSize;
    bool mbViewportRelative = true;
    String mCamera;
};

class Viewport {
public:
    static const Symbol kPropKeyViewportOrigin;
    static const Symbol kPropKeyViewportSize;
    static const Symbol kPropKeyViewportCamera;
    static const Symbol kPropKeyViewportRelative;

    // The module's set-up: one viewport per agent.
    static void OnSetupAgent(Ptr<Agent>& agent, Handle<PropertySet>& moduleProps);
    static void InstallModule();
};

// Viewports are owned by their agent's node: a Ptr counts nothing.
inline void PtrModifyRefCount(RenderObject_Viewport*, int) {}

ZQ_META_CLASS_NAME(RenderObject_Viewport);
