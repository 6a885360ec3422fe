#pragma once
// The base of every object that owns graphics memory (textures, vertex and index buffers, depth
// buffers, effect binaries). Each keeps an estimate of its video memory; the process-wide total
// of the estimates tells the object cache when to free video memory and the render device how
// much is in use when an allocation fails. Every resource sits in one global list (the pending
// list while a device reset is in progress), so a reset can reach them all through
// OnDeviceReset. Main thread only; the lists and the total are unguarded statics.

#include "core/containers/LinkedListBase.h"

#include <cstdint>

class ZqRenderResource : public ListNode<ZqRenderResource, 0> {
public:
    ZqRenderResource();
    // A copy is a new resource with the source's estimate, counted once more in the total.
    ZqRenderResource(const ZqRenderResource& other);
    ZqRenderResource& operator=(const ZqRenderResource& other);
    virtual ~ZqRenderResource();

    // Called on every resource when the device is reset; nothing by default.
    virtual void OnDeviceReset() {}

    // The total changes by the difference to the old estimate.
    void SetEstimatedVramUsage(uint32_t bytes);
    void AddEstimatedVramUsage(uint32_t bytes);
    uint32_t GetEstimatedVramUsage() const { return mEstimatedVramUsage; }

    static uint32_t smTotalEstimatedVramUsage;
    static LinkedListBase<ZqRenderResource, 0> smResourceList;
    static LinkedListBase<ZqRenderResource, 0> smPendingResourceList;
    static int smDeviceReset;

private:
    void Register();

    uint32_t mEstimatedVramUsage;
    bool mbPending;  // in smPendingResourceList rather than smResourceList
};
