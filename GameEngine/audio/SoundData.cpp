/*
 * Holds a sound resource's device sound behind one of three implementations, chosen by the name's
 * ending and built in place in the SoundData's own storage. A global list holds every
 * implementation that owns a device sound, the one least recently created or given a channel at
 * its head. Open builds the implementation on demand (GetFMODSound and GetLength both call it),
 * AddSoundChannel and RemoveSoundChannel count the channels Sounds hold, and Close destroys the
 * implementation unless eBusy is set. ManageMemory walks the list from its head, closing data with
 * no channels until the library's memory falls to the pool's threshold. The meta operations let
 * the resource system find, load, cache, measure and attach the data to chores.
 */
#include "audio/SoundData.h"

#include "audio/Sound.h"
#include "audio/SoundSystem.h"
#include "core/debug/ConsoleBase.h"
#include "core/thread/CriticalSection.h"
#include "meta/description/MetaClassDescription_Typed.h"
#include "meta/ops/MetaOperationDefaults.h"
#include "meta/props/PropertySet.h"
#include "playback/PlaybackController.h"
#include "playback/PlaybackFaces.h"
#include "resources/cache/HandleObjectInfo.h"
#include "resources/files/FileSysBase.h"

#include <algorithm>
#include <new>

namespace {

// Only implementations holding a device sound are listed; SetFMODSound and AddSoundChannel put an
// entry at the tail, so ManageMemory reaches the longest unused first.
LinkedListBase<SoundDataImpl, 0> sSoundObjects;
CRITICAL_SECTION sSoundListLock;
CRITICAL_SECTION sManageMemoryLock;
bool sbLocksMade = false;
// Close calls ManageMemory and ManageMemory calls Close; on the same thread the recursive critical
// section is re-entered, and this flag turns the inner call into a no-op.
bool sbManagingMemory = false;

// The instrument bank of MIDI files, read through the file system like any sound.
const char* const kMidiBankName = "FennixBank2.dls";
const char* const kStatsKeySounds = "Number of Sounds";
const char* const kStatsKeySoundLength = "Sound Length";

}  // namespace

void SoundData::InitializeLocks()
{
    // Safe to call again; until the first call ManageMemory and ReleaseAllSounds do nothing.
    if (sbLocksMade)
        return;
    InitializeCriticalSectionAndSpinCount(&sSoundListLock, 4000);
    InitializeCriticalSectionAndSpinCount(&sManageMemoryLock, 4000);
    sbLocksMade = true;
    SoundDataAudImpl::Initialize();
    SoundDataVoxImpl::Initialize();
}

// --- the implementations' common part ---

SoundDataImpl::~SoundDataImpl() { ClearFMODSound(); }

float SoundDataImpl::GetLength()
{
    unsigned milliseconds = 0;
    if (!mpSound || SoundDeviceAL::GetSoundLength(mpSound, &milliseconds) != kSoundOK)
        return 0.0f;
    return float(milliseconds) / 1000.0f;
}

void SoundDataImpl::SetFMODSound(SoundDeviceSound* sound)
{
    if (!sound)
        return;
    CriticalSectionLock lock(&sSoundListLock);
    mpSound = sound;
    sSoundObjects.push_back(this);
}

void SoundDataImpl::ClearFMODSound()
{
    if (!mpSound)
        return;
    CriticalSectionLock lock(&sSoundListLock);
    // Unlisted before release, under the lock, so a walk of the list never meets a released sound.
    sSoundObjects.remove(this);
    SoundDeviceAL::ReleaseSound(mpSound);
    mpSound = nullptr;
}

int SoundDataImpl::CreateDeviceSound(const String& name, bool stream, unsigned mode, const SoundCreateInfo& info,
                                     float length)
{
    SoundDeviceSound* sound = nullptr;
    int result = SoundDeviceAL::CreateSound(name.c_str(), mode | (stream ? kSoundModeStream : 0u), &info, &sound);
    if (result != kSoundOK || !sound)
        return result != kSoundOK ? result : kSoundErrFormat;
    mbStream = stream;
    SetFMODSound(sound);
    (void)length;
    return kSoundOK;
}

