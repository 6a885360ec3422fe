#pragma once
// RenderDevice: the engine's one render device, a class of static members drawing through OpenGL
// while speaking Direct3D's vocabulary to the rest of the renderer.
//
// Life: Initialize (from the preferences: sizes, capability checks, lookup tables, static
// resources, the effect system, the default state), BeginFrame/EndFrame around each frame,
// BeginScene/EndScene around drawing, Present, Shutdown. A change of window size, full-screen size
// or anti-aliasing quality only sets mbReInitializeDevice; the next Present that shows a frame
// runs Initialize again.
//
// State: drawers fill a ZqRenderStateBlock and SetRenderStateBlock turns the difference to the
// block applied last into OpenGL calls (the depth function is always issued). Draws count
// statistics and bind the pending frame buffer first.
//
// Targets: setting a render target or depth buffer only records it with an optional pending
// clear; the next draw or clear binds the one frame-buffer object (or the back buffer) and runs
// the pending clear over the whole target. Targets without a depth buffer share the default depth
// buffer of their size.
//
// Sizes: the window and full-screen sizes follow the preferences; with a forced content aspect
// ratio the scene viewport is letter- or pillar-boxed and ClearLetterBoxes paints the bars.
//
// Main thread only; the game window's OpenGL context must be current. The parts of the renderer
// that come later are reached through the services of render/RenderServices.h.

#include "core/containers/ContainersFwd.h"
#include "core/containers/LinkedListBase.h"
#include "core/math/Color.h"
#include "core/math/Vector.h"
#include "render/device/ZqPrimitiveMode.h"
#include "render/device/ZqRenderStateBlock.h"

#include <cstdint>
#include <vector>

class Matrix4;
class ZqIndexBuffer;
class ZqRenderTarget;
class ZqTexture;
class ZqVertexBuffer;
class ZqZBuffer;
struct RenderDeviceGL_DisplayMode;
template <class T>
class Ptr;
template <class T>
class Deque;

// Viewport: size and position in pixels (OpenGL window coordinates), depth range, one more word.
struct ZqRenderViewport {
    ZqRenderViewport() : mWidth(0), mHeight(0), mX(0), mY(0), mMinZ(0.0f), mMaxZ(0.0f), mReserved(0) {}
    ZqRenderViewport(int width, int height, int x, int y, float minZ, float maxZ)
        : mWidth(width), mHeight(height), mX(x), mY(y), mMinZ(minZ), mMaxZ(maxZ), mReserved(0)
    {
    }
    bool operator==(const ZqRenderViewport& other) const
    {
        return mWidth == other.mWidth && mHeight == other.mHeight && mX == other.mX && mY == other.mY &&
               mMinZ == other.mMinZ && mMaxZ == other.mMaxZ && mReserved == other.mReserved;
    }

    int mWidth;
    int mHeight;
    int mX;
    int mY;
    float mMinZ;
    float mMaxZ;
    int mReserved;
};

// A logical rectangle: left, top, right, bottom.
struct ZqRect {
    int mLeft;
    int mTop;
    int mRight;
    int mBottom;
    bool operator==(const ZqRect& other) const
    {
        return mLeft == other.mLeft && mTop == other.mTop && mRight == other.mRight && mBottom == other.mBottom;
    }
};

// A depth compare function (codes 1 never .. 8 always).
struct ZTestFunction {
    int mZTestType;
};

// Primitive types, the same numbers as OpenGL's for the triangle kinds.
enum _D3DPRIMITIVETYPE {
    D3DPT_POINTLIST = 0,
    D3DPT_LINELIST = 1,
    D3DPT_LINESTRIP = 3,
    D3DPT_TRIANGLELIST = 4,
    D3DPT_TRIANGLESTRIP = 5,
    D3DPT_TRIANGLEFAN = 6,
    D3DPT_QUADLIST = 7,
    D3DPT_QUADSTRIP = 8,
};

class RenderDevice {
public:
    typedef ZqBlendMode eBlendMode;
    static constexpr eBlendMode kBlendNormal = ::kBlendNormal;
    static constexpr eBlendMode kBlendAlpha = ::kBlendAlpha;
    static constexpr eBlendMode kBlendAlphaAlphaTest = ::kBlendAlphaAlphaTest;
    static constexpr eBlendMode kBlendAlphaTest = ::kBlendAlphaTest;
    static constexpr eBlendMode kBlendInvAlphaTest = ::kBlendInvAlphaTest;
    static constexpr eBlendMode kBlendAdd = ::kBlendAdd;
    static constexpr eBlendMode kBlendMultiply = ::kBlendMultiply;
    static constexpr eBlendMode kBlendInvMultiply = ::kBlendInvMultiply;
    static constexpr eBlendMode kBlendAlphaAdd = ::kBlendAlphaAdd;
    static constexpr eBlendMode kBlendAlphaSubtract = ::kBlendAlphaSubtract;

