// Sound files: the input is put into the data folder under the endings of every kind of sound
// data ("vox" voice, "aud" Ogg Vorbis behind a header, and the device's own formats: "wav" for
// what libsndfile and libvorbisfile read, "mod" modules and "mid" songs, which play with the
// fixtures' instrument bank) and each is opened as a sample and as a stream (modules and songs as
// the game opens them, as streams, only), measured, and played for a moment on the loopback
// device.
#include "FuzzSupport.h"

#include "audio/SoundData.h"
#include "audio/SoundSystem.h"

#include <cstring>
#include <vector>

extern const unsigned char kFuzzSoundBank[];
extern const size_t kFuzzSoundBankSize;

ZQ_FUZZ_TARGET(SoundData, const uint8_t* data, size_t size)
{
    zqfuzz::Start();
    static bool sStarted = false;
    if (!sStarted) {
        SoundSystem::smDeviceConfig.mbForceLoopback = true;
        SoundSystem::smDeviceConfig.mLoopbackChannels = 1;
        SoundSystem::smDeviceConfig.mLoopbackRate = 22050;
        SoundSystem::smDeviceConfig.mbLoopbackRenderInUpdate = false;
        sStarted = SoundSystem::Initialize();
    }
    zqfuzz::Begin();
    std::vector<float> out(2048);
    zqfuzz::Put("FennixBank2.dls", kFuzzSoundBank, kFuzzSoundBankSize);
    for (const char* name : {"fuzz.vox", "fuzz.aud", "fuzz.wav", "fuzz.mod", "fuzz.mid"}) {
        zqfuzz::Put(name, data, size);
        const bool streamOnly = std::strstr(name, ".mod") || std::strstr(name, ".mid");
        for (int flags : {int(SoundData::eOpenAsSample), int(SoundData::eOpenAsStream)}) {
            if (streamOnly && flags == SoundData::eOpenAsSample)
                continue;
            SoundData sound;
            sound.mName = name;
            sound.mFlags.Set(flags);
            SoundDeviceSound* device = sound.GetFMODSound();
            float length = sound.GetLength();
            if (!device || !sStarted)
                continue;
            SoundChannelHandle channel = 0;
            SoundDeviceAL::PlaySound(device, false, &channel);
            SoundDeviceAL::SetPosition(channel, unsigned(std::min(length, 10.0f) * 500.0f));
            SoundDeviceAL::RenderLoopback(out.data(), int(out.size()));
            SoundDeviceAL::Update(0.0f);
        }
    }
    zqfuzz::End();
    return 0;
}
