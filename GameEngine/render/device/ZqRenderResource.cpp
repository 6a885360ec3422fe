/*
 * Keeps each resource in one of two global lists and keeps the shared total in step with each
 * estimate. Construction registers the resource, destruction unlinks it from the list mbPending
 * names and subtracts its estimate, and each estimate change adds its difference to the total.
 */
#include "render/device/ZqRenderResource.h"

uint32_t ZqRenderResource::smTotalEstimatedVramUsage = 0;
LinkedListBase<ZqRenderResource, 0> ZqRenderResource::smResourceList;
LinkedListBase<ZqRenderResource, 0> ZqRenderResource::smPendingResourceList;
int ZqRenderResource::smDeviceReset = 0;

ZqRenderResource::ZqRenderResource() : mEstimatedVramUsage(0), mbPending(false) { Register(); }

ZqRenderResource::ZqRenderResource(const ZqRenderResource& other)
    : ListNode<ZqRenderResource, 0>(), mEstimatedVramUsage(0), mbPending(false)
{
    Register();
    SetEstimatedVramUsage(other.mEstimatedVramUsage);
}

ZqRenderResource& ZqRenderResource::operator=(const ZqRenderResource& other)
{
    // Only the estimate is copied; list membership stays as it is.
    if (this != &other)
        SetEstimatedVramUsage(other.mEstimatedVramUsage);
    return *this;
}

ZqRenderResource::~ZqRenderResource()
{
    (mbPending ? smPendingResourceList : smResourceList).remove(this);
    smTotalEstimatedVramUsage -= mEstimatedVramUsage;
}

void ZqRenderResource::Register()
{
    // Resources made while smDeviceReset is at least 1 go to the pending list.
    mbPending = smDeviceReset >= 1;
    (mbPending ? smPendingResourceList : smResourceList).push_back(this);
}

void ZqRenderResource::SetEstimatedVramUsage(uint32_t bytes)
{
    // Example: changing 100 to 60 adds 60 - 100, which wraps to a subtraction of 40.
    smTotalEstimatedVramUsage += bytes - mEstimatedVramUsage;  // modulo 2^32, as the total is kept
    mEstimatedVramUsage = bytes;
}

void ZqRenderResource::AddEstimatedVramUsage(uint32_t bytes)
{
    mEstimatedVramUsage += bytes;
    smTotalEstimatedVramUsage += bytes;
}
