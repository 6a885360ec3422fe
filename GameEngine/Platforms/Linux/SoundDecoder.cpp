/*
 * Decodes one sound into 16-bit interleaved frames, choosing a backend in Open: headerless PCM,
 * Ogg Vorbis found by its first bytes, a module or MIDI song found by the name's ending, and
 * libsndfile for anything else. Every library reads the file through the adapters below, which
 * route its read, seek and tell into FileRead, FileSeek and FileTell, so each library sees only
 * the bytes from the caller's offset on. Open must succeed before Read or Seek are used; both keep
 * mFrame, and Read stops at mFrames. A MIDI song's length comes from ReadMidiTiming, and the tempo
 * spans it yields let MidiSecondsAt and MidiTickAt convert between frames and ticks.
 */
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

// libsndfile's virtual I/O callbacks; the user pointer is the decoder that Open passes to
// sf_open_virtual.
sf_count_t VioLength(void* user) { return static_cast<SoundDecoder*>(user)->FileLength(); }

sf_count_t VioSeek(sf_count_t offset, int whence, void* user)
{
    return static_cast<SoundDecoder*>(user)->FileSeek(offset, whence);
}

sf_count_t VioRead(void* out, sf_count_t bytes, void* user)
{
    return static_cast<SoundDecoder*>(user)->FileRead(out, bytes);
}

// Writing is refused: the file is only opened with SFM_READ.
sf_count_t VioWrite(const void*, sf_count_t, void*) { return 0; }

sf_count_t VioTell(void* user) { return static_cast<SoundDecoder*>(user)->FileTell(); }

// libvorbisfile counts in items of `size` bytes, so the byte count is divided back: 10 bytes read
// with size 4 answers 2 items. A zero size returns early, before the division.
size_t OvRead(void* out, size_t size, size_t count, void* user)
{
    if (size == 0)
        return 0;
    return size_t(static_cast<SoundDecoder*>(user)->FileRead(out, int64_t(size * count))) / size;
}

// libvorbisfile and libopenmpt want 0 or -1, while FileSeek answers the new position or -1.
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

// A case-sensitive match on the name's last characters; a null name counts as having none, so any
// non-empty ending fails.
bool EndsWith(const char* name, const char* ending)
{
    const size_t length = name ? std::strlen(name) : 0;
    const size_t tail = std::strlen(ending);
    return length >= tail && std::strcmp(name + length - tail, ending) == 0;
}

// The voices' release gets this much after a MIDI song's last event.
constexpr double kMidiTailSeconds = 0.5;
// A module's library renders past the duration it states, letting the last notes ring out; this
// much at most is measured.
constexpr int64_t kModuleLongestTail = 10 * SoundDecoder::kModuleRate;
// A sound's frames must count in 31 bits.
constexpr double kLongestSeconds = double(int64_t(1) << 31) / SoundDecoder::kModuleRate;

// fluidsynth's own lines stay out of the console: a failure is said by the sound's creation.
void SilentLog(int, const char*, void*) {}

// --- the timing of a standard MIDI file, read from its own bytes ---

struct MidiTiming {
    int mTicksPerQuarter = 0;                           // 0: the division counts SMPTE frames
    double mSecondsPerTickFixed = 0;                    // SMPTE division
    // Kept in the order the tracks are read; OpenMidi sorts them by tick.
    std::vector<std::pair<int64_t, uint32_t>> mTempos;  // tick, microseconds per quarter note
    int64_t mEndTick = 0;                               // the latest event of any track
};

