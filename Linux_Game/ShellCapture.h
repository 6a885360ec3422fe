#pragma once
// What an unattended run of the game program records: PNG shots of the back buffer, the console
// (everything written to the standard error) copied into a transcript file, the fixed frame step
// on the engine's clock, and the wall time of each frame.

#include <cstdint>
#include <string>
#include <thread>
#include <vector>

// Writes 8-bit RGB rows, top row first, through a temporary file beside `path` (ReplacementFile)
// renamed over it once whole. False (with errno-style text in `error`) on failure.
bool ShellWritePng(const std::string& path, int width, int height, const std::vector<uint8_t>& rgbTopFirst,
                   std::string& error);

// Waits until the current context has drawn everything it was asked to. A software driver drawing
// into a pbuffer does not hold presents back, so without this an unattended run's frame times
// count only the handing over of commands while the drawing falls further and further behind.
void ShellFinishDrawing();

// Reads the current context's back buffer (the default framebuffer, whatever the engine has
// bound), or the colour of the frame buffer object `framebuffer` that stands for it, as RGB rows,
// top row first. False when the size is not positive.
bool ShellReadBackBuffer(int width, int height, std::vector<uint8_t>& rgbTopFirst, unsigned int framebuffer = 0);

// Makes the folder and every missing folder above it (mode 0755). False, with errno set, when one
// cannot be made; a folder already there, or anything else of that name, counts as made.
bool ShellMakeFolder(const std::string& path);

// Readies the file a sound capture is written to, before the run: its folder is made when missing
// and must take a new file (a trial one, made and removed again), and the name is no folder's.
// The file itself, and what lies at the capture's temporary names, are left alone (the capture
// replaces the file at the run's end). False, with the system's reason in `error`, when no capture
// could be written there.
bool ShellPrepareSoundFile(const std::string& path, std::string& error);

// Copies the standard error into a file while still writing it where it went before.
class ShellTranscript {
public:
    ShellTranscript() = default;
    ~ShellTranscript() { Stop(); }
    ShellTranscript(const ShellTranscript&) = delete;
    ShellTranscript& operator=(const ShellTranscript&) = delete;

    // `earlier` is what the standard error showed before the copy began; the file starts with it.
    bool Start(const std::string& path, const std::string& earlier = std::string());
    // Puts the standard error back and writes what is left; safe to call twice.
    void Stop();

private:
    void Pump();

    int mOldStderr = -1;
    int mReadEnd = -1;
    int mFile = -1;
    std::thread mThread;
};

// The engine's clock moved by hand: every Advance is one fixed step of 1/60 s.
namespace ShellFixedClock {
void Install();
void Advance();
void Remove();
}  // namespace ShellFixedClock

// The mean and the 95th percentile (nearest rank) of frame times in milliseconds.
struct ShellFrameTimes {
    double mMeanMs = 0.0;
    double mP95Ms = 0.0;
};
ShellFrameTimes ShellSummarizeFrameTimes(std::vector<double> milliseconds);
