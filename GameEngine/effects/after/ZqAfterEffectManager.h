#pragma once
// Full-screen after effects (glow, depth of field, dim selection, 2D shadow, colour, levels,
// cartoon outlines and the blurs they read) and the buffers they draw into.
//
// ZqAfterEffectBufferManager owns 22 buffer slots: images that scene passes and after effects draw
// and read. A slot takes a render target from the pool (render/device/ZqRenderTargetManager.h) the first
// time it is needed in a frame and hands it back at the end of the chain or of the frame; a slot
// drawn by several passes ping-pongs with a temporary target so that the last pass always lands in
// its primary target. smpBuffers mirrors, per slot, the target a reader gets (the input target
// while ping-ponging, else the current one); the screen-space parameter set reads it through
// GetBufferAsInputTarget.
//
// ZqAfterEffectManager makes the after effects when the device starts (ZqAfterEffect, see
// effects/after/ZqAfterEffect.h), queues the wanted ones each frame, turns each queued one into a chain
// of the after effects it depends on and runs the chains. A frame goes:
//
//     for each active visible scene with after effects: PrepareActiveEffectsList(scene)
//     (an empty queue: no after effects this frame)
//     ZqAfterEffectBufferManager::BeginFrame();       buffer 0 ping-pongs, nothing produced
//     ZqAfterEffectManager::BeginFrame();             chains built
//     scene passes draw into GetBufferAsRenderTarget(0, 6, 7, 19, 21) and mark them produced
//     ZqAfterEffectBufferManager::End3DRendering(true, false);   the scene image becomes the input
//     for each chain i < numEffects:
//         Execute(i, i == numEffects - 1, flip); ZqAfterEffectBufferManager::EndChainRender(flip);
//     ZqAfterEffectBufferManager::EndFrame(); ZqAfterEffectManager::EndFrame();
//
// Main thread only, with the device's context current.

#include "core/math/Color.h"

class Camera;
class Scene;
class ZqAfterEffect;
class ZqAfterEffectChainNode;
class ZqRenderTarget;
enum ZqEffectType : int;
template <class T>
class Deque;

// The buffer slots. 5, 9 and 10 have no user; 23 stands as an extra input of the blurs and names
// no buffer.
enum ZqAfterEffectBufferType : int {
    eAEBufferScene = 0,
    eAEBufferBlur1 = 1,  // square: B, B/2, B/4, B/8 of the blur base size B
    eAEBufferBlur2 = 2,
    eAEBufferBlur3 = 3,
    eAEBufferBlur4 = 4,
    eAEBufferUnused5 = 5,
    eAEBufferGlow = 6,  // glow emitters or the dim-selection mask
    eAEBuffer2DShadow = 7,
    eAEBuffer2DShadowDiff = 8,
    eAEBufferUnused9 = 9,
    eAEBufferUnused10 = 10,
    eAEBufferShadowMapBlur0 = 11,  // 11 to 18: 1024 x 1024
    eAEBufferShadowMapBlur7 = 18,
    eAEBufferCartoonColor = 19,
    eAEBufferCartoonOutline = 20,  // twice the screen when it can be had
    eAEBufferCartoonDepth = 21,
    eAEBufferCount = 22,
    eAEBufferTemporary = 23,
};

// One slot. The pointers are borrowed from the pool: the slot locks them while it holds them.
class ZqAfterEffectBuffer {
public:
    // Drops any temporary target, then takes one from the pool for a drawing of that many passes:
    // odd counts draw first into the primary target, even counts into the temporary one, so the
    // last pass lands in the primary. Without a temporary target (the pool gave none) drawing
    // stays on the primary target.
    void PrepareTemporaryTarget(unsigned long passes);
    // Swaps current and input; false (nothing changes) without a temporary target.
    bool FlipBuffers();
    ZqRenderTarget* GetCurrentRenderTarget() const { return mpTemporaryTarget ? mpCurrentTarget : mpRenderTarget; }
    operator ZqRenderTarget*() const { return GetCurrentRenderTarget(); }
    void ReleaseTemporaryTarget();

