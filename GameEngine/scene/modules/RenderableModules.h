#pragma once
// The renderable and text agent modules: an agent whose property sets descend from
// "module_renderable.prop" gets a mesh render object, one that descends from "module_text.prop" a
// text render object (unless its node carries one already). Both objects are made in the agent's
// scene, which lists and draws them, are given the agent (which binds them to its render or text
// keys) and hang on the agent's node under the empty symbol, where other code finds them by
// class. The agent's node deletes them.
//
// The mesh and text objects belong to the mesh and text code, which answer SceneMeshServices and
// SceneTextServices from their start-up; with the defaults a module makes nothing.
//
// Also here: the class descriptions of the render-object base and of the value classes of the
// renderable module's keys "Render Depth Test Function" (ZTestFunction) and "Camera Facing Type"
// (CameraFacingTypes). Main thread only.

#include "core/ServiceSeam.h"
#include "core/memory/Ptr.h"
#include "meta/description/MetaClassNames.h"
#include "meta/props/PropertySet.h"
#include "resources/cache/Handle.h"

class Agent;
class MetaClassDescription;
class RenderObjectInterface;
class Scene;
struct ZTestFunction;
enum CameraFacingTypes : int;

void PtrModifyRefCount(Agent*, int);
void PtrModifyRefCount(Scene*, int);

// The mesh and text objects are made by two services classes, each answered by its object's own
// code, so either can be present without the other. AttachObject hangs an object made there on
// the agent's node under the empty symbol, described as its own class.
class SceneMeshServices : public ServiceSeam<SceneMeshServices> {
public:
    virtual ~SceneMeshServices() = default;

    // A new object made in the scene (which lists it), or null.
    virtual RenderObjectInterface* NewMeshObject(const Ptr<Scene>&) { return nullptr; }
    virtual void AttachObject(Agent&, RenderObjectInterface*) {}
};

class SceneTextServices : public ServiceSeam<SceneTextServices> {
public:
    virtual ~SceneTextServices() = default;

    // A new object made in the scene (which lists it), or null.
    virtual RenderObjectInterface* NewTextObject(const Ptr<Scene>&) { return nullptr; }
    // Whether the agent's node carries a text object already.
    virtual bool HasTextObject(Agent&) { return false; }
    virtual void AttachObject(Agent&, RenderObjectInterface*) {}
};

class Renderable {
public:
    // A mesh render object for every set-up of an agent the module is on for.
    static void OnSetupAgent(Ptr<Agent>& agent, Handle<PropertySet>& moduleProps);
    static void InstallModule();
};

class Text {
public:
    // A text render object for an agent the module is on for and that has none.
    static void OnSetupAgent(Ptr<Agent>& agent, Handle<PropertySet>& moduleProps);
    static void InstallModule();
};

// Descriptions of classes declared below the scene.
ZQ_META_CLASS_NAME(RenderObjectInterface);
ZQ_META_CLASS_NAME(ZTestFunction);
ZQ_META_CLASS_NAME(CameraFacingTypes);
template <class T>
struct MetaClassDescriber;
template <>
struct MetaClassDescriber<RenderObjectInterface> {
    static void Describe(MetaClassDescription* pDesc);
};
template <>
struct MetaClassDescriber<ZTestFunction> {
    static void Describe(MetaClassDescription* pDesc);
};
template <>
struct MetaClassDescriber<CameraFacingTypes> {
    static void Describe(MetaClassDescription* pDesc);
};
