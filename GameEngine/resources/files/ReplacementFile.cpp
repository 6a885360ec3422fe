#include "resources/files/ReplacementFile.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace {

// The random part of a name of one's own: another user who can write the folder must not foresee
// it (the pid is no secret), so as not to block the write with things planted at those names.
const size_t kRandomChars = 10;  // 50 bits, base 32
const char kBase32[] = "0123456789abcdefghijklmnopqrstuv";
// Room a fallback's tag takes: "." pid "_" random part ".tmp", the pid up to 10 digits.
const size_t kTagRoom = 1 + 10 + 1 + kRandomChars + 4;
// Room the hash takes in a shortened name: "~" and 8 hex digits.
const size_t kHashRoom = 9;

// The temporaries' names before their tag: "." and the target's name; a name too long for that
// is cut short and tagged with a hash of the whole, so long names sharing a beginning differ.
String TempStem(const String& fileName)
{
    if (1 + fileName.size() + kTagRoom <= NAME_MAX)
        return String(".") + fileName;
    uint32_t hash = 2166136261u;  // FNV-1a
    for (char c : fileName) {
        hash ^= uint8_t(c);
        hash *= 16777619u;
    }
    char tag[16];
    snprintf(tag, sizeof(tag), "~%08x", unsigned(hash));
    return String(".") + String(fileName.substr(0, NAME_MAX - 1 - kHashRoom - kTagRoom)) + tag;
}

bool IsLoneRegularFile(const struct stat& st) { return S_ISREG(st.st_mode) && st.st_nlink == 1; }

// Whether the shared temporary may be taken over as it is: another user's, in a folder others
// may write, would give the target that user and mode, or refuse this writer's rename.
bool IsOurLoneRegularFile(const struct stat& st) { return IsLoneRegularFile(st) && st.st_uid == geteuid(); }

// The process's umask, as the kernel reports it (umask() would set it, for every thread, while
// reading it); false when the report cannot be read.
bool ReadUmask(mode_t& mask)
{
    FILE* status = fopen("/proc/self/status", "re");
    if (!status)
        return false;
    char line[256];
    bool found = false;
    unsigned value = 0;
    while (!found && fgets(line, sizeof(line), status))
        found = sscanf(line, "Umask: %o", &value) == 1;
    fclose(status);
    mask = mode_t(value);
    return found;
}

// Whether the open file is a regular file of one link that still bears the name: a writer that
// held it before may have renamed or removed it since it was opened here.
bool HoldsTheNamedFile(int fd, const String& path)
{
    struct stat held, named;
    return fstat(fd, &held) == 0 && IsLoneRegularFile(held) && lstat(path.c_str(), &named) == 0 &&
           held.st_dev == named.st_dev && held.st_ino == named.st_ino;
}

// The shared temporary, taken over empty, locked and given `mode`: its descriptor; -1 when what
// lies there is no lone regular file of this process's user, another writer holds it, or its mode
// cannot be set. Nothing is opened for blocking or followed, and nothing is written before all
// of that is known.
int TakeOverShared(const String& path, int newMode, mode_t mode)
{
    struct stat st;
    if (lstat(path.c_str(), &st) == 0 && !IsOurLoneRegularFile(st))
        return -1;
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, newMode);
    if (fd < 0)
        return -1;
    if (flock(fd, LOCK_EX | LOCK_NB) != 0 || !HoldsTheNamedFile(fd, path) || fstat(fd, &st) != 0 ||
        !IsOurLoneRegularFile(st) || fchmod(fd, mode) != 0 || fcntl(fd, F_SETFL, 0) != 0 || ftruncate(fd, 0) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

// A new temporary of this writer's own, locked: its descriptor, or -1 with errno (EEXIST: try
// another name). Another writer clearing leftovers may take the file between its making and its
// lock; then the lock fails or the name is gone, and another name is tried.
int MakeOwn(const String& path, int newMode)
{
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, newMode);
    if (fd < 0)
        return -1;
    if (flock(fd, LOCK_EX | LOCK_NB) != 0 || !HoldsTheNamedFile(fd, path)) {
        close(fd);
        errno = EEXIST;
        return -1;
    }
    return fd;
}

// A name's random part: kRandomChars characters of kBase32. Without the kernel's random numbers
// (none yet early in boot), the clock and a counter still give each try a name of its own.
String RandomPart()
{
    static std::atomic<uint64_t> sTries{0};
    uint64_t bits = 0;
    if (getrandom(&bits, sizeof(bits), GRND_NONBLOCK) != ssize_t(sizeof(bits))) {
        timespec now = {};
        clock_gettime(CLOCK_MONOTONIC, &now);
        bits = (uint64_t(now.tv_sec) * 1000000000u + uint64_t(now.tv_nsec)) ^ (++sTries * 0x9E3779B97F4A7C15u);
    }
    String part;
    for (size_t i = 0; i < kRandomChars; ++i, bits >>= 5)
        part += kBase32[bits & 31];
    return part;
}

// Whether text[from, to) is not empty and made only of the characters of `set`.
bool IsMadeOf(const String& text, size_t from, size_t to, const char* set)
{
    if (from >= to)
        return false;
    for (size_t i = from; i < to; ++i)
        if (text[i] == '\0' || !std::strchr(set, text[i]))
            return false;
    return true;
}

