#pragma once
// Frame metrics: turns the millisecond clock into the game's frame time once
// per frame.  Main thread only.

#include <cstdint>

class Metrics {
public:
    static constexpr int kNumAverageSamples = 64;

    static void Initialize();
    static void NewFrame();
    static void SetQuantizationFPS(float fps) { mQuantizationFPS = fps; }
    static void SetQuantizationNoise(float noise) { mQuantizationNoise = noise; }
    static void ResetScriptGarbageCollectStats();

    static int32_t mFrameNum;
    static float mFrameTime;
    static float mActualFrameTime;
    static float mAverageFrameTime;
    static float mTotalTime;
    static uint32_t mTimeGetTimeValue;
    static float mScale;
    static bool mbReset;
    // Set by the engine's start-up: frame times come from the millisecond clock from then on.
    // Both clocks here read the same monotonic source, so the flag changes no measurement.
    static bool mbUseTimeGetTime;
    static bool mbQuantizedFrame;
    static float mQuantizationFPS;
    static float mQuantizationNoise;
    static int32_t mAverageScriptGCFreedObjs;
    static int32_t mAverageScriptGCInterval;
    static int32_t mScriptGCNum;
    static int32_t mTotalScriptGCFreedObjs;
    static int32_t mTotalScriptGCTime;
    static float mAverageSamples[kNumAverageSamples];
};
