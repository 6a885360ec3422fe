#pragma once
// The statistics service of this platform: the user's achievements in a small text file of the
// user folder, "achievements.txt", one "<name>=1" line per unlocked achievement. Storing writes a
// temporary file and renames it into place, so the file is always the old or the whole new set.
// Results arrive as the service's callbacks the next time it runs them, as a remote service's
// would. A damaged line is reported and skipped.

#include "Platforms/Linux/SteamAchievement.h"
#include "core/containers/DCArrayNM.h"
#include "core/text/String.h"

class LocalAchievementStore : public SteamAchieve::StatsService {
public:
    static constexpr uint32_t kAppID = 1;
    static const char* const kFileName;

    // The folder the file lives in (ends with '/'); empty: none, and the service cannot start.
    void SetFolder(const String& folder) { mFolder = folder; }
    const String& GetFolder() const { return mFolder; }
    String GetPath() const { return mFolder.empty() ? String() : String(mFolder + kFileName); }

    bool Start() override;
    void RunCallbacks() override;
    uint32_t GetAppID() override { return kAppID; }
    bool HasUser() override { return true; }
    bool HasUserStats() override { return true; }
    bool IsLoggedOn() override { return mbStarted; }
    uint64_t GetUserID() override;
    bool RequestCurrentStats() override;
    bool GetAchievement(const char* name, bool* achieved) override;
    bool SetAchievement(const char* name) override;
    bool StoreStats() override;
    bool ResetAllStats(bool achievementsToo) override;

private:
    struct Entry {
        String mName;
        bool mbAchieved = false;  // as the game set it
        bool mbStored = false;    // as the file holds it
    };
    enum PendingKind { ePendingReceived, ePendingStored, ePendingAchievement };
    struct Pending {
        PendingKind mKind;
        String mName;
    };

    Entry* Find(const char* name);
    bool Load();
    bool Write();

    String mFolder;
    bool mbStarted = false;
    bool mbReportedStoreFailure = false;
    DCArrayNM<Entry> mEntries;
    DCArrayNM<Pending> mPending;
};
