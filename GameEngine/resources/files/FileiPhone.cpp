#include "resources/files/FileiPhone.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>

FileiPhone::FileiPhone() : mpFile(nullptr), mbWriteFailed(false), mErrorNumber(0) {}

FileiPhone::~FileiPhone()
{
    // A file dropped without Close keeps the old contents on disk.
    if (mpFile) {
        if (mReplacement.IsOpen())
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

// The target itself is untouched until Close renames the finished temporary over it. A refusal
// leaves errno at the system's reason.
bool FileiPhone::OpenForReplace(const String& path)
{
    // What truncating it in place would have refused.
    struct stat st;
    if (stat(path.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode)) {
            errno = EISDIR;
            return false;
        }
        if (access(path.c_str(), W_OK) != 0)
            return false;
    }
    if (!mReplacement.Open(path)) {
        errno = mReplacement.GetErrorNumber();
        return false;
    }
    // The stream has a descriptor of its own; the lock lasts while either is open. Neither reaches
    // a program spawned meanwhile, which would keep a way to write into the file it becomes.
    const int fd = fcntl(mReplacement.GetDescriptor(), F_DUPFD_CLOEXEC, 0);
    mpFile = fd >= 0 ? fdopen(fd, "w") : nullptr;
    if (!mpFile) {
        if (fd >= 0)
            close(fd);
        mReplacement.Discard();
        return false;
    }
    mbWriteFailed = false;
    mErrorNumber = 0;
    return true;
}

void FileiPhone::Discard()
{
    mReplacement.Discard();
    fclose(mpFile);
}

bool FileiPhone::Close()
{
    if (!mpFile)
        return false;
    bool ok;
    if (mReplacement.IsOpen()) {
        ok = !mbWriteFailed;
        if (ok && fflush(mpFile) != 0) {
            mErrorNumber = errno;
            ok = false;
        }
        if (ok && !mReplacement.Commit()) {
            mErrorNumber = mReplacement.GetErrorNumber();
            ok = false;
        }
        // Past a good flush and sync the contents are on disk, whatever closing says.
        if (ok) {
            fclose(mpFile);
        } else {
            Discard();
            errno = mErrorNumber;
        }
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
    if (n != static_cast<size_t>(count) && !mbWriteFailed) {
        mbWriteFailed = true;
        mErrorNumber = errno;
    }
    return static_cast<int>(n);
}
