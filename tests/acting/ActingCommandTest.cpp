// The word automaton on its own, and acting commands parsed against a test actor map (two game
// actors, one of them named in two words), an agent that is no actor, and a guide lookup that
// knows the class Happy (alternate name "glad") for the actor MAX.

#include "acting/ActingCommand.h"
#include "acting/ActingServices.h"
#include "acting/DFA.h"
#include "scene/ActorMapServices.h"
#include "scene/SceneTestHelpers.h"
#include "support/ServiceScope.h"

#include <gtest/gtest.h>

#include <clocale>
#include <map>
#include <string>
#include <vector>

namespace {

// --- the automaton -----------------------------------------------------------------------------

struct DfaTrace {
    // Each state callback appends one entry, in order. Comparing the whole vector therefore checks
    // which states were entered, how many times, and in what order.
    std::vector<std::string> mEntered;  // "<state>:<word>" per callback
};

// Assumes mpUserData points at a DfaTrace. It records the original word, not the token it was
// translated to.
void DfaTraceA(const String& word, void* user)
{
    static_cast<DfaTrace*>(user)->mEntered.push_back("A:" + std::string(word.c_str()));
}
void DfaTraceB(const String& word, void* user)
{
    static_cast<DfaTrace*>(user)->mEntered.push_back("B:" + std::string(word.c_str()));
}
// Maps digits to "num", leaves everything else empty.
void DfaDigitsOnly(const String& word, String& token, void*)
{
    // The token is written only for a non-empty, all-digit word. The test below shows every other
    // word ends up as the empty token, so "42" becomes "num" but "num" itself does not.
    if (!word.empty() && word.find_first_not_of("0123456789") == String::npos)
        token = "num";
}

// With no states, or with a start state that was never added, Reset leaves the automaton with
// nothing to step from, so no token is taken and it never accepts.
TEST(ActingDFA, WithoutStatesNothingIsTakenAndNothingAccepts)
{
    DFA<String> dfa;
    EXPECT_FALSE(dfa.ProcessInputToken("x"));
    EXPECT_FALSE(dfa.mbAccepting);
    dfa.AddState("S", true, nullptr);
    dfa.SetStartState("missing");
    dfa.Reset();
    EXPECT_FALSE(dfa.ProcessInputToken("x"));
    EXPECT_FALSE(dfa.mbAccepting);
    EXPECT_FALSE(dfa.AddTransition("S", "x", "missing"));  // an unknown target is refused
}

// Duplicate states keep their first definition, and duplicate transitions keep their last one. The
// trace below tells these apart: entries into A are logged as "A:", not "B:", and B is never
// entered even though S first went to B on "go".
TEST(ActingDFA, DefinitionsAndStepsKeepTheirRules)
{
    DfaTrace trace;
    DFA<String> dfa;
    dfa.mpUserData = &trace;
    dfa.AddState("S", false, nullptr);
    dfa.AddState("A", true, &DfaTraceA);
    dfa.AddState("A", false, &DfaTraceB);  // the first definition stays
    dfa.AddState("B", false, &DfaTraceB);
    dfa.SetStartState("S");
    dfa.AddTransition("S", "go", "B");
    dfa.AddTransition("S", "go", "A");  // the last definition wins
    dfa.AddTransition("A", "again", "A");
    dfa.Reset();
    EXPECT_FALSE(dfa.mbAccepting);

    EXPECT_FALSE(dfa.ProcessInputToken("Go"));  // exact, case-sensitive tokens
    EXPECT_EQ(dfa.mCurrentState, "S");
    EXPECT_TRUE(dfa.ProcessInputToken("go"));
    EXPECT_EQ(dfa.mCurrentState, "A");
    EXPECT_TRUE(dfa.mbAccepting);
    EXPECT_FALSE(dfa.ProcessInputToken("go"));  // no transition: state and flag unchanged
    EXPECT_EQ(dfa.mCurrentState, "A");
    EXPECT_TRUE(dfa.mbAccepting);
    EXPECT_TRUE(dfa.ProcessInputToken("again"));  // a loop enters its state again
    // The refused "Go" and the refused second "go" call no callback. Only the two taken
    // transitions into A are logged.
    EXPECT_EQ(trace.mEntered, (std::vector<std::string>{"A:go", "A:again"}));

    // A new start state waits for Reset.
    dfa.SetStartState("B");
    // SetStartState only records the new start. The current state and accepting flag stay as they
    // were until Reset.
    EXPECT_EQ(dfa.mCurrentState, "A");
    dfa.Reset();
    EXPECT_EQ(dfa.mCurrentState, "B");
    EXPECT_FALSE(dfa.mbAccepting);
}

// The hook runs before the transition lookup, so transitions are keyed by the translated token.
// Callbacks still receive the untranslated word.
TEST(ActingDFA, TheHookChoosesTheTokenAndCallbacksSeeTheWord)
{
    DfaTrace trace;
    DFA<String> dfa;
    dfa.mpUserData = &trace;
    dfa.mpPreTranslate = &DfaDigitsOnly;
    dfa.AddState("S", false, nullptr);
    dfa.AddState("A", true, &DfaTraceA);
    dfa.AddState("B", true, &DfaTraceB);
    dfa.SetStartState("S");
    dfa.AddTransition("S", "num", "A");
    // From A, any word the hook leaves untranslated maps to the empty token and so takes this
    // transition, for example "word".
    dfa.AddTransition("A", "", "B");
    dfa.Reset();
    EXPECT_FALSE(dfa.ProcessInputToken("num"));  // translated to the empty token: none from S
    EXPECT_TRUE(dfa.ProcessInputToken("42"));
    EXPECT_TRUE(dfa.ProcessInputToken("word"));  // the empty token's transition
    EXPECT_EQ(trace.mEntered, (std::vector<std::string>{"A:42", "B:word"}));
}

// --- commands ----------------------------------------------------------------------------------

class TestActorMap : public ActorMapServices {
public:
    // The match uses IsEquivalentTo, which the cases rely on for lowercase spellings such as "bob"
    // and "mister smith". "Sam" is absent from the list: it is the fixture's agent, not a game
    // actor.
    bool GameActorExists(const String& name) override
    {
        for (const char* actor : {"Max", "Mister Smith", "Bob"})
            if (name.IsEquivalentTo(String(actor)))
                return true;
        return false;
    }
};

// The guide of MAX holds Happy (also "glad") and Max; no other actor has a guide.
class TestGuides : public ActingGuideServices {
public:
    // Only "MAX" or "Max" has a guide; the bool argument is ignored. className may be null and is
    // written only when given. The return value reports a match either way.
    bool FindPaletteClass(const String& actor, const String& word, bool, String* className) override
    {
        if (actor != "MAX" && actor != "Max")
            return false;
        const char* found = nullptr;
        if (word.IsEquivalentTo(String("happy")) || word.IsEquivalentTo(String("glad")))
            found = "Happy";
        else if (word.IsEquivalentTo(String("max")))
            found = "Max";
        if (found && className)
            *className = found;
        return found != nullptr;
    }
};

// The fixture owns the actor map and guides. The service scopes follow them in declaration order,
// so both objects are constructed before the scopes take their addresses and are destroyed after
// the scopes end.
class ActingCommandTest : public zqtest::SceneTest {
protected:
    void SetUp() override
    {
        zqtest::SceneTest::SetUp();
        // This agent is why "look towards Sam" is accepted, with its target kept as "Sam" rather
        // than an uppercase actor name.
        NewAgent("Sam", NewScene("room.scene"));
    }

