/*
 * Draws textured screen-space quads from two static vertex buffers that Initialize creates and
 * Shutdown deletes. Each draw builds a render instance on the stack, attaches locally built
 * parameter sets, commits them and hands the instance to DrawUnitQuad. An orthographic camera from
 * Camera::GetOrthoCamera decides how the unit quad maps onto the screen, and so which part of the
 * image shows. Sets must be attached before CommitParameters, and the buffers must exist before
 * any draw. The splash routine loops on these draws and presents each frame itself.
 */
#include "scene/render/RenderUtility.h"

#include "core/containers/DCArray.h"
#include "core/containers/Set.h"
#include "core/debug/TimeStamp.h"
#include "core/math/Color.h"
#include "core/math/Matrix4.h"
#include "core/math/Quaternion.h"
#include "core/math/Vector.h"
#include "core/text/StringMask.h"
#include "effects/ZqEffect.h"
#include "effects/ZqEffectBinary.h"
#include "effects/ZqEffectsManager.h"
#include "effects/instances/ZqRenderInst.h"
#include "effects/sets/ZqEffectLightingSets.h"
#include "effects/sets/ZqEffectParameterSets.h"
#include "engine/GameEngine.h"
#include "render/RenderServices.h"
#include "render/buffers/ZqVertexBuffer.h"
#include "render/device/RenderDevice.h"
#include "render/textures/ZqTexture.h"
#include "resources/cache/Handle.h"
#include "resources/cache/HandleObjectInfo.h"
#include "resources/files/FileSysBase.h"
#include "scene/modules/Camera.h"

#include <algorithm>

// These are null until Initialize runs; draws rely on both being set.
ZqVertexBuffer* RenderUtility::mData = nullptr;
ZqVertexBuffer* RenderUtility::mUVData = nullptr;

namespace {

// Each splash image is shown for this many seconds, measured with TimeStamp::Elapsed.
constexpr double kSplashSeconds = 2.5;

// vertSize is bytes per vertex: 3 position floats take 12 bytes and 2 UV floats take 8. If Lock
// fails, the buffer is returned unfilled.
ZqVertexBuffer* MakeQuadBuffer(int vertSize, int type, int kind, int floats, const float* values)
{
    ZqVertexBuffer* buffer = new ZqVertexBuffer();
    buffer->CreateStream(4, vertSize, type, ZqVertexBuffer::eVBUsageStatic);
    buffer->AddVertexComponent(kind, 0, uint32_t(floats), eVertexComponentFloat);
    if (buffer->Lock(false)) {
        for (int i = 0; i < 4; ++i)
            buffer->SetData(i, values + floats * i);
        buffer->Unlock();
    }
    return buffer;
}

// The "Text" effect, the plain textured and tinted one; null without it.
ZqEffect* TextEffect()
{
    Handle<ZqEffectBinary> binary = ZqEffectsManager::LoadEffect(eEffectText, 0, 0);
    ZqEffectBinary* object = binary.ObjectPointer();
    // A missing binary or effect gives null, and the callers then return without drawing.
    return object ? object->GetEffect() : nullptr;
}

Camera* OrthoCamera(float left, float right, float bottom, float top)
{
    Matrix4 projection;
    // The 0..1 depth range puts the quad's z of 1 at the far end; depth testing is off anyway.
    MatrixOrthographicOffCenterLH(&projection, left, right, bottom, top, 0.0f, 1.0f);
    return Camera::GetOrthoCamera(projection);
}

// The screen the pixel operations draw on: the logical viewport with a forced aspect ratio, else
// the game window's device rectangle (left, top, right, bottom).
ZqRect ScreenRect()
{
    if (RenderDevice::sbForceAspectRatio)
        return RenderDevice::GetCurrentLogicalViewport();
    // Zeroed first so a window rect that is never filled gives a 0 by 0 screen.
    ZqRect rect{0, 0, 0, 0};
    RenderWindowServices::Get().GetDeviceRect(rect.mLeft, rect.mTop, rect.mRight, rect.mBottom);
    return rect;
}

// A set committed (its hash and variance fixed) and put in its slot of the instance.
void Attach(ZqRenderInst& instance, EffectInterfaceType kind, ZqEffectParameterInterface& set)
{
    // The instance stores a pointer to the caller's local set, so it must be drawn before that set
    // leaves scope.
    set.Commit();
    instance.mpParameters[kind] = &set;
}

// The unit quad's states and streams on the instance, with the operation's blend mode, then its
// passes drawn (-1: every pass).
void DrawUnitQuad(ZqEffect* effect, ZqRenderInst& instance, ZqBlendMode blendMode, int onlyPass = -1)
{
    ZqRenderStateBlock& states = instance.mRenderState;
    states.SetBlendMode(blendMode, false);
    states.InternalSetRenderState(ZqRenderStateBlock::eRSCullMode, 1);
    states.InternalSetRenderState(ZqRenderStateBlock::eRSZEnable, 0);
    states.InternalSetRenderState(ZqRenderStateBlock::eRSZWriteEnable, 0);
    states.InternalSetRenderState(ZqRenderStateBlock::eRSZFunc, 4);
    instance.AddStream(RenderUtility::mData);
    instance.AddStream(RenderUtility::mUVData);
    // A triangle fan of four vertices gives the two triangles of the quad.
    instance.DrawPrimitive(ePrimitiveTriangleFan, 0, 2);
    const int passes = effect->Begin();
    for (int pass = 0; pass < passes; ++pass) {
        // An onlyPass beyond the effect's pass count draws nothing, though Begin and End are still
        // called.
        if (onlyPass != -1 && pass != onlyPass)
            continue;
        effect->BeginPass(unsigned(pass));
        effect->DrawPrimitives(instance, ZqRenderPasses::eRenderPassMain);
        effect->EndPass();
    }
    effect->End();
}

}  // namespace

