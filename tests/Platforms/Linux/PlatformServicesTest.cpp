// The platform object's tables and answers: platform type and language names, the language
// taken from the locale variables, the debug print, the key state, and the platform's start
// and end (job workers, the pause query, the calls into the engine).

#include "PlatformTestHelpers.h"

#include "core/debug/MetricsPlatformServices.h"
#include "core/thread/JobManager_Async.h"
#include "resources/archive/WkArchive.h"

using namespace zqtest;

// The expected names are typed from the platform's published tables.
TEST(PlatformTablesTest, TypeAndLanguageNames)
{
    const struct {
        int mValue;
        const char* mpName;
    } types[] = {{0, "None"}, {1, "All"},    {2, "PC"},      {3, "Wii"},     {4, "Xbox"},    {5, "PS3"},
                 {6, "Mac"},  {7, "iPhone"}, {8, "Android"}, {9, "Unknown"}, {-1, "Unknown"}},
      languages[] = {{0, "english"}, {1, "french"},   {2, "italian"}, {3, "german"},
                     {4, "spanish"}, {5, "japanese"}, {6, "dutch"},   {7, "simple chinese"},
                     {8, "korean"},  {12, "english"}, {-3, "english"}};
    // Values past the known types, 9 and -1, are both named "Unknown".
    for (const auto& row : types)
        EXPECT_STREQ(Platform::GetPlatformTypeString(Platform::PlatformType(row.mValue)), row.mpName) << row.mValue;
    // Language values with no name, 12 and -3, fall back to "english".
    for (const auto& row : languages)
        EXPECT_STREQ(Platform::GetLanguageString(Platform::SystemLanguage(row.mValue)), row.mpName) << row.mValue;
    // Effect blocks made for this platform number must keep loading.
    EXPECT_EQ(Platform::GetPlatformType(), 6);
}

