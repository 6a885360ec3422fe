#pragma once
// The render device's answers to the object cache (resources/cache/CacheServices.h): whether the
// device is up, its video memory, the estimated video memory of render resources and the frames
// drawn blank. The render subsystem installs them at start-up; the device answers from the point
// Initialize knows its figures until Shutdown, and the defaults (no device) answer outside that.

void InstallRenderCacheServices();
void RemoveRenderCacheServices();
// Called by the device: true once its figures are known, false at shutdown.
void SetRenderCacheDeviceAnswers(bool answers);
