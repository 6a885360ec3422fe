#pragma once
// FileiPhone: a file on the machine's disk, through the platform's buffered streams.
// A file opened for writing (mode 1) is written to a temporary file beside it and
// renamed over the real one by a successful Close, so a failed write never loses
// the old contents. The temporary bears the target's name (".<name>.tmp"), so one
// left by a killed process goes with the next write of that file.

#include <cstdio>

#include "resources/files/FileInterface.h"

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
    static int TakeOverTemporary(const String& temp);
    void Discard();

    FILE* mpFile;
    String mTargetPath;  // while writing through a temporary file: the real file
    String mTempPath;
    bool mbWriteFailed;
};
