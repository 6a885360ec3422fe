/*
 * Reads, writes, copies and loads chores: a chore owns resources, each with a control animation,
 * time blocks and a handle to its object (embedded in the file or found by name), and agents that
 * list resources by index. Writing stores the chore's members, then each resource, then each
 * agent; reading drops the old parts, reads the members (among them the two counts) and then
 * ReadParts builds and reads that many resources and agents. A DependencyLoader reads a list of
 * file names and loads each one at once, and a shared set of names in progress stops a name from
 * loading inside its own load. Chore::LoadResources loads each enabled resource's object and,
 * through the dependant-resources operation, that object's own resources, so chores inside chores
 * load in turn. The agent remap is one process-wide map, and the class descriptions fix the member
 * order that is also the file order.
 */
#include "animation/Chore.h"

#include "animated_values/AnimatedValueTypes.h"
#include "animated_values/KeyframedValue.h"
#include "animation/AnimationRegistrationSteps.h"
#include "core/CoreValueTypesMeta.h"
#include "core/debug/ConsoleBase.h"
#include "meta/description/MetaClassDescription_Typed.h"
#include "meta/ops/ContainerMetaOps.h"
#include "meta/ops/MetaOperationDefaults.h"
#include "meta/stream/MetaStream.h"

#include <strings.h>

// Names of control values; GetControlValue finds a value of a resource's control animation by
// whatever name it is given.
const Symbol ChoreResource::kValueTime("time");
const Symbol ChoreResource::kValueContribution("contribution");
const Symbol ChoreResource::kValueAdditiveMask("additive");

namespace {

// The typed class description of T, made on its first request.
template <class T>
MetaClassDescription* ChoreDesc()
{
    return MetaClassDescription_Typed<T>::GetMetaClassDescription();
}

// Marks the stream bad with the reason and returns false, so a bool reader can end with `return
// ChoreRefuse(...)`.
bool ChoreRefuse(MetaStream& stream, const char* what)
{
    stream.MarkBad(what);
    return false;
}

// The size test runs first, so strings of different lengths never reach strcasecmp: "Bob" and
// "bobby" differ, "Bob" and "BOB" match.
bool SameTextIgnoringCase(const String& a, const String& b)
{
    return a.size() == b.size() && strcasecmp(a.c_str(), b.c_str()) == 0;
}

// Runs the serialize operation of the class on the object, with the stream as user data, and hands
// back that operation's result.
MetaOpResult SerializeWith(void* pObj, const MetaClassDescription* cls, MetaStream& stream)
{
    return PerformMetaOperation(pObj, cls, nullptr, eMetaOpSerialize, Meta::MetaOperation_Serialize, &stream);
}

// The smallest stored resource and agent: a guard against counts the bytes left cannot hold.
constexpr int kMinResourceBytes = 32;
constexpr int kMinAgentBytes = 16;
// The reader refuses a chore at nesting level 33: depths 0 to 31 on entry are read, a depth of 32
// fails.
constexpr int kMaxEmbeddedChoreDepth = 32;

// One map for the whole process, made on first use; SetAgentRemap replaces its content and
// GetAgentRemap reads it.
Map<String, String>& AgentRemap()
{
    static Map<String, String> sRemap;
    return sRemap;
}

}  // namespace

// --- DependencyLoader<true> ---------------------------------------------------------------------

DependencyLoader<true>::DependencyLoader(const DependencyLoader& other)
{
    // A source without a list leaves this one without a list too, which serializes as '0' rather
    // than as an empty list.
    if (other.mpDependencyNames)
        SetNames(*other.mpDependencyNames);
}

DependencyLoader<true>& DependencyLoader<true>::operator=(const DependencyLoader& other)
{
    // The self test matters: ClearNames would delete the list before it could be copied from.
    if (this != &other) {
        ClearNames();
        if (other.mpDependencyNames)
            SetNames(*other.mpDependencyNames);
    }
    return *this;
}

DependencyLoader<true>::~DependencyLoader() { ClearNames(); }

// The list is made on first call and then refilled, so after SetNames a list exists even for no
// names and is written as '1' with zero entries.
void DependencyLoader<true>::SetNames(const DCArray<String>& names)
{
    if (!mpDependencyNames)
        mpDependencyNames = new DCArray<String>();
    mpDependencyNames->Clear();
    for (int i = 0; i < names.mSize; ++i)
        mpDependencyNames->Push_Back(names[i]);
}

// Deleting null does nothing, so ClearNames may run any number of times.
void DependencyLoader<true>::ClearNames()
{
    delete mpDependencyNames;
    mpDependencyNames = nullptr;
}

// Names whose load is under way, shared by every loader and every nested LoadDependencies call.
Set<String, std::less<String>>& DependencyLoader<true>::GetDependencyStack()
{
    static Set<String, std::less<String>> sStack;
    return sStack;
}

