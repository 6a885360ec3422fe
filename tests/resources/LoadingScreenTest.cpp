// The loading screen's timing rules, driven by a fake clock: the boot grace period, the settle
// time of a new callback, the minimum interval between runs, and clearings and replacements
// that wait for rendered frames.

#include "support/HandleTestHelpers.h"

#include "core/thread/Thread.h"

using namespace zqtest;

namespace {

class ProgressCounter : public FunctionBase {
public:
    ProgressCounter() { mFlags |= kNotOwnedByList; }
    void Call(void*, const MetaClassDescription*) const override { ++mCalls; }
    mutable int mCalls = 0;
};

class LoadingScreenTest : public CacheTest {
protected:
    void SetUp() override
    {
        CacheTest::SetUp();
        mpClock = new FakeClock();
        mServices.mbDeviceUp = true;
        mpCache->GetProgressCallbacks().AddCallback(&mProgress);
        ObjCacheMgr::ClearLoadingCallback();
        Resume();
    }

    void TearDown() override
    {
        ObjCacheMgr::ClearLoadingCallback();
        mpCache->GetProgressCallbacks().RemoveCallback(&mProgress);
        delete mpClock;
        CacheTest::TearDown();
    }

    // What the engine does at start-up and whenever the game loop resumes.
    static void Resume()
    {
        sBootTime.Stamp();
        sLastLoadingCBTime.Stamp();
        sSetLoadingCBTime.Stamp();
    }

    int Runs() const { return int(mServices.mRuns.size()); }

