#pragma once
// One sound file read as 16-bit PCM frames through the sound device's file callbacks: libvorbisfile
// for Ogg Vorbis (found by its first bytes), libopenmpt for a name ending in "mod" (rendered in
// stereo at kModuleRate on demand, played once to the library's own end), fluidsynth for one
// ending in "mid" (rendered on demand too, with the instrument bank the caller names, read through
// the same callbacks; the bank goes to fluidsynth as an anonymous memory file, as its DLS reader
// opens banks by path), libsndfile for the other formats it knows (wav, aif, flac, mp3), or
// headerless 16-bit PCM whose channels and rate the caller gives. A decoder reads the bytes from
// its offset in the file on.
//
// libopenmpt and fluidsynth keep their state on malloc, outside the device's memory callbacks;
// HeldBytes measures it by the bytes handed to them (the module; the song and its bank), so that
// the device's memory figure counts it.

#include "Platforms/Linux/SoundDeviceAL.h"

#include <cstdint>
#include <utility>
#include <vector>

typedef struct sf_private_tag SNDFILE;
struct OggVorbis_File;
struct openmpt_module;
typedef struct _fluid_hashtable_t fluid_settings_t;
typedef struct _fluid_synth_t fluid_synth_t;
typedef struct _fluid_player_t fluid_player_t;

class SoundDecoder {
public:
    static constexpr int kModuleRate = 44100;

    SoundDecoder() = default;
    ~SoundDecoder();
    SoundDecoder(const SoundDecoder&) = delete;
    SoundDecoder& operator=(const SoundDecoder&) = delete;

    // kSoundOK, kSoundErrFileNotFound (the open callback's answer) or kSoundErrFormat (nothing
    // this decoder reads, more than two channels, no frames).
    int Open(const char* name, const SoundFileCallbacks& files, unsigned offset, bool rawPCM16, int channels, int rate,
             const char* bankName = nullptr);

    int Channels() const { return mChannels; }
    int Rate() const { return mRate; }
    int64_t Frames() const { return mFrames; }

    // Frames read into out (interleaved); fewer at the end, 0 past it or on damaged data.
    int64_t Read(int16_t* out, int64_t frames);
    bool Seek(int64_t frame);
    int64_t Tell() const { return mFrame; }
    // The bytes the decoder's library keeps on its own heap (0 for the decoders that keep little).
    int64_t HeldBytes() const { return mHeldBytes; }

    // libsndfile's view of the file (public for its callbacks).
    int64_t FileLength() const { return int64_t(mFileSize) - int64_t(mOffset); }
    int64_t FileSeek(int64_t position, int whence);
    int64_t FileRead(void* out, int64_t bytes);
    int64_t FileTell() const { return mFilePos; }

private:
    void CloseFile();
    bool IsOggVorbis();
    int OpenModule();
    int OpenMidi(const char* bankName);
    // The song's player made afresh, at `frame`: the synth's notes silenced, the song's events up
    // to that time applied (notes held across it are not heard again until played anew).
    bool StartMidiPlayer(int64_t frame);
    double MidiSecondsAt(int64_t tick) const;
    int64_t MidiTickAt(double seconds) const;
    void CloseMidi();
    // The bytes from the offset to the end.
    bool ReadAll(std::vector<char>& out);
    bool ReadFile(const char* name, std::vector<char>& out);

    SoundFileCallbacks mFiles;
    void* mpHandle = nullptr;
    void* mpUserData = nullptr;
    bool mbOpen = false;
    unsigned mFileSize = 0;
    unsigned mOffset = 0;
    int64_t mFilePos = 0;  // from the offset on
    SNDFILE* mpSnd = nullptr;
    OggVorbis_File* mpVorbis = nullptr;
    openmpt_module* mpModule = nullptr;
    fluid_settings_t* mpMidiSettings = nullptr;
    fluid_synth_t* mpSynth = nullptr;
    fluid_player_t* mpPlayer = nullptr;
    std::vector<char> mSong;                         // the MIDI file's bytes, for each new player
    std::vector<std::pair<int64_t, double>> mTempo;  // MIDI: tick and seconds where each tempo starts
    std::vector<double> mSecondsPerTick;             // the tempo of each of those spans
    int64_t mMidiEndTick = 0;                        // the song's last event
    int mBankFile = -1;                              // the bank as fluidsynth reads it
    int64_t mHeldBytes = 0;
    bool mbRaw = false;
    int mChannels = 0;
    int mRate = 0;
    int64_t mFrames = 0;
    int64_t mFrame = 0;
};
