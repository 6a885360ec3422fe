/*
 * Keeps unlocked achievements in a text file of "name=0" or "name=1" lines in mFolder, and answers
 * through callback payloads. Start loads the file into entries; each entry has an achieved flag
 * (what the game set) and a stored flag (what the file last held). SetAchievement changes only
 * memory until StoreStats writes the whole file atomically. RequestCurrentStats and successful
 * stores queue pending callbacks, which RunCallbacks delivers later, so results arrive on that
 * call rather than inside the request. Calls that read or change achievements answer false until
 * Start has loaded the file.
 */
#include "Platforms/Linux/LocalAchievementStore.h"

#include "Platforms/Linux/LinuxFunctions.h"
#include "core/debug/ConsoleBase.h"

#include <unistd.h>

#include <cstring>

const char* const LocalAchievementStore::kFileName = "achievements.txt";

// Linear search by exact, case-sensitive name.
LocalAchievementStore::Entry* LocalAchievementStore::Find(const char* name)
{
    for (Entry& entry : mEntries) {
        if (entry.mName == name)
            return &entry;
    }
    return nullptr;
}

bool LocalAchievementStore::Start()
{
    // An empty folder means there is nowhere to keep the file.
    if (mFolder.empty())
        return false;
    // Start may be called again; it reloads from the file and drops callbacks not yet delivered.
    mEntries.Clear();
    mPending.Clear();
    mbStarted = Load();
    return mbStarted;
}

// A missing file is an empty set.
bool LocalAchievementStore::Load()
{
    String data;
    const String path = GetPath();
    if (!Linux_ReadFile(path, data))
        return access(path.c_str(), F_OK) != 0;
    int lineNumber = 0;
    for (size_t start = 0; start < data.size();) {
        size_t end = data.find('\n', start);
        if (end == String::npos)
            end = data.size();
        String line = data.substr(start, end - start);
        start = end + 1;
        ++lineNumber;
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.empty() || line[0] == '#')
            continue;
        const size_t equals = line.find('=');
        const String name = equals == String::npos ? String() : String(line.substr(0, equals));
        const String value = equals == String::npos ? String() : String(line.substr(equals + 1));
        // Only exactly "0" or "1" is accepted, so "name=" and "=1" are both skipped.
        if (name.empty() || (value != "0" && value != "1")) {
            ConsoleBase::Log(0) << "Achievements: skipping damaged line " << lineNumber << " of \"" << path << "\"\n";
            continue;
        }
        Entry* entry = Find(name.c_str());
        // A name on several lines keeps the last line's value.
        if (!entry)
            entry = mEntries.Push_Back(Entry{name, false, false});
        if (entry)
            entry->mbAchieved = entry->mbStored = value == "1";
    }
    return true;
}

bool LocalAchievementStore::Write()
{
    String data = "# achievements: <name>=1 when unlocked\n";
    for (const Entry& entry : mEntries)
        data += entry.mName + (entry.mbAchieved ? "=1\n" : "=0\n");
    return Linux_WriteFileAtomically(GetPath(), data);
}

void LocalAchievementStore::RunCallbacks()
{
    // Taken out first: a callback may ask for more.
    DCArrayNM<Pending> due = mPending;
    // The copy means callbacks queued during delivery wait for the next RunCallbacks.
    mPending.Clear();
    for (const Pending& pending : due) {
        switch (pending.mKind) {
        case ePendingReceived: {
            SteamAchieve::UserStatsReceived_t payload{kAppID, SteamAchieve::eResultOK, GetUserID()};
            Deliver(payload.kCallbackId, &payload);
            break;
        }
        case ePendingStored: {
            SteamAchieve::UserStatsStored_t payload{kAppID, SteamAchieve::eResultOK};
            Deliver(payload.kCallbackId, &payload);
            break;
        }
        case ePendingAchievement: {
            SteamAchieve::UserAchievementStored_t payload;
            // Zeroed first, and strncpy leaves the last byte alone, so the name is always
            // terminated; longer names are cut.
            memset(&payload, 0, sizeof(payload));
            payload.mGameID = kAppID;
            strncpy(payload.mAchievementName, pending.mName.c_str(), sizeof(payload.mAchievementName) - 1);
            Deliver(payload.kCallbackId, &payload);
            break;
        }
        }
    }
}

uint64_t LocalAchievementStore::GetUserID() { return uint64_t(getuid()); }

bool LocalAchievementStore::RequestCurrentStats()
{
    if (!mbStarted)
        return false;
    mPending.Push_Back(Pending{ePendingReceived, String()});
    return true;
}

bool LocalAchievementStore::GetAchievement(const char* name, bool* achieved)
{
    if (!mbStarted || !name || !achieved)
        return false;
    const Entry* entry = Find(name);
    *achieved = entry && entry->mbAchieved;
    return true;
}

bool LocalAchievementStore::SetAchievement(const char* name)
{
    if (!mbStarted || !name || !*name)
        return false;
    Entry* entry = Find(name);
    if (!entry)
        entry = mEntries.Push_Back(Entry{String(name), false, false});
    if (!entry)
        return false;
    entry->mbAchieved = true;
    return true;
}

bool LocalAchievementStore::StoreStats()
{
    if (!mbStarted)
        return false;
    if (!Write()) {
        // Reported once until a store succeeds. Nothing is queued and no flag changes, so a later
        // StoreStats retries the same write.
        if (!mbReportedStoreFailure)
            ConsoleBase::Log(0) << "Achievements: unable to store them in \"" << GetPath() << "\"; trying again\n";
        mbReportedStoreFailure = true;
        return false;
    }
    mbReportedStoreFailure = false;
    mPending.Push_Back(Pending{ePendingStored, String()});
    // For example, with A achieved and stored and B newly achieved, this queues one stored
    // callback and one achievement callback for B.
    for (Entry& entry : mEntries) {
        if (entry.mbAchieved && !entry.mbStored)
            mPending.Push_Back(Pending{ePendingAchievement, entry.mName});
        entry.mbStored = entry.mbAchieved;
    }
    return true;
}

bool LocalAchievementStore::ResetAllStats(bool achievementsToo)
{
    if (!mbStarted)
        return false;
    if (!achievementsToo)
        return true;  // the store keeps no other statistics
    for (Entry& entry : mEntries)
        entry.mbAchieved = false;
    if (!Write())
        return false;
    // Stored flags clear only after the write succeeds. A later unlock and store then reports the
    // achievement again.
    for (Entry& entry : mEntries)
        entry.mbStored = false;
    return true;
}