    ZqAfterEffectBufferType mType = eAEBufferScene;
    ZqRenderTarget* mpRenderTarget = nullptr;
    ZqRenderTarget* mpTemporaryTarget = nullptr;
    ZqRenderTarget* mpCurrentTarget = nullptr;
    ZqRenderTarget* mpInputTarget = nullptr;
    bool mbProduced = false;
    unsigned mWidth = 0;
    unsigned mHeight = 0;
};

class ZqAfterEffectBufferManager {
public:
    static constexpr int kNumBuffers = 24;

    // Empties the slots, makes one record per type 0 to 21 (no targets) and sets their sizes.
    static void Init();
    // The record of a slot, null for types outside 0..21 or before Init.
    static ZqAfterEffectBuffer* GetBufferByType(int type);
    // Sizes of every slot from the back buffer's size.
    static void PrepareBuffersSize();
    // The blur base size for a back buffer: 512 when a quarter of the larger side is above 256,
    // 128 when it is 128 or below, else 256.
    static unsigned BlurBaseSize(unsigned width, unsigned height);
    // True when the slot has (or now got) its primary target.
    static bool PrepareRenderTarget(int type);
    // The slot's target to draw into; null above 21 or when the pool has none.
    static ZqRenderTarget* GetBufferAsRenderTarget(int type);
    // The slot's target to read: for the scene slot the substitution flags first (glow, 2D
    // shadow, shadow map k), then the input target while ping-ponging, else the current one;
    // null for a slot without one.
    static ZqRenderTarget* GetBufferAsInputTarget(int type);
    // The k-th shadow map of the first visible active scene that produced more than k (the
    // scenes' shadow-light managers, through EffectSceneServices); null without one.
    static ZqRenderTarget* GetShadowMapRenderTarget(int k);
    // Ping-pong for a drawing of that many passes; the slot takes its primary target first, so an
    // odd count has it to draw into from the first pass.
    static void PrepareTemporaryBuffer(int type, unsigned long passes);
    static void ReleaseTempoararyBuffer(int type);
    static bool FlipRenderTargetBuffer();
    // Flips any slot (false without a temporary target).
    static bool FlipBuffer(int type);
    // mDeltaU, mDeltaV from the slot's current target (types 0..4 and 11..18 only).
    static void PrepareDeltasForRenderTarget(int type);
    // Nothing produced yet; the scene slot ping-pongs over 2 passes. True.
    static bool BeginFrame();
    static void End3DRendering(bool flip, bool unused);
    static void EndChainRender(bool flip);
    // Hands back the targets of the blur and mask slots (1..5, 8..10) and forgets their images.
    static void ReleaseRenderTargetsButBackBuffer();
    // Hands back every slot's targets, a temporary one still held included.
    static void ReleaseRenderTargets();
    static void EndFrame();
    // Every target back, the whole pool freed, the slots gone.
    static void ReleaseAll();
    // Forgets what the after effect being drawn left (the device restarts or stops): the device
    // stops drawing into a slot's target, the slot drawn goes back to the scene's, the texel steps
    // to 0 and no buffer stands in for the scene image.
    static void ForgetCurrentRenderTarget();
    // Whether the slot holds this frame's image; marking it is the drawer's job.
    static bool IsProduced(int type);
    static void SetProduced(int type, bool produced);

    // Texel steps of the target being drawn.
    static float mDeltaU;
    static float mDeltaV;
    // The slot the after effect being drawn writes.
    static int mCurrentRenderTarget;
    // Input substitution: the first pass of a blur reads these in place of the scene slot.
    static bool mUseGlowAsInputBackBuffer;
    static bool mUse2DhadowAsInputBackBuffer;
    static bool mUseShadowMap0AsInputBackBuffer;
    static bool mUseShadowMap1AsInputBackBuffer;
    static bool mUseShadowMap2AsInputBackBuffer;
    static bool mUseShadowMap3AsInputBackBuffer;
    static bool mUseShadowMap4AsInputBackBuffer;
    static bool mUseShadowMap5AsInputBackBuffer;
    static bool mUseShadowMap6AsInputBackBuffer;
    static bool mUseShadowMap7AsInputBackBuffer;

