#include "Platforms/Linux/SoundDecoder.h"

#include <libopenmpt/libopenmpt.h>
#include <sndfile.h>
#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

sf_count_t VioLength(void* user) { return static_cast<SoundDecoder*>(user)->FileLength(); }

sf_count_t VioSeek(sf_count_t offset, int whence, void* user)
{
    return static_cast<SoundDecoder*>(user)->FileSeek(offset, whence);
}

sf_count_t VioRead(void* out, sf_count_t bytes, void* user)
{
    return static_cast<SoundDecoder*>(user)->FileRead(out, bytes);
}

sf_count_t VioWrite(const void*, sf_count_t, void*) { return 0; }

sf_count_t VioTell(void* user) { return static_cast<SoundDecoder*>(user)->FileTell(); }

size_t OvRead(void* out, size_t size, size_t count, void* user)
{
    if (size == 0)
        return 0;
    return size_t(static_cast<SoundDecoder*>(user)->FileRead(out, int64_t(size * count))) / size;
}

int OvSeek(void* user, ogg_int64_t offset, int whence)
{
    return static_cast<SoundDecoder*>(user)->FileSeek(offset, whence) < 0 ? -1 : 0;
}

long OvTell(void* user) { return long(static_cast<SoundDecoder*>(user)->FileTell()); }

size_t MptRead(void* user, void* out, size_t bytes)
{
    return size_t(static_cast<SoundDecoder*>(user)->FileRead(out, int64_t(bytes)));
}

int MptSeek(void* user, int64_t offset, int whence)
{
    return static_cast<SoundDecoder*>(user)->FileSeek(offset, whence) < 0 ? -1 : 0;
}

int64_t MptTell(void* user) { return static_cast<SoundDecoder*>(user)->FileTell(); }

bool EndsWithMod(const char* name)
{
    const size_t length = name ? std::strlen(name) : 0;
    return length >= 4 && std::strcmp(name + length - 4, ".mod") == 0;
}

}  // namespace

SoundDecoder::~SoundDecoder()
{
    if (mpSnd)
        sf_close(mpSnd);
    if (mpVorbis) {
        ov_clear(mpVorbis);
        delete mpVorbis;
    }
    if (mpModule)
        openmpt_module_destroy(mpModule);
    CloseFile();
}

void SoundDecoder::CloseFile()
{
    if (mbOpen && mFiles.mpClose)
        mFiles.mpClose(mpHandle, mpUserData);
    mbOpen = false;
    mpHandle = nullptr;
}

int SoundDecoder::Open(const char* name, const SoundFileCallbacks& files, unsigned offset, bool rawPCM16, int channels,
                       int rate)
{
    mFiles = files;
    if (!files.mpOpen || !files.mpRead || !files.mpSeek)
        return kSoundErrNotReady;
    unsigned size = 0;
    int result = files.mpOpen(name ? name : "", &size, &mpHandle, &mpUserData);
    if (result != kSoundOK)
        return result == kSoundErrFileNotFound ? result : kSoundErrFileNotFound;
    mbOpen = true;
    mFileSize = size;
    mOffset = std::min(offset, size);
    mFilePos = 0;
    if (mFiles.mpSeek(mpHandle, mOffset, mpUserData) != kSoundOK)
        return kSoundErrFormat;
    if (rawPCM16) {
        if (channels < 1 || channels > 2 || rate < 1)
            return kSoundErrFormat;
        mbRaw = true;
        mChannels = channels;
        mRate = rate;
        mFrames = FileLength() / (2 * channels);
    } else if (IsOggVorbis()) {
        mpVorbis = new OggVorbis_File();
        ov_callbacks callbacks = {OvRead, OvSeek, nullptr, OvTell};
        if (ov_open_callbacks(this, mpVorbis, nullptr, 0, callbacks) != 0) {
            // A failed open leaves nothing to clear.
            delete mpVorbis;
            mpVorbis = nullptr;
            return kSoundErrFormat;
        }
        vorbis_info* info = ov_info(mpVorbis, -1);
        ogg_int64_t total = ov_pcm_total(mpVorbis, -1);
        if (!info || total < 0 || total > (int64_t(1) << 31))
            return kSoundErrFormat;
        mChannels = info->channels;
        mRate = int(info->rate);
        mFrames = total;
    } else if (EndsWithMod(name)) {
        if (OpenModule() != kSoundOK)
            return kSoundErrFormat;
    } else {
        SF_VIRTUAL_IO io = {VioLength, VioSeek, VioRead, VioWrite, VioTell};
        SF_INFO info = {};
        mpSnd = sf_open_virtual(&io, SFM_READ, &info, this);
        if (!mpSnd)
            return kSoundErrFormat;
        mChannels = info.channels;
        mRate = info.samplerate;
        mFrames = info.frames;
        // libsndfile answers a huge count for streams it cannot measure.
        if (mFrames < 0 || mFrames > (int64_t(1) << 31))
            return kSoundErrFormat;
    }
    if (mChannels < 1 || mChannels > 2 || mRate < 1 || mFrames <= 0)
        return kSoundErrFormat;
    return kSoundOK;
}

