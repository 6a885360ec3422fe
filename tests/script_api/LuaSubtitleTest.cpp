// The Subtitle script functions from Lua: the create callback set by name, and the caption agent
// bound by a subtitle's id, with ids and agents that name nothing.

#include "speech/SubtitleTestHelpers.h"

namespace {

class LuaSubtitleTest : public subtest::SubtitleTest {
protected:
    std::string Lua(const std::string& code) { return zqtest::RunLua(State(), code.c_str()); }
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
    auto showAgain = [&] {
        line->SetContribution(0.0f);
        Frame();
        line->SetContribution(1.0f);
        Frame();
    };

    Lua("SubtitleSetCreateCallback('first') SubtitleSetCreateCallback('second')");
    EXPECT_EQ(Subtitle::GetSubCreateCallback().GetNumCallbacks(), 1);
    Frame();
    EXPECT_EQ(TakeLog(), "second " + id);

    // Replaced from inside its own call: the new function runs from the next time on.
    Lua("SubtitleSetCreateCallback('again')");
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
        EXPECT_EQ(Lua(row.call), "");
        Agent* bound = subtitle->GetDisplayAgent();
        if (!row.bound) {
            EXPECT_EQ(bound, nullptr);
        } else {
            ASSERT_NE(bound, nullptr);
            EXPECT_EQ(bound->GetName(), String(row.bound));
        }
    }
    EXPECT_EQ(TextOf(caption)->mpPlaybackController.Get(), line.Get());
    EXPECT_EQ(TextOf(Agent::FindAgent(Symbol("Other")))->mpPlaybackController.Get(), nullptr);
}

}  // namespace
