/*
 * An anonymous CacheRenderServices subclass answers the object cache's questions about the device.
 * Each override answers either from RenderDevice's and ZqRenderResource's statics or, by
 * delegating to the base class, with the defaults, and one flag chooses which.
 * InstallRenderCacheServices installs the single instance and keeps what Install returned, so that
 * RemoveRenderCacheServices can hand it back to Restore. SetRenderCacheDeviceAnswers only flips
 * the flag.
 */
#include "render/device/RenderCacheServices.h"

#include "render/device/RenderDevice.h"
#include "render/device/ZqRenderResource.h"
#include "resources/cache/CacheServices.h"

namespace {

class RenderCacheServices : public CacheRenderServices {
public:
    bool IsRenderDeviceInitialized() override
    {
        return mbDeviceAnswers ? RenderDevice::mDeviceIsInitialized : CacheRenderServices::IsRenderDeviceInitialized();
    }
    int64_t GetTotalVram() override
    {
        return mbDeviceAnswers ? int64_t(RenderDevice::mTotalVram) : CacheRenderServices::GetTotalVram();
    }
    int64_t GetEstimatedVramUsage() override
    {
        return mbDeviceAnswers ? int64_t(ZqRenderResource::smTotalEstimatedVramUsage)
                               : CacheRenderServices::GetEstimatedVramUsage();
    }
    int GetRenderDelayFrames() override
    {
        return mbDeviceAnswers ? RenderDevice::mRenderDelayFrames : CacheRenderServices::GetRenderDelayFrames();
    }
    void SetRenderDelayFrames(int frames) override
    {
        if (mbDeviceAnswers)
            RenderDevice::mRenderDelayFrames = frames;
        else
            CacheRenderServices::SetRenderDelayFrames(frames);
    }

    // False until the device calls SetRenderCacheDeviceAnswers(true), so an installed instance
    // gives the base-class answers before the device knows its figures.
    bool mbDeviceAnswers = false;
};

RenderCacheServices sCacheServices;
CacheRenderServices* spCacheServicesBefore = nullptr;

}  // namespace

void InstallRenderCacheServices() { spCacheServicesBefore = CacheRenderServices::Install(&sCacheServices); }

void RemoveRenderCacheServices() { CacheRenderServices::Restore(&sCacheServices, spCacheServicesBefore); }

void SetRenderCacheDeviceAnswers(bool answers) { sCacheServices.mbDeviceAnswers = answers; }