// A bounds-checked cursor over one track: each read fails instead of passing mpEnd, which lets
// ReadMidiTrack reject an event cut short.
class MidiBytes {
public:
    MidiBytes(const unsigned char* at, const unsigned char* end) : mpAt(at), mpEnd(end) {}
    bool AtEnd() const { return mpAt >= mpEnd; }
    bool Byte(unsigned& out)
    {
        if (mpAt >= mpEnd)
            return false;
        out = *mpAt++;
        return true;
    }
    // A variable-length quantity: at most four bytes of seven bits.
    bool Quantity(uint32_t& out)
    {
        out = 0;
        // Seven bits per byte, high bit meaning more follow: 0x81 0x00 gives (1 << 7) | 0 = 128. A
        // fourth byte that still has its high bit set fails.
        for (int i = 0; i < 4; ++i) {
            unsigned byte = 0;
            if (!Byte(byte))
                return false;
            out = (out << 7) | (byte & 0x7F);
            if (!(byte & 0x80))
                return true;
        }
        return false;
    }
    bool Skip(uint32_t count)
    {
        // The remaining bytes are compared as an unsigned 64-bit count, so a count longer than
        // what is left fails without moving the cursor.
        if (uint64_t(mpEnd - mpAt) < count)
            return false;
        mpAt += count;
        return true;
    }

private:
    const unsigned char* mpAt;
    const unsigned char* mpEnd;
};

// Takes its cursor by value; it adds each delta to the running tick, and the only things it keeps
// are the latest tick and the tempo changes.
bool ReadMidiTrack(MidiBytes bytes, MidiTiming& timing)
{
    int64_t tick = 0;
    unsigned running = 0;
    while (!bytes.AtEnd()) {
        uint32_t delta = 0;
        unsigned status = 0;
        if (!bytes.Quantity(delta) || !bytes.Byte(status))
            return false;
        tick += delta;
        // mEndTick spans all tracks, so it ends as the latest tick of any event in any track, meta
        // events included.
        timing.mEndTick = std::max(timing.mEndTick, tick);
        if (status == 0xFF) {
            unsigned type = 0;
            uint32_t length = 0;
            if (!bytes.Byte(type) || !bytes.Quantity(length))
                return false;
            // The set-tempo meta event: three big-endian bytes of microseconds per quarter note,
            // e.g. 07 A1 20 is 500000, i.e. 120 beats a minute.
            if (type == 0x51 && length == 3) {
                unsigned b0 = 0, b1 = 0, b2 = 0;
                if (!bytes.Byte(b0) || !bytes.Byte(b1) || !bytes.Byte(b2))
                    return false;
                const uint32_t tempo = (b0 << 16) | (b1 << 8) | b2;
                // A zero tempo is dropped, so no span ever gets zero seconds per tick.
                if (tempo > 0)
                    timing.mTempos.emplace_back(tick, tempo);
            } else if (!bytes.Skip(length)) {
                return false;
            }
            if (type == 0x2F)
                return true;  // the end of the track
            continue;
        }
        // System exclusive data is length-prefixed and skipped; it cancels running status, so a
        // data byte right after it fails the track.
        if (status == 0xF0 || status == 0xF7) {
            uint32_t length = 0;
            if (!bytes.Quantity(length) || !bytes.Skip(length))
                return false;
            running = 0;
            continue;
        }
        // A channel message; a data byte in place of its status repeats the last status.
        uint32_t data = 0;
        // The byte just read as status is really the first data byte, so one fewer is skipped.
        if (status < 0x80) {
            if (!running)
                return false;
            status = running;
            data = 1;  // read already
        } else if (status >= 0xF0) {
            return false;
        } else {
            running = status;
        }
        // Program change and channel pressure carry one data byte, the other channel messages two:
        // a running-status note-on has consumed one already and skips 2 - 1 = 1.
        const uint32_t count = ((status & 0xF0) == 0xC0 || (status & 0xF0) == 0xD0) ? 1 : 2;
        if (!bytes.Skip(count - data))
            return false;
    }
    return true;
}

