#pragma once
// The game program's own options, taken out of its arguments before the rest becomes the
// engine's command line (ShellUsage() prints them for --help):
//
//   --frames N           run N frames on a fixed 1/60 s step of the engine's clock, then quit
//   --shots a,b,c        write the back buffer of these frames (counted from 1) as PNG files; with
//                        --frames, none may lie past the last frame
//   --out DIR            where shots and the console transcript go (made if missing)
//   --sound FILE         play on the sound device's loopback device and write what it renders to
//                        this WAV file (16-bit stereo at 44100 Hz; its folder is made if missing);
//                        a run of fixed steps without it renders the loopback device and discards
//                        the output
//   --mark-frames        write "-- frame N" to the console as each frame starts, so that a
//                        transcript tells at which frame each of its lines was written
//   --console-level N    print console lines up to level N (0, the default: what a player needs;
//                        1 adds the engine's notes, higher levels more)
//   --help               print the options and exit
//
// Paths are taken from the folder the program was started in (the engine changes folder as it
// starts); a path that starts with "-" is refused. The arguments are read in order: the first
// refused one ends the reading (a --help after it is not seen), and an option's value is taken
// whatever it is. Any other argument that starts with "--" is refused; the rest (the start-up command
// and its arguments) becomes the engine's command line, refused when its first word names no
// start-up command or the command lacks its argument (GameEngineCommand::Check).

#include <set>
#include <string>
#include <vector>

struct ShellRunOptions {
    int mFrames = 0;  // 0: run until the player quits
    std::set<int> mShots;
    std::string mOutDir;     // absolute, or empty
    std::string mSoundFile;  // absolute, or empty
    bool mbMarkFrames = false;
    int mConsoleLevel = 0;
    bool mbHelp = false;
    std::string mCommandLine;  // the remaining arguments, joined by spaces
    std::string mError;        // empty when the arguments were understood

    bool FixedStep() const { return mFrames > 0; }
};

// `startFolder` is the folder relative paths are taken from (the working folder at start).
ShellRunOptions ShellParseOptions(const std::vector<std::string>& args, const std::string& startFolder);

// The text --help prints.
const char* ShellUsage();

// The path as an absolute one: relative paths are taken from `folder`.
std::string ShellAbsolutePath(const std::string& path, const std::string& folder);

// The file a shot of `frame` is written to: "<out>/frame_0060.png".
std::string ShellShotPath(const std::string& outDir, int frame);
