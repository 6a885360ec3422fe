// Walks against tools/fixtures/walk_model.py (tests/data/walking/walk_frames.txt): an agent with a
// walk animator (forward walk of a constant stride) and a path mover walks the walk boxes of
// tests/data/wbox/, one frame at a time; the node's position and rotation after every frame
// within 1e-4 of the model's, the walk's end in the same frame, and for agents with a path-to
// module the "Distance Traveled" key.

#include "walking/MovementTestHelpers.h"
#include "walking/WalkPath.h"

#include <cmath>
#include <map>

namespace {

using movetest::MovementTest;

// One row of the model's frame table: frame number, position, rotation as x y z w, whether the
// walk has ended, and the distance traveled so far.
struct ModelFrame {
    int mFrame = 0;
    Vector3 mPosition;
    Quaternion mRotation;
    bool mbDone = false;
    float mTraveled = 0.0f;
};

// A named case whose "case" line carries key=value words such as mesh, scenescale, maxlen, start,
// goal, stride, dampen and timescale, plus optional per-frame keys like scale@N and goal@N,
// followed by its frame rows.
struct ModelCase {
    std::string mName;
    std::map<std::string, std::string> mKeys;
    std::vector<ModelFrame> mFrames;

    // at() throws on a missing key, so a case without a required key fails instead of reading a
    // default.
    float Float(const std::string& key) const { return std::stof(mKeys.at(key)); }
    bool Has(const std::string& key) const { return mKeys.count(key) != 0; }
    // Reads "x,y,z"; each comma goes into a throwaway char, so only the three numbers reach the
    // vector.
    Vector3 Vec(const std::string& key) const
    {
        Vector3 v;
        std::istringstream in(mKeys.at(key));
        char comma;
        in >> v.x >> comma >> v.y >> comma >> v.z;
        return v;
    }
};

std::vector<ModelCase> ReadWalkModelCases()
{
    std::ifstream in(std::string(ZQ_TEST_DATA_DIR) + "/walking/walk_frames.txt");
    std::vector<ModelCase> cases;
    std::string line;
    while (std::getline(in, line)) {
        // Blank lines and lines starting with '#' are skipped.
        if (line.empty() || line[0] == '#')
            continue;
        std::istringstream words(line);
        // rfind at position 0 is a prefix test: only lines beginning "case " open a new case.
        if (line.rfind("case ", 0) == 0) {
            cases.emplace_back();
            std::string word;
            // The first word is "case" itself and is overwritten by the reads that follow.
            words >> word >> cases.back().mName;
            while (words >> word) {
                const size_t eq = word.find('=');
                cases.back().mKeys[word.substr(0, eq)] = word.substr(eq + 1);
            }
            continue;
        }
        ModelFrame frame;
        // The done column is read as an integer, and any nonzero value counts as ended.
        int done = 0;
        words >> frame.mFrame >> frame.mPosition.x >> frame.mPosition.y >> frame.mPosition.z >> frame.mRotation.x >>
            frame.mRotation.y >> frame.mRotation.z >> frame.mRotation.w >> done >> frame.mTraveled;
        frame.mbDone = done != 0;
        cases.back().mFrames.push_back(frame);
    }
    return cases;
}

// The completion callback is a plain function with no state of its own, so the count lives here
// and is reset before each walk.
int sgWalkCompletions = 0;
void CountWalkEnd(PlaybackController*) { ++sgWalkCompletions; }

class PathMoverModel : public MovementTest {};

TEST_F(PathMoverModel, NodeFollowsTheWalkModelFrameByFrame)
{
    const std::vector<ModelCase> cases = ReadWalkModelCases();
    // The data file holds eight cases; any other count means the test and the model's output
    // disagree.
    ASSERT_EQ(cases.size(), 8u);
    int agents = 0;
    for (const ModelCase& c : cases) {
        SCOPED_TRACE(c.mName);
        UseWalkBoxes(c.mKeys.at("mesh"));
        mpScene->mTimeScale = c.Float("scenescale");
        // Each case makes a new agent with its own name, because agents from earlier cases stay in
        // the scene.
        const std::string name = "walker" + std::to_string(++agents);
        // When "maxlen" is not "none", the class set derives from the path-to properties, so the
        // agent gets that module; the next lines switch pathing on and set its maximum length.
        Handle<PropertySet> cls = NewSet(name + ".prop", c.mKeys.at("maxlen") != "none"
                                                             ? std::initializer_list<Handle<PropertySet>>{mPathToProps}
                                                             : std::initializer_list<Handle<PropertySet>>{});
        if (c.mKeys.at("maxlen") != "none") {
            cls->SetKeyValue<bool>(Symbol(PathTo::kEnablePathing), true);
            cls->SetKeyValue<float>(Symbol(PathTo::kMaxPathLength), c.Float("maxlen"));
        }
        Agent* agent = MakeWalker(name.c_str(), c.Vec("start"), {cls});
        AttachWalkAnimator(agent, Keep(movetest::MakeStride(c.Float("stride"))), c.Float("dampen"));
        PathMover* mover = PathMover::GetPathMover(*agent, true);
        ASSERT_NE(mover, nullptr);
        EXPECT_EQ(mover->mpRelativeNodeValue != nullptr, true);

        int& completions = sgWalkCompletions;
        completions = 0;
        Ptr<PlaybackController> walk = mover->PathToPos(c.Vec("goal"));
        ASSERT_TRUE(walk);
        EXPECT_TRUE(mover->IsPathing());
        walk->SetTimeScale(c.Float("timescale"));
        // Registers the counting callback on a walk's completion; it runs again for each re-routed
        // walk.
        auto countEnds = [](Ptr<PlaybackController>& controller) {
            controller->mPlaybackCompletedCallbacks.AddCallback(new Function1<PlaybackController*>(&CountWalkEnd));
        };
        countEnds(walk);
        // "scale@0" takes effect before the first frame; a later scale@N is set after frame N's
        // checks, so it first shows in frame N+1.
        if (c.Has("scale@0"))
            mover->mScale = c.Float("scale@0");

        for (const ModelFrame& expected : c.mFrames) {
            Frame();
            SCOPED_TRACE(expected.mFrame);
            const Transform& node = agent->GetNode()->mLocal;
            EXPECT_NEAR(node.mTrans.x, expected.mPosition.x, 1e-4);
            EXPECT_NEAR(node.mTrans.y, expected.mPosition.y, 1e-4);
            EXPECT_NEAR(node.mTrans.z, expected.mPosition.z, 1e-4);
            // q and -q are one rotation.
            const float sign = node.mRot.Dot(expected.mRotation) < 0.0f ? -1.0f : 1.0f;
            EXPECT_NEAR(sign * node.mRot.x, expected.mRotation.x, 1e-4);
            EXPECT_NEAR(sign * node.mRot.y, expected.mRotation.y, 1e-4);
            EXPECT_NEAR(sign * node.mRot.z, expected.mRotation.z, 1e-4);
            EXPECT_NEAR(sign * node.mRot.w, expected.mRotation.w, 1e-4);
            // The end of the walk must show at once in three ways: the completion callback has
            // fired, the path is cleared, and the mover no longer reports pathing.
            EXPECT_EQ(completions > 0, expected.mbDone);
            EXPECT_EQ(mover->mpPath == nullptr, expected.mbDone);
            EXPECT_EQ(mover->IsPathing(), !expected.mbDone);
            if (c.mKeys.at("maxlen") != "none") {
                // Pending key changes are flushed first so the runtime key shows this frame's
                // value; a key not yet present counts as 0.
                PropertySet::UpdatePropertyChanges();
                const float* traveled =
                    agent->GetRuntimeProperties()->GetKeyValue<float>(Symbol(PathTo::kDistanceTraveled), true);
                EXPECT_NEAR(traveled ? *traveled : 0.0f, expected.mTraveled, 1e-4);
            }
            const std::string at = "@" + std::to_string(expected.mFrame);
            if (c.Has("scale" + at))
                mover->mScale = c.Float("scale" + at);
            if (c.Has("goal" + at)) {
                // The re-route ends the first walk at once (its waiters wake) and takes a step.
                const float before = mover->mDistanceAlongPath;
                completions = 0;
                Ptr<PlaybackController> second = mover->PathToPos(c.Vec("goal" + at));
                ASSERT_TRUE(second);
                EXPECT_NE(second.Get(), walk.Get());
                // Exactly one completion: the first walk, ended by the new request.
                EXPECT_EQ(completions, 1);
                EXPECT_GT(mover->mDistanceAlongPath, 0.0f);
                EXPECT_GT(before, 0.0f);
                completions = 0;
                // Later frames track the new controller, and its completion is counted the same
                // way.
                walk = second;
                countEnds(walk);
            }
        }
        // Stopped by hand (a script's stop) so that it walks no further during the next case.
        mover->SetPath(nullptr);
        EXPECT_FALSE(mover->IsPathing());
    }
}

}  // namespace
