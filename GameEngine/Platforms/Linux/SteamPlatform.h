#pragma once
// The connection to the statistics service behind achievements. A script asks for it
// (Platform::StartExternalPlatforms -> Initialize marks it wanted); the frame loop calls
// SteamUpdate once a frame, and the first call after that starts the service, makes the
// achievement object and requests the user's statistics. A start that fails is reported once
// and never tried again; until a script asks, the service is never started. Main thread only.

namespace SteamAchieve {
class StatsService;
}

class SteamPlatform {
public:
    // Marks the service wanted; a second call does nothing.
    static void Initialize();
    // Once a frame: the first call starts the service; then its callbacks, then the store.
    static void SteamUpdate();
    // Drops the achievement object and the wish; the service itself is left running.
    static void Shutdown();

    // The service achievements go to (the platform installs its local store); null: none.
    static SteamAchieve::StatsService* SetService(SteamAchieve::StatsService* service);
    static SteamAchieve::StatsService* GetService() { return spService; }

    static bool IsWanted() { return sInstance != nullptr; }
    static bool IsLoaded() { return sbIsLoaded; }

private:
    static char* sInstance;
    static bool sbIsLoaded;
    static bool sbStartTried;
    static SteamAchieve::StatsService* spService;
};
