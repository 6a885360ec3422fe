#pragma once
// What the frame clock (core/debug/Metrics.h) asks of the platform layer above it: whether the
// application is paused, in which case frames take no time. The platform installs its answer
// while it runs; the default is never paused.

#include "core/ServiceSeam.h"

class MetricsPlatformServices : public ServiceSeam<MetricsPlatformServices> {
public:
    virtual ~MetricsPlatformServices() = default;

    virtual bool IsPaused() { return false; }
};