    static constexpr int kNumTextureSlots = 16;
    static constexpr int kNumStreamSlots = 12;
    static constexpr uint32_t kMinTotalVram = 0x10000000u;  // 256 MiB
    static constexpr unsigned kClearColorBit = 0x4000;      // GL_COLOR_BUFFER_BIT
    static constexpr unsigned kClearDepthBit = 0x100;       // GL_DEPTH_BUFFER_BIT

    // --- life (RenderDevice.cpp) ---
    // (Re)starts the device with the platform window handle (0 keeps the stored one). False, with
    // a console line, only when the OpenGL entry points cannot be had (no current context).
    static bool Initialize(unsigned long hwnd);
    static bool Shutdown();
    static void Present();
    static bool BeginFrame();
    static void EndFrame();
    static bool BeginScene();
    static void EndScene();
    // Every drawn cursor as a billboard over the frame, rolling each on and off the agent under
    // it; nothing without a game window or while it shows the system cursor. The cursors draw
    // themselves (RenderWindowServices).
    static void DrawCursors();
    static void InitStaticResources();
    static void ReleaseEngineObjects();
    // The six cartoon shade textures, for 2 to 7 shades.
    static void CreateCartoonShadesTextures();
    // The cartoon texture for 2, 3, 5, 6 or 7 shades, the 4-shade one for any other count.
    static ZqTexture* GetToonTexture(unsigned long shades);
    static void ResetStats();
    static void SetClearColor(const Color& color);
    static void SetAntialiasedQuality(int quality);
    static void SetLowQualityRender(bool on) { mbLowQualityRender = on; }
    static void SetLightmapsOnly(bool on) { mbLightmapsOnly = on; }
    static void SetBaseTextureOnly(bool on) { mbBaseTextureOnly = on; }
    static void PurgeD3DResources() {}
    // The video memory the device counts with: the platform's report saturated to 32 bits, never
    // below 256 MiB.
    static uint32_t VramFromReport(uint64_t reportedBytes);

    // --- render state and draws (RenderDeviceState.cpp) ---
    static void SetRenderStateBlock(const ZqRenderStateBlock& block);
    static void InternalSetRenderState(int state, int value);
    static void SetBlendMode(eBlendMode mode);
    static void SetDepthMode(const ZTestFunction& function);
    static void ResetStateInfo();
    static void ClearTexture(int unit);
    static void ClearAllTextures();
    static void SetIndexBuffer(ZqIndexBuffer* buffer);
    static void SetStreamSource(int kind, ZqVertexBuffer* buffer);
    static void DrawPrimitive(_D3DPRIMITIVETYPE type, int startVertex, int primitiveCount);
    static void DrawIndexedPrimitive(_D3DPRIMITIVETYPE type, int minVertex, int vertexCount, int startIndex,
                                     int primitiveCount);
    static int GetNumPrimitives(ZqPrimitiveMode mode, int vertexCount);
    // Vertices of primitiveCount primitives of a type (the index count of indexed draws).
    static int GetVertexCount(int type, int primitiveCount);
    // Gives the buffer bound to the target its storage, reclaiming video memory when OpenGL
    // reports it exhausted (up to 10 rounds). True when the storage was made.
    static bool AllocateGLBuffer(unsigned target, unsigned size, const void* data, unsigned usage);
    // Fills the Direct3D-to-OpenGL tables and clears the excluded-state mask.
    static void InitStateTables();

    // --- display modes and sizes (RenderDeviceDisplay.cpp) ---
    // The modes of a display usable for full screen: those of the current bits per pixel, safe
    // and not stretched, one per size (the highest refresh rate), in CompareModes order.
    static std::vector<RenderDeviceGL_DisplayMode> GSCGDisplayAvailableModesUsefulForOpenGL(int display);
    static std::vector<RenderDeviceGL_DisplayMode>
    FilterDisplayModes(const std::vector<RenderDeviceGL_DisplayMode>& available, long currentBits);
    static bool CompareModes(const RenderDeviceGL_DisplayMode& a, const RenderDeviceGL_DisplayMode& b);
    static void GetDisplayResolutions(DCArray<Vector2>& resolutions);
    static int TestResolution(int, int) { return 0; }
    static bool Windowed();
    static void WindowedMode() {}
    static void SetWindowed(bool) {}
    static void ToggleWindowed(bool store);
    static void SetWindowSize(const Vector2& size);
    static void SetFullScreenSize(const Vector2& size);
    static void GetBackBufferResolution(unsigned long& width, unsigned long& height);
    static float GetCurrentAspectRatio();
    static float GetWidescreenAspectRatio() { return 16.0f / 9.0f; }
    static void SetGameContentAspectRatio(float ratio) { sfGameContentAspectRatio = ratio; }
    static float GetGameContentAspectRatio();
    static void Compute_ForcedAspectRatio_Viewport(int width, int height, int& x, int& y, int& w, int& h);
    static bool ComputeLetterBoxViewportUP(int width, int height, int& x, int& y, int& w, int& h);
    static bool ComputeLetterBoxViewportDown(int width, int height, int& x, int& y, int& w, int& h);
    static void ComputeAdjustedViewport(unsigned width, unsigned height, ZqRenderViewport& viewport);
    static void ClearLetterBoxes();

