// Drawing the text object: the anchor on the agent, the virtual screen, the projection and the
// render instances of the panel, the shadows and the glyphs.

#include "text/RenderObject_Text.h"

#include "core/math/BoundingBox.h"
#include "core/math/Matrix4.h"
#include "core/math/Quaternion.h"
#include "core/math/Transform.h"
#include "core/text/Symbol.h"
#include "effects/ZqEffectBinary.h"
#include "effects/ZqEffectsManager.h"
#include "effects/instances/ZqRenderInst.h"
#include "effects/instances/ZqRenderInstManager.h"
#include "effects/sets/ZqEffectLightingSets.h"
#include "effects/sets/ZqEffectParameterSets.h"
#include "render/RenderServices.h"
#include "render/device/RenderDevice.h"
#include "render/textures/ZqTexture.h"
#include "resources/cache/HandleObjectInfo.h"
#include "scene/Agent.h"
#include "scene/Node.h"
#include "scene/modules/Camera.h"
#include "scene/modules/Selectable.h"
#include "text/TextAlignmentType.h"

#include <algorithm>

namespace {

// Alpha at or above this counts as visible. The checks are written as !(a >= kVisibleAlpha), so a
// NaN alpha also counts as invisible.
constexpr float kVisibleAlpha = 0.000001f;
// Confined text keeps this share of the screen free at every edge.
constexpr float kConfineMargin = 0.025f;
// The confinement measures the text in thousandths of the screen.
constexpr float kConfineUnit = 0.001f;

// What one render instance draws.
struct TextInstance {
    // Origin of the instance in virtual-screen units, before scaling.
    Vector3 mPosition;
    Vector3 mScale;
    ZqTexture* mpTexture = nullptr;
    Color mColor;
    ZqIndexBuffer* mpIndices = nullptr;
    ZqVertexBuffer* mpPositions = nullptr;
    ZqVertexBuffer* mpUVs = nullptr;
    // The highest vertex index that the index range may address.
    unsigned mMaxVertIndex = 0;
    // First index in the index buffer, and the number of triangles drawn from there.
    int mStart = 0;
    int mTriangles = 0;
};

// Takes an instance and its three parameter sets from the frame's heap, fills and queues it;
// nothing is queued when the heap is exhausted.
void QueueInstance(ZqRenderInstManager& manager, RenderObjectInterface* object, ZqEffect* effect, Camera* camera,
                   const TextInstance& what)
{
    // The instance comes from the shared per-frame heap. When the heap is exhausted, this draw is
    // dropped for the frame.
    LinearHeap& heap = ZqRenderInstManager::smRenderHeap;
    ZqRenderInst* instance = heap.NewNoDestruct<ZqRenderInst>(4);
    if (!instance)
        return;
    ZqEffectMatricesInterface* matrices = instance->CreateParameterInterface<ZqEffectMatricesInterface>();
    ZqEffectTexturesInterface* textures = instance->CreateParameterInterface<ZqEffectTexturesInterface>();
    ZqEffectMaterialInterface* material = instance->CreateParameterInterface<ZqEffectMaterialInterface>();
    if (!matrices || !textures || !material)
        return;
    // The rotation is the identity quaternion, so the world transform is only a translation and a
    // scale.
    matrices->SetWorldTransform(what.mPosition, Quaternion(0.0f, 0.0f, 0.0f, 1.0f), what.mScale);
    matrices->mpCamera = camera;
    textures->SetDiffuseTexture(what.mpTexture);
    material->mDiffuseColor = what.mColor;
    matrices->Commit();
    textures->Commit();
    material->Commit();
    instance->CommitParameters();

    instance->mpRenderObject = object;
    instance->mpEffect = effect;
    ZqRenderStateBlock& states = instance->mRenderState;
    // Alpha blending with depth testing on but depth writes off. Overlapping text then blends and
    // never hides what is drawn after it.
    states.SetBlendMode(kBlendAlpha, false);
    states.InternalSetRenderState(ZqRenderStateBlock::eRSZFunc, 4);
    states.InternalSetRenderState(ZqRenderStateBlock::eRSCullMode, 1);
    states.InternalSetRenderState(ZqRenderStateBlock::eRSZWriteEnable, 0);
    states.InternalSetRenderState(ZqRenderStateBlock::eRSColorWriteEnable, 15);
    states.InternalSetRenderState(ZqRenderStateBlock::eRSZEnable, 1);

    instance->SetIndexStream(what.mpIndices);
    // A failure to add either stream, or to record the draw, leaves the instance unqueued.
    if (!instance->AddStream(what.mpPositions) || !instance->AddStream(what.mpUVs))
        return;
    instance->SetIndexRange(0, what.mMaxVertIndex);
    if (!instance->DrawPrimitive(ePrimitiveTriangles, what.mStart, what.mTriangles))
        return;
    // Every text instance goes to the main alpha pass. Render bails out when that pass is not
    // requested.
    manager.AddRenderInst(ZqRenderPasses::eRenderPassMainAlpha, instance);
}

}  // namespace

