#pragma once
// Chore ("chore"): a named timeline of several agents' animations, sounds, voice lines and
// procedural modules. A chore holds chore resources (the tracks: each names one object to play
// and carries a control animation whose "time", "contribution" and "additive" curves steer it)
// and chore agents (the roles: a world agent's name, the indices of the resources it plays and
// how the agent is attached while the chore runs). The chore owns both lists and deletes them;
// a resource owns the object embedded in the chore file, if any. Playing a chore is
// ChoreInst.h's.
//
// The file (a meta stream holding one Chore), each member in a length block unless its class
// streams without one:
//   Chore members: mName, mFlags, mLength, mNumResources, mNumAgents, mEditorProps,
//     mChoreSceneFile, mRenderDelay, mSynchronizedToLocalization, mDependencies
//   mNumResources resources, no block around each: the ChoreResource members (mVersion,
//     mResName, mResLength, mPriority, mFlags, mResourceGroup, mhObject as a resource name,
//     mControlAnimation, mBlocks, mbNoPose, mbEmbedded, mbEnabled, mbIsAgentResource, the four
//     view flags, mResourceProperties, mResourceGroupInclude, mAAStatus); then, when embedded,
//     the object's class and its handle's class (class names as Strings in resource version 0,
//     class symbols in version 1) and the object by its class's Serialize
//   mNumAgents agents, no block around each: mAgentName, mFlags, mResources, mAttachment,
//     mAABinding
//   mDependencies: "1" then the list's class symbol and the list of names, or "0"
// Writing stores resource version 1, the lists' real counts, and an embedded resource whose
// object is gone as not embedded.
//
// Reading refuses a file (a console line, the stream marked bad, every resource and agent read
// so far deleted) whose counts exceed the bytes left, whose agents list resource indexes outside
// the resource list, whose embedded class ids name no class, or one of whose members, resources,
// agents or embedded objects fails to read.
//
// Dependencies load as the chore is read; names being loaded that way sit on a stack, so chores
// that depend on each other (or on themselves) load each name once.
//
// Main thread only.

#include "animated_values/KeyframedValue.h"
#include "animation/Animation.h"
#include "animation/DependencyLoader.h"
#include "core/Flags.h"
#include "core/containers/DCArray.h"
#include "core/containers/Map.h"
#include "core/containers/Set.h"
#include "core/math/Quaternion.h"
#include "core/math/Vector.h"
#include "core/memory/Ptr.h"
#include "core/text/String.h"
#include "core/text/Symbol.h"
#include "meta/description/MetaClassNames.h"
#include "meta/ops/MetaOperation.h"
#include "meta/props/PropertySet.h"
#include "resources/cache/Handle.h"
#include "resources/cache/HandleObjectInfo.h"

#include <cstdint>
#include <functional>

class Agent;
class Chore;
class ChoreAgent;
class ChoreAgentInst;
class ChoreInst;
class ChoreResource;
class MetaStream;
class PlaybackController;

// A dialog actor's binding to an agent; stored with a chore agent, not read by playback.
class ActorAgentBinding {
public:
    Symbol mActorName;
    Symbol mAgentName;
    static void InternalGetMetaClassDescription(MetaClassDescription* pDesc);
};

class ChoreResource {
public:
    static const Symbol kValueTime;
    static const Symbol kValueContribution;
    static const Symbol kValueAdditiveMask;

    enum : int {
        eNoMoverValues = 0x1,
        eNoLipSync = 0x2,
        eMusic = 0x4,
        eSubtitleSequenceStart = 0x100,
        eSubtitleSequenceEnd = 0x200,
        eNoLipSyncToo = 0x400,
    };

    class Block {
    public:
        float mStartTime = 0.0f;
        float mEndTime = 0.0f;
        bool mbLoopingBlock = false;
        float mScale = 1.0f;
        bool mbSelected = false;  // editor state, never stored
        static void InternalGetMetaClassDescription(MetaClassDescription* pDesc);
    };

    ChoreResource();
    // A copy of the members; the control animation's values are copied one by one (values packed
    // in a file's value block stay with the source) and an embedded object is shared.
    ChoreResource(const ChoreResource& other);
    ChoreResource& operator=(const ChoreResource&) = delete;
    ~ChoreResource();