// Loads each named file whose extension maps to a known class; names with an unknown extension are
// passed over.
void DependencyLoader<true>::LoadDependencies()
{
    if (!mpDependencyNames)
        return;
    Set<String, std::less<String>>& stack = GetDependencyStack();
    // A load below may read a chore whose loader replaces nothing of this one, but copy the
    // names all the same: nothing on the way may pull the list from under the walk.
    DCArray<String> names;
    for (int i = 0; i < mpDependencyNames->mSize; ++i)
        names.Push_Back((*mpDependencyNames)[i]);
    for (int i = 0; i < names.mSize; ++i) {
        const String& name = names[i];
        // A name on the stack is loading further up: if a.chore lists b.chore and b.chore lists
        // a.chore, the inner walk skips a.chore instead of loading it again inside itself.
        if (stack.count(name))
            continue;
        stack.insert(name);
        const MetaClassDescription* cls =
            MetaClassDescription::FindMetaClassDescriptionByExtention(name.Extention().c_str());
        if (cls) {
            // A temporary handle names the object so its record can be asked to load; the name
            // leaves the stack after the load, so a later list may name it again.
            HandleBase handle;
            handle.SetObject(name, cls);
            if (HandleObjectInfo* record = handle.GetHandleObjectInfo())
                record->Load(String());
        }
        stack.erase(name);
    }
}

// Stream format: one byte '1' or '0'; after '1', the symbol of the list class and then the list of
// names.
MetaOpResult DependencyLoader<true>::MetaOperation_Serialize(void* pObj, const MetaClassDescription*,
                                                             const MetaMemberDescription*, void* pUserData)
{
    DependencyLoader* loader = static_cast<DependencyLoader*>(pObj);
    MetaStream& stream = *static_cast<MetaStream*>(pUserData);
    const MetaClassDescription* listClass = ChoreDesc<DCArray<String>>();
    if (stream.IsWrite()) {
        // A loader without a list writes just '0'.
        char has = loader->mpDependencyNames ? '1' : '0';
        stream.serialize_bytes(&has, 1);
        if (!loader->mpDependencyNames)
            return eMetaOp_Succeed;
        Symbol cls;
        listClass->GetDescriptionSymbol(cls);
        if (SerializeWith(&cls, ChoreDesc<Symbol>(), stream) == eMetaOp_Fail)
            return eMetaOp_Fail;
        return SerializeWith(loader->mpDependencyNames, listClass, stream) == eMetaOp_Fail ? eMetaOp_Fail
                                                                                           : eMetaOp_Succeed;
    }
    char has = '0';
    stream.serialize_bytes(&has, 1);
    // Any old list goes first, so a '0' leaves the loader without one.
    loader->ClearNames();
    if (stream.IsBad())
        return eMetaOp_Fail;
    if (has != '1')
        return eMetaOp_Succeed;
    Symbol cls;
    if (SerializeWith(&cls, ChoreDesc<Symbol>(), stream) == eMetaOp_Fail || stream.IsBad())
        return eMetaOp_Fail;
    // The stored class must be the list of names; any other class is refused before its data is
    // read.
    if (!listClass->MatchesHash(cls.mCrc64)) {
        ChoreRefuse(stream, "a dependency list of a class other than a list of names");
        return eMetaOp_Fail;
    }
    // The list is made only after the checks and freed again when its read fails, so a failed read
    // never leaves a half-read list behind.
    loader->mpDependencyNames = new DCArray<String>();
    if (SerializeWith(loader->mpDependencyNames, listClass, stream) == eMetaOp_Fail || stream.IsBad()) {
        loader->ClearNames();
        return eMetaOp_Fail;
    }
    // The dependencies load as soon as they are read, before the rest of the owning object is
    // read.
    loader->LoadDependencies();
    return eMetaOp_Succeed;
}

MetaOpResult DependencyLoader<true>::MetaOperation_PrepareToArchive(void* pObj, const MetaClassDescription*,
                                                                    const MetaMemberDescription*, void*)
{
    // Archive preparation drops the list, so a write that follows stores only '0'.
    static_cast<DependencyLoader*>(pObj)->ClearNames();
    return eMetaOp_Succeed;
}

// --- ChoreResource ----------------------------------------------------------------------------

ChoreResource::ChoreResource() { mResourceProperties.mPropertyFlags.Set(4); }

// Every member is copied as it stands, the handle included, so copy and source share the object's
// record; mpChore still names the source's chore until Chore's copy constructor sets it.
ChoreResource::ChoreResource(const ChoreResource& other)
    : mpChore(other.mpChore), mVersion(other.mVersion), mResName(other.mResName), mResLength(other.mResLength),
      mPriority(other.mPriority), mFlags(other.mFlags), mResourceGroup(other.mResourceGroup), mhObject(other.mhObject),
      mBlocks(other.mBlocks), mbNoPose(other.mbNoPose), mbEmbedded(other.mbEmbedded), mbEnabled(other.mbEnabled),
      mbIsAgentResource(other.mbIsAgentResource), mbViewGraphs(other.mbViewGraphs),
      mbViewEmptyGraphs(other.mbViewEmptyGraphs), mbViewProperties(other.mbViewProperties),
      mbViewResourceGroups(other.mbViewResourceGroups), mResourceProperties(other.mResourceProperties),
      mResourceGroupInclude(other.mResourceGroupInclude), mAAStatus(other.mAAStatus)
{
    // The control animation's header fields are copied one by one; its values are cloned below by
    // their class.
    const Animation& from = other.mControlAnimation;
    mControlAnimation.mFlags = from.mFlags;
    mControlAnimation.mVersion = from.mVersion;
    mControlAnimation.mName = from.mName;
    mControlAnimation.mLength = from.mLength;
    mControlAnimation.mAdditiveMask = from.mAdditiveMask;
    for (int i = 0; i < from.mValues.mSize; ++i) {
        AnimationValueInterfaceBase* value = from.mValues[i].Get();
        // Null values and values held in the animation's own value block are skipped; only values
        // held apart are cloned.
        if (!value || from.IsInValueBlock(value))
            continue;
        const MetaClassDescription* cls = value->GetMetaClassDescription();
        // New gives a default object of the value's class; Destroy then CopyConstruct replace it
        // in place with a copy of the source, and a class whose New fails loses that value.
        void* copy = cls ? cls->New() : nullptr;
        if (!copy)
            continue;
        cls->Destroy(copy);
        cls->CopyConstruct(copy, value->GetMetaClassObjPointer());
        // CastToBase moves the pointer from the class's object to its AnimationValueInterfaceBase
        // part before it is added.
        mControlAnimation.AddAnimatedValue(
            static_cast<AnimationValueInterfaceBase*>(cls->CastToBase(copy, ChoreDesc<AnimationValueInterfaceBase>())));
    }
}

