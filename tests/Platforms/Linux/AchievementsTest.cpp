// Achievements: starting the statistics service once a script asks, keeping the table in step
// with the user's statistics, storing unlocks until the service accepts; then the platform's
// own service, the local store in the user folder.

#include "PlatformTestHelpers.h"

#include "Platforms/Linux/LocalAchievementStore.h"
#include "Platforms/Linux/SteamAchievement.h"
#include "Platforms/Linux/SteamPlatform.h"

#include <map>

using namespace zqtest;
using namespace SteamAchieve;

namespace {

// A service whose answers the test sets, and whose results the test sends when it likes.
class ScriptedService : public StatsService {
public:
    // Counts every call, so a test can show the service is started at most once; mbStarts decides
    // whether that start succeeds.
    bool Start() override
    {
        ++mStarts;
        return mbStarts;
    }
    void RunCallbacks() override { ++mCallbackRuns; }
    // The low 24 bits of this application id, 0x234567, are kOurGame; callbacks carrying the full
    // id must be ignored.
    uint32_t GetAppID() override { return 0x1234567; }
    bool HasUser() override { return true; }
    bool HasUserStats() override { return true; }
    bool IsLoggedOn() override { return mbLoggedOn; }
    uint64_t GetUserID() override { return 77; }
    bool RequestCurrentStats() override
    {
        ++mRequests;
        return true;
    }
    // The map's operator[] inserts false for a name the test never set, so such an achievement
    // reads as not achieved.
    bool GetAchievement(const char* name, bool* achieved) override
    {
        *achieved = mAchieved[name];
        return true;
    }
    bool SetAchievement(const char* name) override
    {
        mSets.push_back(name);
        return true;
    }
    // Each store attempt is counted; with mbRefuseStore set it answers false, which leaves the
    // store pending for the caller to ask again.
    bool StoreStats() override
    {
        ++mStores;
        return !mbRefuseStore;
    }
    bool ResetAllStats(bool achievementsToo) override
    {
        mResets.push_back(achievementsToo);
        return true;
    }

    // Builds a statistics-received result and passes it to Deliver under that callback's id, as
    // the real service would; 77 matches GetUserID.
    void Received(uint64_t gameID, int32_t result)
    {
        UserStatsReceived_t payload{gameID, result, 77};
        Deliver(UserStatsReceived_t::kCallbackId, &payload);
    }
    // Passes a stored result to Deliver under the store callback's id, so a test chooses when the
    // store completes.
    void Stored(uint64_t gameID, int32_t result)
    {
        UserStatsStored_t payload{gameID, result};
        Deliver(UserStatsStored_t::kCallbackId, &payload);
    }

    bool mbStarts = true;
    bool mbLoggedOn = true;
    bool mbRefuseStore = false;
    int mStarts = 0;
    int mCallbackRuns = 0;
    int mRequests = 0;
    int mStores = 0;
    std::map<std::string, bool> mAchieved;
    std::vector<std::string> mSets;
    std::vector<bool> mResets;
};

// The service's application id 0x1234567 keeps its low 24 bits in a game id.
constexpr uint64_t kOurGame = 0x234567;

class AchievementsTest : public PlatformTest {
protected:
    void SetUp() override
    {
        PlatformTest::SetUp();
        // The service in place is kept so TearDown can put it back; until then SteamPlatform uses
        // only mService.
        mpSavedService = SteamPlatform::SetService(&mService);
        // The first table entry is global, so it is cleared to keep one test's unlock out of the
        // next.
        g_rgAchievements[0].mbAchieved = false;
    }

    void TearDown() override
    {
        // Shutdown runs before the old service returns, so the instance lets go of mService while
        // mService is still the service.
        SteamPlatform::Shutdown();
        SteamPlatform::SetService(mpSavedService);
        g_rgAchievements[0].mbAchieved = false;
        PlatformTest::TearDown();
    }

