// Subtitles on real playback controllers, with Lua functions in the four callback lists: when each
// list is called and in which order, which lines are hidden, overlapping sequences, the caption
// agent's text object, the jump to a line's end, ids, and subtitles deleted by their own callbacks.

#include "SubtitleTestHelpers.h"

#include "engine/EngineLanguageServices.h"
#include "scene/SceneServices.h"
#include "scene/SubtitleDialogServices.h"
#include "scripting/LuaFunctionRegistration.h"
#include "scripting/ScriptServices.h"
#include "support/TypeNameGolden.h"

#include "lua.h"

namespace {

using subtest::SubtitleTest;

std::string WithID(std::string text, int id)
{
    for (size_t at = text.find('#'); at != std::string::npos; at = text.find('#'))
        text.replace(at, 1, std::to_string(id));
    return text;
}

// --- visibility, hiding and sequences ------------------------------------------------------------

// Each line shows with the begin and end sequence flags on a controller that is at full
// contribution when it is displayed, then fades to nothing.
TEST_F(SubtitleTest, CallbacksFollowTheContributionAndTheHiddenRules)
{
    struct Row {
        const char* name;
        bool classic;  // a classic line rather than a dialog graph's
        const char* text;
        int lineFlags;  // 4 "Hide Subtitles" and 16 "Is Silent" in both kinds
        bool exchange;  // the root controller is a dialog system's chore
        const char* comesIntoView;
        const char* leavesView;
    };
    const Row rows[] = {
        {"a line with text", false, "Hello there.", 0, false, "begin #,create #", "destroy #,end #"},
        {"comments only", false, " [whispers] {s 2} ", 0, false, "begin #", "end #"},
        {"hidden", false, "Hello there.", LanguageRes::eHideSubtitles, false, "", ""},
        {"hidden in an exchange", false, "Hello there.", LanguageRes::eHideSubtitles, true, "", ""},
        {"silent", false, "{s 2} Hm.", LanguageRes::eIsSilent, false, "", ""},
        {"silent in an exchange", false, "{s 2} Hm.", LanguageRes::eIsSilent, true, "begin #,create #",
         "destroy #,end #"},
        {"classic line with text", true, "Hello there.", 0, false, "begin #,create #", "destroy #,end #"},
        {"classic comments only", true, "[aside] {s}", 0, false, "begin #", "end #"},
        {"classic hidden", true, "Hello there.", LanguageResource::eHideSubtitles, false, "", ""},
        {"classic hidden in an exchange", true, "Hello there.", LanguageResource::eHideSubtitles, true, "", ""},
        {"classic silent", true, "{s 2} Hm.", LanguageResource::eIsSilent, false, "", ""},
        {"classic silent in an exchange", true, "{s 2} Hm.", LanguageResource::eIsSilent, true, "begin #,create #",
         "destroy #,end #"},
    };
    uint32_t nextLine = 100;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Ptr<PlaybackController> root = Controller(5.0f);
        if (row.exchange)
            root->mFlags.Set(PlaybackController::ePlaybackDialogLine);
        Ptr<PlaybackController> line = Controller(5.0f, root.Get());
        Subtitle* subtitle = NewSubtitle();
        subtitle->SetSequenceFlags(Subtitle::eBeginSequence | Subtitle::eEndSequence);
        subtitle->SetSequenceDescription("hello.chore");
        if (row.classic)
            subtitle->Display(line, ClassicLine(int(nextLine++), row.text, row.lineFlags));
        else
            subtitle->Display(line, Line(nextLine++, row.text, row.lineFlags));
        EXPECT_EQ(TakeLog(), "");  // not at Display, though the line is at full contribution

        Frame();
        EXPECT_EQ(TakeLog(), WithID(row.comesIntoView, subtitle->GetID()));
        // A hidden line opens no sequence.
        EXPECT_EQ(Subtitle::msActiveSequenceDescriptions.Contains("hello.chore"), *row.comesIntoView != 0);
        Frame();
        EXPECT_EQ(TakeLog(), "");

        root->SetContribution(0.0f);  // the parent's weight counts
        Frame();
        EXPECT_EQ(TakeLog(), WithID(row.leavesView, subtitle->GetID()));
        EXPECT_TRUE(Subtitle::msActiveSequenceDescriptions.empty());
    }
}

