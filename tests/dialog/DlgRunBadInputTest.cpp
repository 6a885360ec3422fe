// What a running graph meets that it must survive (run under ASan): nodes that stop or let go of
// their own graph while they run, graphs unloaded between and during updates, loops of nodes that
// never yield, graph and function names that are not what they seem, and script callbacks that fail
// or yield.

#include "DialogRunHelpers.h"

#include "game_state/GameLogic.h"
#include "resources/cache/HandleObjectInfo.h"

namespace zqtest {
namespace {

class DlgRunBadInputTest : public DialogRunTest {
protected:
    void Unload(Handle<Dlg>& dlg) { ASSERT_TRUE(dlg.GetHandleObjectInfo()->Unload()); }
};

// The hook node (then Text 0x61) lets go of its graph's last pointer, and stops it or not.
TEST_F(DlgRunBadInputTest, ANodeThatLetsGoOfItsOwnGraph)
{
    for (bool stop : {true, false}) {
        AddHookNode(0x90 + stop, 0x61);
        Ptr<DlgInstance> holder = Start(0x90 + stop);
        DlgInstance* instance = holder.Get();
        HookNodeInstance::smHook = [&](HookNodeInstance& node) {
            if (stop)
                instance->StopCurNodeInstance();
            holder = nullptr;
            return node.mState = DlgNodeInstance::eStateFinished;
        };
        mCompleted.mIds.clear();
        EXPECT_EQ(instance->Update(), DlgInstance::eStateFinished);  // its last use
        EXPECT_EQ(mCompleted.mIds.size(), 1u) << stop;
        EXPECT_EQ(Count(0x61), stop ? 0 : 1) << stop;
    }
}

TEST_F(DlgRunBadInputTest, AGraphUnloadedBetweenUpdates)
{
    // At the exit, which yields: it ends as it would have.
    Ptr<DlgInstance> atExit = Start(0x21);
    EXPECT_EQ(atExit->Update(), DlgInstance::eStateRunning);
    Unload(mRun);
    EXPECT_EQ(Step(atExit), DlgInstance::eStateFinished);

    // Before its first node ran: the node is gone, so it is not visible and nothing runs.
    Ptr<DlgInstance> fresh = Start(0x01);
    Unload(mRun);
    EXPECT_EQ(fresh->Update(), DlgInstance::eStateFinished);
    EXPECT_EQ(Count(0x01), 0);
    EXPECT_EQ(mCompleted.mIds.size(), 2u);

    // While a node runs: its end callback and the walk along its links find nothing.
    AddHookNode(0x90, 0x61);
    Ptr<DlgInstance> during = Start(0x90);
    HookNodeInstance::smHook = [this](HookNodeInstance& node) {
        Unload(mRun);
        return node.mState = DlgNodeInstance::eStateFinished;
    };
    EXPECT_EQ(during->Update(), DlgInstance::eStateFinished);
    EXPECT_EQ(Count(0x61), 0);

    // A graph that does not exist: nothing to start at.
    Ptr<DlgContext> nowhere(new DlgContext(Handle<Dlg>(String("missing.dlog")), DlgContext::eModeRun,
                                           Ptr<UID::Generator>(&mGenerator), Ptr<PropertySet>(mpState)));
    EXPECT_EQ(Start(nowhere, 0x01)->Update(), DlgInstance::eStateFinished);
}

// Start -> Start -> back, and Start -> hidden Text -> hidden Text -> back: each ends with the line
// after the cap, in one update.
TEST_F(DlgRunBadInputTest, LoopsThatNeverYieldEndWithALine)
{
    struct Case {
        const char* mName;
        uint64_t mStart;
        int mRan;  // nodes that completed
    } cases[] = {
        {"a loop of nodes that complete at once", 0x41, DlgInstance::kMaxNodesPerUpdate},
        {"a loop of hidden nodes", 0x51, 1},
    };
    for (const Case& row : cases) {
        Clear();
        mCompleted.mIds.clear();
        Ptr<DlgInstance> instance = Start(row.mStart);
        EXPECT_EQ(instance->Update(), DlgInstance::eStateFinished) << row.mName;
        EXPECT_EQ(Count(row.mStart) + Count(row.mStart + 1) + Count(row.mStart + 2), row.mRan) << row.mName;
        const std::vector<ConsoleEntry> lines = mEntries.With("without one yielding");
        ASSERT_EQ(lines.size(), 1u) << row.mName;
        EXPECT_EQ(lines[0].mText, "Warning, dialog instance " + std::to_string(instance->miUniqueID) +
                                      " went through 100000 nodes in one update without one yielding.  Ending it.")
            << row.mName;
        EXPECT_EQ(lines[0].mCategory, "Dlg System");
        EXPECT_EQ(mCompleted.mIds.size(), 1u) << row.mName;
        EXPECT_FALSE(instance->mpCurNodeInstance) << row.mName;
    }
}

// The graph's name goes to the callback as a value; a function name is only ever a name.
TEST_F(DlgRunBadInputTest, NamesReachCallbacksUnchanged)
{
    DefineRecorder();
    Run("function OnBegin(...) record(...) end\ninjected = false");
    const std::string name = "say \"hi\")\nrecord('x') --.dlog";
    AddFile(name.c_str(), Fixture("run.dlog"));
    Handle<Dlg> quoted{String(name.c_str())};
    ASSERT_TRUE(quoted.ObjectPointer());
    DlgCallbacks::SetNodeBeginLuaCallback(DlgConstants::eDlgNodeClassID_All, String("OnBegin"));
    DlgCallbacks::SetNodeEndLuaCallback(DlgConstants::eDlgNodeClassID_All, String("record('x') injected = true --"));
    Ptr<DlgContext> context(
        new DlgContext(quoted, DlgContext::eModeRun, Ptr<UID::Generator>(&mGenerator), Ptr<PropertySet>(mpState)));
    Clear();
    EXPECT_EQ(Start(context, 0x61)->Update(), DlgInstance::eStateFinished);
    EXPECT_EQ(Calls(), name + " dlg_id: " + IdText(0x61) + " 1 0");
    EXPECT_EQ(Text("tostring(injected)"), "false");
    EXPECT_EQ(mEntries.With("does not exist").size(), 1u);
}

TEST_F(DlgRunBadInputTest, CallbacksThatFailOrYield)
{
    DefineRecorder();
    Run("function Fails() error('boom') end\n"
        "function Yields() record('before') coroutine.yield() record('after') end\n");
    DlgCallbacks::SetNodeBeginLuaCallback(DlgConstants::eDlgNodeClassID_Text, String("Fails"));
    DlgCallbacks::SetNodeEndLuaCallback(DlgConstants::eDlgNodeClassID_All, String("Yields"));
    Clear();
    Ptr<DlgInstance> instance = Start(0x01);
    EXPECT_EQ(instance->Update(), DlgInstance::eStateFinished);
    EXPECT_EQ(Count(0x03), 1);
    EXPECT_EQ(Calls(), "before|before|before");
    EXPECT_FALSE(mEntries.With("boom").empty());
}

}  // namespace
}  // namespace zqtest
