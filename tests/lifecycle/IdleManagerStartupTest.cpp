// The engine's start makes the one idle manager, which the frame's periodic pass calls and which
// reads the slot defaults of the live preferences; shutdown deletes it.

#include "LifecycleTestHelpers.h"

#include "acting/IdleManager.h"
#include "core/thread/Periodic.h"

using namespace zqtest;

namespace {

bool IdleManagerListed()
{
    for (Periodic* p = Periodic::PeriodicList.mpHead; p; p = p->ListNode<Periodic, 0>::mpNext) {
        if (p == IdleManager::msIdleManager)
            return true;
    }
    return false;
}

}  // namespace

TEST_F(LifecycleTest, StartMakesTheIdleManagerAndShutdownDeletesIt)
{
    EXPECT_EQ(IdleManager::msIdleManager, nullptr);  // the fixture took the program's start-up out
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        ASSERT_TRUE(Start());
        ASSERT_NE(IdleManager::msIdleManager, nullptr);
        EXPECT_TRUE(IdleManagerListed());

        IdleSlotDefaults defaults;
        defaults.mBasePriority = -700;
        Live()->SetKeyValue(Symbol("Idle Defaults: Background Slot"), defaults);
        Ptr<IdleGroup> group = IdleManager::msIdleManager->GetIdleGroup(Symbol("dialog 1"), true);
        Ptr<IdleInstance> instance = group->GetIdleInstance(IdleConstants::eSlotBackground, true);
        EXPECT_EQ(instance->mNextPriority, -700);
        Frame(33);  // nothing plays in the group: the periodic pass removes it
        EXPECT_EQ(IdleManager::msIdleManager->FindIdleGroup(Symbol("dialog 1")), nullptr);

        IdleManager::msIdleManager->GetIdleGroup(Symbol("dialog 2"), true)->GetIdleInstance(3, true);
        Stop();  // a group left over goes with the manager
        EXPECT_EQ(IdleManager::msIdleManager, nullptr);
        EXPECT_FALSE(IdleManagerListed());
    }
}