void SoundDataDeviceImpl::Open(const String& name, const Flags& flags)
{
    ClearFMODSound();
    // Streamed unless eOpenAsSample is set without eOpenAsStream: neither flag, or both, give a
    // stream.
    bool stream = flags.Test(SoundData::eOpenAsStream) || !flags.Test(SoundData::eOpenAsSample);
    SoundCreateInfo info;
    info.mpBankName = kMidiBankName;
    // wma and wmv have no decoder here: they stay silent, whatever the file holds.
    String extension = name.Extention().AsLower();
    bool undecodable = extension == "wma" || extension == "wmv";
    if (!undecodable && CreateDeviceSound(name, stream, 0, info, 0.0f) == kSoundOK) {
        // Sound::ConfigureChannel sets the loop count again on each channel it starts.
        SoundDeviceAL::SetSoundLoopCount(mpSound, -1);
        return;
    }
    // mpSound stays null, so GetFMODSound returns null and no channel starts; the implementation
    // stays in place, so Open does not retry until Close.
    ConsoleBase::Log(0) << "SoundDataDeviceImpl::Open: Failed to create " << name << "\n";
}

// --- SoundData ---

SoundData::SoundData() : mImplStorage{} {}

SoundData::~SoundData()
{
    // Cleared so that Close cannot be skipped when the data is destroyed.
    mFlags.Clear(eBusy);
    Close();
    mhCacheRecord = nullptr;
}

void SoundData::Open()
{
    if (mpImpl)
        return;
    // Frees memory held by unused data only if the library is over its threshold.
    ManageMemory(false);
    if (FileSysBase::pgFileSys)
        FileSysBase::pgFileSys->PrefetchFile(mName, 0);
    // The ending is compared as written: "a.VOX" is read by the device itself.
    if (mName.EndsWith("vox"))
        mpImpl = new (mImplStorage) SoundDataVoxImpl();
    else if (mName.EndsWith("aud"))
        mpImpl = new (mImplStorage) SoundDataAudImpl();
    else
        mpImpl = new (mImplStorage) SoundDataDeviceImpl();
    // Set before Open lists the implementation, so ManageMemory can always reach its owner.
    mpImpl->mpOwner = this;
    mpImpl->Open(mName, mFlags);
}

void SoundData::Close()
{
    if (mFlags.Test(eBusy) || !mpImpl)
        return;
    // Built with placement new in mImplStorage, so only the destructor is called; it unlists and
    // releases the device sound.
    mpImpl->~SoundDataImpl();
    mpImpl = nullptr;
    ManageMemory(false);
}

SoundDeviceSound* SoundData::GetFMODSound()
{
    Open();
    return mpImpl ? mpImpl->mpSound : nullptr;
}

float SoundData::GetLength()
{
    Open();
    return mpImpl ? mpImpl->GetLength() : 0.0f;
}

bool SoundData::AddSoundChannel(bool)
{
    // A stream allows two channels: with a count of 2 the third request is refused, while samples
    // have no limit.
    if (mpImpl && mChannelCount >= 2 && mpImpl->mbStream) {
        ConsoleBase::Log(0) << "Sound \"" << mName << "\" is streamed multiple times!\n";
        return false;
    }
    if (mpImpl && mpImpl->mpSound) {
        CriticalSectionLock lock(&sSoundListLock);
        // Moved to the tail, so recently played data is the last that ManageMemory closes.
        sSoundObjects.remove(mpImpl);
        sSoundObjects.push_back(mpImpl);
    }
    // Counted even without an implementation, so the matching RemoveSoundChannel balances it.
    ++mChannelCount;
    return true;
}

void SoundData::RemoveSoundChannel(bool voice)
{
    // Only counted channels are given back: the count never passes below 0.
    if (mChannelCount <= 0)
        return;
    --mChannelCount;
    // Voice data closes as soon as its last channel goes; other data stays open until ManageMemory
    // or destruction. Close does nothing while eBusy is set, which is how a caller keeps the sound
    // through this call.
    if (mChannelCount == 0 && voice)
        Close();
}

int SoundData::GetLibraryMemory()
{
    const int64_t bytes =
        int64_t(SoundSystem::GetPoolBytesInUse()) + SoundDeviceAL::GetPCMBytes() + SoundDeviceAL::GetDecoderBytes();
    // Clamped so the sum of three byte counters fits the int result.
    return int(std::min<int64_t>(bytes, INT32_MAX));
}

