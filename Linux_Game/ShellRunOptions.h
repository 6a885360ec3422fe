#pragma once
// The game program's own options, taken out of its arguments before the rest becomes the
// engine's command line:
//
//   --frames N      run N frames on a fixed 1/60 s step of the engine's clock, then quit
//   --shots a,b,c   write the back buffer of these frames (counted from 1) as PNG files
//   --out DIR       where shots, the console transcript and the frame times go (made if missing)
//   --sound FILE    play on the sound device's loopback device and write what it renders to this
//                   WAV file (16-bit stereo at 44100 Hz); a run of fixed steps without it renders
//                   the loopback device and discards the output
//   --mark-frames   write "-- frame N" to the console as each frame starts, so that a transcript
//                   tells at which frame each of its lines was written
//
// Shots and the transcript need --out; shots past the last frame are never taken.

#include <set>
#include <string>
#include <vector>

struct ShellRunOptions {
    int mFrames = 0;  // 0: run until the player quits
    std::set<int> mShots;
    std::string mOutDir;
    std::string mSoundFile;
    bool mbMarkFrames = false;
    std::string mCommandLine;  // the remaining arguments, joined by spaces
    std::string mError;        // empty when the arguments were understood

    bool FixedStep() const { return mFrames > 0; }
};

ShellRunOptions ShellParseOptions(const std::vector<std::string>& args);

// The file a shot of `frame` is written to: "<out>/frame_0060.png".
std::string ShellShotPath(const std::string& outDir, int frame);
