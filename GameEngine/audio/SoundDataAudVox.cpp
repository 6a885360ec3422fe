// The two kinds of sound data whose files carry an engine header: "aud" (Ogg Vorbis after an
// AudioData header, read by the device from the header's data offset) and "vox" (Speex packets
// after a VoiceData header, decoded here and handed to the device as 16-bit PCM).

#include "audio/AudioData.h"
#include "audio/SoundData.h"
#include "audio/SoundDataImpl.h"
#include "audio/SoundSystem.h"
#include "audio/VoiceData.h"
#include "core/debug/ConsoleBase.h"
#include "core/thread/CriticalSection.h"
#include "meta/description/MetaClassDescription_Typed.h"
#include "resources/files/FileSysBase.h"

#include <algorithm>

SoundDataVoxImpl* SoundDataVoxImpl::spVoxStreamGettingCreated = nullptr;

namespace {

CRITICAL_SECTION sAudCriticalSection;
CRITICAL_SECTION sVoxCriticalSection;
// Held while a vox implementation creates its device sound, around the device call: the device
// takes its own lock inside, and its feeder thread, holding that lock, reads streamed voices under
// sVoxCriticalSection. So the device is never called under sVoxCriticalSection, which would wait
// for the feeder while the feeder waits for it.
CRITICAL_SECTION sVoxCreateCriticalSection;
bool sbAudLock = false;
bool sbVoxLock = false;

// --- the aud kind's file access: the engine's file system, under the aud lock ---

int AudFileOpen(const char* name, unsigned* fileSize, void** handle, void** userData)
{
    *handle = nullptr;
    if (userData)
        *userData = nullptr;
    FileSysBase* fileSys = FileSysBase::pgFileSys;
    FileInterface* file = fileSys ? fileSys->OpenFile(String(name), kFileModeRead, kFilePlain) : nullptr;
    if (!file)
        return kSoundErrFileNotFound;
    file->Lock();
    *fileSize = unsigned(std::max(0, file->FileSize()));
    file->Unlock();
    *handle = file;
    return kSoundOK;
}

int AudFileClose(void* handle, void*)
{
    CriticalSectionLock lock(&sAudCriticalSection);
    if (handle && FileSysBase::pgFileSys)
        FileSysBase::pgFileSys->CloseFile(static_cast<FileInterface*>(handle));
    return kSoundOK;
}

int AudFileRead(void* handle, void* buffer, unsigned bytes, unsigned* bytesRead, void*)
{
    CriticalSectionLock lock(&sAudCriticalSection);
    *bytesRead = 0;
    if (!handle)
        return kSoundOK;
    int got = static_cast<FileInterface*>(handle)->Read(static_cast<char*>(buffer), int(bytes));
    *bytesRead = unsigned(std::max(0, got));
    return *bytesRead == bytes ? kSoundOK : kSoundErrFileEOF;
}

int AudFileSeek(void* handle, unsigned position, void*)
{
    CriticalSectionLock lock(&sAudCriticalSection);
    if (handle)
        static_cast<FileInterface*>(handle)->Seek(int(position), kSeekStart);
    return kSoundOK;
}

// --- the vox kind's file access: decoded 16-bit PCM of the implementation being created ---

int VoxFileOpen(const char*, unsigned* fileSize, void** handle, void** userData)
{
    CriticalSectionLock lock(&sVoxCriticalSection);
    SoundDataVoxImpl* impl = SoundDataVoxImpl::spVoxStreamGettingCreated;
    *handle = impl;
    if (userData)
        *userData = nullptr;
    if (!impl || !impl->mpVoiceData)
        return kSoundErrFileNotFound;
    *fileSize = unsigned(impl->mpVoiceData->GetSampleCount() * 2);
    impl->mReadPosition = 0;
    return kSoundOK;
}

int VoxFileClose(void*, void*) { return kSoundOK; }

int VoxFileRead(void* handle, void* buffer, unsigned bytes, unsigned* bytesRead, void*)
{
    CriticalSectionLock lock(&sVoxCriticalSection);
    SoundDataVoxImpl* impl = static_cast<SoundDataVoxImpl*>(handle);
    *bytesRead = 0;
    if (!impl || !impl->mpVoiceData)
        return kSoundOK;
    // Whole samples: the position and count are bytes of 16-bit PCM.
    impl->mpVoiceData->GetPCMData(impl->mBits, impl->mpDecoder, impl->mLastDecodedPacket,
                                  int64_t(impl->mReadPosition / 2), static_cast<char*>(buffer), int(bytes));
    *bytesRead = bytes;
    impl->mReadPosition += bytes;
    return kSoundOK;
}

int VoxFileSeek(void* handle, unsigned position, void*)
{
    CriticalSectionLock lock(&sVoxCriticalSection);
    if (SoundDataVoxImpl* impl = static_cast<SoundDataVoxImpl*>(handle))
        impl->mReadPosition = position;
    return kSoundOK;
}

SoundFileCallbacks AudCallbacks()
{
    SoundFileCallbacks files;
    files.mpOpen = &AudFileOpen;
    files.mpClose = &AudFileClose;
    files.mpRead = &AudFileRead;
    files.mpSeek = &AudFileSeek;
    return files;
}

SoundFileCallbacks VoxCallbacks()
{
    SoundFileCallbacks files;
    files.mpOpen = &VoxFileOpen;
    files.mpClose = &VoxFileClose;
    files.mpRead = &VoxFileRead;
    files.mpSeek = &VoxFileSeek;
    return files;
}

bool Streamed(const Flags& flags)
{
    return flags.Test(SoundData::eOpenAsStream) || !flags.Test(SoundData::eOpenAsSample);
}

}  // namespace