int SoundData::ManageMemory(bool force)
{
    if (!sbLocksMade)
        return 0;
    CriticalSectionLock manage(&sManageMemoryLock);
    if (sbManagingMemory)
        return 0;
    sbManagingMemory = true;
    const int threshold = SoundSystem::GetMemPoolManageMemorySize();
    const int start = GetLibraryMemory();
    int current = start;
    // With force the whole list is walked, whatever the memory in use.
    if (current > threshold || force) {
        CriticalSectionLock list(&sSoundListLock);
        SoundDataImpl* impl = sSoundObjects.mpHead;
        while (impl) {
            // Taken before Close, which removes impl from the list.
            SoundDataImpl* next = impl->mpNext;
            SoundData* owner = impl->mpOwner;
            // Only data with no channels is closed; busy data ignores Close and the walk moves on.
            if (owner && owner->mChannelCount == 0) {
                owner->Close();
                current = GetLibraryMemory();
                if (current <= threshold && !force)
                    break;
            }
            impl = next;
        }
    }
    sbManagingMemory = false;
    // The bytes freed by this call, 0 when nothing was closed or the call was re-entered.
    return start - current;
}

void SoundData::ReleaseAllSounds()
{
    if (!sbLocksMade)
        return;
    CriticalSectionLock list(&sSoundListLock);
    // Each ClearFMODSound unlists the head, so the loop ends once the list is empty; the
    // implementations remain with null sounds.
    while (SoundDataImpl* impl = sSoundObjects.mpHead)
        impl->ClearFMODSound();
}

// Tries the name as given, then the same name with vox, aud, wav and mid in turn, e.g. a missing
// "door.ogg" resolves to "door.aud" if that exists. Gives an empty string when none exists.
String _SoundDataName(const String& name)
{
    FileSysBase* fileSys = FileSysBase::pgFileSys;
    if (!fileSys || name.empty())
        return String();
    if (fileSys->ExistResource(name))
        return name;
    for (const char* extension : {"vox", "aud", "wav", "mid"}) {
        String other(name);
        other.SetExtention(extension);
        if (fileSys->ExistResource(other))
            return other;
    }
    return String();
}

// --- meta operations ---

MetaOpResult SoundData::MetaOperation_Load(void*, const MetaClassDescription*, const MetaMemberDescription*,
                                           void* pUserData)
{
    Meta::LoadInfo* request = static_cast<Meta::LoadInfo*>(pUserData);
    if (!request)
        return eMetaOp_Fail;
    String name = _SoundDataName(request->mName);
    if (name.empty()) {
        // Not finding the sound is a successful operation that reports nothing loaded, not an
        // error.
        request->mbLoaded = false;
        return eMetaOp_Succeed;
    }
    // Only the resolved name is recorded; the device sound is made later by Open.
    SoundData* data = static_cast<SoundData*>(MetaClassDescription_Typed<SoundData>::GetMetaClassDescription()->New());
    if (!data)
        return eMetaOp_Fail;
    data->mName = name;
    request->mpObject = data;
    request->mSize = int32_t(sizeof(SoundData));
    request->mbLoaded = true;
    return eMetaOp_Succeed;
}

MetaOpResult SoundData::MetaOperation_ExistsResource(void*, const MetaClassDescription*, const MetaMemberDescription*,
                                                     void* pUserData)
{
    Meta::ExistsResourceInfo* request = static_cast<Meta::ExistsResourceInfo*>(pUserData);
    if (request)
        request->mbExists = !_SoundDataName(request->mName).empty();
    return eMetaOp_Succeed;
}

MetaOpResult SoundData::MetaOperation_AddToCache(void* pObj, const MetaClassDescription*, const MetaMemberDescription*,
                                                 void* pUserData)
{
    // Kept so that AddToChoreInst can make handles to this data.
    if (pObj)
        static_cast<SoundData*>(pObj)->mhCacheRecord = static_cast<HandleObjectInfo*>(pUserData);
    return eMetaOp_Succeed;
}

MetaOpResult SoundData::MetaOperation_GetLength(void* pObj, const MetaClassDescription*, const MetaMemberDescription*,
                                                void* pUserData)
{
    if (pObj && pUserData)
        *static_cast<float*>(pUserData) = static_cast<SoundData*>(pObj)->GetLength();
    return eMetaOp_Succeed;
}

MetaOpResult SoundData::MetaOperation_LoadDependentResources(void* pObj, const MetaClassDescription*,
                                                             const MetaMemberDescription*, void*)
{
    if (pObj)
        static_cast<SoundData*>(pObj)->Open();
    return eMetaOp_Succeed;
}

const Symbol& SoundData::sPan()
{
    static const Symbol sName("pan");
    return sName;
}

const Symbol& SoundData::sPitch()
{
    static const Symbol sName("pitch");
    return sName;
}

