// The render device's life: start-up from the preferences, re-initialisation, frames and scenes,
// presenting, the static resources it owns, and shutdown.

#include "render/device/RenderDevice.h"

#include "Platforms/Linux/RenderDeviceGL.h"
#include "core/containers/Deque.h"
#include "core/containers/Map.h"
#include "core/debug/ConsoleBase.h"
#include "core/math/Matrix4.h"
#include "core/memory/Ptr.h"
#include "engine/GameEngine.h"
#include "engine/PreferenceFunction.h"
#include "meta/props/PropertySet.h"
#include "render/RenderServices.h"
#include "render/buffers/ZqVertexBuffer.h"
#include "render/device/D3DFont.h"
#include "render/device/RenderCacheServices.h"
#include "render/device/ZqGL.h"
#include "render/device/ZqRenderTarget.h"
#include "render/textures/ZqTexture.h"
#include "resources/cache/ObjCacheMgr.h"
#include "resources/files/FileSysBase.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <typeinfo>

namespace {

// Back-buffer size in pixels. Initialize sets it from the active window or full-screen size, and
// Shutdown sets it back to 0.
int sBackbufferWidth = 0;
int sBackbufferHeight = 0;

// Preference keys. Each names both the stored value and the callback bound to it, and is made into
// a Symbol at each use.
const char* const kWindowed = "Windowed";
const char* const kWindowSize = "Window Size";
const char* const kFullscreenSize = "Fullscreen Size";
const char* const kAntialiasQuality = "Fullscreen anti-aliasing quality";
const char* const kBackgroundColor = "Background Color";
const char* const kLightmapsOnly = "Lightmaps only";
const char* const kBaseTextureOnly = "Base Texture only";
const char* const kLowQualityRender = "Low Quality Render";

// The probe lives on the stack and wraps the same handler; it only identifies which registered
// callback to drop and is never registered itself.
template <class A, class F>
void RemovePreference(PropertySet* prefs, const char* key, F function)
{
    PreferenceFunction<A, F> probe(function);
    prefs->RemoveCallback(Symbol(key), &probe);
}

// The callable is heap-allocated and passes to the set only when AddCallback returns true;
// otherwise it is deleted here.
template <class A, class F>
void AddPreference(PropertySet* prefs, const char* key, F function)
{
    FunctionBase* callable = new PreferenceFunction<A, F>(function);
    if (!prefs->AddCallback(Symbol(key), callable))
        delete callable;
}

// Initialize runs this on every start and re-start, so each handler is removed before it is added
// again.
void BindPreferenceCallbacks(PropertySet* prefs)
{
    RemovePreference<bool>(prefs, kWindowed, &RenderDevice::SetWindowed);
    RemovePreference<Vector2>(prefs, kFullscreenSize, &RenderDevice::SetFullScreenSize);
    RemovePreference<int>(prefs, kAntialiasQuality, &RenderDevice::SetAntialiasedQuality);
    RemovePreference<Color>(prefs, kBackgroundColor, &RenderDevice::SetClearColor);
    RemovePreference<bool>(prefs, kLightmapsOnly, &RenderDevice::SetLightmapsOnly);
    RemovePreference<bool>(prefs, kBaseTextureOnly, &RenderDevice::SetBaseTextureOnly);
    RemovePreference<bool>(prefs, kLowQualityRender, &RenderDevice::SetLowQualityRender);
    // The clear colour takes the stored value now; the other handlers only later changes.
    AddPreference<Color>(prefs, kBackgroundColor, &RenderDevice::SetClearColor);
    prefs->CallAllCallbacks();
    AddPreference<bool>(prefs, kWindowed, &RenderDevice::SetWindowed);
    AddPreference<Vector2>(prefs, kFullscreenSize, &RenderDevice::SetFullScreenSize);
    AddPreference<int>(prefs, kAntialiasQuality, &RenderDevice::SetAntialiasedQuality);
    AddPreference<bool>(prefs, kLightmapsOnly, &RenderDevice::SetLightmapsOnly);
    AddPreference<bool>(prefs, kBaseTextureOnly, &RenderDevice::SetBaseTextureOnly);
    AddPreference<bool>(prefs, kLowQualityRender, &RenderDevice::SetLowQualityRender);
}

// An absent key leaves value untouched, so the caller's current value serves as the default; the
// result says whether the key was found.
template <class T>
bool ReadPreference(PropertySet* prefs, const char* key, T& value)
{
    const T* stored = prefs->GetKeyValue<T>(Symbol(key), true);
    if (stored)
        value = *stored;
    return stored != nullptr;
}

// Sizes count as equal when the squared distance is under 1e-6, i.e. closer than 0.001 pixel;
// 1024x768 and 1024x768.0004 are the same size.
bool SameSize(const Vector2& a, const Vector2& b) { return (a - b).LengthSquared() < 1e-6f; }

// A stored size the window system could not make falls back to the default size.
Vector2 SaneSize(const char* key, const Vector2& size, const Vector2& fallback)
{
    // Only finite sizes of at least 1 x 1 pass. A NaN width fails isfinite and 0 x 600 fails the
    // >= 1 test; both take the fallback and log a level-0 line.
    if (std::isfinite(size.x) && std::isfinite(size.y) && size.x >= 1.0f && size.y >= 1.0f)
        return size;
    ConsoleBase::Log(0) << "RenderDevice: \"" << key << "\" of " << size.x << " x " << size.y
                        << " is no window size; using " << fallback.x << " x " << fallback.y << "\n";
    return fallback;
}

// Step 2 of Initialize: the sizes and flags from the preferences, the two sizes made equal.
void ReadSizePreferences(PropertySet* prefs)
{
    // Used only when a stored size is rejected; they equal the statics' initial values.
    const Vector2 kDefaultWindowSize(800.0f, 450.0f);
    const Vector2 kDefaultFullScreenSize(1024.0f, 768.0f);
    // Without a preference set nothing is read, but the two sizes are still reconciled below from
    // the statics.
    if (prefs) {
        ReadPreference<bool>(prefs, kWindowed, RenderDevice::mbWindowed);
        // Starts from the current value, so a missing key keeps it before SaneSize checks it.
        Vector2 size = RenderDevice::mWindowSize;
        ReadPreference<Vector2>(prefs, kWindowSize, size);
        RenderDevice::mWindowSize = SaneSize(kWindowSize, size, kDefaultWindowSize);
        // A stored window height of 450 is raised to 600 and written back, so 800x450 becomes
        // 800x600 in the preferences; any other height stays.
        if (RenderDevice::mWindowSize.y == 450.0f) {
            RenderDevice::mWindowSize.y = 600.0f;
            prefs->SetKeyValue<Vector2>(kWindowSize, RenderDevice::mWindowSize);
        }
        size = RenderDevice::mFullScreenSize;
        ReadPreference<Vector2>(prefs, kFullscreenSize, size);
        RenderDevice::mFullScreenSize = SaneSize(kFullscreenSize, size, kDefaultFullScreenSize);
    }
    // The inactive size follows the active one and the changed key is written back. Windowed at
    // 800x600 with full screen at 1024x768 makes full screen 800x600; not windowed, the window
    // becomes 1024x768.
    if (!SameSize(RenderDevice::mWindowSize, RenderDevice::mFullScreenSize)) {
        if (RenderDevice::mbWindowed) {
            RenderDevice::mFullScreenSize = RenderDevice::mWindowSize;
            if (prefs)
                prefs->SetKeyValue<Vector2>(kFullscreenSize, RenderDevice::mFullScreenSize);
        } else {
            RenderDevice::mWindowSize = RenderDevice::mFullScreenSize;
            if (prefs)
                prefs->SetKeyValue<Vector2>(kWindowSize, RenderDevice::mWindowSize);
        }
    }
    // The three render flags, each kept as it is when its key is absent.
    if (prefs) {
        ReadPreference<bool>(prefs, kLightmapsOnly, RenderDevice::mbLightmapsOnly);
        ReadPreference<bool>(prefs, kBaseTextureOnly, RenderDevice::mbBaseTextureOnly);
        ReadPreference<bool>(prefs, kLowQualityRender, RenderDevice::mbLowQualityRender);
    }
}

// Renderer and limits, for the log.
void LogRenderer()
{
    // Besides logging, this stores mNumFixedTextureUnits, and Initialize calls it before
    // ResetStateInfo and the effect system start.
    const GLubyte* renderer = zqgl.GetString(GL_RENDERER);
    const GLubyte* version = zqgl.GetString(GL_VERSION);
    // Both queries start at 0, so a query that writes nothing logs 0.
    GLint envParameters = 0;
    zqgl.GetProgramivARB(GL_VERTEX_PROGRAM_ARB, GL_MAX_PROGRAM_ENV_PARAMETERS_ARB, &envParameters);
    GLint units = 0;
    zqgl.GetIntegerv(GL_MAX_TEXTURE_UNITS, &units);
    // Clamped to 0..kNumTextureSlots: 32 reported units give 16 and a negative count gives 0. The
    // log line below still prints the raw count.
    RenderDevice::mNumFixedTextureUnits = units < 0                                ? 0
                                          : units > RenderDevice::kNumTextureSlots ? RenderDevice::kNumTextureSlots
                                                                                   : units;
    ConsoleBase::Log(2) << "OpenGL renderer: " << (renderer ? reinterpret_cast<const char*>(renderer) : "?")
                        << ", version " << (version ? reinterpret_cast<const char*>(version) : "?") << "\n";
    ConsoleBase::Log(2) << "GL_MAX_PROGRAM_ENV_PARAMETERS_ARB = " << envParameters
                        << ", fixed-function texture units = " << units << " of " << RenderDevice::kNumTextureSlots
                        << "\n";
}

// Nulling after delete lets InitStaticResources and ReleaseEngineObjects each run repeatedly and
// in either order, because deleting a null pointer does nothing.
template <class T>
void DeleteAndForget(T*& object)
{
    delete object;
    object = nullptr;
}

}  // namespace