void RenderUtility::Initialize()
{
    // Positions (0,0,1) (0,1,1) (1,1,1) (1,0,1); texture coordinates flipped in v.
    static const float kPositions[12] = {0, 0, 1, 0, 1, 1, 1, 1, 1, 1, 0, 1};
    static const float kUVs[8] = {0, 1, 0, 0, 1, 0, 1, 1};
    // The guards make a repeated Initialize keep the existing buffers instead of leaking them.
    if (!mData)
        mData = MakeQuadBuffer(12, 1, eVertexStreamPosition, 3, kPositions);
    if (!mUVData)
        mUVData = MakeQuadBuffer(8, 3, eVertexStreamUV0, 2, kUVs);
}

void RenderUtility::Shutdown()
{
    // Pointers are nulled after delete, so a second Shutdown does nothing.
    delete mData;
    mData = nullptr;
    delete mUVData;
    mUVData = nullptr;
}

void RenderUtility::DrawRectFullScreen(ZqTexture* texture, const Color& color, bool keep16by9)
{
    ZqEffect* effect = TextEffect();
    if (!effect)
        return;
    float b = 1.0f;
    if (keep16by9) {
        const ZqRect viewport = RenderDevice::GetCurrentLogicalViewport();
        const float width = float(viewport.mRight - viewport.mLeft);
        const float height = float(viewport.mBottom - viewport.mTop);
        // A zero or negative height keeps b at 1, the whole image.
        if (height > 0.0f)
            b = (width / height) / (16.0f / 9.0f);
    }
    // Example: a 1920x1200 viewport gives b = 1.6 / 1.778 = 0.9 and c = 0.05, so x 0.05..0.95 of
    // the image fills the screen. A wider 2560x1080 viewport gives b of about 1.333 and c of about
    // -0.167, so the quad covers only the middle 75% of the width.
    const float c = (1.0f - b) * 0.5f;

    ZqRenderInst instance;
    ZqEffectTexturesInterface textures;
    textures.SetDiffuseTexture(texture);
    ZqEffectMatricesInterface matrices;
    matrices.mpCamera = OrthoCamera(c, c + b, 0.0f, 1.0f);
    ZqEffectMaterialInterface material;
    material.mDiffuseColor = color;
    Attach(instance, eEffectInterfaceTextures, textures);
    Attach(instance, eEffectInterfaceMatrices, matrices);
    Attach(instance, eEffectInterfaceMaterial, material);
    instance.CommitParameters();
    DrawUnitQuad(effect, instance, kBlendNormal);
}

