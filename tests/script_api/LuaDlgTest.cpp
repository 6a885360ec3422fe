// The Dlg collection from Lua on the real dialog-graph manager, over "script.dlog" of
// tools/fixtures/make_dlog_fixtures.py (node ids ScriptNode(...)): runs started by name, id text or child and
// waited on by script threads, the offered choices read and picked, the callbacks, the switch from
// the classic dialogs, and the questions and evaluations that run nothing. A frame moves the test
// clock, updates the script threads and makes the manager's periodic call.

#include "dialog/DialogChoreHelpers.h"

#include "dialog/DlgNodeExchange.h"
#include "dialog/runtime/DlgNodeInstanceChoices.h"
#include "scripting/LuaTestHelpers.h"

#include <string>
#include <tuple>
#include <vector>

namespace {

using zqtest::kG;

// A node or child of script.dlog: its id is kG + 0xB00 + offset.
uint64_t ScriptNode(uint64_t offset) { return kG + 0xB00 + offset; }
std::string ScriptIdText(uint64_t offset) { return "dlg_id: " + std::to_string(ScriptNode(offset)); }

class LuaDlgTest : public zqtest::DialogChoreTest {
protected:
    void SetUp() override
    {
        DialogChoreTest::SetUp();
        mScript = Load("script.dlog");
        ASSERT_TRUE(mScript.ObjectPointer());
        // Parents come from the project's settings; these tests give two sets one of their own.
        for (const auto& [object, key, value] :
             {std::tuple{ScriptNode(0x02), "Colour", "red"}, std::tuple{ScriptNode(0x12), "Choice Icon", "parent"}}) {
            PropertySet* parent = nullptr;
            const std::string name = std::string("parent_") + key + ".prop";
            AddSet(name.c_str(), &parent);
            parent->SetKeyValue<String>(Symbol(key), String(value));
            DlgObjectPropsOwner* owner = mScript->FindNode(Id(object)).Get();
            if (!owner)
                owner = mScript->FindChild(Id(object)).Get();
            ASSERT_NE(owner, nullptr);
            Handle<PropertySet> handle{String(name.c_str())};
            owner->mDlgObjectProps.GetProps(DlgObjectProps::eUserProps)->AddParent(handle, false);
        }
        Clear();
    }
    void AfterChores() override { mScript.Clear(); }
    // The values a Lua chunk returns, joined by ",".
    std::string Lua(const std::string& code) { return zqtest::RunLua(State(), code.c_str()); }
    void Frames(int count)
    {
        for (int i = 0; i < count; ++i)
            ChoreStep(0.1f);
    }
    // Starts a run as a script does; its id.
    int ScriptRun(const std::string& node) { return std::stoi(Lua("return DlgRun('script', " + node + ")")); }
    // The bytes of the saved dialog-graph state as a stream writes them.
    std::string SavedState()
    {
        Handle<PropertySet> state = DlgManager::GetAllDlgState();
        EXPECT_NE(state.ObjectPointer(), nullptr);
        return state.ObjectPointer() ? Write(*state.ObjectPointer(), "saved_state.prop") : std::string();
    }
    std::vector<std::string> LinesWith(const std::string& piece) const
    {
        std::vector<std::string> found;
        for (const std::string& line : Lines())
            if (line.find(piece) != std::string::npos)
                found.push_back(line);
        return found;
    }