LinkedListBase<D3DFont, 0> D3DFont::msD3DFontList;

// mbEnableRendering starts true and the other flags false. The two sizes start at the same values
// ReadSizePreferences falls back to.
bool RenderDevice::mDeviceIsInitialized = false;
bool RenderDevice::mbReInitializeDevice = false;
bool RenderDevice::mbInFrame = false;
bool RenderDevice::mbInScene = false;
bool RenderDevice::mbEnableRendering = true;
int RenderDevice::mRenderDelayFrames = 0;
bool RenderDevice::mbWindowed = false;
Vector2 RenderDevice::mWindowSize(800.0f, 450.0f);
Vector2 RenderDevice::mFullScreenSize(1024.0f, 768.0f);
// 0 until Initialize receives a non-zero handle; Present passes the stored one back when it
// re-initialises.
unsigned long RenderDevice::msRenderHwnd = 0;
int RenderDevice::mPixelShaderVersion = 0;
uint32_t RenderDevice::mTotalVram = 0;
Color RenderDevice::mClearColor(0.0f, 0.0f, 0.0f, 0.0f);
bool RenderDevice::mbLowQualityRender = false;
bool RenderDevice::mbForceLowQualityRender = false;
bool RenderDevice::mbLightmapsOnly = false;
bool RenderDevice::mbBaseTextureOnly = false;
bool RenderDevice::sbForcedAlphaEnablesZWrite = false;
bool RenderDevice::sbForceAspectRatio = false;
bool RenderDevice::smLightRadiusForDistanceComp = false;
float RenderDevice::sfGameContentAspectRatio = 16.0f / 9.0f;
bool RenderDevice::m16By9RenderingEnabled = false;
int RenderDevice::smCurAAQualityLevel = 0;
uint32_t RenderDevice::mRenderTargetFBO = 0;
int RenderDevice::mNumPrimitiveDrawCalls = 0;
int RenderDevice::mNumPrimitivesDrawn = 0;
int RenderDevice::mNumVertsDrawn = 0;
int RenderDevice::mNumFixedTextureUnits = 0;

