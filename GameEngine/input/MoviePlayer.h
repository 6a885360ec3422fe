#pragma once
// The movie player. No movie plays on this platform: every operation is empty, while the frame
// loop, suspension and the agent module set-up still call it.

#include "core/containers/LinkedListBase.h"
#include "core/memory/Ptr.h"
#include "core/text/String.h"

class Agent;
class PlaybackController;
class ZqTexture;
template <class T>
class Handle;
class PropertySet;

void PtrModifyRefCount(Agent*, int);
void PtrModifyRefCount(PlaybackController*, int);

class MoviePlayer : public ListNode<MoviePlayer, 0> {
public:
    MoviePlayer();
    MoviePlayer(const MoviePlayer& other);
    ~MoviePlayer();
    MoviePlayer& operator=(const MoviePlayer&) = delete;

    static void UpdateMoviePlayers() {}
    static void PauseAll(bool) {}
    static void OnSetupAgent(Ptr<Agent>&, Handle<PropertySet>&) {}
    static void ManageMemory() {}

    bool IsActive() const { return false; }
    void SetSyncedController(Ptr<PlaybackController>) {}
    ZqTexture* GetYtexture() { return nullptr; }
    ZqTexture* GetCBtexture() { return nullptr; }
    ZqTexture* GetCRtexture() { return nullptr; }

    // Opaque state, unused on this platform.
    int mState;
    Ptr<Agent> mpAgent;
    String mMovieName;
    String mSoundName;
    bool mFlags[4];
    int mValues[5];
    Ptr<PlaybackController> mpSyncedController;
};
