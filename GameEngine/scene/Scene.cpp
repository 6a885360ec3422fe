/*
 * Scene code covers the scene's agent entries and its meta description. Each entry carries an
 * agent name, that name's Symbol, the entry's scene property set and a runtime set. The entries
 * are streamed by hand as a counted block after the scene's described members. After a good read
 * they are indexed by name in mAgentInfoSet and the transient ones are deleted. The destructor
 * shuts down a scene that is active or still has live agents, and only then deletes camera layers,
 * light groups, entries and the shadow light manager. The remaining meta operations report the
 * name and length, store the cache record and accept chores without doing anything.
 */
#include "scene/Scene.h"

#include "effects/instances/ZqRenderShadowLightManager.h"
#include "meta/ops/ContainerMetaOps.h"
#include "meta/ops/MetaOperationDefaults.h"
#include "meta/stream/MetaStream.h"
#include "scene/Agent.h"
#include "scene/modules/Camera.h"  // the view camera's weak pointer

bool Scene::smOpenedFromTool = false;
LinkedListBase<Scene, 0> Scene::msActiveSceneList;

namespace {

// The same key text as Agent::kTransientKey; the two must stay equal for transient agents to be
// dropped on load.
const char* const kTransientKey = "Scene: Transient";
// The smallest entry a stream can hold: its name's length word and the property set's version.
constexpr int kMinEntryBytes = 8;

}  // namespace

// --- entries -----------------------------------------------------------------------------------

Scene::AgentInfo::AgentInfo() {}

// The copy gets fresh list and set hooks, so it is on no list and in no set until inserted. Its
// scene property set is rebuilt through ImportKeysValuesAndParents rather than copied member by
// member.
Scene::AgentInfo::AgentInfo(const AgentInfo& other)
    : ListNode<AgentInfo, 0>(), IntrusiveSetHook<TagAgentInfoSet>(), mpAgent(other.mpAgent),
      mAgentName(other.mAgentName), mAgentNameSymbol(other.mAgentNameSymbol), mhRuntimeProps(other.mhRuntimeProps),
      mhDeepReferenceScene(other.mhDeepReferenceScene)
{
    mAgentSceneProps.ImportKeysValuesAndParents(other.mAgentSceneProps, false, true, Handle<PropertySet>());
}

Scene::AgentInfo::~AgentInfo() {}

MetaOpResult Scene::AgentInfo::MetaOperation_Serialize(void* pObj, const MetaClassDescription* pClassDescription,
                                                       const MetaMemberDescription* pContextDescription,
                                                       void* pUserData)
{
    AgentInfo* entry = static_cast<AgentInfo*>(pObj);
    MetaStream* stream = static_cast<MetaStream*>(pUserData);
    // Only the entry's own parents are written: those it inherits from a referenced scene's entry
    // are taken off for the write and put back after.
    const bool inherits = stream->IsWrite() && entry->mhDeepReferenceScene.ObjectPointer() != nullptr;
    if (inherits)
        Scene::ClearDeepReferencedAgents(entry);
    const MetaOpResult result = Meta::MetaOperation_Serialize(pObj, pClassDescription, pContextDescription, pUserData);
    // The Symbol is recomputed from mAgentName after both reads and writes, so the set key always
    // matches the streamed name.
    entry->mAgentNameSymbol = Symbol(entry->mAgentName);
    entry->mAgentSceneProps.mPropertyFlags.Set(eSceneSetStreamed);
    if (inherits)
        Scene::BuildDeepReferenceAgentParents(entry);
    // Any result other than a failure is reported as success.
    return result == eMetaOp_Fail ? eMetaOp_Fail : eMetaOp_Succeed;
}

void Scene::AddSceneInfo::InternalGetMetaClassDescription(MetaClassDescription*) {}

void Scene::AgentInfo::InternalGetMetaClassDescription(MetaClassDescription* pDesc)
{
    static MetaMemberDescription sAgent, sName, sProps;
    static MetaOperationDescription sSerialize;
    ZQ_META_MEMBER(pDesc, sAgent, AgentInfo, mpAgent, 0);
    ZQ_META_MEMBER(pDesc, sName, AgentInfo, mAgentName, 0);
    ZQ_META_MEMBER(pDesc, sProps, AgentInfo, mAgentSceneProps, 0);
    ContainerMeta::Install(pDesc, sSerialize, eMetaOpSerialize, &AgentInfo::MetaOperation_Serialize);
}

