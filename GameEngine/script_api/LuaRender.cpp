// The Render collection: rendering switched on, off and delayed, a frame or a full-screen picture
// drawn on demand, the effect and anti-aliasing qualities, the window and full-screen sizes, the
// content aspect ratio, the display's resolutions and the light-map preferences.  A few functions
// stand for features this platform does not have; they read their arguments and do nothing.

#include "core/containers/DCArray.h"
#include "effects/ZqEffectsManager.h"
#include "effects/after/ZqAfterEffectManager.h"
#include "engine/GameEngine.h"
#include "input/GameWindow.h"
#include "lifecycle/GameEngineLifecycle.h"
#include "meta/props/PropertySet.h"
#include "render/device/RenderDevice.h"
#include "render/textures/ZqTexture.h"
#include "scene/render/RenderUtility.h"
#include "script_api/ScriptCall.h"

#include "lua.h"

namespace {

// RenderFullscreenTexture's re-entry counter: no full-screen picture inside another's call.
int sFullscreenCallLevel = 0;

// Keeps its arguments.
ZQ_QUIET_SCRIPT_FUNCTION(Render, Render)
{
    GameEngineLifecycle::Render();
    return call.Results();
}

// Keeps its arguments.
ZQ_QUIET_SCRIPT_FUNCTION(Render, RenderReset)
{
    RenderDevice::PurgeD3DResources();
    return call.Results();
}

ZQ_QUIET_SCRIPT_FUNCTION(Render, RenderSetRebootTexture)
{
    call.Clear();
    return 0;
}

// Nothing inside a frame or inside another such call.
ZQ_QUIET_SCRIPT_FUNCTION(Render, RenderFullscreenTexture)
{
    Handle<ZqTexture> texture = call.ReadResource<ZqTexture>(1, "d3dtx");
    if (call.Count() == 2)
        call.ReadBoolean(2);
    call.Clear();
    if (RenderDevice::mbInFrame || sFullscreenCallLevel != 0)
        return 0;
    sFullscreenCallLevel = 1;
    ZqTexture* picture = texture.IsEmpty() ? nullptr : texture.ObjectPointer();
    if (picture && RenderDevice::BeginScene()) {
        RenderDevice::ClearAll();
        RenderUtility::DrawRectFullScreen(picture, Color::White, true);
        RenderDevice::EndScene();
        RenderDevice::Present();
    }
    sFullscreenCallLevel = 0;
    return 0;
}

ZQ_QUIET_SCRIPT_FUNCTION(Render, RenderEnable)
{
    RenderDevice::mbEnableRendering = call.ReadBoolean(1);
    call.Clear();
    return 0;
}

// Never shortens a wait under way.
ZQ_QUIET_SCRIPT_FUNCTION(Render, RenderDelay)
{
    const int frames = call.ReadInteger(1, 0, "the frames");
    call.Clear();
    if (frames > RenderDevice::mRenderDelayFrames)
        RenderDevice::mRenderDelayFrames = frames;
    return 0;
}

ZQ_QUIET_SCRIPT_FUNCTION(Render, RenderIsRendering)
{
    call.Clear();
    return call.PushBoolean(RenderDevice::mbEnableRendering && RenderDevice::mRenderDelayFrames < 1);
}

// True: textures with their light maps; false: the base textures alone.
ZQ_QUIET_SCRIPT_FUNCTION(Render, RenderLightmaps)
{
    const bool lightmaps = call.ReadBoolean(1);
    call.Clear();
    if (PropertySet* prefs = GameEngine::GetPreferencesSet()) {
        prefs->SetKeyValue(Symbol("Base Texture only"), !lightmaps);
        prefs->SetKeyValue(Symbol("Lightmaps only"), false);
    }
    return 0;
}

ZQ_QUIET_SCRIPT_FUNCTION(Render, RenderGetQualityLevel)
{
    call.Clear();
    return call.PushNumber(float(RenderDevice::smCurAAQualityLevel));
}

ZQ_QUIET_SCRIPT_FUNCTION(Render, RenderSetQualityLevel)
{
    const int level = call.ReadInteger(1, 0, "the quality level");
    call.Clear();
    RenderDevice::SetAntialiasedQuality(level);
    return 0;
}

// No picture is taken on this platform.
ZQ_QUIET_SCRIPT_FUNCTION(Render, ScreenShot)
{
    call.ReadText(1);
    call.Clear();
    return 0;
}

// The window and the full-screen mode share the size.
ZQ_QUIET_SCRIPT_FUNCTION(Render, RenderSetScreenSize)
{
    const int width = call.ReadInteger(1, 0, "the width");
    const int height = call.ReadInteger(2, 0, "the height");
    call.Clear();
    if (GameWindow::smpGameWin) {
        const Vector2 size{float(width), float(height)};
        RenderDevice::SetWindowSize(size);
        RenderDevice::SetFullScreenSize(size);
    }
    return 0;
}

ZQ_QUIET_SCRIPT_FUNCTION(Render, TestResolution)
{
    const int width = call.ReadInteger(1, 0, "the width");
    const int height = call.ReadInteger(2, 0, "the height");
    call.Clear();
    return call.PushBoolean(GameWindow::smpGameWin && RenderDevice::TestResolution(width, height) != 0);
}

// No value at all, not an empty table, when the display offers no mode.
ZQ_QUIET_SCRIPT_FUNCTION(Render, RenderGetDisplayResolutions)
{
    call.Clear();
    DCArray<Vector2> resolutions;
    RenderDevice::GetDisplayResolutions(resolutions);
    if (resolutions.mSize == 0)
        return 0;
    lua_newtable(L);
    for (int i = 0; i < resolutions.mSize; ++i) {
        lua_pushnumber(L, lua_Number(i + 1));
        ScriptManager::PushVector2(L, resolutions[i]);
        lua_settable(L, -3);
    }
    return call.Results();
}

// The effect-quality levels the pixel-shader version allows, each its own key.
ZQ_QUIET_SCRIPT_FUNCTION(Render, RenderGetQualityLevels)
{
    call.Clear();
    const int version = RenderDevice::mPixelShaderVersion;
    const int levels = version <= 0 ? 0 : version == 1 ? 3 : version == 2 ? 6 : 9;
    lua_newtable(L);
    for (int level = 1; level <= levels; ++level) {
        lua_pushnumber(L, lua_Number(level));
        lua_pushnumber(L, lua_Number(level));
        lua_settable(L, -3);
    }
    return call.Results();
}

ZQ_QUIET_SCRIPT_FUNCTION(Render, RenderGetCurQualityLevel)
{
    call.Clear();
    return call.PushNumber(float(ZqEffectsManager::mEffectQuality));
}

ZQ_QUIET_SCRIPT_FUNCTION(Render, RenderUseLightsRadiusForDistances)
{
    RenderDevice::smLightRadiusForDistanceComp = call.ReadBoolean(1);
    call.Clear();
    return 0;
}

ZQ_QUIET_SCRIPT_FUNCTION(Render, RenderSetCurQualityLevel)
{
    const int level = call.ReadInteger(1, 0, "the quality level");
    call.Clear();
    ZqEffectsManager::SetEffectQuaility(level);
    return call.PushBoolean(true);
}

ZQ_QUIET_SCRIPT_FUNCTION(Render, RenderSetIphoneEmulation)
{
    call.Clear();
    return 0;
}

ZQ_QUIET_SCRIPT_FUNCTION(Render, ResetShaderEmulation)
{
    call.Clear();
    return 0;
}

ZQ_QUIET_SCRIPT_FUNCTION(Render, RenderSetAgentSelectableAE)
{
    call.ReadAgent(1);
    call.ReadBoolean(2);
    call.Clear();
    return 0;
}

ZQ_QUIET_SCRIPT_FUNCTION(Render, RenderSetSelectDimAmountAE)
{
    call.ReadNumber(1);
    call.Clear();
    return 0;
}

// The flag is read and not used: forcing is turned on in every case.
ZQ_QUIET_SCRIPT_FUNCTION(Render, RenderForce_16_by_9_AspectRatio)
{
    call.ReadBoolean(1);
    call.Clear();
    RenderDevice::sbForceAspectRatio = true;
    RenderDevice::SetGameContentAspectRatio(16.0f / 9.0f);
    return 0;
}

ZQ_QUIET_SCRIPT_FUNCTION(Render, RenderGetScreenResolution)
{
    call.Clear();
    unsigned long width = 0, height = 0;
    RenderDevice::GetBackBufferResolution(width, height);
    return ScriptManager::PushVector2(L, Vector2(float(width), float(height))), call.Results();
}

ZQ_QUIET_SCRIPT_FUNCTION(Render, RenderGetAspectRatio)
{
    call.Clear();
    return call.PushNumber(RenderDevice::GetGameContentAspectRatio());
}

// Counts only while forcing is on.
ZQ_QUIET_SCRIPT_FUNCTION(Render, RenderSetAspectRatio)
{
    const float ratio = call.ReadNumber(1);
    call.Clear();
    RenderDevice::SetGameContentAspectRatio(ratio);
    return 0;
}

ZQ_QUIET_SCRIPT_FUNCTION(Render, RenderSetFXToonRenderingQuality)
{
    call.ReadInteger(1, 0, "the quality");
    call.Clear();
    return 0;
}

// 0 or less: 2; 1: 1; 2 or more: 0.
ZQ_QUIET_SCRIPT_FUNCTION(Render, RenderSetFXShadowsRenderingQuality)
{
    const int quality = call.ReadInteger(1, 0, "the quality");
    call.Clear();
    ZqAfterEffectManager::mShadowQuality = quality <= 0 ? 2 : quality == 1 ? 1 : 0;
    return 0;
}

ZQ_QUIET_SCRIPT_FUNCTION(Render, RenderAfterEffectsOnOff)
{
    ZqAfterEffectManager::mFXAfterEffectsOn = call.ReadBoolean(1);
    call.Clear();
    return 0;
}

}  // namespace
