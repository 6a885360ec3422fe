#include "audio/Sound.h"

#include <vector>

#include "Platforms/Linux/Platform.h"
#include "audio/SoundFaces.h"
#include "audio/SoundSystem.h"
#include "core/debug/Metrics.h"
#include "core/thread/CriticalSection.h"
#include "meta/description/MetaClassDescription_Typed.h"
#include "playback/PlaybackController.h"
#include "playback/PlaybackFaces.h"

#include <algorithm>
#include <cmath>

LinkedListBase<Sound, 0> Sound::msSoundList;

namespace {

CRITICAL_SECTION sChannelCriticalSection;
bool sbChannelLock = false;

struct ChannelLock {
    ChannelLock()
    {
        if (sbChannelLock)
            EnterCriticalSection(&sChannelCriticalSection);
    }
    ~ChannelLock()
    {
        if (sbChannelLock)
            LeaveCriticalSection(&sChannelCriticalSection);
    }
};

typedef PlaybackController PC;

bool IsVoice(const PC* controller) { return controller && controller->TestFlag(PC::ePlaybackVoice); }

// The top of the parent chain has neither "time was set" nor "time was skipped".
bool TopUntouched(PC* controller)
{
    Ptr<PC> top = controller->GetTopParent();
    PC* at = top ? top.Get() : controller;
    return !at->TestFlag(PC::ePlaybackResync | PC::ePlaybackSkipped);
}

// Under this a voice is silent, and so is every other sound (which must reach 0.01).
const float kSilent = 1e-7f;

// The frame's update visits the awake sounds, in one array in the order the sounds were made (the
// order of msSoundList), each entry with the sound's sequence number so that merging needs no look
// at the sounds. A sound that falls asleep or goes leaves a null, swept out by the next merge.
// Woken sounds wait in a second array until the update merges them in. Never freed, so a sound
// outliving the statics still finds them.
struct UpdateEntry {
    uint64_t mSequence;
    Sound* mpSound;
};
std::vector<UpdateEntry>& AwakeSounds()
{
    static std::vector<UpdateEntry>* spAwake = new std::vector<UpdateEntry>();
    return *spAwake;
}
std::vector<UpdateEntry>& WokenSounds()
{
    static std::vector<UpdateEntry>* spWoken = new std::vector<UpdateEntry>();
    return *spWoken;
}
std::vector<UpdateEntry>& MergeScratch()
{
    static std::vector<UpdateEntry>* spScratch = new std::vector<UpdateEntry>();
    return *spScratch;
}
size_t sAwakeGaps = 0;
uint64_t sNextSequence = 0;

}  // namespace

Sound::Sound() : mSequence(sNextSequence++)
{
    msSoundList.push_back(this);
    Wake();
}

Sound::~Sound()
{
    Shutdown();
    msSoundList.remove(this);
    if (mUpdateState == eAwake) {
        AwakeSounds()[mUpdateSlot].mpSound = nullptr;
        ++sAwakeGaps;
    } else if (mUpdateState == eWoken) {
        WokenSounds()[mUpdateSlot].mpSound = nullptr;
    }
    mWaker.StopWatching();
    if (mpController)
        mpController->mPlaybackCompletedCallbacks.RemoveCallback(this, &Sound::PlaybackComplete);
    mhData.Clear();
    mpController = nullptr;
}

void Sound::Initialize()
{
    if (!sbChannelLock)
        InitializeCriticalSection(&sChannelCriticalSection);
    sbChannelLock = true;
}

void Sound::SetData(const Handle<SoundData>& data) { mhData = data; }

void Sound::SetController(Ptr<PlaybackController> controller)
{
    if (mpController)
        mpController->mPlaybackCompletedCallbacks.RemoveCallback(this, &Sound::PlaybackComplete);
    mpController = controller;
    Wake();
    if (!mpController)
        return;
    mpController->mPlaybackCompletedCallbacks.AddCallback(this, &Sound::PlaybackComplete);
    mpController->mFlags.Set(PC::ePlaybackResync);
    ConfigureChannel();
}

void Sound::SetCurves(const PlaybackControlCurve* pan, const PlaybackControlCurve* pitch)
{
    mpPanCurve = pan;
    mpPitchCurve = pitch;
}

void Sound::PlaybackComplete(PlaybackController* controller)
{
    Shutdown();
    mWaker.StopWatching();
    mpController = nullptr;
    if (controller)
        controller->mPlaybackCompletedCallbacks.RemoveCallback(this, &Sound::PlaybackComplete);
}

