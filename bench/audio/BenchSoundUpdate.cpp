// The sound system's frame step with 1,000 sounds on their controllers, 24 of them audible (the
// others at contribution 0 hold no channel), on the loopback device (not rendered): what every
// frame pays for the sounds' parameterisation, the device's update and memory management.

#include "audio/Sound.h"
#include "audio/SoundSystem.h"
#include "meta/description/MetaClassDescription_Typed.h"
#include "playback/PlaybackController.h"
#include "resources/cache/Handle.h"
#include "support/BenchMemoryDirectory.h"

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

void BM_SoundSystemUpdate(benchmark::State& state)
{
    const int sounds = int(state.range(0));
    const int audible = int(state.range(1));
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
        SoundSystem::smDeviceConfig.mbLoopbackRenderInUpdate = false;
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
            controller->mCachedContribution = i < audible ? 1.0f : 0.0f;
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
    }
    FileSysBase::pgFileSys = savedFileSys;
    delete directory;
    state.SetItemsProcessed(state.iterations() * sounds);
}
BENCHMARK(BM_SoundSystemUpdate)->Args({1000, 24})->Args({1000, 0});

}  // namespace
