// The dialog-graph manager and the live-system switch: the classes registered in order and emptied
// at shutdown, the game's switch file, the one-way switch (which makes the manager when made late),
// the node class names, a run's ending work in order (idles, callbacks, post-exit scripts), ending
// work that stops its own run, script threads waiting on runs, scene changes, and the answers the
// folder gives the engine, the language folder, scenes and text objects.

#include "DialogManagerHelpers.h"

#include "acting/IdleManager.h"
#include "animation/Chore.h"
#include "core/thread/Periodic.h"
#include "dialog/DlgNodeExchange.h"
#include "dialog/DlgServices.h"
#include "scene/DialogTextServices.h"

namespace zqtest {
namespace {

using DlgManagerTest = DialogManagerTest;

std::vector<std::string> NodeClassNames()
{
    std::vector<std::string> names;
    for (const Ptr<DlgNodeClassInfo>& info : DlgNode::msNodeClasses)
        names.push_back(std::to_string(info->mClassID) + (info->mName == Symbol(String("Jump")) ? "J" : ""));
    return names;
}

// Notes, at each end callback, whether the idle has stopped.
struct IdleWatch {
    void Ended(int) { mStopped.push_back(!mpIdle->mpController); }
    IdleInstance* mpIdle = nullptr;
    std::vector<bool> mStopped;
};
inline void PtrModifyRefCount(IdleWatch*, int) {}

bool Listed(Periodic* object)
{
    for (Periodic* p = Periodic::PeriodicList.mpHead; p; p = p->ListNode<Periodic, 0>::mpNext) {
        if (p == object)
            return true;
    }
    return false;
}

TEST_F(DlgManagerTest, StartRegistersTheClassesInOrderAndShutdownEmptiesEverything)
{
    // Cancel choices, choices, conditional, chore, exchange, exit, idle, jump, logic, notes, script, sequence,
    // parallel, start, text, wait; the choice, the pre and post choices, the case and the sequence's
    // and parallel's elements among the children.
    EXPECT_EQ(NodeClassNames(), (std::vector<std::string>{"15", "1", "2", "3", "4", "5", "6", "7J", "8", "14", "9",
                                                          "10", "16", "11", "12", "13"}));
    std::vector<int> children;
    for (const Ptr<DlgChildClassInfo>& info : DlgChild::msChildClasses)
        children.push_back(info->mClassID);
    EXPECT_EQ(children, (std::vector<int>{100, 101, 102, 104, 103, 107}));
    EXPECT_EQ(DlgDownstreamVisibilityConditions::msNodeIDToFlagMap[12], 0x800);
    EXPECT_TRUE(mpManager->mbInitialized);
    EXPECT_TRUE(Listed(mpManager));
    EXPECT_EQ(mpManager->mChoreInstanceOwnerID, -1);
    EXPECT_EQ(mpManager->GetNextUniqueID(false), 1);
    // A second start does nothing.
    DlgManager::Initialize();
    EXPECT_EQ(DlgManager::GetManager(), mpManager);
    EXPECT_EQ(DlgNode::msNodeClasses.mSize, 16);

    // Shutdown ends the runs (their end callbacks gone first) and empties the registries.
    RecordRuns();
    const int id = RunAt(0x61);
    Frame();
    Run("calls = {}");
    DlgManager::Shutdown();
    EXPECT_EQ(DlgManager::GetManager(), nullptr);
    EXPECT_FALSE(Listed(mpManager));
    EXPECT_EQ(DlgNode::msNodeClasses.mSize, 0);
    EXPECT_EQ(DlgChild::msChildClasses.mSize, 0);
    EXPECT_EQ(DlgCallbacks::cbDlgEnd.GetNumCallbacks(), 0);
    EXPECT_TRUE(DlgCallbacks::luaCBDlgNodeBegin.empty());
    EXPECT_EQ(Calls(), "");
    EXPECT_GT(id, 0);
    DlgManager::Shutdown();  // again: nothing

    // With the classic dialogs live there is no manager to make.
    DlgUtils::sgDialogSystemVersion = 1;
    DlgManager::Initialize();
    EXPECT_EQ(DlgManager::GetManager(), nullptr);
    EXPECT_EQ(DlgNode::msNodeClasses.mSize, 0);
}

TEST_F(DlgManagerTest, TheGamesSwitchFileDecidesWhichSystemIsLive)
{
    const struct Case {
        const char* mFixture;  // none: no file
        bool mGraphs;
    } cases[] = {
        {nullptr, false},
        {"dialog_system_info.prop", true},
        {"dialog_system_info_classic.prop", false},
        {"dialog_system_info_nokey.prop", false},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.mFixture ? row.mFixture : "no file");
        mpData->mFiles.erase("dialog_system_info.prop");
        if (row.mFixture) {
            AddFile("dialog_system_info.prop",
                    MemoryFileSysScope::ReadFixture(std::string("prop/lifecycle/") + row.mFixture));
            Handle<PropertySet> stale(String("dialog_system_info.prop"));
            if (HandleObjectInfo* record = stale.GetHandleObjectInfo())
                record->Unload();
        }
        DlgUtils::ResetDialog20Enabled();
        EXPECT_EQ(DlgUtils::sgDialogSystemVersion, -1);
        EXPECT_EQ(DlgUtils::Dialog20Enabled(), row.mGraphs);
        EXPECT_EQ(EngineDialogServices::Get().Dialog20Enabled(), row.mGraphs);
        EXPECT_EQ(DlgUtils::sgDialogSystemVersion, row.mGraphs ? 2 : 1);
        // Decided once: the file is not read again.
        mpData->mFiles.erase("dialog_system_info.prop");
        EXPECT_EQ(DlgUtils::Dialog20Enabled(), row.mGraphs);
    }
}

// Enabling goes one way, each refusal with its line; a switch made with the classic dialogs
// running makes the manager, and a graph runs.
TEST_F(DlgManagerTest, TheSwitchGoesOneWayAndMakesTheManagerWhenMadeLate)
{
    DlgManager::Shutdown();
    DlgUtils::ResetDialog20Enabled();
    ASSERT_FALSE(DlgUtils::Dialog20Enabled());
    DlgManager::Initialize();
    ASSERT_EQ(DlgManager::GetManager(), nullptr);
    Clear();
    const struct Step {
        bool mEnable;
        const char* mLine;  // null: none
    } steps[] = {
        {false, nullptr},
        {true, "Dialog 2.0 Enabled"},
        {true, nullptr},
        {false, "Can't disable Dialog 2.0 once enabled"},
    };
    for (const Step& step : steps) {
        Clear();
        EngineDialogServices::Get().Dialog20SetEnabled(step.mEnable);
        const std::vector<std::string> lines = Lines();
        if (step.mLine) {
            ASSERT_EQ(lines.size(), 1u) << step.mLine;
            EXPECT_EQ(lines[0], step.mLine);
            EXPECT_EQ(mEntries.mEntries[0].mCategory, "Dlg System");
        } else {
            EXPECT_TRUE(lines.empty()) << step.mEnable;
        }
    }
    EXPECT_TRUE(DlgUtils::Dialog20Enabled());
    mpManager = DlgManager::GetManager();
    ASSERT_NE(mpManager, nullptr);
    EXPECT_EQ(DlgNode::msNodeClasses.mSize, 16);
    RunAt(0x11);
    Frame();
    EXPECT_EQ(FlowCount(0x12), 1);
}

TEST_F(DlgManagerTest, NodeClassNamesInAnyCase)
{
    const struct Case {
        const char* mName;
        int mID;
    } cases[] = {{"Exchange", 4}, {"choices", 1}, {"CONDITIONAL", 2},     {"Parallel", 16}, {"notes", 14},
                 {"wait", 13},    {"start", 11},  {"cancel choices", 18}, {"all", 18},      {"", 18}};
    for (const Case& row : cases)
        EXPECT_EQ(DlgUtils::NodeClassIDByName(String(row.mName)), row.mID) << row.mName;
}

// The run's idle group stops its idles first; then the end callbacks; then the post-exit scripts,
// first to last, the empty one skipped. An evaluation has no beginning or ending work.
TEST_F(DlgManagerTest, ARunsEndingWorkComesInOrder)
{
    RecordRuns();
    auto* chore = static_cast<Chore*>(MetaClassDescription_Typed<Chore>::GetMetaClassDescription()->New());
    chore->mName = "idle.chore";
    chore->mLength = 2.0f;
    mpCache->AddCachedObject<Chore>("idle.chore", chore);
    const int id = RunAt(0x61);
    Ptr<DlgInstance> instance = mpManager->FindDlg(id);
    Ptr<IdleGroup> group = IdleManager::msIdleManager->GetIdleGroup(instance->GetUniqueContextSymbol(), true);
    Ptr<IdleInstance> idle = group->GetIdleInstance(IdleConstants::eSlotIdle1, true);
    idle->Play(Handle<Chore>("idle.chore"), IdleConstants::eTransitionImmediate, 0.0f);
    ASSERT_TRUE(idle->mpController);
    IdleWatch watch;
    watch.mpIdle = idle.Get();
    DlgCallbacks::cbDlgEnd.AddCallback(&watch, &IdleWatch::Ended);
    instance->AddPostExitScript(String("record('first')"));
    instance->AddPostExitScript(String(""));
    instance->AddPostExitScript(String("record('second')"));
    instance = nullptr;
    Frame();
    Frame();
    const std::string ids = std::to_string(id);
    EXPECT_EQ(Calls(), "dlg begin " + ids + "|561|562|563|dlg end " + ids + "|first|second");
    EXPECT_EQ(watch.mStopped, std::vector<bool>{true});

    Run("calls = {}");
    mpManager->RunDlg(FlowContext(DlgContext::eModeEvaluate), F(0x11), true, true);
    Frame();
    EXPECT_EQ(Calls(), "");
    DlgCallbacks::cbDlgEnd.RemoveCallbacks(&watch);
    IdleManager::msIdleManager->Clear();
}

// An end callback that stops its own run finds it ending: the run ends once.
TEST_F(DlgManagerTest, EndingWorkThatStopsItsOwnRunEndsItOnce)
{
    Run("ends = 0\nfunction StopMe(id) ends = ends + 1 TestDlgStop(id, true) end");
    DlgCallbacks::cbDlgEnd.AddCallback(String("StopMe"));
    for (bool inWalk : {true, false}) {
        SCOPED_TRACE(inWalk);
        Run("ends = 0");
        mCompleted.mIds.clear();
        const int id = RunAt(0x61);
        if (inWalk) {
            Frame();
            Frame();  // it ends at the end of this walk
        } else {
            mpManager->StopDlg(id, true, false);
        }
        EXPECT_EQ(Text("ends"), "1");
        EXPECT_FALSE(mpManager->FindDlg(id));
        EXPECT_EQ(mCompleted.mIds.size(), inWalk ? 1u : 0u);
    }
}

// Threads waiting on runs: woken when the run ends or is stopped with its waiters woken; one that
// waits on an id nothing runs under goes on at once; a scene change ends the runs without waking.
TEST_F(DlgManagerTest, ScriptThreadsWaitingOnRuns)
{
    Run("function Waiter(id) record('waits') TestDlgWait(id) record('woken') end");
    const struct Case {
        const char* mName;
        bool mRunning;  // the thread waits on a run (else on an id nothing runs under)
        std::function<void(DlgManagerTest&, int)> mThen;
        const char* mCalls;
    } cases[] = {
        {"the run ends", true, [](DlgManagerTest& t, int) { t.Frame(), t.Frame(); }, "waits|woken"},
        {"a dead id", false, nullptr, "waits|woken"},
        {"stopped, waking", true, [](DlgManagerTest& t, int id) { t.mpManager->StopDlg(id, true, true); },
         "waits|woken"},
        {"stopped without waking", true, [](DlgManagerTest& t, int id) { t.mpManager->StopDlg(id, true, false); },
         "waits"},
        {"the scenes change", true, [](DlgManagerTest&, int) { SceneDlgServices::Get().DlgManagerOnChangeScenes(); },
         "waits"},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.mName);
        Run("calls = {}");
        const int id = row.mRunning ? RunAt(0x61) : 999;
        ScriptManager::Execute(String(("Waiter(" + std::to_string(id) + ")").c_str()));
        if (row.mThen)
            row.mThen(*this, id);
        EXPECT_EQ(Calls(), row.mCalls);
        EXPECT_EQ(mpManager->mInstances.mSize, 0);
    }
}