void Sound::Shutdown()
{
    ClearChannel();
    if (mhData.mpHandleObjectInfo)
        mhData.Clear();
    mpPanCurve = nullptr;
    mpPitchCurve = nullptr;
}

void Sound::UpdateSounds()
{
    if (!WokenSounds().empty() || sAwakeGaps > 0)
        MergeWoken();
    // By index: an update may end sounds (their entries turn null) or make or wake others, which
    // are merged in at once so that those made after the sound in hand update this frame too.
    std::vector<UpdateEntry>& awake = AwakeSounds();
    for (size_t i = 0; i < awake.size();) {
        Sound* sound = awake[i].mpSound;
        size_t next = i + 1;
        if (sound && sound->IsIdle()) {
            if (sound->MaySleep())
                sound->Sleep();
        } else if (sound) {
            sound->Update();
            if (!WokenSounds().empty()) {
                const uint64_t at = awake[i].mSequence;
                MergeWoken();
                next = size_t(std::upper_bound(awake.begin(), awake.end(), at,
                                               [](uint64_t s, const UpdateEntry& e) { return s < e.mSequence; }) -
                              awake.begin());
            }
        }
        i = next;
    }
}

void Sound::MergeWoken()
{
    std::vector<UpdateEntry>& awake = AwakeSounds();
    std::vector<UpdateEntry>& woken = WokenSounds();
    std::vector<UpdateEntry>& merged = MergeScratch();
    std::erase_if(woken, [](const UpdateEntry& e) { return !e.mpSound; });
    std::sort(woken.begin(), woken.end(),
              [](const UpdateEntry& a, const UpdateEntry& b) { return a.mSequence < b.mSequence; });
    merged.clear();
    merged.reserve(awake.size() + woken.size());
    auto next = woken.begin();
    for (const UpdateEntry& entry : awake) {
        if (!entry.mpSound)
            continue;
        for (; next != woken.end() && next->mSequence < entry.mSequence; ++next)
            merged.push_back(*next);
        merged.push_back(entry);
    }
    merged.insert(merged.end(), next, woken.end());
    for (size_t i = 0; i < merged.size(); ++i) {
        merged[i].mpSound->mUpdateSlot = i;
        merged[i].mpSound->mUpdateState = eAwake;
    }
    awake.swap(merged);
    woken.clear();
    sAwakeGaps = 0;
}

void Sound::Sleep()
{
    AwakeSounds()[mUpdateSlot].mpSound = nullptr;
    ++sAwakeGaps;
    mUpdateState = eAsleep;
    if (mpController)
        mpController->AddContributionWatch(&mWaker);
}

void Sound::Wake()
{
    if (mUpdateState != eAsleep)
        return;
    mWaker.StopWatching();
    mUpdateState = eWoken;
    mUpdateSlot = WokenSounds().size();
    WokenSounds().push_back({mSequence, this});
}

void Sound::Waker::ContributionChanged(PlaybackController*, float, float newContribution)
{
    if (!(newContribution <= kSilent))
        mpSound->Wake();
}

// A sound that holds no channel and whose controller contributes too little to be heard (or that
// has no controller) has nothing to do this frame: Parameterize would find it silent and clear the
// channel it does not hold. Games keep most of their sounds so; they sleep when nothing their
// controller's flags say can make them audible (see MaySleep), and cost the frame this test
// otherwise; their data is opened when they become audible. A channel is only ever given or taken
// on this thread, so the test needs no lock.
bool Sound::IsIdle() const
{
    if (mbVirtual || mChannel)
        return false;
    const PC* controller = mpController.Get();
    if (!controller)
        return true;
    const float v = controller->GetContribution();
    return IsVoice(controller) ? v <= kSilent : v < 0.01f;
}

// Idle for a voice and any other sound alike, so the controller's flags may change freely while
// the sound sleeps: only a new channel (which an awake sound alone allocates), a new controller or
// the contribution rising past kSilent make it anything but idle, and each of these wakes it.
bool Sound::MaySleep() const
{
    if (mbVirtual || mChannel)
        return false;
    const PC* controller = mpController.Get();
    return !controller || controller->GetContribution() <= kSilent;
}

void Sound::Update()
{
    if (mbVirtual)
        ClearChannel();
    else
        Parameterize();
}

int Sound::ChannelGroup() const
{
    const PC* controller = mpController.Get();
    if (!controller)
        return SoundSystem::pSFXGroup;
    if (controller->TestFlag(PC::ePlaybackVoice))
        return SoundSystem::pVoiceGroup;
    if (controller->TestFlag(PC::ePlaybackMusic))
        return SoundSystem::pMusicGroup;
    if (controller->TestFlag(PC::ePlaybackAmbient))
        return SoundSystem::pAmbientGroup;
    return SoundSystem::pSFXGroup;
}

