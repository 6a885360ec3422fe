#include "Platforms/Linux/SoundDecoder.h"

#include <fluidsynth.h>
#include <libopenmpt/libopenmpt.h>
#include <sndfile.h>
#include <sys/mman.h>
#include <unistd.h>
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

bool EndsWith(const char* name, const char* ending)
{
    const size_t length = name ? std::strlen(name) : 0;
    const size_t tail = std::strlen(ending);
    return length >= tail && std::strcmp(name + length - tail, ending) == 0;
}

// A MIDI file plays for at most this long; the voices' release gets this much after its end.
constexpr double kMidiLongestSeconds = 600.0;
constexpr double kMidiTailSeconds = 0.5;

// fluidsynth's own lines stay out of the console: a failure is said by the sound's creation.
void SilentLog(int, const char*, void*) {}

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
                       int rate, const char* bankName)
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
    } else if (EndsWith(name, ".mod")) {
        if (OpenModule() != kSoundOK)
            return kSoundErrFormat;
    } else if (EndsWith(name, ".mid")) {
        if (OpenMidi(bankName) != kSoundOK)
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

bool SoundDecoder::ReadAll(std::vector<char>& out)
{
    out.resize(size_t(FileLength()));
    FileSeek(0, SEEK_SET);
    return out.empty() || FileRead(out.data(), int64_t(out.size())) == int64_t(out.size());
}

bool SoundDecoder::ReadFile(const char* name, std::vector<char>& out)
{
    unsigned size = 0;
    void* handle = nullptr;
    void* user = nullptr;
    if (!name || mFiles.mpOpen(name, &size, &handle, &user) != kSoundOK)
        return false;
    out.resize(size);
    unsigned got = 0;
    bool ok = mFiles.mpSeek(handle, 0, user) == kSoundOK;
    for (unsigned done = 0; ok && done < size; done += got) {
        got = 0;
        ok = mFiles.mpRead(handle, out.data() + done, size - done, &got, user) == kSoundOK && got > 0;
    }
    if (mFiles.mpClose)
        mFiles.mpClose(handle, user);
    return ok;
}

// The MIDI file is played whole into memory at open: fluidsynth with the bank as its one font.
int SoundDecoder::OpenMidi(const char* bankName)
{
    std::vector<char> song, bank;
    if (!ReadAll(song) || song.size() < 14 || std::memcmp(song.data(), "MThd", 4) != 0 || !ReadFile(bankName, bank) ||
        bank.empty())
        return kSoundErrFormat;
    const int memory = memfd_create("instrument-bank", MFD_CLOEXEC);
    if (memory < 0)
        return kSoundErrFormat;
    bool ok = write(memory, bank.data(), bank.size()) == ssize_t(bank.size());
    char path[64];
    std::snprintf(path, sizeof(path), "/proc/self/fd/%d", memory);
    for (int level = FLUID_PANIC; level <= FLUID_DBG; ++level)
        fluid_set_log_function(level, &SilentLog, nullptr);
    fluid_settings_t* settings = new_fluid_settings();
    fluid_synth_t* synth = nullptr;
    fluid_player_t* player = nullptr;
    if (ok && settings) {
        fluid_settings_setnum(settings, "synth.sample-rate", kModuleRate);
        fluid_settings_setint(settings, "synth.reverb.active", 0);
        fluid_settings_setint(settings, "synth.chorus.active", 0);
        fluid_settings_setstr(settings, "player.timing-source", "sample");
        synth = new_fluid_synth(settings);
    }
    ok = ok && synth && fluid_synth_sfload(synth, path, 1) != FLUID_FAILED;
    if (ok)
        player = new_fluid_player(synth);
    ok = ok && player && fluid_player_add_mem(player, song.data(), song.size()) == FLUID_OK &&
         fluid_player_play(player) == FLUID_OK;
    if (ok) {
        const int block = 1024;
        const int64_t longest = int64_t(kMidiLongestSeconds * kModuleRate);
        int64_t tail = int64_t(kMidiTailSeconds * kModuleRate);
        // The song ends with its last event; the voices sound on for the tail.
        while (tail > 0 && int64_t(mRendered.size() / 2) < longest) {
            const size_t at = mRendered.size();
            mRendered.resize(at + 2 * block);
            fluid_synth_write_s16(synth, block, mRendered.data() + at, 0, 2, mRendered.data() + at, 1, 2);
            if (fluid_player_get_status(player) != FLUID_PLAYER_PLAYING ||
                fluid_player_get_current_tick(player) >= fluid_player_get_total_ticks(player))
                tail -= block;
        }
        ok = fluid_player_get_total_ticks(player) > 0;
    }
    if (player) {
        fluid_player_stop(player);
        delete_fluid_player(player);
    }
    if (synth)
        delete_fluid_synth(synth);
    if (settings)
        delete_fluid_settings(settings);
    close(memory);
    if (!ok || mRendered.empty())
        return kSoundErrFormat;
    mChannels = 2;
    mRate = kModuleRate;
    mFrames = int64_t(mRendered.size() / 2);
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
    } else if (!mRendered.empty()) {
        std::memcpy(out, mRendered.data() + mFrame * 2, size_t(frames) * 4);
        got = frames;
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
    } else if (!mRendered.empty()) {
        // the rendered output is read from any frame
    } else if (sf_seek(mpSnd, frame, SEEK_SET) < 0) {
        return false;
    }
    mFrame = frame;
    return true;
}