TEST_F(PlatformTest, SystemLanguageComesFromTheFirstLocaleVariableSet)
{
    // Each row sets the four variables in lookup order: LANGUAGE, LC_ALL, LC_MESSAGES, LANG. Null
    // means unset. Rows show the match is on the language part only: a language not in the table
    // (pt) gives 0, and upper case (KO) still matches.
    const struct {
        const char* mpLanguage;
        const char* mpAll;
        const char* mpMessages;
        const char* mpLang;
        int mExpected;
    } cases[] = {
        {nullptr, nullptr, nullptr, "fr_FR.UTF-8", 1},
        {nullptr, nullptr, nullptr, "fr_CA", 1},  // the territory is dropped
        {nullptr, nullptr, nullptr, "zh_TW", 7},
        {nullptr, nullptr, nullptr, "zh-Hans", 7},
        {nullptr, nullptr, nullptr, "C", 0},
        {nullptr, nullptr, nullptr, "POSIX", 0},
        {nullptr, nullptr, nullptr, nullptr, 0},
        {nullptr, nullptr, nullptr, "pt_BR.UTF-8", 0},
        {nullptr, nullptr, nullptr, "nl_NL@euro", 6},
        {nullptr, nullptr, nullptr, "KO_kr", 8},
        {"de:fr", nullptr, nullptr, "fr_FR.UTF-8", 3},  // LANGUAGE first, its first entry
        {"", "it_IT", nullptr, "fr_FR", 2},             // an empty variable counts as unset
        {nullptr, nullptr, "ja_JP.UTF-8", "en_US", 5},
        {nullptr, "es_ES", "ja_JP", nullptr, 4},
    };
    // One platform serves every row, so GetSystemLanguage must read the environment on each call.
    RecordingPlatform* platform = MakePlatform();
    for (const auto& row : cases) {
        const char* const names[] = {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"};
        const char* const values[] = {row.mpLanguage, row.mpAll, row.mpMessages, row.mpLang};
        // Every variable is set or unset on every row, so no value from the previous row carries
        // over.
        for (int i = 0; i < 4; ++i) {
            if (values[i])
                SetEnv(names[i], values[i]);
            else
                UnsetEnv(names[i]);
        }
        EXPECT_EQ(int(platform->GetSystemLanguage()), row.mExpected)
            << (row.mpLanguage ? row.mpLanguage : "-") << " " << (row.mpAll ? row.mpAll : "-") << " "
            << (row.mpMessages ? row.mpMessages : "-") << " " << (row.mpLang ? row.mpLang : "-");
    }
    // fr_CA.UTF-8 is detected as 1, which GetLanguageString names "french".
    SetEnv("LANG", "fr_CA.UTF-8");
    UnsetEnv("LC_ALL");
    UnsetEnv("LANGUAGE");
    UnsetEnv("LC_MESSAGES");
    EXPECT_EQ(platform->GetSystemLanguageString(), "french");
}

TEST_F(PlatformTest, DebugPrintIsCutAt1023Characters)
{
    RecordingPlatform* platform = MakePlatform();
    // The static printer reaches RecordingPlatform through smInstance, which MakePlatform set.
    Platform::PrintDebugTextf("%d-%s", 42, "ab");
    const std::string longText(2000, 'x');
    Platform::PrintDebugTextf("%s", longText.c_str());
    ASSERT_EQ(platform->mPrinted.size(), 2u);
    EXPECT_EQ(platform->mPrinted[0], "42-ab");
    // The 2000-character text comes through as its first 1023 characters.
    EXPECT_EQ(platform->mPrinted[1], std::string(1023, 'x'));
}

namespace {

// Claims every key is down, so IsKeyPressed's answer depends only on whether the code is in the
// key table.
bool sEveryKeyDown(int) { return true; }

}  // namespace

TEST_F(PlatformTest, OnlyCodesOfTheKeyTableCanBeDown)
{
    RecordingPlatform* platform = MakePlatform();
    // Without the shell nothing is pressed.
    EXPECT_FALSE(platform->IsKeyPressed(65));

    LinuxPlatformCalls calls = Linux_GetPlatformCalls();
    calls.mpIsKeyDown = &sEveryKeyDown;
    Linux_SetPlatformCalls(calls);
    // The lists probe each run's edges. For example, 47 and 57 are in while 46 and 58 are out; 256
    // is in while 255 and 257 are out; 768..770 are in while 767 and 771 are out.
    const int inTable[] = {8,  9,  12, 13, 16, 17,  18,  20,  27,  32,  33,  36,  37,  40, 47,
                           48, 57, 65, 90, 96, 105, 112, 123, 161, 163, 256, 768, 769, 770};
    const int outside[] = {-1, 0,  7,   10,  11,  14,  15,  19,  21,  26,  28,  31,  41,  46,  58,  64,
                           91, 95, 106, 111, 124, 160, 162, 164, 255, 257, 767, 771, 772, 784, 1024};
    for (int code : inTable)
        EXPECT_TRUE(platform->IsKeyPressed(code)) << code;
    for (int code : outside)
        EXPECT_FALSE(platform->IsKeyPressed(code)) << code;
}

namespace {

// What the engine calls recorded: the path passed to the exe-file call, and how many quit and stop
// calls came.
std::string sExeFile;
int sQuitRequests = 0;
int sStops = 0;

void RecordExeFile(const char* path) { sExeFile = path; }
void RecordQuit() { ++sQuitRequests; }
// Counts the stop and gives 0 as its result.
int RecordStop()
{
    ++sStops;
    return 0;
}

}  // namespace

TEST_F(PlatformTest, StartAndEndWireTheJobWorkersAndTheEngineCalls)
{
    // smEngineCalls is a static seen by every test, so it is saved here and restored at the end.
    const Platform::EngineCalls saved = Platform::smEngineCalls;
    // Initialize builds a real Platform_Linux, not RecordingPlatform, so these calls are how its
    // start and end are observed.
    Platform::smEngineCalls = {&RecordExeFile, &RecordQuit, &RecordStop};
    sExeFile.clear();
    sQuitRequests = sStops = 0;
    std::filesystem::create_directories(Path("game"));
    SetEnv("ZQ_RESOURCE_DIR", Path("game/"));

    Platform::Initialize();
    Platform* platform = Platform::smInstance;
    ASSERT_NE(dynamic_cast<Platform_Linux*>(platform), nullptr);
    // The exe-file call receives the resource folder taken from ZQ_RESOURCE_DIR.
    EXPECT_EQ(sExeFile, Path("game/"));
    ASSERT_NE(platform->GetJobManager(), nullptr);
    // One job worker per processor the platform counts.
    EXPECT_EQ(platform->GetJobManager()->GetWorkerCount(), Linux_GetProcessorCount());
    // The archive layer shares the platform's job manager through a static pointer, which Shutdown
    // clears.
    EXPECT_EQ(WkArchive::spJobManager, platform->GetJobManager());
    ASSERT_TRUE(MetricsPlatformServices::IsInstalled());
    EXPECT_FALSE(MetricsPlatformServices::Get().IsPaused());

    // Reset asks the engine to quit exactly once, and OnApplicationWillTerminate stops it exactly
    // once.
    platform->Reset();
    EXPECT_EQ(sQuitRequests, 1);
    platform->OnApplicationWillTerminate();
    EXPECT_EQ(sStops, 1);

    // Shutdown deletes the instance, clears smInstance and uninstalls the metrics services. This
    // test never called MakePlatform, so TearDown has no platform of its own to delete.
    Platform::Shutdown();
    EXPECT_EQ(Platform::smInstance, nullptr);
    EXPECT_EQ(WkArchive::spJobManager, nullptr);
    EXPECT_FALSE(MetricsPlatformServices::IsInstalled());
    Platform::smEngineCalls = saved;
}