float Sound::GetCurTime()
{
    unsigned milliseconds = 0;
    if (!mChannel || SoundDeviceAL::GetPosition(mChannel, &milliseconds) != kSoundOK)
        return 0.0f;
    return float(milliseconds) / 1000.0f;
}

void Sound::Parameterize()
{
    PC* controller = mpController.Get();
    SoundData* data = mhData.ObjectPointer();
    if (!controller || !data)
        return;
    const float t = controller->mCachedTime;
    const float length = data->GetLength();
    const bool voice = IsVoice(controller);
    const bool looping = controller->TestFlag(PC::ePlaybackLooping);
    float v = controller->GetContribution();

    // A voice plays at full volume whenever it contributes; one faded out in its last 0.65 s
    // plays to its end.
    if (voice) {
        if (v > 1e-7f)
            v = 1.0f;
        else if (mChannel && TopUntouched(controller) && t > length - 0.65f)
            return;
    }
    float scale = Metrics::mScale;
    if (PlaybackScene* scene = controller->GetScene())
        scale *= scene->GetPlaybackTimeScale();
    if (!controller->TestFlag(PC::ePlaybackRealTime) && scale < 0.9f)
        v = 0.0f;
    if (scale < 0.01f || v < 0.01f)
        v = 0.0f;
    float groupVolume = 0.0f;
    SoundDeviceAL::GetGroupVolume(ChannelGroup(), &groupVolume);
    if (v == 0.0f || groupVolume == 0.0f) {
        ClearChannel();
        return;
    }

    // A one-shot sound that becomes audible late in its playback does not start.
    const float window = length >= 1.0f ? 0.95f : std::max(0.02f, length * 0.25f * 0.95f);
    if (looping || voice || t < std::max(window * length, 2.0f * Metrics::mFrameTime))
        AllocChannel();
    if (!mChannel)
        return;
    float current = 0.0f;
    if (SoundDeviceAL::GetVolume(mChannel, &current) == kSoundErrChannelStolen)
        return;
    SoundDeviceAL::SetVolume(mChannel, v);

    // Past a drift of 0.65 s the channel moves to the controller's time (but a loop about to
    // wrap is left alone).
    const bool eligible = controller->TestFlag(PC::ePlaybackResync | PC::ePlaybackSkipped) ||
                          (!voice && !controller->TestFlag(PC::ePlaybackRealTime));
    if (eligible && v > 1e-7f && mPitchScale == 1.0f && current >= 1e-7f) {
        const float position = GetCurTime();
        const bool wrapping = looping && position >= 0.95f * length && position <= 1.05f * length;
        if (std::fabs(t - position) > 0.65f && !wrapping) {
            double milliseconds = std::clamp(double(t) * 1000.0, 0.0, double(UINT32_MAX));
            unsigned target = unsigned(milliseconds);
            SoundDeviceSound* sound = nullptr;
            unsigned soundLength = 0;
            if (SoundDeviceAL::GetCurrentSound(mChannel, &sound) == kSoundOK &&
                SoundDeviceAL::GetSoundLength(sound, &soundLength) == kSoundOK && soundLength > 0 &&
                soundLength <= target)
                target = soundLength - 1;
            SoundDeviceAL::SetPosition(mChannel, target);
        }
    }
    controller->mFlags.Clear(PC::ePlaybackResync);

    float frequency = 0.0f;
    SoundDeviceAL::GetSoundDefaults(data->GetFMODSound(), &frequency);
    if (mpPitchCurve)
        mPitchScale = mpPitchCurve->Evaluate(t, mPitchScale);
    SoundDeviceAL::SetFrequency(mChannel, mPitchScale * frequency);

    bool paused = true;
    if (controller->IsActive())
        paused = controller->GetPaused() || v < 1e-7f;
    SoundDeviceAL::SetPaused(mChannel, paused);
}