// A line that cannot be loaded has no text and is not hidden: only its sequence callbacks run.
TEST_F(SubtitleTest, MissingLineGivesOnlyItsSequenceCallbacks)
{
    Ptr<PlaybackController> line = Controller(5.0f);
    Subtitle* subtitle = NewSubtitle();
    subtitle->SetSequenceFlags(Subtitle::eBeginSequence | Subtitle::eEndSequence);
    subtitle->Display(line, Handle<LanguageRes>("777.lang"));
    EXPECT_FALSE(subtitle->HasText());
    EXPECT_FALSE(subtitle->GetSubtitlesHidden());
    Frame();
    line->SetContribution(0.0f);
    Frame();
    EXPECT_EQ(TakeLog(), WithID("begin #,end #", subtitle->GetID()));
}

// A begins, B begins, A ends, B ends: one begin (A's) and one end (B's).
TEST_F(SubtitleTest, OverlappingSequencesAnnounceOneBeginAndOneEnd)
{
    Ptr<PlaybackController> first = Controller(5.0f);
    Ptr<PlaybackController> second = Controller(5.0f);
    second->SetContribution(0.0f);
    Subtitle* a = NewSubtitle();
    Subtitle* b = NewSubtitle();
    for (Subtitle* s : {a, b})
        s->SetSequenceFlags(Subtitle::eBeginSequence | Subtitle::eEndSequence);
    a->SetSequenceDescription("a.chore");
    b->SetSequenceDescription("b.chore");
    a->Display(first, Line(1, "First."));
    b->Display(second, Line(2, "Second."));

    Frame();
    second->SetContribution(1.0f);
    Frame();
    first->SetContribution(0.0f);
    Frame();
    second->SetContribution(0.0f);
    Frame();
    EXPECT_EQ(TakeLog(), WithID(WithID("begin #,create #,", a->GetID()) + "create " + std::to_string(b->GetID()) +
                                    ",destroy " + std::to_string(a->GetID()) + ",destroy #,end #",
                                b->GetID()));
}

// A description left open warns at the reset of scene opening (through the scene's seam); an empty
// set resets silently.
TEST_F(SubtitleTest, ResetOfOpenSequencesWarns)
{
    SceneSpeechServices::Get().SubtitleResetActiveSequenceDescriptions();
    EXPECT_TRUE(mEntries.With("subtitle sequence description").empty());
    Subtitle::msActiveSequenceDescriptions.insert("left.chore");
    SceneSpeechServices::Get().SubtitleResetActiveSequenceDescriptions();
    const std::vector<zqtest::ConsoleEntry> warned = mEntries.With("subtitle sequence description");
    ASSERT_EQ(warned.size(), 1u);
    EXPECT_EQ(warned[0].mText, "Warning, subtitle sequence description is active at time of reset");
    EXPECT_EQ(warned[0].mLevel, 0);
    EXPECT_TRUE(Subtitle::msActiveSequenceDescriptions.empty());
}

// --- completion and the caption agent ------------------------------------------------------------