// Releases the handle, deleting an embedded object when this is its last holder.
ChoreResource::~ChoreResource() { ClearResource(); }

Ptr<AnimationValueInterfaceBase> ChoreResource::GetControlValue(const Symbol& name) const
{
    return mControlAnimation.FindAnimatedValue(name, nullptr, 0);
}

// A disabled resource or one without an object does nothing; otherwise its record loads when not
// yet loaded and the object is then asked to load its own dependents, which for a chore runs
// LoadResources.
void ChoreResource::Load()
{
    HandleObjectInfo* record = mhObject.GetHandleObjectInfo();
    if (!mbEnabled || !record)
        return;
    if (!record->TestFlag(HandleObjectInfo::eLoaded))
        record->Load(String());
    if (void* object = record->mpHandleObject)
        PerformMetaOperation(object, record->mpClassDescription, nullptr, eMetaOpLoadDependantResources,
                             Meta::MetaOperation_LoadDependantResources, nullptr);
}

void ChoreResource::ClearResource()
{
    HandleObjectInfo* record = mhObject.GetHandleObjectInfo();
    if (!record)
        return;
    // The record of an embedded object is this resource's own; the last holder deletes the
    // object (a copied resource shares it).
    if (mbEmbedded && record->mHandleCount == 1 && record->mpHandleObject && record->mpClassDescription) {
        void* object = record->mpHandleObject;
        record->SetHandleObjectPointer(nullptr);
        record->mpClassDescription->Delete(object);
    }
    // Named and embedded resources alike drop their handle here.
    mhObject.Clear();
}

// Format: version 0 writes the object class name and "Handle<name>" as strings, version 1 as
// symbols; the object itself follows by its class. The write needs a record with an object and a
// class, which MetaOperation_Serialize makes sure of.
bool ChoreResource::SerializeEmbedded(MetaStream& stream)
{
    const MetaClassDescription* symbolClass = ChoreDesc<Symbol>();
    if (stream.IsWrite()) {
        HandleObjectInfo* record = mhObject.GetHandleObjectInfo();
        const MetaClassDescription* objectClass = record->mpClassDescription;
        // The handle class name is built from the object's type name: type "Chore" gives
        // "Handle<Chore>".
        const String handleName = String("Handle<") + objectClass->mTypeName + ">";
        const MetaClassDescription* handleClass = MetaClassDescription::FindMetaClassDescription(Symbol(handleName));
        if (mVersion == 0) {
            String objectName(objectClass->mTypeName);
            String handleText(handleName);
            stream.serialize_String(objectName);
            stream.serialize_String(handleText);
        } else {
            // When no handle class of that name is registered, the symbol made from its text is
            // written as it stands.
            Symbol objectSymbol, handleSymbol(handleName);
            objectClass->GetDescriptionSymbol(objectSymbol);
            if (handleClass)
                handleClass->GetDescriptionSymbol(handleSymbol);
            SerializeWith(&objectSymbol, symbolClass, stream);
            SerializeWith(&handleSymbol, symbolClass, stream);
        }
        return SerializeWith(record->mpHandleObject, objectClass, stream) == eMetaOp_Succeed;
    }
    // ids[0] names the object class and ids[1] the handle class; both must be registered.
    Symbol ids[2];
    for (Symbol& id : ids) {
        if (mVersion == 0) {
            String name;
            stream.serialize_String(name);
            id = Symbol(name);
        } else if (SerializeWith(&id, symbolClass, stream) == eMetaOp_Fail) {
            return ChoreRefuse(stream, "a chore resource's embedded class could not be read");
        }
        if (stream.IsBad())
            return false;
    }
    const MetaClassDescription* objectClass = MetaClassDescription::FindMetaClassDescription(ids[0]);
    const MetaClassDescription* handleClass = MetaClassDescription::FindMetaClassDescription(ids[1]);
    if (!objectClass || !handleClass)
        return ChoreRefuse(stream, "a chore resource embeds an object of a class that is not known");
    // The object is made and read here and deleted again when its read fails, so nothing is left
    // over.
    void* object = objectClass->New();
    if (!object)
        return ChoreRefuse(stream, "a chore resource's embedded object could not be made");
    if (SerializeWith(object, objectClass, stream) == eMetaOp_Fail || stream.IsBad()) {
        objectClass->Delete(object);
        return ChoreRefuse(stream, "a chore resource's embedded object could not be read");
    }
    // A new record under the resource's name holds the object; it is locked against unloading and
    // flagged loaded and existing, so ChoreResource::Load never calls Load on it.
    Ptr<HandleObjectInfo> record = HandleObjectInfo::Alloc(mResName, objectClass, object);
    mhObject.SetObject(record.Get());
    record->LockAsNotUnloadable(true);
    record->mFlags |= HandleObjectInfo::eLoaded | HandleObjectInfo::eExists;
    return true;
}

