#pragma once
// The after-effect managers' statics that the effect catalogue, the scenes and the parameter sets
// read and write. The after effects themselves, their buffers and chains join these classes when
// they are built; until then no buffer exists (GetBufferAsInputTarget answers null for every
// slot nobody filled).

#include "core/Color.h"

class ZqRenderTarget;

class ZqAfterEffectManager {
public:
    // Toon outline quality 0..3 (0 the best), set with the effect quality.
    static int mToonShaderQuality;
    // Shadow quality (1 at start).
    static int mShadowQuality;

    // Written by the scene each frame, read by the parameter sets and the after-effect passes.
    static float mDimSelectionAmount;
    static float m2DShadowIntensityB;
    static float m2DShadowIntensityC;
    static bool mHRDLightmaps;
    static float mHDRLightmapsIntensity;
    static Color mFXColorTint;  // red at program start
    static float mFXColorOpacity;
    static float mFXLevelsBlackPoint;
    static float mFXLevelsWhitePoint;
    static float mFXIntensity;
    static float mFXSaturationR;
    static float mFXSaturationG;
    static float mFXSaturationB;
    static float mFXSaturationRGB;
    static bool mFXCartoonEnabled;
    static float mOutlineDistanceFader;
    static float mOutlineDistanceFaderColor;
    static float mOutineMaxZ;
    static float mOutineMinZ;
    static float mOutlineAlpha;
};

class ZqAfterEffectBufferManager {
public:
    static constexpr int kNumBuffers = 24;

    // Texel steps of the after-effect buffers.
    static float mDeltaU;
    static float mDeltaV;
    // The buffer number of the current render target.
    static int mCurrentRenderTarget;

    // The buffer's render target, or null when it does not exist (or the number is out of range).
    static ZqRenderTarget* GetBufferAsInputTarget(int buffer);

    // The buffers by number; the after-effect buffers fill it when they are made.
    static ZqRenderTarget* smpBuffers[kNumBuffers];
};
