/*
 * Starts the achievement statistics service lazily. Initialize only records the wish. The first
 * SteamUpdate after it makes one start attempt and, on success, installs the achievement object.
 * Each later update pumps the service callbacks and the achievement frame. Shutdown releases the
 * achievement object and re-arms the single attempt.
 */
#include "Platforms/Linux/SteamPlatform.h"

#include "Platforms/Linux/SteamAchievement.h"
#include "core/debug/ConsoleBase.h"

char* SteamPlatform::sInstance = nullptr;
bool SteamPlatform::sbIsLoaded = false;
bool SteamPlatform::sbStartTried = false;
SteamAchieve::StatsService* SteamPlatform::spService = nullptr;

void SteamPlatform::Initialize()
{
    if (sInstance)
        return;
    // The byte is only a marker: a non-null pointer means the service is wanted.
    sInstance = new char(0);
    sbIsLoaded = false;
}

void SteamPlatform::SteamUpdate()
{
    if (!sInstance)
        return;
    if (!sbStartTried) {
        // Set before the attempt, so a failed start is neither retried nor logged again.
        sbStartTried = true;
        if (spService && spService->Start()) {
            sbIsLoaded = true;
            SteamAchieve::SteamAchievement::Initialize(
                new SteamAchieve::SteamAchievement(spService, SteamAchieve::g_rgAchievements, 1));
        } else {
            ConsoleBase::Log(3) << "Steam not running. \n";
        }
    }
    if (sbIsLoaded) {
        spService->RunCallbacks();
        SteamAchieve::SteamAchievement::RunFrame();
    }
}

void SteamPlatform::Shutdown()
{
    if (!sInstance)
        return;
    SteamAchieve::SteamAchievement* achievements = SteamAchieve::SteamAchievement::spInstance;
    SteamAchieve::SteamAchievement::Shutdown();
    delete achievements;
    sbIsLoaded = false;
    // A platform made after this one starts afresh.
    sbStartTried = false;
    delete sInstance;
    sInstance = nullptr;
}

SteamAchieve::StatsService* SteamPlatform::SetService(SteamAchieve::StatsService* service)
{
    SteamAchieve::StatsService* previous = spService;
    spService = service;
    return previous;
}
