/*
 * Tests the timing code: the Metrics frame clock, TimeStamp, the Periodic callback list,
 * PerfCounter registration and a class description's New. MetricsTest installs clock functions
 * that read sgFakeNanos, and it registers FakePause as the MetricsPlatformServices instance so
 * that sgPaused decides whether frames count. Frame advances the fake clock and then calls
 * Metrics::NewFrame, so each test sets frame lengths exactly. Metrics keeps static fields, so
 * SetUp resets every one of them before Initialize, and TearDown restores the saved clock sources.
 * The Periodic tests record each call's name in sgCalls to check the order of the walk.
 */
#include "core/debug/Metrics.h"
#include "core/debug/MetricsPlatformServices.h"
#include "core/debug/PerfCounter.h"
#include "core/debug/TimeStamp.h"
#include "core/thread/Periodic.h"
#include "meta/description/MetaClassDescription_Typed.h"
#include "support/ServiceScope.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// The fake time in nanoseconds, read by both fake clock functions; it changes only when a test
// writes it.
uint64_t sgFakeNanos = 0;
uint64_t FakeAbsolute() { return sgFakeNanos; }
// Microseconds by integer division: 1000000000 ns gives 1000000 us.
uint64_t FakeMicros() { return sgFakeNanos / 1000u; }
bool sgPaused = false;
class FakePause : public MetricsPlatformServices {
public:
    bool IsPaused() override { return sgPaused; }
};

// Metrics with its start values on a fake clock that moves only when told.
class MetricsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Returns the previous sources, which are kept so that TearDown can put them back.
        mSavedClock = ZqSetClockSources({FakeAbsolute, FakeMicros});
        sgPaused = false;
        sgFakeNanos = 1000000000ull;
        // Metrics state is static, so values from an earlier test would otherwise carry over.
        Metrics::mFrameNum = 0;
        Metrics::mFrameTime = Metrics::mActualFrameTime = 0.0f;
        Metrics::mAverageFrameTime = Metrics::mTotalTime = 0.0f;
        Metrics::mScale = 1.0f;
        Metrics::mbReset = true;
        Metrics::mbQuantizedFrame = true;
        for (float& s : Metrics::mAverageSamples)
            s = 0.0f;
        // Called after the fake clock is installed and set, so it takes its starting reading from
        // that clock.
        Metrics::Initialize();
    }
    void TearDown() override { ZqSetClockSources(mSavedClock); }
    static void Frame(uint32_t ms)
    {
        // The cast makes the product 64-bit; 6000 ms is 6000000000 ns, which is more than a
        // uint32_t holds.
        sgFakeNanos += uint64_t(ms) * 1000000u;
        Metrics::NewFrame();
    }
    ZqClockSources mSavedClock;
    FakePause mPause;
    // Declared after mPause, so it is built from an existing object and destroyed before it.
    zqtest::ServiceScope<MetricsPlatformServices> mPauseScope{&mPause};
};

}  // namespace

TEST_F(MetricsTest, FrameTimeIsClampedThenScaled)
{
    // Expected values worked out by hand from the clamp rules: over 5 s is 0,
    // over 0.2 s is 0.2, then times the scale.
    struct Case {
        uint32_t ms;
        float scale;
        float expected;
    } cases[] = {
        {50, 1.0f, 0.05f}, {300, 1.0f, 0.2f}, {6000, 1.0f, 0.0f}, {5000, 1.0f, 0.2f}, {5001, 1.0f, 0.0f},
        {150, 2.0f, 0.3f}, {300, 0.5f, 0.1f}, {100, 0.0f, 0.0f},  {0, 1.0f, 0.0f},
    };
    for (const Case& c : cases) {
        Metrics::mScale = c.scale;
        Frame(c.ms);
        EXPECT_FLOAT_EQ(Metrics::mFrameTime, c.expected) << c.ms << " ms at " << c.scale;
        // The actual frame time is neither clamped nor scaled.
        EXPECT_FLOAT_EQ(Metrics::mActualFrameTime, float(c.ms) / 1000.0f);
    }
    // Every case counts as a frame, including the zero-length one.
    EXPECT_EQ(Metrics::mFrameNum, 9);
}

TEST_F(MetricsTest, PausedFramesCountNothingButStillMeasure)
{
    Frame(40);
    const float total = Metrics::mTotalTime;
    sgPaused = true;
    Frame(70);
    // A paused frame contributes no game time, but its real duration is still recorded.
    EXPECT_EQ(Metrics::mFrameTime, 0.0f);
    EXPECT_FLOAT_EQ(Metrics::mActualFrameTime, 0.07f);
    EXPECT_EQ(Metrics::mTotalTime, total);
    Frame(6000);  // a stall frame adds nothing either
    EXPECT_EQ(Metrics::mTotalTime, total);
}