// Geometry is rebuilt when the text is dirty or when the reveal has moved onto another display
// page.
void RenderObject_Text::PrepareToRender()
{
    if (mbTextDirty || ComputeCurPage() != mCurDisplayPage)
        CreateText();
}

void RenderObject_Text::Render(const RenderParameters& params)
{
    if (!mbDraw || !mhFont.HasObject())
        return;
    // Invisible text still draws when it has a background, because the panel uses its own colour.
    if (!(mColor.a >= kVisibleAlpha) && !mFlags.Test(kBackground))
        return;
    if (!params.mRenderPasses.Test(ZqRenderPasses::eRenderPassMainAlpha))
        return;
    if (!RenderWindowServices::Get().HasGameWindow())
        return;
    Agent* agent = GetAgent();
    if (!agent || !agent->GetViewCamera())
        return;
    RenderFX(params);
}

// Runs the same rebuild check as PrepareToRender, so geometry is current even if that step was
// skipped.
void RenderObject_Text::RenderFX(const RenderParameters& params)
{
    if (mbTextDirty || ComputeCurPage() != mCurDisplayPage)
        CreateText();
    const bool background = mFlags.Test(kBackground);
    // Empty text draws only a background panel that has a visible minimum width or height.
    if (mText.empty() && !(background && (mMinWidth >= kVisibleAlpha || mMinHeight >= kVisibleAlpha)))
        return;
    ZqRenderInstManager* manager = params.mpRenderInstManager;
    Agent* agent = GetAgent();
    Node* node = agent ? agent->GetNode() : nullptr;
    Camera* camera = agent ? agent->GetViewCamera() : nullptr;
    Font* font = mhFont.ObjectPointer();
    if (!manager || !node || !camera || !font)
        return;

    // The anchor in the agent's space, moved onto its selection box as the alignment asks.
    Vector3 offset = mOffset;
    // Vertical alignment moves the anchor to the middle of the selection box, then half its height
    // up for top or down for bottom. Example: a box from y 0 to 2 gives 1, then 2 for top and 0
    // for bottom. Horizontal and depth centring happen only for confined text.
    if (const Selectable* selectable = node->GetObjData<Selectable>(Symbol::EmptySymbol, false)) {
        const Vector3& lo = selectable->mBoundingBox.mMin;
        const Vector3& hi = selectable->mBoundingBox.mMax;
        if (mFlags.Test(kAlignVerticalMask)) {
            offset.y += (lo.y + hi.y) * 0.5f;
            if (mFlags.Test(TextAlignmentType::eTop))
                offset.y += (hi.y - lo.y) * 0.5f;
            else if (mFlags.Test(TextAlignmentType::eBottom))
                offset.y -= (hi.y - lo.y) * 0.5f;
        }
        if (mFlags.Test(kConfine)) {
            offset.x += (lo.x + hi.x) * 0.5f;
            offset.z += (lo.z + hi.z) * 0.5f;
            if (mFlags.Test(TextAlignmentType::eLeftJustified))
                offset.x -= (hi.x - lo.x) * 0.5f;
            else if (mFlags.Test(TextAlignmentType::eRightJustified))
                offset.x += (hi.x - lo.x) * 0.5f;
        }
    }
    // The offset is in the agent's space. The node's global transform takes it into world space
    // before it is projected.
    const Vector3 anchor = offset * node->GetGlobalTransform();
    const Vector3 viewport = camera->WorldPosToViewportPos(anchor);
    float sx = viewport.x;
    // The vertical viewport coordinate is flipped, so sy grows toward the top of the orthographic
    // screen built below.
    float sy = 1.0f - viewport.y;

    // The text's width and half its height, in screen fractions, keep the whole block inside the
    // margins. Example: a width of 300 gives w = 0.3. Left-justified sx is then held within
    // [0.025, 0.675], centred within [0.175, 0.825] and right within [0.325, 0.975].
    if (mFlags.Test(kConfine)) {
        const float w = GetTextXDimInternal(0) * kConfineUnit;
        const float h = GetTextYDim() * kConfineUnit * 0.5f;
        const float lo = kConfineMargin, hi = 1.0f - kConfineMargin;
        if (mFlags.Test(TextAlignmentType::eLeftJustified))
            sx = std::min(std::max(sx, lo), hi - w);
        else if (mFlags.Test(TextAlignmentType::eCentered))
            sx = std::min(std::max(sx, 0.5f * w + lo), hi - 0.5f * w);
        else
            sx = std::min(std::max(sx, w + lo), hi);
        sy = std::min(std::max(sy, h + lo), hi - h);
    }

    // The virtual screen: the reference height, stretched to the viewport's aspect.
    ZqRect rect{0, 0, 0, 0};
    if (RenderDevice::sbForceAspectRatio) {
        rect = RenderDevice::GetCurrentLogicalViewport();
    } else {
        RenderWindowServices::Get().GetDeviceRect(rect.mLeft, rect.mTop, rect.mRight, rect.mBottom);
    }
    // An empty rectangle (a window not sized yet) has no aspect: nothing to draw on.
    if (rect.mRight <= rect.mLeft || rect.mBottom <= rect.mTop)
        return;
    // The height stays the reference height, and the width follows the real aspect. Example: a
    // 640x480 reference on 1920x1080 gives W = 640 * (1.778 / 1.333) = 853.3 and H = 480.
    const float aspect = float(rect.mRight - rect.mLeft) / float(rect.mBottom - rect.mTop);
    const float H = mRefScreenSize.y;
    const float W = mRefScreenSize.x * (aspect / (mRefScreenSize.x / mRefScreenSize.y));

    Matrix4 projection;
    projection.Identity();
    // World-depth text uses the camera's clip range. Screen-space text uses a fixed 0 to 100 depth
    // range.
    if (mbWorldSpaceZ) {
        MatrixOrthographicOffCenterLH(&projection, 0.0f, W, 0.0f, H, camera->mNearClip, camera->mFarClip);
        // Depth passes through: the instances carry the anchor's projected depth themselves.
        projection.m[2][2] = 1.0f;
        projection.m[3][2] = 0.0f;
    } else {
        MatrixOrthographicOffCenterLH(&projection, 0.0f, W, 0.0f, H, 0.0f, 100.0f);
    }
    Camera* drawCamera = Camera::GetOrthoCamera(projection);

    float z = 0.0f;
    if (mbWorldSpaceZ) {
        const Vector4 clip =
            Vector4(anchor.x, anchor.y, anchor.z, 1.0f) * (camera->GetViewMatrix() * camera->GetProjectionMatrix());
        // The anchor's projected depth after the perspective divide, shifted down by one. Every
        // instance uses it as its z.
        z = clip.z / clip.w - 1.0f;
    }

    ZqEffect* effect = nullptr;
    Handle<ZqEffectBinary> binary = ZqEffectsManager::LoadEffect(eEffectText, 0, 0);
    // Stamps the effect's and the font's handle records with the current lock frame before the
    // instances refer to them.
    if (HandleObjectInfo* record = binary.GetHandleObjectInfo())
        record->mFrameLastLocked = HandleObjectInfo::smCurrentLockFrame;
    if (ZqEffectBinary* object = binary.ObjectPointer())
        effect = object->GetEffect();
    if (HandleObjectInfo* record = mhFont.GetHandleObjectInfo())
        record->mFrameLastLocked = HandleObjectInfo::smCurrentLockFrame;

    // The panel is built from the layout bounds and is scaled without the font scale. The glyphs
    // multiply the font scale in below.
    const Vector3 baseScale = mScaleNonProportional * mScale;
    if (background) {
        TextInstance panel;
        panel.mPosition = Vector3(sx * W, sy * H, z);
        panel.mScale = baseScale;
        if (mbWorldSpaceZ)
            panel.mScale.z = 1.0f;
        panel.mpTexture = RenderDevice::mpWhiteTx;
        panel.mColor = mBackgroundColor;
        panel.mpIndices = &mBackgroundIndices;
        panel.mpPositions = &mBackgroundPositions;
        panel.mpUVs = &mBackgroundUVs;
        // Twelve panel vertices (highest index 11) and the 14 triangles that BuildPanel writes as
        // 42 indices.
        panel.mMaxVertIndex = 11;
        panel.mStart = 0;
        panel.mTriangles = 14;
        QueueInstance(*manager, this, effect, drawCamera, panel);
    }
    if (mText.empty())
        return;

    const bool shadow = mFlags.Test(kShadow);
    Vector3 glyphScale = mScaleNonProportional * (mScale * font->mFontScale);
    if (mbWorldSpaceZ)
        glyphScale.z = 1.0f;
    // Texture pages beyond what the font has, or beyond kMaxTexturePages, are never drawn.
    const int pageCount = std::min<int>(font->mTexturePages.mSize, kMaxTexturePages);
    // With a shadow there are two passes: the shadow is queued first, then the text in its own
    // colour.
    for (int pass = 0; pass < (shadow ? 2 : 1); ++pass) {
        const bool shadowPass = shadow && pass == 0;
        int start = 0;
        // The index buffer holds one run per texture page, from the previous run's end up to
        // mTexturePageIndexEnd[t]. Each run gets its own instance, because each uses a different
        // texture.
        for (int t = 0; t < kMaxTexturePages; ++t) {
            const int end = mTexturePageIndexEnd[t];
            if (end <= start)
                continue;
            // A revealed character without a quad (a zero-wide glyph) counts in the reveal but
            // not in the run: the draw never reaches past the page's own quads.
            const int count = std::min(GetNumCharactersToDrawForPage(t), (end - start) / 6);
            if (count > 0 && t < pageCount) {
                TextInstance glyphs;
                float px = sx, py = sy;
                if (shadowPass) {
                    glyphs.mColor = mShadowColor;
                    // The shadow's alpha is multiplied by the text's alpha, so the shadow fades
                    // along with the text.
                    glyphs.mColor.a *= mColor.a;
                    // The shadow is offset by mShadowHeight virtual units, right and down.
                    // Example: with W = 853.3 and a height of 2, px grows by about 0.0023.
                    px += mShadowHeight / W;
                    py -= mShadowHeight / H;
                } else {
                    glyphs.mColor = mColor;
                }
                glyphs.mPosition = Vector3(px * W, py * H, z);
                glyphs.mScale = glyphScale;
                glyphs.mpTexture = &font->mTexturePages[t];
                glyphs.mpIndices = &mGlyphIndices;
                glyphs.mpPositions = &mGlyphPositions;
                glyphs.mpUVs = &mGlyphUVs;
                // Clamped at 0 so an empty glyph buffer does not give a negative range.
                glyphs.mMaxVertIndex = unsigned(std::max(mGlyphVertexCount - 1, 0));
                glyphs.mStart = start;
                // Each revealed quad is two triangles, six indices.
                glyphs.mTriangles = 2 * count;
                QueueInstance(*manager, this, effect, drawCamera, glyphs);
            }
            start = end;
        }
    }
}
