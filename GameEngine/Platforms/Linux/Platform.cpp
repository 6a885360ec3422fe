/*
 * Makes, keeps and deletes the one platform object, reads the platform properties, and holds the
 * base class's neutral answers. Initialize first shuts down any platform already there, builds the
 * new one through smpMakePlatform or as Platform_Linux, sizes a job manager to its processor
 * count, hands that manager to WkArchive and installs the pause services. Shutdown undoes those
 * steps in reverse. LoadPlatformProps copies keys of "prefs_platform.prop" into the static
 * properties, then passes the save size to WkArchive and the set to the running platform. It must
 * run after Initialize, because the Platform constructor resets those statics.
 */
#include "Platforms/Linux/Platform.h"

#include "Platforms/Linux/PlatformScriptServices.h"
#include "Platforms/Linux/Platform_Linux.h"
#include "core/debug/ConsoleBase.h"
#include "core/debug/MetricsPlatformServices.h"
#include "core/thread/JobManager_Async.h"
#include "meta/props/PropertySet.h"
#include "resources/archive/WkArchive.h"
#include "resources/cache/Handle.h"

#include <cstdarg>
#include <cstdio>

// Null until Initialize and again after Shutdown; every static helper checks it before use.
Platform* Platform::smInstance = nullptr;
Platform* (*Platform::smpMakePlatform)() = nullptr;
Platform::EngineCalls Platform::smEngineCalls = {nullptr, nullptr, nullptr};

// Indexed by SystemLanguage; entry 0 is English and is read from the key without a language
// suffix.
String Platform::mSaveGameTitle[Platform::kNumLanguages];
String Platform::mSaveGameSubtitle[Platform::kNumLanguages];
String Platform::mSaveGameDesc[Platform::kNumLanguages];
String Platform::mSaveGameFile;
// 3,145,728 bytes (3 MiB), the same value the constructor sets again.
int Platform::mSaveGameSize = 0x300000;
bool Platform::mbRequireSignIn = false;
HandleBase Platform::mhResetTexture;

const char* const Platform::kPlatformPrefs = "prefs_platform.prop";

namespace {

const char* const kPropKeySaveGameTitle = "Save Game Title";
const char* const kPropKeySaveGameSubtitle = "Save Game Subtitle";
const char* const kPropKeySaveGameDesc = "Save Game Description";
const char* const kPropKeySaveGameFile = "Save Game File";
const char* const kPropKeySaveGameSize = "Save Game Size";
const char* const kPropKeyRequireSignIn = "Require Sign In";
const char* const kPropKeyResetTexture = "Reset Texture";

// Indexed by PlatformType, so the order must match the enum's values.
const char* const kPlatformTypeNames[] = {"None", "All", "PC", "Wii", "Xbox", "PS3", "Mac", "iPhone", "Android"};
// Indexed by SystemLanguage. The names are also the suffixes of per-language keys, e.g. "Save Game
// Title french".
const char* const kLanguageNames[Platform::kNumLanguages] = {
    "english", "french", "italian", "german", "spanish", "japanese", "dutch", "simple chinese", "korean",
};

// The frame clock asks the running platform whether the application is paused.
class PlatformPauseServices : public MetricsPlatformServices {
public:
    // False while there is no platform object.
    bool IsPaused() override { return Platform::smInstance && Platform::smInstance->IsPaused(); }
};

// Installed by Initialize and removed by Shutdown; it lives for the whole program, so the pointer
// handed out stays valid.
PlatformPauseServices sPauseServices;

// The key's value when it has class T (found through the parents); otherwise out is left alone.
template <class T>
void ReadKey(PropertySet* set, const char* key, T& out)
{
    // A missing key, or a value of another class, leaves out unchanged, so the default stands.
    if (const T* value = set->GetKeyValue<T>(Symbol(key), true))
        out = *value;
}

// The plain key into entry 0, then the key + " " + language name into each language's entry.
void ReadPerLanguage(PropertySet* set, const char* key, String (&out)[Platform::kNumLanguages])
{
    ReadKey(set, key, out[0]);
    for (int language = 1; language < Platform::kNumLanguages; ++language) {
        // For key "Save Game Title" and language 1 this builds "Save Game Title french". A
        // language without its key keeps its earlier text.
        Symbol languageKey(key);
        languageKey.Concat(" ");
        languageKey.Concat(kLanguageNames[language]);
        if (const String* value = set->GetKeyValue<String>(languageKey, true))
            out[language] = *value;
    }
}

}  // namespace

void Platform::Initialize()
{
    // A second Initialize deletes the old platform first, so there is never more than one instance
    // or job manager.
    if (smInstance)
        Shutdown();
    Platform* platform = smpMakePlatform ? smpMakePlatform() : nullptr;
    if (!platform)
        platform = new Platform_Linux();
    smInstance = platform;
    SystemInformation info;
    // The preset stands when the platform's GetSystemInformation leaves it alone, as the base
    // class does, giving one worker.
    info.mNumProcessors = 1;
    platform->GetSystemInformation(info);
    JobManager_Async* jobs = new JobManager_Async(info.mNumProcessors);
    // The constructor sets the pointer to null, so this only deletes a manager the made platform
    // already had.
    delete platform->mpJobManager;
    platform->mpJobManager = jobs;
    // WkArchive shares the pointer without owning it. Shutdown clears it before the platform's
    // destructor deletes the manager.
    WkArchive::spJobManager = jobs;
    MetricsPlatformServices::Install(&sPauseServices);
}

