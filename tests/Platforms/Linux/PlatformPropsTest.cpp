// The platform properties read from "prefs_platform.prop": defaults and the warning when the
// file is missing, per-language keys, and the save size handed to the user archive.
//
// The file is tools/fixtures/make_prop_fixtures.py's prefs/prefs_platform.prop, laid out by hand there.

#include "support/PropertySetTestHelpers.h"

#include "Platforms/Linux/Platform.h"
#include "resources/archive/WkArchive.h"

#include <fstream>
#include <iterator>

using namespace zqtest;

namespace {

// Each test gets the static Platform properties back at their defaults and the archive's save size
// at zero, since these statics outlive any one test.
class PlatformPropsTest : public PropertySetTest {
protected:
    void SetUp() override
    {
        PropertySetTest::SetUp();
        // Sets up bool's type description before any prop file is loaded.
        MetaClassDescription_Typed<bool>::GetMetaClassDescription();
        // Every language's strings are emptied first, because the constructor below sets the
        // defaults and the tests expect the other entries empty.
        for (int i = 0; i < Platform::kNumLanguages; ++i)
            Platform::mSaveGameTitle[i] = Platform::mSaveGameSubtitle[i] = Platform::mSaveGameDesc[i] = "";
        // A throwaway object, built only so its constructor writes the default statics.
        Platform defaults;  // the constructor sets the defaults
        // Zeroed so the checks see the value LoadPlatformProps pushes, not one left from an
        // earlier test.
        WkArchive::smSaveGameSize = 0;
    }
};

}  // namespace

TEST_F(PlatformPropsTest, AMissingFileKeepsTheDefaults)
{
    Platform::LoadPlatformProps();
    EXPECT_TRUE(mLines.Saw("WARNING - Failed to load prefs_platform.prop, using default values"));
    EXPECT_EQ(Platform::mSaveGameTitle[0], "Vexmor Games");
    EXPECT_EQ(Platform::mSaveGameTitle[1], "");
    EXPECT_EQ(Platform::mSaveGameFile, "Vyx");
    // The 0x300000-byte (3 MiB) default is also handed to WkArchive::smSaveGameSize when no file
    // loads.
    EXPECT_EQ(Platform::GetSaveGameSize(), 0x300000);
    EXPECT_FALSE(Platform::mbRequireSignIn);
    EXPECT_EQ(WkArchive::smSaveGameSize, 0x300000);
}

TEST_F(PlatformPropsTest, KeysPerLanguageFillTheirEntries)
{
    std::ifstream in(std::string(ZQ_TEST_DATA_DIR) + "/prop/prefs/prefs_platform.prop", std::ios::binary);
    ASSERT_TRUE(in.good());
    // Places the fixture's bytes in the test file system under the name LoadPlatformProps looks
    // for.
    mpData->mFiles["prefs_platform.prop"].assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());

    Platform::LoadPlatformProps();
    EXPECT_TRUE(mLines.Saw("Loaded prefs_platform.prop"));
    EXPECT_FALSE(mLines.Saw("WARNING"));
    EXPECT_EQ(Platform::mSaveGameTitle[0], "Lantern Tales");
    EXPECT_EQ(Platform::mSaveGameTitle[Platform::eLanguage_French], "Contes de la lanterne");
    // A language without its own key keeps the empty string; it does not fall back to the first
    // entry.
    EXPECT_EQ(Platform::mSaveGameTitle[Platform::eLanguage_German], "");
    EXPECT_EQ(Platform::mSaveGameSubtitle[0], "");
    EXPECT_EQ(Platform::mSaveGameSubtitle[Platform::eLanguage_SimpleChinese], "Lantern Tales 2");
    EXPECT_EQ(Platform::mSaveGameFile, "Lantern");
    // 0x400000 bytes is 4 MiB, read from the file and passed on to the archive as well.
    EXPECT_EQ(Platform::GetSaveGameSize(), 0x400000);
    EXPECT_TRUE(Platform::mbRequireSignIn);
    EXPECT_EQ(WkArchive::smSaveGameSize, 0x400000);
}
