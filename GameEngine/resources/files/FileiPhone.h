#pragma once
// FileiPhone: a file on the machine's disk, through the platform's buffered streams.
// A file opened for writing (mode 1) is written to a temporary file beside it
// (ReplacementFile) and renamed over the real one by a successful Close, so a
// failed write never loses the old contents; an Open or a Close that the system
// refuses leaves errno at its reason.

#include <cstdio>

#include "resources/files/FileInterface.h"
#include "resources/files/ReplacementFile.h"

class FileiPhone : public FileInterface {
public:
    FileiPhone();
    ~FileiPhone() override;

    // name is a full path of the operating system.
    bool Open(const String& name, int mode, FileFlags type) override;
    bool Close() override;
    int Seek(int offset, int origin) override;
    int Tell() override;
    int FileSize() override;
    int Read(char* buffer, int count) override;
    int Write(const char* data, int count) override;
    bool DoRetry() const override { return true; }

private:
    bool OpenForReplace(const String& path);
    void Discard();

    FILE* mpFile;
    ReplacementFile mReplacement;  // open while writing through a temporary file
    bool mbWriteFailed;
    int mErrorNumber;  // errno of the first failed write
};
