// The lifecycle's agent steps are the agents' own: the frame's step sets up new agents of active
// scenes, and the start-up and shutdown steps point the module handles at their files and clear
// them.

#include "lifecycle/LifecycleServices.h"
#include "resources/cache/ObjCacheMgr.h"
#include "scene/Agent.h"
#include "scene/Scene.h"
#include "scene/modules/AgentModules.h"
#include "support/MemoryFileSysTest.h"

#include <gtest/gtest.h>

namespace {

class AgentStepsTest : public zqtest::MemoryFileSysTest {};

TEST_F(AgentStepsTest, TheDefaultStepsCallTheAgentsAndTheirModules)
{
    ObjCacheMgr* cache = new ObjCacheMgr();
    LifecycleServices& services = LifecycleServices::Get();
    services.InitializeAgentModules();
    EXPECT_EQ(shTriggerProps.GetObjectName(), "module_trigger.prop");

    Scene* scene = new Scene();
    scene->mName = "room.scene";
    scene->mbActive = true;
    Ptr<Agent> agent = Agent::AllocateAgent("Guide", scene);
    services.AgentSetupNewAgents();
    EXPECT_TRUE(Agent::msNewAgentList.empty());
    EXPECT_TRUE(mLines.Saw("SetupAgent: Setting up \"Guide\""));

    Agent::FreeAgent(agent);
    delete scene;
    services.ShutdownAgentModules();
    EXPECT_TRUE(shTriggerProps.IsEmpty());
    delete cache;
}

}  // namespace