    void SetEnabled(bool enabled) { mbEnabled = enabled; }
    Animation& GetControlAnimation() { return mControlAnimation; }
    Ptr<AnimationValueInterfaceBase> GetControlValue(const Symbol& name) const;
    template <class T>
    KeyframedValue<T>* GetKeyedControllValue(const Symbol& name) const;
    void SetChore(Chore* chore) { mpChore = chore; }
    // Loads the object and its dependants (nothing when disabled or without a record).
    void Load();
    // Deletes an embedded object this resource holds alone; empties the handle.
    void ClearResource();

    static void InternalGetMetaClassDescription(MetaClassDescription* pDesc);
    static MetaOpResult MetaOperation_Serialize(void*, const MetaClassDescription*, const MetaMemberDescription*,
                                                void*);

    Ptr<Chore> mpChore;
    int32_t mVersion = 0;
    String mResName;
    float mResLength = 2.0f;
    int32_t mPriority = 1;
    Flags mFlags;
    String mResourceGroup;
    HandleBase mhObject;
    Animation mControlAnimation;
    DCArray<Block> mBlocks;
    bool mbNoPose = false;
    bool mbEmbedded = false;
    bool mbEnabled = true;
    bool mbIsAgentResource = false;
    bool mbViewGraphs = false;
    bool mbViewEmptyGraphs = true;
    bool mbViewProperties = false;
    bool mbViewResourceGroups = false;
    PropertySet mResourceProperties;
    Map<String, float> mResourceGroupInclude;
    int32_t mAAStatus = 0;

private:
    bool SerializeEmbedded(MetaStream& stream);
};

class ChoreAgent {
public:
    enum : int {
        eNoMoverValues = 0x1,
        eGroupFilterPassesOthers = 0x2,
    };

    class Attachment {
    public:
        bool mbDoAttach = false;
        String mAttachTo;
        String mAttachToNode;
        Vector3 mAttachPos;
        Quaternion mAttachQuat;
        bool mbAttachPreserveWorldPos = true;
        bool mbLeaveAttachedWhenComplete = false;
        static void InternalGetMetaClassDescription(MetaClassDescription* pDesc);
    };

    const String& GetAgentName() const { return mAgentName; }
    int GetNumResources() const { return mResources.mSize; }
    int GetResourceID(int i) const { return mResources[i]; }
    Ptr<Chore> GetChore() const { return mpChore; }
    void SetChore(Chore* chore) { mpChore = chore; }

    static void InternalGetMetaClassDescription(MetaClassDescription* pDesc);
    static MetaOpResult MetaOperation_Serialize(void*, const MetaClassDescription*, const MetaMemberDescription*,
                                                void*);

    Ptr<Chore> mpChore;
    String mAgentName;
    Flags mFlags;
    DCArray<int> mResources;
    Attachment mAttachment;
    ActorAgentBinding mAABinding;
};

class Chore {
public:
    enum : int {
        eResetNavCams = 0x1,
        eFadeInOut = 0x2,
        eLoopBackground = 0x4,
        eEndPause = 0x8,
    };

    Chore();
    // Resources and agents are copied, so each chore deletes only its own.
    Chore(const Chore& other);
    Chore& operator=(const Chore&) = delete;
    ~Chore();

    int GetNumAgents() const { return mAgents.mSize; }
    int GetNumResources() const { return mResources.mSize; }
    Ptr<ChoreAgent> GetAgent(int index) const;
    Ptr<ChoreResource> GetResource(int index) const { return mResources[index]; }
    // The first agent of that name, letter case ignored; -1 when none.
    int FindAgent(const String& name) const;
    // Every resource of that name (letter case ignored), in list order; false when none.
    bool FindResource(const String& name, DArray<int>& out) const;
    void GetAgentNames(DCArray<String>& out) const;
    // A positive length is kept; otherwise the length becomes the latest block end or control key.
    void SetLength(float length);
    void RemoveAgent(int index);
    // Appends a resource or agent made by the caller; the chore owns it from now on.
    ChoreResource* AddResource(ChoreResource* resource);
    ChoreAgent* AddAgent(ChoreAgent* agent);
    void SetHandle(const HandleBase& handle);
    HandleObjectInfo* GetHandleObjectInfo() const { return mpHandleObjectInfo.Get(); }
    void LoadResources();

