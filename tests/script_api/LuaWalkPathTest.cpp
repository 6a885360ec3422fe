// The WalkBoxes, Path and Physics script functions with the movement tests' scene, the strip walk
// boxes of tools/fixtures/make_wbox_fixtures.py and real movers: triangles switched off and on
// (one by one and around an agent's box), vertices moved, points placed; walks waited on, stopped
// and asked about; facing and use positions against tools/fixtures/script_camera_model.py (pasted
// below); thrown agents against tools/fixtures/ballistic_model.py (tests/data/walking/), their
// done callbacks counted per name.

#include "walking/MovementTestHelpers.h"

#include "scene/modules/Selectable.h"

#include "lua.h"

#include <algorithm>
#include <cmath>
#include <map>

namespace {

struct WalkModelCase {
    Vector3 mIn;
    Vector3 mOut;
};

// clang-format off
// facing from (1, 0, 1): targets and the forward directions they give
const WalkModelCase kFacingCases[] = {
    {{4, 3, 5}, {0.6, 0, 0.8}},
    {{1, -2, -3}, {0, 0, -1}},
    {{-2, 7, 1}, {-1, 0, 0}},
};
// the use position of a target at (2, 0, 3) yawed 90 degrees, use direction (0, 0, 2), radii 0.5 + 0.25
const Vector3 kUsePosition{2.75, 0, 3};
// clang-format on

std::string V(const Vector3& v)
{
    return "{x = " + std::to_string(v.x) + ", y = " + std::to_string(v.y) + ", z = " + std::to_string(v.z) + "}";
}

class LuaWalkPathTest : public movetest::MovementTest {
protected:
    void SetUp() override
    {
        MovementTest::SetUp();
        mhBoxes = UseWalkBoxes("strip.wbox");
        mpBoxes = mhBoxes.ObjectPointer();
        ASSERT_NE(mpBoxes, nullptr);
    }
    void TearDown() override
    {
        Physics::msAgentDoneCallback.Clear();
        MovementTest::TearDown();
    }
    std::string Run(const std::string& code) { return zqtest::RunLua(State(), code.c_str()); }
    Vector3 Vec(const std::string& expression)
    {
        lua_State* L = State();
        const int top = lua_gettop(L);
        const std::string code = "local v = " + expression + " return v.x, v.y, v.z";
        Vector3 v(NAN, NAN, NAN);
        if (luaL_loadstring(L, code.c_str()) == 0 && lua_pcall(L, 0, 3, 0) == 0)
            v = Vector3(float(lua_tonumber(L, -3)), float(lua_tonumber(L, -2)), float(lua_tonumber(L, -1)));
        else
            ADD_FAILURE() << expression << ": " << lua_tostring(L, -1);
        lua_settop(L, top);
        return v;
    }
    static void ExpectNear(const Vector3& a, const Vector3& b, float tolerance)
    {
        EXPECT_NEAR(a.x, b.x, tolerance);
        EXPECT_NEAR(a.y, b.y, tolerance);
        EXPECT_NEAR(a.z, b.z, tolerance);
    }
    std::vector<std::string> Lines() const
    {
        std::vector<std::string> lines;
        for (const zqtest::ConsoleEntry& entry : mEntries.mEntries)
            lines.push_back(entry.mText);
        return lines;
    }
    int DisabledCount() const
    {
        int count = 0;
        for (int t = 0; t < mpBoxes->mTris.mSize; ++t)
            count += mpBoxes->mTris[t].mFlags.Test(WalkBoxes::eTriDisabled) ? 1 : 0;
        return count;
    }
    // A selection box hung on the agent by hand.
    static void GiveBox(Agent* agent, const Vector3& min, const Vector3& max)
    {
        Selectable* selectable = agent->GetNode()->AddObjData(new Selectable(), Symbol::EmptySymbol);
        selectable->mBoundingBox.mMin = min;
        selectable->mBoundingBox.mMax = max;
    }
    void StartThread(const char* code)
    {
        Run(std::string("function ThreadBody() ") + code + " end");
        lua_State* L = State();
        lua_getglobal(L, "ThreadBody");
        ScriptManager::CreateThread(L, lua_gettop(L), false);
        lua_settop(L, 0);
    }
    void FrameAndThreads(float step = kStep)
    {
        Frame(step);
        ScriptManager::UpdateThreads();
    }

