#pragma once
// The base of everything a scene draws for an agent (meshes, texts). An object belongs to one
// scene, is bound to one agent and stands in the scene's render list, kept in ascending order of
// render layer. Drawing is collected: each frame the scene hands every object a RenderParameters
// record and the object queues render instances into the passes of the record's manager; an
// instance without an effect is drawn by calling the object's DoRender with the pass.
//
// The class stands here, below the scene, so that the render-instance manager can call back into
// objects; the scene keeps the render lists, which the object joins and leaves through
// EffectSceneServices.

#include "core/containers/LinkedListBase.h"
#include "core/memory/Ptr.h"
#include "render/device/ZqRenderStateBlock.h"  // ZqRenderPasses

class Agent;
class BoundingBox;
class Camera;
class RenderObject_Mesh;
class Scene;
class Vector3;
class ZqCullingModeInterface;
class ZqRenderInstManager;

void PtrModifyRefCount(Agent*, int);
void PtrModifyRefCount(Scene*, int);

// What a scene hands to a render object's Render.
struct RenderParameters {
    ZqRenderInstManager* mpRenderInstManager = nullptr;  // receives the queued instances
    ZqRenderPasses mRenderPasses;                        // the passes being collected
    Camera* mpCamera = nullptr;
    ZqCullingModeInterface* mpCullingMode = nullptr;
    int mReserved = 0;  // always 0
};

class RenderObjectInterface : public ListNode<RenderObjectInterface, 0>,
                              public ListNode<RenderObjectInterface, 1>,
                              public ListNode<RenderObjectInterface, 2> {
public:
    // Registers the object in the scene's render list at layer 0 (a null scene is allowed).
    explicit RenderObjectInterface(const Ptr<Scene>& scene);
    RenderObjectInterface(const RenderObjectInterface&) = delete;
    RenderObjectInterface& operator=(const RenderObjectInterface&) = delete;
    // Leaves the scene's render list, then drops the agent and the scene.
    virtual ~RenderObjectInterface();

    virtual void InvalidateShaderParamters() {}
    virtual RenderObject_Mesh* CastToMesh() { return nullptr; }
    virtual void PrepareToRender() {}
    // Queues two effectless instances, into passes 1 and 8, whatever the pass set says.
    virtual void Render(const RenderParameters& params);
    virtual bool RenderSelectionBox() { return false; }
    virtual void DoRender(ZqRenderPasses::RenderPass pass) = 0;
    virtual void SetAgent(const Ptr<Agent>& agent);
    virtual bool DoVisibilityTest() { return false; }
    virtual BoundingBox* GetBoundingBox() { return nullptr; }
    virtual float GetObjectScale() { return 1.0f; }
    virtual Vector3 GetObjectAxisScale();

    // Moves the object behind every object of a lower or equal layer; the same layer changes
    // nothing.
    void SetRenderLayer(int layer);

    Scene* GetScene() const { return mpScene.Get(); }
    Agent* GetAgent() const { return mpAgent.Get(); }
    int GetRenderLayer() const { return mRenderLayer; }

    Ptr<Scene> mpScene;
    Ptr<Agent> mpAgent;
    int mRenderLayer = 0;
};