    FakeClock* mpClock = nullptr;
    ProgressCounter mProgress;
};

TEST_F(LoadingScreenTest, NothingBeforeTheRenderDeviceIsUp)
{
    mServices.mbDeviceUp = false;
    ObjCacheMgr::SetLoadingCallback("ShowLoading()");
    FakeClock::Advance(1.0);
    ObjCacheMgr::ShowProgress();
    EXPECT_EQ(0, Runs());
    EXPECT_EQ(0, mProgress.mCalls);

    mServices.mbDeviceUp = true;
    ObjCacheMgr::ShowProgress();
    EXPECT_EQ(1, Runs());
    EXPECT_EQ(1, mProgress.mCalls);
    EXPECT_EQ("ShowLoading()", mServices.mRuns[0]);
}

TEST_F(LoadingScreenTest, AfterTheGracePeriodOnlySettledCallbacksRun)
{
    FakeClock::Advance(19.0);
    ObjCacheMgr::SetLoadingCallback("cb()");
    FakeClock::Advance(1.0);  // 20 s after start, set 1 s ago
    ObjCacheMgr::ShowProgress();
    EXPECT_EQ(0, Runs());
    EXPECT_EQ(1, mProgress.mCalls) << "progress is reported whatever the screen does";

    FakeClock::Advance(2.0);  // set 3 s ago
    ObjCacheMgr::ShowProgress();
    EXPECT_EQ(1, Runs());
}

TEST_F(LoadingScreenTest, DuringTheGracePeriodRunsAtMostEveryFifteenHundredths)
{
    FakeClock::Advance(4.5);
    ObjCacheMgr::SetLoadingCallback("cb()");  // setting stamps the last run
    FakeClock::Advance(0.1);
    ObjCacheMgr::ShowProgress();
    EXPECT_EQ(0, Runs());
    FakeClock::Advance(0.1);  // 0.2 s after setting
    ObjCacheMgr::ShowProgress();
    EXPECT_EQ(1, Runs());
    FakeClock::Advance(0.1);
    ObjCacheMgr::ShowProgress();
    ObjCacheMgr::ShowProgress();
    EXPECT_EQ(1, Runs());
    FakeClock::Advance(0.1);
    ObjCacheMgr::ShowProgress();
    EXPECT_EQ(2, Runs());
    EXPECT_GE(mServices.GetRenderDelayFrames(), 4) << "nothing drawn for a few frames after a loading screen";
}

TEST_F(LoadingScreenTest, ClearingWaitsForTheThirdRenderedFrame)
{
    ObjCacheMgr::SetLoadingCallback("old()");
    ObjCacheMgr::SetLoadingCallback("");
    for (int frame = 1; frame <= 3; ++frame) {
        FakeClock::Advance(0.2);
        ObjCacheMgr::ShowProgress();
        EXPECT_EQ(frame, Runs()) << "the old callback is still in force before frame " << frame;
        ObjCacheMgr::ProcessPendingLoadingCallback();
    }
    EXPECT_TRUE(ObjCacheMgr::GetLoadingCallback().empty());
    FakeClock::Advance(0.2);
    ObjCacheMgr::ShowProgress();
    EXPECT_EQ(3, Runs());
}

TEST_F(LoadingScreenTest, AReplacementDuringAClearingTakesEffectAtTheNextFrame)
{
    ObjCacheMgr::SetLoadingCallback("old()");
    ObjCacheMgr::SetLoadingCallback("");
    ObjCacheMgr::ProcessPendingLoadingCallback();  // one frame of the clearing counted down
    ObjCacheMgr::SetLoadingCallback("new()");
    EXPECT_EQ("old()", std::string(ObjCacheMgr::GetLoadingCallback().c_str()));
    ObjCacheMgr::ProcessPendingLoadingCallback();
    EXPECT_EQ("new()", std::string(ObjCacheMgr::GetLoadingCallback().c_str()));

    // The countdown starts over for the next clearing.
    ObjCacheMgr::SetLoadingCallback("");
    ObjCacheMgr::ProcessPendingLoadingCallback();
    ObjCacheMgr::ProcessPendingLoadingCallback();
    EXPECT_EQ("new()", std::string(ObjCacheMgr::GetLoadingCallback().c_str()));
    ObjCacheMgr::ProcessPendingLoadingCallback();
    EXPECT_TRUE(ObjCacheMgr::GetLoadingCallback().empty());
}

TEST_F(LoadingScreenTest, SettingTheEmptyTextWithoutACallbackRaisesTheRenderDelay)
{
    mServices.SetRenderDelayFrames(1);
    ObjCacheMgr::SetLoadingCallback("");
    EXPECT_EQ(4, mServices.GetRenderDelayFrames());
    EXPECT_TRUE(ObjCacheMgr::GetLoadingCallback().empty());
    ObjCacheMgr::ProcessPendingLoadingCallback();  // nothing pending
    mServices.SetRenderDelayFrames(9);
    ObjCacheMgr::SetLoadingCallback("cb()");
    EXPECT_EQ(9, mServices.GetRenderDelayFrames());
}

TEST_F(LoadingScreenTest, ACallbackThatLoadsDoesNotRunItself)
{
    WriteResource("inner.tres", 1);
    ObjCacheMgr::SetLoadingCallback("cb()");
    FakeClock::Advance(0.2);
    // The callback's script loads a resource, which reports progress in turn.
    mServices.mOnRun = [] {
        Handle<TestResource> inner("inner.tres");
        FakeClock::Advance(1.0);
        EXPECT_NE(nullptr, inner.ObjectPointer());
    };
    ObjCacheMgr::ShowProgress();
    EXPECT_EQ(1, Runs());
    // The outer report, then the inner load's own: its record load and the streaming of it.
    EXPECT_EQ(4, mProgress.mCalls);
    mServices.mOnRun = nullptr;
}

TEST_F(LoadingScreenTest, NotWhileTheTemporaryBufferIsLocked)
{
    Thread::InitMainThread();
    ObjCacheMgr::SetLoadingCallback("cb()");
    FakeClock::Advance(0.2);
    ASSERT_NE(nullptr, Thread::LockTempBuffer());
    ObjCacheMgr::ShowProgress();
    Thread::ReleaseTempBuffer();
    EXPECT_EQ(0, Runs());
    EXPECT_EQ(1, mProgress.mCalls);
    ObjCacheMgr::ShowProgress();
    EXPECT_EQ(1, Runs());
}

}  // namespace
