#pragma once
// The executor's tests: the dialog graphs are live and the real manager runs the graph "flow.dlog"
// of tools/fixtures/make_dlog_fixtures.py (whose node ids F(...) names; chains.dlog beside it, for
// jumps into another graph), a frame being the manager's periodic call. Contexts take their ids
// from the manager and count into the test's state set. Scripts reach the manager through three
// functions of the test's own: TestDlgStop(id, wake) stops a run (removing it), TestDlgWait(id)
// puts the running thread to sleep on a run (and yields when it slept), TestDlgRun(node) starts a
// run at a node of flow.dlog. record(...) and Calls() are DialogRunTest's.

#include "DialogRunHelpers.h"

#include "dialog/DlgNodeJump.h"
#include "dialog/runtime/DlgExecutor.h"
#include "dialog/runtime/DlgManager.h"
#include "dialog/runtime/DlgNodeInstanceConditional.h"
#include "dialog/runtime/DlgNodeInstanceJump.h"
#include "dialog/runtime/DlgUtils.h"
#include "resources/cache/HandleObjectInfo.h"
#include "scripting/ScriptManager.h"
#include "scripting/ScriptObject.h"

namespace zqtest {

// A node of flow.dlog: its id is kG + 0x500 + offset.
inline DlgObjID F(uint64_t offset)
{
    DlgObjID id;
    id.mID.mCrc64 = kG + 0x500 + offset;
    return id;
}
inline std::string FlowText(uint64_t offset) { return std::to_string(kG + 0x500 + offset); }

class DialogManagerTest : public DialogRunTest {
public:
    void SetUp() override
    {
        DialogRunTest::SetUp();
        mChains = Load("chains.dlog");
        mFlow = Load("flow.dlog");
        ASSERT_TRUE(mFlow.ObjectPointer());
        DlgUtils::sgDialogSystemVersion = 2;
        DlgManager::Initialize();
        mpManager = DlgManager::GetManager();
        ASSERT_NE(mpManager, nullptr);
        spTest = this;
        lua_State* L = State();
        lua_register(L, "TestDlgStop", &LuaStop);
        lua_register(L, "TestDlgWait", &LuaWait);
        lua_register(L, "TestDlgRun", &LuaRun);
        DefineRecorder();
    }
    void TearDown() override
    {
        DlgManager::Shutdown();
        DlgUtils::ResetDialog20Enabled();
        spTest = nullptr;
        mFlow.Clear();
        mChains.Clear();
        DialogRunTest::TearDown();
    }

    // A new live (or evaluation) context over flow.dlog, its id from the manager.
    Ptr<DlgContext> FlowContext(DlgContext::Mode mode = DlgContext::eModeRun)
    {
        return Ptr<DlgContext>(new DlgContext(mFlow, mode, Ptr<UID::Generator>(), Ptr<PropertySet>(mpState)));
    }
    // A run of the manager at the node of flow.dlog, not yet updated; its completed callbacks feed
    // mCompleted. The id, -1 when nothing started.
    int RunAt(uint64_t node, bool updateNow = false)
    {
        const int id = mpManager->RunDlg(FlowContext(), F(node), updateNow, true);
        if (Ptr<DlgInstance> instance = mpManager->FindDlg(id))
            instance->mCompletedCallbacks.AddCallback(&mCompleted, &CompletedRecorder::Completed);
        return id;
    }
    void Frame() { mpManager->PeriodicCall(); }
    int FlowCount(uint64_t node)
    {
        const int* count = DlgContext::GetExecutionCountMap(*mpState)->ValueAtKey(F(node));
        return count ? *count : 0;
    }
    // The node's instance in a new context over flow.dlog.
    Ptr<DlgNodeInstance> FlowNodeInstance(uint64_t node, DlgContext::Mode mode = DlgContext::eModeRun)
    {
        return mFlow->FindNode(F(node))->CreateInstance(FlowContext(mode), Handle<Dlg>());
    }
    // Records the dialog begin and end callbacks as "dlg begin <id>" and "dlg end <id>", and each
    // node's begin as "<node id less kG, in hex>" (flow.dlog's nodes read "5..").
    void RecordRuns()
    {
        Run("function OnDlgBegin(id) record('dlg begin', id) end\n"
            "function OnDlgEnd(id) record('dlg end', id) end\n"
            "function OnNodeBegin(dlg, node, id) record(string.format('%x', tonumber(string.sub(node, 9)) - " +
            std::to_string(kG) + ")) end\n");
        DlgCallbacks::cbDlgBegin.AddCallback(String("OnDlgBegin"));
        DlgCallbacks::cbDlgEnd.AddCallback(String("OnDlgEnd"));
        DlgCallbacks::SetNodeBeginLuaCallback(DlgConstants::eDlgNodeClassID_All, String("OnNodeBegin"));
    }
    void Run(const std::string& code) { DialogRunTest::Run(code.c_str()); }

    static int LuaStop(lua_State* L)
    {
        DlgManager::GetManager()->StopDlg(int(lua_tonumber(L, 1)), true, lua_toboolean(L, 2) != 0);
        return 0;
    }
    static int LuaWait(lua_State* L)
    {
        Ptr<ScriptObject> thread = ScriptManager::smpExecutingThread;
        ScriptManager::SleepThread(thread, -1, int(lua_tonumber(L, 1)));
        if (thread && thread->mType == ScriptObject::eSleepingThread)
            return ScriptManager::DoYield(L);
        return 0;
    }
    static int LuaRun(lua_State* L)
    {
        lua_pushnumber(L, lua_Number(spTest->RunAt(uint64_t(lua_tonumber(L, 1)))));
        return 1;
    }

    static inline DialogManagerTest* spTest = nullptr;
    Handle<Dlg> mFlow;
    Handle<Dlg> mChains;
    DlgManager* mpManager = nullptr;
};

}  // namespace zqtest