MetaOpResult ChoreResource::MetaOperation_Serialize(void* pObj, const MetaClassDescription* pClassDescription,
                                                    const MetaMemberDescription* pContextDescription, void* pUserData)
{
    ChoreResource* resource = static_cast<ChoreResource*>(pObj);
    MetaStream& stream = *static_cast<MetaStream*>(pUserData);
    if (stream.IsWrite()) {
        // Writing always uses version 1, so an embedded object's classes go out as symbols.
        resource->mVersion = 1;
        const bool embedded = resource->mbEmbedded;
        HandleObjectInfo* record = resource->mhObject.GetHandleObjectInfo();
        // With nothing to embed the flag is cleared for the member write, so the stored flag never
        // promises data that does not follow; the caller's flag is restored afterwards.
        if (embedded && !(record && record->mpHandleObject && record->mpClassDescription))
            resource->mbEmbedded = false;
        bool ok =
            Meta::MetaOperation_Serialize(pObj, pClassDescription, pContextDescription, &stream) == eMetaOp_Succeed;
        if (ok && resource->mbEmbedded)
            ok = resource->SerializeEmbedded(stream);
        resource->mbEmbedded = embedded;
        return ok ? eMetaOp_Succeed : eMetaOp_Fail;
    }
    // The members come first, mVersion and mbEmbedded among them, and decide what follows.
    if (Meta::MetaOperation_Serialize(pObj, pClassDescription, pContextDescription, &stream) != eMetaOp_Succeed ||
        stream.IsBad())
        return eMetaOp_Fail;
    if (resource->mbEmbedded) {
        // Any old handle is dropped before the embedded object is read into a new record.
        resource->mhObject.Clear();
        if (!resource->SerializeEmbedded(stream))
            return eMetaOp_Fail;
    } else if (!resource->mbIsAgentResource && !resource->mResName.empty() && resource->mhObject.IsEmpty()) {
        if (const MetaClassDescription* cls =
                MetaClassDescription::FindMetaClassDescriptionByExtention(resource->mResName.Extention().c_str()))
            resource->mhObject.SetObject(resource->mResName, cls);
    }
    // Agent resources keep no handle after a read.
    if (resource->mbIsAgentResource)
        resource->ClearResource();
    return eMetaOp_Succeed;
}

// --- ChoreAgent -------------------------------------------------------------------------------

MetaOpResult ChoreAgent::MetaOperation_Serialize(void* pObj, const MetaClassDescription* pClassDescription,
                                                 const MetaMemberDescription* pContextDescription, void* pUserData)
{
    MetaStream& stream = *static_cast<MetaStream*>(pUserData);
    const MetaOpResult result = Meta::MetaOperation_Serialize(pObj, pClassDescription, pContextDescription, &stream);
    // A bad stream counts as a failure only while reading; a write returns the member write's
    // result alone.
    return result == eMetaOp_Succeed && !(stream.IsRead() && stream.IsBad()) ? eMetaOp_Succeed : eMetaOp_Fail;
}

// --- Chore ------------------------------------------------------------------------------------

Chore::Chore() : mFlags(eLoopBackground) {}

// Parts are deep copies, each pointed back at the new chore, and the counts follow the copied
// arrays.
Chore::Chore(const Chore& other)
    : mName(other.mName), mFlags(other.mFlags), mLength(other.mLength), mEditorProps(other.mEditorProps),
      mChoreSceneFile(other.mChoreSceneFile), mRenderDelay(other.mRenderDelay),
      mSynchronizedToLocalization(other.mSynchronizedToLocalization), mDependencies(other.mDependencies)
{
    for (int i = 0; i < other.mResources.mSize; ++i) {
        ChoreResource* copy = new ChoreResource(*other.mResources[i]);
        copy->mpChore = this;
        mResources.Push_Back(Ptr<ChoreResource>(copy));
    }
    for (int i = 0; i < other.mAgents.mSize; ++i) {
        ChoreAgent* copy = new ChoreAgent(*other.mAgents[i]);
        copy->mpChore = this;
        mAgents.Push_Back(Ptr<ChoreAgent>(copy));
    }
    mNumResources = mResources.mSize;
    mNumAgents = mAgents.mSize;
}

Chore::~Chore() { DeleteParts(); }

// The chore owns its parts: each is deleted, last first, and then the arrays are cleared.
void Chore::DeleteParts()
{
    for (int i = mResources.mSize - 1; i >= 0; --i)
        delete mResources[i].Get();
    mResources.Clear();
    for (int i = mAgents.mSize - 1; i >= 0; --i)
        delete mAgents[i].Get();
    mAgents.Clear();
}

Ptr<ChoreAgent> Chore::GetAgent(int index) const
{
    // An index out of range gives null.
    if (index < 0 || index >= mAgents.mSize)
        return nullptr;
    return mAgents[index];
}

// The first agent whose name matches without regard to case, or -1 when none does.
int Chore::FindAgent(const String& name) const
{
    for (int i = 0; i < mAgents.mSize; ++i)
        if (SameTextIgnoringCase(mAgents[i]->mAgentName, name))
            return i;
    return -1;
}

