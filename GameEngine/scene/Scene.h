#pragma once
// A scene: the resource of the extension "scene". Its file holds the scene's settings, its agent
// entries (Scene::AgentInfo: an agent's name and its scene property set) and the scenes it
// references. The object cache makes a scene when a handle first asks for it (construction,
// then Serialize reading) and owns it: a Ptr<Scene> counts nothing. A loaded scene is inert until
// it is activated, when its entries become live agents.
//
// The stream, after the object stream's header: the serialized members in description order
// (mbHidden, mName, mReferencedScenes as resource names, the after-effect, 2D-shadow, colour and
// levels settings), then the agent list in one length block: a 32-bit count and each entry's
// name and scene property set. Reading keeps duplicate names in the list (only the first is
// found by name) and drops transient entries ("Scene: Transient" true, inherited too). A file
// that runs out, lies about a count or holds a damaged property set fails the load with a console
// line, so the cache never keeps half a scene. Each referenced scene read holds a lock on its
// record, so a loaded scene keeps the scenes it references loaded.
//
// Main thread only.

#include "core/Color.h"
#include "core/DCArray.h"
#include "core/IntrusiveSet.h"
#include "core/LinkedListBase.h"
#include "core/MacHeap.h"
#include "core/Ptr.h"
#include "core/String.h"
#include "core/Symbol.h"
#include "core/WeakPtr.h"
#include "meta/MetaClassNames.h"
#include "meta/MetaOperation.h"
#include "meta/PropertySet.h"
#include "resources/Handle.h"

#include <bits/stl_function.h>  // std::less alone
#include <cstddef>
#include <cstdint>

class Agent;
class Camera;
class LightGroup;
class LightInstance;
class RenderObjectInterface;
class RenderObject_Viewport;
class Scene;
struct TagAgentInfoSet {};

void PtrModifyRefCount(Agent*, int);
// Scenes belong to the object cache: a Ptr<Scene> counts nothing.
void PtrModifyRefCount(Scene*, int);

class Scene : public WeakPointerID, public ListNode<Scene, 0> {
public:
    class CameraLayer;

    // One agent entry: the agent's name, its scene property set, and while the scene is active
    // the live agent and its runtime set. Entries live on the engine heap.
    class AgentInfo : public ListNode<AgentInfo, 0>, public IntrusiveSetHook<TagAgentInfoSet> {
    public:
        AgentInfo();
        // Copies the agent pointer, name, scene set (keys, values and parents) and handles; the
        // copy is in no list and no set.
        AgentInfo(const AgentInfo& other);
        AgentInfo& operator=(const AgentInfo&) = delete;
        ~AgentInfo();

        static void* operator new(size_t size) { return MacHeap::Alloc(HeapType(-2), long(size)); }
        static void operator delete(void* p) { MacHeap::Free(p); }

        static void InternalGetMetaClassDescription(MetaClassDescription* pDesc);
        static MetaOpResult MetaOperation_Serialize(void*, const MetaClassDescription*, const MetaMemberDescription*,
                                                    void*);

        // mAgentSceneProps flags
        enum : int {
            eSceneSetOfAgent = 0x1,  // the entry's agent was made
            eSceneSetStreamed = 0x8000,
        };

        Ptr<Agent> mpAgent;
        String mAgentName;
        Symbol mAgentNameSymbol;
        PropertySet mAgentSceneProps;
        Handle<PropertySet> mhRuntimeProps;
        Handle<Scene> mhDeepReferenceScene;
    };

    typedef LinkedListBase<AgentInfo, 0> AgentList;
    typedef IntrusiveSet<Symbol, AgentInfo, TagAgentInfoSet, std::less<Symbol>> AgentInfoSet;

    // mFlags
    enum : int {
        eKeepAgentsOutOfSaves = 0x1,
        eStopMotion = 0x2,
    };

    Scene();
    // A copy is a new, empty scene: nothing of the source is copied.
    Scene(const Scene&);
    Scene& operator=(const Scene&) = delete;
    ~Scene() override;

    // Scenes live on the engine heap, whoever makes them (the cache through the description).
    static void* operator new(size_t size) { return MacHeap::Alloc(HeapType(-2), long(size)); }
    static void operator delete(void* p) { MacHeap::Free(p); }