    // Wanted, then started by the first frame.
    void Start()
    {
        // Initialize only marks the service as wanted; the start itself happens in the following
        // SteamUpdate.
        SteamPlatform::Initialize();
        SteamPlatform::SteamUpdate();
        ASSERT_TRUE(SteamPlatform::IsLoaded());
        ASSERT_NE(SteamAchievement::spInstance, nullptr);
    }

    ScriptedService mService;
    StatsService* mpSavedService = nullptr;
};

}  // namespace

TEST_F(AchievementsTest, NothingStartsUntilAScriptAsksAndAFailedStartIsReportedOnce)
{
    // A frame before any Initialize must start nothing.
    SteamPlatform::SteamUpdate();
    EXPECT_EQ(mService.mStarts, 0);

    mService.mbStarts = false;
    SteamPlatform::Initialize();
    // The second Initialize is a duplicate; the start count below stays at one.
    SteamPlatform::Initialize();
    // Three frames after a failed start bring no retry and only one "Steam not running." line.
    for (int frame = 0; frame < 3; ++frame)
        SteamPlatform::SteamUpdate();
    EXPECT_EQ(mService.mStarts, 1);
    EXPECT_EQ(mLines.CountOf("Steam not running. "), 1);
    EXPECT_FALSE(SteamPlatform::IsLoaded());
    EXPECT_EQ(mService.mCallbackRuns, 0);
    EXPECT_FALSE(SteamAchievement::SetAchievement("ACH_WIN_ONE_GAME"));
}

TEST_F(AchievementsTest, StatisticsOfAnotherGameOrAFailedRequestChangeNothing)
{
    Start();
    EXPECT_EQ(mService.mRequests, 1);
    // Starting registers the instance's callbacks with this service, three of them.
    EXPECT_EQ(mService.GetRegisteredCount(), 3);
    EXPECT_EQ(SteamAchievement::spInstance->GetGameID(), kOurGame);
    mService.mAchieved["ACH_WIN_ONE_GAME"] = true;

    // An unlock before the statistics arrived is lost.
    EXPECT_FALSE(SteamAchievement::SetAchievement("ACH_WIN_ONE_GAME"));
    mService.Received(kOurGame + 1, eResultOK);
    mService.Received(0x1234567, eResultOK);  // the application id itself is not the game id
    // A failing result code for our own game is ignored too.
    mService.Received(kOurGame, 2);
    EXPECT_FALSE(SteamAchievement::spInstance->IsInitialized());
    EXPECT_FALSE(g_rgAchievements[0].mbAchieved);
    EXPECT_TRUE(mService.mSets.empty());

    mService.Received(kOurGame, eResultOK);
    EXPECT_TRUE(SteamAchievement::spInstance->IsInitialized());
    EXPECT_TRUE(g_rgAchievements[0].mbAchieved);
    // The single SteamUpdate in Start ran the callbacks once; Received delivers directly, so it
    // adds no run.
    EXPECT_EQ(mService.mCallbackRuns, 1);
}

TEST_F(AchievementsTest, AStoreWithRevertedValuesReadsTheAchievementsAgain)
{
    Start();
    mService.Received(kOurGame, eResultOK);
    ASSERT_FALSE(g_rgAchievements[0].mbAchieved);

    mService.mAchieved["ACH_WIN_ONE_GAME"] = true;
    // A successful store does not read the achievements again, so the service's new true value
    // stays unseen.
    mService.Stored(kOurGame, eResultOK);
    mService.Stored(kOurGame + 1, eResultInvalidParam);
    EXPECT_FALSE(g_rgAchievements[0].mbAchieved);
    // eResultInvalidParam for our game makes the achievements be read again, which picks up the
    // true value.
    mService.Stored(kOurGame, eResultInvalidParam);
    EXPECT_TRUE(g_rgAchievements[0].mbAchieved);
}

