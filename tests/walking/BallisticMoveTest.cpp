// Ballistic moves against tools/fixtures/ballistic_model.py (tests/data/walking/ballistic_frames.txt):
// the node's translation after every frame within 1e-4 of the model's, the done callback in the
// frame the model ends the move, exactly once; then stops, replacements and the position query.

#include "scene/SceneServices.h"
#include "walking/MovementTestHelpers.h"

#include <map>

namespace {

using movetest::MovementTest;

std::vector<std::string> sgDoneNames;
void NoteDone(const String& name) { sgDoneNames.push_back(name.c_str()); }

struct BallisticFrame {
    Vector3 mPosition;
    int mCalls = 0;
};

struct BallisticCase {
    std::string mName;
    std::map<std::string, std::string> mKeys;
    std::vector<BallisticFrame> mFrames;

    float Float(const std::string& key) const { return std::stof(mKeys.at(key)); }
    int Int(const std::string& key) const { return std::stoi(mKeys.at(key)); }
    Vector3 Vec(const std::string& key) const
    {
        Vector3 v;
        char comma;
        std::istringstream in(mKeys.at(key));
        in >> v.x >> comma >> v.y >> comma >> v.z;
        return v;
    }
};

std::vector<BallisticCase> ReadBallisticCases()
{
    std::ifstream in(std::string(ZQ_TEST_DATA_DIR) + "/walking/ballistic_frames.txt");
    std::vector<BallisticCase> cases;
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#')
            continue;
        std::istringstream words(line);
        std::string word;
        if (line.rfind("case ", 0) == 0) {
            cases.emplace_back();
            words >> word >> cases.back().mName;
            while (words >> word) {
                const size_t eq = word.find('=');
                cases.back().mKeys[word.substr(0, eq)] = word.substr(eq + 1);
            }
            continue;
        }
        BallisticFrame frame;
        int index = 0, bounces = 0;
        words >> index >> frame.mPosition.x >> frame.mPosition.y >> frame.mPosition.z >> frame.mCalls >> bounces;
        cases.back().mFrames.push_back(frame);
    }
    return cases;
}

class BallisticMoves : public MovementTest {
protected:
    void SetUp() override
    {
        MovementTest::SetUp();
        sgDoneNames.clear();
        Physics::msAgentDoneCallback.AddCallback(new Function1<String>(&NoteDone));
    }
    void TearDown() override
    {
        Physics::msAgentDoneCallback.Clear();
        MovementTest::TearDown();
    }
    static const Plane kGround;
};

const Plane BallisticMoves::kGround(Vector3(0, 1, 0), 0.0f);

TEST_F(BallisticMoves, FlightsFollowTheModel)
{
    const std::vector<BallisticCase> cases = ReadBallisticCases();
    ASSERT_EQ(cases.size(), 9u);
    int agents = 0;
    for (const BallisticCase& c : cases) {
        SCOPED_TRACE(c.mName);
        sgDoneNames.clear();
        const std::string name = "thrown" + std::to_string(++agents);
        Agent* agent = MakeWalker(name.c_str(), c.Vec("start"));
        Metrics::mTotalTime = 0.0f;
        const std::string kind = c.mKeys.at("kind");
        if (kind == "to") {
            Physics::MoveAgentToByTime(agent, c.Vec("target"), c.Float("time"), true, c.Int("gravity") != 0);
        } else if (kind == "speed") {
            Physics::MoveAgentToBySpeed(agent, c.Vec("target"), c.Float("speed"), true, c.Int("gravity") != 0);
        } else if (kind == "through") {
            Physics::MoveAgentThroughByTime(agent, c.Vec("target"), c.Float("time"), true, c.Int("gravity") != 0,
                                            Physics::TCond(c.Int("cond")), Physics::TParam(),
                                            c.Int("plane") ? &kGround : nullptr, c.Float("factor"));
        } else {
            Physics::TParam param;
            param.mParams[0] = c.Float("duration");
            Physics::MoveAgent(agent, c.Vec("velocity"), c.Vec("acceleration"), true, Physics::TCond(c.Int("cond")),
                               param, c.Int("plane") ? &kGround : nullptr, c.Float("factor"));
        }
        ASSERT_NE(Physics::GetState(*agent), nullptr);
        int frame = 0;
        for (const BallisticFrame& expected : c.mFrames) {
            SCOPED_TRACE(++frame);
            Frame(c.Float("step"));
            const Vector3& at = agent->GetNode()->mLocal.mTrans;
            EXPECT_NEAR(at.x, expected.mPosition.x, 1e-4);
            EXPECT_NEAR(at.y, expected.mPosition.y, 1e-4);
            EXPECT_NEAR(at.z, expected.mPosition.z, 1e-4);
            ASSERT_EQ(int(sgDoneNames.size()), expected.mCalls);
            // A finished move is gone by the end of its frame; one in flight answers its position.
            if (expected.mCalls) {
                EXPECT_EQ(Physics::GetState(*agent), nullptr);
            } else {
                EXPECT_EQ(Physics::GetMovingAgentPos(agent), at);
            }
        }
        if (!sgDoneNames.empty()) {
            EXPECT_EQ(sgDoneNames.front(), name);
        }
        Physics::StopMovingAgent(agent, false);
    }
}