// The three transforms are built through this function so that they hold the identity from static
// initialisation on, before any draw sets them.
static Matrix4 IdentityMatrix()
{
    Matrix4 m;
    m.Identity();
    return m;
}
Matrix4 RenderDevice::mProjTransform = IdentityMatrix();
Matrix4 RenderDevice::mViewTransform = IdentityMatrix();
Matrix4 RenderDevice::mWorldTransform = IdentityMatrix();

ZqTexture* RenderDevice::mpWhiteTx = nullptr;
ZqTexture* RenderDevice::mpBlackTx = nullptr;
ZqTexture* RenderDevice::mpBumpLightMapTexture = nullptr;
ZqTexture* RenderDevice::mpDiffuseEnvMap = nullptr;
ZqTexture* RenderDevice::mpDiffuseBumpLightmapEnvMap = nullptr;
ZqTexture* RenderDevice::mpSmoothLightTexture = nullptr;
// Index is shades - 2: slot 0 holds 2 shades and slot 5 holds 7.
ZqTexture* RenderDevice::mpToonTexture[6] = {};
ZqVertexBuffer* RenderDevice::mpDefaultAlphaValueStream = nullptr;
Map<int, ZqTexture> RenderDevice::mLightEnvMap;

// Saturated first, then floored. An 8 GiB report gives UINT32_MAX; 128 MiB or a report of 0 gives
// kMinTotalVram.
uint32_t RenderDevice::VramFromReport(uint64_t reportedBytes)
{
    const uint32_t saturated = reportedBytes > UINT32_MAX ? UINT32_MAX : uint32_t(reportedBytes);
    return saturated > kMinTotalVram ? saturated : kMinTotalVram;
}

