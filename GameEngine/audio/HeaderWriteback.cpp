#include "audio/HeaderWriteback.h"

#include "core/debug/ConsoleBase.h"
#include "meta/description/MetaClassDescription.h"
#include "meta/ops/MetaOperationDefaults.h"
#include "meta/stream/MetaStream.h"
#include "resources/files/FileSys_Directory.h"

#include <vector>

namespace {

bool Fail(const String& fileName, const char* why)
{
    ConsoleBase::Log(0) << "Unable to write back the header of \"" << fileName << "\": " << why << "\n";
    return false;
}

// The bytes of `fileName` from `offset` to its end.
bool ReadTail(FileSys_Directory& dir, const String& fileName, int offset, std::vector<char>& tail)
{
    FileInterface* in = dir.OpenFile(fileName, kFileModeRead);
    if (!in)
        return false;
    const int size = in->FileSize();
    bool ok = offset >= 0 && offset <= size;
    if (ok) {
        tail.resize(size_t(size - offset));
        in->Seek(offset, kSeekStart);
        ok = tail.empty() || in->Read(tail.data(), int(tail.size())) == int(tail.size());
    }
    dir.CloseFile(in);
    return ok;
}

}  // namespace

bool WriteBackSoundHeader(void* object, const MetaClassDescription* desc, const String& fileName, int& dataOffset,
                          const String& modeOf)
{
    FileSysBase* fs = FileSysBase::pgFileSys;
    const String name = fileName.FileName();
    Ptr<FileSys_Directory> dir = fs && !name.empty() ? fs->FindResourceDirectory(name) : Ptr<FileSys_Directory>();
    if (!object || !desc || !dir)
        return Fail(name, "no such file");
    std::vector<char> tail;
    if (!ReadTail(*dir, name, dataOffset, tail))
        return Fail(name, "its audio could not be read");
    const int mode = fs->GetAccessMode(modeOf.empty() ? name : modeOf.FileName());

    // The header, unscrambled (the audio follows it), into the temporary file.
    const String temp = "." + name + ".writeback";
    MetaStream stream;
    if (!stream.Open(dir->GetDirectoryName() + temp, eMetaStream_Write, 0))
        return Fail(name, "the temporary file could not be made");
    stream.mbScrambled = false;
    const bool serialized = PerformMetaOperation(object, desc, nullptr, eMetaOpSerialize, Meta::MetaOperation_Serialize,
                                                 &stream) != eMetaOp_Fail;
    if (!stream.Close() || !serialized) {
        dir->DeleteFile(temp);
        return Fail(name, "the header could not be written");
    }
    FileInterface* out = dir->OpenFile(temp, kFileModeAppend);
    int headerEnd = -1;
    bool appended = false;
    if (out) {
        headerEnd = out->Seek(0, kSeekEnd);
        appended = tail.empty() || out->Write(tail.data(), int(tail.size())) == int(tail.size());
        appended = dir->CloseFile(out) && appended;
    }
    // The copy replaces the old file in one step (a file beside it, renamed over it).
    if (!appended || headerEnd <= 0 || !dir->FileCopy(temp, name)) {
        dir->DeleteFile(temp);
        return Fail(name, "the new file could not be written");
    }
    dir->DeleteFile(temp);
    if (mode != 0)
        dir->Chmod(name, mode);
    dataOffset = headerEnd;
    return true;
}