// The module is read whole through the callbacks; what it plays once is rendered on demand.
int SoundDecoder::OpenModule()
{
    openmpt_stream_callbacks callbacks = {MptRead, MptSeek, MptTell};
    int error = 0;
    mpModule = openmpt_module_create2(callbacks, this, openmpt_log_func_silent, nullptr, openmpt_error_func_ignore,
                                      nullptr, &error, nullptr, nullptr);
    if (!mpModule)
        return kSoundErrFormat;
    openmpt_module_set_repeat_count(mpModule, 0);
    const double seconds = openmpt_module_get_duration_seconds(mpModule);
    if (!(seconds > 0.0) || seconds > double(int64_t(1) << 31) / kModuleRate)
        return kSoundErrFormat;
    mChannels = 2;
    mRate = kModuleRate;
    mFrames = int64_t(std::floor(seconds * kModuleRate));
    return kSoundOK;
}

bool SoundDecoder::IsOggVorbis()
{
    char magic[4] = {};
    bool ogg = FileRead(magic, 4) == 4 && magic[0] == 'O' && magic[1] == 'g' && magic[2] == 'g' && magic[3] == 'S';
    FileSeek(0, SEEK_SET);
    return ogg;
}

int64_t SoundDecoder::FileSeek(int64_t position, int whence)
{
    int64_t target = position;
    if (whence == SEEK_CUR)
        target += mFilePos;
    else if (whence == SEEK_END)
        target += FileLength();
    if (target < 0 || target > FileLength())
        return -1;
    if (mFiles.mpSeek(mpHandle, unsigned(target + mOffset), mpUserData) != kSoundOK)
        return -1;
    mFilePos = target;
    return mFilePos;
}

int64_t SoundDecoder::FileRead(void* out, int64_t bytes)
{
    bytes = std::min(bytes, FileLength() - mFilePos);
    if (bytes <= 0)
        return 0;
    unsigned got = 0;
    mFiles.mpRead(mpHandle, out, unsigned(bytes), &got, mpUserData);
    got = std::min<unsigned>(got, unsigned(bytes));
    mFilePos += got;
    return got;
}

int64_t SoundDecoder::Read(int16_t* out, int64_t frames)
{
    frames = std::min(frames, mFrames - mFrame);
    if (frames <= 0)
        return 0;
    int64_t got = 0;
    if (mbRaw) {
        int64_t bytes = FileRead(out, frames * 2 * mChannels);
        got = bytes / (2 * mChannels);
        // Little-endian files on a little-endian machine: the bytes are the samples.
    } else if (mpVorbis) {
        char* at = reinterpret_cast<char*>(out);
        int64_t want = frames * 2 * mChannels;
        int64_t bytes = 0;
        while (bytes < want) {
            int section = 0;
            long n = ov_read(mpVorbis, at + bytes, int(std::min<int64_t>(want - bytes, 1 << 16)), 0, 2, 1, &section);
            if (n == OV_HOLE)
                continue;  // a gap in the data: decoding goes on after it
            if (n <= 0)
                break;
            bytes += n;
        }
        got = bytes / (2 * mChannels);
    } else if (mpModule) {
        got = int64_t(openmpt_module_read_interleaved_stereo(mpModule, kModuleRate, size_t(frames), out));
    } else {
        got = sf_readf_short(mpSnd, out, frames);
    }
    if (got < 0)
        got = 0;
    mFrame += got;
    return got;
}

bool SoundDecoder::Seek(int64_t frame)
{
    frame = std::clamp<int64_t>(frame, 0, mFrames);
    if (mbRaw) {
        if (FileSeek(frame * 2 * mChannels, SEEK_SET) < 0)
            return false;
    } else if (mpVorbis) {
        if (ov_pcm_seek(mpVorbis, frame) != 0)
            return false;
    } else if (mpModule) {
        openmpt_module_set_position_seconds(mpModule, double(frame) / kModuleRate);
    } else if (sf_seek(mpSnd, frame, SEEK_SET) < 0) {
        return false;
    }
    mFrame = frame;
    return true;
}
