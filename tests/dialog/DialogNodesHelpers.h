#pragma once
// The node tests: the manager of the executor's tests (DialogManagerHelpers.h) runs the graph
// "nodes.dlog" of tools/fixtures/make_dlog_fixtures.py (whose node ids NodeId(...) names) on a test
// clock: a frame moves the machine clock, wakes the script threads whose timed sleeps are over and
// makes the manager's periodic call. Scripts sleep with TestSleep(seconds) and record with
// record(...).

#include "DialogManagerHelpers.h"

#include "core/debug/Metrics.h"
#include "core/debug/TimeStamp.h"
#include "dialog/DlgNodeActions.h"
#include "dialog/DlgNodeParallel.h"
#include "dialog/DlgNodeSequence.h"
#include "dialog/runtime/DlgConditionInstance.h"
#include "dialog/runtime/DlgNodeInstanceActions.h"
#include "dialog/runtime/DlgNodeInstanceParallel.h"
#include "dialog/runtime/DlgNodeInstanceSequence.h"
#include "game_state/GameLogic.h"

namespace zqtest {

// A node of nodes.dlog: its id is kG + 0x900 + offset.
inline DlgObjID NodeId(uint64_t offset)
{
    DlgObjID id;
    id.mID.mCrc64 = kG + 0x900 + offset;
    return id;
}

// Machine time that moves only with the test's frames.
class NodeTestClock {
public:
    NodeTestClock() { mSaved = ZqSetClockSources({&Absolute, &Micros}); }
    ~NodeTestClock() { ZqSetClockSources(mSaved); }
    NodeTestClock(const NodeTestClock&) = delete;
    NodeTestClock& operator=(const NodeTestClock&) = delete;

    static void Advance(float seconds) { sMicros += uint64_t(double(seconds) * 1e6 + 0.5); }

private:
    static uint64_t Absolute() { return sMicros * 1000u; }
    static uint64_t Micros() { return sMicros; }
    static inline uint64_t sMicros = 1000000u;
    ZqClockSources mSaved;
};

class DialogNodesTest : public DialogManagerTest {
public:
    void SetUp() override
    {
        DialogManagerTest::SetUp();
        mSavedMetrics = {Metrics::mFrameTime, Metrics::mScale};
        Metrics::mScale = 1.0f;
        BeforeNodesLoad();
        mNodes = Load("nodes.dlog");
        ASSERT_TRUE(mNodes.ObjectPointer());
        lua_register(State(), "TestSleep", &LuaSleep);
        SetCoins(0);
    }
    void TearDown() override
    {
        mNodes.Clear();
        Metrics::mFrameTime = mSavedMetrics.first;
        Metrics::mScale = mSavedMetrics.second;
        DialogManagerTest::TearDown();
    }

    // Objects the graph's handles name, put in the cache before the graph.
    virtual void BeforeNodesLoad() {}

    template <class T>
    T* Node(uint64_t offset)
    {
        return dynamic_cast<T*>(mNodes->FindNode(NodeId(offset)).Get());
    }
    Ptr<DlgContext> NodesContext(DlgContext::Mode mode = DlgContext::eModeRun, PropertySet* state = nullptr)
    {
        return Ptr<DlgContext>(
            new DlgContext(mNodes, mode, Ptr<UID::Generator>(), Ptr<PropertySet>(state ? state : mpState)));
    }
    // A run of the manager at the node of nodes.dlog, not yet updated; -1 when nothing started.
    int RunNodes(uint64_t node, PropertySet* state = nullptr)
    {
        const int id = mpManager->RunDlg(NodesContext(DlgContext::eModeRun, state), NodeId(node), false, true);
        if (Ptr<DlgInstance> instance = mpManager->FindDlg(id))
            instance->mCompletedCallbacks.AddCallback(&mCompleted, &CompletedRecorder::Completed);
        return id;
    }
    // The node's instance in a new context of that mode.
    Ptr<DlgNodeInstance> NodesInstance(uint64_t node, DlgContext::Mode mode = DlgContext::eModeRun)
    {
        return mNodes->FindNode(NodeId(node))->CreateInstance(NodesContext(mode), Handle<Dlg>());
    }
    int NodesCount(uint64_t node, PropertySet* state = nullptr)
    {
        const int* count = DlgContext::GetExecutionCountMap(state ? *state : *mpState)->ValueAtKey(NodeId(node));
        return count ? *count : 0;
    }
    // A frame of `seconds`: the clock, the script threads, the manager.
    void Step(float seconds = 0.1f)
    {
        NodeTestClock::Advance(seconds);
        Metrics::mFrameTime = seconds;
        ScriptManager::UpdateThreads();
        Frame();
    }
    static void SetCoins(int coins) { GameLogic::GetProperties()->SetKeyValue<int>(Symbol("Coins"), coins); }
    static int Coins()
    {
        const int* coins = GameLogic::GetProperties()->GetKeyValue<int>(Symbol("Coins"), true);
        return coins ? *coins : -1;
    }
    // Records each node's begin as its id less kG + 0x900, in hex ("dlg begin"/"dlg end" too).
    void RecordNodes()
    {
        Run("function OnDlgBegin(id) record('dlg begin') end\n"
            "function OnDlgEnd(id) record('dlg end') end\n"
            "function OnNodeBegin(dlg, node, id, count) record(string.format('%x', tonumber(string.sub(node, 9)) - " +
            std::to_string(kG + 0x900) + ")) end\n");
        DlgCallbacks::cbDlgBegin.AddCallback(String("OnDlgBegin"));
        DlgCallbacks::cbDlgEnd.AddCallback(String("OnDlgEnd"));
        DlgCallbacks::SetNodeBeginLuaCallback(DlgConstants::eDlgNodeClassID_All, String("OnNodeBegin"));
    }

    static int LuaSleep(lua_State* L)
    {
        Ptr<ScriptObject> thread = ScriptManager::smpExecutingThread;
        ScriptManager::SleepThread(thread, float(lua_tonumber(L, 1)));
        if (thread && thread->mType == ScriptObject::eSleepingThread)
            return ScriptManager::DoYield(L);
        return 0;
    }

    NodeTestClock mClock;
    Handle<Dlg> mNodes;
    std::pair<float, float> mSavedMetrics;
};

}  // namespace zqtest