    // The target a reader gets, per slot (22, 23 stay null); kept by the manager, settable by
    // tests of the readers alone.
    static ZqRenderTarget* smpBuffers[kNumBuffers];

private:
    static void Sync(int type);
};

// What PrepareActiveEffectsList reads of a scene and its view camera.
struct ZqAfterEffectSceneState {
    bool mb2DShadowEnabled = false;
    bool mbFXColorActive = false;
    bool mbFXLevelsActive = false;
    bool mbHasCamera = false;
    bool mbCameraDOFEnabled = false;
    bool mbCameraFXColorActive = false;
    bool mbCameraFXLevelsActive = false;
};

class ZqAfterEffectManager {
public:
    static constexpr int kMaxChains = 10;

    enum EffectType {
        eDepthOfField = 0x1,
        eGlow = 0x2,
        eDimSelection = 0x4,
        e2DShadow = 0x8,
        eColor = 0x10,
        eLevels = 0x20,
    };

    // Makes every after effect in its fixed order, stopping with false at the first whose effect
    // binary is missing; glow and depth of field become active when the device has pixel shaders
    // above version 2.
    static bool PrepareAfterEffects();
    // A new after effect on the type's effect binary (replacing one of that type), or null
    // without the binary.
    static ZqAfterEffect* PrepareAfterEffect(ZqEffectType type);
    static ZqAfterEffect* GetAfterEffect(int type);
    static ZqAfterEffect* GetAfterEffectByOutBuffer(int buffer);
    // Queues the type's after effect (twice when asked twice); false when it does not exist.
    static bool ActivateAfterEffect(int type, bool queue3D);
    static bool IsEffectActive(int bits) { return (mActiveEffects & bits) != 0; }
    // The frame's wanted after effects of one scene, queued in chain order (the scene reads itself
    // and its view camera into the state below: EffectSceneServices).
    static void PrepareActiveEffectsList(Scene* scene);
    static void PrepareActiveEffectsList(const ZqAfterEffectSceneState& scene);
    // Builds the chains of both queues; false when one cannot be built.
    static bool BeginFrame();
    static bool PrepareEffectsChain();
    static bool Prepare3DEffectsChain();
    // Runs chain `index` (the last one ends in the back buffer); renderToBackBuffer tells whether
    // its root wrote the scene slot. False for an empty entry.
    static bool Execute(unsigned long index, bool last, bool& renderToBackBuffer);
    static void EndFrame();
    static void ReleaseAllAfterEffect();
    static void ReleaseResources();

    static int mActiveEffects;
    static int numEffects;
    static int num3DEffects;
    static Deque<ZqAfterEffect*> mAfterEffectQueue;
    static Deque<ZqAfterEffect*> m3DAfterEffectQueue;
    static ZqAfterEffectChainNode* mCurrentChain[kMaxChains];
    static ZqAfterEffectChainNode* mCurrent3DChain[kMaxChains];
    static int mCurrenEffectType;
    static Camera* mpOrthoCamera;
    // Master switch of glow, depth of field, dim selection and 2D shadow (the script API's).
    static bool mFXAfterEffectsOn;

    // Toon outline quality 0..3 (0 the best; 3 no cartoon buffers), set with the effect quality.
    static int mToonShaderQuality;
    // 2: no shadow maps in after-effect frames; 1: the low-quality shadow variant.
    static int mShadowQuality;

    // Written by the scene each frame, read by the parameter sets and the after-effect passes.
    static float mDimSelectionAmount;
    static float m2DShadowIntensityB;
    static float m2DShadowIntensityC;
    static bool mHRDLightmaps;
    static float mHDRLightmapsIntensity;
    static Color mFXColorTint;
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

private:
    static bool PrepareChains(Deque<ZqAfterEffect*>& queue, ZqAfterEffectChainNode** chains, int& count);
};