namespace {

// OpenGL 4.5 or the clip-control extension.
bool HasClipControl()
{
    // "4.6.0 ..." parses as 4 and 6 and passes; "3.3" or an unparsable or null string falls
    // through to the extension search.
    const char* version = reinterpret_cast<const char*>(zqgl.GetString(GL_VERSION));
    int major = 0, minor = 0;
    if (version && std::sscanf(version, "%d.%d", &major, &minor) == 2 && (major > 4 || (major == 4 && minor >= 5)))
        return true;
    const char* extensions = reinterpret_cast<const char*>(zqgl.GetString(GL_EXTENSIONS));
    const char* name = "GL_ARB_clip_control";
    // A hit counts only as a whole token, preceded by the start or a space and followed by a space
    // or the end, so a longer name beginning with the same text is skipped. The search resumes
    // past each hit, and a null extension string gives false.
    for (const char* at = extensions; at && (at = std::strstr(at, name)) != nullptr; at += std::strlen(name)) {
        const char end = at[std::strlen(name)];
        if ((at == extensions || at[-1] == ' ') && (end == ' ' || end == '\0'))
            return true;
    }
    return false;
}

}  // namespace

bool RenderDevice::Initialize(unsigned long hwnd)
{
    // Entry points are loaded once. On failure it returns before touching any state, so
    // mDeviceIsInitialized keeps its previous value.
    if (!ZqGLLoaded() && !ZqGLLoad(&RenderDeviceGL_GetProcAddress)) {
        ConsoleBase::Log(0) << "RenderDevice: no OpenGL context with the entry points the device needs; "
                               "the device cannot start\n";
        return false;
    }
    // 1-3: preferences and the rendering system's settings.
    mDeviceIsInitialized = false;
    // May be null; every use below is guarded.
    PropertySet* prefs = GameEngine::GetPreferencesSet();
    ReadSizePreferences(prefs);
    {
        // Read at each start. A missing object or key leaves sbForcedAlphaEnablesZWrite as it was.
        Handle<PropertySet> renderingSystem("rendering_system.prop");
        if (PropertySet* set = renderingSystem.ObjectPointer())
            ReadPreference<bool>(set, "Forced Alpha Enables Z Writes", sbForcedAlphaEnablesZWrite);
    }
    // 4-6: tables, the window handle, what a previous start left.
    InitStateTables();
    // 0 keeps the stored handle, which is what Present passes on a re-initialisation.
    if (hwnd != 0)
        msRenderHwnd = hwnd;
    // What a previous start left is freed before anything is made again.
    D3DFont::Shutdown();
    RenderEffectServices& effects = RenderEffectServices::Get();
    if (effects.EffectsSystemExists()) {
        // mPixelShaderVersion is still the previous start's value here (0 on the first start,
        // which skips these calls), because it is recomputed only below.
        if (mPixelShaderVersion > 2) {
            effects.ForgetAfterEffectRenderTarget();
            effects.ReleaseAllAfterEffectBuffers();
            effects.ReleaseAllAfterEffects();
            effects.ReleaseAfterEffectResources();
        }
        effects.FreeAllRenderTargets();
    }
    // 7-11: sizes and capabilities.
    const Vector2& size = mbWindowed ? mWindowSize : mFullScreenSize;
    // Truncated toward zero: a size of 1280.7 x 720 gives a 1280 x 720 back buffer.
    sBackbufferWidth = int(size.x);
    sBackbufferHeight = int(size.y);
    // One renderer string gets version 2 and every other renderer 3. The version gates the
    // after-effect steps here and in Shutdown.
    const GLubyte* renderer = zqgl.GetString(GL_RENDERER);
    mPixelShaderVersion =
        renderer && std::strcmp(reinterpret_cast<const char*>(renderer), "Intel GMA 950 OpenGL Engine") == 0 ? 2 : 3;
    // Set before the cache is switched to the device's answers, so the cache never reads a VRAM
    // figure from before this start.
    mTotalVram = VramFromReport(RenderDeviceGL_ObjC_GetTotalVram());
    SetRenderCacheDeviceAnswers(true);
    LogRenderer();
    zqgl.Disable(GL_LIGHTING);
    // Projections put depth in 0..1: with clip control OpenGL clips z to 0..w as they expect.
    if (HasClipControl())
        zqgl.ClipControl(GL_LOWER_LEFT, GL_ZERO_TO_ONE);
    else
        ConsoleBase::Log(0) << "RenderDevice: OpenGL has no glClipControl (GL 4.5 or GL_ARB_clip_control); "
                               "geometry before the near plane is drawn and depth is squeezed into 0.5..1\n";
    ConsoleBase::Log(2) << "sBackbufferWidth"
                        << "=" << sBackbufferWidth << ","
                        << "sBackbufferHeight"
                        << "=" << sBackbufferHeight << ","
                        << "\n";
    // 12-17: preference callbacks, state, effects, static resources, default state.
    if (prefs)
        BindPreferenceCallbacks(prefs);
    // Reset on every start, including re-initialisations.
    mbForceLowQualityRender = false;
    // Runs after InitStateTables and LogRenderer, whose tables and texture-unit count it may rely
    // on.
    ResetStateInfo();
    effects.InitEffectsSystem();
    if (mPixelShaderVersion > 2) {
        effects.PrepareAfterEffects();
        effects.InitAfterEffectBuffers();
    }
    // Function-static: technique 0 is chosen only on the first start that gets this far, and
    // re-initialisations keep whatever technique was set since.
    static bool bInitialTechniqueChoosen = false;
    if (!bInitialTechniqueChoosen) {
        bInitialTechniqueChoosen = true;
        effects.SetEffectTechnique(0);
    }
    // Rebuilt on every start; InitStaticResources deletes the previous objects first.
    InitStaticResources();
    zqgl.Enable(GL_SCISSOR_TEST);
    zqgl.CullFace(GL_BACK);
    // Marks the last applied block as kInvalid, so the default block is compared against it rather
    // than against the stale block of a previous start.
    mCurrentRenderState = ZqRenderStateBlock::kInvalid;
    SetRenderStateBlock(ZqRenderStateBlock::kDefault);
    // 18-22: home folder, cameras, viewport, window, depth buffer, frame-buffer object.
    if (FileSysBase::pgFileSys)
        FileSysBase::pgFileSys->GoHome(FileSysBase::kHomeGameData);
    RenderSceneServices::Get().ResetAllCamerasFOV();
    // Same letterbox rule as BeginScene, computed from the new back-buffer size.
    if (sbForceAspectRatio) {
        int x = 0, y = 0, w = 0, h = 0;
        Compute_ForcedAspectRatio_Viewport(sBackbufferWidth, sBackbufferHeight, x, y, w, h);
        SetCurrentViewport(x, y, w, h, 0.0f, 1.0f);
    } else {
        SetCurrentViewport(0, 0, sBackbufferWidth, sBackbufferHeight, 0.0f, 1.0f);
    }
    // mWindowSize equals the full-screen size after ReadSizePreferences when not windowed, so the
    // client area matches the back buffer in both modes.
    RenderWindowServices::Get().ResizeClient(int(mWindowSize.x), int(mWindowSize.y));
    // Creates or fetches the default depth buffer of the back-buffer size now; the returned
    // pointer is not needed here.
    _GetDefaultZBuffer(sBackbufferWidth, sBackbufferHeight);
    // A re-initialisation gives up the old frame-buffer object rather than leaking it.
    if (mRenderTargetFBO) {
        // The back buffer is bound before the delete, and smbDirtyRenderTarget makes the next draw
        // or clear rebind.
        zqgl.BindFramebuffer(GL_FRAMEBUFFER, RenderDeviceGL_GetBackBufferFramebuffer());
        zqgl.DeleteFramebuffers(1, &mRenderTargetFBO);
        mRenderTargetFBO = 0;
        smbDirtyRenderTarget = true;
    }
    // One frame-buffer object per start, shared by all render targets.
    zqgl.GenFramebuffers(1, &mRenderTargetFBO);
    // 23
    mbReInitializeDevice = false;
    mDeviceIsInitialized = true;
    return true;
}

