// Start-up commands over a running script state without an engine record (so "Run" and
// "LoadScript" do not enter the engine's loop): the first word picks the command by its exact
// name, quotes group words, slashes become back slashes, and SetLanguageDatabase hands its
// argument to the script function as a value, whatever it holds; the check before start-up
// refuses what names no command or lacks its argument.

#include "core/thread/Thread.h"
#include "lifecycle/GameEngineCommand.h"
#include "scripting/ScriptManager.h"
#include "support/MemoryFileSysTest.h"

using namespace zqtest;

namespace {

class StartupCommandTest : public MemoryFileSysTest {
protected:
    void SetUp() override
    {
        MemoryFileSysTest::SetUp();
        Thread::InitMainThread();
        ScriptManager::Initialize();
        // Each call appends "[<name>]"; os.exit would end the test program.
        ScriptManager::Execute(
            String("seen = '' function LanguageSetDatabase(name) seen = seen .. '[' .. name .. ']' end"));
        GameEngineCommand::Initilaize();
    }
    void TearDown() override
    {
        GameEngineCommand::Shutdown();
        ScriptManager::Load(String(), false);
        ScriptManager::Shutdown();
        MemoryFileSysTest::TearDown();
    }

    static std::string Seen()
    {
        const DCArray<String> results = ScriptManager::Execute(String("return seen"));
        return results.mSize == 1 ? std::string(results[0]) : "<no state>";
    }
};

}  // namespace

TEST_F(StartupCommandTest, CommandLines)
{
    const char* const kList = " (the commands are Run, LoadScript <script> or SetLanguageDatabase <name>)";
    const struct {
        const char* mLine;
        bool mbResult;
        std::string mSeen;      // what LanguageSetDatabase was handed
        std::string mLoadFile;  // the script LoadScript asked for
        const char* mLine2;     // a console line, or null
        std::string mProblem;   // what Check says of the line before start-up (empty: it passes)
    } cases[] = {
        {"SetLanguageDatabase english", true, "[english]", "", nullptr, ""},
        {"SetLanguageDatabase english extra words", true, "[english]", "", nullptr, ""},
        {"  \tSetLanguageDatabase\n\"american english\"\r", true, "[american english]", "", nullptr, ""},
        {"SetLanguageDatabase 'english\") os.exit(1) --'", true, "[english\") os.exit(1) --]", "", nullptr, ""},
        {"\"SetLanguageDatabase\" lang/fr", true, "[lang\\fr]", "", nullptr, ""},
        {"setlanguagedatabase english", true, "", "",
         "Unknown start-up command \"setlanguagedatabase\"; nothing was run",
         std::string("Unknown start-up command \"setlanguagedatabase\"") + kList},
        {"SETLANGUAGEDATABASE english", true, "", "", nullptr,
         std::string("Unknown start-up command \"SETLANGUAGEDATABASE\"") + kList},
        {"SetLanguageDatabase", false, "", "", "needs an argument",
         "Start-up command \"SetLanguageDatabase\" needs an argument: SetLanguageDatabase <name>"},
        {"LoadScript", false, "", "", "needs an argument",
         "Start-up command \"LoadScript\" needs an argument: LoadScript <script>"},
        {"LoadScript scripts/menu/start.lua", true, "", "scripts\\menu\\start.lua", nullptr, ""},
        {"Run", true, "", "", nullptr, ""},
        {"NoSuchCommand english", true, "", "", "Unknown start-up command \"NoSuchCommand\"",
         std::string("Unknown start-up command \"NoSuchCommand\"") + kList},
        {"", false, "", "", nullptr, ""},
        {" \t\r\n ", false, "", "", "holds no command", ""},
        {"'unclosed quote", true, "", "", nullptr, std::string("Unknown start-up command \"'unclosed quote\"") + kList},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mLine);
        ScriptManager::Execute(String("seen = ''"));
        ScriptManager::Load(String(), false);
        mLines.mLines.clear();
        // Check runs nothing.
        String problem("stale");
        EXPECT_EQ(GameEngineCommand::Check(c.mLine, problem), c.mProblem.empty());
        EXPECT_EQ(std::string(problem), c.mProblem);
        EXPECT_EQ(Seen(), "");
        EXPECT_EQ(std::string(ScriptManager::smLoadFile), "");
        EXPECT_TRUE(mLines.mLines.empty());

        DCArray<String> results;
        results.Push_Back(String("stale"));
        EXPECT_EQ(GameEngineCommand::Execute(c.mLine, results), c.mbResult);
        EXPECT_EQ(results.mSize, 0);
        EXPECT_EQ(Seen(), c.mSeen);
        EXPECT_EQ(std::string(ScriptManager::smLoadFile), c.mLoadFile);
        if (c.mLine2) {
            EXPECT_TRUE(mLines.Saw(c.mLine2));
        }
    }
    DCArray<String> results;
    EXPECT_FALSE(GameEngineCommand::Execute(nullptr, results));
    String problem;
    EXPECT_TRUE(GameEngineCommand::Check(nullptr, problem));
}

TEST_F(StartupCommandTest, CommandsExistFromInitilaizeToShutdown)
{
    DCArray<String> results;
    GameEngineCommand::Shutdown();
    EXPECT_TRUE(GameEngineCommand::Execute("SetLanguageDatabase english", results));
    EXPECT_EQ(Seen(), "");
    // The check needs no builder: a host asks it before the engine starts.
    String problem;
    EXPECT_TRUE(GameEngineCommand::Check("SetLanguageDatabase english", problem));
    GameEngineCommand::Initilaize();
    EXPECT_TRUE(GameEngineCommand::Execute("SetLanguageDatabase english", results));
    EXPECT_EQ(Seen(), "[english]");

    // Without the script function, or without a script state, nothing runs and nothing fails.
    ScriptManager::Execute(String("LanguageSetDatabase = nil"));
    EXPECT_TRUE(GameEngineCommand::Execute("SetLanguageDatabase french", results));
    EXPECT_TRUE(mLines.Saw("\"LanguageSetDatabase\" does not exist"));
    ScriptManager::Shutdown();
    EXPECT_TRUE(GameEngineCommand::Execute("SetLanguageDatabase french", results));
    EXPECT_TRUE(mLines.Saw("the script state is not running"));
}
