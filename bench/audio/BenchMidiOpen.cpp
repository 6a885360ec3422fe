// Opening a MIDI song as the sound device opens a stream (the song's decoder with the instrument
// bank, tests/data/audio/bank.dls): a one-second note (tune.mid), one note held 700 s
// (long_note.mid) and a chord of 16 notes held 700 s (long_chord.mid). The length comes from the
// song's events and nothing is rendered, so the three cost the same. Against them, what opening
// used to cost: rendering the whole of the long note into memory (its first second only in the
// sanitizer build's check run).

#include "Platforms/Linux/SoundDecoder.h"
#include "support/BenchCheckRun.h"

#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

// In a namespace of its own: the folder's files compile as one batch.
namespace midi_open {

std::string Fixture(const char* name)
{
    std::string here = __FILE__;
    std::string root = here.substr(0, here.rfind("/bench/"));
    std::ifstream in(root + "/tests/data/audio/" + name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The decoder's files, in memory: a handle is the file's bytes and its read position.
struct MidiBenchFile {
    const std::string* mpBytes;
    unsigned mAt = 0;
};

std::map<std::string, std::string>& Files()
{
    static std::map<std::string, std::string> sFiles = {{"bank.dls", Fixture("bank.dls")},
                                                        {"tune.mid", Fixture("tune.mid")},
                                                        {"long_note.mid", Fixture("long_note.mid")},
                                                        {"long_chord.mid", Fixture("long_chord.mid")}};
    return sFiles;
}

int MidiBenchOpen(const char* name, unsigned* size, void** handle, void** user)
{
    auto it = Files().find(name);
    if (it == Files().end())
        return kSoundErrFileNotFound;
    *size = unsigned(it->second.size());
    *handle = new MidiBenchFile{&it->second};
    if (user)
        *user = nullptr;
    return kSoundOK;
}

int MidiBenchClose(void* handle, void*)
{
    delete static_cast<MidiBenchFile*>(handle);
    return kSoundOK;
}

int MidiBenchRead(void* handle, void* out, unsigned bytes, unsigned* got, void*)
{
    MidiBenchFile* file = static_cast<MidiBenchFile*>(handle);
    *got = std::min<unsigned>(bytes, unsigned(file->mpBytes->size()) - file->mAt);
    std::memcpy(out, file->mpBytes->data() + file->mAt, *got);
    file->mAt += *got;
    return *got == bytes ? kSoundOK : kSoundErrFileEOF;
}

int MidiBenchSeek(void* handle, unsigned position, void*)
{
    MidiBenchFile* file = static_cast<MidiBenchFile*>(handle);
    file->mAt = std::min<unsigned>(position, unsigned(file->mpBytes->size()));
    return kSoundOK;
}

const SoundFileCallbacks kMidiBenchFiles = {&MidiBenchOpen, &MidiBenchClose, &MidiBenchRead, &MidiBenchSeek};
const char* const kSongs[] = {"tune.mid", "long_note.mid", "long_chord.mid"};

void BM_OpenMidiSong(benchmark::State& state)
{
    const char* song = kSongs[state.range(0)];
    state.SetLabel(song);
    for (auto _ : state) {
        SoundDecoder decoder;
        if (decoder.Open(song, kMidiBenchFiles, 0, false, 0, 0, "bank.dls") != kSoundOK) {
            state.SkipWithError("the song did not open");
            return;
        }
        benchmark::DoNotOptimize(decoder.Frames());
    }
}
BENCHMARK(BM_OpenMidiSong)->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);

// The alternative: the song rendered whole when it opens.
void BM_OpenMidiSongRenderedWhole(benchmark::State& state)
{
    const int64_t seconds = BenchSize<int64_t>(701, 1);
    std::vector<int16_t> out;
    for (auto _ : state) {
        SoundDecoder decoder;
        if (decoder.Open("long_note.mid", kMidiBenchFiles, 0, false, 0, 0, "bank.dls") != kSoundOK) {
            state.SkipWithError("the song did not open");
            return;
        }
        const int64_t frames = std::min(decoder.Frames(), seconds * SoundDecoder::kModuleRate);
        out.resize(size_t(frames) * 2);
        benchmark::DoNotOptimize(decoder.Read(out.data(), frames));
    }
    state.SetLabel("long_note.mid");
    state.counters["held_MB"] = double(out.size() * sizeof(int16_t)) / (1 << 20);
}
BENCHMARK(BM_OpenMidiSongRenderedWhole)->Unit(benchmark::kMillisecond)->Iterations(BenchSize(2, 1));

}  // namespace midi_open