TEST_F(DlgManagerTest, TheFolderAnswersTheEngineLanguageScenesAndTexts)
{
    // The language folder: the endless-alias bit and the run making a chore.
    LanguageDialogServices& language = LanguageDialogServices::Get();
    EXPECT_FALSE(language.AllowEndlessLangAliasChain());
    mpManager->mBehaviorFlags |= DlgManager::eBehaviorAllowEndlessLangAliasChain;
    EXPECT_TRUE(language.AllowEndlessLangAliasChain());
    EXPECT_EQ(language.GetCurrentInstanceID(), -1);
    mpManager->mChoreInstanceOwnerID = 12;
    EXPECT_EQ(language.GetCurrentInstanceID(), 12);

    // Text objects: the first text node from the named node, its comments removed.
    String text("unchanged");
    EXPECT_TRUE(DlgTextServices::Get().GetDlgNodeText(mChains, String("start0"), text));
    EXPECT_EQ(text, "Hello.");
    text = "unchanged";
    EXPECT_FALSE(DlgTextServices::Get().GetDlgNodeText(mChains, String("nowhere"), text));
    EXPECT_FALSE(DlgTextServices::Get().GetDlgNodeText(Handle<PropertySet>(), String("start0"), text));
    EXPECT_EQ(text, "unchanged");

    // Scripts: a wait on a run joins its completed callbacks; one on no run is refused.
    const int id = RunAt(0x61);
    ScriptManager::Execute(String(("TestDlgWait(" + std::to_string(id) + ")").c_str()));
    EXPECT_EQ(mpManager->FindDlg(id)->mCompletedCallbacks.GetNumCallbacks(), 2);  // the test's and the thread's
    ScriptObject* thread = ScriptObject::msThreadList.mpTail;
    ASSERT_NE(thread, nullptr);
    EXPECT_FALSE(ScriptDlgServices::Get().AddDlgWait(*thread, 999));
    ScriptDlgServices::Get().RemoveDlgWait(*thread, id);
    EXPECT_EQ(mpManager->FindDlg(id)->mCompletedCallbacks.GetNumCallbacks(), 1);

    // Scenes: every run stopped, the exchanges' agent remap emptied.
    Map<String, String> remap;
    remap[String("Hero")] = String("Stranger");
    DlgNodeExchange::SetAgentRemap(remap);
    SceneDlgServices::Get().DlgManagerOnChangeScenes();
    EXPECT_EQ(mpManager->mInstances.mSize, 0);
    EXPECT_TRUE(DlgNodeExchange::GetAgentRemap()->empty());
    // Without a manager nothing answers.
    DlgManager::Shutdown();
    EXPECT_FALSE(language.AllowEndlessLangAliasChain());
    EXPECT_EQ(language.GetCurrentInstanceID(), -1);
    EXPECT_FALSE(DlgTextServices::Get().GetDlgNodeText(mChains, String("start0"), text));
    SceneDlgServices::Get().DlgManagerOnChangeScenes();
}

}  // namespace
}  // namespace zqtest
