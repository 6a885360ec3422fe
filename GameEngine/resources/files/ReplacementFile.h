#pragma once
// ReplacementFile: the one way a file on disk is replaced whole (saves, preferences, the global
// data store, sound files whose header is written back).
//
// The new bytes go into a temporary file beside the target, which Commit syncs and renames over
// it, so the target holds its old bytes until the new ones are complete. The temporary bears the
// target's name, ".<name>.tmp", so what a killed writer left there is taken over by the next
// write. A writer holds its temporary under an exclusive flock from the moment it has it until it
// is renamed or removed.
//
// What lies at that name is opened without blocking and without following links, and taken over
// only when it is a regular file of this process's user with one link that still bears the name,
// that no writer holds and whose mode can be set; anything else (a folder, a FIFO, a link, a file
// of another writer or another user) is left alone and the writer makes a name of its own,
// ".<name>.<pid>_<random>.tmp", whose random part (10 characters from the kernel's random numbers)
// no one who can write the folder can foresee and plant things at. Opening removes those of the
// same target that no writer holds any longer (regular files only), which killed writers left,
// and those of an older build's form ".<name>.<pid>_<n>.tmp". A name too long for these forms is
// cut short and tagged with a hash of the whole name.

#include "core/text/String.h"

#include <cstdio>

class ReplacementFile {
public:
    ReplacementFile();
    ~ReplacementFile();  // discards a temporary never committed
    ReplacementFile(const ReplacementFile&) = delete;
    ReplacementFile& operator=(const ReplacementFile&) = delete;

    // Makes or takes over the empty temporary of `target` (a path of the operating system). It
    // has the target's mode bits when the target exists, else `newMode` (less the umask). False,
    // with GetErrorNumber(), when it cannot be had.
    bool Open(const String& target, int newMode = 0666);
    bool IsOpen() const { return mFd >= 0; }
    // The temporary's descriptor, for writing; it stays this object's.
    int GetDescriptor() const { return mFd; }
    // A buffered stream that writes and seeks in the temporary, on a close-on-exec copy of its
    // descriptor; the caller closes it before Commit. Null, with errno, when it cannot be had.
    FILE* OpenStream();
    // Syncs the temporary, renames it over the target and syncs the folder. False, with
    // GetErrorNumber() and GetFailedStep(), when it could not; the temporary is gone either way.
    bool Commit();
    // Removes the temporary; the target keeps its old bytes.
    void Discard();

    int GetErrorNumber() const { return mErrorNumber; }         // errno of the last failure, else 0
    const char* GetFailedStep() const { return mpFailedStep; }  // "create", "sync" or "rename"

private:
    void Fail(const char* step);
    void Close();

    int mFd;
    String mTargetPath;
    String mTempPath;
    int mErrorNumber;
    const char* mpFailedStep;
};
