#pragma once
// A playing sound: a sound resource driven by a playback controller, which is its only control
// surface. Once a frame (SoundSystem::Update) every sound reads its controller's time,
// contribution, flags, pause state and scene and decides whether it holds a device channel, at
// which volume and frequency it plays, where in the sound it is and whether it is paused. A
// silent sound holds no channel, so the device's 24 sources serve any number of sounds.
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
#include "resources/cache/Handle.h"

class MetaClassDescription;
class PlaybackController;
class PlaybackControlCurve;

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

    size_t mUpdateSlot = 0;  // where the frame's update finds the sound
};

// Sounds count no references: their controller owns them.
inline void PtrModifyRefCount(Sound*, int) {}

ZQ_META_CLASS_NAME(Sound);