TEST_F(AchievementsTest, ARefusedStoreIsAskedForOnceAFrameUntilAccepted)
{
    Start();
    mService.Received(kOurGame, eResultOK);
    RecordingPlatform* platform = MakePlatform();
    mService.mbRefuseStore = true;
    // Each unlock calls SetAchievement at once, duplicates included; the store waits for a frame.
    platform->UnlockAchievement("ACH_WIN_ONE_GAME");
    platform->UnlockAchievement("ACH_WIN_ONE_GAME");
    EXPECT_EQ(mService.mSets, (std::vector<std::string>{"ACH_WIN_ONE_GAME", "ACH_WIN_ONE_GAME"}));
    EXPECT_EQ(mService.mStores, 0);
    // A pending store is asked for once per frame, and each refusal keeps it pending, so after
    // frame n the count is n.
    for (int frame = 1; frame <= 3; ++frame) {
        SteamPlatform::SteamUpdate();
        EXPECT_EQ(mService.mStores, frame);
        EXPECT_TRUE(SteamAchievement::spInstance->IsStorePending());
    }
    mService.mbRefuseStore = false;
    // The first accepted store clears the pending flag, so the second frame asks for nothing and
    // the count stays at 4.
    SteamPlatform::SteamUpdate();
    SteamPlatform::SteamUpdate();
    EXPECT_EQ(mService.mStores, 4);
    EXPECT_FALSE(SteamAchievement::spInstance->IsStorePending());

    platform->PlatformResetStatsAndAchievements(true);
    EXPECT_EQ(mService.mResets, std::vector<bool>{true});
}

TEST_F(AchievementsTest, ALoggedOffUserGetsNoRequestAndShutdownLetsGoOfTheService)
{
    // When logged off, Start still loads, but no statistics request is sent and a reset is
    // skipped.
    mService.mbLoggedOn = false;
    Start();
    EXPECT_EQ(mService.mRequests, 0);
    SteamAchievement::PlatformResetStatsAndAchievements(true);
    EXPECT_TRUE(mService.mResets.empty());
    SteamPlatform::Shutdown();
    EXPECT_EQ(SteamAchievement::spInstance, nullptr);
    EXPECT_EQ(mService.GetRegisteredCount(), 0);
    // Shutdown clears the wanted flag too, so a later frame does not start the service again.
    EXPECT_FALSE(SteamPlatform::IsWanted());
}

namespace {

// The platform's own service: frames as the engine runs them.
class LocalAchievementsTest : public PlatformTest {
protected:
    void SetUp() override
    {
        PlatformTest::SetUp();
        // A null service makes SteamPlatform use its own local store in place of a scripted one.
        mpSavedService = SteamPlatform::SetService(nullptr);
        g_rgAchievements[0].mbAchieved = false;
    }

    void TearDown() override
    {
        delete mpPlatform;  // shuts the achievements down and lets go of its store
        mpPlatform = nullptr;
        SteamPlatform::SetService(mpSavedService);
        g_rgAchievements[0].mbAchieved = false;
        PlatformTest::TearDown();
    }

    // A new platform with its user folder, achievements started and received.
    RecordingPlatform* StartPlatform()
    {
        RecordingPlatform* platform = MakePlatform("games/Lantern");
        // Only the folder's creation matters here; the returned object is deleted at once.
        delete platform->CreateUserDirectory().Get();
        platform->StartExternalPlatforms();
        // The two frames follow the same order as a real run: start and request, then receipt.
        SteamPlatform::SteamUpdate();  // start, request
        SteamPlatform::SteamUpdate();  // the statistics arrive
        return platform;
    }

    StatsService* mpSavedService = nullptr;
};

const char* const kStoreFile = "data/Vexmor Games/Lantern/achievements.txt";

}  // namespace