namespace {

// ObjectState of the agent list: every entry's, in order; all must succeed.
MetaOpResult AgentListObjectState(void* pObj, const MetaClassDescription*, const MetaMemberDescription*,
                                  void* pUserData)
{
    // Every entry is checked even after one fails, so each one's ObjectState runs, and one failure
    // fails the list.
    const Scene::AgentList* list = static_cast<const Scene::AgentList*>(pObj);
    MetaClassDescription* entryClass = MetaClassDescription_Typed<Scene::AgentInfo>::GetMetaClassDescription();
    bool ok = true;
    for (Scene::AgentInfo* entry = list->mpHead; entry; entry = entry->mpNext) {
        if (PerformMetaOperation(entry, entryClass, nullptr, eMetaOpObjectState, Meta::MetaOperation_ObjectState,
                                 pUserData) == eMetaOp_Fail)
            ok = false;
    }
    return ok ? eMetaOp_Succeed : eMetaOp_Fail;
}

}  // namespace

void MetaClassDescriber<Scene::AgentList>::Describe(MetaClassDescription* pDesc)
{
    static MetaOperationDescription sObjectState;
    // The list is left out of generic serialization (m[4] is also marked not serialized);
    // SerializeAgentList streams it itself.
    pDesc->mClassFlags |= kMetaClass_NotSerialized;
    ContainerMeta::Install(pDesc, sObjectState, eMetaOpObjectState, AgentListObjectState);
}

// --- the scene -----------------------------------------------------------------------------------

Scene::Scene()
    : mTimeScale(1.0f), mbActive(false), mbHidden(false), mbInputEnabled(true), mbPreparedToRender(false),
      mbShuttingDown(false), mbPreloadable(true), mFlags(0), mAmbientColor(Color::Black), mShadowColor(Color::Black),
      mPriority(0), mbAfterEffectEnabled(false), mGlowClearColor(Color::Black), mb2DShadowEnabled(false),
      m2DShadowSize(0.0f), m2DShadowCIntensity(0.0f), m2DShadowBIntensity(0.0f), m2DShadowZMin(0.0f),
      m2DShadowZMax(0.0f), mFXColorActive(false), mFXColor(Color::Black), mFXColorOpacity(0.0f),
      mbFXCartoonActive(false), mFXCartoonSize(0.0f), mFXCartoonColorSize(0.0f), mFXLevelsActive(false),
      mFXLevelsBlack(0.0f), mFXLevelsWhite(0.0f), mFXLevelsIntensity(0.0f), mFXSatR(0.0f), mFXSatG(0.0f), mFXSatB(0.0f),
      mFXSatRGB(0.0f), mbHDRLightMap(false), mHDRLightMapIntensity(1.0f), mbFogEnabled(false), mFogColor(Color::Black),
      mFogMinDistance(0.0f), mFogMaxDistance(0.0f), mbSpecMultEnabled(false), mSpecMultColor(1.0f),
      mSpecMultIntensity(1.0f), mSpecMultExponent(1.0f)
{
    // Each scene creates its own shadow light manager, which the destructor deletes last.
    mpShadowLightManager = ZqRenderShadowLightManager::Create(this);
}

// The copy is a default scene: nothing is taken from the source.
Scene::Scene(const Scene&) : Scene() {}

Scene::~Scene()
{
    // An active scene, or one whose entries still have agents, is shut down first: its agents
    // are freed and it leaves the active list.
    bool liveAgents = mbActive;
    // The scan stops at the first entry that still holds an agent, or skips entirely when the
    // scene is active.
    for (AgentInfo* entry = mAgentList.mpHead; entry && !liveAgents; entry = entry->mpNext)
        liveAgents = entry->mpAgent != nullptr;
    if (liveAgents)
        Shutdown();
    DeleteCameraLayers();
    msActiveSceneList.remove(this);
    DeleteLightGroups();
    DeleteEntries();
    delete mpShadowLightManager;
}

void Scene::DeleteEntries()
{
    // The name index is emptied before the list deletes the entries it owns.
    mAgentInfoSet.clear();
    mAgentList.clear_and_delete();
}

Scene::AgentInfo* Scene::FindAgentInfo(const Symbol& name) { return mAgentInfoSet.ValueAtKey(name); }

Ptr<Agent> Scene::GetAgent()
{
    // The scene's own agent is the entry whose name equals the scene's name; null when there is no
    // such entry.
    AgentInfo* entry = FindAgentInfo(Symbol(mName));
    return entry ? entry->mpAgent : Ptr<Agent>();
}