// Several resources may share a name, so every match is listed; out is emptied first and the
// result is true when any resource matched.
bool Chore::FindResource(const String& name, DArray<int>& out) const
{
    out.mSize = 0;
    for (int i = 0; i < mResources.mSize; ++i)
        if (SameTextIgnoringCase(mResources[i]->mResName, name))
            out.Push_Back(i);
    return out.mSize > 0;
}

// Appends to out without clearing it.
void Chore::GetAgentNames(DCArray<String>& out) const
{
    for (int i = 0; i < mAgents.mSize; ++i)
        out.Push_Back(mAgents[i]->mAgentName);
}

// A positive length is taken as given. Zero or less is computed as the largest of each resource's
// last block end time and each control value's largest time: blocks ending at 2.5 and a value
// reaching 3.0 give 3.0; no blocks and no values give 0.
void Chore::SetLength(float length)
{
    if (length > 0.0f) {
        mLength = length;
        return;
    }
    float computed = 0.0f;
    for (int i = 0; i < mResources.mSize; ++i) {
        ChoreResource* resource = mResources[i];
        if (resource->mBlocks.mSize > 0)
            computed = std::max(computed, resource->mBlocks[resource->mBlocks.mSize - 1].mEndTime);
        DCArray<Ptr<AnimationValueInterfaceBase>>& values = resource->mControlAnimation.mValues;
        for (int v = 0; v < values.mSize; ++v)
            computed = std::max(computed, values[v]->GetMaxTime());
    }
    mLength = computed;
}

void Chore::RemoveAgent(int index)
{
    // An index out of range is ignored; the agent leaves the array and the count is updated before
    // it is deleted.
    if (index < 0 || index >= mAgents.mSize)
        return;
    ChoreAgent* agent = mAgents[index];
    mAgents.Remove(index);
    mNumAgents = mAgents.mSize;
    delete agent;
}

// The chore takes the resource, sets its back pointer and keeps the count in step; AddAgent does
// the same for agents.
ChoreResource* Chore::AddResource(ChoreResource* resource)
{
    resource->mpChore = this;
    mResources.Push_Back(Ptr<ChoreResource>(resource));
    mNumResources = mResources.mSize;
    return resource;
}

ChoreAgent* Chore::AddAgent(ChoreAgent* agent)
{
    agent->mpChore = this;
    mAgents.Push_Back(Ptr<ChoreAgent>(agent));
    mNumAgents = mAgents.mSize;
    return agent;
}

// Keeps the handle's record, so LoadResources can lock it.
void Chore::SetHandle(const HandleBase& handle) { mpHandleObjectInfo = handle.GetHandleObjectInfo(); }

void Chore::LoadResources()
{
    // A chore among its own resources (directly or through others) loads them once.
    if (mbLoadingResources)
        return;
    mbLoadingResources = true;
    // The chore's own record is held locked while its resources load and released afterwards.
    HandleObjectInfo* own = mpHandleObjectInfo.Get();
    if (own)
        own->ModifyLockCount(1);
    for (int i = 0; i < mResources.mSize; ++i)
        mResources[i]->Load();
    if (own)
        own->ModifyLockCount(-1);
    mbLoadingResources = false;
}

// A null map clears the remap; any other replaces it with a copy.
void Chore::SetAgentRemap(const Map<String, String>* remap)
{
    AgentRemap().clear();
    if (remap)
        AgentRemap().insert(remap->begin(), remap->end());
}

const Map<String, String>& Chore::GetAgentRemap() { return AgentRemap(); }

// The counts were read with the members. Each is checked against the bytes left at 32 bytes a
// resource and 16 an agent, so 10 resources ask for at least 320; a negative count is refused
// outright.
bool Chore::ReadParts(MetaStream& stream)
{
    if (mNumResources < 0 || mNumAgents < 0 || !stream.CheckElementCount(mNumResources, kMinResourceBytes) ||
        !stream.CheckElementCount(mNumAgents, kMinAgentBytes))
        return ChoreRefuse(stream, "a chore whose counts run past the end of its data");
    const int resources = mNumResources;
    for (int i = 0; i < resources; ++i) {
        ChoreResource* resource = new ChoreResource();
        resource->mpChore = this;
        // Each part joins the array before its read, so after a failed read the caller's
        // DeleteParts frees it as well.
        mResources.Push_Back(Ptr<ChoreResource>(resource));
        if (SerializeWith(resource, ChoreDesc<ChoreResource>(), stream) != eMetaOp_Succeed || stream.IsBad())
            return ChoreRefuse(stream, "a chore resource could not be read");
    }
    for (int i = 0; i < mNumAgents; ++i) {
        ChoreAgent* agent = new ChoreAgent();
        agent->mpChore = this;
        mAgents.Push_Back(Ptr<ChoreAgent>(agent));
        if (SerializeWith(agent, ChoreDesc<ChoreAgent>(), stream) != eMetaOp_Succeed || stream.IsBad())
            return ChoreRefuse(stream, "a chore agent could not be read");
        // Every index an agent lists must name a resource already read: with 3 resources, index 3
        // or -1 is refused.
        for (int r = 0; r < agent->mResources.mSize; ++r)
            if (agent->mResources[r] < 0 || agent->mResources[r] >= mResources.mSize)
                return ChoreRefuse(stream, "a chore agent lists a resource the chore does not have");
    }
    return true;
}