    // Playback (ChoreInst.cpp). CreateInstance makes the instance on the controller (which owns
    // it), builds it for the world's agents (a remap that is null or empty: the global one) and
    // sets the controller's name, priority, length and end pause.
    ChoreInst* CreateInstance(int priority, const Map<String, String>* remap, PlaybackController* controller,
                              const Symbol* unused = nullptr);
    // An agent instance of the chore agent for the agent with its resources merged under parent;
    // in no ChoreInst and bound to no controller (the caller deletes it).
    ChoreAgentInst* CreateAgentInstance(Ptr<ChoreAgent> choreAgent, Ptr<Agent> agent, Ptr<PlaybackController> parent);
    void MergeAgentInstance(ChoreAgentInst* instance, Ptr<ChoreAgent> choreAgent, Ptr<PlaybackController> parent);

    static void SetAgentRemap(const Map<String, String>* remap);
    static const Map<String, String>& GetAgentRemap();
    static float GetChoreFadeTime() { return 0.25f; }

    static void InternalGetMetaClassDescription(MetaClassDescription* pDesc);
    static MetaOpResult MetaOperation_AddToCache(void*, const MetaClassDescription*, const MetaMemberDescription*,
                                                 void*);
    static MetaOpResult MetaOperation_GetLength(void*, const MetaClassDescription*, const MetaMemberDescription*,
                                                void*);
    static MetaOpResult MetaOperation_LoadDependantResources(void*, const MetaClassDescription*,
                                                             const MetaMemberDescription*, void*);
    static MetaOpResult MetaOperation_ObjectState(void*, const MetaClassDescription*, const MetaMemberDescription*,
                                                  void*);
    static MetaOpResult MetaOperation_Serialize(void*, const MetaClassDescription*, const MetaMemberDescription*,
                                                void*);
    static MetaOpResult MetaOperation_SetObjectName(void*, const MetaClassDescription*, const MetaMemberDescription*,
                                                    void*);
    static MetaOpResult MetaOperation_CollectTyped(void*, const MetaClassDescription*, const MetaMemberDescription*,
                                                   void*);

    String mName;
    Flags mFlags;
    float mLength = 0.0f;
    int32_t mNumResources = 0;
    int32_t mNumAgents = 0;
    PropertySet mEditorProps;
    String mChoreSceneFile;
    int32_t mRenderDelay = 0;
    Symbol mSynchronizedToLocalization;
    DependencyLoader<true> mDependencies;
    DCArray<Ptr<ChoreResource>> mResources;
    DCArray<Ptr<ChoreAgent>> mAgents;
    Ptr<HandleObjectInfo> mpHandleObjectInfo;

private:
    bool ReadParts(MetaStream& stream);
    void DeleteParts();
    bool mbLoadingResources = false;
};

inline void PtrModifyRefCount(Chore*, int) {}
inline void PtrModifyRefCount(ChoreAgent*, int) {}
inline void PtrModifyRefCount(ChoreResource*, int) {}

ZQ_META_CLASS_NAME(ActorAgentBinding);
ZQ_META_CLASS_NAME_AS(ChoreResource::Block, "ChoreResource::Block");
ZQ_META_CLASS_NAME(ChoreResource);
ZQ_META_CLASS_NAME_AS(ChoreAgent::Attachment, "ChoreAgent::Attachment");
ZQ_META_CLASS_NAME(ChoreAgent);
ZQ_META_CLASS_NAME(Chore);

template <class T>
KeyframedValue<T>* ChoreResource::GetKeyedControllValue(const Symbol& name) const
{
    Ptr<AnimationValueInterfaceBase> value = GetControlValue(name);
    if (!value ||
        value->GetMetaClassDescription() != MetaClassDescription_Typed<KeyframedValue<T>>::GetMetaClassDescription())
        return nullptr;
    return static_cast<KeyframedValue<T>*>(value.Get());
}
