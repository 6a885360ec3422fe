// The Subtitle script functions from Lua, on real controllers advanced by their frame step and Lua
// callbacks recording ids: the four callback lists set by name and emptied by a restart, a
// subtitle's line read (classic, or found again in a dialog graph's database), its speaker mapped to
// an agent through the game's actor map, the caption agent bound and unbound, the visible subtitle
// nearest its end hurried (also through LangAdvanceCurrentLine), and ids near the top of their range
// reaching scripts whole.

#include "speech/SubtitleTestHelpers.h"

#include "dlg/ActorAgentMapper.h"
#include "scene/SubtitleDialogServices.h"
#include "scripting/ScriptHostTestHelpers.h"
#include "support/MemoryFileSysScope.h"
#include "support/ServiceScope.h"

#include <set>

namespace {

// Controllers the test ties to classic dialog instance 7, which shows subtitles.
class InstanceSevenServices : public SubtitleDialogServices {
public:
    // Matches by controller address only. A controller not registered in mSeven belongs to no
    // instance.
    int DialogInstanceID(PlaybackController& controller) override { return mSeven.count(&controller) ? 7 : -1; }
    bool FindDialogInstance(int id, bool& showSubtitles) override
    {
        // Set before the id check, so even an unknown id reports that subtitles are shown.
        showSubtitles = true;
        return id == 7;
    }
    std::set<const PlaybackController*> mSeven;
};

class LuaSubtitleTest : public subtest::SubtitleTest {
protected:
    void TearDown() override
    {
        SubtitleTest::TearDown();
        // The record does not free its live preferences' values.
        zqtest::EngineRecord::LivePreferences().ClearKeys(false);
    }
    // Returns the chunk's results as text joined by commas, as in "5,2.5,0,0", and an empty string
    // when it returns nothing.
    std::string Lua(const std::string& code) { return zqtest::RunLua(State(), code.c_str()); }
    // A subtitle showing the line on a new playing controller of that length.
    template <class Line>
    Subtitle* Showing(float length, Line line)
    {
        Subtitle* subtitle = NewSubtitle();
        subtitle->Display(Controller(length), line);
        return subtitle;
    }
    static std::string Id(const Subtitle* subtitle) { return std::to_string(subtitle->GetID()); }