// The header, then every track chunk (a chunk cut short by the end of the file is read as far as
// it goes); false when the bytes are no standard MIDI file or a track breaks off mid-event.
bool ReadMidiTiming(const std::vector<char>& song, MidiTiming& timing)
{
    const unsigned char* data = reinterpret_cast<const unsigned char*>(song.data());
    const size_t size = song.size();
    // Reads a big-endian 32-bit value; callers keep it in bounds (size >= 14 for the header, at
    // least 8 bytes left for a chunk header).
    auto be32 = [data](size_t at) {
        return uint32_t(data[at]) << 24 | uint32_t(data[at + 1]) << 16 | uint32_t(data[at + 2]) << 8 | data[at + 3];
    };
    if (size < 14 || std::memcmp(data, "MThd", 4) != 0)
        return false;
    const uint32_t headerLength = be32(4);
    // The header must hold format, track count and division (6 bytes) and fit in the file; size >=
    // 14 keeps size - 8 from wrapping.
    if (headerLength < 6 || headerLength > size - 8)
        return false;
    const unsigned tracks = unsigned(data[10]) << 8 | data[11];
    const unsigned division = unsigned(data[12]) << 8 | data[13];
    // SMPTE division: the high byte is the negated frame rate, the low byte ticks per frame.
    // 0xE728 gives int8 0xE7 = -25, so 25 fps and 40 ticks, 1/1000 s per tick; 29 stands for
    // 29.97.
    if (division & 0x8000) {
        const int fps = -int(int8_t(division >> 8));
        const int ticksPerFrame = int(division & 0xFF);
        if (fps <= 0 || ticksPerFrame == 0)
            return false;
        timing.mSecondsPerTickFixed = 1.0 / ((fps == 29 ? 29.97 : double(fps)) * ticksPerFrame);
    } else if (division == 0) {
        return false;
    } else {
        timing.mTicksPerQuarter = int(division);
    }
    unsigned found = 0;
    // Walks chunks until the header's track count is reached or fewer than 8 bytes are left;
    // chunks other than MTrk are stepped over by their length.
    for (size_t at = 8 + size_t(headerLength); found < tracks && size - at >= 8;) {
        const uint32_t length = be32(at + 4);
        const bool track = std::memcmp(data + at, "MTrk", 4) == 0;
        at += 8;
        // A length past the end is clipped to what remains; that track is parsed as far as it goes
        // and then the walk stops.
        const size_t here = std::min<size_t>(length, size - at);
        if (track) {
            ++found;
            if (!ReadMidiTrack(MidiBytes(data + at, data + at + here), timing))
                return false;
        }
        if (here < length)
            break;
        at += here;
    }
    return found > 0;
}

}  // namespace

// The libraries are torn down before CloseFile, while the handle their callbacks reach is still
// open.
SoundDecoder::~SoundDecoder()
{
    if (mpSnd)
        sf_close(mpSnd);
    if (mpVorbis) {
        ov_clear(mpVorbis);
        // mpVorbis was made with new in Open, so it is freed here after ov_clear.
        delete mpVorbis;
    }
    if (mpModule)
        openmpt_module_destroy(mpModule);
    CloseMidi();
    CloseFile();
}

// The player goes before the synth it was made from, and the synth before its settings; the fields
// are reset, so a second call does nothing.
void SoundDecoder::CloseMidi()
{
    if (mpPlayer) {
        fluid_player_stop(mpPlayer);
        delete_fluid_player(mpPlayer);
    }
    if (mpSynth)
        delete_fluid_synth(mpSynth);
    if (mpMidiSettings)
        delete_fluid_settings(mpMidiSettings);
    if (mBankFile >= 0)
        close(mBankFile);
    mpPlayer = nullptr;
    mpSynth = nullptr;
    mpMidiSettings = nullptr;
    mBankFile = -1;
}