// The handle stays null until MetaOperation_AddToCache has stored a cache record.
Handle<Scene> Scene::GetSceneHandle() const { return mpObjInfo ? Handle<Scene>(mpObjInfo) : Handle<Scene>(); }

bool Scene::SerializeAgentList(MetaStream& stream)
{
    MetaClassDescription* entryClass = MetaClassDescription_Typed<AgentInfo>::GetMetaClassDescription();
    bool ok = true;
    stream.BeginBlock();
    int count = mAgentList.size();
    // On write this writes the list's size. On read it replaces count with the stored value; any
    // entries already listed stay and the new ones are appended.
    stream.serialize_int(count);
    if (stream.IsWrite()) {
        for (AgentInfo* entry = mAgentList.mpHead; entry; entry = entry->mpNext) {
            if (PerformMetaOperation(entry, entryClass, nullptr, eMetaOpSerialize, Meta::MetaOperation_Serialize,
                                     &stream) == eMetaOp_Fail)
                ok = false;
        }
    } else if (count < 0) {
        // A negative stored count marks the stream bad, and nothing is allocated.
        stream.MarkBad("a negative count of agent entries");
    } else if (stream.CheckElementCount(count, kMinEntryBytes)) {
        // Reading stops as soon as the stream turns bad or an entry fails.
        for (int n = 0; n < count && !stream.IsBad(); ++n) {
            AgentInfo* entry = new AgentInfo();
            // Listed before it is read, so a failed entry goes with the scene.
            mAgentList.push_back(entry);
            if (PerformMetaOperation(entry, entryClass, nullptr, eMetaOpSerialize, Meta::MetaOperation_Serialize,
                                     &stream) == eMetaOp_Fail) {
                ok = false;
                break;
            }
        }
    }
    stream.EndBlock();
    // On write only the entries' results count. On read a bad stream also fails the list.
    return ok && !(stream.IsRead() && stream.IsBad());
}

void Scene::IndexAndDropTransientEntries()
{
    // All entries are indexed first, transient ones included, so deleting a transient entry also
    // takes it out of the set.
    for (AgentInfo* entry = mAgentList.mpHead; entry; entry = entry->mpNext)
        mAgentInfoSet.insert(*entry);
    for (AgentInfo* entry = mAgentList.mpHead; entry;) {
        AgentInfo* next = entry->mpNext;
        // An entry is dropped only when the key is present and true; a missing key or false keeps
        // it.
        const bool* transient = entry->mAgentSceneProps.GetKeyValue<bool>(Symbol(kTransientKey), true);
        if (transient && *transient) {
            mAgentList.remove(entry);
            delete entry;  // leaves the set by itself
        }
        entry = next;
    }
}

MetaOpResult Scene::MetaOperation_Serialize(void* pObj, const MetaClassDescription* pClassDescription,
                                            const MetaMemberDescription* pContextDescription, void* pUserData)
{
    Scene* scene = static_cast<Scene*>(pObj);
    MetaStream* stream = static_cast<MetaStream*>(pUserData);
    // The described members are streamed first and the agent block follows them in the same
    // stream, so this order is the file's layout.
    bool ok = Meta::MetaOperation_Serialize(pObj, pClassDescription, pContextDescription, pUserData) != eMetaOp_Fail;
    // Property-set post-load work is held back across the whole agent block and completed
    // afterwards, whether the block succeeded or not.
    PropertySet::DelayPostLoadOperations();
    if (!scene->SerializeAgentList(*stream))
        ok = false;
    PropertySet::CompletePostLoadOperations();
    // On write a failure is only returned. On read it also marks the stream bad, and transient
    // entries are dropped only after a good read.
    if (stream->IsRead()) {
        if (!ok) {
            // A half-read scene must not be kept: a bad stream fails the load.
            stream->MarkBad("a damaged scene");
            return eMetaOp_Fail;
        }
        scene->IndexAndDropTransientEntries();
    }
    return ok ? eMetaOp_Succeed : eMetaOp_Fail;
}

MetaOpResult Scene::MetaOperation_GetLength(void*, const MetaClassDescription*, const MetaMemberDescription*,
                                            void* pUserData)
{
    *static_cast<float*>(pUserData) = 1.0f;
    return eMetaOp_Succeed;
}

MetaOpResult Scene::MetaOperation_SetObjectName(void* pObj, const MetaClassDescription*, const MetaMemberDescription*,
                                                void* pUserData)
{
    static_cast<Scene*>(pObj)->mName = *static_cast<const String*>(pUserData);
    return eMetaOp_Succeed;
}

