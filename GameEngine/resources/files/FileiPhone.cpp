#include "resources/files/FileiPhone.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>

FileiPhone::FileiPhone() : mpFile(nullptr), mbWriteFailed(false) {}

FileiPhone::~FileiPhone()
{
    // A file dropped without Close keeps the old contents on disk.
    if (mpFile) {
        if (!mTempPath.empty())
            Discard();
        else
            fclose(mpFile);
        mpFile = nullptr;
    }
}

bool FileiPhone::Open(const String& name, int mode, FileFlags type)
{
    SetFileType(type);
    if (mpFile)
        return false;
    switch (mode) {
    case kFileModeRead:
        mFlags |= kFileRead;
        mpFile = fopen(name.c_str(), "r");
        break;
    case kFileModeWrite:
        mFlags |= kFileWrite;
        return OpenForReplace(name);
    case kFileModeAppend:
        mFlags |= kFileWrite;
        mpFile = fopen(name.c_str(), "a");
        break;
    default:
        return false;
    }
    return mpFile != nullptr;
}

// Opens the temporary file in the target's folder; the target itself is untouched until Close
// renames the finished file over it. The temporary is named after the target (".<name>.tmp"), so
// what a killed write left behind is taken over and replaced by the next write of that file. A
// writer holds its temporary under an exclusive lock; while another writer holds it, or when the
// name would be too long, a name of this process's own is used instead.
bool FileiPhone::OpenForReplace(const String& path)
{
    static std::atomic<unsigned> sCounter{0};

    struct stat st;
    bool exists = stat(path.c_str(), &st) == 0;
    if (exists && (S_ISDIR(st.st_mode) || access(path.c_str(), W_OK) != 0))
        return false;  // what truncating it in place would have refused

    size_t slash = path.rfind('/');
    String folder = slash == String::npos ? String() : String(path.substr(0, slash + 1));
    const String fileName = slash == String::npos ? path : String(path.substr(slash + 1));
    const bool named = fileName.size() + 5 <= NAME_MAX;
    for (int attempt = 0; attempt < 100; ++attempt) {
        String temp;
        int fd = -1;
        if (named && attempt == 0) {
            temp = folder + "." + fileName + ".tmp";
            fd = TakeOverTemporary(temp);
        }
        if (fd < 0) {
            // A short name, so a long file name still leaves room for it.
            char name[48];
            snprintf(name, sizeof(name), ".write%d_%u.tmp", static_cast<int>(getpid()), sCounter++);
            temp = folder + name;
            fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
            if (fd < 0) {
                if (errno == EEXIST)
                    continue;
                return false;
            }
        }
        if (exists)
            fchmod(fd, st.st_mode & 07777);
        mpFile = fdopen(fd, "w");
        if (!mpFile) {
            unlink(temp.c_str());
            close(fd);
            return false;
        }
        mTargetPath = path;
        mTempPath = temp;
        mbWriteFailed = false;
        return true;
    }
    return false;
}

// The temporary of that name, made or taken over empty and locked for this writer: its
// descriptor; -1 when another writer holds it or it cannot be had.
int FileiPhone::TakeOverTemporary(const String& temp)
{
    int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0666);
    if (fd < 0)
        return -1;
    // The lock must be on the file that still bears the name: a writer that held it before may
    // have renamed it over its target or removed it since it was opened here.
    struct stat held, named;
    if (flock(fd, LOCK_EX | LOCK_NB) != 0 || fstat(fd, &held) != 0 || !S_ISREG(held.st_mode) ||
        stat(temp.c_str(), &named) != 0 || held.st_dev != named.st_dev || held.st_ino != named.st_ino ||
        ftruncate(fd, 0) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

// The temporary is renamed or removed while its lock is held, before the file is closed: once
// the lock goes, another writer may take over whatever still bears the name.
void FileiPhone::Discard()
{
    unlink(mTempPath.c_str());
    fclose(mpFile);
    mTempPath.clear();
    mTargetPath.clear();
}

bool FileiPhone::Close()
{
    if (!mpFile)
        return false;
    bool ok;
    if (!mTempPath.empty()) {
        ok = !mbWriteFailed && fflush(mpFile) == 0 && fsync(fileno(mpFile)) == 0;
        if (ok)
            ok = rename(mTempPath.c_str(), mTargetPath.c_str()) == 0;
        if (!ok)
            unlink(mTempPath.c_str());
        // Past a good flush and sync the contents are on disk, whatever closing says.
        fclose(mpFile);
        mTempPath.clear();
        mTargetPath.clear();
    } else {
        ok = fclose(mpFile) == 0;
    }
    mpFile = nullptr;
    return ok;
}

int FileiPhone::Seek(int offset, int origin)
{
    if (!mpFile)
        return 0;
    fseek(mpFile, offset, origin);
    return Tell();
}

int FileiPhone::Tell()
{
    if (!mpFile)
        return 0;
    long pos = ftell(mpFile);
    return pos > INT_MAX ? INT_MAX : static_cast<int>(pos);
}

int FileiPhone::FileSize()
{
    if (!mpFile)
        return 0;
    if (IsWrite())
        fflush(mpFile);
    struct stat st;
    if (fstat(fileno(mpFile), &st) != 0)
        return 0;
    return st.st_size > INT_MAX ? INT_MAX : static_cast<int>(st.st_size);
}

int FileiPhone::Read(char* buffer, int count)
{
    if (!mpFile || count <= 0)
        return 0;
    return static_cast<int>(fread(buffer, 1, static_cast<size_t>(count), mpFile));
}

int FileiPhone::Write(const char* data, int count)
{
    if (!mpFile || count <= 0)
        return 0;
    size_t n = fwrite(data, 1, static_cast<size_t>(count), mpFile);
    if (n != static_cast<size_t>(count))
        mbWriteFailed = true;
    return static_cast<int>(n);
}
