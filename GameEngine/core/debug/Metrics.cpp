/*
 * Holds the frame counters as static state that NewFrame updates once per frame, after Initialize
 * has set the millisecond baseline. Each call measures the time since the last one and keeps that
 * raw value. It then clamps and scales it, and zeroes it while paused, to give mFrameTime.
 * Positive frame times fill a 64-slot ring, whose nonzero entries average into mAverageFrameTime,
 * and add to mTotalTime. The script collection counters are only cleared here.
 */
#include "core/debug/Metrics.h"

#include "core/debug/MetricsPlatformServices.h"
#include "core/debug/TimeStamp.h"

int32_t Metrics::mFrameNum = 0;
float Metrics::mFrameTime = 0.0f;
float Metrics::mActualFrameTime = 0.0f;
float Metrics::mAverageFrameTime = 0.0f;
float Metrics::mTotalTime = 0.0f;
uint32_t Metrics::mTimeGetTimeValue = 0;
float Metrics::mScale = 1.0f;
bool Metrics::mbReset = true;
bool Metrics::mbUseTimeGetTime = false;
bool Metrics::mbQuantizedFrame = true;
float Metrics::mQuantizationFPS = 24.0f;
float Metrics::mQuantizationNoise = 0.25f;
int32_t Metrics::mAverageScriptGCFreedObjs = 0;
int32_t Metrics::mAverageScriptGCInterval = 0;
int32_t Metrics::mScriptGCNum = 0;
int32_t Metrics::mTotalScriptGCFreedObjs = 0;
int32_t Metrics::mTotalScriptGCTime = 0;
float Metrics::mAverageSamples[Metrics::kNumAverageSamples] = {};

// Frames longer than this are a stall (loading, debugger): they count as 0.
static const float kStallFrameTime = 5.0f;
static const float kMaxFrameTime = 0.2f;

void Metrics::Initialize() { mTimeGetTimeValue = Milliseconds(); }

void Metrics::NewFrame()
{
    ++mFrameNum;
    // Unsigned subtraction keeps the delta right across a wrap of the 32-bit millisecond clock.
    float frameTime = float(uint32_t(Milliseconds() - mTimeGetTimeValue)) / 1000.0f;
    mTimeGetTimeValue = Milliseconds();
    mActualFrameTime = frameTime;

    // Example: 0.35 s becomes 0.2, then 0.1 at an mScale of 0.5; 6 s becomes 0.
    if (frameTime > kStallFrameTime)
        frameTime = 0.0f;
    else if (frameTime > kMaxFrameTime)
        frameTime = kMaxFrameTime;
    frameTime *= mScale;
    if (MetricsPlatformServices::Get().IsPaused())  // the platform layer answers
        frameTime = 0.0f;
    mFrameTime = frameTime;

    if (frameTime > 0.0f) {
        // The first timed frame after mbReset only clears the ring and records nothing.
        if (mbReset) {
            for (float& sample : mAverageSamples)
                sample = 0.0f;
            mbReset = false;
        } else {
            // The frame number is never negative in a run; keep the index in
            // range all the same.
            mAverageSamples[uint32_t(mFrameNum) % kNumAverageSamples] = frameTime;
            float sum = 0.0f;
            int count = 0;
            // Empty slots (0) are skipped, so the average covers only the frames recorded so far.
            for (float sample : mAverageSamples) {
                if (sample > 0.0f) {
                    sum += sample;
                    ++count;
                }
            }
            mAverageFrameTime = count > 0 ? sum / float(count) : 0.0f;
        }
        mTotalTime += frameTime;
        mbQuantizedFrame = false;
    }
}

void Metrics::ResetScriptGarbageCollectStats()
{
    mAverageScriptGCFreedObjs = 0;
    mAverageScriptGCInterval = 0;
    mScriptGCNum = 0;
    mTotalScriptGCFreedObjs = 0;
    mTotalScriptGCTime = 0;
}
