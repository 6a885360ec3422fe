// The game program's own options: what they take out of the arguments, what they refuse, and the
// frame-time figures an unattended run prints.

#include "ShellRunOptions.h"
#include "ShellCapture.h"

#include <gtest/gtest.h>

namespace {

TEST(ShellRunOptions, ParsesTheRunOptionsAndKeepsTheRestForTheEngine)
{
    const ShellRunOptions options =
        ShellParseOptions({"Run", "--frames", "120", "--shots", "60,2,120,2", "--out", "/tmp/x", "script.lua",
                           "--sound", "/tmp/x/sound.wav", "--mark-frames", "--console-level", "2"},
                          "/home/player");
    EXPECT_EQ(options.mError, "");
    EXPECT_TRUE(options.mbMarkFrames);
    EXPECT_FALSE(options.mbHelp);
    EXPECT_EQ(options.mFrames, 120);
    EXPECT_EQ(options.mShots, (std::set<int>{2, 60, 120}));
    EXPECT_EQ(options.mOutDir, "/tmp/x");
    EXPECT_EQ(options.mSoundFile, "/tmp/x/sound.wav");
    EXPECT_EQ(options.mConsoleLevel, 2);
    EXPECT_EQ(options.mCommandLine, "Run script.lua");
    EXPECT_TRUE(options.FixedStep());

    const ShellRunOptions plain = ShellParseOptions({}, "/home/player");
    EXPECT_EQ(plain.mError, "");
    EXPECT_FALSE(plain.FixedStep());
    EXPECT_FALSE(plain.mbMarkFrames);
    EXPECT_EQ(plain.mConsoleLevel, 0);
    EXPECT_EQ(plain.mCommandLine, "");

    // Without --frames a shot may lie anywhere: the run lasts as long as the player plays.
    EXPECT_EQ(ShellParseOptions({"--shots", "900", "--out", "o"}, "/p").mError, "");
    // --help wins over what else is given, even a bad option after it.
    const ShellRunOptions help = ShellParseOptions({"--help", "--frames", "0"}, "/p");
    EXPECT_TRUE(help.mbHelp);
}

// Output paths are taken from the folder the program started in: the engine changes folder at
// start, and a relative path would otherwise land in the game's data.
TEST(ShellRunOptions, RelativePathsAreTakenFromTheStartFolder)
{
    const struct {
        const char* mPath;
        const char* mFolder;
        const char* mExpected;
    } cases[] = {
        {"cap.wav", "/home/player", "/home/player/cap.wav"},
        {"out/s.wav", "/home/player/", "/home/player/out/s.wav"},
        {"../runs", "/srv/game", "/srv/game/../runs"},
        {"/tmp/abs", "/home/player", "/tmp/abs"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ShellAbsolutePath(c.mPath, c.mFolder), c.mExpected) << c.mPath;
        const ShellRunOptions options = ShellParseOptions({"--out", c.mPath, "--sound", c.mPath}, c.mFolder);
        EXPECT_EQ(options.mOutDir, c.mExpected);
        EXPECT_EQ(options.mSoundFile, c.mExpected);
    }
}

TEST(ShellRunOptions, RefusesWhatItCannotRun)
{
    const std::vector<std::vector<std::string>> refused = {
        {"--frames"},
        {"--frames", "0"},
        {"--frames", "-3"},
        {"--frames", "12x"},
        {"--frames", "99999999999"},
        {"--shots", "1,,2", "--out", "d"},
        {"--shots", "0", "--out", "d"},
        {"--shots", "2"},
        {"--out"},
        {"--frames", "3", "--sound"},
        {"--out", ""},
        {"--frames", "2", "--shots", "1,9", "--out", "d"},
        {"--console-level", "-1"},
        {"--console-level", "loud"},
        {"--fullscreen"},
        {"Run", "--frame", "3"},
        {"--"},
        // Start-up commands are told before the engine starts, as options are.
        {"--frames", "2", "Rnu"},
        {"run"},
        {"LoadScript", "--frames", "2"},
        {"SetLanguageDatabase"},
        // Read in order: --help after a refused option is never reached, and after an option
        // that takes a value it is that value; a path is never an option.
        {"--bogus", "--help"},
        {"--frames", "abc", "--help"},
        {"--frames", "--help"},
        {"--out", "--help"},
        {"--frames", "2", "--sound", "-h"},
    };
    for (const std::vector<std::string>& args : refused) {
        const ShellRunOptions options = ShellParseOptions(args, "/p");
        EXPECT_NE(options.mError, "") << args[0] << " " << (args.size() > 1 ? args[1] : "");
        EXPECT_FALSE(options.mbHelp) << args[0] << " " << (args.size() > 1 ? args[1] : "");
    }
    EXPECT_EQ(ShellParseOptions({"--out", "--help"}, "/p").mError,
              "--out needs a path, not \"--help\" (write \"./--help\" for a path of that name)");
    EXPECT_EQ(ShellParseOptions({"--frames", "2", "--shots", "1,9", "--out", "d"}, "/p").mError,
              "--shots: frame 9 lies past the last frame (2)");
    EXPECT_EQ(ShellParseOptions({"--fullscreen"}, "/p").mError,
              "Unknown option --fullscreen (--help lists the options)");
    EXPECT_EQ(ShellParseOptions({"Rnu", "--frames", "2"}, "/p").mError,
              "Unknown start-up command \"Rnu\" (the commands are Run, LoadScript <script> or SetLanguageDatabase "
              "<name>)");
    // The command's argument may come after the options.
    EXPECT_EQ(ShellParseOptions({"LoadScript", "--frames", "2", "menu.lua"}, "/p").mError, "");
}

TEST(ShellRunOptions, ShotFilesAreNamedByFrame)
{
    EXPECT_EQ(ShellShotPath("out", 2), "out/frame_0002.png");
    EXPECT_EQ(ShellShotPath("out", 120), "out/frame_0120.png");
}

// Mean and nearest-rank 95th percentile, worked by hand: 1..20 ms has mean 10.5 and its 19th
// smallest value, 19, at the 95th percentile; one frame is its own percentile.
TEST(ShellRunOptions, FrameTimeFigures)
{
    std::vector<double> times;
    for (int i = 20; i >= 1; --i)
        times.push_back(double(i));
    const ShellFrameTimes figures = ShellSummarizeFrameTimes(times);
    EXPECT_DOUBLE_EQ(figures.mMeanMs, 10.5);
    EXPECT_DOUBLE_EQ(figures.mP95Ms, 19.0);
    EXPECT_DOUBLE_EQ(ShellSummarizeFrameTimes({7.0}).mP95Ms, 7.0);
    EXPECT_DOUBLE_EQ(ShellSummarizeFrameTimes({}).mMeanMs, 0.0);
}

}  // namespace
