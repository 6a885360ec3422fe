#pragma once
// Achievements: the table of the game's achievements kept in step with the user's statistics,
// and unlocks stored through a statistics service.
//
// The service (StatsService) is what the platform reports achievements to: it starts, answers
// the application id and the user, requests, reads, sets, stores and resets statistics, and
// delivers three kinds of results to the callback objects registered with it (statistics
// received, statistics stored, achievement stored) when it runs its callbacks, once a frame.
// LocalAchievementStore is the service of this platform; tests script their own.
//
// SteamAchievement requests the statistics when it is made, reads the table's achieved flags
// when they arrive, and stores unlocks: SetAchievement marks a store pending, RunFrame asks the
// service to store once a frame until it accepts. Main thread only.

#include <cstdint>

namespace SteamAchieve {

enum ResultCode : int32_t {
    eResultOK = 1,
    eResultInvalidParam = 8,  // a value broke a constraint and was reverted
};

// Result payloads, laid out as the service hands them over (4-byte packing).
#pragma pack(push, 4)
struct UserStatsReceived_t {
    static constexpr int kCallbackId = 1101;
    uint64_t mGameID;
    int32_t mResult;
    uint64_t mUserID;
};
struct UserStatsStored_t {
    static constexpr int kCallbackId = 1102;
    uint64_t mGameID;
    int32_t mResult;
};
struct UserAchievementStored_t {
    static constexpr int kCallbackId = 1103;
    uint64_t mGameID;
    bool mbGroupAchievement;
    char mAchievementName[128];
    uint32_t mCurProgress;
    uint32_t mMaxProgress;
};
#pragma pack(pop)
static_assert(sizeof(UserStatsReceived_t) == 20 && sizeof(UserStatsStored_t) == 12 &&
              sizeof(UserAchievementStored_t) == 148);

class StatsService;

// A registered receiver of one kind of result.
class CCallbackBase {
public:
    enum : uint8_t { kRegistered = 0x1 };

    CCallbackBase() = default;
    CCallbackBase(const CCallbackBase&) = delete;
    CCallbackBase& operator=(const CCallbackBase&) = delete;
    virtual ~CCallbackBase() = default;

    virtual void Run(void* payload) = 0;
    virtual void Run(void* payload, bool ioFailure, uint64_t call) = 0;
    virtual int GetCallbackSizeBytes() const = 0;
    int GetICallback() const { return mCallbackId; }

    uint8_t mCallbackFlags = 0;
    int mCallbackId = 0;
    StatsService* mpService = nullptr;  // where it is registered
};

// Calls obj->func with each payload of kind P; registers itself when it has both.
template <class K, class P>
class CCallback : public CCallbackBase {
public:
    typedef void (K::*Func)(P*);

    CCallback(StatsService* service, K* obj, Func func) { Register(service, obj, func); }
    ~CCallback() override { Unregister(); }

    void Register(StatsService* service, K* obj, Func func);
    void Unregister();

    void Run(void* payload) override
    {
        if (mpObj && mFunc)
            (mpObj->*mFunc)(static_cast<P*>(payload));
    }
    void Run(void* payload, bool, uint64_t) override { Run(payload); }
    int GetCallbackSizeBytes() const override { return int(sizeof(P)); }

private:
    K* mpObj = nullptr;
    Func mFunc = nullptr;
};

// What the platform reports achievements to. Registration and delivery of results are here;
// the rest is the service's.
class StatsService {
public:
    static constexpr int kMaxCallbacks = 16;

    virtual ~StatsService();

    // Starts the service; false when it cannot run.
    virtual bool Start() = 0;
    // Delivers the results that arrived since the last call.
    virtual void RunCallbacks() = 0;
    virtual uint32_t GetAppID() = 0;
    // Whether the user and user-statistics parts are there, and the user is logged on.
    virtual bool HasUser() = 0;
    virtual bool HasUserStats() = 0;
    virtual bool IsLoggedOn() = 0;
    virtual uint64_t GetUserID() = 0;
    virtual bool RequestCurrentStats() = 0;
    virtual bool GetAchievement(const char* name, bool* achieved) = 0;
    virtual bool SetAchievement(const char* name) = 0;
    // False while storing is refused.
    virtual bool StoreStats() = 0;
    virtual bool ResetAllStats(bool achievementsToo) = 0;

    void RegisterCallback(CCallbackBase* callback, int callbackId);
    void UnregisterCallback(CCallbackBase* callback);
    // Hands a payload to every callback registered for its kind.
    void Deliver(int callbackId, void* payload);
    int GetRegisteredCount() const;

private:
    CCallbackBase* mpCallbacks[kMaxCallbacks] = {};
};

template <class K, class P>
void CCallback<K, P>::Register(StatsService* service, K* obj, Func func)
{
    if (!service || !obj || !func)
        return;
    if (mCallbackFlags & kRegistered)
        Unregister();
    mpObj = obj;
    mFunc = func;
    service->RegisterCallback(this, P::kCallbackId);
}

template <class K, class P>
void CCallback<K, P>::Unregister()
{
    if ((mCallbackFlags & kRegistered) && mpService)
        mpService->UnregisterCallback(this);
}

// One row of the achievement table.
struct Achievement_t {
    int mID;
    const char* mpAPIName;
    char mName[128];
    char mDescription[256];
    bool mbAchieved;
    int mIconImage;
};

extern Achievement_t g_rgAchievements[1];

class SteamAchievement {
public:
    // Registers the callbacks with the service, takes the ids and requests the statistics.
    SteamAchievement(StatsService* service, Achievement_t* achievements, int numAchievements);
    ~SteamAchievement();
    SteamAchievement(const SteamAchievement&) = delete;
    SteamAchievement& operator=(const SteamAchievement&) = delete;

    static void Initialize(SteamAchievement* instance) { spInstance = instance; }
    static void Shutdown() { spInstance = nullptr; }
    // False unless the instance exists and has the user's statistics; else set, store pending.
    static bool SetAchievement(const char* name);
    static void PlatformResetStatsAndAchievements(bool achievementsToo);
    // Once a frame: a pending store is asked for until the service accepts it.
    static void RunFrame();

    bool RequestStats();
    void OnUserStatsReceived(UserStatsReceived_t* payload);
    void OnUserStatsStored(UserStatsStored_t* payload);
    void OnAchievementStored(UserAchievementStored_t* payload);

    bool IsInitialized() const { return mbInitialized; }
    bool IsStorePending() const { return mbStoreStats; }
    uint64_t GetGameID() const { return mGameID; }

    static SteamAchievement* spInstance;

private:
    CCallback<SteamAchievement, UserStatsReceived_t> mCallbackUserStatsReceived;
    CCallback<SteamAchievement, UserStatsStored_t> mCallbackUserStatsStored;
    CCallback<SteamAchievement, UserAchievementStored_t> mCallbackAchievementStored;
    uint64_t mAppID;
    uint64_t mGameID;
    Achievement_t* mpAchievements;
    int mNumAchievements;
    bool mbInitialized;
    StatsService* mpSteamUser;
    StatsService* mpSteamUserStats;
    bool mbStoreStats;
};

}  // namespace SteamAchieve