void SoundDecoder::CloseFile()
{
    // The close callback is optional and is made only after a successful open.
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
    // The offset is clamped to the file size, so FileLength never goes negative; an offset at or
    // past the end leaves 0 bytes.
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
        // E.g. 4000 bytes in stereo make 1000 frames; a trailing odd byte is dropped.
        mFrames = FileLength() / (2 * channels);
    } else if (IsOggVorbis()) {
        mpVorbis = new OggVorbis_File();
        // With no close callback libvorbisfile never closes the handle; CloseFile does.
        ov_callbacks callbacks = {OvRead, OvSeek, nullptr, OvTell};
        if (ov_open_callbacks(this, mpVorbis, nullptr, 0, callbacks) != 0) {
            // A failed open leaves nothing to clear.
            delete mpVorbis;
            mpVorbis = nullptr;
            return kSoundErrFormat;
        }
        vorbis_info* info = ov_info(mpVorbis, -1);
        ogg_int64_t total = ov_pcm_total(mpVorbis, -1);
        // Stream -1 means the whole file; its frame count must fit the 31-bit limit.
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
    // Checks shared by every backend: e.g. a six-channel wav opens in libsndfile but fails here,
    // and the destructor releases what was made.
    if (mChannels < 1 || mChannels > 2 || mRate < 1 || mFrames <= 0)
        return kSoundErrFormat;
    return kSoundOK;
}

// The module is read whole through the callbacks; what it plays once is rendered on demand, to
// the library's own end: the duration it states, and the tail it renders after it (measured by
// rendering from that point, then the module starts again).
int SoundDecoder::OpenModule()
{
    openmpt_stream_callbacks callbacks = {MptRead, MptSeek, MptTell};
    int error = 0;
    mpModule = openmpt_module_create2(callbacks, this, openmpt_log_func_silent, nullptr, openmpt_error_func_ignore,
                                      nullptr, &error, nullptr, nullptr);
    if (!mpModule)
        return kSoundErrFormat;
    // A repeat count of 0 plays the module once.
    openmpt_module_set_repeat_count(mpModule, 0);
    const double seconds = openmpt_module_get_duration_seconds(mpModule);
    if (!(seconds > 0.0) || seconds > kLongestSeconds)
        return kSoundErrFormat;
    // The position actually reached, not the stated duration, is taken as the end.
    const double end = openmpt_module_set_position_seconds(mpModule, seconds);
    int64_t tail = 0;
    int16_t scratch[2 * 1024];
    // Renders 1024-frame blocks past the end until the library answers 0 or the cap is reached;
    // got starts at 1 so the loop runs, and the last block can take tail up to 1023 frames over
    // the cap.
    for (size_t got = 1; got > 0 && tail < kModuleLongestTail; tail += int64_t(got))
        got = openmpt_module_read_interleaved_stereo(mpModule, kModuleRate, 1024, scratch);
    openmpt_module_set_position_seconds(mpModule, 0.0);
    mChannels = 2;
    mRate = kModuleRate;
    // E.g. an end of 120.0 s and a tail of 22050 frames give 5292000 + 22050 = 5314050 frames.
    mFrames = std::llround(end * kModuleRate) + tail;
    mHeldBytes = FileLength();
    return kSoundOK;
}

bool SoundDecoder::ReadAll(std::vector<char>& out)
{
    // FileSeek works from the offset, so this reads from it; an empty remainder succeeds.
    out.resize(size_t(FileLength()));
    FileSeek(0, SEEK_SET);
    return out.empty() || FileRead(out.data(), int64_t(out.size())) == int64_t(out.size());
}