// The controller owns the subtitle. The caption's text object follows the line's controller
// while the line plays; completion gives the destroy callback, then the end of the sequence, and
// releases the controller, which the frame then collects with its subtitle.
TEST_F(SubtitleTest, CompletionEndsTheLineAndReleasesTheCaption)
{
    Agent* caption = CaptionAgent("Caption");
    Agent* other = CaptionAgent("Other");
    ASSERT_NE(TextOf(caption), nullptr);

    Ptr<PlaybackController> line = new PlaybackController();
    line->SetLength(0.25f);
    line->Play();
    Subtitle* subtitle = line->AddObjDataAnon(new Subtitle());
    const int id = subtitle->GetID();
    subtitle->SetSequenceFlags(Subtitle::eBeginSequence | Subtitle::eEndSequence);
    subtitle->Display(line, Line(1, "Hello there."));

    // Bound to an agent: its text object takes the controller, and the controller the agent's scene.
    EXPECT_EQ(line->GetScene(), nullptr);
    subtitle->BindDisplayAgent(Ptr<Agent>(other));
    EXPECT_EQ(TextOf(other)->mpPlaybackController.Get(), line.Get());
    EXPECT_EQ(line->GetScene(), static_cast<PlaybackScene*>(mpScene));
    // Bound to another: the first lets go.
    subtitle->BindDisplayAgent(Ptr<Agent>(caption));
    EXPECT_EQ(TextOf(other)->mpPlaybackController.Get(), nullptr);
    EXPECT_EQ(TextOf(caption)->mpPlaybackController.Get(), line.Get());

    Frame();
    EXPECT_EQ(TakeLog(), WithID("begin #,create #", id));
    FramesUntilComplete(line.Get());
    EXPECT_EQ(TakeLog(), WithID("destroy #,end #", id));
    EXPECT_EQ(subtitle->GetController(), nullptr);
    EXPECT_EQ(subtitle->GetDisplayAgent(), nullptr);
    EXPECT_EQ(TextOf(caption)->mpPlaybackController.Get(), nullptr);

    line = nullptr;
    PlaybackController::GarbageCollect();
    EXPECT_EQ(Subtitle::SubtitleByID(id), nullptr);
    Frame();
    EXPECT_EQ(TakeLog(), "");
}

// A new Display on a line in view ends the old playback first (destroy), then waits for the new
// controller to come into view.
TEST_F(SubtitleTest, DisplayingAgainEndsTheOldPlayback)
{
    Subtitle* subtitle = NewSubtitle();
    Ptr<PlaybackController> first = Controller(5.0f);
    Ptr<PlaybackController> second = Controller(5.0f);
    subtitle->Display(first, Line(1, "One."));
    Frame();
    subtitle->Display(second, Line(2, "Two."));
    EXPECT_EQ(TakeLog(), WithID("create #,destroy #", subtitle->GetID()));
    EXPECT_EQ(first->mPlaybackCompletedCallbacks.GetNumCallbacks(), 0);
    Frame();
    EXPECT_EQ(TakeLog(), WithID("create #", subtitle->GetID()));
    // Enable changes nothing here.
    Subtitle::Enable(false);
    second->SetContribution(0.0f);
    Frame();
    EXPECT_EQ(TakeLog(), WithID("destroy #", subtitle->GetID()));
    Subtitle::Enable(true);
}

// The dialog instance comes from the classic dialogs when the line is displayed (-1 without
// them); the active subtitle of an instance is the first one in view. A classic line is hidden when
// its instance shows no subtitles; a dialog graph's line does not ask.
class SubDialogInstances final : public SubtitleDialogServices {
public:
    int DialogInstanceID(PlaybackController& controller) override { return controller.GetLength() > 4.0f ? 7 : 8; }
    bool FindDialogInstance(int id, bool& showSubtitles) override
    {
        showSubtitles = id == 8;
        return id == 7 || id == 8;
    }
};