// Writing syncs the counts with the arrays, then stores the members, each resource and each agent,
// stopping at the first failure.
MetaOpResult Chore::MetaOperation_Serialize(void* pObj, const MetaClassDescription* pClassDescription,
                                            const MetaMemberDescription* pContextDescription, void* pUserData)
{
    Chore* chore = static_cast<Chore*>(pObj);
    MetaStream& stream = *static_cast<MetaStream*>(pUserData);
    if (stream.IsWrite()) {
        chore->mNumResources = chore->mResources.mSize;
        chore->mNumAgents = chore->mAgents.mSize;
        bool ok =
            Meta::MetaOperation_Serialize(pObj, pClassDescription, pContextDescription, &stream) == eMetaOp_Succeed;
        for (int i = 0; ok && i < chore->mResources.mSize; ++i)
            ok = SerializeWith(chore->mResources[i], ChoreDesc<ChoreResource>(), stream) == eMetaOp_Succeed;
        for (int i = 0; ok && i < chore->mAgents.mSize; ++i)
            ok = SerializeWith(chore->mAgents[i], ChoreDesc<ChoreAgent>(), stream) == eMetaOp_Succeed;
        return ok ? eMetaOp_Succeed : eMetaOp_Fail;
    }
    // A read replaces the parts: the old ones are deleted first.
    chore->DeleteParts();
    // A chore may embed a chore; a file nesting them past any real use is refused before the
    // reader's own calls run out of stack.
    static thread_local int sDepth = 0;
    if (sDepth >= kMaxEmbeddedChoreDepth) {
        ChoreRefuse(stream, "chores embedded in each other too deep");
        return eMetaOp_Fail;
    }
    struct DepthScope {
        DepthScope() { ++sDepth; }
        ~DepthScope() { --sDepth; }
    } depth;
    bool ok = Meta::MetaOperation_Serialize(pObj, pClassDescription, pContextDescription, &stream) == eMetaOp_Succeed &&
              !stream.IsBad();
    if (ok)
        ok = chore->ReadParts(stream);
    // Any failure marks the stream bad, deletes the parts read so far and zeroes the counts, so
    // the chore is left empty but consistent.
    if (!ok) {
        stream.mErrorFlags |= MetaStream::kErrorBad;
        chore->DeleteParts();
        chore->mNumResources = 0;
        chore->mNumAgents = 0;
        return eMetaOp_Fail;
    }
    return eMetaOp_Succeed;
}

MetaOpResult Chore::MetaOperation_AddToCache(void* pObj, const MetaClassDescription*, const MetaMemberDescription*,
                                             void* pUserData)
{
    // The user data of this operation is the chore's own record, kept for LoadResources.
    static_cast<Chore*>(pObj)->mpHandleObjectInfo = static_cast<HandleObjectInfo*>(pUserData);
    return eMetaOp_Succeed;
}

MetaOpResult Chore::MetaOperation_GetLength(void* pObj, const MetaClassDescription*, const MetaMemberDescription*,
                                            void* pUserData)
{
    *static_cast<float*>(pUserData) = static_cast<Chore*>(pObj)->mLength;
    return eMetaOp_Succeed;
}

MetaOpResult Chore::MetaOperation_LoadDependantResources(void* pObj, const MetaClassDescription*,
                                                         const MetaMemberDescription*, void*)
{
    // ChoreResource::Load reaches this for a chore object, so nested chores load through
    // LoadResources and its guard.
    static_cast<Chore*>(pObj)->LoadResources();
    return eMetaOp_Succeed;
}

MetaOpResult Chore::MetaOperation_ObjectState(void* pObj, const MetaClassDescription* pClassDescription,
                                              const MetaMemberDescription* pContextDescription, void* pUserData)
{
    Chore* chore = static_cast<Chore*>(pObj);
    // The chore's own members first, then each resource and each agent with the same user data;
    // CollectTyped below walks them the same way.
    Meta::MetaOperation_ObjectState(pObj, pClassDescription, pContextDescription, pUserData);
    for (int i = 0; i < chore->mResources.mSize; ++i)
        PerformMetaOperation(chore->mResources[i], ChoreDesc<ChoreResource>(), nullptr, eMetaOpObjectState,
                             Meta::MetaOperation_ObjectState, pUserData);
    for (int i = 0; i < chore->mAgents.mSize; ++i)
        PerformMetaOperation(chore->mAgents[i], ChoreDesc<ChoreAgent>(), nullptr, eMetaOpObjectState,
                             Meta::MetaOperation_ObjectState, pUserData);
    return eMetaOp_Succeed;
}

MetaOpResult Chore::MetaOperation_CollectTyped(void* pObj, const MetaClassDescription* pClassDescription,
                                               const MetaMemberDescription* pContextDescription, void* pUserData)
{
    Chore* chore = static_cast<Chore*>(pObj);
    Meta::MetaOperation_CollectTyped(pObj, pClassDescription, pContextDescription, pUserData);
    for (int i = 0; i < chore->mResources.mSize; ++i)
        PerformMetaOperation(chore->mResources[i], ChoreDesc<ChoreResource>(), nullptr, eMetaOpCollectTyped,
                             Meta::MetaOperation_CollectTyped, pUserData);
    for (int i = 0; i < chore->mAgents.mSize; ++i)
        PerformMetaOperation(chore->mAgents[i], ChoreDesc<ChoreAgent>(), nullptr, eMetaOpCollectTyped,
                             Meta::MetaOperation_CollectTyped, pUserData);
    return eMetaOp_Succeed;
}