bool SoundDecoder::ReadFile(const char* name, std::vector<char>& out)
{
    unsigned size = 0;
    void* handle = nullptr;
    void* user = nullptr;
    // A separate handle through the same callbacks, read from the start, not from mpHandle's
    // offset; Open has checked mpOpen, mpSeek and mpRead. A read of zero bytes ends it as a
    // failure.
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

// The MIDI song plays through fluidsynth with the bank as its one font, rendered as it is read.
// Its length comes from its own events (the latest, through its tempo changes) and the release
// after them; nothing is rendered to open it.
int SoundDecoder::OpenMidi(const char* bankName)
{
    std::vector<char> bank;
    MidiTiming timing;
    if (!ReadAll(mSong) || !ReadMidiTiming(mSong, timing) || timing.mEndTick <= 0 || !ReadFile(bankName, bank) ||
        bank.empty())
        return kSoundErrFormat;
    // The tempo spans: 120 beats a minute until the first change; SMPTE ticks keep one length.
    std::stable_sort(timing.mTempos.begin(), timing.mTempos.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    // The first span starts at tick 0, second 0, at 120 beats a minute: 480 ticks a quarter give
    // 0.5 / 480 = 1/960 s per tick.
    mTempo.assign(1, {0, 0.0});
    mSecondsPerTick.assign(1, timing.mTicksPerQuarter ? 0.5 / timing.mTicksPerQuarter : timing.mSecondsPerTickFixed);
    if (timing.mTicksPerQuarter) {
        // Each change is timed under the spans made so far; one at the same tick as the last span
        // replaces its rate. Stable sorting lets the later of equal ticks win. E.g. 480 ticks a
        // quarter, 1000000 at tick 960: span (960, 1.0 s), 1/480 s per tick.
        for (const auto& [tick, tempo] : timing.mTempos) {
            const double seconds = MidiSecondsAt(tick);
            if (tick > mTempo.back().first) {
                mTempo.emplace_back(tick, seconds);
                mSecondsPerTick.push_back(0.0);
            }
            mSecondsPerTick.back() = tempo * 1e-6 / timing.mTicksPerQuarter;
        }
    }
    mMidiEndTick = timing.mEndTick;
    const double seconds = MidiSecondsAt(mMidiEndTick) + kMidiTailSeconds;
    if (!(seconds > 0.0) || seconds > kLongestSeconds)
        return kSoundErrFormat;

    // The memory file stays open in mBankFile until CloseMidi, and its /proc path is what
    // fluidsynth is given.
    mBankFile = memfd_create("instrument-bank", MFD_CLOEXEC);
    if (mBankFile < 0 || write(mBankFile, bank.data(), bank.size()) != ssize_t(bank.size()))
        return kSoundErrFormat;
    char path[64];
    std::snprintf(path, sizeof(path), "/proc/self/fd/%d", mBankFile);
    // fluidsynth's log functions are process-wide, so every level is silenced for all synths.
    for (int level = FLUID_PANIC; level <= FLUID_DBG; ++level)
        fluid_set_log_function(level, &SilentLog, nullptr);
    mpMidiSettings = new_fluid_settings();
    if (!mpMidiSettings)
        return kSoundErrFormat;
    fluid_settings_setnum(mpMidiSettings, "synth.sample-rate", kModuleRate);
    fluid_settings_setint(mpMidiSettings, "synth.reverb.active", 0);
    fluid_settings_setint(mpMidiSettings, "synth.chorus.active", 0);
    // The player advances by the samples the synth renders, so the song moves only as Read asks
    // for frames.
    fluid_settings_setstr(mpMidiSettings, "player.timing-source", "sample");
    mpSynth = new_fluid_synth(mpMidiSettings);
    if (!mpSynth || fluid_synth_sfload(mpSynth, path, 1) == FLUID_FAILED || !StartMidiPlayer(0))
        return kSoundErrFormat;
    mChannels = 2;
    mRate = kModuleRate;
    // Rounded up: 2.0001 s gives 88204.41, so 88205 frames.
    mFrames = int64_t(std::ceil(seconds * kModuleRate));
    mHeldBytes = int64_t(mSong.size() + bank.size());
    return kSoundOK;
}

// Searches back from the last span to the one starting at or before the tick. With the spans
// above, tick 1440 lies at 1.0 + 480 / 480 = 2.0 s.
double SoundDecoder::MidiSecondsAt(int64_t tick) const
{
    size_t span = mTempo.size() - 1;
    while (span > 0 && mTempo[span].first > tick)
        --span;
    return mTempo[span].second + double(tick - mTempo[span].first) * mSecondsPerTick[span];
}

// The inverse of MidiSecondsAt; the division truncates, so a time between ticks maps to the
// earlier tick.
int64_t SoundDecoder::MidiTickAt(double seconds) const
{
    size_t span = mTempo.size() - 1;
    while (span > 0 && mTempo[span].second > seconds)
        --span;
    return mTempo[span].first + int64_t((seconds - mTempo[span].second) / mSecondsPerTick[span]);
}

bool SoundDecoder::StartMidiPlayer(int64_t frame)
{
    if (mpPlayer) {
        fluid_player_stop(mpPlayer);
        delete_fluid_player(mpPlayer);
        mpPlayer = nullptr;
    }
    // Resetting the synth silences the notes of the old position before the new one starts.
    fluid_synth_system_reset(mpSynth);
    const int64_t tick = frame > 0 ? MidiTickAt(double(frame) / kModuleRate) : 0;
    // No player remains, so Read renders only the reset synth until mFrames.
    if (tick >= mMidiEndTick)
        return true;  // past the last event only the release sounds, and it is silenced
    mpPlayer = new_fluid_player(mpSynth);
    if (!mpPlayer || fluid_player_add_mem(mpPlayer, mSong.data(), mSong.size()) != FLUID_OK)
        return false;
    // fluidsynth takes the tick as an int, so it is clamped to that range.
    if (tick > 0 && fluid_player_seek(mpPlayer, int(std::min<int64_t>(tick, INT32_MAX))) != FLUID_OK)
        return false;
    return fluid_player_play(mpPlayer) == FLUID_OK;
}

// Reads four bytes from the offset and always returns to the offset, so the chosen backend starts
// there.
bool SoundDecoder::IsOggVorbis()
{
    char magic[4] = {};
    bool ogg = FileRead(magic, 4) == 4 && magic[0] == 'O' && magic[1] == 'g' && magic[2] == 'g' && magic[3] == 'S';
    FileSeek(0, SEEK_SET);
    return ogg;
}

// Positions count from the offset: with a 100-byte file and offset 20 the length is 80, SEEK_END
// -4 gives 76 and the callback seeks to 96. A target outside 0 to the length fails without moving.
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
    // Clamped to the bytes left, so the end answers 0; the read callback's result code is ignored,
    // and a larger reported count is clamped so mFilePos never passes the end.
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
            // Little-endian (0), 16-bit (2), signed (1) samples, at most 64 KiB a call.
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
    } else if (mpSynth) {
        // Left samples go to offset 0 and right to offset 1 with a stride of 2, interleaving
        // stereo in pieces of 4096 frames; a failure keeps the frames already done.
        for (int64_t done = 0; done < frames;) {
            const int piece = int(std::min<int64_t>(frames - done, 4096));
            int16_t* at = out + done * 2;
            if (fluid_synth_write_s16(mpSynth, piece, at, 0, 2, at, 1, 2) != FLUID_OK)
                break;
            done += piece;
            got = done;
        }
    } else {
        got = sf_readf_short(mpSnd, out, frames);
    }
    // A negative library result counts as no frames, so mFrame never falls back.
    if (got < 0)
        got = 0;
    mFrame += got;
    return got;
}

bool SoundDecoder::Seek(int64_t frame)
{
    // Clamped, so a seek past the end lands on mFrames and Read then answers 0.
    frame = std::clamp<int64_t>(frame, 0, mFrames);
    if (mbRaw) {
        if (FileSeek(frame * 2 * mChannels, SEEK_SET) < 0)
            return false;
    } else if (mpVorbis) {
        if (ov_pcm_seek(mpVorbis, frame) != 0)
            return false;
    } else if (mpModule) {
        // The position libopenmpt reaches is not checked; mFrame takes the requested frame.
        openmpt_module_set_position_seconds(mpModule, double(frame) / kModuleRate);
    } else if (mpSynth) {
        if (!StartMidiPlayer(frame))
            return false;
    } else if (sf_seek(mpSnd, frame, SEEK_SET) < 0) {
        return false;
    }
    mFrame = frame;
    return true;
}