void Sound::AllocChannel()
{
    ChannelLock lock;
    if (mChannel)
        return;
    SoundData* data = mhData.ObjectPointer();
    if (!data)
        return;
    data->Open();
    // Only the sound that started last on the data may start again.
    if (mPlayID >= 0 && data->mLastPlayID >= mPlayID)
        return;
    PC* controller = mpController.Get();
    const bool voice = IsVoice(controller);
    if (controller && voice && mPlayCount == 1 && mbEnded)
        return;  // a voice line plays once
    SoundDeviceSound* sound = data->GetFMODSound();
    if (!sound || mbRefused)
        return;
    // The data counts the channel before it starts: a channel it refuses (a third one of a stream)
    // never plays, and this sound, told so once, does not ask again.
    if (!data->AddSoundChannel(voice)) {
        mbRefused = true;
        return;
    }
    if (mPlayID == -1)
        mPlayID = data->mLastPlayID + 1;
    const bool wasBusy = data->mFlags.Test(SoundData::eBusy);
    data->mFlags.Set(SoundData::eBusy);
    SoundChannelHandle channel = 0;
    SoundDeviceAL::PlaySound(sound, true, &channel);
    if (!channel)
        data->RemoveSoundChannel(voice);  // busy: not closed here
    data->mFlags.Set(SoundData::eBusy, wasBusy);
    if (!channel)
        return;
    mChannel = channel;
    ++mPlayCount;
    data->mLastPlayID = mPlayID;
    SoundDeviceAL::SetUserData(channel, this);
    SoundDeviceAL::SetCallback(channel, &Sound::channelCallback);
    ConfigureChannel();
}

void Sound::ClearChannel()
{
    ChannelLock lock;
    mbVirtual = false;
    if (!mChannel)
        return;
    PC* controller = mpController.Get();
    SoundData* data = mhData.mpHandleObjectInfo ? mhData.ObjectPointer() : nullptr;
    const bool voice = IsVoice(controller);
    bool playing = false;
    const int result = SoundDeviceAL::IsPlaying(mChannel, &playing);
    bool keep = !playing;
    if (result != kSoundErrInvalidHandle && result != kSoundErrChannelStolen) {
        SoundDeviceAL::SetCallback(mChannel, nullptr);
        const float t = controller ? controller->mCachedTime : 0.0f;
        const float length = data ? data->GetLength() : 0.0f;
        if (playing && voice && TopUntouched(controller) && t > length - 0.05f) {
            keep = true;  // its last 50 ms play out: the channel is forgotten, not stopped
        } else if (playing) {
            SoundDeviceAL::Stop(mChannel);
            keep = false;
        }
    }
    if (data) {
        if (data->mLastPlayID == mPlayID)
            data->mLastPlayID = -1;
        if (keep) {
            const bool wasBusy = data->mFlags.Test(SoundData::eBusy);
            data->mFlags.Set(SoundData::eBusy);
            data->RemoveSoundChannel(voice);
            data->mFlags.Set(SoundData::eBusy, wasBusy);
        } else {
            data->RemoveSoundChannel(voice);
        }
    }
    mChannel = 0;
}

void Sound::ConfigureChannel()
{
    PC* controller = mpController.Get();
    if (!controller || !mChannel)
        return;
    SoundDeviceAL::SetLoopCount(mChannel, controller->TestFlag(PC::ePlaybackLooping) ? -1 : 0);
    SoundDeviceAL::SetChannelGroup(mChannel, ChannelGroup());
    float reverb = 1.0f;
    if (controller->TestFlag(PC::ePlaybackMusic | PC::ePlaybackAmbient)) {
        reverb = 0.0f;
    } else if (PlaybackScene* scene = controller->GetScene()) {
        int preset = 0;
        float scale = 1.0f;
        if (SoundSceneServices::Get().GetSceneReverb(scene, preset, scale))
            reverb = preset == -1 ? 0.0f : scale;
    } else if (!IsVoice(controller)) {
        reverb = 0.0f;
    }
    SoundDeviceAL::SetReverbRoomLevel(mChannel, int((1.0f - reverb) * -10000.0f));
}

void Sound::PauseAll(bool pause)
{
    for (Sound* sound = msSoundList.mpHead; sound; sound = sound->mpNext) {
        if (sound->mChannel)
            SoundDeviceAL::SetPaused(sound->mChannel, pause);
    }
}

int Sound::channelCallback(SoundChannelHandle channel, int type, int command1, int)
{
    ChannelLock lock;
    void* user = nullptr;
    SoundDeviceAL::GetUserData(channel, &user);
    Sound* sound = static_cast<Sound*>(user);
    if (!sound || sound->mChannel != channel)
        return 0;
    if (type == 0) {
        sound->mbEnded = true;
        sound->ClearChannel();
    } else if (type == 1 && command1 == 1) {
        Platform::PrintDebugTextf("A sound has become emulated!\n");
        sound->mbVirtual = true;
    }
    return 0;
}

void Sound::InternalGetMetaClassDescription(MetaClassDescription* pDesc) { pDesc->mExtension = "*"; }
