// The saved game's dialog state: "all_dlg_state.prop" as a restored game brings it
// (tools/fixtures/make_prop_fixtures.py: execution counts, and the died-off flag under the key the
// generator computes from the node's id) is the state a live run sees, and what the engine writes
// of it after a run is, byte for byte, what the generator makes for the same counts.

#include "DialogRunHelpers.h"

#include "dialog/runtime/DlgManager.h"

namespace zqtest {
namespace {

class DlgStateFileTest : public DialogRunTest {};

TEST_F(DlgStateFileTest, ARestoredStateIsWhatTheRunSeesAndWritesBack)
{
    AddFile("all_dlg_state.prop", MemoryFileSysScope::ReadFixture("prop/dialog/all_dlg_state.prop"));
    Handle<PropertySet> restored(String("all_dlg_state.prop"));
    ASSERT_TRUE(restored.ObjectPointer());
    Handle<PropertySet> state = DlgManager::GetAllDlgState();
    ASSERT_EQ(state.ObjectPointer(), restored.ObjectPointer());

    DefineRecorder();
    Run("function OnBegin(g, id, i, count) record(count) end");
    DlgCallbacks::SetNodeBeginLuaCallback(DlgConstants::eDlgNodeClassID_Start, String("OnBegin"));
    Clear();
    auto start = [this, &restored](uint64_t node) {
        Ptr<DlgContext> context(new DlgContext(mRun, DlgContext::eModeRun, Ptr<UID::Generator>(&mGenerator), nullptr));
        EXPECT_EQ(context->mpInstanceProps.Get(), restored.ObjectPointer());
        EXPECT_EQ(context->GetIDExecutionCount(R(0x01)), node == 0x01 ? 2 : 3);
        EXPECT_EQ(context->GetIDExecutionCount(R(0x22)), 5);
        EXPECT_EQ(Start(context, node)->Update(), DlgInstance::eStateFinished);
    };
    start(0x01);  // Start (2 runs before), Text, Start
    start(0x31);  // the Text that died off in the restored game, then a Start
    EXPECT_EQ(Calls(), "2|0|0");
    EXPECT_TRUE(mEntries.With("Warning").empty());

    EXPECT_EQ(Write(*state.ObjectPointer(), "written_all_dlg_state.prop"),
              MemoryFileSysScope::ReadFixture("prop/dialog/written_all_dlg_state.prop"));
}

}  // namespace
}  // namespace zqtest
