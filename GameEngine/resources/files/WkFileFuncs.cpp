/*
 * Lets the zip reader use files of FileSysBase::pgFileSys through calls shaped like the C stream
 * ones: wk_fopen maps the mode's first character to an open mode, reads and writes pass size times
 * count as one byte count, and wk_fclose lets the file system close the object, or closes and
 * deletes it itself.
 */
#include "resources/files/WkFileFuncs.h"

#include <climits>
#include <cstring>

#include "resources/files/FileSysBase.h"

FileInterface* wk_fopen(const char* name, const char* mode)
{
    if (!mode)
        return nullptr;
    String fileName(name ? name : "");
    // Any mode without 'w', append included, opens by FileName() alone.
    if (!strchr(mode, 'w'))
        fileName = fileName.FileName();
    int openMode;
    switch (mode[0]) {
    case 'a':
        openMode = kFileModeAppend;
        break;
    case 'r':
        openMode = kFileModeRead;
        break;
    case 'w':
        openMode = kFileModeWrite;
        break;
    default:
        return nullptr;
    }
    FileSysBase* fs = FileSysBase::pgFileSys;
    return fs ? fs->OpenFile(fileName, openMode, kFilePlain) : nullptr;
}

namespace {

// size x count in bytes, or -1 when it does not fit an int.
int ByteCount(int size, int count)
{
    if (size <= 0 || count <= 0)
        return 0;
    // Example: size 4 and count 600000000 fail 4 <= 2147483647 / 600000000 = 3, giving -1, so
    // nothing is read or written.
    if (size > INT_MAX / count)
        return -1;
    return size * count;
}

}  // namespace

int wk_fread(void* buffer, int size, int count, FileInterface* file)
{
    int bytes = ByteCount(size, count);
    if (!file || bytes <= 0)
        return 0;
    return file->Read(static_cast<char*>(buffer), bytes);
}

int wk_fwrite(const void* data, int size, int count, FileInterface* file)
{
    int bytes = ByteCount(size, count);
    if (!file || bytes <= 0)
        return 0;
    return file->Write(static_cast<const char*>(data), bytes);
}

int wk_fseek(FileInterface* file, int offset, int origin)
{
    if (file)
        file->Seek(offset, origin);
    return 0;
}

int wk_ftell(FileInterface* file) { return file ? file->Tell() : -1; }

int wk_fclose(FileInterface* file)
{
    if (!file)
        return 0;
    if (FileSysBase* fs = FileSysBase::pgFileSys)
        return fs->CloseFile(file) ? 1 : 0;
    bool ok = file->Close();
    delete file;
    return ok ? 1 : 0;
}