bool RenderDevice::Shutdown()
{
    // Cleared first so the device no longer counts as started while it tears down.
    mDeviceIsInitialized = false;
    // No back buffer any more: the logical screen is empty again, as before the first start.
    sBackbufferWidth = 0;
    sBackbufferHeight = 0;
    // Without loaded entry points there is nothing in OpenGL to release. The cache is still
    // switched back to the defaults, and the result is true on both paths.
    if (!ZqGLLoaded()) {
        SetRenderCacheDeviceAnswers(false);
        return true;
    }
    // Static textures and streams go first, then the frame-buffer object and the default depth
    // buffers.
    ReleaseEngineObjects();
    zqgl.BindFramebuffer(GL_FRAMEBUFFER, RenderDeviceGL_GetBackBufferFramebuffer());
    if (mRenderTargetFBO)
        zqgl.DeleteFramebuffers(1, &mRenderTargetFBO);
    mRenderTargetFBO = 0;
    smbDirtyRenderTarget = true;
    DeleteDefaultZBuffers();
    D3DFont::Shutdown();
    RenderEffectServices& effects = RenderEffectServices::Get();
    if (effects.EffectsSystemExists()) {
        // The effect system is released before the after effects; the after-effect buffers only
        // when the device used them (version above 2).
        effects.ReleaseEffectsSystem();
        if (mPixelShaderVersion > 2) {
            effects.ForgetAfterEffectRenderTarget();
            effects.ReleaseAllAfterEffectBuffers();
        }
        effects.ReleaseAllAfterEffects();
    }
    // From here on the cache gets the base-class answers.
    SetRenderCacheDeviceAnswers(false);
    return true;
}