    Handle<WalkBoxes> mhBoxes;
    WalkBoxes* mpBoxes = nullptr;
};

TEST_F(LuaWalkPathTest, TrianglesVerticesAndPoints)
{
    const int tri = mpBoxes->GetTriangleContainingPoint(Vector3(2.3f, 0.0f, 0.6f));
    ASSERT_GE(tri, 0);
    const std::string at = "{x = 2.3, y = 0, z = 0.6}";
    const std::string index = std::to_string(tri);
    const struct {
        std::string mCode;
        const char* mValid;
    } rows[] = {
        {"", "true"},
        {"WalkBoxesDisableTri('strip', " + index + ")", "false"},
        {"WalkBoxesDisableTri('strip', " + index + ", false)", "true"},
        {"WalkBoxesDisableTri('strip', " + index + ", true)", "false"},
        {"WalkBoxesEnableAll('strip')", "true"},
        {"WalkBoxesDisableTri('strip', -1) WalkBoxesDisableTri('strip', " + std::to_string(mpBoxes->mTris.mSize) + ")",
         "true"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.mCode);
        EXPECT_EQ(Run(row.mCode + " return WalkBoxesValidatePosition('strip', " + at + ")"), row.mValid);
    }
    EXPECT_EQ(DisabledCount(), 0);
    EXPECT_EQ(Run("return WalkBoxesValidatePosition('strip', {x = 9, y = 0, z = 0.5}), "
                  "WalkBoxesValidatePosition('nothing', " +
                  at + "), WalkBoxesValidatePosition('strip', {x = 0/0, y = 0, z = 0})"),
              "false,false,false");

    // Points placed (the bottom scene's walk boxes with two arguments: here there is none; none with
    // fewer arguments).
    ASSERT_EQ(Scene::GetBottomScene(), nullptr);
    ExpectNear(Vec("WalkBoxesPosOnWalkBoxes({x = 5, y = 0, z = 0.5}, 0)"), Vector3::Zero, 0.0f);
    ExpectNear(Vec("WalkBoxesPosOnWalkBoxes({x = 5, y = 0, z = 0.5}, 0.25, 'strip')"), Vector3(3.75f, 0, 0.5f), 1e-5f);
    ExpectNear(Vec("WalkBoxesPosOnWalkBoxes({x = 1.5, y = 0, z = 0.5})"), Vector3::Zero, 0.0f);
    ExpectNear(Vec("WalkBoxesPosOnWalkBoxes({x = 1.5, y = 3, z = 0.5}, 0, 'strip', 5)"), Vector3(1.5f, 0, 0.5f), 1e-5f);

    // Vertices: an index at the count changes nothing, nor does a position that is no number.
    Clear();
    const Vector3 first = mpBoxes->mVerts[0].mPos;
    const int count = mpBoxes->mVerts.mSize;
    Run("WalkBoxesSetVertexPos('strip', " + std::to_string(count) +
        ", {x = 7, y = 7, z = 7}) "
        "WalkBoxesSetVertexPos('strip', 0, {x = 0/0, y = 0, z = 0})");
    EXPECT_EQ(mpBoxes->mVerts[0].mPos, first);
    EXPECT_EQ(Lines().size(), 1u) << "the value that is no number is named";
    Run("WalkBoxesSetVertexPos('strip', 0, {x = -0.5, y = 0, z = -0.25})");
    EXPECT_EQ(mpBoxes->mVerts[0].mPos, Vector3(-0.5f, 0, -0.25f));
}

// The area around an agent's selection box, grown by a number on every axis or by a vector per
// axis: growing only upward meets no more triangles, growing sideways meets more.
TEST_F(LuaWalkPathTest, AreasAroundAnAgent)
{
    Agent* crate = MakeWalker("crate", Vector3(1.5f, 0, 0.5f));
    GiveBox(crate, Vector3(-0.1f, 0, -0.1f), Vector3(0.1f, 1, 0.1f));
    Run("WalkBoxesDisableAreaAroundAgent('strip', 'crate')");
    const int plain = DisabledCount();
    EXPECT_GT(plain, 0);
    EXPECT_EQ(Run("return WalkBoxesValidatePosition('strip', {x = 1.5, y = 0, z = 0.5})"), "false");
    Run("WalkBoxesEnableAll('strip') WalkBoxesDisableAreaAroundAgent('strip', 'crate', {x = 0, y = 3, z = 0})");
    EXPECT_EQ(DisabledCount(), plain);
    Run("WalkBoxesEnableAll('strip') WalkBoxesDisableAreaAroundAgent('strip', 'crate', 0.5)");
    const int grown = DisabledCount();
    EXPECT_GT(grown, plain);
    Run("WalkBoxesEnableAll('strip') WalkBoxesDisableAreaAroundAgent('strip', 'crate', {x = 2, y = 0, z = 0})");
    EXPECT_EQ(DisabledCount(), mpBoxes->mTris.mSize) << "2 units to each side covers the strip";
    Run("WalkBoxesEnableAreaAroundAgent('strip', 'crate')");
    EXPECT_EQ(DisabledCount(), mpBoxes->mTris.mSize - plain);
    Run("WalkBoxesEnableAll('strip') WalkBoxesDisableAreaAroundAgent('strip', 'Nobody', 1) "
        "WalkBoxesDisableAreaAroundAgent('strip', 'hero', 1)");
    MakeWalker("hero", Vector3(0.5f, 0, 0.5f));
    Run("WalkBoxesDisableAreaAroundAgent('strip', 'hero', 1)");
    EXPECT_EQ(DisabledCount(), 0) << "no agent, or no selection box: nothing";
}

TEST_F(LuaWalkPathTest, WalksWaitedOnStoppedAndAskedAbout)
{
    Agent* hero = MakeWalker("hero", Vector3(0.5f, 0, 0.5f));
    // An agent that never walked: the wait returns at once, the path mover is made.
    StartThread("PathAgentWait('hero') waited = true");
    EXPECT_EQ(Run("return waited"), "true");
    ASSERT_NE(PathMover::GetPathMover(*hero, false), nullptr);
    EXPECT_EQ(Run("return PathAgentIsPathing('hero'), PathAgentDoesPathReachDestination('hero'), "
                  "PathAgentIsBlocked('hero'), PathAgentGetPathDistanceRemaining('hero')"),
              "false,false,false,0");

    EXPECT_EQ(Run("PathAgentSetSpeedScale('hero', 2) PathAgentSetSpeedScale('hero', 0) "
                  "return PathAgentGetSpeedScale('hero'), PathAgentGetSpeedScale('Nobody')"),
              "2,0");
    Run("PathAgentSetSpeedScale('hero', 1) PathAgentSetMaxPathLength('hero', 12.5)");
    EXPECT_EQ(*hero->GetRuntimeProperties()->GetKeyValue<float>(Symbol(PathTo::kMaxPathLength), false), 12.5f);

    // A walk of 3 units at 1 a second, waited on by a thread.
    StartThread("PathAgentTo('hero', {x = 3.5, y = 0, z = 0.5}) PathAgentWait('hero') arrived = true");
    EXPECT_EQ(Run("return PathAgentIsPathing('hero'), PathAgentDoesPathReachDestination('hero'), arrived"),
              "true,true,nil");
    EXPECT_NEAR(std::stof(Run("return PathAgentGetPathDistanceRemaining('hero')")), 3.0f, 1e-5f);
    for (int k = 0; k < 30; ++k)
        FrameAndThreads();
    EXPECT_NEAR(std::stof(Run("return PathAgentGetPathDistanceRemaining('hero')")), 2.0f, 0.05f);
    // A triangle ahead switched off blocks the path.
    EXPECT_EQ(Run("return PathAgentIsBlocked('hero')"), "false");
    const int ahead = mpBoxes->GetTriangleContainingPoint(Vector3(2.9f, 0, 0.5f));
    mpBoxes->mTris[ahead].mFlags.Set(WalkBoxes::eTriDisabled);
    EXPECT_EQ(Run("return PathAgentIsBlocked('hero')"), "true");
    mpBoxes->mTris[ahead].mFlags.Clear(WalkBoxes::eTriDisabled);
    // Stopped, the walk ends and its controller with it, which wakes the thread.
    Run("PathAgentStop('hero')");
    EXPECT_EQ(Run("return PathAgentIsPathing('hero')"), "false");
    FrameAndThreads();
    EXPECT_EQ(Run("return arrived"), "true");

    // A goal off the walk boxes: the walk goes to the nearest point it can reach.
    Run("PathAgentTo('hero', {x = 9, y = 0, z = 0.5})");
    EXPECT_EQ(Run("return PathAgentIsPathing('hero'), PathAgentDoesPathReachDestination('hero')"), "true,false");
    Run("PathAgentStop('hero')");
    EXPECT_EQ(Run("return PathAgentIsPathing('Nobody'), PathAgentGetPathDistanceRemaining('Nobody')"), "false,0");

    // The walk boxes it walks on: the scene's, else none.
    EXPECT_EQ(Run("return type(PathAgentGetWalkBoxes('hero')), PathAgentGetWalkBoxes('Nobody')"), "table,nil");
    mpScene->SetWalkBoxes(Handle<WalkBoxes>());
    EXPECT_EQ(Run("return PathAgentGetWalkBoxes('hero')"), "nil");
    hero->GetRuntimeProperties()->SetKeyValue<Handle<WalkBoxes>>(Symbol(WalkAnimator::kWalkBoxesName), mhBoxes);
    EXPECT_EQ(Run("return type(PathAgentGetWalkBoxes('hero'))"), "table");
}

TEST_F(LuaWalkPathTest, FacingMatchingAndUsePositions)
{
    Agent* hero = MakeWalker("hero", Vector3(1, 0, 1));
    Agent* mark = MakeWalker("mark", Vector3(0, 0, 0));
    const Quaternion yawed(Vector3(0, 1, 0), 0.87266463f);  // 50 degrees
    for (const WalkModelCase& c : kFacingCases) {
        SCOPED_TRACE(c.mIn.x);
        for (const std::string& call :
             {"PathAgentFacePos('hero', " + V(c.mIn) + ")", std::string("PathAgentFaceAgent('hero', 'mark')")}) {
            hero->GetNode()->mLocal.mRot = yawed;
            hero->GetNode()->Invalidate();
            mark->GetNode()->SetWorldPosition(c.mIn);
            Run(call);
            ExpectNear(hero->GetNode()->Forward(), c.mOut, 1e-5f);
            EXPECT_EQ(hero->GetNode()->GetGlobalTransform().mTrans, Vector3(1, 0, 1)) << "the agent stays";
        }
    }
    EXPECT_EQ(PathMover::GetPathMover(*hero, false), nullptr) << "facing makes no path mover";

    // Matching takes the target's world transform.
    mark->GetNode()->SetWorldTransform(Transform(yawed, Vector3(2, 0.5f, -1)));
    Run("PathAgentMatchAgent('hero', 'mark')");
    EXPECT_EQ(hero->GetNode()->GetGlobalTransform().mTrans, Vector3(2, 0.5f, -1));
    EXPECT_NEAR(std::fabs(hero->GetNode()->GetGlobalTransform().mRot.Dot(yawed)), 1.0f, 1e-6f);

    // The use position: both radii along the target's turned use direction; without path-to
    // modules, or with a use direction of no length, the target's own position.
    Agent* chair = MakeWalker("chair", Vector3(2, 0, 3), {mPathToProps});
    Agent* user = MakeWalker("user", Vector3(0, 0, 0), {mPathToProps});
    chair->GetNode()->SetWorldQuaternion(Quaternion(Vector3(0, 1, 0), 1.57079633f));
    ASSERT_NE(PathTo::Find(*chair), nullptr);
    ASSERT_NE(PathTo::Find(*user), nullptr);
    PathTo::Find(*chair)->mRadius = 0.5f;
    PathTo::Find(*chair)->mUseDir = Vector3(0, 0, 2);
    PathTo::Find(*user)->mRadius = 0.25f;
    ExpectNear(Vec("PathAgentGetUsePosition('user', 'chair')"), kUsePosition, 1e-5f);
    ExpectNear(Vec("PathAgentGetUsePosition('hero', 'mark')"), Vector3(2, 0.5f, -1), 1e-6f);
    PathTo::Find(*chair)->mUseDir = Vector3::Zero;
    ExpectNear(Vec("PathAgentGetUsePosition('user', 'chair')"), Vector3(2, 0, 3), 1e-6f);
    ExpectNear(Vec("PathAgentGetUsePosition('user', 'Nobody')"), Vector3::Zero, 0.0f);
}

struct Flight {
    std::string mName;
    std::map<std::string, std::string> mKeys;
    std::vector<std::pair<Vector3, int>> mFrames;  // position, done callbacks so far
};

std::vector<Flight> ReadFlights()
{
    std::ifstream in(std::string(ZQ_TEST_DATA_DIR) + "/walking/ballistic_frames.txt");
    std::vector<Flight> flights;
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#')
            continue;
        std::istringstream words(line);
        std::string word;
        if (line.rfind("case ", 0) == 0) {
            flights.emplace_back();
            words >> word >> flights.back().mName;
            while (words >> word)
                flights.back().mKeys[word.substr(0, word.find('='))] = word.substr(word.find('=') + 1);
            continue;
        }
        int frame = 0, calls = 0;
        Vector3 p;
        words >> frame >> p.x >> p.y >> p.z >> calls;
        flights.back().mFrames.emplace_back(p, calls);
    }
    return flights;
}

