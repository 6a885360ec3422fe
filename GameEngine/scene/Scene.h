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
// Activation (SceneLifecycle.cpp): scripts ask for a scene to be opened (replacing every active
// scene), added or removed; the requests are carried out by the next UpdateScenes, once a frame,
// so a script never tears down the scene it runs in. An active scene is in msActiveSceneList,
// ordered by render priority, and holds one handle count and one lock on its own cache record.
// Its entries then have live agents whose runtime sets (named by GetRuntimePropertiesName) the
// save manager keeps across activations (SceneAgents.cpp).
//
// A scene's references are followed in every walk (locking, the agents they contribute, the
// inheritance between same-named entries); a reference that leads back to a scene already on the
// walk's path is dropped with a console line, so a cycle in the files is never followed.
//
// Main thread only.

#include "core/containers/ContainersFwd.h"
#include "core/containers/DCArray.h"
#include "core/containers/IntrusiveSet.h"
#include "core/containers/LinkedListBase.h"
#include "core/math/Color.h"
#include "core/memory/MacHeap.h"
#include "core/memory/Ptr.h"
#include "core/memory/WeakPtr.h"
#include "core/text/String.h"
#include "core/text/Symbol.h"
#include "meta/description/MetaClassNames.h"
#include "meta/ops/MetaOperation.h"
#include "meta/props/PropertySet.h"
#include "playback/PlaybackFaces.h"
#include "resources/cache/Handle.h"

#include <bits/stl_function.h>  // std::less alone
#include <cstddef>
#include <cstdint>

class Agent;
class Camera;
class HandleBase;
class LightGroup;
class ObjCacheMgr;
class LightInstance;
class RenderObjectInterface;
class RenderObject_Viewport;
class Quaternion;
class Scene;
class Vector3;
class ZqCullingModeInterface;
class ZqRenderInstManager;
class ZqRenderPasses;
class ZqRenderShadowLightManager;
struct SoundReverbPreset;
struct TagAgentInfoSet {};

void PtrModifyRefCount(Agent*, int);
// Scenes belong to the object cache: a Ptr<Scene> counts nothing.
void PtrModifyRefCount(Scene*, int);

class Scene : public PlaybackScene, public ListNode<Scene, 0> {
public:
    // The controllers bound to the scene run at their own time scale times this one.
    float GetPlaybackTimeScale() const override { return mTimeScale; }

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

        // The seven scene keys at the values a new entry has.
        void InitializeSceneKeys();
        // Keeps the runtime set with the save manager when it holds state of its own, else hands
        // it back; the agent is about to go.
        void ReleaseRuntimeProperties(Ptr<Scene> scene);
        // Points entries of `scene` (and of the scenes it references) named like this one at the
        // next scene down each chain of references that also has the name.
        void DeepReferenceFixUp(const Handle<Scene>& scene, AgentInfo* target);

