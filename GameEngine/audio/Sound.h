#pragma once
// A playing sound: a sound resource driven by a playback controller, which is its only control
// surface. Once a frame (SoundSystem::Update) every awake sound reads its controller's time,
// contribution, flags, pause state and scene and decides whether it holds a device channel, at
// which volume and frequency it plays, where in the sound it is and whether it is paused. A
// silent sound holds no channel, so the device's 24 sources serve any number of sounds.
//
// A sound that holds no channel while its controller contributes nothing (or that has none)
// falls asleep: it leaves the frame's update and waits on its controller, which wakes it when its
// contribution rises (set on it or reaching it from a parent); a new controller wakes it too. An
// asleep sound costs the frame nothing, and a woken one updates in the frame it woke in, in the
// order the sounds were made, as if it had never slept.
//
// Made by whoever plays something: a controller (length, name, contribution, group flags), a
// Sound on the heap bound to it with SetData and SetController, attached to the controller's
// object list (which owns and destroys it), then the controller started.
//
// Main thread, but for the channel callback, which the device calls from its Update; the channel
// lock covers starting, ending and the callback.

#include "Platforms/Linux/SoundDeviceAL.h"
#include "audio/SoundData.h"
#include "core/containers/LinkedListBase.h"
#include "core/memory/Ptr.h"
#include "meta/description/MetaClassNames.h"
#include "playback/PlaybackFaces.h"
#include "resources/cache/Handle.h"

#include <cstdint>

class MetaClassDescription;
class PlaybackController;

class Sound : public ListNode<Sound, 0> {
public:
    Sound();
    ~Sound();
    Sound(const Sound&) = delete;
    Sound& operator=(const Sound&) = delete;

    void SetData(const Handle<SoundData>& data);
    void SetController(Ptr<PlaybackController> controller);
    // The chore's "pan" (stored, not applied) and "pitch" (drives the frequency) curves.
    void SetCurves(const PlaybackControlCurve* pan, const PlaybackControlCurve* pitch);
    void PlaybackComplete(PlaybackController* controller);
    void Shutdown();

    static void Initialize();
    static void UpdateSounds();
    void Update();
    void Parameterize();
    void AllocChannel();
    void ClearChannel();
    void ConfigureChannel();
    float GetCurTime();
    static void PauseAll(bool pause);
    static int channelCallback(SoundChannelHandle channel, int type, int command1, int command2);

    static void InternalGetMetaClassDescription(MetaClassDescription* pDesc);

    Ptr<PlaybackController> mpController;
    HandleLock<SoundData> mhData;
    SoundChannelHandle mChannel = 0;
    float mPitchScale = 1.0f;
    int mPlayID = -1;
    int mPlayCount = 0;
    bool mbVirtual = false;
    bool mbEnded = false;
    bool mbRefused = false;  // the data refused this sound a channel: it plays no more
    const PlaybackControlCurve* mpPanCurve = nullptr;
    const PlaybackControlCurve* mpPitchCurve = nullptr;

    static LinkedListBase<Sound, 0> msSoundList;

private:
    // The device group the controller's flags select (voice, music, ambient, else sfx).
    int ChannelGroup() const;
    // Silent without a channel: what the frame's update would leave as it is.
    bool IsIdle() const;
    // Idle whatever the controller's flags: what may sleep until the controller changes.
    bool MaySleep() const;
    void Sleep();
    void Wake();
    // Moves the woken sounds among the awake ones, in the order the sounds were made.
    static void MergeWoken();

    class Waker final : public PlaybackContributionWatch {
    public:
        explicit Waker(Sound* sound) : mpSound(sound) {}
        void ContributionChanged(PlaybackController* controller, float oldContribution, float newContribution) override;

    private:
        Sound* mpSound;
    };

    enum UpdateState : unsigned char { eAsleep, eWoken, eAwake };

    uint64_t mSequence;      // the sound's place in the order they were made
    size_t mUpdateSlot = 0;  // its entry among the woken or the awake sounds
    UpdateState mUpdateState = eAsleep;
    Waker mWaker{this};  // linked on the controller while the sound sleeps
};

// Sounds count no references: their controller owns them.
inline void PtrModifyRefCount(Sound*, int) {}

ZQ_META_CLASS_NAME(Sound);