MetaOpResult SoundData::MetaOperation_AddToChoreInst(void* pObj, const MetaClassDescription*,
                                                     const MetaMemberDescription*, void* pUserData)
{
    SoundData* data = static_cast<SoundData*>(pObj);
    PlaybackChoreAgent* agent = PlaybackChoreAgent::FromOperationArgument(pUserData);
    PlaybackController* controller = agent ? agent->GetCurrentResourceController() : nullptr;
    // Fails unless the data has been added to the cache and a chore controller is current.
    if (!data || !controller || !data->mhCacheRecord) {
        ConsoleBase::Log(1) << "SoundData::MetaOperation_AddToChoreInst: " << (data ? data->mName.c_str() : "a sound")
                            << " is not being added to a chore resource\n";
        return eMetaOp_Fail;
    }
    // The controller takes ownership through AddObjDataAnon. SetController also wakes the sound
    // and marks the controller for a resync.
    Sound* sound = static_cast<Sound*>(MetaClassDescription_Typed<Sound>::GetMetaClassDescription()->New());
    sound->SetData(Handle<SoundData>(data->mhCacheRecord));
    sound->SetController(Ptr<PlaybackController>(controller));
    controller->AddObjDataAnon(sound);
    sound->SetCurves(agent->GetCurrentControlCurve(sPan()), agent->GetCurrentControlCurve(sPitch()));
    return eMetaOp_Succeed;
}

MetaOpResult SoundData::MetaOperation_Succeed(void*, const MetaClassDescription*, const MetaMemberDescription*, void*)
{
    return eMetaOp_Succeed;
}

MetaOpResult SoundData::MetaOperation_GetDefaultFadeTime(void*, const MetaClassDescription*,
                                                         const MetaMemberDescription*, void* pUserData)
{
    if (pUserData)
        *static_cast<float*>(pUserData) = 0.0f;
    return eMetaOp_Succeed;
}

MetaOpResult SoundData::MetaOperation_GatherStats(void* pObj, const MetaClassDescription*, const MetaMemberDescription*,
                                                  void* pUserData)
{
    PropertySet* stats = static_cast<PropertySet*>(pUserData);
    if (!pObj || !stats)
        return eMetaOp_Succeed;
    // Totals accumulate over calls, a missing key counting as 0, e.g. three sounds of 2 s each
    // leave 3 and 6.0.
    const int* count = stats->GetKeyValue<int>(Symbol(kStatsKeySounds), true);
    stats->SetKeyValue<int>(Symbol(kStatsKeySounds), (count ? *count : 0) + 1);
    const float* length = stats->GetKeyValue<float>(Symbol(kStatsKeySoundLength), true);
    stats->SetKeyValue<float>(Symbol(kStatsKeySoundLength),
                              (length ? *length : 0.0f) + static_cast<SoundData*>(pObj)->GetLength());
    return eMetaOp_Succeed;
}

void SoundData::InternalGetMetaClassDescription(MetaClassDescription* pDesc)
{
    // Static because each description is installed by pointer and must outlive this call.
    static MetaOperationDescription sLoad, sExists, sAddToCache, sGetLength, sLoadDependent, sAddToChore,
        sAddToChoreInst, sDefaultFade, sPrepare, sOpenEditor, sGatherStats;
    auto install = [pDesc](MetaOperationDescription& op, int id, MetaOperation fn) {
        op.mId = id;
        op.mpOpFn = fn;
        pDesc->InstallSpecializedMetaOperation(&op);
    };
    install(sLoad, eMetaOpLoad, &MetaOperation_Load);
    install(sExists, eMetaOpExistsResource, &MetaOperation_ExistsResource);
    install(sAddToCache, eMetaOpAddToCache, &MetaOperation_AddToCache);
    install(sGetLength, eMetaOpGetLength, &MetaOperation_GetLength);
    install(sLoadDependent, eMetaOpLoadDependantResources, &MetaOperation_LoadDependentResources);
    // The operations given MetaOperation_Succeed need no work for sound data.
    install(sAddToChore, eMetaOpAddToChore, &MetaOperation_Succeed);
    install(sAddToChoreInst, eMetaOpAddToChoreInst, &MetaOperation_AddToChoreInst);
    install(sDefaultFade, eMetaOpGetDefaultFadeTime, &MetaOperation_GetDefaultFadeTime);
    install(sPrepare, eMetaOpPrepareToArchive, &MetaOperation_Succeed);
    install(sOpenEditor, eMetaOpOpenEditor, &MetaOperation_Succeed);
    install(sGatherStats, eMetaOpGatherStats, &MetaOperation_GatherStats);
}
