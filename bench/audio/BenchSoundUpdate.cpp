// The sound system's frame step with 100 to 10,000 sounds on their controllers, 24 of them audible
// (the others at contribution 0 hold no channel), on the loopback device: what every frame pays for
// the sounds' parameterisation, the device's update and memory management. Unrendered, the step
// alone; rendered, with the 1/60 s of sound the device mixes that frame, against the same frame
// written directly on OpenAL Soft (a loopback device with 24 looping sources: each source's state,
// gain and offset read, its gain set, the frame rendered). Silent sounds should cost next to
// nothing: the ratio to the anchor should barely grow from 100 sounds to 10,000.

#include "audio/Sound.h"
#include "audio/SoundSystem.h"
#include "core/debug/Metrics.h"
#include "meta/description/MetaClassDescription_Typed.h"
#include "playback/PlaybackController.h"
#include "resources/cache/Handle.h"
#include "support/BenchCheckRun.h"
#include "support/BenchMemoryDirectory.h"

#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>

#include <cmath>
#include <fstream>
#include <iterator>

namespace {

std::string Fixture(const char* name)
{
    std::string here = __FILE__;
    std::string root = here.substr(0, here.rfind("/bench/"));
    std::ifstream in(root + "/tests/data/audio/" + name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

const int kFrameRate = 44100;
const float kFrameSeconds = 1.0f / 60.0f;

void BM_SoundSystemUpdate(benchmark::State& state)
{
    const int sounds = int(state.range(0));
    const int audible = int(state.range(1));
    const bool rendered = state.range(2) != 0;
    FileSysBase fileSys;
    FileSysBase* savedFileSys = FileSysBase::pgFileSys;
    FileSysBase::pgFileSys = &fileSys;
    BenchMemoryDirectory* directory = new BenchMemoryDirectory();
    directory->mFiles["loop.wav"] = Fixture("short.wav");
    fileSys.AddDirectory(directory, true);
    fileSys.SetHomeDirectory(FileSysBase::kHomeGameData, directory);
    fileSys.GoHome(FileSysBase::kHomeGameData);
    Meta::Initialize();
    {
        ObjCacheMgr cache;
        SoundSystem::smDeviceConfig.mbForceLoopback = true;
        SoundSystem::smDeviceConfig.mLoopbackRate = kFrameRate;
        SoundSystem::smDeviceConfig.mbLoopbackRenderInUpdate = rendered;
        const float savedFrameTime = Metrics::mActualFrameTime;
        Metrics::mActualFrameTime = kFrameSeconds;
        if (!SoundSystem::Initialize()) {
            state.SkipWithError("no sound device");
            return;
        }
        Handle<SoundData> data(String("loop.wav"));
        data->mFlags.Set(SoundData::eOpenAsSample);
        std::vector<PlaybackController*> controllers;
        for (int i = 0; i < sounds; ++i) {
            PlaybackController* controller = new PlaybackController();
            controller->mFlags.Set(PlaybackController::ePlaybackLooping | PlaybackController::ePlaybackActive);
            controller->SetContribution(i < audible ? 1.0f : 0.0f);
            Sound* sound = static_cast<Sound*>(MetaClassDescription_Typed<Sound>::GetMetaClassDescription()->New());
            sound->SetData(data);
            sound->SetController(Ptr<PlaybackController>(controller));
            controller->AddObjDataAnon(sound);
            controllers.push_back(controller);
        }
        SoundSystem::Update();
        for (auto _ : state)
            benchmark::DoNotOptimize(SoundSystem::Update());
        for (PlaybackController* controller : controllers)
            delete controller;
        SoundSystem::Shutdown();
        SoundSystem::smDeviceConfig = SoundDeviceConfig();
        Metrics::mActualFrameTime = savedFrameTime;
    }
    FileSysBase::pgFileSys = savedFileSys;
    delete directory;
    state.SetItemsProcessed(state.iterations() * sounds);
}
void SoundCounts(benchmark::internal::Benchmark* b)
{
    b->ArgNames({"sounds", "audible", "rendered"})->Args({1000, 24, 0})->Args({1000, 0, 0});
    b->Args({100, 24, 1})->Args({1000, 24, 1});
    if (!kBenchCheckRun)
        b->Args({10000, 24, 1});
    b->Unit(benchmark::kMicrosecond);
}
BENCHMARK(BM_SoundSystemUpdate)->Apply(SoundCounts);

// The anchor: the audible sounds' frame on OpenAL Soft itself.
void BM_SoundFrameOpenAL(benchmark::State& state)
{
    const int audible = int(state.range(0));
    auto openLoopback =
        reinterpret_cast<LPALCLOOPBACKOPENDEVICESOFT>(alcGetProcAddress(nullptr, "alcLoopbackOpenDeviceSOFT"));
    auto render = reinterpret_cast<LPALCRENDERSAMPLESSOFT>(alcGetProcAddress(nullptr, "alcRenderSamplesSOFT"));
    ALCdevice* device = openLoopback ? openLoopback(nullptr) : nullptr;
    if (!device || !render) {
        state.SkipWithError("no loopback device");
        return;
    }
    const ALCint attributes[] = {
        ALC_FORMAT_CHANNELS_SOFT, ALC_STEREO_SOFT, ALC_FORMAT_TYPE_SOFT, ALC_FLOAT_SOFT, ALC_FREQUENCY, kFrameRate, 0};
    ALCcontext* context = alcCreateContext(device, attributes);
    alcMakeContextCurrent(context);
    // Half a second of a quiet tone, mono 16-bit at 22,050 Hz as the engine's sound.
    std::vector<int16_t> tone(11025);
    for (size_t i = 0; i < tone.size(); ++i)
        tone[i] = int16_t(3000.0 * std::sin(double(i) * 0.06));
    ALuint buffer = 0;
    alGenBuffers(1, &buffer);
    alBufferData(buffer, AL_FORMAT_MONO16, tone.data(), ALsizei(tone.size() * 2), 22050);
    std::vector<ALuint> sources(static_cast<size_t>(audible));
    alGenSources(audible, sources.data());
    for (ALuint source : sources) {
        alSourcei(source, AL_BUFFER, ALint(buffer));
        alSourcei(source, AL_LOOPING, AL_TRUE);
        alSourcePlay(source);
    }
    const ALsizei frames = ALsizei(float(kFrameRate) * kFrameSeconds);
    std::vector<float> out(size_t(frames) * 2);
    const float groupVolume = 0.8f;
    for (auto _ : state) {
        alListenerf(AL_GAIN, 1.0f);
        for (ALuint source : sources) {
            ALint playing = 0;
            ALfloat gain = 0.0f, offset = 0.0f;
            alGetSourcei(source, AL_SOURCE_STATE, &playing);
            alGetSourcef(source, AL_GAIN, &gain);
            alSourcef(source, AL_GAIN, groupVolume);
            alGetSourcef(source, AL_SEC_OFFSET, &offset);
            benchmark::DoNotOptimize(offset);
        }
        render(device, out.data(), frames);
        benchmark::DoNotOptimize(out.data());
    }
    alDeleteSources(audible, sources.data());
    alDeleteBuffers(1, &buffer);
    alcMakeContextCurrent(nullptr);
    alcDestroyContext(context);
    alcCloseDevice(device);
}
BENCHMARK(BM_SoundFrameOpenAL)->ArgName("audible")->Arg(24)->Unit(benchmark::kMicrosecond);

}  // namespace
