// The lifecycle's acting steps are the acting system's own: the shutdown step releases the acting
// runtime set, and does nothing when there is none; the statuses step deletes every mood of every
// agent.

#include "acting/Acting.h"
#include "acting/PaletteClassStatus.h"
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

TEST(ActingStepsTest, TheStatusesStepDeletesEveryAgentsMoods)
{
    ActingPaletteClass mood;
    Handle<StyleGuide> none;
    for (const char* agent : {"hero", "sidekick"})
        ASSERT_TRUE(ActingPaletteClass::AgentTransitionPaletteClass(agent, none, &mood, -1, -1));
    ActingPaletteClass::PaletteClassStatus* status = nullptr;
    ASSERT_TRUE(ActingPaletteClass::GetAgentActivePaletteClassStatus("hero", &status));

    LifecycleServices::Get().ActingPaletteClassDeleteAllPaletteClassStatus();
    EXPECT_FALSE(ActingPaletteClass::GetAgentActivePaletteClassStatus("hero", &status));
    EXPECT_FALSE(ActingPaletteClass::GetAgentActivePaletteClassStatus("sidekick", &status));
    ActingPaletteClass::msPaletteClassStatusMap.clear();
    LifecycleServices::Get().StyleGuideShutdown();  // nothing to do
}

}  // namespace