// --- aud ---

void SoundDataAudImpl::Initialize()
{
    if (!sbAudLock)
        InitializeCriticalSection(&sAudCriticalSection);
    sbAudLock = true;
}

void SoundDataAudImpl::Shutdown() {}

SoundDataAudImpl::~SoundDataAudImpl()
{
    ClearFMODSound();
    if (mpHeader)
        MetaClassDescription_Typed<AudioData>::GetMetaClassDescription()->Delete(mpHeader);
    mpHeader = nullptr;
}

void SoundDataAudImpl::Open(const String& name, const Flags& flags)
{
    ClearFMODSound();
    // Every file has its own header, and so its own data offset.
    if (mpHeader)
        MetaClassDescription_Typed<AudioData>::GetMetaClassDescription()->Delete(mpHeader);
    mpHeader = AudioData::Load(name);
    if (!mpHeader)
        return;
    SoundFileCallbacks files = AudCallbacks();
    SoundCreateInfo info;
    info.mFileOffset = unsigned(mpHeader->mDataOffset);
    info.mpFileCallbacks = &files;
    if (CreateDeviceSound(name, Streamed(flags), 0, info, 0.0f) != kSoundOK) {
        ConsoleBase::Log(0) << "SoundDataAudImpl::Open: Failed to create " << name << "\n";
        return;
    }
    SoundDeviceAL::SetSoundLoopCount(mpSound, GetLength() > SoundSystem::kStreamIfLongerThan ? -1 : 0);
}

// --- vox ---

void SoundDataVoxImpl::Initialize()
{
    if (!sbVoxLock) {
        InitializeCriticalSection(&sVoxCriticalSection);
        InitializeCriticalSection(&sVoxCreateCriticalSection);
    }
    sbVoxLock = true;
    VoiceData::InitializeLock();
}

void SoundDataVoxImpl::Shutdown() {}

SoundDataVoxImpl::~SoundDataVoxImpl()
{
    ClearFMODSound();
    if (spVoxStreamGettingCreated == this)
        spVoxStreamGettingCreated = nullptr;
    if (mpVoiceData)
        MetaClassDescription_Typed<VoiceData>::GetMetaClassDescription()->Delete(mpVoiceData);
    mpVoiceData = nullptr;
    if (mbBitsReady)
        VoiceData::DestroyDecoder(mBits, mpDecoder);
    mbBitsReady = false;
}

float SoundDataVoxImpl::GetLength() { return mpVoiceData ? mpVoiceData->mLength : 0.0f; }

void SoundDataVoxImpl::Open(const String& name, const Flags& flags)
{
    ClearFMODSound();
    if (mpVoiceData)
        MetaClassDescription_Typed<VoiceData>::GetMetaClassDescription()->Delete(mpVoiceData);
    if (mbBitsReady)
        VoiceData::DestroyDecoder(mBits, mpDecoder);
    mbBitsReady = false;
    mpVoiceData = VoiceData::Load(name);
    if (!mpVoiceData)
        return;
    mpVoiceData->Initialize(mBits, mpDecoder);
    mbBitsReady = true;
    mLastDecodedPacket = -1;
    mReadPosition = 0;

    const float length = mpVoiceData->mLength;
    const bool stream = flags.Test(SoundData::eOpenAsStream) ||
                        (length > SoundSystem::kStreamIfLongerThan && !flags.Test(SoundData::eOpenAsSample));
    SoundFileCallbacks files = VoxCallbacks();
    SoundCreateInfo info;
    info.mChannels = 1;
    info.mDefaultFrequency = mpVoiceData->mSampleRate;
    info.mpFileCallbacks = &files;
    int result;
    {
        // One creation at a time: the open callback finds this implementation in the slot.
        CriticalSectionLock creating(&sVoxCreateCriticalSection);
        {
            CriticalSectionLock lock(&sVoxCriticalSection);
            spVoxStreamGettingCreated = this;
        }
        result = CreateDeviceSound(name, stream, kSoundModeRawPCM16, info, length);
        CriticalSectionLock lock(&sVoxCriticalSection);
        spVoxStreamGettingCreated = nullptr;
    }
    if (result != kSoundOK) {
        ConsoleBase::Log(0) << "SoundDataVoxImpl::Open: Failed to create " << name << "\n";
        return;
    }
    SoundDeviceAL::SetSoundLoopCount(mpSound, length > SoundSystem::kStreamIfLongerThan ? -1 : 0);
}
