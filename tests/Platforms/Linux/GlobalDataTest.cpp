// The global data store: one text file of the configuration folder, replaced whole on every
// write; what another platform object (a later run) reads back; damaged lines.
//
// The expected file texts are written by hand from the store's documented line form.

#include "PlatformTestHelpers.h"

using namespace zqtest;

namespace {

const char* const kStore = "config/Vexmor Games/launcher_prefs.txt";

}  // namespace

TEST_F(PlatformTest, AnIntegerIsStoredAsTextAndReadByTheNextPlatform)
{
    RecordingPlatform* platform = MakePlatform();
    EXPECT_TRUE(platform->GlobalData_Set("vyx", "answer", 42));
    EXPECT_TRUE(platform->GlobalData_Set("vyx", "initializationInProgress", "true"));
    EXPECT_TRUE(platform->GlobalData_Set("vyx", "initializationInProgress", "false"));
    EXPECT_EQ(Read(kStore), "# global data: <domain>:<key>, a tab, the value\n"
                            "vyx:answer\t42\n"
                            "vyx:initializationInProgress\tfalse\n");
    // Only the store itself: no temporary file is left beside it.
    EXPECT_EQ(CountEntries("config/Vexmor Games"), 1);

    platform = MakePlatform();
    String value = "unchanged";
    EXPECT_TRUE(platform->GlobalData_Get("vyx", "answer", value));
    EXPECT_EQ(value, "42");
    EXPECT_TRUE(platform->GlobalData_Get("vyx", "initializationInProgress", value));
    EXPECT_EQ(value, "false");
    value = "unchanged";
    EXPECT_FALSE(platform->GlobalData_Get("vyx", "missing", value));
    EXPECT_FALSE(platform->GlobalData_Get("other", "answer", value));
    EXPECT_EQ(value, "unchanged");
}

TEST_F(PlatformTest, ValuesKeepTabsLineEndsAndBackslashes)
{
    RecordingPlatform* platform = MakePlatform();
    const char* const text = "a\tb\nc\\d\re";
    EXPECT_TRUE(platform->GlobalData_Set("d:x", "k=1", text));
    EXPECT_EQ(Read(kStore), "# global data: <domain>:<key>, a tab, the value\nd:x:k=1\ta\\tb\\nc\\\\d\\re\n");
    String value;
    EXPECT_TRUE(platform->GlobalData_Get("d:x", "k=1", value));
    EXPECT_EQ(value, text);
}

TEST_F(PlatformTest, AHandWrittenStoreWithDamagedLines)
{
    Put(kStore, "# my notes\r\n"
                "vyx:a\tone\r\n"
                "a line without a tab\n"
                "vyx:b\ttwo\\tparts\n"
                "vyx:c\tbad escape \\q\n"
                "\tno key\n"
                "vyx:a\tagain\n");
    RecordingPlatform* platform = MakePlatform();
    String value;
    EXPECT_TRUE(platform->GlobalData_Get("vyx", "a", value));
    EXPECT_EQ(value, "again");  // the later line wins
    EXPECT_EQ(mLines.CountOf("Global data: skipping damaged line"), 3);
    EXPECT_TRUE(mLines.Saw("line 3 of"));
    EXPECT_TRUE(mLines.Saw("line 5 of"));
    EXPECT_TRUE(mLines.Saw("line 6 of"));
    EXPECT_TRUE(platform->GlobalData_Get("vyx", "b", value));
    EXPECT_EQ(value, "two\tparts");
    EXPECT_FALSE(platform->GlobalData_Get("vyx", "c", value));

    // Writing keeps every good value and drops the damaged lines.
    EXPECT_TRUE(platform->GlobalData_Set("vyx", "d", "four"));
    EXPECT_EQ(Read(kStore), "# global data: <domain>:<key>, a tab, the value\n"
                            "vyx:a\tagain\n"
                            "vyx:b\ttwo\\tparts\n"
                            "vyx:d\tfour\n");
}

TEST_F(PlatformTest, WithoutAFolderForItTheStoreAnswersFalse)
{
    UnsetEnv("HOME");
    UnsetEnv("XDG_CONFIG_HOME");
    RecordingPlatform* platform = MakePlatform();
    EXPECT_FALSE(platform->GlobalData_Set("vyx", "a", 1));
    EXPECT_TRUE(mLines.Saw("Global data: no HOME or XDG_CONFIG_HOME"));
    String value = "unchanged";
    EXPECT_FALSE(platform->GlobalData_Get("vyx", "a", value));
    EXPECT_EQ(value, "unchanged");

    // A file in the folder's place: the write fails, the file is not touched.
    SetEnv("XDG_CONFIG_HOME", Path("config"));
    Put("config/Vexmor Games", "not a folder");
    EXPECT_FALSE(platform->GlobalData_Set("vyx", "a", 1));
    EXPECT_EQ(Read("config/Vexmor Games"), "not a folder");
}