        Ptr<Agent> mpAgent;
        String mAgentName;
        Symbol mAgentNameSymbol;
        PropertySet mAgentSceneProps;
        Handle<PropertySet> mhRuntimeProps;
        Handle<Scene> mhDeepReferenceScene;
    };

    // An add request: the scene's resource name and the Lua text run once it is active.
    struct AddSceneInfo {
        String mSceneName;
        String mEntryPoint;
        static void InternalGetMetaClassDescription(MetaClassDescription* pDesc);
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

    // --- requests and the per-frame update (SceneLifecycle.cpp) ---
    // The last open request of a frame wins; add requests are kept once per exact name.
    static void OpenScene(const String& name, const String& entryPoint);
    static void AddScene(const String& name, const String& entryPoint);
    // A removal request: the name with the extension "scene".
    static void RemoveScene(const String& name);
    // "EngineOnScenePreOpen" with the open request pending now, when the function exists.
    static void DoPreSceneOpenCallback();
    // Deletions queued during the frame, then the open, the adds and the removals.
    static void UpdateScenes();
    // Ends the game world: dialogs, triggers and moving agents stopped, every scene shut down.
    static void ShutdownAll();

    void Initialize();
    void Shutdown();
    void Preload();
    void SetPriority(int priority);

    // --- render lists and the scene's frame (SceneRender.cpp) ---
    // Inserts by render layer: after every object of a lower or equal layer.
    void AddRenderObject(RenderObjectInterface* object);
    void RemoveRenderObject(RenderObjectInterface* object);
    void AddRenderViewport(RenderObject_Viewport* viewport);
    void RemoveRenderViewport(RenderObject_Viewport* viewport);
    // The viewports whose agent is not hidden.
    int GetViewportCount();
    // Prepares the render objects of visible agents, once per activation.
    void PrepareToRender();
    // Prepare-to-render on every render object whose agent is not hidden (no flag involved).
    void PrepareRenderObjects();
    // Hands the after-effect settings over, queues the visible objects' render instances seen
    // through the camera (none without one) and lets every visible viewport gather its own.
    void Render(Camera* camera, ZqCullingModeInterface* culling, const ZqRenderPasses& passes);
    // One object, whatever its agent's visibility.
    void RenderObject(RenderObjectInterface* object, Camera* camera, ZqCullingModeInterface* culling,
                      const ZqRenderPasses& passes);
    // Empties the scene's and its viewports' render instances after the frame.
    void RenderEnd();
    bool BeginFrameShadowLights(bool& unused);
    void EndFrameShadowLights();
    ZqRenderInstManager& GetRenderInstManager() { return *mRenderInstManager.mpManager; }

    // --- lights and light groups (SceneLights.cpp) ---
    void AddLightInstance(LightInstance* light);
    // Takes the light out of the list and out of every group it names; a group the scene lacks is
    // made (empty) first, except while the scene shuts down, when its groups are already gone.
    void RemoveLightInstance(LightInstance* light);
    LightGroup* CreateLightGroup(const Symbol& name);
    // The first group of that name; made when missing and `create` is set, else null.
    LightGroup* GetLightGroup(const Symbol& name, bool create);
    void DeleteLightGroups();

    int GetPriority() const { return mPriority; }
    static Scene* GetBottomScene();
    static String GetWorldSceneName();
    static Scene* FindScene(const String& name);
    static bool IsActiveScene(const String& name);

    // --- agents of the scene (SceneAgents.cpp) ---
    static const Symbol kSceneStartPosKey;
    static const Symbol kSceneStartRotKey;  // "Scene: Start Quaterion"
    static const Symbol kSceneStartVisibilityKey;
    static const Symbol kSceneTransientKey;
    static const Symbol kSceneAttachedKey;
    static const Symbol kSceneAttachedAgentKey;
    static const Symbol kSceneAttachedNodeKey;

    // SetAgentInitial / RestoreAgentToInitial flags
    enum : int {
        eInitialTransform = 0x1,  // position, rotation and attachment
        eInitialVisibility = 0x2,
        eInitialOtherSet = int(0xF0000000u),  // the first class set / the deep-reference scene set
    };

    // The first entry of that name (entries whose name was taken are not found).
    AgentInfo* FindAgentInfo(const Symbol& name);
    // The agent of the entry named like the scene (its own agent), or null.
    Ptr<Agent> GetAgent();
    void CreateAgentFromAgentInfo(AgentInfo* entry);
    AgentInfo* AddAgent(const String& name, Handle<PropertySet>& classProps, const Vector3& position,
                        const Quaternion& rotation, bool transient);
    AgentInfo* AddAgent(const String& name, Handle<PropertySet>& classProps);
    Ptr<Agent> CreateAgent(const String& name, Handle<PropertySet>& classProps, const Vector3& position,
                           const Quaternion& rotation, bool transient);
    void SetAgentInfoProperties(AgentInfo* entry, Handle<PropertySet>& classProps);
    void InsertAgentInfo(const String& name, const String& beforeName);
    Handle<PropertySet> GetAgentRuntimeProperties(const String& agentName);
    Handle<PropertySet> GetAgentSceneProperties(const String& agentName);
    void GetAgentNames(Set<String, std::less<String>>& names);
    String GetRuntimePropertiesName(const AgentInfo* entry) const;
    String GetScenePropertiesName(const AgentInfo* entry) const;
    void RenameAgent(Ptr<Agent> agent, const String& name);
    void SetAgentInitial(Ptr<Agent> agent, int flags);
    void RestoreAgentToInitial(Ptr<Agent> agent, int flags);
    void RestoreAllAgentsToInitial(int flags);
    void RequestDeleteAgent(Ptr<Agent> agent);
    void DeleteQueuedAgents();
    void Reference(const Handle<Scene>& scene);
    void LockReferencedScenes();
    void UnlockReferencedScenes();
    void CreateReferencedAgents();
    static void BuildDeepReferenceAgentParents(AgentInfo* entry);
    static void ClearDeepReferencedAgents(AgentInfo* entry);
    void ClearReferencedAgents();

    void SetName(const String& name) { mName = name; }
    const String& GetName() const { return mName; }
    // A handle on the scene's own cache record; empty when the scene was never registered.
    Handle<Scene> GetSceneHandle() const;
    bool IsActive() const { return mbActive; }
    bool IsHidden() const { return mbHidden; }
    void SetHidden(bool hidden) { mbHidden = hidden; }
    // --- settings (SceneSettings.cpp): the setters the scene agent's keys drive ---
    // The scene module's set-up: the scene's own agent gets the key binding.
    static void OnSetupAgent(Ptr<Agent>& agent, Handle<PropertySet>& moduleProps);
    static void InstallModule();
    int GetFlags() const { return mFlags; }
    void FlushObjsShaderParameters();
    void SetAmbientColor(Color color);
    void SetShadowColor(Color color);
    void SetStopMotion(bool on);
    void SetWalkBoxes(const HandleBase& walkBoxes);
    void SetExcludeFromSaveGames(bool exclude);
    void SetTimeScale(float scale);
    void SetInputEnabled(bool enabled) { mbInputEnabled = enabled; }
    void SetSceneGroup_Master(float level);
    void SetSceneGroup_Voice(float level);
    void SetSceneGroup_SFX(float level);
    void SetSceneGroup_Music(float level);
    void SetSceneGroup_Ambient(float level);
    void SetSceneReverb(SoundReverbPreset preset);
    void SetSceneReverbScale(float scale);
    void SetPreloadable(bool preloadable) { mbPreloadable = preloadable; }
    void SetAfterEffectEnabled(bool on) { mbAfterEffectEnabled = on; }
    void SetGlowClearColor(Color color) { mGlowClearColor = color; }
    void Set2DShadowEnabled(bool on) { mb2DShadowEnabled = on; }
    void Set2DShadowSize(float v) { m2DShadowSize = v; }
    void Set2DShadowBIntensity(float v) { m2DShadowBIntensity = v; }
    void Set2DShadowCIntensity(float v) { m2DShadowCIntensity = v; }
    void Set2DShadowZNear(float v) { m2DShadowZMin = v; }
    void Set2DShadowZFar(float v) { m2DShadowZMax = v; }
    void SetFXColorActive(bool on) { mFXColorActive = on; }
    void SetFXColor(Color color) { mFXColor = color; }
    void SetFXColorOpacity(float v) { mFXColorOpacity = v; }
    void SetFXLevelsActive(bool on) { mFXLevelsActive = on; }
    void SetFXLevelsBlack(float v) { mFXLevelsBlack = v; }
    void SetFXLevelsWhite(float v) { mFXLevelsWhite = v; }
    void SetFXLevelsIntensity(float v) { mFXLevelsIntensity = v; }
    void SetFXSatR(float v) { mFXSatR = v; }
    void SetFXSatG(float v) { mFXSatG = v; }
    void SetFXSatB(float v) { mFXSatB = v; }
    void SetFXSatRGB(float v) { mFXSatRGB = v; }
    void SetFogEnabled(bool on);
    void SetFogColor(Color color);
    void SetFogMinDistance(float distance);
    void SetFogMaxDistance(float distance);
    void SetFXCartoonActive(bool on) { mbFXCartoonActive = on; }
    void SetFXCartoonSize(float v) { mFXCartoonSize = v; }
    void SetFXCartoonColorSize(float v) { mFXCartoonColorSize = v; }
    void SetSpecMultEnabled(bool on);
    void SetSpecMultColor(float v);
    void SetSpecMultIntensity(float v);
    void SetSpecMultExponent(float v);
    void SetHDRLightMap(bool on) { mbHDRLightMap = on; }
    void SetHDRLightMapIntensity(float v) { mHDRLightMapIntensity = v; }

    // --- camera layers (CameraLayers.cpp) ---
    // A new layer, newest first; the default layer (Initialize's, id 0) stays the tail.
    CameraLayer* CreateCameraLayer(const String& name, int id);
    // The first layer of that name and id; the device skips at least one frame afterwards.
    void DestroyCameraLayer(const String& name, int id);
    // Every layer (Shutdown).
    void DeleteCameraLayers();
    // The cached view camera while it lives, else the camera of the newest layer that has one.
    Camera* GetViewCamera();
    // On the default layer; nothing without one.
    void PushViewCamera(Ptr<Camera> camera);
    void PopViewCamera(Ptr<Camera> camera);
    void SetViewCamera(Ptr<Camera> camera);
    // "Active Camera": layer name, ":" and camera agent name.
    void SetViewCamera(String layerAndCamera);
    void DoCameraChangeCallback();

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
    static String mDoOpenSceneName;
    static String mDoOpenSceneNameEntryPoint;
    static DCArray<AddSceneInfo> mAddedSceneInfo;
    static DCArray<String> mRemoveScenes;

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

    // --- settings, camera layers and rendering ---
    // A handle that also holds one lock on its record, whatever the resource's class.
    class LockedHandle : public HandleBase {
    public:
        LockedHandle() = default;
        LockedHandle(const LockedHandle&) = delete;
        LockedHandle& operator=(const LockedHandle&) = delete;
        ~LockedHandle() { Assign(nullptr); }
        void Assign(HandleObjectInfo* record)
        {
            if (record)
                record->ModifyLockCount(1);
            if (mpHandleObjectInfo)
                mpHandleObjectInfo->ModifyLockCount(-1);
            SetObject(record);
        }
    };
    // The scene's render-instance manager, made with the scene (kept out of this header).
    class RenderInstances {
    public:
        RenderInstances();
        RenderInstances(const RenderInstances&) = delete;
        RenderInstances& operator=(const RenderInstances&) = delete;
        ~RenderInstances();
        ZqRenderInstManager* mpManager;
    };

    WeakPtr<Camera> mViewCamera;
    LockedHandle mhWalkBoxes;  // "Walk Boxes": kept loaded while the scene names them
    RenderInstances mRenderInstManager;
    // Null until the shadow lights are built.
    ZqRenderShadowLightManager* mpShadowLightManager = nullptr;

private:
    void ChangeReferencedLocks(int delta, DCArray<Scene*>& path);
    bool SerializeAgentList(MetaStream& stream);
    void IndexAndDropTransientEntries();
    void DeleteEntries();
};

inline const Symbol& IntrusiveSetKey(const Scene::AgentInfo& entry, TagAgentInfoSet*) { return entry.mAgentNameSymbol; }

ZQ_META_CLASS_NAME(Scene);
ZQ_META_CLASS_NAME_AS(Scene::AgentInfo, "Scene::AgentInfo");
ZQ_META_CLASS_NAME_AS(Scene::AddSceneInfo, "Scene::AddSceneInfo");
// The agent list: streamed by the scene itself, never by the member-wise serializer.
ZQ_META_CLASS_NAME_AS(Scene::AgentList, "LinkedList<Scene::AgentInfo,0>");
template <>
struct MetaClassDescriber<Scene::AgentList> {
    static void Describe(MetaClassDescription* pDesc);
};