TEST_F(SubtitleTest, DialogInstanceOfALine)
{
    Subtitle* before = NewSubtitle();
    before->Display(Controller(5.0f), Line(1, "Before."));
    EXPECT_EQ(before->GetDialogInstanceID(), -1);

    SubDialogInstances instances;
    zqtest::ServiceScope<SubtitleDialogServices> scope(&instances);
    Ptr<PlaybackController> faded = Controller(5.0f);
    faded->SetContribution(0.0f);
    Subtitle* waiting = NewSubtitle();
    waiting->Display(faded, Line(2, "Waiting."));
    Subtitle* other = NewSubtitle();
    other->Display(Controller(3.0f), Line(3, "Other."));
    Subtitle* shown = NewSubtitle();
    shown->Display(Controller(5.0f), Line(4, "Shown."));
    Subtitle* later = NewSubtitle();
    later->Display(Controller(5.0f), Line(5, "Later."));
    EXPECT_EQ(waiting->GetDialogInstanceID(), 7);
    EXPECT_EQ(other->GetDialogInstanceID(), 8);

    EXPECT_EQ(Subtitle::ActiveSubtitleByDialogInstanceID(7), shown);
    EXPECT_EQ(Subtitle::ActiveSubtitleByDialogInstanceID(8), other);
    EXPECT_EQ(Subtitle::ActiveSubtitleByDialogInstanceID(9), nullptr);

    EXPECT_FALSE(shown->GetSubtitlesHidden());
    shown->Display(Controller(5.0f), ClassicLine(6, "Shown."));
    EXPECT_TRUE(shown->GetSubtitlesHidden());
    other->Display(Controller(3.0f), ClassicLine(7, "Other."));
    EXPECT_FALSE(other->GetSubtitlesHidden());
    // The classic line replaced the graph's line.
    EXPECT_TRUE(other->GetLanguageRes().IsEmpty());
}

// --- cutting a line short ------------------------------------------------------------------------

// The jump moves the chore's root on by what is left of the line, at the next periodic call, and
// flags both controllers; without a controller the request waits.
TEST_F(SubtitleTest, AdvanceToEndJumpsTheChoresRoot)
{
    Ptr<PlaybackController> chore = Controller(10.0f);
    Ptr<PlaybackController> line = Controller(4.0f, chore.Get());
    chore->SetTime(2.5f);
    ASSERT_FLOAT_EQ(line->GetTime(), 2.5f);

    Subtitle* subtitle = NewSubtitle();
    subtitle->AdvanceToEnd();
    Periodic::CallPeriodics();
    EXPECT_TRUE(subtitle->GetAdvanceRequested());

    subtitle->Display(line, Line(1, "Hello there."));
    EXPECT_FLOAT_EQ(chore->GetTime(), 2.5f);
    Periodic::CallPeriodics();
    EXPECT_FALSE(subtitle->GetAdvanceRequested());
    EXPECT_FLOAT_EQ(chore->GetTime(), 4.0f);
    EXPECT_FLOAT_EQ(line->GetTime(), 4.0f);
    EXPECT_TRUE(chore->TestFlag(PlaybackController::ePlaybackResync));
    EXPECT_FALSE(chore->TestFlag(PlaybackController::ePlaybackSkipped));
    EXPECT_TRUE(line->TestFlag(PlaybackController::ePlaybackSkipped));
}

// Only the line in view with the least time left is advanced; the older wins a tie.
TEST_F(SubtitleTest, AdvanceActiveSubtitlesPicksTheLineNearestItsEnd)
{
    struct Row {
        float length, time, contribution;
    };
    const Row rows[] = {{5.0f, 1.0f, 1.0f}, {3.0f, 1.0f, 1.0f}, {3.0f, 2.0f, 0.0f}, {3.0f, 1.0f, 0.5f}};
    std::vector<Subtitle*> subtitles;
    for (const Row& row : rows) {
        Ptr<PlaybackController> controller = Controller(row.length);
        controller->SetTime(row.time);
        controller->SetContribution(row.contribution);
        subtitles.push_back(NewSubtitle());
        subtitles.back()->Display(controller, Handle<LanguageRes>());
    }
    Subtitle::AdvanceActiveSubtitles();
    for (size_t i = 0; i < subtitles.size(); ++i)
        EXPECT_EQ(subtitles[i]->GetAdvanceRequested(), i == 1) << i;

    // With no line in view, nothing is advanced.
    for (Subtitle* s : subtitles) {
        s->Display(Ptr<PlaybackController>(), Handle<LanguageRes>());
        s->mbAdvanceRequested = false;
    }
    Subtitle::AdvanceActiveSubtitles();
    for (Subtitle* s : subtitles)
        EXPECT_FALSE(s->GetAdvanceRequested());
}