TEST_F(BallisticMoves, StopsReplacementsAndQueries)
{
    Agent* a = MakeWalker("a", Vector3(0, 0, 0));
    Agent* b = MakeWalker("b", Vector3(0, 0, 0));

    // Not moving: stopping does nothing, the query warns and answers zero.
    Physics::StopMovingAgent(a, true);
    EXPECT_TRUE(sgDoneNames.empty());
    EXPECT_EQ(Physics::GetMovingAgentPos(a), Vector3(0, 0, 0));
    const auto warned = mEntries.With("Warning, unable to locate physics positions for agent: a");
    ASSERT_EQ(warned.size(), 1u);
    EXPECT_EQ(warned.front().mLevel, 0);

    // A new move replaces the old without a callback; a stop with notify calls it unfinished.
    Physics::MoveAgentToByTime(a, Vector3(5, 0, 0), 2.0f, true, false);
    Frame();
    Physics::MoveAgentToByTime(a, Vector3(0, 0, 5), 2.0f, true, false);
    EXPECT_TRUE(sgDoneNames.empty());
    EXPECT_EQ(Physics::msAgents.mSize, 1);
    Physics::StopMovingAgent(a, true);
    EXPECT_EQ(sgDoneNames, std::vector<std::string>{"a"});
    EXPECT_EQ(Physics::msAgents.mSize, 0);

    // A move to where the agent stands stops its current move silently and starts nothing.
    Physics::MoveAgentToByTime(a, Vector3(5, 0, 0), 2.0f, false, false);
    Physics::MoveAgentToByTime(a, a->GetNode()->mLocal.mTrans, 1.0f, true, true);
    EXPECT_EQ(Physics::GetState(*a), nullptr);
    // By speed with no distance: nothing at all, the current move goes on.
    Physics::MoveAgentToByTime(a, Vector3(5, 0, 0), 2.0f, false, false);
    Physics::MoveAgentToBySpeed(a, a->GetNode()->mLocal.mTrans, 1.0f, true, true);
    EXPECT_NE(Physics::GetState(*a), nullptr);
    // Without apply-to-node the node stays; the position is the move's.
    const Vector3 before = a->GetNode()->mLocal.mTrans;
    Frame();
    EXPECT_EQ(a->GetNode()->mLocal.mTrans, before);
    EXPECT_GT(Physics::GetMovingAgentPos(a).x, before.x);

    // All scenes going down stop every move without callbacks (through the scene's seam).
    Physics::MoveAgentToByTime(b, Vector3(0, 3, 0), 1.0f, true, true);
    sgDoneNames.clear();
    SceneWalkingServices::Get().PhysicsStopAllMovingAgents(false);
    EXPECT_TRUE(sgDoneNames.empty());
    EXPECT_EQ(Physics::msAgents.mSize, 0);
    EXPECT_EQ(Physics::GetState(*a), nullptr);
    EXPECT_EQ(Physics::GetState(*b), nullptr);
    // With notify, one callback per agent, the last started first.
    Physics::MoveAgentToByTime(a, Vector3(5, 0, 0), 1.0f, true, false);
    Physics::MoveAgentToByTime(b, Vector3(5, 0, 0), 1.0f, true, false);
    Physics::StopAllMovingAgents(true);
    EXPECT_EQ(sgDoneNames, (std::vector<std::string>{"b", "a"}));
}

// An agent freed in flight takes its move with it; the others fly on.
TEST_F(BallisticMoves, AgentFreedInFlight)
{
    Agent* gone = MakeWalker("gone", Vector3(0, 0, 0));
    Agent* stays = MakeWalker("stays", Vector3(0, 0, 0));
    Physics::MoveAgentToByTime(gone, Vector3(1, 0, 0), 0.5f, true, true);
    Physics::MoveAgentToByTime(stays, Vector3(1, 0, 0), 0.5f, true, true);
    Frame();
    Ptr<Agent> freed = gone;
    freed->DetatchNode();
    Agent::FreeAgent(freed);
    EXPECT_EQ(Physics::msAgents.mSize, 1);
    for (int i = 0; i < 30; ++i)
        Frame();
    EXPECT_EQ(sgDoneNames, std::vector<std::string>{"stays"});
    EXPECT_EQ(Physics::msAgents.mSize, 0);
}

}  // namespace
