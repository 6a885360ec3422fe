// Packed archives: the header and table read, every entry listed, opened and read through the
// block reader (the job workers inflate compressed blocks), then read again from its middle.
#include "FuzzSupport.h"

#include "core/text/StringMask.h"
#include "resources/archive/WkArchive.h"

ZQ_FUZZ_TARGET(Archive, const uint8_t* data, size_t size)
{
    zqfuzz::Begin();
    zqfuzz::Put("fuzz.wkarch", data, size);
    WkArchive::spJobManager = zqfuzz::Jobs();
    WkArchive* archive = new WkArchive();
    archive->SetFileType(kFilePlain);
    archive->InitAchive("fuzz.wkarch");
    static char buffer[65536];
    const StringMask all("*");
    int listed = 0;
    for (String name = archive->FindFirst(all); !name.empty() && listed < 256;
         name = archive->FindNext(all), ++listed) {
        FileInterface* file = archive->OpenFile(name, kFileModeRead);
        if (!file)
            continue;
        int total = 0;
        for (int got; total < zqfuzz::kMaxReadBytes && (got = file->Read(buffer, sizeof buffer)) > 0;)
            total += got;
        file->Seek(file->FileSize() / 2, kSeekStart);
        file->Read(buffer, 100);
        archive->CloseFile(file);
    }
    delete archive;
    WkArchive::spJobManager = nullptr;
    zqfuzz::End();
    return 0;
}