    TestActorMap mActors;
    TestGuides mGuides;
    zqtest::ServiceScope<ActorMapServices> mActorScope{&mActors};
    zqtest::ServiceScope<ActingGuideServices> mGuideScope{&mGuides};
};

// One expected parse. kind and lookOrAct hold ActingCommand enum values, and params must match the
// command's parameters exactly, with no extra keys.
struct CommandCase {
    const char* text;
    const char* speaker;
    bool accepted;
    int kind;
    int lookOrAct;
    const char* actor;  // mActingActor afterwards
    std::map<std::string, std::string> params;
};

TEST_F(ActingCommandTest, CommandsParseAsTheGrammarSays)
{
    using C = ActingCommand;
    // Refused cases still state a kind and look-or-act value, for example "alias" gives eAlias and
    // "look" gives eLook. This shows those fields are set as far as the parse got, even when it is
    // not accepted.
    const CommandCase cases[] = {
        {"", "MAX", false, C::ePlain, C::eNeither, "MAX", {}},
        {", ,,  ,", "MAX", false, C::ePlain, C::eNeither, "MAX", {}},
        {"s 2.5", "MAX", true, C::eSilent, C::eNeither, "MAX", {{"linelength", "2.5"}}},
        {"S", "MAX", true, C::eSilent, C::eNeither, "MAX", {}},
        {"s 0", "", true, C::eSilent, C::eNeither, "", {{"linelength", "0"}}},
        {"s 00", "", true, C::eSilent, C::eNeither, "", {}},
        {"s 2.5 please", "", true, C::eSilent, C::eNeither, "", {{"linelength", "2.5"}}},
        {"s\t2", "", false, C::ePlain, C::eNeither, "", {}},  // a tab is no delimiter
        {"pause", "", true, C::ePause, C::eNeither, "", {}},
        {"pause 3", "", true, C::ePause, C::eNeither, "", {{"pausetime", "3"}}},
        {"Pause 3", "", false, C::ePlain, C::eNeither, "", {}},
        {"immediately", "", true, C::ePause, C::eNeither, "", {{"pausetime", "0"}}},
        {"alias", "", false, C::eAlias, C::eNeither, "", {}},
        {"alias 17", "", true, C::eAlias, C::eNeither, "", {{"aliasid", "17"}}},
        {"look", "", false, C::ePlain, C::eLook, "", {}},
        {"look at", "", false, C::ePlain, C::eLook, "", {}},
        {"stop", "", true, C::eStop, C::eNeither, "", {}},
        {"stop look", "", true, C::eStop, C::eLook, "", {}},
        {"STOP act", "", true, C::eStop, C::eAct, "", {}},
        {"look at cam", "", true, C::ePlain, C::eLook, "", {{"looktarget", "cam"}}},
        {"look at Cam", "", false, C::ePlain, C::eLook, "", {}},
        {"looking max", "", true, C::ePlain, C::eLook, "", {{"looktarget", "MAX"}}},
        {"look towards Sam", "", true, C::ePlain, C::eLook, "", {{"looktarget", "Sam"}}},
        {"Mister Smith look at Max", "", true, C::ePlain, C::eLook, "MISTER SMITH", {{"looktarget", "MAX"}}},
        {"please look, at Max", "", true, C::ePlain, C::eLook, "", {{"looktarget", "MAX"}}},
        {"bob stop look at mister smith", "", true, C::eStop, C::eLook, "BOB", {{"looktarget", "MISTER SMITH"}}},
        {"very happy", "MAX", true, C::ePlain, C::eAct, "MAX", {{"natlangmod", "very"}, {"palclass", "Happy"}}},
        {"Slightly GLAD", "MAX", true, C::ePlain, C::eAct, "MAX", {{"natlangmod", "slightly"}, {"palclass", "Happy"}}},
        {"act happy", "MAX", true, C::ePlain, C::eAct, "MAX", {{"palclass", "Happy"}}},
        {"max stop very happy", "", true, C::eStop, C::eAct, "MAX", {{"natlangmod", "very"}, {"palclass", "Happy"}}},
        // A class word needs a known actor; an actor's name wins over a class of the same name.
        {"happy", "", false, C::ePlain, C::eNeither, "", {}},
        {"Max happy", "MAX", true, C::ePlain, C::eAct, "MAX", {{"palclass", "Happy"}}},
        {"s pause 3", "", true, C::eSilent, C::eNeither, "", {{"linelength", "3"}}},  // pause cannot follow s
    };
    DFA<String> own;  // the grammar built into an automaton of the test's own gives the same
    ActingCommand::BuildCommandDFA(own);
    // Each text is parsed twice: by the constructor and by Interpret against the test's own
    // automaton. The two must agree on acceptance and parameters.
    for (const CommandCase& c : cases) {
        SCOPED_TRACE(std::string("\"") + c.text + "\" for \"" + c.speaker + "\"");
        ActingCommand command(c.text, c.speaker);
        // Interpret keeps parameters from earlier parses, so starting from empty text ensures
        // "again" holds only what this text adds.
        ActingCommand again("", "");
        EXPECT_EQ(again.Interpret(c.text, c.speaker, own), c.accepted);
        EXPECT_EQ(again.mCommandParams, command.mCommandParams);
        EXPECT_EQ(command.mbAccepted, c.accepted);
        EXPECT_EQ(command.mCommandKind, c.kind);
        EXPECT_EQ(command.mLookOrAct, c.lookOrAct);
        EXPECT_EQ(std::string(command.mActingActor.c_str()), c.actor);
        // Copying into a std::map of std::string compares independently of String's own map type
        // and prints readable values on failure.
        std::map<std::string, std::string> params;
        for (const auto& [key, value] : command.mCommandParams)
            params[key.c_str()] = value.c_str();
        EXPECT_EQ(params, c.params);
    }
}

// The shared automaton is left in the state where the parse ended, so inspecting it after
// construction shows that a modifier followed by a class ends in MODPALCLASS.
TEST_F(ActingCommandTest, ModifierAndClassEndInTheirOwnState)
{
    ActingCommand command("very happy", "MAX");
    EXPECT_EQ(ActingCommand::GetCommandDFA().mCurrentState, "MODPALCLASS");
    EXPECT_EQ(ActingCommand::GetCommandDFA().mpUserData, nullptr);  // not kept past the parse
}

// "s" plus 250 copies of ", filler" makes 2001 characters before " 4" is appended. The filler
// words do not stop the parse, as with "s 2.5 please".
TEST_F(ActingCommandTest, ALongCommandIsParsedWhole)
{
    // Far past any fixed buffer of a few hundred characters: the length after the filler counts.
    std::string text = "s";
    while (text.size() < 2000)
        text += ", filler";
    text += " 4";
    ActingCommand command(text.c_str(), "");
    EXPECT_TRUE(command.mbAccepted);
    float seconds = 0.0f;
    EXPECT_TRUE(command.GetParameterByName(ActingCommand::msKeyLineLen, seconds));
    EXPECT_FLOAT_EQ(seconds, 4.0f);
}

// Three 2000-character texts: only delimiters (a space every third character, commas otherwise),
// only bytes 128 to 255, and high bytes broken by a space every seventh character. Each is built
// with an explicit length and must be refused without any parameters.
TEST_F(ActingCommandTest, OddTextIsRefusedQuietly)
{
    std::string delimiters, high, mixed;
    for (int i = 0; i < 2000; ++i) {
        delimiters += (i % 3) ? ',' : ' ';
        high += char(128 + i % 128);
        mixed += (i % 7) ? char(128 + (i * 37) % 128) : ' ';
    }
    for (const std::string& text : {delimiters, high, mixed}) {
        ActingCommand command(String(text.data(), text.size()), "MAX");
        EXPECT_FALSE(command.mbAccepted);
        EXPECT_TRUE(command.mCommandParams.empty());
    }
}

TEST_F(ActingCommandTest, ParametersReadAsLeadingNumbersInTheCLocale)
{
    struct {
        const char* text;
        bool found;
        float value;
    } const cases[] = {
        {"s 2.5", true, 2.5f},
        {"s 3abc", true, 3.0f},  // leading digits make a number word
        {"s -1.5", true, -1.5f},
        {"s", false, 99.0f},  // no parameter: untouched
    };
    // A locale with a decimal comma must not change how numbers read.
    const char* before = setlocale(LC_NUMERIC, nullptr);
    // The name returned by setlocale is copied at once, because the next setlocale call may
    // overwrite the buffer it points to.
    const std::string saved = before ? before : "C";
    // If the decimal-comma locale is not installed, the cases still run in the current locale.
    // Restoring is needed only when the switch succeeded.
    const bool comma = setlocale(LC_NUMERIC, "de_DE.UTF-8") != nullptr;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        ActingCommand command(c.text, "");
        // Presetting 99 lets the "s" case prove that a missing parameter leaves the output
        // untouched.
        float value = 99.0f;
        EXPECT_EQ(command.GetParameterByName(ActingCommand::msKeyLineLen, value), c.found);
        EXPECT_FLOAT_EQ(value, c.value);
    }
    if (comma)
        setlocale(LC_NUMERIC, saved.c_str());
}

// A second Interpret replaces the actor and the look-or-act value. The kind stays ePause, "look at
// cam" sets no kind of its own, and the earlier pausetime survives beside the new looktarget,
// giving two parameters.
TEST_F(ActingCommandTest, ReinterpretingKeepsEarlierParameters)
{
    ActingCommand command("pause 2", "");
    EXPECT_TRUE(command.Interpret("look at cam", "BOB"));
    EXPECT_EQ(command.mActingActor, "BOB");
    EXPECT_EQ(command.mCommandKind, ActingCommand::ePause);
    EXPECT_EQ(command.mLookOrAct, ActingCommand::eLook);
    EXPECT_EQ(command.mCommandParams.size(), 2u);
    EXPECT_EQ(command.mCommandParams[ActingCommand::msKeyPauseTime], "2");
    EXPECT_EQ(command.mCommandParams[ActingCommand::msKeyLookTarget], "cam");
}

}  // namespace