    // --- targets, viewports and clears (RenderDeviceTargets.cpp) ---
    static void SetCurrentViewport(const ZqRenderViewport& viewport);
    static void SetCurrentViewport(int x, int y, int width, int height, float minZ, float maxZ);
    static void GetCurrentViewport(ZqRenderViewport& viewport) { viewport = mViewport; }
    static ZqRect GetCurrentViewport();
    static ZqRect GetCurrentLogicalViewport() { return GetCurrentViewport(); }
    static ZqRect GetCurrentLogicalScreen();
    static void ResetViewport();
    static ZqRenderTarget* SetCurrentRenderTarget(ZqRenderTarget* target, bool forgetDepthBuffer, bool clear,
                                                  Color clearColor, unsigned long unused);
    static bool SetCurrentZBuffer(ZqZBuffer* buffer, bool clear);
    static void PushCurrentDepthBuffer();
    static void PopCurrentDepthBuffer();
    static void CopyBackBufferToRenderTarget(ZqRenderTarget* target);
    static void _BindCurrentFrameBuffer();
    static ZqZBuffer* _GetDefaultZBuffer(int width, int height);
    static void DeleteDefaultZBuffers();
    static void ClearZBuffer();
    static void ClearZ();
    static void ClearColor(bool useDeviceColor, Color color);
    static void ClearAll();

    // --- state of the device's life ---
    static bool mDeviceIsInitialized;
    static bool mbReInitializeDevice;
    static bool mbInFrame;
    static bool mbInScene;
    static bool mbEnableRendering;
    static int mRenderDelayFrames;
    static bool mbWindowed;
    static Vector2 mWindowSize;
    static Vector2 mFullScreenSize;
    static unsigned long msRenderHwnd;
    static int mPixelShaderVersion;
    static uint32_t mTotalVram;
    static Color mClearColor;
    static bool mbLowQualityRender;
    static bool mbForceLowQualityRender;
    static bool mbLightmapsOnly;
    static bool mbBaseTextureOnly;
    static bool sbForcedAlphaEnablesZWrite;
    static bool sbForceAspectRatio;
    // With it, each light's range counts when a mesh's three point lights are chosen.
    static bool smLightRadiusForDistanceComp;
    static float sfGameContentAspectRatio;
    static bool m16By9RenderingEnabled;
    static int smCurAAQualityLevel;
    static uint32_t mRenderTargetFBO;
    static int mNumPrimitiveDrawCalls;
    static int mNumPrimitivesDrawn;
    static int mNumVertsDrawn;
    // Fixed-function texture units OpenGL has (of the 16 slots); only those are ever cleared.
    static int mNumFixedTextureUnits;

    // --- static resources ---
    static ZqTexture* mpWhiteTx;
    static ZqTexture* mpBlackTx;
    static ZqTexture* mpBumpLightMapTexture;
    static ZqTexture* mpDiffuseEnvMap;
    static ZqTexture* mpDiffuseBumpLightmapEnvMap;
    static ZqTexture* mpSmoothLightTexture;
    static ZqTexture* mpToonTexture[6];  // 2 to 7 shades
    static ZqVertexBuffer* mpDefaultAlphaValueStream;
    static Map<int, ZqTexture> mLightEnvMap;

    // --- render state ---
    // The current projection, view and world matrices (identity until drawing sets them).
    static Matrix4 mProjTransform;
    static Matrix4 mViewTransform;
    static Matrix4 mWorldTransform;
    static ZqRenderStateBlock mCurrentRenderState;
    static ZqTexture* mpCurTex[kNumTextureSlots];
    static ZqVertexBuffer* mStreamSources[kNumStreamSlots];
    static ZqIndexBuffer* mpIndexBuffer;
    static const uint8_t kVertexStreamNormalize[kNumStreamSlots];

    // --- targets ---
    static ZqRenderViewport mViewport;
    static ZqRenderTarget* smpRenderTarget;
    static ZqZBuffer* smpZBuffer;
    static bool smbDirtyRenderTarget;
    static unsigned smRenderTargetClearMask;
    static Color smRenderTargetClearColor;
    static LinkedListBase<ZqZBuffer, 0> smDefaultZBuffers;
    static Deque<Ptr<ZqZBuffer>> mpDepthBufferStack;  // used as a stack: the back is the top
};