// --- ids -----------------------------------------------------------------------------------------

TEST_F(SubtitleTest, IdsSkipLiveOnesAndWrapToOne)
{
    auto subtitleAt = [&](int next) {
        Subtitle::msNextSubID = next;
        return NewSubtitle();
    };
    Subtitle* five = subtitleAt(5);
    EXPECT_EQ(five->GetID(), 5);
    EXPECT_EQ(subtitleAt(5)->GetID(), 6);  // 5 is live

    Subtitle* last = subtitleAt(Subtitle::kMaxID);
    EXPECT_EQ(last->GetID(), Subtitle::kMaxID);
    EXPECT_EQ(Subtitle::msNextSubID, 1);  // no signed overflow
    EXPECT_EQ(subtitleAt(Subtitle::kMaxID)->GetID(), 1);
    EXPECT_EQ(subtitleAt(Subtitle::kMaxID)->GetID(), 2);  // past the top and the live 1
    EXPECT_EQ(subtitleAt(0)->GetID(), 3);                 // a stored id below 1 starts at 1
    EXPECT_EQ(Subtitle::kMaxID, 1 << 24);                 // scripts' numbers are floats: exact up to 2^24

    // Deleted, an id is free again.
    mSubtitles.erase(mSubtitles.begin());
    EXPECT_EQ(Subtitle::SubtitleByID(5), nullptr);
    EXPECT_EQ(subtitleAt(4)->GetID(), 4);
    EXPECT_EQ(subtitleAt(4)->GetID(), 5);
    EXPECT_EQ(Subtitle::SubtitleByID(6)->GetID(), 6);
    EXPECT_EQ(subtitleAt(Subtitle::kMaxID + 1)->GetID(), 7);  // a stored id past the top starts at 1
}

// The class's internal name and its hash, against tests/data/meta/type_names_speech_subtitle.txt.
TEST_F(SubtitleTest, ClassNameMatchesTheGoldenFile)
{
    const std::map<std::string, uint64_t> golden = zqtest::ReadTypeNameGolden("type_names_speech_subtitle.txt");
    const MetaClassDescription* desc = MetaClassDescription_Typed<Subtitle>::GetMetaClassDescription();
    ASSERT_EQ(golden.count(desc->GetToolDescriptionName().c_str()), 1u);
    EXPECT_EQ(desc->mNameHash, golden.at(desc->GetToolDescriptionName().c_str()));
}

// --- the seams -----------------------------------------------------------------------------------

// The Lua host's shutdown ends every subtitle's playback (the destroy callback still runs), then
// empties the four lists; the "Enable Subtitles" switch reaches the subtitles.
TEST_F(SubtitleTest, SeamsReachTheSubtitles)
{
    Ptr<PlaybackController> line = Controller(5.0f);
    Subtitle* subtitle = NewSubtitle();
    subtitle->Display(line, Line(1, "Hello there."));
    Frame();
    EXPECT_EQ(TakeLog(), WithID("create #", subtitle->GetID()));
    EXPECT_EQ(line->mPlaybackCompletedCallbacks.GetNumCallbacks(), 1);

    ScriptSpeechServices::Get().ShutdownSubtitles();
    EXPECT_EQ(TakeLog(), WithID("destroy #", subtitle->GetID()));
    EXPECT_EQ(subtitle->GetController(), nullptr);
    EXPECT_EQ(line->mPlaybackCompletedCallbacks.GetNumCallbacks(), 0);

    ScriptSpeechServices::Get().ClearSubtitleCallbacks();
    for (Callbacks<int>* list : {&Subtitle::GetSubCreateCallback(), &Subtitle::GetSubDestroyCallback(),
                                 &Subtitle::GetSubBeginSequenceCallback(), &Subtitle::GetSubEndSequenceCallback()})
        EXPECT_EQ(list->GetNumCallbacks(), 0);

    EngineSpeechServices::Get().EnableSubtitles(false);
    EXPECT_FALSE(Subtitle::IsEnabled());
    EngineSpeechServices::Get().EnableSubtitles(true);
    EXPECT_TRUE(Subtitle::IsEnabled());
}