// "x,y,z" as the model writes vectors.
Vector3 Parse(const std::string& text)
{
    std::string spaced = text;
    for (char& c : spaced)
        if (c == ',')
            c = ' ';
    std::istringstream in(spaced);
    Vector3 v;
    in >> v.x >> v.y >> v.z;
    return v;
}

// Each flight of the model thrown by its script function (end conditions in any letter case, the
// rebound factor left to its default), followed frame by frame; a callback named twice runs
// twice per landing, with the agent's name.
TEST_F(LuaWalkPathTest, ThrownAgentsFollowTheBallisticModel)
{
    Run("landed = {} function Landed(name) landed[name] = (landed[name] or 0) + 1 end "
        "PhysicsSetDoneMovingCallback('Landed') PhysicsSetDoneMovingCallback('Landed')");
    const std::map<std::string, std::string> calls = {
        {"to_by_time_gravity", "PhysicsMoveAgentToByTime('%', $target, $time, true, true)"},
        {"by_speed", "PhysicsMoveAgentToBySpeed('%', $target, $speed, true, false)"},
        {"through_by_time_bouncing",
         "PhysicsMoveAgentThroughByTime('%', $target, $time, true, true, 'StOpPeD', 0, true)"},
        {"bounces_to_rest", "PhysicsMoveAgent('%', $velocity, $acceleration, true, '', 0, true)"},
        {"time_ends_after_bounce", "PhysicsMoveAgent('%', $velocity, $acceleration, true, 'TIME', 1, true, 0.5)"},
    };
    int run = 0;
    for (const Flight& flight : ReadFlights()) {
        const auto found = calls.find(flight.mName);
        if (found == calls.end())
            continue;
        ++run;
        SCOPED_TRACE(flight.mName);
        Agent* agent = MakeWalker(flight.mName.c_str(), Parse(flight.mKeys.at("start")));
        std::string code = found->second;
        code.replace(code.find('%'), 1, flight.mName);
        for (const char* key : {"target", "velocity", "acceleration"}) {
            const std::string token = std::string("$") + key;
            if (code.find(token) != std::string::npos)
                code.replace(code.find(token), token.size(), V(Parse(flight.mKeys.at(key))));
        }
        for (const char* key : {"time", "speed"}) {
            const std::string token = std::string("$") + key;
            if (code.find(token) != std::string::npos)
                code.replace(code.find(token), token.size(), flight.mKeys.at(key));
        }
        Metrics::mTotalTime = 0.0f;
        Run(code);
        ASSERT_NE(Physics::GetState(*agent), nullptr) << code;
        const float step = std::stof(flight.mKeys.at("step"));
        int frame = 0;
        for (const auto& [position, done] : flight.mFrames) {
            SCOPED_TRACE(++frame);
            Frame(step);
            ExpectNear(agent->GetNode()->mLocal.mTrans, position, 1e-4f);
            ASSERT_EQ(Run("return landed['" + flight.mName + "'] or 0"), std::to_string(2 * done));
        }
    }
    EXPECT_EQ(run, 5);
}