MetaOpResult Scene::MetaOperation_GetName(void* pObj, const MetaClassDescription*, const MetaMemberDescription*,
                                          void* pUserData)
{
    *static_cast<String*>(pUserData) = String("Scene: ") + static_cast<Scene*>(pObj)->mName;
    return eMetaOp_Succeed;
}

MetaOpResult Scene::MetaOperation_AddToCache(void* pObj, const MetaClassDescription*, const MetaMemberDescription*,
                                             void* pUserData)
{
    // The stored record is what GetSceneHandle builds its handle from.
    static_cast<Scene*>(pObj)->mpObjInfo = static_cast<HandleObjectInfo*>(pUserData);
    return eMetaOp_Succeed;
}

MetaOpResult Scene::MetaOperation_AddToChore(void*, const MetaClassDescription*, const MetaMemberDescription*, void*)
{
    return eMetaOp_Succeed;
}

void Scene::InternalGetMetaClassDescription(MetaClassDescription* pDesc)
{
    // One slot per described member, m[0] to m[20]; describing another member needs a larger
    // array.
    static MetaMemberDescription m[21];
    static MetaOperationDescription sSerialize, sGetLength, sSetObjectName, sGetName, sAddToCache, sAddToChore;
    pDesc->mExtension = "scene";
    // mTimeScale, mbActive and mAgentList are described but not serialized; the agent list goes
    // through SerializeAgentList instead.
    ZQ_META_MEMBER(pDesc, m[0], Scene, mTimeScale, kMetaMember_NotSerialized);
    ZQ_META_MEMBER(pDesc, m[1], Scene, mbActive, kMetaMember_NotSerialized);
    ZQ_META_MEMBER(pDesc, m[2], Scene, mbHidden, 0);
    ZQ_META_MEMBER(pDesc, m[3], Scene, mName, 0);
    ZQ_META_MEMBER(pDesc, m[4], Scene, mAgentList, kMetaMember_NotSerialized);
    ZQ_META_MEMBER(pDesc, m[5], Scene, mReferencedScenes, 0);
    ZQ_META_MEMBER(pDesc, m[6], Scene, mbAfterEffectEnabled, 0);
    ZQ_META_MEMBER(pDesc, m[7], Scene, mGlowClearColor, 0);
    ZQ_META_MEMBER(pDesc, m[8], Scene, mb2DShadowEnabled, 0);
    ZQ_META_MEMBER(pDesc, m[9], Scene, m2DShadowSize, 0);
    ZQ_META_MEMBER(pDesc, m[10], Scene, m2DShadowCIntensity, 0);
    ZQ_META_MEMBER(pDesc, m[11], Scene, m2DShadowBIntensity, 0);
    ZQ_META_MEMBER(pDesc, m[12], Scene, m2DShadowZMin, 0);
    ZQ_META_MEMBER(pDesc, m[13], Scene, m2DShadowZMax, 0);
    ZQ_META_MEMBER(pDesc, m[14], Scene, mFXColorActive, 0);
    ZQ_META_MEMBER(pDesc, m[15], Scene, mFXColor, 0);
    ZQ_META_MEMBER(pDesc, m[16], Scene, mFXColorOpacity, 0);
    ZQ_META_MEMBER(pDesc, m[17], Scene, mFXLevelsActive, 0);
    ZQ_META_MEMBER(pDesc, m[18], Scene, mFXLevelsBlack, 0);
    ZQ_META_MEMBER(pDesc, m[19], Scene, mFXLevelsWhite, 0);
    ZQ_META_MEMBER(pDesc, m[20], Scene, mFXLevelsIntensity, 0);
    ContainerMeta::Install(pDesc, sSerialize, eMetaOpSerialize, &Scene::MetaOperation_Serialize);
    ContainerMeta::Install(pDesc, sGetLength, eMetaOpGetLength, &Scene::MetaOperation_GetLength);
    ContainerMeta::Install(pDesc, sSetObjectName, eMetaOpSetObjectName, &Scene::MetaOperation_SetObjectName);
    ContainerMeta::Install(pDesc, sGetName, eMetaOpGetObjectName, &Scene::MetaOperation_GetName);
    ContainerMeta::Install(pDesc, sAddToCache, eMetaOpAddToCache, &Scene::MetaOperation_AddToCache);
    ContainerMeta::Install(pDesc, sAddToChore, eMetaOpAddToChore, &Scene::MetaOperation_AddToChore);
}