MetaOpResult Chore::MetaOperation_SetObjectName(void* pObj, const MetaClassDescription*, const MetaMemberDescription*,
                                                void* pUserData)
{
    // The user data is the new name as a String.
    static_cast<Chore*>(pObj)->mName = *static_cast<const String*>(pUserData);
    return eMetaOp_Succeed;
}

// --- class descriptions ------------------------------------------------------------------------

void ActorAgentBinding::InternalGetMetaClassDescription(MetaClassDescription* pDesc)
{
    static MetaMemberDescription m[2];
    ZQ_META_MEMBER(pDesc, m[0], ActorAgentBinding, mActorName, 0);
    ZQ_META_MEMBER(pDesc, m[1], ActorAgentBinding, mAgentName, 0);
}

void DependencyLoader<true>::InternalGetMetaClassDescription(MetaClassDescription* pDesc)
{
    static MetaOperationDescription sSerialize, sPrepare;
    // The loader has its own serialize and archive-preparation operations instead of a member-wise
    // write.
    pDesc->mClassFlags |= kMetaClass_DependencyLoader;
    ContainerMeta::Install(pDesc, sSerialize, eMetaOpSerialize, &DependencyLoader::MetaOperation_Serialize);
    ContainerMeta::Install(pDesc, sPrepare, eMetaOpPrepareToArchive, &DependencyLoader::MetaOperation_PrepareToArchive);
}

void ChoreResource::Block::InternalGetMetaClassDescription(MetaClassDescription* pDesc)
{
    static MetaMemberDescription m[5];
    ZQ_META_MEMBER(pDesc, m[0], Block, mStartTime, 0);
    ZQ_META_MEMBER(pDesc, m[1], Block, mEndTime, 0);
    ZQ_META_MEMBER(pDesc, m[2], Block, mbLoopingBlock, 0);
    ZQ_META_MEMBER(pDesc, m[3], Block, mScale, 0);
    // mbSelected is not serialized, so it is never saved.
    ZQ_META_MEMBER(pDesc, m[4], Block, mbSelected, kMetaMember_NotSerialized);
}

void ChoreResource::InternalGetMetaClassDescription(MetaClassDescription* pDesc)
{
    static MetaMemberDescription m[22];
    static MetaOperationDescription sSerialize;
    int n = 0;
    // Members are read and written in this order, so the order is part of the file format; mpChore
    // is not stored and is set by the owning chore.
    ZQ_META_MEMBER(pDesc, m[n++], ChoreResource, mpChore, kMetaMember_NotSerialized);
    ZQ_META_MEMBER(pDesc, m[n++], ChoreResource, mVersion, 0);
    ZQ_META_MEMBER(pDesc, m[n++], ChoreResource, mResName, 0);
    ZQ_META_MEMBER(pDesc, m[n++], ChoreResource, mResLength, 0);
    ZQ_META_MEMBER(pDesc, m[n++], ChoreResource, mPriority, 0);
    ZQ_META_MEMBER(pDesc, m[n++], ChoreResource, mFlags, 0);
    ZQ_META_MEMBER(pDesc, m[n++], ChoreResource, mResourceGroup, 0);
    ZQ_META_MEMBER(pDesc, m[n++], ChoreResource, mhObject, 0);
    ZQ_META_MEMBER(pDesc, m[n++], ChoreResource, mControlAnimation, 0);
    ZQ_META_MEMBER(pDesc, m[n++], ChoreResource, mBlocks, 0);
    ZQ_META_MEMBER(pDesc, m[n++], ChoreResource, mbNoPose, 0);
    ZQ_META_MEMBER(pDesc, m[n++], ChoreResource, mbEmbedded, 0);
    ZQ_META_MEMBER(pDesc, m[n++], ChoreResource, mbEnabled, 0);
    ZQ_META_MEMBER(pDesc, m[n++], ChoreResource, mbIsAgentResource, 0);
    ZQ_META_MEMBER(pDesc, m[n++], ChoreResource, mbViewGraphs, 0);
    ZQ_META_MEMBER(pDesc, m[n++], ChoreResource, mbViewEmptyGraphs, 0);
    ZQ_META_MEMBER(pDesc, m[n++], ChoreResource, mbViewProperties, 0);
    ZQ_META_MEMBER(pDesc, m[n++], ChoreResource, mbViewResourceGroups, 0);
    ZQ_META_MEMBER(pDesc, m[n++], ChoreResource, mResourceProperties, 0);
    ZQ_META_MEMBER(pDesc, m[n++], ChoreResource, mResourceGroupInclude, 0);
    ZQ_META_MEMBER(pDesc, m[n++], ChoreResource, mAAStatus, 0);
    ContainerMeta::Install(pDesc, sSerialize, eMetaOpSerialize, &ChoreResource::MetaOperation_Serialize);
}

void ChoreAgent::Attachment::InternalGetMetaClassDescription(MetaClassDescription* pDesc)
{
    static MetaMemberDescription m[7];
    ZQ_META_MEMBER(pDesc, m[0], Attachment, mbDoAttach, 0);
    ZQ_META_MEMBER(pDesc, m[1], Attachment, mAttachTo, 0);
    ZQ_META_MEMBER(pDesc, m[2], Attachment, mAttachToNode, 0);
    ZQ_META_MEMBER(pDesc, m[3], Attachment, mAttachPos, 0);
    ZQ_META_MEMBER(pDesc, m[4], Attachment, mAttachQuat, 0);
    ZQ_META_MEMBER(pDesc, m[5], Attachment, mbAttachPreserveWorldPos, 0);
    ZQ_META_MEMBER(pDesc, m[6], Attachment, mbLeaveAttachedWhenComplete, 0);
}