void Platform::Shutdown()
{
    Platform* platform = smInstance;
    if (!platform)
        return;
    // Cleared only while it still points at this platform's manager, so a manager installed
    // elsewhere is left in place.
    if (WkArchive::spJobManager == platform->mpJobManager)
        WkArchive::spJobManager = nullptr;
    MetricsPlatformServices::Remove(&sPauseServices);
    // Derived destructors run first, then ~Platform deletes the job manager.
    delete platform;
    smInstance = nullptr;
}

const char* Platform::GetPlatformTypeString(PlatformType type)
{
    const int index = int(type);
    // The table has 9 names, so for example -1 or 9 gives "Unknown".
    if (index < 0 || index >= int(sizeof(kPlatformTypeNames) / sizeof(kPlatformTypeNames[0])))
        return "Unknown";
    return kPlatformTypeNames[index];
}

const char* Platform::GetLanguageString(SystemLanguage language)
{
    const int index = int(language);
    // Index 0 and every out-of-range value give "english"; for example 12 gives "english".
    return index > 0 && index < kNumLanguages ? kLanguageNames[index] : kLanguageNames[0];
}

void Platform::PrintDebugTextf(const char* format, ...)
{
    char buffer[1024];
    va_list args;
    va_start(args, format);
    // Output longer than 1,023 characters is cut, and the buffer always ends with a terminator.
    vsnprintf(buffer, sizeof(buffer), format, args);
    va_end(args);
    // With no platform object the text is dropped.
    if (smInstance)
        smInstance->PrintDebugText(buffer);
}

void Platform::LoadPlatformProps()
{
    Handle<PropertySet> props(kPlatformPrefs);
    PropertySet* set = props.ObjectPointer();
    if (!set) {
        ConsoleBase::Log(0) << "WARNING - Failed to load " << kPlatformPrefs << ", using default values\n";
    } else {
        ReadPerLanguage(set, kPropKeySaveGameTitle, mSaveGameTitle);
        ReadPerLanguage(set, kPropKeySaveGameSubtitle, mSaveGameSubtitle);
        ReadPerLanguage(set, kPropKeySaveGameDesc, mSaveGameDesc);
        ReadKey(set, kPropKeySaveGameFile, mSaveGameFile);
        ReadKey(set, kPropKeySaveGameSize, mSaveGameSize);
        ReadKey(set, kPropKeyRequireSignIn, mbRequireSignIn);
        // Read through the key information rather than ReadKey, because the value may be any
        // handle class. The class flag is checked before the cast to HandleBase.
        PropertySet::KeyInfo* texture = set->GetKeyInfo(Symbol(kPropKeyResetTexture), false, true);
        const MetaClassDescription* textureClass = texture ? texture->mValue.GetDescription() : nullptr;
        if (textureClass && (textureClass->mClassFlags & kMetaClass_Handle))
            mhResetTexture = *static_cast<HandleBase*>(texture->mValue.GetData());
        ConsoleBase::Log(3) << "Loaded " << kPlatformPrefs << "\n";
    }
    // The user archive is filled to the save size.
    WkArchive::smSaveGameSize = mSaveGameSize;
    // This also runs when the file failed to load, so the platform receives a handle whose object
    // is null.
    if (smInstance)
        smInstance->InternalLoadPlatformProps(props);
}

// Resets the static properties to their defaults on every construction. Only entry 0 of the title
// is reset; the other languages keep their text.
Platform::Platform() : mpJobManager(nullptr)
{
    mSaveGameFile = "Vyx";
    mSaveGameSize = 0x300000;
    mbRequireSignIn = false;
    mSaveGameTitle[0] = "Vexmor Games";
}

Platform::~Platform()
{
    delete mpJobManager;
    mpJobManager = nullptr;
}

// Leaves info as the caller preset it.
void Platform::GetSystemInformation(SystemInformation&) {}

// Answers at once with nil, because the base platform has no achievement list.
void Platform::GetAchievements(ScriptObject*) { PlatformScriptServices::Get().PushNilOnExecutingState(); }

String Platform::GetSystemLanguageString() { return String(GetLanguageString(GetSystemLanguage())); }

// The base platform has no global data store, so every set and get fails.
bool Platform::GlobalData_Set(const String&, const String&, const String&) { return false; }

bool Platform::GlobalData_Set(const String&, const String&, int) { return false; }

bool Platform::GlobalData_Get(const String&, const String&, String&) { return false; }

// The base platform has no folders, so every Create...Directory returns null.
Ptr<FileSys_Directory> Platform::CreateUserDirectory() { return nullptr; }

Ptr<FileSys_Directory> Platform::CreateGameDirectory() { return nullptr; }

Ptr<FileSys_Directory> Platform::CreateProjectDirectory() { return nullptr; }

Ptr<FileSys_Directory> Platform::CreateToolDirectory() { return nullptr; }