    Handle<Dlg> mScript;
};

// A thread waits on a run that offers choices; the choices callback reads them and picks one, and
// the run ends through the picked choice's chain, which wakes the thread.
TEST_F(LuaDlgTest, AThreadWaitsOnARunWhoseChoicesTheScriptPicks)
{
    DefineRecorder();
    Run("function OnChoices(id)\n"
        "  shown = DlgGetChoices(id)\n"
        "  record('choices', #shown)\n"
        "  DlgSelectChoice(id, shown[2]['Choice ID'])\n"
        "end\n"
        "DlgAddCallbackChoicesAvailable('OnChoices')");
    ScriptManager::Execute("DlgRunAndWait('script', 'opening') done = 'yes'");
    EXPECT_EQ(Lua("return done"), "nil");
    Frames(1);
    EXPECT_EQ(Calls(), "choices 2");
    EXPECT_EQ(Lua("return done"), "nil");
    Frames(3);
    EXPECT_EQ(Lua("return done"), "yes");
    EXPECT_TRUE(mpManager->mInstances.mSize == 0);

    // The choice without an input has no entry; the icon of the second lies only in a parent set.
    EXPECT_EQ(Lua("local c = shown[1] return c['Choice Object ID'], c['First Line'], c['Choice Display Text'], "
                  "c['Choice Icon'], c['Choice Mood'], type(c['Choice ID']), type(c.Dlog)"),
              ScriptIdText(0x11) + ",It is a cube.,Ask about the cube,cube,nil,number,table");  // "[smiles]" removed
    EXPECT_EQ(Lua("local c = shown[2] return c['Choice Object ID'], c['First Line'], c['Choice Display Text'], "
                  "c['Choice Icon']"),
              ScriptIdText(0x12) + ",,Say goodbye,nil");
    // The object id text names the choice again.
    EXPECT_EQ(Lua("return DlgGetObjUserPropsValue('script', shown[2]['Choice Object ID'], 'Choice Display Text')"),
              "Say goodbye");
}

TEST_F(LuaDlgTest, ChoicesOfNoRunAreEmptyAndAPickOfNoChoiceWarns)
{
    ScriptManager::Execute("DlgRunAndWait('script', 'opening')");
    Frames(1);
    ASSERT_EQ(mpManager->mInstances.mSize, 1);
    const std::string run = std::to_string(mpManager->mInstances[0]->miUniqueID);
    EXPECT_EQ(Lua("return #DlgGetChoices(" + run + "), #DlgGetChoices(99999), #DlgGetChoices('x')"), "2,0,0");
    Clear();
    Lua("DlgSelectChoice(" + run + ", -3) DlgSelectChoice(99999, 4)");
    EXPECT_EQ(LinesWith("Warning, DlgSelectChoice"),
              (std::vector<std::string>{
                  "Warning, DlgSelectChoice( instance id: " + run +
                      ", choice id: -3 ) called, and instance and/or choice not found",
                  "Warning, DlgSelectChoice( instance id: 99999, choice id: 4 ) called, and instance and/or choice "
                  "not found"}));
    Frames(2);
    EXPECT_EQ(mpManager->mInstances.mSize, 1) << "nothing was picked";
}

// A callback that adds callbacks to its own list while the list is called reaches no freed entry.
TEST_F(LuaDlgTest, ACallbackAddingCallbacksToItsListIsSafe)
{
    DefineRecorder();
    Run("function Again(id) record('again') end\n"
        "function OnChoices(id) record('first') DlgAddCallbackChoicesAvailable('Again') "
        "DlgAddCallbackChoicesAvailable('Again') end\n"
        "DlgAddCallbackChoicesAvailable('OnChoices')");
    ScriptManager::Execute("DlgRunAndWait('script', 'opening')");
    Frames(1);
    EXPECT_EQ(DlgCallbacks::cbChoicesAvailable.GetNumCallbacks(), 3);
    EXPECT_EQ(Calls(), "first");
}

// A game started with the classic dialogs: the graph functions find no manager until the switch,
// which makes it, says so once, and lets a graph run to its end.
TEST_F(LuaDlgTest, TheSwitchFromClassicDialogsMakesTheManager)
{
    DlgManager::Shutdown();
    DlgUtils::sgDialogSystemVersion = 1;
    ASSERT_EQ(DlgManager::GetManager(), nullptr);
    ScriptManager::Execute("DlgRunAndWait('script', 'short') DlgWait(1) before = 'at once'");
    EXPECT_EQ(Lua("return before, DlgRun('script', 'short'), DlgIs20SystemEnabled(), DlgIsRunning(1), "
                  "#DlgGetChoices(1), DlgGetCurPlaybackController(1), DlgIsObjVisible('script', 'opening'), "
                  "DlgEvaluateToNode('script', 'opening', 'text', false)"),
              "at once,-1,false,false,0,nil,false,nil");
    Lua("DlgSelectChoice(1, 1) DlgStop(1) DlgPause(1) DlgResume(1) DlgStopAfterNodeCompletes(1)");
    EXPECT_EQ(LinesWith("Warning, DlgSelectChoice").size(), 1u);

    Clear();
    Lua("DlgEnable20System() DlgEnable20System()");
    EXPECT_EQ(LinesWith("Dialog 2.0 Enabled"), std::vector<std::string>{"Dialog 2.0 Enabled"});
    mpManager = DlgManager::GetManager();
    ASSERT_NE(mpManager, nullptr);
    EXPECT_EQ(Lua("return DlgIs20SystemEnabled(), DlgRun('script', 'short') > 0"), "true,true");
    ScriptManager::Execute("DlgRunAndWait('script', 'twin') after = 'ended'");
    EXPECT_EQ(Lua("return after"), "nil");
    Frames(2);
    EXPECT_EQ(Lua("return after"), "ended");
}

// What an identifier names, seen through what DlgIsObjVisible and DlgNodeGetNextNode answer for it:
// a node is visible and has a next node (all these do), a child is visible without one.
TEST_F(LuaDlgTest, IdentifiersNameNodesBeforeChildrenAndIdsByTheirDigits)
{
    Run("function What(x)\n"
        "  local next = DlgNodeGetNextNode('script', x)\n"
        "  return tostring(DlgIsObjVisible('script', x)) .. ' ' .. (next and next['Node ID'] or 'none')\n"
        "end");
    const std::string greeting = std::to_string(ScriptNode(0x02));
    const std::string menu = "true " + ScriptIdText(0x03);
    const std::string null = std::to_string(DlgObjID::msNULL.GetValue());
    const struct {
        std::string mIdentifier;
        std::string mNames;
    } cases[] = {
        {"'greeting'", menu},
        {"'dlg_id: " + greeting + "'", menu},
        {"DlgGetChainHeadNodes('script', 'main')[1]", "true " + ScriptIdText(0x02)},            // the opening
        {"DlgGetChoices and 'dlg_id: " + std::to_string(ScriptNode(0x12)) + "'", "true none"},  // a child
        {"'bye'", "false none"},  // children have no names in this graph
        {"5", "false none"},      // the name "5"
        {"'dlg_id: '", "false none"},
        {"'dlg_id: " + greeting + "abc'", menu},
        {"'dlg_id: dlg_id: " + greeting + "'", menu},
        {"'dlg_id: +" + greeting + "'", menu},
        {"'dlg_id: -" + greeting + "'", "false none"},
        {"'dlg_id: " + null + "'", "false none"},
        {"'twin'", "true " + ScriptIdText(0x06)},  // the first of two, with a warning
        {"{}", "false none"},
        {"nil", "false none"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Lua("return What(" + c.mIdentifier + ")"), c.mNames) << c.mIdentifier;
    EXPECT_EQ(LinesWith("Warning, found > 1 dialog node with name").size(), 2u);
    EXPECT_TRUE(LinesWith("is not").empty()) << "an identifier writes no line of its own";
}

TEST_F(LuaDlgTest, RunsStartAtANodeOrAChildAndAreWaitedOnStoppedAndPaused)
{
    DefineRecorder();
    Run("function Waiter(id, name) return ThreadStart(function() DlgWait(id) record(name) end) end");
    // The manager lets a hidden node begin a run; DlgIsObjVisible tells it is hidden.
    EXPECT_EQ(Lua("return DlgRun('script', 'nobody'), DlgRun('nothing', 'short'), DlgRun('script', 'hidden') > 0, "
                  "DlgIsObjVisible('script', 'hidden')"),
              "-1,-1,true,false");
    ScriptManager::Execute("DlgRunAndWait('script', 'nobody') record('at once')");
    EXPECT_EQ(Calls(), "at once");
    Frames(1);
    Run("calls = {}");

    // The end of the run wakes its waiter; a wait on an ended run returns at once.
    const int shortRun = ScriptRun("'short'");
    EXPECT_GT(shortRun, 0);
    Run("Waiter(" + std::to_string(shortRun) + ", 'short ended')");
    EXPECT_EQ(Lua("return DlgIsRunning(" + std::to_string(shortRun) + ")"), "true");
    Frames(2);
    EXPECT_EQ(Calls(), "short ended");
    EXPECT_EQ(Lua("return DlgIsRunning(" + std::to_string(shortRun) + ")"), "false");
    ScriptManager::Execute(("DlgWait(" + std::to_string(shortRun) + ") record('at once')").c_str());
    EXPECT_EQ(Calls(), "short ended|at once");

    // A run started at a child goes down the child's chain.
    Run("calls = {}");
    const int child = ScriptRun("'dlg_id: " + std::to_string(ScriptNode(0x12)) + "'");
    ASSERT_GT(child, 0);
    Run("DlgSetCallbackNodeBegin('OnNode', 'all') function OnNode(dlg, node, id) record(node) end");
    Frames(2);
    EXPECT_EQ(Calls(), ScriptIdText(0x24) + "|" + ScriptIdText(0x25));
    Run("DlgSetCallbackNodeBegin('', 'all')");

    // DlgStop wakes the waiters unless its second argument is false; a third argument is not read.
    const struct {
        const char* mStop;
        const char* mCalls;
    } stops[] = {{"DlgStop(%d)", "woken"},
                 {"DlgStop(%d, true)", "woken"},
                 {"DlgStop(%d, false)", ""},
                 {"DlgStop(%d, false, 1)", "woken"}};
    for (const auto& stop : stops) {
        Run("calls = {}");
        const int id = ScriptRun("'opening'");
        Frames(1);
        Run("waiter = Waiter(" + std::to_string(id) + ", 'woken')");
        char code[64];
        snprintf(code, sizeof(code), stop.mStop, id);
        Run(code);
        Frames(1);
        EXPECT_EQ(Calls(), stop.mCalls) << stop.mStop;
        EXPECT_EQ(Lua("return DlgIsRunning(" + std::to_string(id) + ")"), "false") << stop.mStop;
        Run("ThreadKill(waiter)");
    }

    // A paused run stays where it is until resumed; DlgStopAfterNodeCompletes ends it after the node.
    Run("calls = {}");
    const int paused = ScriptRun("'short'");
    Run("DlgPause(" + std::to_string(paused) + ")");
    Frames(3);
    EXPECT_EQ(Lua("return DlgIsRunning(" + std::to_string(paused) + ")"), "true");
    Run("DlgResume(" + std::to_string(paused) + ")");
    Frames(2);
    EXPECT_EQ(Lua("return DlgIsRunning(" + std::to_string(paused) + ")"), "false");
    const int cut = ScriptRun("'twin'");
    Run("DlgStopAfterNodeCompletes(" + std::to_string(cut) + ")");
    Run("DlgSetCallbackNodeBegin('OnNode', 'text')");
    Frames(2);
    EXPECT_EQ(Calls(), ScriptIdText(0x05));
    EXPECT_EQ(Lua("return DlgIsRunning(" + std::to_string(cut) + ")"), "false");
}

// The controller of the chore an exchange node plays, while the run is at it; nil elsewhere.
TEST_F(LuaDlgTest, TheCurrentControllerIsThatOfTheExchangesChore)
{
    const std::string exchange = std::to_string(ScriptRun("'answer'"));
    const std::string text = std::to_string(ScriptRun("'alias'"));
    EXPECT_EQ(Lua("return DlgGetCurPlaybackController(" + exchange + ")"), "nil") << "not begun yet";
    Frames(1);
    EXPECT_EQ(Lua("return type(DlgGetCurPlaybackController(" + exchange + ")), DlgGetCurPlaybackController(" + text +
                  "), DlgGetCurPlaybackController(99999)"),
              "table,nil,nil");
}

// Two threads wait on one run; the first woken kills the second before its turn.
TEST_F(LuaDlgTest, AWokenWaiterKillingTheNextOneIsSafe)
{
    DefineRecorder();
    const int id = ScriptRun("'short'");
    Run("first = ThreadStart(function() DlgWait(" + std::to_string(id) +
        ") record('first') ThreadKill(second) end)\n"
        "second = ThreadStart(function() DlgWait(" +
        std::to_string(id) + ") record('second') end)");
    Frames(3);
    EXPECT_EQ(Calls(), "first");
}

// A run its own begin callback stops is over before DlgRun returns: waiting on it returns at once.
TEST_F(LuaDlgTest, ARunStoppedByItsBeginCallbackIsNotWaitedOn)
{
    DefineRecorder();
    Run("function StopAtOnce(id) DlgStop(id) end\n"
        "function Counted(id) record('begin') end\n"
        "DlgAddCallbackDialogBegin('StopAtOnce') DlgAddCallbackDialogBegin('Counted') "
        "DlgAddCallbackDialogBegin('Counted')");
    ScriptManager::Execute("local id = DlgRun('script', 'opening') DlgWait(id) record('waited', DlgIsRunning(id))\n"
                           "DlgRunAndWait('script', 'opening') record('again')");
    EXPECT_EQ(Calls(), "begin|begin|waited false|begin|begin|again");
}

// Clearing the runtime sets while a run holds the saved game's dialog state empties that set
// instead of deleting it under the run, which goes on counting into the set the game saves.
TEST_F(LuaDlgTest, ClearingTheRuntimeSetsEmptiesTheStateARunCountsInto)
{
    Lua("DlgRun('script', 'opening') SaveLoadClearRuntimeProperties()");
    Frames(1);
    ASSERT_EQ(mpManager->mInstances.mSize, 1);
    Handle<PropertySet> state = DlgManager::GetAllDlgState();
    ASSERT_NE(state.ObjectPointer(), nullptr);
    EXPECT_EQ(mpManager->mInstances[0]->mpInstanceProps.Get(), state.ObjectPointer());
    const Map<DlgObjID, int, DlgObjIDLess>* counts = DlgContext::GetExecutionCountMap(*state.ObjectPointer());
    for (uint64_t node : {0x01, 0x02, 0x03}) {
        const int* count = counts->ValueAtKey(Id(ScriptNode(node)));
        EXPECT_TRUE(count && *count == 1) << std::hex << node;
    }
}

// A dialog-begin callback that starts runs: the runs nest 32 deep, then the next start is refused
// with a line (DlgRun answers -1), and so is every other start until the outermost DlgRun returns,
// whether a callback starts one run or two. The callback itself stops after 200 begins, so a start
// that is never refused fails here instead of taking the native stack down.
TEST_F(LuaDlgTest, ADialogBeginCallbackStartingRunsStopsAtDepth32)
{
    Run("function Again(id)\n"
        "  begun = begun + 1\n"
        "  for i = 1, starts do\n"
        "    if begun < 200 and DlgRun('script', 'short') == -1 then refused = refused + 1 end\n"
        "  end\n"
        "end\n"
        "DlgAddCallbackDialogBegin('Again')");
    const struct {
        int mStarts;  // by each callback
        int mRefused;
    } rows[] = {{1, 1}, {2, 2 + 31}};  // two, the innermost's; then the second of every other
    for (const auto& row : rows) {
        SCOPED_TRACE(row.mStarts);
        Clear();
        Lua("begun, refused, starts = 0, 0, " + std::to_string(row.mStarts));
        EXPECT_GT(std::stoi(Lua("return DlgRun('script', 'short')")), 0);
        EXPECT_EQ(Lua("return begun, refused"), "32," + std::to_string(row.mRefused));
        EXPECT_EQ(mpManager->mInstances.mSize, 32);
        EXPECT_EQ(LinesWith("dialog-begin callbacks that start runs nested more than 32 deep").size(), 1u);
        Frames(1);
        EXPECT_EQ(mpManager->mInstances.mSize, 0);
    }
}

TEST_F(LuaDlgTest, CallbacksAndSwitches)
{
    Run("DlgAddCallbackDialogEnd('E') DlgAddCallbackDialogEnd('E') DlgAddCallbackChoicesChanged('C')");
    EXPECT_EQ(DlgCallbacks::cbDlgEnd.GetNumCallbacks(), 2);
    EXPECT_EQ(DlgCallbacks::cbChoicesChanged.GetNumCallbacks(), 1);

    const struct {
        const char* mType;
        int mClass;  // -1: none set
    } types[] = {{"EXCHANGE", 4}, {"all", 19}, {"ALL", 19}, {"Parallel", 16}, {"cancelchoices", -1}, {"bogus", -1}};
    for (const auto& type : types) {
        DlgCallbacks::luaCBDlgNodeBegin.clear();
        DlgCallbacks::luaCBDlgNodeEnd.clear();
        Run(std::string("DlgSetCallbackNodeBegin('B', '") + type.mType + "') DlgSetCallbackNodeEnd('E', '" +
            type.mType + "')");
        const auto begin = DlgCallbacks::luaCBDlgNodeBegin.begin();
        const auto end = DlgCallbacks::luaCBDlgNodeEnd.begin();
        if (type.mClass < 0) {
            EXPECT_TRUE(DlgCallbacks::luaCBDlgNodeBegin.empty()) << type.mType;
            EXPECT_TRUE(DlgCallbacks::luaCBDlgNodeEnd.empty()) << type.mType;
            continue;
        }
        ASSERT_EQ(DlgCallbacks::luaCBDlgNodeBegin.size(), 1u) << type.mType;
        EXPECT_EQ(begin->first, type.mClass);
        EXPECT_EQ(std::string(begin->second.c_str()), "B");
        EXPECT_EQ(end->first, type.mClass);
        EXPECT_EQ(std::string(end->second.c_str()), "E");
    }

    EXPECT_EQ(Lua("return DlgIs20SystemEnabled()"), "true");
    Run("DlgSetScriptNodeBlockingDefault(true)");
    EXPECT_TRUE(DlgUtils::GetScriptNodeBlockingDefault());
    Run("DlgSetScriptNodeBlockingDefault(false)");
    EXPECT_FALSE(DlgUtils::GetScriptNodeBlockingDefault());
    EXPECT_EQ(Lua("return DlgSetTrace(1, 2)"), "");

    const struct {
        const char* mCall;
        const char* mRemap;
    } remaps[] = {{"DlgSetExchangeChoreAgentRemap('Guide', 'Hero', 'Max', 'Cube')", "Guide=Hero Max=Cube "},
                  {"DlgSetExchangeChoreAgentRemap('Guide', 'Hero', 'Guide', 'Max')", "Guide=Max "},
                  {"DlgSetExchangeChoreAgentRemap('Guide', 'Hero', 'Max')", ""},
                  {"DlgSetExchangeChoreAgentRemap('Guide', 'Hero') DlgClearExchangeChoreAgentRemap()", ""}};
    for (const auto& remap : remaps) {
        Run(remap.mCall);
        std::string pairs;
        for (const auto& [from, to] : DlgNodeExchange::msAgentRemapMap)
            pairs += std::string(from.c_str()) + "=" + to.c_str() + " ";
        EXPECT_EQ(pairs, remap.mRemap) << remap.mCall;
    }
}

// A line that is an alias of an alias: followed once, then to the chain's end once the bit is set,
// which the function sets without touching its arguments.
TEST_F(LuaDlgTest, TheAliasBitLetsLinesFollowAliasChainsToTheirEnd)
{
    EXPECT_EQ(Lua("return DlgGetTextNodeText('script', 'alias')"), "Middle.");
    EXPECT_EQ(Lua("return DlgSetBehaviorAllowEndlessLangAliasChain(3, 'x')"), "3,x");
    EXPECT_EQ(mpManager->mBehaviorFlags, int(DlgManager::eBehaviorAllowEndlessLangAliasChain));
    EXPECT_EQ(Lua("return DlgGetTextNodeText('script', 'alias')"), "The end of the chain.");
}

TEST_F(LuaDlgTest, QuestionsAboutAGraphsObjects)
{
    const std::string bye = "'dlg_id: " + std::to_string(ScriptNode(0x12)) + "'";
    const struct {
        std::string mCall;
        std::string mResult;
    } cases[] = {
        {"DlgGetTextNodeText('script', 'greeting')", "Welcome [smiles] aboard."},
        {"DlgGetTextNodeText('script', 'answer')", ""},
        {"DlgGetTextNodeText('script', " + bye + ")", ""},
        // Voiced lines that are not silent, once per line; every speaker once, in byte order.
        {"table.concat(DlgGetExchangeNodeSpeakers('script', 'answer'), ' ')", "GUIDE MAX GUIDE"},
        {"table.concat(DlgGetExchangeNodeSpeakerNames('script', 'answer'), ' ')", "GUIDE MAX"},
        {"DlgGetExchangeNodeSpeakers('script', 'quiet')", "nil"},
        {"table.concat(DlgGetExchangeNodeSpeakerNames('script', 'quiet'), ' ')", "GUIDE MAX"},
        {"select('#', DlgGetExchangeNodeSpeakers('script', 'greeting'))", "0"},
        {"select('#', DlgGetExchangeNodeSpeakers('script', " + bye + "))", "0"},
        {"#DlgGetExchangeNodeSpeakerNames('script', 'greeting')", "0"},
        {"#DlgGetExchangeNodeSpeakerNames('script', " + bye + ")", "0"},
        // The next node; none after a chain's last node, for a child or a missing object.
        {"DlgNodeGetNextNode('script', 'opening')['Node ID']", ScriptIdText(0x02)},
        {"DlgNodeGetNextNode('script', 'opening').Dlog == DlgNodeGetNextNode('script', 'greeting').Dlog", "true"},
        {"DlgNodeGetNextNode('script', 'alias')", "nil"},
        {"DlgNodeGetNextNode('script', " + bye + ")", "nil"},
        {"DlgNodeGetNextNode('nothing', 'opening')", "nil"},
        // Chain heads folder by folder; the empty chain adds nothing.
        {"table.concat(DlgGetChainHeadNodes('script'), ' ')", ScriptIdText(0x01) + " " + ScriptIdText(0x05) + " " +
                                                                  ScriptIdText(0x08) + " " + ScriptIdText(0x0A) + " " +
                                                                  ScriptIdText(0x0C) + " " + ScriptIdText(0x0D)},
        {"table.concat(DlgGetChainHeadNodes('script', 'other'), ' ')",
         ScriptIdText(0x08) + " " + ScriptIdText(0x0A) + " " + ScriptIdText(0x0C) + " " + ScriptIdText(0x0D)},
        {"#DlgGetChainHeadNodes('script', 'elsewhere')", "0"},
        {"select('#', DlgGetChainHeadNodes('nothing'))", "0"},
        // User properties through the set's parents.
        {"DlgGetObjUserPropsValue('script', 'greeting', 'Mood')", "calm"},
        {"DlgGetObjUserPropsValue('script', 'greeting', 'Colour')", "red"},
        {"DlgGetObjUserPropsValue('script', 'greeting', 'Missing')", "nil"},
        {"DlgGetObjUserPropsValue('script', 'opening', 'Mood')", "nil"},
        {"DlgGetObjUserPropsValue('script', " + bye + ", 'Choice Display Text')", "Say goodbye"},
        {"DlgIsObjVisible('nothing', 'opening')", "false"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Lua("return " + c.mCall), c.mResult) << c.mCall;
}

// Evaluations walk the graph forward without running it: no run starts and the saved state's bytes
// do not change.
TEST_F(LuaDlgTest, EvaluationsFindNodesAheadAndChangeNothing)
{
    const std::string bye = "'dlg_id: " + std::to_string(ScriptNode(0x12)) + "'";
    const std::string before = SavedState();
    const struct {
        std::string mCall;
        std::string mResult;
    } cases[] = {
        {"DlgEvaluateToNode('script', 'opening', 'text', false)['Node ID']", ScriptIdText(0x02)},
        {"DlgEvaluateToNode('script', 'opening', 'CHOICES', false)['Node ID']", ScriptIdText(0x03)},
        {"DlgEvaluateToNode('script', 'opening', 'bogus', false)", "nil"},
        {"DlgEvaluateToNode('script', " + bye + ", 'exit', false)['Node ID']", ScriptIdText(0x25)},
        {"DlgEvaluateToNode('nothing', 'opening', 'text', false)", "nil"},
        {"#DlgCollectNodesOfType('script', 'twin', 'text', false)", "2"},
        {"DlgCollectNodesOfType('script', 'twin', 'text', false)[2]['Node ID']", ScriptIdText(0x06)},
        {"DlgCollectNodesOfType('script', " + bye + ", 'text', false)[1]['Node ID']", ScriptIdText(0x24)},
        {"DlgCollectNodesOfType('script', 'short', 'choices', false)", "nil"},
        {"DlgCollectNodesOfType('script', 'short', 'bogus', false)", "nil"},
        {"DlgObjectLeadsToUnplayedNode('text', 'script', 'opening', 0)", "true"},
        {"DlgObjectLeadsToUnplayedNode('text', 'script', 'opening', -1)", "false"},
        {"DlgObjectLeadsToUnplayedNode('bogus', 'script', 'opening', 0)", "false"},
        {"DlgObjectLeadsToUnplayedNode('text', 'script', " + bye + ", 0)", "true"},
        {"DlgObjectLeadsToUnplayedNode('text', 'script', 'nobody', 0)", "false"},
        {"DlgObjectLeadsToUnplayedNode('text', 'script', 'opening', 4294967297)", "false"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Lua("return " + c.mCall), c.mResult) << c.mCall;
    EXPECT_EQ(mpManager->mInstances.mSize, 0);
    EXPECT_EQ(SavedState(), before);
    EXPECT_TRUE(LinesWith("depth").empty()) << "a depth outside the integers leads nowhere, without a line";

    // A counting evaluation counts the nodes it meets as played: the text is no longer unplayed.
    EXPECT_EQ(Lua("return DlgEvaluateToNode('script', 'opening', 'choices', true)['Node ID']"), ScriptIdText(0x03));
    EXPECT_NE(SavedState(), before);
    EXPECT_EQ(Lua("return DlgObjectLeadsToUnplayedNode('text', 'script', 'opening', 0)"), "false");
    EXPECT_EQ(mpManager->mInstances.mSize, 0);

    // The choices of a run: the "bye" choice leads to a text that has not played.
    const int id = ScriptRun("'opening'");
    Frames(1);
    Run("choices = DlgGetChoices(" + std::to_string(id) + ")");
    const std::string choice = Lua("return choices[2]['Choice ID']");
    EXPECT_EQ(Lua("return DlgChoiceLeadsToUnplayedNode('text', " + std::to_string(id) + ", " + choice + ", 0)"),
              "true");
    EXPECT_EQ(Lua("return DlgChoiceLeadsToUnplayedNode('bogus', " + std::to_string(id) + ", " + choice + ", 0)"),
              "false");
    Clear();
    EXPECT_EQ(Lua("return DlgChoiceLeadsToUnplayedNode('text', " + std::to_string(id) + ", -5, 0)"), "false");
    EXPECT_EQ(LinesWith("Warning, DlgChoiceLeadsToNewNode called, and instance and/or choice not found").size(), 1u);
}

TEST_F(LuaDlgTest, AuthoringCallsGiveTheirFixedResultsAndChangeNothing)
{
    const struct {
        const char* mCall;
        const char* mResult;
    } cases[] = {
        {"DlgAddNode('script', 'Text', 'x', 'y')", "nil"},
        {"DlgSetJumpData('script', 'greeting', 'a', 'b')", "false"},
        {"DlgSetChore('nothing', 'greeting', 'a.chore')", "false"},
        {"DlgNodeSetBoolRuleVisibility('script', 'greeting', 'a', 'b', true)", "false"},
        {"DlgNodeSetIntRuleVisibility('script', 'greeting', 'a', 'b', 3)", "false"},
        {"DlgNodeSetFloatRuleVisibility('script', 'nobody', 'a', 'b', 0.5)", "false"},
        {"DlgSetNodeName('script', 'greeting', 'renamed')", "false"},
        {"DlgSetScriptText('script', 'greeting', 'x = 1')", "false"},
        {"DlgAddExchangeText('script', 'answer', 'GUIDE', 'Hi')", "false"},
        {"DlgSetTimeCondition('script', 'hold', 2)", "false"},
        {"DlgSetSequenceNodeData('script', 'greeting', 'a', 'b')", "false"},
        {"DlgInsertNode('script', 'greeting')", "nil"},
        {"DlgInsertNode('script', 'greeting', 'Text')", "nil"},
        {"DlgTextNodeSetText('script', 'greeting', 'Changed.')", "nil"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Lua(std::string("return ") + c.mCall), c.mResult) << c.mCall;
    EXPECT_EQ(Lua("return DlgGetTextNodeText('script', 'greeting'), DlgNodeGetNextNode('script', 'renamed')"),
              "Welcome [smiles] aboard.,nil");
}

}  // namespace