TEST_F(MetricsTest, MillisecondClockWrapStillMeasures)
{
    sgFakeNanos = uint64_t(0xFFFFFFF0u) * 1000000u;  // 16 ms before the 32-bit wrap
    // Re-initialising takes the start reading near the wrap, so 50 ms later the millisecond count
    // has wrapped and the difference must still come out as 50.
    Metrics::Initialize();
    Frame(50);
    EXPECT_FLOAT_EQ(Metrics::mFrameTime, 0.05f);
}

TEST_F(MetricsTest, AverageWindowRestartsAfterReset)
{
    EXPECT_TRUE(Metrics::mbQuantizedFrame);
    Frame(100);  // mbReset at start: clears the window, no average yet
    EXPECT_FALSE(Metrics::mbReset);
    EXPECT_FALSE(Metrics::mbQuantizedFrame);
    EXPECT_EQ(Metrics::mAverageFrameTime, 0.0f);
    Frame(100);
    Frame(50);
    // The first frame cleared the window, so it holds 0.1 and 0.05, and their mean is 0.075.
    EXPECT_FLOAT_EQ(Metrics::mAverageFrameTime, 0.075f);
    Frame(0);  // zero frames leave the window alone
    EXPECT_FLOAT_EQ(Metrics::mAverageFrameTime, 0.075f);

    // A change of scale sets the reset flag: the next positive frame empties
    // the window and keeps the old average; averaging restarts after it.
    Metrics::mScale = 2.0f;
    Metrics::mbReset = true;
    Frame(100);
    EXPECT_FLOAT_EQ(Metrics::mAverageFrameTime, 0.075f);
    Frame(100);
    // The window now holds one frame, 100 ms at scale 2, which gives 0.2.
    EXPECT_FLOAT_EQ(Metrics::mAverageFrameTime, 0.2f);
    // Total time sums the scaled frame times, including the one that emptied the window.
    EXPECT_FLOAT_EQ(Metrics::mTotalTime, 0.1f + 0.1f + 0.05f + 0.2f + 0.2f);

    // The window holds the last 64 frames only.
    Metrics::mScale = 1.0f;
    // Sixty-four frames of 10 ms push out the earlier 0.2 samples.
    for (int i = 0; i < 64; ++i)
        Frame(10);
    EXPECT_NEAR(Metrics::mAverageFrameTime, 0.01f, 1e-6f);  // 64 float sums
}

TEST_F(MetricsTest, TimeStampElapsed)
{
    // The fake absolute clock counts nanoseconds, so one cycle is 1e-9 s.
    EXPECT_DOUBLE_EQ(TimeStamp::SecondsPerCycle(), 1e-9);
    TimeStamp stamp;
    sgFakeNanos += 1500000000ull;
    EXPECT_DOUBLE_EQ(stamp.Elapsed(), 1.5);
    // Returns the elapsed time and then restamps, so the next call sees zero.
    EXPECT_FLOAT_EQ(stamp.GetElapsedAndStamp(), 1.5f);
    EXPECT_EQ(stamp.GetElapsedAndStamp(), 0.0f);
    sgFakeNanos += 250000000ull;
    EXPECT_DOUBLE_EQ(stamp.Elapsed(), 0.25);
    // Milliseconds comes from the fake clock as nanoseconds divided by one million.
    EXPECT_EQ(Milliseconds(), uint32_t(sgFakeNanos / 1000000u));
}

// Uses the real clock; the 19 ms bounds leave 1 ms of slack for clock granularity.
TEST(SystemClock, MovesForwardAndSleeps)
{
    TimeStamp stamp;
    const uint32_t before = Milliseconds();
    SleepMilliseconds(20);
    EXPECT_GE(stamp.Elapsed(), 0.019);
    EXPECT_GE(Milliseconds() - before, 19u);
}

namespace {

std::vector<std::string> sgCalls;

class Recorder : public Periodic {
public:
    explicit Recorder(std::string name) : mName(std::move(name)) {}
    // The hook runs after the name is recorded, and it may delete this object.
    void PeriodicCall() override
    {
        sgCalls.push_back(mName);
        if (mOnCall)
            mOnCall(this);
    }
    std::string mName;
    // A plain function pointer, so only captureless lambdas fit.
    void (*mOnCall)(Recorder*) = nullptr;
};

// Holds the object created during the walk so that a later test step can reach it and release it.
std::unique_ptr<Recorder> sgSpawned;

}  // namespace

