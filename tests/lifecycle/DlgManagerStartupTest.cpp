// The engine's start over a game that chooses dialog graphs ("dialog_system_info.prop" at 2) makes
// the dialog-graph manager, which registers the node classes in order and runs each frame; a game
// without the file starts the classic dialogs, and the preference's switch later makes the manager,
// after which a graph runs. Shutdown empties the registries (and leaks nothing, under ASan). The
// dialog system's steps are the real ones here, recorded.

#include "LifecycleTestHelpers.h"

#include "dialog/Dlg.h"
#include "dialog/DlgNode.h"
#include "dialog/runtime/DlgCallbacks.h"
#include "dialog/runtime/DlgContext.h"
#include "dialog/runtime/DlgManager.h"

using namespace zqtest;

namespace {

// The recording steps, but the dialog system's answer and its manager's steps are real.
class RealDialogSteps : public RecordingServices {
public:
    using RecordingServices::RecordingServices;

    void DlgUtilsResetDialog20Enabled() override
    {
        RecordingServices::DlgUtilsResetDialog20Enabled();
        LifecycleServices::DlgUtilsResetDialog20Enabled();
    }
    bool DlgUtilsDialog20Enabled() override { return LifecycleServices::DlgUtilsDialog20Enabled(); }
    void DlgManagerInitialize() override
    {
        RecordingServices::DlgManagerInitialize();
        LifecycleServices::DlgManagerInitialize();
    }
    void DlgManagerShutdown() override
    {
        RecordingServices::DlgManagerShutdown();
        LifecycleServices::DlgManagerShutdown();
    }
};

struct EndRecorder {
    void Ended(int id) { mIds.push_back(id); }
    std::vector<int> mIds;
};
inline void PtrModifyRefCount(EndRecorder*, int) {}

class DlgManagerStartupTest : public LifecycleTest {
public:
    void SetUp() override
    {
        LifecycleTest::SetUp();
        Put("game/Pack/flow.dlog", LifecycleFixture("dialog/flow.dlog"));
    }

    // Runs flow.dlog's Start -> return -> Text chain (two frames) on the manager, in a state set
    // of the test's; whether it ended with its end callback.
    bool RunsAGraph()
    {
        DlgManager* manager = DlgManager::GetManager();
        if (!manager)
            return false;
        PropertySet state;
        state.mPropertyFlags.Set(PropertySet::eRuntimeSet);
        EndRecorder ended;
        DlgCallbacks::cbDlgEnd.AddCallback(&ended, &EndRecorder::Ended);
        DlgObjID start;
        start.mID.mCrc64 = 0x1000 + 0x500 + 0x61;
        const int id =
            manager->RunDlg(Ptr<DlgContext>(new DlgContext(Handle<Dlg>(String("flow.dlog")), DlgContext::eModeRun,
                                                           Ptr<UID::Generator>(), Ptr<PropertySet>(&state))),
                            start, false, true);
        Frame(33);
        Frame(33);
        DlgCallbacks::cbDlgEnd.RemoveCallbacks(&ended);
        return id > 0 && ended.mIds == std::vector<int>{id} && manager->mInstances.mSize == 0;
    }

    static std::vector<int> NodeClassIDs()
    {
        std::vector<int> ids;
        for (const Ptr<DlgNodeClassInfo>& info : DlgNode::msNodeClasses)
            ids.push_back(info->mClassID);
        return ids;
    }

    RealDialogSteps mRealSteps{mLog};
    ServiceScope<LifecycleServices> mRealStepsScope{&mRealSteps};
};

TEST_F(DlgManagerStartupTest, AGameThatChoosesGraphsStartsTheManager)
{
    Put("game/Pack/dialog_system_info.prop", LifecycleFixture("prop/lifecycle/dialog_system_info.prop"));
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        ASSERT_TRUE(Start());
        ASSERT_NE(DlgManager::GetManager(), nullptr);
        EXPECT_EQ(mLog.Count("DlgManagerInitialize"), 2 * (run + 1));  // before and after the project script
        EXPECT_FALSE(mLog.Has("DialogManagerInitialize"));
        EXPECT_EQ(NodeClassIDs(), (std::vector<int>{15, 1, 2, 3, 4, 5, 6, 7, 8, 14, 9, 10, 16, 11, 12, 13}));
        EXPECT_EQ(DlgChild::msChildClasses.mSize, 6);
        EXPECT_TRUE(RunsAGraph());
        Stop();
        EXPECT_EQ(DlgManager::GetManager(), nullptr);
        EXPECT_EQ(DlgNode::msNodeClasses.mSize, 0);
        EXPECT_EQ(DlgChild::msChildClasses.mSize, 0);
        EXPECT_EQ(DlgCallbacks::cbDlgBegin.GetNumCallbacks(), 0);
    }
}

TEST_F(DlgManagerStartupTest, AClassicGameMakesTheManagerWhenSwitchedToGraphs)
{
    ASSERT_TRUE(Start());
    EXPECT_EQ(DlgManager::GetManager(), nullptr);
    EXPECT_TRUE(mLog.Has("DialogManagerInitialize"));
    EXPECT_FALSE(mLog.Has("DlgManagerInitialize"));
    EXPECT_EQ(DlgNode::msNodeClasses.mSize, 0);
    EXPECT_FALSE(RunsAGraph());

    Live()->SetKeyValue(Symbol("Enable Dialog System 2.0"), true);
    Frame(33);  // the preference's change reaches the switch
    EXPECT_TRUE(mConsole.Saw("Dialog 2.0 Enabled"));
    ASSERT_NE(DlgManager::GetManager(), nullptr);
    EXPECT_EQ(NodeClassIDs(), (std::vector<int>{15, 1, 2, 3, 4, 5, 6, 7, 8, 14, 9, 10, 16, 11, 12, 13}));
    EXPECT_TRUE(RunsAGraph());
    Stop();
    EXPECT_EQ(DlgManager::GetManager(), nullptr);
    EXPECT_EQ(DlgNode::msNodeClasses.mSize, 0);
}

}  // namespace
