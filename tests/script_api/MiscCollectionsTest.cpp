// The Misc collection's engine, platform and game families, and the small collections: Container
// on the container fixtures (tools/fixtures/make_container_fixtures.py), Dictionary on the word
// files of tools/fixtures/make_word_fixtures.py, File on temporary folders, GameLogic, Install,
// Mail, SQL, String and the console online service, and the mail service's shutdown step.

#include "script_api/ScriptApiTestHelpers.h"

#include "Platforms/Linux/LinuxFunctions.h"
#include "Platforms/Linux/Platform.h"
#include "core/containers/DCArray.h"
#include "core/containers/Map.h"
#include "core/debug/Metrics.h"
#include "core/math/Random.h"
#include "engine/GameEngine.h"
#include "game_state/GameLogic.h"
#include "game_state/Note.h"
#include "game_state/VyxMail.h"
#include "lifecycle/LifecycleServices.h"
#include "meta/ops/ContainerMetaOps.h"
#include "meta/ops/MetaOperation.h"
#include "meta/props/PropertySet.h"
#include "meta/stream/MetaStream.h"
#include "render/device/RenderDevice.h"
#include "resources/files/DirectoryiPhone.h"
#include "resources/files/FileSysBase.h"
#include "script_api/WordList.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <random>
#include <set>
#include <sstream>

using zqtest::ScriptApiTest;

