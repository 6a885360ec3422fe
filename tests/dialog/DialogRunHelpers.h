#pragma once
// The running graphs' tests: the test acts as the executor. It makes contexts over the graph
// "run.dlog" of tools/fixtures/make_dlog_fixtures.py (whose node ids R(...) names) with an id
// generator and a runtime state set of its own, starts instances, and calls Update and
// ProcessEvents as the manager does. Script functions that record what they are given read back
// through Lua.

#include "DialogTestHelpers.h"

#include "dialog/runtime/DlgCallbacks.h"
#include "dialog/runtime/DlgContext.h"
#include "dialog/runtime/DlgContextVisitor.h"
#include "dialog/runtime/DlgEvent.h"
#include "dialog/runtime/DlgInstance.h"
#include "dialog/runtime/DlgNodeInstance.h"
#include "dialog/runtime/DlgNodeInstanceStartExitText.h"
#include "meta/ops/ContainerMetaOps.h"

#include "lauxlib.h"

#include <functional>
#include <string>
#include <vector>

namespace zqtest {

// A node of run.dlog: its id is kG + 0x300 + offset.
inline DlgObjID R(uint64_t offset)
{
    DlgObjID id;
    id.mID.mCrc64 = kG + 0x300 + offset;
    return id;
}

// Records the ids a completed-callback list is called with.
struct CompletedRecorder {
    void Completed(int id) { mIds.push_back(id); }
    std::vector<int> mIds;
};
inline void PtrModifyRefCount(CompletedRecorder*, int) {}

// A node whose runtime runs the test's function at each update (3 without one), and answers for a
// nested instance the test gives it. Each instance made is kept in spLast.
class HookNodeInstance : public DlgNodeInstance {
public:
    using DlgNodeInstance::DlgNodeInstance;
    ~HookNodeInstance() override = default;

    int Update() override
    {
        VisitSelfOnce();
        return smHook ? smHook(*this) : (mState = eStateFinished);
    }
    void Accept(Ptr<DlgContextVisitor> visitor) override
    {
        if (visitor)
            visitor->VisitDlgNodeInstanceDefault(Ptr<DlgNodeInstance>(this));
    }
    void Pause() override { ++mPauses; }
    void Resume() override { ++mResumes; }
    void OnForceStop() override { ++mForceStops; }
    Ptr<DlgInstance> GetOwnedDlgInstance() override { return mpOwned; }

    static inline std::function<int(HookNodeInstance&)> smHook;
    static inline HookNodeInstance* spLast = nullptr;
    Ptr<DlgInstance> mpOwned;
    int mPauses = 0;
    int mResumes = 0;
    int mForceStops = 0;
};

class HookNode : public DlgNodeStart {
public:
    Ptr<DlgNodeInstance> CreateInstance(Ptr<DlgContext> context, const Handle<Dlg>& dlg) override
    {
        HookNodeInstance* made = new HookNodeInstance(context, dlg, WeakPtr<DlgNode>(this));
        Ptr<DlgNodeInstance> instance(made);
        instance->Init();
        HookNodeInstance::spLast = made;
        return instance;
    }
};

class DialogRunTest : public DialogTest {
protected:
    void SetUp() override
    {
        DialogTest::SetUp();
        mpState = new PropertySet();
        mpState->mPropertyFlags.Set(PropertySet::eRuntimeSet);
        mRun = Load("run.dlog");
        ASSERT_TRUE(mRun.ObjectPointer());
    }
    void TearDown() override
    {
        HookNodeInstance::smHook = nullptr;
        HookNodeInstance::spLast = nullptr;
        DlgCallbacks::Shutdown();
        mRun.Clear();
        delete mpState;
        DialogTest::TearDown();
    }

    Ptr<DlgContext> Context(DlgContext::Mode mode = DlgContext::eModeRun)
    {
        return Ptr<DlgContext>(new DlgContext(mRun, mode, Ptr<UID::Generator>(&mGenerator), Ptr<PropertySet>(mpState)));
    }
    // An instance of a new context, made and initialised as an executor does.
    Ptr<DlgInstance> Start(uint64_t node, DlgContext::Mode mode = DlgContext::eModeRun)
    {
        return Start(Context(mode), node);
    }
    Ptr<DlgInstance> Start(Ptr<DlgContext> context, uint64_t node)
    {
        Ptr<DlgInstance> instance(new DlgInstance(context, Handle<Dlg>(), R(node)));
        instance->Init();
        instance->mCompletedCallbacks.AddCallback(&mCompleted, &CompletedRecorder::Completed);
        return instance;
    }
    // The manager's rounds for one instance: Update, then ProcessEvents, until it finishes, an event
    // is not handled or 25 rounds have passed. The last Update's answer.
    static int Step(const Ptr<DlgInstance>& instance, int permissions = 3)
    {
        int state = 0;
        for (int round = 0; round < 25; ++round) {
            state = instance->Update();
            if (state == DlgInstance::eStateFinished || !instance->ProcessEvents(Flags(permissions)))
                break;
        }
        return state;
    }
    // The node's execution count in the test's state set.
    int Count(uint64_t node)
    {
        const int* count = DlgContext::GetExecutionCountMap(*mpState)->ValueAtKey(R(node));
        return count ? *count : 0;
    }
    // The node's instance in a new context.
    Ptr<DlgNodeInstance> NodeInstance(uint64_t node, DlgContext::Mode mode = DlgContext::eModeRun)
    {
        return mRun->FindNode(R(node))->CreateInstance(Context(mode), Handle<Dlg>());
    }

    // A hook node of the run graph with that id, whose next link names `next` (0: none).
    HookNode* AddHookNode(uint64_t node, uint64_t next = 0)
    {
        HookNode* hook = new HookNode();
        hook->mDlgObjID = R(node);
        hook->mNext.mDlgObjID = next ? R(next) : DlgObjID::msNULL;
        mRun->mNodes.Push_Back(Ptr<DlgNode>(hook));
        mRun->AddNodeToLookupMaps(Ptr<DlgNode>(hook));
        return hook;
    }

    // --- scripts ---
    void Run(const char* code)
    {
        lua_State* L = State();
        if (luaL_dostring(L, code) != 0) {
            ADD_FAILURE() << code << ": " << lua_tostring(L, -1);
            lua_pop(L, 1);
        }
    }
    // The text a Lua expression gives.
    std::string Text(const char* expression)
    {
        lua_State* L = State();
        const int index = Push(expression);
        const char* text = lua_tostring(L, index);
        std::string result = text ? text : "(not a text)";
        lua_settop(L, index - 1);
        return result;
    }
    // Defines record(...), which appends its arguments (joined by blanks) to the list "calls", and
    // Calls(), the list joined by "|".
    void DefineRecorder()
    {
        Run("calls = {}\n"
            "function record(...)\n"
            "  local parts = {}\n"
            "  for i = 1, select('#', ...) do parts[i] = tostring(select(i, ...)) end\n"
            "  calls[#calls + 1] = table.concat(parts, ' ')\n"
            "end\n");
    }
    std::string Calls() { return Text("table.concat(calls, '|')"); }

    UID::Generator mGenerator;
    PropertySet* mpState = nullptr;
    Handle<Dlg> mRun;
    CompletedRecorder mCompleted;
};

// The decimal text of a run.dlog node id, as scripts see it after "dlg_id: ".
inline std::string IdText(uint64_t node) { return std::to_string(kG + 0x300 + node); }

}  // namespace zqtest
