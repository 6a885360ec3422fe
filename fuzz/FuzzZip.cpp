// Zip files opened as directories of the file system, with the archives and zips inside them:
// every entry of every directory opened is read to its end and closed.
#include "FuzzSupport.h"

#include "core/text/StringMask.h"
#include "resources/archive/WkArchive.h"
#include "resources/files/FileSysBase.h"

namespace {

void ReadEverything(FileSys_Directory* dir, int depth)
{
    static char buffer[65536];
    const StringMask all("*");
    int listed = 0;
    for (String name = dir->FindFirst(all); !name.empty() && listed < 256; name = dir->FindNext(all), ++listed) {
        FileInterface* file = dir->OpenFile(name, kFileModeRead);
        if (!file)
            continue;
        int total = 0;
        for (int got; total < zqfuzz::kMaxReadBytes && (got = file->Read(buffer, sizeof buffer)) > 0;)
            total += got;
        FileSysBase::pgFileSys->CloseFile(file);
    }
    if (depth < 8) {
        for (FileSys_Directory* sub : dir->GetSubDirectoryList())
            ReadEverything(sub, depth + 1);
    }
}

}  // namespace

ZQ_FUZZ_TARGET(Zip, const uint8_t* data, size_t size)
{
    zqfuzz::Begin();
    zqfuzz::Put("fuzz.zip", data, size);
    WkArchive::spJobManager = zqfuzz::Jobs();
    zqfuzz::Data()->OpenArchives();
    for (FileSys_Directory* sub : zqfuzz::Data()->GetSubDirectoryList())
        ReadEverything(sub, 0);
    zqfuzz::End();
    WkArchive::spJobManager = nullptr;
    return 0;
}