    zqtest::EngineRecord mEngine;  // the preferences naming the actor map (made before the file system)
    InstanceSevenServices mInstances;
    // Declared after mInstances so the scope is built after the services it installs and torn down
    // before them.
    zqtest::ServiceScope<SubtitleDialogServices> mInstancesScope{&mInstances};
};

TEST_F(LuaSubtitleTest, CreateCallbackHoldsTheLastFunctionSet)
{
    Lua("function first(id) log[#log + 1] = 'first ' .. id end "
        "function second(id) log[#log + 1] = 'second ' .. id end "
        "function again(id) log[#log + 1] = 'again ' .. id SubtitleSetCreateCallback('second') end");
    Ptr<PlaybackController> line = Controller(5.0f);
    Subtitle* subtitle = NewSubtitle();
    subtitle->Display(line, Line(1, "Hello there."));
    const std::string id = std::to_string(subtitle->GetID());
    // Dropping the contribution to zero for one frame hides the subtitle, which fires the destroy
    // entry. Restoring it for the next frame shows it again and fires the create entry.
    auto showAgain = [&] {
        line->SetContribution(0.0f);
        Frame();
        line->SetContribution(1.0f);
        Frame();
    };

    // Setting the list twice leaves a single entry, holding the later name.
    Lua("SubtitleSetCreateCallback('first') SubtitleSetCreateCallback('second')");
    EXPECT_EQ(Subtitle::GetSubCreateCallback().GetNumCallbacks(), 1);
    // The first frame after Display shows the subtitle and runs the create entry with its id.
    Frame();
    EXPECT_EQ(TakeLog(), "second " + id);

    // Replaced from inside its own call: the new function runs from the next time on.
    Lua("SubtitleSetCreateCallback('again')");
    // again runs this time and swaps in second while it is being called. The next showing then
    // logs second.
    showAgain();
    EXPECT_EQ(TakeLog(), "destroy " + id + ",again " + id);
    showAgain();
    EXPECT_EQ(TakeLog(), "destroy " + id + ",second " + id);

    // A name that is no function, or none, leaves an entry that calls nothing.
    for (const char* call : {"SubtitleSetCreateCallback('nothing_here')", "SubtitleSetCreateCallback()",
                             "SubtitleSetCreateCallback({})"}) {
        SCOPED_TRACE(call);
        Lua(call);
        EXPECT_EQ(Subtitle::GetSubCreateCallback().GetNumCallbacks(), 1);
        showAgain();
        EXPECT_EQ(TakeLog(), "destroy " + id);
    }
}

TEST_F(LuaSubtitleTest, BindDisplayAgentByIdAndAgent)
{
    Agent* caption = CaptionAgent("Caption");
    CaptionAgent("Other");
    Ptr<PlaybackController> line = Controller(5.0f);
    Subtitle* subtitle = NewSubtitle();
    subtitle->Display(line, Line(1, "Hello there."));
    Lua("sub = " + std::to_string(subtitle->GetID()));

    struct Row {
        const char* call;
        const char* bound;  // the display agent after the call; null: none
    };
    // Rows run in order, and the bound agent carries over from one row to the next. An unknown
    // agent, an id off by one, huge or NaN numbers, a string, or no arguments at all bind nothing.
    // sub + 0.75 still finds sub. The final unknown name leaves Caption bound.
    const Row rows[] = {
        {"SubtitleBindDisplayAgent(sub, 'Nobody')", nullptr},
        {"SubtitleBindDisplayAgent(sub + 1, 'Caption')", nullptr},
        {"SubtitleBindDisplayAgent(1e300, 'Caption')", nullptr},
        {"SubtitleBindDisplayAgent(-1e300, 'Caption')", nullptr},
        {"SubtitleBindDisplayAgent(0/0, 'Caption')", nullptr},
        {"SubtitleBindDisplayAgent('x', 'Caption')", nullptr},
        {"SubtitleBindDisplayAgent()", nullptr},
        {"SubtitleBindDisplayAgent(sub + 0.75, 'Other')", "Other"},  // truncated
        {"SubtitleBindDisplayAgent(sub, 'Caption')", "Caption"},
        {"SubtitleBindDisplayAgent(sub, 'Nobody')", "Caption"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.call);
        // Every call returns nothing to the script, whether or not it bound.
        EXPECT_EQ(Lua(row.call), "");
        Agent* bound = subtitle->GetDisplayAgent();
        if (!row.bound) {
            EXPECT_EQ(bound, nullptr);
        } else {
            ASSERT_NE(bound, nullptr);
            EXPECT_EQ(bound->GetName(), String(row.bound));
        }
    }
    // After Caption replaced Other as the display agent, only Caption's text holds the line's
    // controller. Other's text is left with none.
    EXPECT_EQ(TextOf(caption)->mpPlaybackController.Get(), line.Get());
    EXPECT_EQ(TextOf(Agent::FindAgent(Symbol("Other")))->mpPlaybackController.Get(), nullptr);
}

TEST_F(LuaSubtitleTest, EachListHoldsTheLastFunctionSetAndARestartEmptiesThem)
{
    Lua("function first(id) log[#log + 1] = 'first ' .. id end");
    // Each pair names first and then a later function, and each list keeps one entry. The frames
    // below log create and destroy rather than first, so the later names are the ones that hold.
    Lua("SubtitleSetDestroyCallback('first') SubtitleSetDestroyCallback('onDestroy') "
        "SubtitleSetBeginSequenceCallback('first') SubtitleSetBeginSequenceCallback('onBegin') "
        "SubtitleSetEndSequenceCallback('first') SubtitleSetEndSequenceCallback('onEnd')");
    for (Callbacks<int>* list : {&Subtitle::GetSubDestroyCallback(), &Subtitle::GetSubBeginSequenceCallback(),
                                 &Subtitle::GetSubEndSequenceCallback()})
        EXPECT_EQ(list->GetNumCallbacks(), 1);
    Ptr<PlaybackController> line = Controller(5.0f);
    Subtitle* subtitle = NewSubtitle();
    subtitle->Display(line, Line(1, "Hello there."));
    Frame();
    line->SetContribution(0.0f);
    Frame();
    EXPECT_EQ(TakeLog(), "create " + Id(subtitle) + ",destroy " + Id(subtitle));

    Lua("SubtitleSetCreateCallback('first')");
    // A restart of the script manager empties all four lists, including the create entry set just
    // before it.
    ScriptManager::Shutdown();
    ScriptManager::Initialize();
    for (Callbacks<int>* list : {&Subtitle::GetSubCreateCallback(), &Subtitle::GetSubDestroyCallback(),
                                 &Subtitle::GetSubBeginSequenceCallback(), &Subtitle::GetSubEndSequenceCallback()})
        EXPECT_EQ(list->GetNumCallbacks(), 0);
}

TEST_F(LuaSubtitleTest, LineSpeakerCommentsAndControllerById)
{
    AddFile("actors.aam", zqtest::MemoryFileSysScope::ReadFixture("dlg/actors.aam"));
    // The live preferences name the actor map file that SubtitleGetAgentName resolves speakers
    // through.
    zqtest::EngineRecord::LivePreferences().SetKeyValue(Symbol(ActorAgentMapper::msActorAgentPropKey),
                                                        String("actors.aam"));
    // A dialog graph's line, held by a handle the databases answer again by id.
    Subtitle* graph = Showing(5.0f, Line(1, "Hello [softly] there [beat] friend."));
    Subtitle* classic = Showing(2.5f, ClassicLine(3, "[sighs] Fine."));
    Subtitle* bare = NewSubtitle();
    // gone is one past bare's id, and bare is the newest subtitle, so no subtitle answers to gone.
    Lua("graph, classic, bare, gone = " + Id(graph) + ", " + Id(classic) + ", " + Id(bare) + ", " + Id(bare) + " + 1");
    // A bare or unknown id gives an empty prefix and name, zero length and contribution, and a nil
    // controller. Bracketed comments come back joined by ", ". graph has no dialog instance, since
    // its controller was never added to mSeven.
    const struct {
        const char* code;
        const char* result;
    } rows[] = {
        {"SubtitleGetPrefix(graph)", "HERO"},
        {"SubtitleGetPrefix(classic)", "HERO"},
        {"SubtitleGetPrefix(bare)", ""},
        {"SubtitleGetPrefix(gone)", ""},
        {"SubtitleGetAgentName(graph)", "hero"},
        {"SubtitleGetAgentName(gone)", ""},
        {"SubtitleGetTextComments(graph)", "softly, beat"},
        {"SubtitleGetTextComments(classic)", "sighs"},
        {"SubtitleGetTextComments(bare)", ""},
        {"SubtitleGetLength(graph), SubtitleGetLength(classic), SubtitleGetLength(bare), SubtitleGetLength(gone)",
         "5,2.5,0,0"},
        {"SubtitleGetContribution(graph), SubtitleGetContribution(bare), SubtitleGetContribution(gone)", "1,0,0"},
        {"IsScriptObject(SubtitleGetController(graph)), SubtitleGetController(bare), SubtitleGetController(gone)",
         "true,nil,nil"},
        {"SubtitleGetDlgInstanceID(graph), SubtitleGetDlgInstanceID(gone)", "nil,nil"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.code);
        EXPECT_EQ(Lua(std::string("return ") + row.code), row.result);
    }
}

TEST_F(LuaSubtitleTest, TheVisibleLineNearestItsEndIsHurried)
{
    // With nothing showing, both calls do nothing and return nothing.
    Lua("LangAdvanceCurrentLine() AdvanceActiveSubtitles()");  // nothing shows: nothing happens
    Subtitle* five = Showing(5.0f, Line(1, "Five."));
    Subtitle* three = Showing(3.0f, Line(2, "Three."));
    Subtitle* tie = Showing(3.0f, Line(3, "Three too."));
    Ptr<PlaybackController> threeLine(three->GetController());
    Ptr<PlaybackController> tieLine(tie->GetController());
    Ptr<PlaybackController> hiddenLine = Controller(1.0f);
    Subtitle* hidden = NewSubtitle();
    hidden->Display(hiddenLine, Line(4, "Hidden."));
    // At zero contribution this subtitle is not visible, so it is never picked as the nearest to
    // its end.
    hiddenLine->SetContribution(0.0f);
    Ptr<PlaybackController> dialogLine = Controller(9.0f);
    mInstances.mSeven.insert(dialogLine.Get());
    Subtitle* dialog = NewSubtitle();
    dialog->Display(dialogLine, Line(5, "In the dialog."));
    // One frame makes the playing subtitles visible before any advance is asked for.
    Frame();
    auto marked = [&] {
        std::string names;
        for (const auto& [subtitle, name] : {std::pair<Subtitle*, const char*>{five, "five"},
                                             {three, "three"},
                                             {tie, "tie"},
                                             {hidden, "hidden"},
                                             {dialog, "dialog"}})
            names += subtitle->GetAdvanceRequested() ? std::string(name) + " " : "";
        return names;
    };
    // Five, three, tie and dialog are visible with 5, 3, 3 and 9 s to go. Only the 3 s three,
    // first in the list, is marked.
    EXPECT_EQ(Lua("AdvanceActiveSubtitles()"), "");
    EXPECT_EQ(marked(), "three ");   // the tie goes to the first in the list
    FramesUntilComplete(threeLine);  // it jumps to its end and goes
    // With three gone, the plain call marks the 3 s tie, as AdvanceActiveSubtitles would have.
    EXPECT_EQ(Lua("LangAdvanceCurrentLine()"), "");
    EXPECT_EQ(marked(), "tie ");
    FramesUntilComplete(tieLine);
    EXPECT_EQ(Lua("return SubtitleGetDlgInstanceID(" + Id(dialog) + ")"), "7");
    // With a number, the line shown by dialog instance 7 is marked, even though its 9 s run is the
    // longest.
    EXPECT_EQ(Lua("LangAdvanceCurrentLine(7.5)"), "");
    EXPECT_EQ(marked(), "dialog ");
    // Marks accumulate, so dialog's stays. -1 marks five, the only other visible line. Advancing
    // by id marks hidden even though it is not visible.
    EXPECT_EQ(Lua("LangAdvanceCurrentLine(-1) SubtitleAdvanceToEnd(" + Id(hidden) + ")"), "");
    EXPECT_EQ(marked(), "five hidden dialog ");
}

TEST_F(LuaSubtitleTest, IdsNearTheTopReachScriptsWhole)
{
    Lua("hook.create = function(id) log[#log + 1] = 'length ' .. SubtitleGetLength(id) end");
    // Set to kMaxID, the next subtitle takes id 1 << 24, that is 16777216, and the one after that
    // starts again at 1.
    Subtitle::msNextSubID = Subtitle::kMaxID;
    Subtitle* top = Showing(6.0f, Line(2, "Two."));
    EXPECT_EQ(top->GetID(), 1 << 24);
    Frame();
    // The hook receives the full id, and SubtitleGetLength finds the 6 s subtitle by it.
    EXPECT_EQ(TakeLog(), "create 16777216,length 6");
    EXPECT_EQ(NewSubtitle()->GetID(), 1);  // past the top
}

TEST_F(LuaSubtitleTest, UnbindClearsTheAgentsTextControllerAndKeepsTheDisplayAgent)
{
    Agent* caption = CaptionAgent("Caption");
    Agent* other = CaptionAgent("Other");
    Ptr<PlaybackController> line = Controller(5.0f);
    Subtitle* subtitle = NewSubtitle();
    subtitle->Display(line, Line(1, "Hello there."));
    Lua("sub = " + Id(subtitle) + " SubtitleBindDisplayAgent(sub, 'Caption')");
    Ptr<PlaybackController> own = Controller(2.0f);
    TextOf(other)->SetPlaybackController(own);

    // Neither a wrong id nor an unknown agent clears anything, so Other keeps its own controller.
    Lua("SubtitleUnbindDisplayAgent(sub + 1, 'Other') SubtitleUnbindDisplayAgent(sub, 'Nobody')");
    EXPECT_EQ(TextOf(other)->mpPlaybackController.Get(), own.Get());
    Lua("SubtitleUnbindDisplayAgent(sub, 'Other')");  // not the display agent, cleared all the same
    EXPECT_EQ(TextOf(other)->mpPlaybackController.Get(), nullptr);
    EXPECT_EQ(TextOf(caption)->mpPlaybackController.Get(), line.Get());
    // Unbinding Caption clears its text's controller.
    Lua("SubtitleUnbindDisplayAgent(sub, 'Caption')");
    EXPECT_EQ(TextOf(caption)->mpPlaybackController.Get(), nullptr);
    // The subtitle still names Caption as its display agent after the unbind.
    EXPECT_EQ(subtitle->GetDisplayAgent(), caption);
}

}  // namespace
