/*
 * Keeps a fixed table of the game's achievements in step with a statistics service, and routes the
 * service's results to registered callback objects. StatsService holds up to kMaxCallbacks
 * registrations in fixed slots, and Deliver runs each one whose id matches the kind of a result.
 * SteamAchievement registers its three callbacks when it is built and then requests the
 * statistics. OnUserStatsReceived marks it initialized and reads each row's achieved flag. The
 * static calls act only through spInstance, which Initialize must set: SetAchievement marks a
 * store pending, and RunFrame asks StoreStats once a frame until it succeeds.
 */
#include "Platforms/Linux/SteamAchievement.h"

namespace SteamAchieve {

// The one row whose mbAchieved OnUserStatsReceived overwrites; it reads false until statistics
// arrive.
Achievement_t g_rgAchievements[1] = {
    {0, "ACH_WIN_ONE_GAME", "Winner", "", false, 0},
};

SteamAchievement* SteamAchievement::spInstance = nullptr;

// --- service ---------------------------------------------------------------------------------

StatsService::~StatsService()
{
    // Detaches each callback still here, so that its own destructor's Unregister sees the flag
    // cleared and does not call into this destroyed service.
    for (CCallbackBase*& callback : mpCallbacks) {
        if (callback) {
            callback->mCallbackFlags &= uint8_t(~CCallbackBase::kRegistered);
            callback->mpService = nullptr;
            callback = nullptr;
        }
    }
}

void StatsService::RegisterCallback(CCallbackBase* callback, int callbackId)
{
    if (!callback)
        return;
    // The first empty slot takes the callback. When all 16 slots are full, it stays unregistered
    // with its flag clear, and no error is returned.
    for (CCallbackBase*& slot : mpCallbacks) {
        if (!slot) {
            slot = callback;
            callback->mCallbackId = callbackId;
            callback->mCallbackFlags |= CCallbackBase::kRegistered;
            callback->mpService = this;
            return;
        }
    }
}

void StatsService::UnregisterCallback(CCallbackBase* callback)
{
    // Scans every slot, so a callback registered twice is cleared from all of its slots.
    for (CCallbackBase*& slot : mpCallbacks) {
        if (slot == callback) {
            slot = nullptr;
            callback->mCallbackFlags &= uint8_t(~CCallbackBase::kRegistered);
            callback->mpService = nullptr;
        }
    }
}

void StatsService::Deliver(int callbackId, void* payload)
{
    // By index: a callback may unregister itself while it runs.
    for (int i = 0; i < kMaxCallbacks; ++i) {
        // Read fresh on each turn, so a slot emptied by an earlier Run in this pass is skipped.
        CCallbackBase* callback = mpCallbacks[i];
        if (callback && callback->mCallbackId == callbackId)
            callback->Run(payload);
    }
}

int StatsService::GetRegisteredCount() const
{
    int count = 0;
    for (const CCallbackBase* callback : mpCallbacks)
        count += callback ? 1 : 0;
    return count;
}

// --- achievements ----------------------------------------------------------------------------

SteamAchievement::SteamAchievement(StatsService* service, Achievement_t* achievements, int numAchievements)
    : mCallbackUserStatsReceived(service, this, &SteamAchievement::OnUserStatsReceived),
      mCallbackUserStatsStored(service, this, &SteamAchievement::OnUserStatsStored),
      mCallbackAchievementStored(service, this, &SteamAchievement::OnAchievementStored), mAppID(0), mGameID(0),
      mpAchievements(achievements), mNumAchievements(numAchievements), mbInitialized(false), mpSteamUser(nullptr),
      mpSteamUserStats(nullptr), mbStoreStats(false)
{
    if (service) {
        // The application id lives in the low 24 bits of a game id; every other bit is 0.
        mAppID = service->GetAppID() & 0xFFFFFFu;
        mGameID = mAppID;
        mpSteamUser = service->HasUser() ? service : nullptr;
        mpSteamUserStats = service->HasUserStats() ? service : nullptr;
    }
    // With no service, or no user logged on, this does nothing, and the instance stays
    // uninitialized until RequestStats is called again.
    RequestStats();
}

SteamAchievement::~SteamAchievement()
{
    if (spInstance == this)
        spInstance = nullptr;
}

bool SteamAchievement::RequestStats()
{
    if (!mpSteamUserStats || !mpSteamUser || !mpSteamUser->IsLoggedOn())
        return false;
    return mpSteamUserStats->RequestCurrentStats();
}

bool SteamAchievement::SetAchievement(const char* name)
{
    SteamAchievement* self = spInstance;
    if (!self || !self->mbInitialized || !self->mpSteamUserStats || !name)
        return false;
    self->mpSteamUserStats->SetAchievement(name);
    self->mbStoreStats = true;
    return true;
}

void SteamAchievement::PlatformResetStatsAndAchievements(bool achievementsToo)
{
    SteamAchievement* self = spInstance;
    if (self && self->mbInitialized && self->mpSteamUserStats)
        self->mpSteamUserStats->ResetAllStats(achievementsToo);
}

void SteamAchievement::RunFrame()
{
    SteamAchievement* self = spInstance;
    if (!self || !self->mbStoreStats || !self->mpSteamUserStats)
        return;
    // A refused store leaves the store pending for the next frame; an accepted one clears it.
    self->mbStoreStats = !self->mpSteamUserStats->StoreStats();
}

void SteamAchievement::OnUserStatsReceived(UserStatsReceived_t* payload)
{
    // A result for another game id, or a failed one, leaves the instance uninitialized, so
    // SetAchievement keeps returning false.
    if (!payload || payload->mGameID != mGameID || payload->mResult != eResultOK || !mpSteamUserStats)
        return;
    mbInitialized = true;
    for (int i = 0; i < mNumAchievements; ++i) {
        Achievement_t& row = mpAchievements[i];
        mpSteamUserStats->GetAchievement(row.mpAPIName, &row.mbAchieved);
    }
}

void SteamAchievement::OnUserStatsStored(UserStatsStored_t* payload)
{
    if (!payload || payload->mGameID != mGameID)
        return;
    // Reuses the received path with an OK result made for this game id.
    if (payload->mResult == eResultInvalidParam) {
        // Some values broke a constraint and were reverted: read the achievements anew.
        UserStatsReceived_t again;
        again.mGameID = mGameID;
        again.mResult = eResultOK;
        again.mUserID = 0;
        OnUserStatsReceived(&again);
    }
}

void SteamAchievement::OnAchievementStored(UserAchievementStored_t*) {}

}  // namespace SteamAchieve