void RenderDevice::Present()
{
    // Re-initialisation waits for a frame that was shown. If Present fails, or Initialize fails
    // before clearing mbReInitializeDevice, the request stays pending for the next call.
    if (!RenderDeviceGL_ObjC_Present())
        return;
    if (mbReInitializeDevice)
        Initialize(msRenderHwnd);
}

bool RenderDevice::BeginFrame()
{
    // No nesting count: a second BeginFrame returns false without changes, and one EndFrame ends
    // the frame.
    if (mbInFrame)
        return false;
    mbInFrame = true;
    return true;
}

void RenderDevice::EndFrame() { mbInFrame = false; }

bool RenderDevice::BeginScene()
{
    // Same single-level rule as BeginFrame.
    if (mbInScene)
        return false;
    // The letterboxed viewport is set again at every scene start from the current back-buffer
    // size.
    if (sbForceAspectRatio) {
        int x = 0, y = 0, w = 0, h = 0;
        Compute_ForcedAspectRatio_Viewport(sBackbufferWidth, sBackbufferHeight, x, y, w, h);
        SetCurrentViewport(x, y, w, h, 0.0f, 1.0f);
    }
    mbInScene = true;
    return true;
}

void RenderDevice::EndScene() { mbInScene = false; }

void RenderDevice::DrawCursors() { RenderWindowServices::Get().DrawCursors(); }