// Whether `name` is `stem` "." digits "_" random part ".tmp", or an older build's
// `stem` "." digits "_" digits ".tmp", whose leftovers may lie about still.
bool IsOwnTempName(const String& name, const String& stem)
{
    const size_t start = stem.size() + 1;
    if (name.size() < start + 3 + 4 || name.compare(0, stem.size(), stem) != 0 || name[stem.size()] != '.' ||
        name.compare(name.size() - 4, 4, ".tmp") != 0)
        return false;
    const size_t end = name.size() - 4;
    const size_t underscore = name.find('_', start);
    if (underscore >= end || !IsMadeOf(name, start, underscore, "0123456789"))
        return false;
    return IsMadeOf(name, underscore + 1, end, "0123456789") ||
           (end - underscore - 1 == kRandomChars && IsMadeOf(name, underscore + 1, end, kBase32));
}

// Removes the writers' own temporaries of the target that no writer holds: a killed writer's.
// Regular files of one link only, under their lock, so a live writer's stays.
void RemoveLeftovers(const String& folder, const String& stem)
{
    DIR* dir = opendir(folder.empty() ? "." : folder.c_str());
    if (!dir)
        return;
    while (const dirent* entry = readdir(dir)) {
        const String name(entry->d_name);
        if (!IsOwnTempName(name, stem))
            continue;
        const String path = folder + name;
        struct stat st;
        if (lstat(path.c_str(), &st) != 0 || !IsLoneRegularFile(st))
            continue;
        const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            continue;
        if (flock(fd, LOCK_EX | LOCK_NB) == 0 && HoldsTheNamedFile(fd, path))
            unlink(path.c_str());
        close(fd);
    }
    closedir(dir);
}

String FolderOf(const String& path)
{
    const size_t slash = path.rfind('/');
    return slash == String::npos ? String() : String(path.substr(0, slash + 1));
}

}  // namespace

ReplacementFile::ReplacementFile() : mFd(-1), mErrorNumber(0), mpFailedStep(nullptr) {}

ReplacementFile::~ReplacementFile() { Discard(); }

bool ReplacementFile::Open(const String& target, int newMode)
{
    Discard();
    mErrorNumber = 0;
    mpFailedStep = nullptr;
    const String folder = FolderOf(target);
    const String stem = TempStem(String(target.substr(folder.size())));
    RemoveLeftovers(folder, stem);

    // The target's mode, else the one a file made now would get. Without a umask to go by, the
    // shared temporary (which may have any mode) is left for a new one of this writer's own.
    struct stat st;
    mode_t mask = 0;
    const bool targetExists = stat(target.c_str(), &st) == 0;
    const bool modeKnown = targetExists || ReadUmask(mask);
    const mode_t mode = targetExists ? st.st_mode & 07777 : mode_t(newMode) & 07777 & ~mask;

    String temp = folder + stem + ".tmp";
    int fd = modeKnown ? TakeOverShared(temp, newMode, mode) : -1;
    const bool takenOver = fd >= 0;
    for (int attempt = 0; fd < 0 && attempt < 100; ++attempt) {
        char pid[16];
        snprintf(pid, sizeof(pid), ".%d_", int(getpid()));
        temp = folder + stem + pid + RandomPart() + ".tmp";
        fd = MakeOwn(temp, newMode);
        if (fd < 0 && errno != EEXIST) {
            Fail("create");
            return false;
        }
    }
    if (fd < 0) {
        errno = EEXIST;
        Fail("create");
        return false;
    }
    // A file of this writer's own was made with the new mode less the umask.
    if (!takenOver && targetExists)
        fchmod(fd, mode);
    mFd = fd;
    mTargetPath = target;
    mTempPath = temp;
    return true;
}

FILE* ReplacementFile::OpenStream()
{
    if (mFd < 0) {
        errno = EBADF;
        return nullptr;
    }
    const int copy = fcntl(mFd, F_DUPFD_CLOEXEC, 0);
    FILE* stream = copy >= 0 ? fdopen(copy, "wb") : nullptr;
    if (!stream && copy >= 0) {
        const int error = errno;
        close(copy);
        errno = error;
    }
    return stream;
}

// The temporary is renamed or removed while its lock is held, before it is closed: once the lock
// goes, another writer may take over whatever then bears the name.
bool ReplacementFile::Commit()
{
    if (mFd < 0) {
        errno = EBADF;
        Fail("sync");
        return false;
    }
    if (fsync(mFd) != 0) {
        Fail("sync");
        Discard();
        return false;
    }
    if (rename(mTempPath.c_str(), mTargetPath.c_str()) != 0) {
        Fail("rename");
        Discard();
        return false;
    }
    const String folder = FolderOf(mTargetPath);
    Close();
    // The rename itself reaches the disk with the folder.
    const int folderFd = open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folderFd >= 0) {
        fsync(folderFd);
        close(folderFd);
    }
    return true;
}

void ReplacementFile::Discard()
{
    if (mFd < 0)
        return;
    const int error = errno;
    unlink(mTempPath.c_str());
    Close();
    errno = error;
}

void ReplacementFile::Fail(const char* step)
{
    mErrorNumber = errno;
    mpFailedStep = step;
}

void ReplacementFile::Close()
{
    close(mFd);
    mFd = -1;
    mTargetPath.clear();
    mTempPath.clear();
}