    // The first entry of that name (entries whose name was taken are not found).
    AgentInfo* FindAgentInfo(const Symbol& name);
    // The agent of the entry named like the scene (its own agent), or null.
    Ptr<Agent> GetAgent();
    void SetName(const String& name) { mName = name; }
    const String& GetName() const { return mName; }
    // A handle on the scene's own cache record; empty when the scene was never registered.
    Handle<Scene> GetSceneHandle() const;
    bool IsActive() const { return mbActive; }
    bool IsHidden() const { return mbHidden; }
    void SetHidden(bool hidden) { mbHidden = hidden; }
    // The cached view camera while it lives; the camera layers come with the scene settings.
    Camera* GetViewCamera();

    static void InternalGetMetaClassDescription(MetaClassDescription* pDesc);
    static MetaOpResult MetaOperation_Serialize(void*, const MetaClassDescription*, const MetaMemberDescription*,
                                                void*);
    static MetaOpResult MetaOperation_GetLength(void*, const MetaClassDescription*, const MetaMemberDescription*,
                                                void*);
    static MetaOpResult MetaOperation_SetObjectName(void*, const MetaClassDescription*, const MetaMemberDescription*,
                                                    void*);
    static MetaOpResult MetaOperation_GetName(void*, const MetaClassDescription*, const MetaMemberDescription*, void*);
    static MetaOpResult MetaOperation_AddToCache(void*, const MetaClassDescription*, const MetaMemberDescription*,
                                                 void*);
    static MetaOpResult MetaOperation_AddToChore(void*, const MetaClassDescription*, const MetaMemberDescription*,
                                                 void*);

    // Read once by each start of the Lua state ("sceneOpenedFromTool") and cleared.
    static bool smOpenedFromTool;
    static LinkedListBase<Scene, 0> msActiveSceneList;

    DCArray<String> mCameraChangeCallbacks;
    float mTimeScale;
    bool mbActive;
    bool mbHidden;
    bool mbInputEnabled;
    bool mbPreparedToRender;
    bool mbShuttingDown;
    bool mbPreloadable;
    String mName;
    AgentList mAgentList;
    AgentInfoSet mAgentInfoSet;
    DCArray<HandleLock<Scene>> mReferencedScenes;
    int mFlags;
    Color mAmbientColor;
    Color mShadowColor;
    int mPriority;
    // (the cached view camera joins with the cameras and camera layers)
    DCArray<Ptr<Agent>> mAgentsToDelete;
    LinkedListBase<CameraLayer, 0> mCameraLayers;
    LinkedListBase<LightInstance, 0> mLightInstances;
    LinkedListBase<LightGroup, 0> mLightGroups;
    LinkedListBase<RenderObjectInterface, 0> mRenderObjects;
    LinkedListBase<RenderObject_Viewport, 0> mViewports;
    Ptr<HandleObjectInfo> mpObjInfo;
    bool mbAfterEffectEnabled;
    Color mGlowClearColor;
    bool mb2DShadowEnabled;
    float m2DShadowSize;
    float m2DShadowCIntensity;
    float m2DShadowBIntensity;
    float m2DShadowZMin;
    float m2DShadowZMax;
    bool mFXColorActive;
    Color mFXColor;
    float mFXColorOpacity;
    bool mbFXCartoonActive;
    float mFXCartoonSize;
    float mFXCartoonColorSize;
    bool mFXLevelsActive;
    float mFXLevelsBlack;
    float mFXLevelsWhite;
    float mFXLevelsIntensity;
    float mFXSatR, mFXSatG, mFXSatB, mFXSatRGB;
    bool mbHDRLightMap;
    float mHDRLightMapIntensity;
    bool mbFogEnabled;
    Color mFogColor;
    float mFogMinDistance, mFogMaxDistance;
    bool mbSpecMultEnabled;
    float mSpecMultColor, mSpecMultIntensity, mSpecMultExponent;

private:
    bool SerializeAgentList(MetaStream& stream);
    void IndexAndDropTransientEntries();
    void DeleteEntries();
};

inline const Symbol& IntrusiveSetKey(const Scene::AgentInfo& entry, TagAgentInfoSet*) { return entry.mAgentNameSymbol; }

ZQ_META_CLASS_NAME(Scene);
ZQ_META_CLASS_NAME_AS(Scene::AgentInfo, "Scene::AgentInfo");
// The agent list: streamed by the scene itself, never by the member-wise serializer.
ZQ_META_CLASS_NAME_AS(Scene::AgentList, "LinkedList<Scene::AgentInfo,0>");
template <>
struct MetaClassDescriber<Scene::AgentList> {
    static void Describe(MetaClassDescription* pDesc);
};