void RenderDevice::InitStaticResources()
{
    // Each texture is deleted and made anew, so calling this again on a re-initialisation replaces
    // the old objects instead of keeping them.
    RenderSceneServices::Get().InitRenderUtility();
    DeleteAndForget(mpWhiteTx);
    mpWhiteTx = new ZqTexture();
    mpWhiteTx->CreateSolidTexture(Color(1.0f, 1.0f, 1.0f, 1.0f));
    mpWhiteTx->mName = "Static White Texture";
    DeleteAndForget(mpBlackTx);
    mpBlackTx = new ZqTexture();
    mpBlackTx->CreateSolidTexture(Color(0.5f, 0.5f, 0.5f, 1.0f));
    mpBlackTx->mName = "Static Black Texture";
    DeleteAndForget(mpBumpLightMapTexture);
    mpBumpLightMapTexture = new ZqTexture();
    // The bump lookup is 256 x 256.
    mpBumpLightMapTexture->SetupBumpLookup(256, 256);
    DeleteAndForget(mpDiffuseEnvMap);
    mpDiffuseEnvMap = CreateDiffuseEnvMap(128, 127);
    mpDiffuseEnvMap->mName = "Static Diffuse Env Map";
    DeleteAndForget(mpDiffuseBumpLightmapEnvMap);
    mpDiffuseBumpLightmapEnvMap = CreateDiffuseEnvMap(128, 40);
    mpDiffuseBumpLightmapEnvMap->mName = "Static Diffuse Bump Lightmap Env Map";
    DeleteAndForget(mpSmoothLightTexture);
    mpSmoothLightTexture = new ZqTexture();
    mpSmoothLightTexture->CreateSmoothLightTexture();
    // Made only once; it survives re-initialisations until ReleaseEngineObjects deletes it.
    if (!mpDefaultAlphaValueStream) {
        mpDefaultAlphaValueStream = new ZqVertexBuffer();
        mpDefaultAlphaValueStream->CreateStream(0xFFFF, 4, 6, ZqVertexBuffer::eVBUsageStatic);
        const float one = 1.0f;
        // The stream carries the constant 1.0 as its one float alpha component.
        mpDefaultAlphaValueStream->SetConstantValue(&one);
        mpDefaultAlphaValueStream->AddVertexComponent(eVertexStreamAlpha, 0, 1, eVertexComponentFloat);
    }
    CreateCartoonShadesTextures();
}