void RenderUtility::RenderBillboard(ZqTexture* texture, Vector2 screenSize, Vector3 position, Vector3 scale,
                                    Color color, ZqBlendMode blendMode)
{
    ZqEffect* effect = TextEffect();
    if (!effect)
        return;
    ZqRenderInst instance;
    ZqEffectMatricesInterface matrices;
    // One unit is one pixel, and y runs up from the bottom edge.
    matrices.mpCamera = OrthoCamera(0.0f, screenSize.x, 0.0f, screenSize.y);
    matrices.SetWorldTransform(position, Quaternion::kIdentity, scale);
    ZqEffectTexturesInterface textures;
    textures.SetDiffuseTexture(texture);
    ZqEffectMaterialInterface material;
    material.mDiffuseColor = color;
    Attach(instance, eEffectInterfaceMatrices, matrices);
    Attach(instance, eEffectInterfaceTextures, textures);
    Attach(instance, eEffectInterfaceMaterial, material);
    instance.CommitParameters();
    DrawUnitQuad(effect, instance, blendMode);
}

void RenderUtility::DrawAlphaCircle(int x, int y, int width, int height)
{
    const ZqRect rect = ScreenRect();
    const int w = rect.mRight - rect.mLeft;
    const int h = rect.mBottom - rect.mTop;
    if (!RenderDevice::sbForceAspectRatio) {
        // Only the position is clamped into the window; width and height are not, and nothing is
        // clamped with a forced aspect ratio.
        x = std::min(std::max(x, 0), w);
        y = std::min(std::max(y, 0), h);
    }
    Handle<ZqTexture> dim("DimSelection.d3dtx");
    // The window y (downwards) is flipped to bottom-up: with h 720, y 100 and height 50, the quad
    // spans 570..620, so its top edge sits 100 pixels below the window top.
    RenderBillboard(dim.ObjectPointer(), Vector2(float(w), float(h)), Vector3(float(x), float(h - y - height), 0.0f),
                    Vector3(float(width), float(height), 1.0f), Color(1.0f, 1.0f, 1.0f, 1.0f), kBlendAlpha);
}

void RenderUtility::DrawFullScreenEffect(const Handle<ZqEffectBinary>& binary, int pass)
{
    // The handle is marked as used this frame even when the binary turns out not to be loaded.
    if (HandleObjectInfo* record = binary.GetHandleObjectInfo())
        record->mFrameLastLocked = HandleObjectInfo::smCurrentLockFrame;

    ZqRenderInst instance;
    ZqEffectAEScreenSpaceInterface screenSpace;
    screenSpace.SetParameters();
    ZqEffectMatricesInterface matrices;
    // Bottom 1 and top 0 invert y relative to the other draws, so the effect's screen coordinates
    // run downwards.
    matrices.mpCamera = OrthoCamera(0.0f, 1.0f, 1.0f, 0.0f);
    Attach(instance, eEffectInterfaceAEScreenSpace, screenSpace);
    Attach(instance, eEffectInterfaceMatrices, matrices);

    ZqEffectBinary* chosen = binary.ObjectPointer();
    if (!chosen)
        return;
    const uint32_t variance = instance.CommitParameters();
    // A nonzero variance picks the sibling binary; if that sibling is missing, the original binary
    // is drawn.
    if (variance != 0) {
        Handle<ZqEffectBinary> sibling = chosen->GetVariance(variance);
        if (ZqEffectBinary* object = sibling.ObjectPointer())
            chosen = object;
    }
    ZqEffect* effect = chosen->GetEffect();
    if (!effect)
        return;
    DrawUnitQuad(effect, instance, kBlendNormal, pass);
}

void RenderUtility::DisplaySlashScreens()
{
    if (!FileSysBase::pgFileSys)
        return;
    Set<String> names;
    FileSysBase::pgFileSys->GetResourceNames(names, StringMask("vyx_splash*.*"));
    DCArray<Handle<ZqTexture>> shown;
    for (const String& name : names) {
        Handle<ZqTexture> handle(name);
        // Names without a handle record or a loaded texture are skipped silently.
        if (!handle.GetHandleObjectInfo())
            continue;
        ZqTexture* texture = handle.ObjectPointer();
        if (!texture)
            continue;
        // The handle is kept so each shown texture can be freed after all splashes have run.
        shown.Push_Back(handle);
        const TimeStamp start;
        // This is a busy loop of full frames for the whole duration, checking exit requests once
        // per frame.
        while (start.Elapsed() < kSplashSeconds) {
            RenderDevice::BeginScene();
            DrawRectFullScreen(texture, Color(1.0f, 1.0f, 1.0f, 1.0f), true);
            RenderDevice::EndScene();
            RenderDevice::Present();
            GameEngine::ProcessExitRequests(false);
        }
    }
    for (const Handle<ZqTexture>& handle : shown) {
        if (ZqTexture* texture = handle.ObjectPointer())
            texture->Free();
    }
}