TEST(PeriodicTest, CalledNewestFirst)
{
    sgCalls.clear();
    Recorder a("a"), b("b"), c("c");
    Periodic::CallPeriodics();
    // Newest registered is called first.
    EXPECT_EQ(sgCalls, (std::vector<std::string>{"c", "b", "a"}));

    // A copy is a new object on the list, not a second link to the old.
    sgCalls.clear();
    {
        // Copy construction registers d as a new entry at the head, although it copies b.
        Recorder d(b);
        d.mName = "d";
        Periodic::CallPeriodics();
    }
    // d was still alive during the call, and it leaves the list when its scope closes.
    EXPECT_EQ(sgCalls, (std::vector<std::string>{"d", "c", "b", "a"}));
    sgCalls.clear();
    Periodic::CallPeriodics();
    EXPECT_EQ(sgCalls, (std::vector<std::string>{"c", "b", "a"}));
}

TEST(PeriodicTest, ObjectsMadeOrDestroyedDuringTheWalk)
{
    sgCalls.clear();
    Recorder* a = new Recorder("a");
    static_cast<void>(new Recorder("b"));  // deleted by c
    Recorder* c = new Recorder("c");
    // c deletes itself and the next one (b); a spawns a new object.
    c->mOnCall = [](Recorder* self) {
        // c is the newest, so its next link is b; the walk must survive losing both the current
        // object and the next one.
        delete static_cast<Recorder*>(self->mpNext);
        delete self;
    };
    // The object created during the walk is not called in that same walk.
    a->mOnCall = [](Recorder*) { sgSpawned = std::make_unique<Recorder>("new"); };
    Periodic::CallPeriodics();
    EXPECT_EQ(sgCalls, (std::vector<std::string>{"c", "a"}));

    sgCalls.clear();
    a->mOnCall = nullptr;
    Periodic::CallPeriodics();
    // The spawned object, now newest, is called first in the following walk.
    EXPECT_EQ(sgCalls, (std::vector<std::string>{"new", "a"}));
    sgSpawned.reset();
    delete a;
    // With every Recorder gone, the list must be empty.
    EXPECT_TRUE(Periodic::PeriodicList.empty());
}

TEST(PerfCounterTest, CountersRegisterOldestFirst)
{
    // The top counter is made by static initialisation and opens the stack.
    ASSERT_EQ(PerfCounter::smPerfCounterStack.mSize, 1);
    EXPECT_EQ(PerfCounter::smPerfCounterStack[0], &TopCounter::smTopCounter);
    EXPECT_EQ(TopCounter::smTopCounter.GetName(), "top");

    auto names = [] {
        std::vector<std::string> out;
        for (PerfCounter* p : PerfCounter::smPerfCounterList)
            out.push_back(std::string(p->GetName().c_str()));
        return out;
    };
    const std::vector<std::string> before = names();
    ASSERT_FALSE(before.empty());
    EXPECT_EQ(before.front(), "top");
    {
        PerfCounter loop("Loop");
        PerfCounter* render = new PerfCounter("Render");
        std::vector<std::string> expected = before;
        expected.push_back("Loop");
        expected.push_back("Render");
        // New counters are appended in creation order at the end of the list.
        EXPECT_EQ(names(), expected);
        delete render;
        expected.pop_back();
        EXPECT_EQ(names(), expected);
        // Called with extra counters alive; this only needs to run without failing.
        PerfCounter::NewFrame();
        PerfCounter::PostTimer("x");
    }
    EXPECT_EQ(names(), before);
}

TEST_F(MetricsTest, CounterDescriptionsMakeStampedCallInfosAndNoCounters)
{
    MetaClassDescription* info = MetaClassDescription_Typed<PerfCounter::ChildCallInfo>::GetMetaClassDescription();
    EXPECT_STREQ(info->mTypeName, "PerfCounter::ChildCallInfo");
    // Construction stamps the current time, so a fake reading of 777 ns shows up in mStamp.
    sgFakeNanos = 777;
    auto* made = static_cast<PerfCounter::ChildCallInfo*>(info->New());
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->mStamp.mTime, 777u);
    EXPECT_EQ(made->mCalls, 0);
    // Released through the same description that allocated it.
    info->Delete(made);

    // The PerfCounter description creates no object and returns null.
    EXPECT_EQ(MetaClassDescription_Typed<PerfCounter>::GetMetaClassDescription()->New(), nullptr);
}