void RenderDevice::CreateCartoonShadesTextures()
{
    // Shades 2..7 fill slots 0..5. Each is a 64 x 64 gradient from 0.7 grey to white, with the
    // shade count as the last argument. It is clamped in U and V and named like ToonTexture_4.
    for (unsigned long shades = 2; shades <= 7; ++shades) {
        ZqTexture*& texture = mpToonTexture[shades - 2];
        DeleteAndForget(texture);
        texture = new ZqTexture();
        texture->CreateHorizontalGradientTexture(64, 64, Color(0.7f, 0.7f, 0.7f, 1.0f), Color(1.0f, 1.0f, 1.0f, 1.0f),
                                                 shades);
        texture->SetWrapU(eTxWrapClamp);
        texture->SetWrapV(eTxWrapClamp);
        texture->mName = String("ToonTexture_") + std::to_string(shades).c_str();
    }
}

void RenderDevice::ReleaseEngineObjects()
{
    // Leaves every pointer null, so a later InitStaticResources rebuilds all of them, the alpha
    // stream included.
    RenderWindowServices::Get().ReleaseCursorResources();
    RenderSceneServices::Get().ShutdownRenderUtility();
    mLightEnvMap.clear();
    DeleteAndForget(mpWhiteTx);
    DeleteAndForget(mpBlackTx);
    DeleteAndForget(mpDiffuseEnvMap);
    DeleteAndForget(mpDiffuseBumpLightmapEnvMap);
    DeleteAndForget(mpSmoothLightTexture);
    DeleteAndForget(mpBumpLightMapTexture);
    DeleteAndForget(mpDefaultAlphaValueStream);
    for (ZqTexture*& toon : mpToonTexture)
        DeleteAndForget(toon);
}

ZqTexture* RenderDevice::GetToonTexture(unsigned long shades)
{
    // 4 has no case and falls to default, and slot 2 is the 4-shade texture. So 4 and any other
    // count (0, 1, 8 ...) give it. Before InitStaticResources every slot is null.
    switch (shades) {
    case 2:
    case 3:
    case 5:
    case 6:
    case 7:
        return mpToonTexture[shades - 2];
    default:
        return mpToonTexture[2];
    }
}

// The draw statistics start again from 0.
void RenderDevice::ResetStats()
{
    mNumPrimitiveDrawCalls = 0;
    mNumPrimitivesDrawn = 0;
    mNumVertsDrawn = 0;
}

void RenderDevice::SetClearColor(const Color& color)
{
    // Only red, green and blue are copied; mClearColor's alpha stays as it was, 0 from its
    // definition unless set elsewhere.
    mClearColor.r = color.r;
    mClearColor.g = color.g;
    mClearColor.b = color.b;
}

void RenderDevice::SetAntialiasedQuality(int quality)
{
    // Every negative quality becomes -1, so -5 is stored as -1.
    if (quality < 0)
        quality = -1;
    // Written only when it differs: this is also the key's own callback, and writing the same
    // value back would call it again at every change pass.
    if (PropertySet* prefs = GameEngine::GetPreferencesSet()) {
        const int* stored = prefs->GetKeyValue<int>(kAntialiasQuality, true);
        if (!stored || *stored != quality)
            prefs->SetKeyValue<int>(kAntialiasQuality, quality);
    }
    // Any call, even with an unchanged quality, requests a re-initialisation, which the next
    // successful Present runs.
    mbReInitializeDevice = true;
}

void RenderDevice::GetBackBufferResolution(unsigned long& width, unsigned long& height)
{
    // Negative sizes report as 0; before the first start and after Shutdown both are 0.
    width = (unsigned long)(sBackbufferWidth > 0 ? sBackbufferWidth : 0);
    height = (unsigned long)(sBackbufferHeight > 0 ? sBackbufferHeight : 0);
}

// 1280 x 720 gives 1.777...; the result comes from the back buffer, not from the content ratio.
float RenderDevice::GetCurrentAspectRatio() { return float(sBackbufferWidth) / float(sBackbufferHeight); }