namespace {

// A source that gives the values set in turn.
class FixedRandomSource : public RandomSource {
public:
    uint32_t NextInt() override { return mValue; }
    uint32_t mValue = 0;
};

// The platform's global data store behind a platform object.
class StorePlatform : public Platform {
public:
    bool GlobalData_Set(const String& domain, const String& key, const String& value) override
    {
        // Forwards the call to the platform's global data store with plain C strings and returns
        // that store's answer unchanged. The registry test points XDG_CONFIG_HOME at the temporary
        // tree before it installs this platform, and puts the variable back afterwards.
        return Linux_GlobalData_Set(domain.c_str(), key.c_str(), value.c_str());
    }
    bool GlobalData_Get(const String& domain, const String& key, String& value) override
    {
        // Fills `value` through the same store. A missing key is reported only by the boolean that
        // is passed back.
        return Linux_GlobalData_Get(domain.c_str(), key.c_str(), value);
    }
};

// Counts the entries listed under /proc/self/fd. That count includes "." and "..", and also the
// descriptor that opendir itself holds open. It is therefore not the exact number of open files,
// but the offset is the same on every call, so only two counts taken in a row are ever compared.
// If opendir fails, every call answers 0.
int OpenDescriptors()
{
    int count = 0;
    if (DIR* dir = opendir("/proc/self/fd")) {
        while (readdir(dir))
            ++count;
        closedir(dir);
    }
    return count;
}

// Each test gets a fresh folder under /tmp and a record of the process's working directory. Every
// home folder and directory object the test installs is undone in TearDown.
class MiscCollectionsTest : public ScriptApiTest {
protected:
    void SetUp() override
    {
        ScriptApiTest::SetUp();
        // mkdtemp overwrites the XXXXXX in place, so the pattern must be a writable array rather
        // than a string literal. mRoot takes the name only after the call has made the folder.
        char pattern[] = "/tmp/zq_misc_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        mRoot = pattern;
        // The working directory is saved because the working-directory test moves the process into
        // the temporary tree.
        char cwd[4096];
        ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
        mCwd = cwd;
    }
    void TearDown() override
    {
        // Moving back comes first: the process may sit inside mRoot, and mRoot is deleted a few
        // steps later.
        ASSERT_EQ(chdir(mCwd.c_str()), 0);
        // Only kinds that NativeHome replaced hold a value here. Each one holds the home seen
        // before the first replacement, so a kind replaced twice still returns to its original.
        for (int kind = 0; kind < FileSysBase::kHomeCount; ++kind)
            if (mSavedHomes[kind])
                FileSysBase::pgFileSys->SetHomeDirectory(kind, *mSavedHomes[kind]);
        // Each directory object leaves the file system's search list before it is deleted, so that
        // list never points at freed memory.
        for (DirectoryiPhone* dir : mOwned) {
            FileSysBase::pgFileSys->RemoveDirectory(Ptr<FileSys_Directory>(dir));
            delete dir;
        }
        std::filesystem::remove_all(mRoot);
        // EngineQuit and SetTimeScale change these globals during the tests. They are reset here
        // so that no later test sees a quit request or a scaled clock.
        GameEngine::mbRequestedQuit = false;
        Metrics::mScale = 1.0f;
        ScriptApiTest::TearDown();
    }
    // A folder of the temporary tree (made when missing), with the files it holds by then, as the
    // home folder of that kind, at the head of the search list; `path` may be relative.
    std::string NativeHome(int kind, const std::string& relative, const std::string& path = std::string())
    {
        // The returned path always ends in a slash and is absolute, even when the directory object
        // was opened through the relative `path`.
        const std::string folder = mRoot + "/" + relative + "/";
        std::filesystem::create_directories(folder);
        // The object is opened at `path` when one is given, otherwise at the absolute folder. It
        // is recorded in mOwned so that TearDown can remove and delete it.
        DirectoryiPhone* made = new DirectoryiPhone((path.empty() ? folder : path).c_str(), false);
        mOwned.push_back(made);
        Ptr<FileSys_Directory> dir(made);
        // The previous home is saved only on the first replacement of a kind, so a later call
        // cannot overwrite the original with a folder of this test.
        if (!mSavedHomes[kind])
            mSavedHomes[kind] = FileSysBase::pgFileSys->GetHomeDir(kind);
        FileSysBase::pgFileSys->AddDirectory(dir, true);
        FileSysBase::pgFileSys->SetHomeDirectory(kind, dir);
        return folder;
    }
    // Makes the folder and returns it with a trailing slash, but does not register it with the
    // file system; NativeHome does that.
    std::string Folder(const std::string& relative)
    {
        std::filesystem::create_directories(mRoot + "/" + relative);
        return mRoot + "/" + relative + "/";
    }
    // Reads the container fixture into `into`.
    template <class T>
    void ReadFixture(const char* name, T& into)
    {
        // The fixture is read whole, as binary. An empty result stands for a missing or empty file
        // and stops the test.
        std::ifstream in(std::string(ZQ_TEST_DATA_DIR) + "/container/" + name + ".ertm", std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        ASSERT_FALSE(bytes.empty()) << name;
        // The bytes are registered with AddFile under "<name>.ertm", which is the name
        // MetaStream::Open is then given.
        AddFile((std::string(name) + ".ertm").c_str(), bytes);
        MetaStream stream;
        ASSERT_TRUE(stream.Open((std::string(name) + ".ertm").c_str(), eMetaStream_Read, 0)) << name;
        // A serialize operation run on a stream opened for reading fills `into`. T's own meta
        // class description picks the layout.
        EXPECT_EQ(PerformMetaOperation(&into, MetaClassDescription_Typed<T>::GetMetaClassDescription(), nullptr,
                                       eMetaOpSerialize, Meta::MetaOperation_Serialize, &stream),
                  eMetaOp_Succeed)
            << name;
    }
    // The temporary stream is flushed and closed at the end of the full expression, so the file is
    // complete once Write returns.
    void Write(const std::string& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

    std::string mRoot;
    std::string mCwd;

    // An empty optional means the kind was never replaced in this test, so TearDown leaves that
    // kind alone.
    std::optional<Ptr<FileSys_Directory>> mSavedHomes[FileSysBase::kHomeCount];
    // Directory objects made by NativeHome; this fixture deletes them.
    std::vector<DirectoryiPhone*> mOwned;
};

TEST_F(MiscCollectionsTest, FixedAnswersAndSwitches)
{
    // On this build only IsEngineMac answers true; every other platform, tool, editor and key
    // question answers false.
    EXPECT_EQ(Run("return IsEngineMac(), IsEnginePC(), IsEngineWii(), IsEngineXbox360(), IsEnginePS3(), "
                  "IsEngineIPhone(), IsEngineAndroid(), IsToolBuild(), IsEditorMode(), IsRunningFromMaya(), "
                  "DeveloperKeyPressed()"),
              "true,false,false,false,false,false,false,false,false,false,false");
    // The last value prints as empty rather than nil, so GetDateTimeWii gives a value, not
    // nothing.
    EXPECT_EQ(Run("return GetInstallPath(), GetUserSystemLanguage(), RegionGetGeo(), RegionGetLocale(), "
                  "GetDateTimeWii()"),
              "nil,nil,nil,nil,");
    // Kept arguments come back; the others clear them.
    EXPECT_EQ(Run("return ToolModeSet(1, 'a'), EngineQuit(7)"), "1,7");
    // EngineQuit also raises the engine's quit request; TearDown lowers it again.
    EXPECT_TRUE(GameEngine::mbRequestedQuit);
    // DnxSendTracking returns no values at all, so select('#') counts 0. SQLConnect() gives false,
    // and SQLConnect(3) gives two values, 3 and false, so three calls print four values.
    EXPECT_EQ(Run("return select('#', DnxSendTracking(1, 2)), SQLConnect(), SQLConnect(3)"), "0,false,3,false");
    EXPECT_EQ(Run("return GetConnectionStatus(), IsUserOnline(), GetFriends(), IsStorageSelected()"),
              "Connected,true,nil,true");
}

TEST_F(MiscCollectionsTest, RandomIntAndFloatDrawFromTheEngineSource)
{
    // Every draw from this source returns the raw value the case sets. That lets each row name the
    // exact draw behind its result.
    FixedRandomSource source;
    RandomSource* previous = Random::Install(&source);
    const struct {
        const char* mCall;
        uint32_t mDraw;
        const char* mResult;
    } kCases[] = {
        {"RandomInt(5, 1)", 0, "1"},
        {"RandomInt(5, 1)", 0x7FFFFFFF, "5"},
        {"RandomInt(3, 3)", 0x7FFFFFFF, "3"},
        {"RandomInt(1.9, 3.2)", 0, "1"},
        {"RandomInt(1.9, 3.2)", 0x7FFFFFFF, "3"},
        {"RandomInt(-2, 2)", 0x40000000, "0"},
        {"RandomFloat(2, 4)", 0x40000000, "3"},
        {"RandomFloat(4, 2)", 0x40000000, "3"},
    };
    for (const auto& c : kCases) {
        source.mValue = c.mDraw;
        EXPECT_EQ(Run(std::string("return ") + c.mCall), c.mResult) << c.mCall << " draw " << c.mDraw;
    }
    // The engine source is put back before the seed check. With the fixed source installed, both
    // draws would match whatever the seed did.
    Random::Install(previous);
    // The same seed, the same sequence.
    EXPECT_EQ(Run("RandomSeed(9) local a = {RandomInt(1, 1000), RandomFloat(0, 1)} "
                  "RandomSeed(9) return a[1] == RandomInt(1, 1000) and a[2] == RandomFloat(0, 1)"),
              "true");
}

TEST_F(MiscCollectionsTest, TimeScaleResetCodeAndStopwatch)
{
    // Each pair is a scale given and the value it is stored as: values above 10 are stored as 10,
    // negative values as 0, and 0.5 as it is. mbReset is cleared before each call, which shows
    // that every call sets it, including the clamped ones.
    for (const auto& [scale, stored] : std::initializer_list<std::pair<const char*, float>>{
             {"25", 10.0f}, {"-1", 0.0f}, {"0", 0.0f}, {"0.5", 0.5f}}) {
        Metrics::mbReset = false;
        Run(std::string("SetTimeScale(") + scale + ")");
        EXPECT_EQ(Metrics::mScale, stored) << scale;
        EXPECT_TRUE(Metrics::mbReset);
    }
    // Bit 3 holds once set, but setting bit 8 leaves it reading false.
    EXPECT_EQ(Run("SetResetUserBit(3, true) SetResetUserBit(8, true) return GetResetUserBit(3), GetResetUserBit(8)"),
              "true,false");
    // Bit 3 is cleared again before the reset code checks run.
    Run("SetResetUserBit(3, false)");
    // A reset code of 0x20 reads back as 2, one of 0x40 as 3, and a code of 0 as 1. The last row
    // leaves the code at 0.
    for (const auto& [code, answer] :
         std::initializer_list<std::pair<int, const char*>>{{0x20, "2"}, {0x40, "3"}, {0, "1"}}) {
        GameEngine::SetResetCode(code, true);
        EXPECT_EQ(Run("return GetResetCode()"), answer) << code;
    }
    // PerfElapsed is measured from the PerfElapsedAndReset just before it, so on the same line it
    // stays well under half a second.
    EXPECT_EQ(Run("PerfElapsedAndReset() return PerfElapsed() < 0.5"), "true");
}

TEST_F(MiscCollectionsTest, NoteCategoriesAreOpaqueBlackByDefault)
{
    Run("NoteAddCategory('Clues') NoteAddCategory('Hints', {r = 1, g = 0.5, b = 0, a = 0.25})");
    ASSERT_EQ(NoteCategory::msCategories.count("Clues"), 1u);
    // A category added without a color gets opaque black, that is r, g and b of 0 and alpha 1. A
    // category given a color keeps every channel, including alpha 0.25.
    const Color clues = NoteCategory::msCategories["Clues"].mColor;
    const Color hints = NoteCategory::msCategories["Hints"].mColor;
    EXPECT_EQ((std::vector<float>{clues.r, clues.g, clues.b, clues.a}), (std::vector<float>{0, 0, 0, 1}));
    EXPECT_EQ((std::vector<float>{hints.r, hints.g, hints.b, hints.a}), (std::vector<float>{1, 0.5f, 0, 0.25f}));
    // The category map is static and would carry over into later tests, so it is emptied here.
    NoteCategory::msCategories.clear();
}

TEST_F(MiscCollectionsTest, FullScreenChangesTheModeOnlyWhenItDiffers)
{
    const bool windowed = RenderDevice::mbWindowed;
    const struct {
        bool mWindowedBefore;
        const char* mCall;
        bool mWindowedAfter;
    } kCases[] = {
        {true, "FullScreen(true)", false}, {false, "FullScreen(true)", false}, {false, "FullScreen()", false},
        {true, "FullScreen()", false},     {false, "FullScreen(false)", true}, {true, "FullScreen(false)", true},
    };
    for (const auto& c : kCases) {
        RenderDevice::mbWindowed = c.mWindowedBefore;
        EXPECT_EQ(Run(std::string(c.mCall) + " return IsFullScreen()"), c.mWindowedAfter ? "false" : "true")
            << c.mCall << (c.mWindowedBefore ? " windowed" : " full screen");
    }
    // The windowed flag is a global, so its value from before the test is restored.
    RenderDevice::mbWindowed = windowed;
}

TEST_F(MiscCollectionsTest, ToolModeGetMeasuresTheProgramFileAndClosesIt)
{
    const std::string saved = GameEngine::GetExecutable();
    const std::string program = mRoot + "/program";
    // The program file is 1234 bytes long, and that size is what ToolModeGet must answer.
    Write(program, std::string(1234, 'x'));
    GameEngine_SetExeFile(program.c_str());
    const int before = OpenDescriptors();
    // Calling twice and comparing descriptor counts before and after shows that each call closes
    // the file it opens. A path that does not exist answers 0.
    EXPECT_EQ(Run("return ToolModeGet(), ToolModeGet()"), "1234,1234");
    EXPECT_EQ(OpenDescriptors(), before);
    GameEngine_SetExeFile((mRoot + "/missing").c_str());
    EXPECT_EQ(Run("return ToolModeGet()"), "0");
    // The executable path is global engine state, so the saved one is put back.
    GameEngine_SetExeFile(saved.c_str());
}

TEST_F(MiscCollectionsTest, NamesStayWithinTheirFields)
{
    const std::string longText(600, 'n');
    // Both names are cleared first. Once only the game name is set, the friendly name reads
    // "Quest" too.
    Run("GameSetName('') GameSetFriendlyName('')");
    Run("GameSetName('Quest')");
    EXPECT_EQ(Run("return GameGetFriendlyName()"), "Quest");
    const struct {
        const char* mSetter;
        const char* mField;
        size_t mLimit;
    } kFields[] = {{"GameSetName", GameEngine::mGameName, 511},
                   {"GameSetFriendlyName", GameEngine::mFriendlyGameName, 511},
                   {"GameSetSaveDataGameName", GameEngine::mSaveDataGameName, 127},
                   {"GameSetSaveDataComment", GameEngine::mSaveDataComment, 63}};
    for (const auto& field : kFields) {
        for (size_t length : {field.mLimit, field.mLimit + 1, longText.size()}) {
            Run(std::string(field.mSetter) + "('" + longText.substr(0, length) + "')");
            EXPECT_EQ(std::string(field.mField), longText.substr(0, field.mLimit)) << field.mSetter << " " << length;
        }
    }
    // The fields are engine globals, so they are emptied for later tests.
    Run("GameSetName('') GameSetFriendlyName('') GameSetSaveDataGameName('') GameSetSaveDataComment('')");
}

TEST_F(MiscCollectionsTest, RegistryValuesRoundTripThroughTheGlobalDataStore)
{
    // The variable's old value is kept, or its absence noted, so the end of the test can restore
    // it or unset it.
    const char* savedConfig = std::getenv("XDG_CONFIG_HOME");
    const std::string saved = savedConfig ? savedConfig : "";
    setenv("XDG_CONFIG_HOME", (mRoot + "/config").c_str(), 1);
    StorePlatform platform;
    Platform* previous = Platform::smInstance;
    Platform::smInstance = &platform;
    const struct {
        const char* mValue;
        const char* mAnswer;
        const char* mType;
    } kCases[] = {
        {"true", "true", "boolean"},
        {"42", "42", "number"},
        {"'-3'", "-3", "number"},
        {"'1.5'", "1.5", "number"},
        {"'words'", "words", "string"},
        {"'1e5'", "1e5", "string"},
        {"'caf\\195\\169'", "caf\xc3\xa9", "string"},
    };
    for (const auto& c : kCases) {
        EXPECT_EQ(Run(std::string("RegistrySetValue('game', 'key', ") + c.mValue +
                      ") local v = RegistryGetValue('game', 'key') return v, type(v)"),
                  std::string(c.mAnswer) + "," + c.mType)
            << c.mValue;
    }
    // A missing key reads as 0. RegistryKeyExists('game') answers false even though the domain
    // holds 'key'.
    EXPECT_EQ(Run("return RegistryGetValue('game', 'missing'), RegistryKeyExists('game')"), "0,false");
    Platform::smInstance = previous;
    if (savedConfig)
        setenv("XDG_CONFIG_HOME", saved.c_str(), 1);
    else
        unsetenv("XDG_CONFIG_HOME");
}

// --- Container ------------------------------------------------------------------------------------

TEST_F(MiscCollectionsTest, ContainersReadAndWriteByIndexAndKey)
{
    DCArray<int> ints;        // [5, 6]
    DCArray<String> texts;    // ["a", "bc"]
    Map<String, int> scores;  // {"B": 3, "a": 1, "b": 2}
    DCArray<float> floats;
    ReadFixture("ints", ints);
    ReadFixture("strings", texts);
    ReadFixture("scores", scores);
    floats.Push_Back(0.5f);
    lua_State* L = State();
    // Each container is pushed together with its own meta description and bound to the global the
    // cases use. The scripts read and write these C++ objects directly.
    ScriptManager::PushObject(L, &ints, MetaClassDescription_Typed<DCArray<int>>::GetMetaClassDescription());
    lua_setglobal(L, "ints");
    ScriptManager::PushObject(L, &texts, MetaClassDescription_Typed<DCArray<String>>::GetMetaClassDescription());
    lua_setglobal(L, "texts");
    ScriptManager::PushObject(L, &scores, MetaClassDescription_Typed<Map<String, int>>::GetMetaClassDescription());
    lua_setglobal(L, "scores");
    ScriptManager::PushObject(L, &floats, MetaClassDescription_Typed<DCArray<float>>::GetMetaClassDescription());
    lua_setglobal(L, "floats");
    const struct {
        const char* mCode;
        const char* mResult;
        const char* mLine;  // a ScriptError line holding this, or null for none
    } kCases[] = {
        {"return ContainerGetNumElements(ints), ContainerGetElement(ints, 0), ContainerGetElement(ints, 1.7)", "2,5,6",
         nullptr},
        {"return ContainerGetElement(ints, 2), ContainerGetElement(ints, -1), ContainerGetElementName(ints, 1)",
         "nil,nil,1", nullptr},
        {"return ContainerGetElement(scores, 'a'), ContainerGetElement(scores, 'A'), ContainerGetElement(scores, 0)",
         "1,nil,3", nullptr},
        {"return ContainerGetElementName(scores, 2), ContainerGetElement(texts, 1)", "b,bc", nullptr},
        {"ContainerInsertElement(ints, 2.7) ContainerInsertElement(ints, '12') return ContainerGetElement(ints, 2), "
         "ContainerGetElement(ints, 3)",
         "2,12", nullptr},
        {"ContainerInsertElement(floats, 2.75) return ContainerGetElement(floats, 1)", "2.75", nullptr},
        {"ContainerInsertElement(texts, 2.7) return ContainerGetNumElements(texts)", "2",
         "Can't convert LUA object to type 'String'"},
        {"ContainerSetElement(ints, 4, 9) return ContainerGetElement(ints, 3)", "12", "Index 4 is out of range!"},
        {"ContainerSetElement(ints, 3, 9) return ContainerGetElement(ints, 3)", "9", nullptr},
        {"ContainerInsertElement(ints, {x = 1, y = 2, z = 3}) return ContainerGetNumElements(ints)", "4",
         "Can't convert LUA object to type 'int'"},
        {"ContainerInsertElement(ints, texts) return ContainerGetNumElements(ints)", "4",
         "Expected type 'int' but received type"},
        {"ContainerSetElement(scores, 'a', 7) ContainerInsertElement(scores, 8, 'c') "
         "return ContainerGetElement(scores, 'a'), ContainerGetElement(scores, 'c'), ContainerGetNumElements(scores)",
         "7,8,4", nullptr},
        {"ContainerInsertElement(scores, 5) return ContainerGetNumElements(scores)", "4", "needs a key"},
        {"ContainerRemoveElement(scores, 'zz') ContainerRemoveElement(scores, -1) ContainerRemoveElement(scores, 'B') "
         "return ContainerGetNumElements(scores), ContainerGetElement(scores, 0)",
         "3,7", nullptr},
        {"ContainerClear(scores) ContainerClear(scores) return ContainerGetNumElements(scores)", "0", nullptr},
        {"return ContainerGetNumElements({}), ContainerGetElement(nil, 0), ContainerGetElementName(nil, 0)", "0,nil,",
         nullptr},
    };
    for (const auto& c : kCases) {
        // The console is cleared before each case, so LinesIn sees only the lines that case
        // printed.
        Clear();
        EXPECT_EQ(Run(c.mCode), c.mResult) << c.mCode;
        const std::vector<std::string> lines = LinesIn("ScriptError");
        if (c.mLine) {
            ASSERT_EQ(lines.size(), 1u) << c.mCode;
            EXPECT_NE(lines[0].find(c.mLine), std::string::npos) << lines[0];
        } else if (std::string(c.mCode).find("{}") == std::string::npos) {
            EXPECT_TRUE(lines.empty()) << c.mCode << ": " << (lines.empty() ? "" : lines[0]);
        }
    }
}

TEST_F(MiscCollectionsTest, ARemovalMarksTheSetUnlessItIsNeverSaved)
{
    // A removal naming a set marks that set as changed by script, unless the set carries the
    // never-saved flag.
    PropertySet* saved = nullptr;
    PropertySet* unsaved = nullptr;
    AddSet("saved.prop", &saved);
    AddSet("unsaved.prop", &unsaved);
    unsaved->mPropertyFlags.Set(PropertySet::eDontSaveInSaveGames);
    DCArray<int> ints;
    ints.Push_Back(1);
    ints.Push_Back(2);
    ScriptManager::PushObject(State(), &ints, MetaClassDescription_Typed<DCArray<int>>::GetMetaClassDescription());
    lua_setglobal(State(), "ints");
    Run("ContainerRemoveElement(ints, 0, 'saved.prop') ContainerRemoveElement(ints, 0, 'unsaved.prop')");
    // Both removals take index 0, so the two elements leave one after the other and the array ends
    // empty.
    EXPECT_EQ(ints.mSize, 0);
    EXPECT_TRUE(saved->mPropertyFlags.Test(PropertySet::eScriptChanged));
    EXPECT_FALSE(unsaved->mPropertyFlags.Test(PropertySet::eScriptChanged));
}

// A container read from a property value is looked up again under its set and key at every call:
// the value the key holds now, or nothing and a line once the key holds no such container.
TEST_F(MiscCollectionsTest, AContainerFromAPropertyValueFollowsItsKey)
{
    AddSet("bag.prop");
    PropertySet* other = nullptr;
    AddSet("other.prop", &other);
    DCArray<int> seven;
    seven.Push_Back(7);
    other->SetKeyValue(Symbol("List"), seven);
    // Each case first recreates List as an empty DCArray<int>, holds it as `c` and fills it with 1
    // and 2. Every case then starts from the same held container.
    const char* const kHold =
        "PropertyClearKeys('bag') PropertyCreate('bag', 'List', 'DCArray<int>') "
        "c = PropertyGet('bag', 'List') ContainerInsertElement(c, 1) ContainerInsertElement(c, 2) ";
    const char* const kGone = "no longer holds the container";
    const struct {
        const char* mChange;
        const char* mResult;  // ContainerGetNumElements(c), ContainerGetElement(c, 0) afterwards
        const char* mLine;    // a ScriptError line holding this, or null for none
    } kCases[] = {
        {"", "2,1", nullptr},
        {"PropertyRemove('bag', 'List')", "0,nil", kGone},
        {"PropertyClearKeys('bag')", "0,nil", kGone},
        {"PropertyRemove('bag', 'List') PropertyCreate('bag', 'List', 'int', 3)", "0,nil", kGone},
        {"PropertyRemove('bag', 'List') PropertyCreate('bag', 'List', 'DCArray<float>')", "0,nil", kGone},
        // Replaced by a copy of another set's value: the copy is read.
        {"PropertyImportLocalKeyValues('bag', 'other')", "1,7", nullptr},
        {"PropertyRemove('bag', 'List') PropertyCreate('bag', 'List', 'DCArray<int>') "
         "ContainerInsertElement(PropertyGet('bag', 'List'), 4)",
         "1,4", nullptr},
    };
    for (const auto& c : kCases) {
        Run(kHold);
        Clear();
        EXPECT_EQ(Run(std::string(c.mChange) + " return ContainerGetNumElements(c), ContainerGetElement(c, 0)"),
                  c.mResult)
            << c.mChange;
        const std::vector<std::string> lines = LinesIn("ScriptError");
        if (c.mLine) {
            // A container that is gone prints one line for each of the two calls in the return,
            // which makes two lines.
            ASSERT_EQ(lines.size(), 2u) << c.mChange;
            EXPECT_NE(lines[0].find(c.mLine), std::string::npos) << lines[0];
        } else {
            // gtest builds the failure message only when the check fails. At that point `lines` is
            // not empty, so reading lines[0] is sound.
            EXPECT_TRUE(lines.empty()) << c.mChange << ": " << lines[0];
        }
    }
    // A container inside such a container: found again through its holder, then by its position.
    DCArray<String> row;
    row.Push_Back(String("a"));
    DCArray<DCArray<String>> rows;  // [["a"], ["a", "b"]]
    rows.Push_Back(row);
    row.Push_Back(String("b"));
    rows.Push_Back(row);
    // Rows holds [["a"], ["a", "b"]], and `inner` is element 1, so it starts as "2,b". Removing
    // element 0 shrinks the array to a single element, which leaves position 1 empty, and `inner`
    // is gone. Importing from `other` puts in two copies of ["a"], so position 1 holds one element
    // and its element 1 is nil, with no line.
    PropertySet* bag = Handle<PropertySet>("bag.prop").ObjectPointer();
    const struct {
        const char* mChange;
        const char* mResult;  // ContainerGetNumElements(inner), ContainerGetElement(inner, 1) afterwards
        bool mbGone;
    } kNested[] = {
        {"", "2,b", false},
        {"PropertyRemove('bag', 'Rows')", "0,nil", true},
        {"ContainerRemoveElement(outer, 1)", "0,nil", true},
        {"ContainerRemoveElement(outer, 0)", "0,nil", true},
        {"ContainerClear(outer)", "0,nil", true},
        {"PropertyImportLocalKeyValues('bag', 'other')", "1,nil", false},
    };
    DCArray<DCArray<String>> otherRows;
    otherRows.Push_Back(rows[0]);
    otherRows.Push_Back(rows[0]);
    other->SetKeyValue(Symbol("Rows"), otherRows);
    for (const auto& c : kNested) {
        // Rows is stored again before each case, so every case holds a fresh copy of the two rows.
        bag->SetKeyValue(Symbol("Rows"), rows);
        Run("outer = PropertyGet('bag', 'Rows') inner = ContainerGetElement(outer, 1)");
        Clear();
        EXPECT_EQ(Run(std::string(c.mChange) + " return ContainerGetNumElements(inner), ContainerGetElement(inner, 1)"),
                  c.mResult)
            << c.mChange;
        EXPECT_EQ(LinesIn("ScriptError").size(), c.mbGone ? 2u : 0u) << c.mChange;
    }

    // Writes through a container whose key went change nothing, and a collected table frees nothing
    // twice.
    Run(kHold);
    // After the key is removed, each of the four writes prints a line and changes nothing. Setting
    // `c` to nil and collecting then releases the script's hold only once.
    Clear();
    Run("PropertyRemove('bag', 'List') ContainerInsertElement(c, 3) ContainerSetElement(c, 0, 3) "
        "ContainerRemoveElement(c, 0) ContainerClear(c) c = nil collectgarbage()");
    EXPECT_EQ(LinesIn("ScriptError").size(), 4u);
    EXPECT_EQ(Run("return PropertyExists('bag', 'List')"), "false");

    // A set unloaded while a script holds one of its containers: the set comes back from its file
    // at the next call, with the value the file holds.
    AddFile("general.prop", zqtest::MemoryFileSysScope::ReadFixture("prop/prefs/prefs_general.prop"));
    // The insert makes the held list two long. Unloading the set then drops that change, so the
    // next call reads the set back from its file with one element, "english".
    Run("held = PropertyGet('general', 'Open Localizations') ContainerInsertElement(held, 'german')");
    EXPECT_EQ(Run("return ContainerGetNumElements(held)"), "2");
    Handle<PropertySet> general("general.prop");
    ASSERT_TRUE(general.GetHandleObjectInfo()->Unload());
    Clear();
    EXPECT_EQ(Run("return ContainerGetNumElements(held), ContainerGetElement(held, 0)"), "1,english");
    EXPECT_TRUE(LinesIn("ScriptError").empty());
}

// A container inside a map is found again under its key there, however the other keys move it;
// once the key is gone, calls through it touch nothing and say so. Inside an array it is found by
// its position, as before.
TEST_F(MiscCollectionsTest, AContainerInsideAMapFollowsItsKeyThere)
{
    PropertySet* bag = nullptr;
    AddSet("bag.prop", &bag);
    typedef Map<String, DCArray<String>> Lists;
    Lists lists;                    // {a: [a1], m: [m1, m2], z: [z1, z2, z3]}
    DCArray<DCArray<String>> rows;  // [[a1], [m1, m2], [z1, z2, z3]]
    // The key is inserted before its inner loop runs, so lists.size() already counts it. "a" gets
    // 1 element, "m" gets 2 and "z" gets 3. rows takes a copy of each list in the same order.
    for (const char* key : {"a", "m", "z"}) {
        DCArray<String>& list = lists[String(key)];
        for (int i = 1; i <= int(lists.size()); ++i)
            list.Push_Back(String((key + std::to_string(i)).c_str()));
        rows.Push_Back(list);
    }
    Map<String, Lists> deep;  // {j: {}, k: the map above}
    // Indexing "j" alone default-constructs an empty map under that key.
    deep[String("j")];
    deep[String("k")] = lists;
    // Each held value, the script that holds a list inside it as `inner`, and where that list is.
    enum Held { eMap, eDeep, eRows };
    const char* const kHold[] = {
        "outer = PropertyGet('bag', 'Lists') inner = ContainerGetElement(outer, 'm')",
        ("deep = PropertyGet('bag', 'Deep') outer = ContainerGetElement(deep, 'k') "
         "inner = ContainerGetElement(outer, 'm')"),
        "outer = PropertyGet('bag', 'Rows') inner = ContainerGetElement(outer, 1)",
    };
    // Reads the holder of the inner list straight from the set, past the scripts, so that each
    // case can check what the writes really changed. For eDeep it answers null once Deep or its
    // key "k" is gone.
    auto outerOf = [&](Held held) -> ContainerInterface* {
        if (held == eRows)
            return bag->GetKeyValue<DCArray<DCArray<String>>>(Symbol("Rows"), false);
        if (held == eMap)
            return bag->GetKeyValue<Lists>(Symbol("Lists"), false);
        Map<String, Lists>* kept = bag->GetKeyValue<Map<String, Lists>>(Symbol("Deep"), false);
        return kept ? kept->ValueAtKey(String("k")) : nullptr;
    };
    // The lists as "a:a1|m:m1,m2|...", read past the scripts; "none" without them.
    auto shown = [](ContainerInterface* outer) {
        if (!outer)
            return std::string("none");
        std::string text;
        for (int i = 0; i < outer->GetNumberOfElements(); ++i) {
            text += std::string(i ? "|" : "") + outer->GetElementName(i).c_str() + ":";
            // Every element of all three holders is a DCArray<String>, so the cast matches each of
            // them. A map's element name is its key, an array's is its index; that is why the
            // array rows show as "0:" and "1:".
            const DCArray<String>& list = *static_cast<DCArray<String>*>(outer->GetElement(i));
            for (int j = 0; j < list.mSize; ++j)
                text += std::string(j ? "," : "") + list[j].c_str();
        }
        return text;
    };
    const struct {
        Held mHeld;
        const char* mChange;
        const char* mResult;  // ContainerGetNumElements(inner), ContainerGetElement(inner, 0) afterwards
        const char* mLists;   // the lists inner was read from, afterwards
        int mLines;           // lines saying the container is gone
    } kCases[] = {
        {eMap, "ContainerRemoveElement(outer, 'a')", "2,m1", "m:m1,m2|z:z1,z2,z3", 0},
        {eMap, "ContainerRemoveElement(outer, 'a') ContainerSetElement(inner, 0, 'w')", "2,w", "m:w,m2|z:z1,z2,z3", 0},
        {eMap, "ContainerRemoveElement(outer, 'a') ContainerInsertElement(inner, 'w')", "3,m1", "m:m1,m2,w|z:z1,z2,z3",
         0},
        {eMap, "ContainerRemoveElement(outer, 'm')", "0,nil", "a:a1|z:z1,z2,z3", 2},
        {eMap, "ContainerRemoveElement(outer, 'm') ContainerSetElement(inner, 0, 'w')", "0,nil", "a:a1|z:z1,z2,z3", 3},
        {eMap, "ContainerRemoveElement(outer, 'm') ContainerInsertElement(inner, 'w')", "0,nil", "a:a1|z:z1,z2,z3", 3},
        // Through two maps: each step is found by its own key.
        {eDeep,
         "ContainerRemoveElement(deep, 'j') ContainerRemoveElement(outer, 'a') ContainerInsertElement(inner, 'w')",
         "3,m1", "m:m1,m2,w|z:z1,z2,z3", 0},
        {eDeep, "ContainerRemoveElement(outer, 'm') ContainerInsertElement(inner, 'w')", "0,nil", "a:a1|z:z1,z2,z3", 3},
        {eDeep, "ContainerRemoveElement(deep, 'k')", "0,nil", "none", 2},
        // An array's element is its position: what moves into it is read.
        {eRows, "ContainerRemoveElement(outer, 0) ContainerSetElement(inner, 0, 'w')", "3,w", "0:m1,m2|1:w,z2,z3", 0},
    };
    for (const auto& c : kCases) {
        // All three values are stored again before each case, so no removal carries over into the
        // next case.
        bag->SetKeyValue(Symbol("Lists"), lists);
        bag->SetKeyValue(Symbol("Deep"), deep);
        bag->SetKeyValue(Symbol("Rows"), rows);
        Run(kHold[c.mHeld]);
        Clear();
        EXPECT_EQ(Run(std::string(c.mChange) + " return ContainerGetNumElements(inner), ContainerGetElement(inner, 0)"),
                  c.mResult)
            << c.mChange;
        EXPECT_EQ(shown(outerOf(c.mHeld)), c.mLists) << c.mChange;
        const std::vector<std::string> lines = LinesIn("ScriptError");
        EXPECT_EQ(int(lines.size()), c.mLines) << c.mChange;
        for (const std::string& line : lines)
            EXPECT_NE(line.find("no longer holds the container"), std::string::npos) << line;
    }
    // The script globals drop their holds on the set's containers before the test's own containers
    // go away.
    Run("deep, outer, inner = nil collectgarbage()");
}

// --- Dictionary -----------------------------------------------------------------------------------

TEST_F(MiscCollectionsTest, WordFilesLoadTheirWords)
{
    const struct {
        const char* mFile;
        int mWords;
        const char* mListed;  // blank-separated
        const char* mNotListed;
    } kCases[] = {
        {"header_only", 0, "", "CAT"},   {"lengths", 2, "CAT SAT", "AB ABCDEFG cat"},
        {"cases", 2, "CAT THE", "Cat"},  {"zero_byte", 2, "DO BIRD", "DOG"},
        {"cut_record", 1, "CUBE", "CA"},
    };
    for (const auto& c : kCases) {
        WordList words;
        ASSERT_TRUE(words.Load(String((std::string(ZQ_TEST_DATA_DIR) + "/word/" + c.mFile + ".words").c_str())));
        EXPECT_EQ(words.GetNumBins(), 256) << c.mFile;
        EXPECT_EQ(words.GetNumWords(), c.mWords) << c.mFile;
        std::istringstream listed(c.mListed), notListed(c.mNotListed);
        for (std::string word; listed >> word;)
            EXPECT_TRUE(words.Match(word.c_str())) << c.mFile << ": " << word;
        for (std::string word; notListed >> word;)
            EXPECT_FALSE(words.Match(word.c_str())) << c.mFile << ": " << word;
    }
}

// The longest word within a text, against a plain search of every piece of every length (the whole
// text first, then each length down to the minimum, the leftmost first, never a piece that begins
// with a blank) on short texts, and on texts long enough that such a search would never end.
TEST_F(MiscCollectionsTest, SubStringSearchFindsTheLongestLeftmostWord)
{
    WordList words;
    ASSERT_TRUE(words.Load(String((std::string(ZQ_TEST_DATA_DIR) + "/word/search.words").c_str())));
    const std::set<std::string> listed = {"CAT", "HAT", "SAT", "THE", "CHAT", "HATS", "STAT", "SCATHE", "A"};
    // The reference search uppercases the text, then tries lengths from the whole text downward,
    // trying the leftmost start first at each length. It stops once the next length would fall
    // below `minimum`. The whole text is therefore always tried: "scathe" with a minimum of 9
    // finds SCATHE. With "a hat" and a minimum of 4, lengths 5 and 4 find nothing, and length 3 is
    // never reached.
    const auto plain = [&](std::string text, int minimum) {
        for (char& c : text)
            c = c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c;
        const int size = int(text.size());
        for (int length = size; length >= 0; --length) {
            for (int start = 0; start + length <= size; ++start)
                if (text[size_t(start)] != ' ' && listed.count(text.substr(size_t(start), size_t(length))))
                    return text.substr(size_t(start), size_t(length));
            if (length - 1 < minimum)
                break;
        }
        return std::string();
    };
    const struct {
        const char* mText;
        int mMinimum;
        const char* mFound;
    } kCases[] = {
        {"the cat sat", 3, "THE"}, {"a hat", 1, "HAT"},   {"a hat", 4, ""},     {"scathe", 9, "SCATHE"},
        {" cat", 9, ""},           {"xx a xx", 0, "A"},   {"chats", 3, "CHAT"}, {"", 0, ""},
        {"that stat", 2, "STAT"},  {"sc athe", 3, "THE"},
    };
    for (const auto& c : kCases) {
        EXPECT_EQ(plain(c.mText, c.mMinimum), c.mFound) << c.mText << " " << c.mMinimum;
        EXPECT_EQ(std::string(words.MatchSubString(c.mText, c.mMinimum).c_str()), c.mFound)
            << c.mText << " " << c.mMinimum;
    }
    // The fixed seed makes the 600 random texts the same on every run. Lengths run from 0 to 30
    // and minimums from -1 to 8.
    std::mt19937 random(105);
    const std::string letters = "cathseCATHSE  x";
    for (int i = 0; i < 600; ++i) {
        std::string text(random() % 31, ' ');
        for (char& c : text)
            c = letters[random() % letters.size()];
        const int minimum = int(random() % 10) - 1;
        EXPECT_EQ(std::string(words.MatchSubString(text.c_str(), minimum).c_str()), plain(text, minimum))
            << '"' << text << "\" " << minimum;
    }
    // 20,000 characters: the six-letter word far in, after a shorter one, wins over a later one.
    std::string text(20000, 'x');
    text.replace(100, 4, "chat");
    text.replace(15000, 6, "scathe");
    text.replace(19990, 6, "SCATHE");
    EXPECT_EQ(std::string(words.MatchSubString(text.c_str(), 3).c_str()), "SCATHE");
    // With a minimum of 7, every length from 20000 down to 7 finds nothing. Length 6 then falls
    // below the minimum, so neither SCATHE is returned.
    EXPECT_EQ(std::string(words.MatchSubString(text.c_str(), 7).c_str()), "");
    text.replace(15000, 6, "      ");
    text.replace(19990, 6, "xxxxxx");
    // With both six-letter words blanked out, CHAT at position 100 is the longest word left.
    EXPECT_EQ(std::string(words.MatchSubString(text.c_str(), 0).c_str()), "CHAT");
}

TEST_F(MiscCollectionsTest, DictionaryLoadsFromTheGameDataFolderOnly)
{
    std::filesystem::copy_file(std::string(ZQ_TEST_DATA_DIR) + "/word/cases.words", Folder("game") + "words.dat");
    NativeHome(FileSysBase::kHomeGameData, "game");
    std::filesystem::copy_file(std::string(ZQ_TEST_DATA_DIR) + "/word/lengths.words", mRoot + "/outside.dat");
    // Nothing is loaded yet, so a match fails.
    EXPECT_EQ(Run("return DictionaryMatch('CAT')"), "false");
    // A search of 'cat' with a minimum of 9 still finds CAT, because the whole text is always
    // tried. 'a cat' with the same minimum finds nothing, and an empty search answers nil.
    EXPECT_EQ(Run("DictionaryLoad('words.dat') return DictionaryMatch('CAT'), DictionaryMatch('cat'), "
                  "DictionaryMatchSubString('the cat sat', 3), DictionaryMatchSubString('cat', 9), "
                  "DictionaryMatchSubString('a cat', 9), "
                  "DictionaryMatchSubString('dog', 1)"),
              "true,false,THE,CAT,nil,nil");
    EXPECT_TRUE(LinesIn("ScriptError").empty());
    // A name leaving the folder loads nothing, with a line; the list loaded before is gone.
    for (const std::string& name : {std::string("../outside.dat"), mRoot + "/outside.dat"}) {
        Clear();
        // A relative name that climbs out of the folder, and an absolute path, are both refused
        // with one line each. The list loaded before is dropped too, so CAT no longer matches.
        EXPECT_EQ(Run("DictionaryLoad('" + name + "') return DictionaryMatch('SAT'), DictionaryMatch('CAT')"),
                  "false,false");
        EXPECT_EQ(LinesIn("ScriptError").size(), 1u) << name;
    }
    EXPECT_EQ(Run("DictionaryLoad('missing.dat') return DictionaryMatch('CAT')"), "false");
}

// --- File -----------------------------------------------------------------------------------------

TEST_F(MiscCollectionsTest, FilesAreFoundListedCopiedAndModed)
{
    const std::string game = Folder("game");
    const std::string user = Folder("user");
    // The game folder holds only boot.lenc, yet both spellings of boot.lua answer true while
    // boot.txt does not. An empty name answers false.
    Write(game + "boot.lenc", "x");
    Write(user + "one.save", "1");
    Write(user + "two.save", "2");
    Write(user + "notes.txt", "n");
    NativeHome(FileSysBase::kHomeGameData, "game");
    NativeHome(FileSysBase::kHomeUser, "user");
    EXPECT_EQ(Run("return FileExists('scripts/boot.lua'), FileExists('BOOT.LUA'), FileExists('boot.txt'), "
                  "FileExists('')"),
              "true,true,false,false");
    EXPECT_EQ(Run("return FileGetHomeDirectory() == '" + game + "', FileGetUserDirectory() == '" + user + "'"),
              "true,true");
    // Once the search is exhausted, further FileFindNext calls keep answering nil.
    EXPECT_EQ(Run("local names = {} local n = FileFindFirst('*.save', FileGetUserDirectory()) "
                  "while n do names[#names + 1] = n n = FileFindNext('*.save') end table.sort(names) "
                  "return table.concat(names, ' '), FileFindNext('*.save'), FileFindNext('*.save')"),
              "one.save two.save,nil,nil");
    // Traces. FileGetFileName and StringFilename split only at the back slash, so x\y/z.txt gives
    // "y/z.txt" and a\b/c gives "b/c". StringPath keeps the trailing slash, and a bare name gives
    // an empty path. Only the last extension is stripped.
    EXPECT_EQ(Run("return FileStripExtention('a.b.save'), FileStripExtention('plain'), FileSetExtention('plain', "
                  "'lua'), FileGetFileName('x\\\\y/z.txt'), StringPath('a/b/c.txt'), StringFilename('a/b/c.txt'), "
                  "StringPath('c.txt'), StringFilename('a\\\\b/c')"),
              "a.b,plain,plain.lua,y/z.txt,a/b/,c.txt,,b/c");
    // The bare names resolve in the user folder, which NativeHome put at the head of the search
    // list last. The copy and the mode changes therefore land there.
    Run("FileCopy('one.save', 'three.save')");
    EXPECT_TRUE(std::filesystem::exists(user + "three.save"));
    Run("FileMakeReadOnly('one.save')");
    struct stat info;
    ASSERT_EQ(stat((user + "one.save").c_str(), &info), 0);
    // Read-only leaves only owner read, 0400. Making the file writeable afterwards adds owner
    // write, which gives 0600.
    EXPECT_EQ(info.st_mode & 0777, 0400u);
    Run("FileMakeWriteable('one.save')");
    ASSERT_EQ(stat((user + "one.save").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u) << "owner write added; the file stays readable";
    Run("FileDelete('three.save')");
    EXPECT_FALSE(std::filesystem::exists(user + "three.save"));
}

// A bare name held by a folder of the search list gains that folder's path; a name with a back
// slash, or longer than two characters with ":" second, is complete as it stands; others stay.
TEST_F(MiscCollectionsTest, CompleteNamesGainTheFolderThatHoldsThem)
{
    const std::string game = Folder("game");
    Write(game + "boot.lua", "x");
    NativeHome(FileSysBase::kHomeGameData, "game");
    const struct {
        std::string mName;
        std::string mCompleted;
    } kCases[] = {
        {"boot.lua", game + "boot.lua"},
        {"BOOT.LUA", game + "BOOT.LUA"},
        {"missing.lua", "missing.lua"},
        {"scripts\\\\boot.lua", "scripts\\boot.lua"},
        {"c:boot.lua", "c:boot.lua"},
        {"c:", "c:"},
        {"", ""},
    };
    for (const auto& c : kCases)
        EXPECT_EQ(Run("return FileCompleteName('" + c.mName + "')"), c.mCompleted) << c.mName;
}

TEST_F(MiscCollectionsTest, SetCWDMovesOnlyTheProcessAndFoldersStillResolve)
{
    // A folder opened by a relative path still reads and writes after the move.
    ASSERT_EQ(chdir(mRoot.c_str()), 0);
    // The process is inside mRoot by now, so "rel/" names mRoot/rel. The user home is opened
    // through that relative path.
    Write(Folder("rel") + "kept.txt", "kept");
    NativeHome(FileSysBase::kHomeUser, "rel", "rel/");
    std::filesystem::create_directories(mRoot + "/elsewhere");
    const std::string working = FileSysBase::pgFileSys->GetWorkingDirectory().c_str();
    Run("FileSetCWD('" + mRoot + "/elsewhere')");
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    EXPECT_EQ(std::string(cwd), mRoot + "/elsewhere");
    // FileSetCWD moves only the process: the file system's own working directory stays where it
    // was, and the folder opened relatively still finds kept.txt and receives the copy.
    EXPECT_EQ(std::string(FileSysBase::pgFileSys->GetWorkingDirectory().c_str()), working);
    EXPECT_EQ(Run("return FileExists('kept.txt')"), "true");
    Run("FileCopy('kept.txt', 'copy.txt')");
    EXPECT_TRUE(std::filesystem::exists(mRoot + "/rel/copy.txt"));
    // A missing path: a line, and the process stays where it was.
    Clear();
    // The missing folder leaves the process in "elsewhere" and prints the line checked below.
    Run("FileSetCWD('" + mRoot + "/missing')");
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    EXPECT_EQ(std::string(cwd), mRoot + "/elsewhere");
    bool said = false;
    for (const zqtest::ConsoleEntry& entry : mEntries.mEntries)
        said = said || entry.mText.find("Unable to set current working directory to " + mRoot + "/missing") !=
                           std::string::npos;
    EXPECT_TRUE(said);
}

// --- GameLogic, Mail, String and the online service -----------------------------------------------

TEST_F(MiscCollectionsTest, MailAnswersAndNames)
{
    // Mailbox names ignore case, and inbox and outbox both answer a table; the inbox table is
    // empty. An unknown mailbox such as "trash", or an unknown email kind, answers nil. Known
    // email kinds answer 0, and MailInit returns its argument.
    EXPECT_EQ(Run("local a, b, c = MailGetMailboxEmailIDs('INBOX'), MailGetMailboxEmailIDs('outbox', 'x'), "
                  "MailGetMailboxEmailIDs('trash') return type(a), next(a), type(b), type(c)"),
              "table,nil,table,nil");
    EXPECT_EQ(Run("return MailCreateEmail('console_app'), MailCreateEmail('Public_Email'), MailCreateEmail('fax'), "
                  "MailSendAllEmails(), MailGetContactName(1), MailBeginSession(), MailInit(5)"),
              "0,0,nil,0,,false,5");
    const int count = GameEngine::GetToolAndUserSpaceCount();
    Run("MailDeleteMailboxEmail('inbox', 1) MailAddEmailFileAttachment(1, 'a.txt')");
    // The count is unchanged across the delete and the attachment call.
    EXPECT_EQ(GameEngine::GetToolAndUserSpaceCount(), count);
    // Symbol comparisons ignore case: 'Key' equals 'KEY', and 'a' equals 'A'.
    EXPECT_EQ(Run("return InstallGetPath('x'), InstallGetReadme('x'), SymbolStringCompare('Key', 'KEY'), "
                  "SymbolCompare('a', 'b'), SymbolCompare('a', 'A')"),
              "nil,nil,true,false,true");
    // The mail object answers nothing found; the shutdown step calls its Shutdown once.
    VyxMail* mail = VyxMail::GetMailObj();
    // The mail object in use is the static VyxMailWin32 instance, whose shutdown counter is read
    // below.
    ASSERT_EQ(mail, &VyxMailWin32::msMailObj);
    EXPECT_EQ(mail->CreateNewEmail(VyxAuthoredEmail::eConsoleApp), -1);
    EXPECT_EQ(mail->FindMailboxEmail(VyxMail::eOutbox, 3), nullptr);
    DArray<int> ids;
    ids.Push_Back(4);
    EXPECT_FALSE(mail->GetMailboxEmailIDs(ids, VyxMail::eInbox, nullptr, false));
    // The lookup fails and still empties `ids`, even though it held 4 before the call.
    EXPECT_EQ(ids.mSize, 0);
    const int shutdowns = VyxMailWin32::msMailObj.mShutdownCount;
    LifecycleServices steps;
    steps.MailShutdown();
    EXPECT_EQ(VyxMailWin32::msMailObj.mShutdownCount, shutdowns + 1);
}

// An achievement named by the script reaches the platform under that name.
TEST_F(MiscCollectionsTest, AnAchievementIsUnlockedByItsName)
{
    class AchievementPlatform : public Platform {
    public:
        // Records each name the platform receives. The number 7 arrives as the text "7".
        void UnlockAchievement(const String& name) override { mNames.push_back(name.c_str()); }
        std::vector<std::string> mNames;
    } platform;
    Platform* previous = Platform::smInstance;
    Platform::smInstance = &platform;
    Run("PlatformUnlockAchievement('ACH_WIN_ONE_GAME') PlatformUnlockAchievement(7)");
    EXPECT_EQ(platform.mNames, (std::vector<std::string>{"ACH_WIN_ONE_GAME", "7"}));
    Platform::smInstance = previous;
}

TEST_F(MiscCollectionsTest, GetAchievementsGivesNilWithoutAYield)
{
    Platform platform;
    Platform* previous = Platform::smInstance;
    Platform::smInstance = &platform;
    // Outside a thread the call answers nil at once.
    EXPECT_EQ(Run("return GetAchievements()"), "nil");
    // Inside a thread the call does not yield: the thread runs on through StartPlayingGame and
    // sets r[2] within the same Run.
    EXPECT_EQ(Run("local r ThreadStart(function() r = {GetAchievements()} StartPlayingGame() r[2] = 'went on' end) "
                  "return r and r[1], r and r[2]"),
              "nil,went on");
    // Threads left by the script are cleaned up before the real platform comes back.
    ScriptManager::CleanUpThreads();
    Platform::smInstance = previous;
}

TEST_F(MiscCollectionsTest, GameLogicGetsItsParentOrAnAgentsSet)
{
    PropertySet* logic = nullptr;
    PropertySet* defaults = nullptr;
    AddSet("logic.prop", &logic);
    AddSet("defaults.prop", &defaults);
    Handle<PropertySet> saved = GameLogic::GetProperties();
    // GameLogic is pointed at logic.prop for this test, and its own set is put back at the end.
    GameLogic::GetProperties() = ScriptManager::ObjCacheMgrRetrieveObject(
        "logic.prop", MetaClassDescription_Typed<PropertySet>::GetMetaClassDescription());
    Run("GameLogicSet('defaults.prop')");
    // The key is added only between the two GameLogicSet calls, so it is the second call, naming
    // the same parent again, that must keep it.
    logic->SetKeyValue<int>(Symbol("seen"), 1);
    Run("GameLogicSet('defaults.prop')");
    EXPECT_TRUE(logic->ExistKey(Symbol("seen"), false)) << "the same parent keeps the keys";
    Run("GameLogicClear()");
    // GameLogicClear removes the key.
    EXPECT_FALSE(logic->ExistKey(Symbol("seen"), false));
    EXPECT_EQ(Run("return GameLogicGet() ~= nil"), "true");
    GameLogic::GetProperties() = saved;
}

}  // namespace