TEST_F(LuaWalkPathTest, StopsPositionsAndBadMoves)
{
    MakeWalker("ball", Vector3(0, 1, 0));
    Run("landed = '' function Landed(name) landed = landed .. name .. ' ' end PhysicsSetDoneMovingCallback('Landed')");
    const struct {
        const char* mStop;
        const char* mLanded;
    } stops[] = {
        {"PhysicsStopMovingAgent('ball')", ""},
        {"PhysicsStopMovingAgent('ball', true)", "ball "},
        {"PhysicsStopAllMovingAgents()", ""},
        {"PhysicsStopAllMovingAgents(true)", "ball "},
    };
    for (const auto& stop : stops) {
        SCOPED_TRACE(stop.mStop);
        Run("landed = '' PhysicsMoveAgent('ball', {x = 1, y = 0, z = 0}, {x = 0, y = 0, z = 0}, false, 'time', 5)");
        Frame();
        ExpectNear(Vec("PhysicsGetMovingAgentPos('ball')"), Vector3(kStep, 1, 0), 1e-6f);
        EXPECT_EQ(Agent::FindAgent(Symbol("ball"))->GetNode()->mLocal.mTrans, Vector3(0, 1, 0))
            << "not applied to the node";
        Run(stop.mStop);
        EXPECT_EQ(Run("return landed"), stop.mLanded);
        EXPECT_EQ(Physics::msAgents.mSize, 0);
    }
    // No move: the warning line and (0, 0, 0); no agent: (0, 0, 0) alone.
    Clear();
    ExpectNear(Vec("PhysicsGetMovingAgentPos('ball')"), Vector3::Zero, 0.0f);
    EXPECT_EQ(Lines(), std::vector<std::string>{"Warning, unable to locate physics positions for agent: ball"});
    Clear();
    ExpectNear(Vec("PhysicsGetMovingAgentPos('Nobody')"), Vector3::Zero, 0.0f);
    EXPECT_TRUE(Lines().empty());

    // Targets and velocities that are no numbers start nothing, with a line each.
    Run("PhysicsMoveAgentToByTime('ball', {x = 0/0, y = 0, z = 0}, 1, true, true) "
        "PhysicsMoveAgentThroughBySpeed('ball', {x = 1, y = 1/0, z = 0}, 1, true, true, 'time', 0) "
        "PhysicsMoveAgent('ball', {x = 0, y = 0, z = 0}, {x = 0, y = -1/0, z = 0}, true, 'time', 1)");
    EXPECT_EQ(Physics::msAgents.mSize, 0);
    EXPECT_EQ(Lines().size(), 3u);

    // A callback that destroys the agent that landed.
    Run("landed = '' function Gone(name) AgentDestroy(name) end PhysicsSetDoneMovingCallback('Gone') "
        "PhysicsMoveAgentToByTime('ball', {x = 0, y = 0, z = 0}, 0.1, true, false)");
    for (int k = 0; k < 5; ++k)
        Frame();
    EXPECT_EQ(Run("return landed"), "ball ");
    EXPECT_EQ(Physics::msAgents.mSize, 0);
}

