#pragma once
// The scene module: the object that hangs on a scene's own agent (the agent named like the
// scene, whose property set descends from "module_scene.prop") and binds 49 of that agent's keys
// to setters of the scene, so that a change by the file, a chore or a script reaches the scene.
// Made with the binding in place and every bound key applied once ("Active Camera" once more
// when the agents set up with the scene's agent are set up: their cameras come after it);
// destroyed with the agent's node, which removes the binding.
//
// A key whose value is of another class than its setter takes is ignored. Main thread only.

#include "core/memory/MacHeap.h"
#include "core/memory/Ptr.h"
#include "meta/description/MetaClassNames.h"

class Agent;
class MetaClassDescription;
class Scene;

void PtrModifyRefCount(Agent*, int);
void PtrModifyRefCount(Scene*, int);

class SceneInstData {
public:
    explicit SceneInstData(Ptr<Agent> agent);
    SceneInstData(const SceneInstData&) = delete;
    SceneInstData& operator=(const SceneInstData&) = delete;
    ~SceneInstData();

    static void* operator new(size_t size) { return MacHeap::Alloc(HeapType(-2), long(size)); }
    static void operator delete(void* p) { MacHeap::Free(p); }

    // The bound keys, in binding order (null past the last).
    static const char* GetKey(int n);
    static const int kKeyCount;

    // Applies "Active Camera" again: the scene's agent is set up before the cameras it names.
    void ApplyActiveCamera();

    static void InternalGetMetaClassDescription(MetaClassDescription* pDesc);

    Ptr<Agent> mpAgent;
    Scene* mpScene;
};

ZQ_META_CLASS_NAME(SceneInstData);
