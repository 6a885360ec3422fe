// The lifecycle's acting shutdown step is the acting system's own: it releases the acting runtime
// set, and does nothing when there is none.

#include "acting/Acting.h"
#include "lifecycle/LifecycleServices.h"
#include "meta/props/PropertySet.h"

#include <gtest/gtest.h>

namespace {

TEST(ActingStepsTest, TheShutdownStepReleasesTheActingRuntimeSet)
{
    LifecycleServices& services = LifecycleServices::Get();
    services.ActingShutdown();  // none held: nothing to do
    EXPECT_EQ(Acting::spRuntimeProps, nullptr);

    Acting::spRuntimeProps = new PropertySet();
    Acting::spRuntimeProps->SetKeyValue(Acting::kPriorityKey, 5);
    services.ActingShutdown();  // under ASan a set left behind shows as a leak
    EXPECT_EQ(Acting::spRuntimeProps, nullptr);
    services.ActingShutdown();
    EXPECT_EQ(Acting::spRuntimeProps, nullptr);
}

}  // namespace