// Far but finite targets are reached as near ones are; a move whose velocity or end is no float
// is refused, and one that flies past the range of floats ends where it was: the node never holds
// an infinity or a NaN. Each case runs 1.5 s from (0, 1, 0).
TEST_F(LuaWalkPathTest, FarMovesKeepTheNodeFinite)
{
    Agent* ball = MakeWalker("ball", Vector3(0, 1, 0));
    Run("function Landed() landed = landed + 1 end PhysicsSetDoneMovingCallback('Landed')");
    const struct {
        const char* mCall;
        Vector3 mAfter;
        int mLanded;
        const char* mLine;  // what the line of a refused or ended move says
    } cases[] = {
        {"PhysicsMoveAgentToByTime('ball', {x = 1e30, y = 0, z = 0}, 1, true, false)", {1e30f, 0, 0}, 1, nullptr},
        {"PhysicsMoveAgentThroughByTime('ball', {x = 0, y = 0, z = -1e25}, 1, true, true, 'time', 0)",
         {0, 0, -1e25f},
         1,
         nullptr},
        {"PhysicsMoveAgentToBySpeed('ball', {x = 1e25, y = 0, z = 0}, 1e24, true, false)",
         {1.5e24f, 0.85f, 0},
         0,
         nullptr},
        {"PhysicsMoveAgentToByTime('ball', {x = 3e38, y = 0, z = 0}, 0.5, true, false)",
         {0, 1, 0},
         0,
         "its velocity is not a finite number"},
        {"PhysicsMoveAgent('ball', {x = 3e38, y = 0, z = 0}, {x = 0, y = 0, z = 0}, true, 'time', 2)",
         {0, 1, 0},
         0,
         "its place at the end is not a finite number"},
        {"PhysicsMoveAgent('ball', {x = 0, y = 0, z = 3e38}, {x = 0, y = 0, z = 0}, true, 'stopped', 0)",
         {0, 1, 3e38f},
         1,
         "has left the range of numbers"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mCall);
        Metrics::mTotalTime = 0.0f;
        ball->GetNode()->mLocal.mTrans = Vector3(0, 1, 0);
        ball->GetNode()->Invalidate();
        Clear();
        Run(std::string("landed = 0 ") + c.mCall);
        for (int k = 0; k < 3; ++k)
            Frame(0.5f);
        const Vector3 at = ball->GetNode()->mLocal.mTrans;
        const float got[3] = {at.x, at.y, at.z}, want[3] = {c.mAfter.x, c.mAfter.y, c.mAfter.z};
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(got[i], want[i], 1e-5f * std::max(1.0f, std::fabs(want[i]))) << "component " << i;
        EXPECT_EQ(Run("return landed"), std::to_string(c.mLanded));
        const std::vector<std::string> lines = Lines();
        EXPECT_EQ(lines.size(), c.mLine ? 1u : 0u);
        if (c.mLine && !lines.empty())
            EXPECT_NE(lines[0].find(c.mLine), std::string::npos) << lines[0];
        Physics::StopAllMovingAgents(false);
    }
}

}  // namespace
