/*
 * Rewrites a sound file's header while keeping its audio. The bytes after the old header are first
 * read into memory. The object is then serialized unscrambled into a new MetaStream, and
 * AppendAudio, registered as the stream's trailer writer, appends those bytes during Close and
 * records where the header ended. WriteBackSoundHeader runs these steps in a fixed order: find the
 * directory, read the tail, note the access mode, open and serialize, close, reapply the mode,
 * then report the new audio offset. Every failure goes through Fail, which logs one console line.
 */
#include "audio/HeaderWriteback.h"

#include "core/debug/ConsoleBase.h"
#include "meta/description/MetaClassDescription.h"
#include "meta/ops/MetaOperationDefaults.h"
#include "meta/stream/MetaStream.h"
#include "resources/files/FileSys_Directory.h"

#include <vector>

namespace {

// Returns false so that callers can log and return in one statement.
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
    // A negative offset or one past the end fails. An offset equal to the size is valid and gives
    // an empty tail, e.g. size 1000 and offset 1000 give 0 bytes, so a header-only file is written
    // back with no audio.
    bool ok = offset >= 0 && offset <= size;
    if (ok) {
        tail.resize(size_t(size - offset));
        in->Seek(offset, kSeekStart);
        // A short read counts as failure; an empty tail skips Read altogether.
        ok = tail.empty() || in->Read(tail.data(), int(tail.size())) == int(tail.size());
    }
    // Reached on every path once the file is open, whether the read succeeded or not.
    dir.CloseFile(in);
    return ok;
}

// The audio, appended by the stream's Close after the header, into the same new file.
struct AudioTail {
    const std::vector<char>* mpBytes;
    int mHeaderEnd;
};

bool AppendAudio(FileInterface* file, int streamLength, void* context)
{
    AudioTail* tail = static_cast<AudioTail*>(context);
    // The stream's length when the trailer is written is the length of the new header, e.g. a
    // header that serializes to 120 bytes sets 120, which becomes the caller's new dataOffset.
    tail->mHeaderEnd = streamLength;
    const std::vector<char>& bytes = *tail->mpBytes;
    return bytes.empty() || file->Write(bytes.data(), int(bytes.size())) == int(bytes.size());
}

}  // namespace

bool WriteBackSoundHeader(void* object, const MetaClassDescription* desc, const String& fileName, int& dataOffset,
                          const String& modeOf)
{
    FileSysBase* fs = FileSysBase::pgFileSys;
    const String name = fileName.FileName();
    // Resources are looked up by bare file name, so any path in fileName is dropped; a missing
    // file system or an empty name counts as no such file.
    Ptr<FileSys_Directory> dir = fs && !name.empty() ? fs->FindResourceDirectory(name) : Ptr<FileSys_Directory>();
    if (!object || !desc || !dir)
        return Fail(name, "no such file");
    std::vector<char> tail;
    if (!ReadTail(*dir, name, dataOffset, tail))
        return Fail(name, "its audio could not be read");
    // Read before the old file is replaced; with no modeOf the file keeps its own current mode.
    const int mode = fs->GetAccessMode(modeOf.empty() ? name : modeOf.FileName());

    // The header, unscrambled, and the audio after it: one write of the file, which replaces the
    // old one only once it is complete.
    MetaStream stream;
    if (!stream.Open(dir->GetDirectoryName() + name, eMetaStream_Write, 0))
        return Fail(name, "the new file could not be made");
    stream.mbScrambled = false;
    // -1 until AppendAudio runs, which only happens if Close reaches the trailer.
    AudioTail audio{&tail, -1};
    stream.SetTrailerWriter(&AppendAudio, &audio);
    const bool serialized = PerformMetaOperation(object, desc, nullptr, eMetaOpSerialize, Meta::MetaOperation_Serialize,
                                                 &stream) != eMetaOp_Fail;
    if (!serialized) {
        stream.mErrorFlags |= MetaStream::kErrorBad;  // so that Close writes nothing
        stream.Close();
        return Fail(name, "the header could not be written");
    }
    if (!stream.Close())
        return Fail(name, "the new file could not be written");
    // A mode of 0 leaves the new file's mode as the file system made it.
    if (mode != 0)
        dir->Chmod(name, mode);
    // Changed only on success, so after a failure the caller's offset still matches the old file.
    dataOffset = audio.mHeaderEnd;
    return true;
}