// --- bad input: subtitles deleted or ended by their own callbacks --------------------------------

std::vector<std::unique_ptr<Subtitle>>* spOwnedSubtitles = nullptr;

// SubTestDelete(id) deletes the test's subtitle of that id; SubTestEnd(id) ends its playback.
int SubTestDelete(lua_State* L)
{
    const int id = int(lua_tonumber(L, 1));
    lua_settop(L, 0);
    for (std::unique_ptr<Subtitle>& owned : *spOwnedSubtitles) {
        if (owned && owned->GetID() == id)
            owned.reset();
    }
    return 0;
}
int SubTestEnd(lua_State* L)
{
    const int id = int(lua_tonumber(L, 1));
    lua_settop(L, 0);
    if (Subtitle* subtitle = Subtitle::SubtitleByID(id))
        subtitle->EndCurrentPlayback();
    return 0;
}
const LuaFunctionRegObject sSubTestDelete(gLuaCollectionLuaMisc, SubTestDelete, "SubTestDelete");
const LuaFunctionRegObject sSubTestEnd(gLuaCollectionLuaMisc, SubTestEnd, "SubTestEnd");

// Each row has one list's recorder call a function that deletes (or ends) the subtitle; the line
// comes into view, then leaves it or completes. What ran is recorded; nothing is touched after the
// deletion.
TEST_F(SubtitleTest, SubtitlesDeletedInTheirOwnCallbacks)
{
    spOwnedSubtitles = &mSubtitles;
    struct Row {
        const char* name;
        const char* hook;  // Lua: the hook table
        bool complete;     // the line completes, rather than fading out
        bool deleted;
    };
    const Row rows[] = {
        {"deleted on begin", "{begin = SubTestDelete}", false, true},
        {"deleted on create", "{create = SubTestDelete}", false, true},
        {"deleted on destroy", "{destroy = SubTestDelete}", false, true},
        {"deleted on end", "{['end'] = SubTestDelete}", false, true},
        {"deleted on destroy at completion", "{destroy = SubTestDelete}", true, true},
        {"deleted on end at completion", "{['end'] = SubTestDelete}", true, true},
        {"ended on create", "{create = SubTestEnd}", false, false},
        {"ended on destroy", "{destroy = SubTestEnd}", false, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Ptr<PlaybackController> line = Controller(0.3f);
        Subtitle* subtitle = NewSubtitle();
        const int id = subtitle->GetID();
        subtitle->SetSequenceFlags(Subtitle::eBeginSequence | Subtitle::eEndSequence);
        subtitle->Display(line, Line(uint32_t(id), "Hello there."));
        subtitle->BindDisplayAgent(Ptr<Agent>(CaptionAgent(("Caption" + std::to_string(id)).c_str())));
        zqtest::RunLua(State(), (std::string("hook = ") + row.hook).c_str());

        Frame();
        if (Subtitle::SubtitleByID(id)) {
            if (!row.complete)
                line->SetContribution(0.0f);
            if (row.complete)
                FramesUntilComplete(line.Get());
            else
                Frame();
        }
        zqtest::RunLua(State(), "hook = {}");
        // Whatever ran the callbacks, each ran once and in order, the deletion included.
        EXPECT_EQ(TakeLog(),
                  WithID(row.hook == std::string("{begin = SubTestDelete}") ? "begin #,destroy #,end #"
                                                                            : "begin #,create #,destroy #,end #",
                         id));
        EXPECT_EQ(Subtitle::SubtitleByID(id) == nullptr, row.deleted);
        EXPECT_EQ(Subtitle::msLiveIDs.Contains(id), !row.deleted);
        EXPECT_TRUE(Subtitle::msActiveSequenceDescriptions.empty());
        EXPECT_EQ(line->mPlaybackCompletedCallbacks.GetNumCallbacks(), 0);
    }
    spOwnedSubtitles = nullptr;
}

}  // namespace
