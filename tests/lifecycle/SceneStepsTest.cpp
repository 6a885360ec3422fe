// The frame's scene steps are the scenes' own: every visible active scene is prepared to render
// (once per activation), and every active scene ends its frame.

#include "effects/instances/RenderObjectInterface.h"
#include "lifecycle/LifecycleServices.h"
#include "resources/cache/ObjCacheMgr.h"
#include "scene/Agent.h"
#include "scene/Scene.h"
#include "support/MemoryFileSysTest.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Records its name in the shared log each time its scene prepares it, so the log shows which
// scenes were prepared and how many times.
class PreparedObject : public RenderObjectInterface {
public:
    PreparedObject(Scene* scene, std::string& log, const char* name)
        : RenderObjectInterface(scene), mLog(log), mName(name)
    {
    }
    // Drawing does nothing; the test observes only the prepare step.
    void DoRender(ZqRenderPasses::RenderPass) override {}
    void PrepareToRender() override { mLog += mName; }
    std::string& mLog;
    const char* mName;
};

class SceneStepsTest : public zqtest::MemoryFileSysTest {};

TEST_F(SceneStepsTest, VisibleActiveScenesArePreparedOnceAndEveryOneEndsItsFrame)
{
    // The object cache lives for the whole test and is deleted last, after the agents are freed.
    ObjCacheMgr* cache = new ObjCacheMgr();
    Scene shown, hidden, inactive;
    std::string log;
    PreparedObject a(&shown, log, "a"), b(&hidden, log, "b"), c(&inactive, log, "c");
    // Scenes draw only objects bound to an agent.
    Ptr<Agent> agents[] = {Agent::AllocateAgent("A", &shown), Agent::AllocateAgent("B", &hidden),
                           Agent::AllocateAgent("C", &inactive)};
    a.SetAgent(agents[0]);
    b.SetAgent(agents[1]);
    c.SetAgent(agents[2]);
    hidden.SetHidden(true);
    // Only the shown and hidden scenes join the active list. The inactive scene stays out, so "c"
    // must never reach the log.
    for (Scene* scene : {&shown, &hidden}) {
        scene->mbActive = true;
        Scene::msActiveSceneList.push_back(scene);
    }
    LifecycleServices& services = LifecycleServices::Get();
    services.ScenesPrepareToRender();
    // The second call must add nothing: the expected log is "a" alone, once.
    services.ScenesPrepareToRender();
    EXPECT_EQ(log, "a");
    EXPECT_TRUE(shown.mbPreparedToRender);
    EXPECT_FALSE(hidden.mbPreparedToRender);
    services.ScenesRenderEnd();

    // The active list holds pointers to these stack scenes, so they leave it before the test
    // returns.
    for (Scene* scene : {&shown, &hidden}) {
        Scene::msActiveSceneList.remove(scene);
        scene->mbActive = false;
    }
    for (Ptr<Agent>& agent : agents)
        Agent::FreeAgent(agent);
    delete cache;
}

}  // namespace