namespace {

// Reports success and does nothing: agents load no dependents.
MetaOpResult ChoreAgentLoadDependents(void*, const MetaClassDescription*, const MetaMemberDescription*, void*)
{
    return eMetaOp_Succeed;
}

}  // namespace

void ChoreAgent::InternalGetMetaClassDescription(MetaClassDescription* pDesc)
{
    static MetaMemberDescription m[6];
    static MetaOperationDescription sSerialize, sLoadDependents;
    ZQ_META_MEMBER(pDesc, m[0], ChoreAgent, mpChore, kMetaMember_NotSerialized);
    ZQ_META_MEMBER(pDesc, m[1], ChoreAgent, mAgentName, 0);
    ZQ_META_MEMBER(pDesc, m[2], ChoreAgent, mFlags, 0);
    ZQ_META_MEMBER(pDesc, m[3], ChoreAgent, mResources, 0);
    ZQ_META_MEMBER(pDesc, m[4], ChoreAgent, mAttachment, 0);
    ZQ_META_MEMBER(pDesc, m[5], ChoreAgent, mAABinding, 0);
    ContainerMeta::Install(pDesc, sSerialize, eMetaOpSerialize, &ChoreAgent::MetaOperation_Serialize);
    ContainerMeta::Install(pDesc, sLoadDependents, eMetaOpLoadDependantResources, &ChoreAgentLoadDependents);
}

void Chore::InternalGetMetaClassDescription(MetaClassDescription* pDesc)
{
    static MetaMemberDescription m[10];
    static MetaOperationDescription sAddToCache, sGetLength, sLoadDependants, sObjectState, sSerialize, sSetObjectName,
        sCollectTyped;
    // Files ending in .chore map to this class, the lookup LoadDependencies and named resources
    // use.
    pDesc->mExtension = "chore";
    int n = 0;
    // The member order is the file order; the two counts read here drive ReadParts, while the
    // parts themselves are not members.
    ZQ_META_MEMBER(pDesc, m[n++], Chore, mName, 0);
    ZQ_META_MEMBER(pDesc, m[n++], Chore, mFlags, 0);
    ZQ_META_MEMBER(pDesc, m[n++], Chore, mLength, 0);
    ZQ_META_MEMBER(pDesc, m[n++], Chore, mNumResources, 0);
    ZQ_META_MEMBER(pDesc, m[n++], Chore, mNumAgents, 0);
    ZQ_META_MEMBER(pDesc, m[n++], Chore, mEditorProps, 0);
    ZQ_META_MEMBER(pDesc, m[n++], Chore, mChoreSceneFile, 0);
    ZQ_META_MEMBER(pDesc, m[n++], Chore, mRenderDelay, 0);
    ZQ_META_MEMBER(pDesc, m[n++], Chore, mSynchronizedToLocalization, 0);
    ZQ_META_MEMBER(pDesc, m[n++], Chore, mDependencies, 0);
    ContainerMeta::Install(pDesc, sAddToCache, eMetaOpAddToCache, &Chore::MetaOperation_AddToCache);
    ContainerMeta::Install(pDesc, sGetLength, eMetaOpGetLength, &Chore::MetaOperation_GetLength);
    ContainerMeta::Install(pDesc, sLoadDependants, eMetaOpLoadDependantResources,
                           &Chore::MetaOperation_LoadDependantResources);
    ContainerMeta::Install(pDesc, sObjectState, eMetaOpObjectState, &Chore::MetaOperation_ObjectState);
    ContainerMeta::Install(pDesc, sSerialize, eMetaOpSerialize, &Chore::MetaOperation_Serialize);
    ContainerMeta::Install(pDesc, sSetObjectName, eMetaOpSetObjectName, &Chore::MetaOperation_SetObjectName);
    ContainerMeta::Install(pDesc, sCollectTyped, eMetaOpCollectTyped, &Chore::MetaOperation_CollectTyped);
}

// Makes each chore-related class description up front, the handle of Chore with its animated-value
// parts among them.
void AnimationRegistrationSteps::RegisterChoreClasses()
{
    MetaClassDescription_Typed<ActorAgentBinding>::GetMetaClassDescription();
    MetaClassDescription_Typed<DCArray<String>>::GetMetaClassDescription();
    MetaClassDescription_Typed<DependencyLoader<true>>::GetMetaClassDescription();
    MetaClassDescription_Typed<ChoreResource::Block>::GetMetaClassDescription();
    MetaClassDescription_Typed<DCArray<ChoreResource::Block>>::GetMetaClassDescription();
    MetaClassDescription_Typed<Map<String, float>>::GetMetaClassDescription();
    MetaClassDescription_Typed<ChoreResource>::GetMetaClassDescription();
    MetaClassDescription_Typed<DCArray<int>>::GetMetaClassDescription();
    MetaClassDescription_Typed<ChoreAgent::Attachment>::GetMetaClassDescription();
    MetaClassDescription_Typed<ChoreAgent>::GetMetaClassDescription();
    RegisterAnimatedResourceHandle<Chore>();
    // Chore handles are keyed, never packed or constant.
    MetaClassDescription_Typed<KeyframedValue<Handle<Chore>>>::GetMetaClassDescription();
    MetaClassDescription_Typed<HandleLock<Chore>>::GetMetaClassDescription();
}
