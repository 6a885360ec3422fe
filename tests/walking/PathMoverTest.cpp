// The path mover's requests and their failures on real agents and walk boxes: where the walk
// boxes come from, the path-to module's switch, the console line of a failed search, and walks
// that lose their agent or their walk boxes midway.

#include "meta/description/MetaMemberDescription.h"
#include "walking/MovementTestHelpers.h"
#include "walking/WalkPath.h"

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace {

using movetest::MakeStride;
using movetest::MovementTest;

class PathMoverCases : public MovementTest {
protected:
    // An agent with a walk animator (stride 1.5) and its path mover.
    PathMover* Walker(const char* name, const Vector3& at, std::initializer_list<Handle<PropertySet>> classes = {})
    {
        Agent* agent = MakeWalker(name, at, classes);
        AttachWalkAnimator(agent, Keep(MakeStride(1.5f)));
        return PathMover::GetPathMover(*agent, true);
    }
    size_t FailedLines() const { return mEntries.With("PathToPosFailed to find path...").size(); }
};

TEST_F(PathMoverCases, ConstructionAndBinding)
{
    PathMover* mover = Walker("hero", Vector3(0.5f, 0, 0.5f));
    ASSERT_EQ(mover->mValues.mSize, 1);
    Ptr<AnimationValueInterfaceBase> value = mover->FindAnimatedValue<Transform>(Symbol("absoluteNode"), 4);
    EXPECT_EQ(value.Get(), mover->mpAbsoluteNodeValue);
    EXPECT_EQ(mover->mScale, 1.0f);
    EXPECT_EQ(mover->mMaxDistanceToTravel, 100000.0f);
    ASSERT_NE(mover->mpWalkAnimator, nullptr);
    EXPECT_EQ(mover->mpForwardAnimation.Get(), mover->mpWalkAnimator->mpForwardAnimation.Get());
    ASSERT_TRUE(mover->mpForwardVelocityController);
    EXPECT_EQ(mover->mpForwardVelocityController->mName, Symbol("hero - Path mover forward velocity controller"));
    EXPECT_NE(mover->mpRelativeNodeValue, nullptr);
    // One per agent, found again.
    EXPECT_EQ(PathMover::GetPathMover(*mover->mpAgent, true), mover);
    // The described members, the path among them (a pointer: never streamed).
    std::vector<std::string> members;
    for (const MetaMemberDescription* m = mover->GetMetaClassDescription()->mpFirstMember; m; m = m->mpNextMember)
        members.push_back(m->mMemberName);
    EXPECT_EQ(members, (std::vector<std::string>{"Baseclass_Animation", "mpAgent", "mpPath", "mpController", "mbRun",
                                                 "mScale", "mSpeed", "mDistanceAlongPath", "mMaxDistanceToTravel"}));

    // A new forward animation reaches the path mover; its clock is replaced.
    PlaybackController* clock = mover->mpForwardVelocityController.Get();
    Animation* bare = Keep(new Animation());
    bare->mLength = 2.0f;
    mover->mpWalkAnimator->PlayForwardAnimation(Ptr<Animation>(bare), "bare");
    EXPECT_EQ(mover->mpForwardAnimation.Get(), bare);
    EXPECT_NE(mover->mpForwardVelocityController.Get(), clock);
    EXPECT_EQ(mover->mpRelativeNodeValue, nullptr);
}

// No walk boxes, pathing switched off: null without a line. A failed search (a goal that is not
// a number) or a path of no length (the goal where the agent stands): the line, at level 2.
TEST_F(PathMoverCases, RequestsThatStartNoWalk)
{
    PathMover* mover = Walker("hero", Vector3(0.5f, 0, 0.5f), {mPathToProps});
    EXPECT_FALSE(mover->PathToPos(Vector3(3.5f, 0, 0.5f)));
    EXPECT_EQ(FailedLines(), 0u);

    UseWalkBoxes("strip.wbox");
    PropertySet* keys = mover->mpAgent->GetRuntimeProperties();
    keys->SetKeyValue<bool>(Symbol(PathTo::kEnablePathing), false);
    keys->SetKeyValue<float>(Symbol(PathTo::kMaxPathLength), 50.0f);
    PropertySet::UpdatePropertyChanges();
    EXPECT_FALSE(mover->PathToPos(Vector3(3.5f, 0, 0.5f)));
    EXPECT_EQ(FailedLines(), 0u);
    EXPECT_EQ(mover->mMaxDistanceToTravel, 50.0f);

    keys->SetKeyValue<bool>(Symbol(PathTo::kEnablePathing), true);
    PropertySet::UpdatePropertyChanges();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const Vector3 bad[] = {Vector3(nan, 0, 0.5f), Vector3(inf, 0, -inf), Vector3(0.5f, 0, 0.5f)};
    size_t expectedLines = 0;
    for (const Vector3& goal : bad) {
        EXPECT_FALSE(mover->PathToPos(goal));
        EXPECT_EQ(FailedLines(), ++expectedLines);
        EXPECT_EQ(mover->mpPath, nullptr);
    }
    EXPECT_EQ(mEntries.With("PathToPosFailed to find path...").front().mLevel, 2);

    // Switching pathing off does not stop a walk in progress.
    Ptr<PlaybackController> walk = mover->PathToPos(Vector3(3.5f, 0, 0.5f));
    ASSERT_TRUE(walk);
    keys->SetKeyValue<bool>(Symbol(PathTo::kEnablePathing), false);
    Frame();
    Frame();
    EXPECT_TRUE(mover->IsPathing());
    EXPECT_GT(mover->mDistanceAlongPath, 0.0f);
}

// The agent's "Walk Animator - Walk Boxes" key wins over the scene's walk boxes.
TEST_F(PathMoverCases, AgentsWalkBoxesWinOverTheScenes)
{
    Handle<WalkBoxes> strip = UseWalkBoxes("strip.wbox");
    Handle<WalkBoxes> corridor = UseWalkBoxes("corridor_l.wbox");
    PathMover* mover = Walker("hero", Vector3(0.5f, 0, 0.5f));
    // On the scene's corridor the far end of the L is reachable; on the strip it is not (fallback).
    Ptr<PlaybackController> walk = mover->PathToPos(Vector3(3.5f, 0, 3.5f));
    ASSERT_TRUE(walk);
    EXPECT_TRUE(mover->mpPath->PathReachedRequestedDestination());
    mover->mpAgent->GetRuntimeProperties()->SetKeyValue<Handle<WalkBoxes>>(Symbol(WalkAnimator::kWalkBoxesName), strip);
    walk = mover->PathToPos(Vector3(3.5f, 0, 3.5f));
    ASSERT_TRUE(walk);
    EXPECT_EQ(mover->mpPath->mhWalkBoxes.GetHandleObjectInfo(), strip.GetHandleObjectInfo());
    EXPECT_FALSE(mover->mpPath->PathReachedRequestedDestination());
    EXPECT_NEAR(mover->mpPath->mActualEnd.z, 1.0f, 0.05f);
}

int sgEndedWalks = 0;
void CountEndedWalk(PlaybackController*) { ++sgEndedWalks; }

// An agent freed while walking ends its walk (waiters wake); walk boxes flushed from the cache
// while an agent walks leave the path it holds walkable.
TEST_F(PathMoverCases, AgentsAndWalkBoxesGoingMidWalk)
{
    Handle<WalkBoxes> boxes = UseWalkBoxes("corridor_l.wbox");
    PathMover* gone = Walker("gone", Vector3(0.5f, 0, 0.5f));
    PathMover* stays = Walker("stays", Vector3(0.5f, 0, 0.5f));
    Ptr<PlaybackController> goneWalk = gone->PathToPos(Vector3(3.5f, 0, 3.5f));
    Ptr<PlaybackController> staysWalk = stays->PathToPos(Vector3(3.5f, 0, 3.5f));
    ASSERT_TRUE(goneWalk && staysWalk);
    sgEndedWalks = 0;
    goneWalk->mPlaybackCompletedCallbacks.AddCallback(new Function1<PlaybackController*>(&CountEndedWalk));
    staysWalk->mPlaybackCompletedCallbacks.AddCallback(new Function1<PlaybackController*>(&CountEndedWalk));
    for (int i = 0; i < 10; ++i)
        Frame();

    Ptr<Agent> agent = gone->mpAgent.Get();
    agent->DetatchNode();
    Agent::FreeAgent(agent);
    EXPECT_EQ(sgEndedWalks, 1);
    EXPECT_FALSE(goneWalk->IsActive());

    mpScene->SetWalkBoxes(HandleBase());
    mpCache->FlushCachedObject(boxes);
    boxes.Clear();
    for (int i = 0; i < 200 && stays->IsPathing(); ++i)
        Frame();
    EXPECT_EQ(sgEndedWalks, 2);
    EXPECT_NEAR(stays->mpAgent->GetNode()->mLocal.mTrans.x, 3.5f, 1e-4);
    EXPECT_NEAR(stays->mpAgent->GetNode()->mLocal.mTrans.z, 3.5f, 1e-4);
}

}  // namespace