TEST_F(LocalAchievementsTest, AnUnlockIsKeptForTheNextRun)
{
    RecordingPlatform* platform = StartPlatform();
    ASSERT_NE(SteamAchievement::spInstance, nullptr);
    EXPECT_TRUE(SteamAchievement::spInstance->IsInitialized());
    EXPECT_FALSE(g_rgAchievements[0].mbAchieved);
    // Nothing is written until something is unlocked.
    EXPECT_FALSE(Exists(kStoreFile));

    platform->UnlockAchievement("ACH_WIN_ONE_GAME");
    // The file is written on the frame, not inside UnlockAchievement.
    SteamPlatform::SteamUpdate();
    EXPECT_EQ(Read(kStoreFile), "# achievements: <name>=1 when unlocked\nACH_WIN_ONE_GAME=1\n");
    EXPECT_EQ(CountEntries("data/Vexmor Games/Lantern"), 1);  // no temporary file left

    // The next run reads it back.
    g_rgAchievements[0].mbAchieved = false;
    StartPlatform();
    ASSERT_NE(SteamAchievement::spInstance, nullptr);
    EXPECT_TRUE(g_rgAchievements[0].mbAchieved);

    // A reset of statistics and achievements clears the file's unlocks.
    mpPlatform->PlatformResetStatsAndAchievements(true);
    // A reset keeps the name's line with 0 instead of removing it.
    EXPECT_EQ(Read(kStoreFile), "# achievements: <name>=1 when unlocked\nACH_WIN_ONE_GAME=0\n");
}

TEST_F(LocalAchievementsTest, ADamagedStoreFileIsReportedAndItsGoodLinesKept)
{
    // The first line counts despite its CRLF ending; each of the other three is reported and
    // skipped.
    Put(kStoreFile, "ACH_WIN_ONE_GAME=1\r\nno equals sign\n=1\nACH_OTHER=2\n");
    StartPlatform();
    ASSERT_NE(SteamAchievement::spInstance, nullptr);
    EXPECT_TRUE(g_rgAchievements[0].mbAchieved);
    EXPECT_EQ(mLines.CountOf("Achievements: skipping damaged line"), 3);
}

TEST_F(LocalAchievementsTest, WithoutAUserFolderTheServiceDoesNotStart)
{
    // With neither variable set there is no user folder, so CreateUserDirectory answers null and
    // the start fails with the usual line.
    UnsetEnv("HOME");
    UnsetEnv("XDG_DATA_HOME");
    RecordingPlatform* platform = MakePlatform("games/Lantern");
    EXPECT_EQ(platform->CreateUserDirectory().Get(), nullptr);
    platform->StartExternalPlatforms();
    SteamPlatform::SteamUpdate();
    EXPECT_EQ(mLines.CountOf("Steam not running. "), 1);
    EXPECT_EQ(SteamAchievement::spInstance, nullptr);
}

TEST_F(LocalAchievementsTest, AStoreThatCannotBeWrittenIsTriedAgain)
{
    RecordingPlatform* platform = StartPlatform();
    // A plain file where the folder was makes every write of the store fail.
    std::filesystem::remove_all(Path("data/Vexmor Games/Lantern"));
    Put("data/Vexmor Games/Lantern", "a file where the folder was");
    platform->UnlockAchievement("ACH_WIN_ONE_GAME");
    // After two frames the store is still pending, yet the failure line appears only once.
    SteamPlatform::SteamUpdate();
    SteamPlatform::SteamUpdate();
    EXPECT_TRUE(SteamAchievement::spInstance->IsStorePending());
    EXPECT_EQ(mLines.CountOf("Achievements: unable to store them"), 1);

    std::filesystem::remove(Path("data/Vexmor Games/Lantern"));
    std::filesystem::create_directories(Path("data/Vexmor Games/Lantern"));
    // With the folder back, this frame's retry succeeds and the file holds the unlock.
    SteamPlatform::SteamUpdate();
    EXPECT_FALSE(SteamAchievement::spInstance->IsStorePending());
    EXPECT_EQ(Read(kStoreFile), "# achievements: <name>=1 when unlocked\nACH_WIN_ONE_GAME=1\n");
}
