/*
 * Fixed-function OpenGL forms of several effects. The base class owns the passes, binds vertex
 * streams through client-state arrays, loads the projection and model-view matrices, and sets up
 * texture units. Each subclass picks its streams per pass in InternalInitialize, sets the combine
 * state in InternalSetTexEnv, and uploads material, light and texture values through
 * InternalApplyInterface overloads. InternalBeginPass selects a pass and its texture environment.
 * InternalDrawPrimitives applies parameters, merges states, binds streams and draws.
 * InternalEndPass disables the declared streams and forgets the bound buffers, and InternalEnd
 * clears the texture environment. The buffer per stream and the projection camera are static, so
 * they are shared by every effect here.
 */
#include "effects/gl/ZqFFEffect_GL.h"

#include "core/math/Color.h"
#include "core/math/Matrix4.h"
#include "effects/EffectServices.h"
#include "effects/gl/ZqEffectDraw_GL.h"
#include "effects/instances/ZqRenderInst.h"
#include "effects/sets/ZqEffectLightingSets.h"
#include "effects/sets/ZqEffectParameterSets.h"
#include "render/buffers/ZqVertexBuffer.h"
#include "render/device/RenderDevice.h"
#include "render/device/ZqGL.h"
#include "render/textures/ZqTexture.h"

#include <algorithm>
#include <cstring>

// The buffer last bound to each stream. It lets a draw skip rebinding, and InternalEndPass clears
// it.
ZqVertexBuffer* ZqFFEffect_GL::sgCurrentBuffers[12];
// The camera whose projection is currently loaded. The mesh light code also uses it to get the
// view matrix.
Camera* ZqFFEffect_GL::sgCurrentProjectionCamera = nullptr;

namespace {

const float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

// Scales all four channels, alpha included.
void ColorTimes(const Color& c, float k, float out[4])
{
    out[0] = c.r * k;
    out[1] = c.g * k;
    out[2] = c.b * k;
    out[3] = c.a * k;
}

}  // namespace

// --- the base -------------------------------------------------------------------------------------

ZqFFEffect_GL::Pass::Pass() : mStateBlock(ZqRenderStateBlock::kDefault), mStateMask(ZqRenderStateBlock::kEmpty) {}

ZqFFEffect_GL::ZqFFEffect_GL(ZqEffectType type, uint32_t features, uint32_t variance)
    : ZqEffect(type), mFeatures(features), mVariance(variance)
{
    // The model-view starts as identity, so the mesh light code reloads a defined matrix even
    // before any matrices interface has been applied.
    std::memcpy(mModelView, kIdentity, sizeof(mModelView));
}

ZqFFEffect_GL::~ZqFFEffect_GL() = default;

// The technique is ignored; every technique has the same passes.
int ZqFFEffect_GL::InternalGetNumPasses(ZqEffectTechnique) { return int(mPasses.size()); }

void ZqFFEffect_GL::InternalBegin(ZqEffectTechnique) {}

void ZqFFEffect_GL::InternalEnd() { InternalClearTexEnv(); }

// Only eTechnique1_0 validates.
bool ZqFFEffect_GL::InternalValidateTechnique(ZqEffectTechnique technique) { return technique == eTechnique1_0; }

void ZqFFEffect_GL::InternalBeginPass(unsigned pass)
{
    // A pass index out of range is ignored and the active pass is left unchanged. If no pass was
    // active, the draw then does nothing.
    if (pass >= mPasses.size())
        return;
    mpActivePass = &mPasses[pass];
    mActivePass = int(pass);
    InternalSetTexEnv(int(pass));
}

void ZqFFEffect_GL::InternalEndPass()
{
    if (!mpActivePass)
        return;
    // Unbinding GL_ARRAY_BUFFER makes later gl*Pointer calls take client addresses instead of
    // offsets into this pass's buffers.
    RenderDevice::SetIndexBuffer(nullptr);
    zqgl.BindBuffer(GL_ARRAY_BUFFER, 0);
    // Only the streams declared in the pass's mask are switched off.
    for (int i = 0; i < 12; ++i) {
        if (mpActivePass->mVertexDecl & (1u << i))
            _ClearStream(i);
    }
    // Forgetting the buffers makes the next pass rebind every stream, even a buffer that was bound
    // here.
    std::fill(std::begin(sgCurrentBuffers), std::end(sgCurrentBuffers), nullptr);
    mpActivePass = nullptr;
    mActivePass = -1;
}

// Always ends in GL_MODELVIEW, the matrix mode the rest of this code expects to be current.
void ZqFFEffect_GL::LoadMatrix(unsigned mode, const float* rows)
{
    zqgl.MatrixMode(mode);
    zqgl.LoadMatrixf(rows);
    zqgl.MatrixMode(GL_MODELVIEW);
}

// Copies the scene's camera matrices out of Matrix4 as 16 floats each.
void ZqFFEffect_GL::CameraMatrices(Camera* camera, float view[16], float projection[16])
{
    Matrix4 v, p;
    EffectSceneServices::Get().GetCameraMatrices(camera, v, p);
    std::memcpy(view, &v.m[0][0], sizeof(float) * 16);
    std::memcpy(projection, &p.m[0][0], sizeof(float) * 16);
}

// Sets texturing and the env mode of one unit, then leaves unit 0 active.
void ZqFFEffect_GL::SetUnit(int unit, bool textured, int mode)
{
    zqgl.ActiveTexture(GL_TEXTURE0 + GLenum(unit));
    zqglSetEnabled(GL_TEXTURE_2D, textured);
    zqgl.TexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, mode);
    zqgl.ActiveTexture(GL_TEXTURE0);
}

// A null texture binds 0 and a null matrix loads identity into the unit's texture matrix. The
// texture matrix is per unit, so the unit is selected before loading it.
void ZqFFEffect_GL::BindUnit(int unit, ZqTexture* texture, const float* matrix)
{
    zqgl.ActiveTexture(GL_TEXTURE0 + GLenum(unit));
    zqgl.BindTexture(GL_TEXTURE_2D, texture ? texture->GetGLTexture() : 0);
    zqgl.MatrixMode(GL_TEXTURE);
    zqgl.LoadMatrixf(matrix ? matrix : kIdentity);
    zqgl.MatrixMode(GL_MODELVIEW);
    zqgl.ActiveTexture(GL_TEXTURE0);
}

void ZqFFEffect_GL::InternalSetTexEnv(int) {}

void ZqFFEffect_GL::InternalClearTexEnv() {}

void ZqFFEffect_GL::InternalApplyInterface(const ZqEffectMatricesInterface* set, const ZqEffectParameterInterface*)
{
    float view[16], projection[16];
    CameraMatrices(set->mpCamera, view, projection);
    // The projection is reloaded only when the camera changes. A null camera always reloads,
    // because a null cache would otherwise seem to match it.
    if (set->mpCamera != sgCurrentProjectionCamera || !set->mpCamera) {
        LoadMatrix(GL_PROJECTION, projection);
        sgCurrentProjectionCamera = set->mpCamera;
    }
    Matrix4 position, v;
    set->GetPositionMatrix(position);
    std::memcpy(&v.m[0][0], view, sizeof(view));
    // Position, then world, then view, in Matrix4's multiplication order. The result is kept in
    // mModelView so the mesh light code can restore it after loading the view alone.
    const Matrix4 modelView = position * set->mWorldMatrix * v;
    std::memcpy(mModelView, &modelView.m[0][0], sizeof(mModelView));
    LoadMatrix(GL_MODELVIEW, mModelView);
}

// Streams 0 and 10 feed positions, 1 feeds texcoords of unit 0, 9 feeds texcoords of unit 1, 2
// feeds normals and 5 feeds colours. Any other stream is ignored. The offset is relative to the
// buffer currently bound to GL_ARRAY_BUFFER.
void ZqFFEffect_GL::_SetStream(int stream, int count, unsigned type, int stride, uintptr_t offset)
{
    const void* at = reinterpret_cast<const void*>(offset);
    switch (stream) {
    case 0:
    case 10:
        zqgl.VertexPointer(count, type, stride, at);
        zqgl.EnableClientState(GL_VERTEX_ARRAY);
        break;
    case 1:
    case 9:
        // The client-active unit picks which unit's texcoord array is set. It goes back to unit 0
        // afterwards.
        zqgl.ClientActiveTexture(stream == 1 ? GL_TEXTURE0 : GL_TEXTURE1);
        zqgl.TexCoordPointer(count, type, stride, at);
        zqgl.EnableClientState(GL_TEXTURE_COORD_ARRAY);
        zqgl.ClientActiveTexture(GL_TEXTURE0);
        break;
    case 2:
        // glNormalPointer always reads three values per vertex, so only 3- or 4-component streams
        // are used. Other counts fall back to the fixed normal (0, 0, 1).
        if (count == 3 || count == 4) {
            zqgl.NormalPointer(type, stride, at);
            zqgl.EnableClientState(GL_NORMAL_ARRAY);
        } else {
            zqgl.DisableClientState(GL_NORMAL_ARRAY);
            zqgl.Normal3f(0.0f, 0.0f, 1.0f);
        }
        break;
    case 5:
        // Colours are used only as four unsigned bytes; anything else gives plain white.
        if (count == 4 && type == GL_UNSIGNED_BYTE) {
            zqgl.ColorPointer(4, type, stride, at);
            zqgl.EnableClientState(GL_COLOR_ARRAY);
        } else {
            zqgl.DisableClientState(GL_COLOR_ARRAY);
            zqgl.Color4f(1.0f, 1.0f, 1.0f, 1.0f);
        }
        break;
    default:
        break;
    }
}

// Only normals and colours take a constant value. A normal needs at least three values. A single
// colour value becomes alpha over white, and four or more values set the full colour.
void ZqFFEffect_GL::_SetConstantStream(int stream, int count, const float* v)
{
    if (stream == 2) {
        zqgl.DisableClientState(GL_NORMAL_ARRAY);
        if (count >= 3)
            zqgl.Normal3f(v[0], v[1], v[2]);
    } else if (stream == 5) {
        zqgl.DisableClientState(GL_COLOR_ARRAY);
        if (count == 1)
            zqgl.Color4f(1.0f, 1.0f, 1.0f, v[0]);
        else if (count >= 4)
            zqgl.Color4f(v[0], v[1], v[2], v[3]);
    }
}

// Uses the same stream-to-array mapping as _SetStream, so each array it enabled is switched off.
void ZqFFEffect_GL::_ClearStream(int stream)
{
    switch (stream) {
    case 0:
    case 10:
        zqgl.DisableClientState(GL_VERTEX_ARRAY);
        break;
    case 1:
    case 9:
        zqgl.ClientActiveTexture(stream == 1 ? GL_TEXTURE0 : GL_TEXTURE1);
        zqgl.DisableClientState(GL_TEXTURE_COORD_ARRAY);
        zqgl.ClientActiveTexture(GL_TEXTURE0);
        break;
    case 2:
        zqgl.DisableClientState(GL_NORMAL_ARRAY);
        break;
    case 5:
        zqgl.DisableClientState(GL_COLOR_ARRAY);
        break;
    default:
        break;
    }
}

// --- text -----------------------------------------------------------------------------------------

void ZqFFEffectText_GL::InternalGetNeededParameters(ZqEffectParameters& needed)
{
    needed.SetParameter(eEffectParameter_sDiffuseMap);
    needed.SetParameter(eEffectParameter_sWorldViewProjectionMatrix);
    needed.SetParameter(eEffectParameter_sMaterialDiffuseColor);
}

void ZqFFEffectText_GL::InternalInitialize()
{
    // A single pass with positions and texcoords for unit 0.
    mPasses.assign(1, Pass());
    mPasses[0].AddStream(0);
    mPasses[0].AddStream(1);
}

// Unit 0 multiplies the texture by the current colour, which is the material diffuse colour set
// below.
void ZqFFEffectText_GL::InternalSetTexEnv(int) { SetUnit(0, true, GL_MODULATE); }

void ZqFFEffectText_GL::InternalClearTexEnv()
{
    SetUnit(0, false, GL_MODULATE);
    // Texturing is switched off and the texture and matrix of unit 0 are reset.
    BindUnit(0, nullptr, nullptr);
}

void ZqFFEffectText_GL::InternalApplyInterface(const ZqEffectTexturesInterface* set, const ZqEffectParameterInterface*)
{
    BindUnit(0, set->mpDiffuseTexture, nullptr);
}

void ZqFFEffectText_GL::InternalApplyInterface(const ZqEffectMaterialInterface* set, const ZqEffectParameterInterface*)
{
    const Color& c = set->mDiffuseColor;
    // The diffuse colour becomes the current colour, which unit 0 then modulates with the glyph
    // texture.
    zqgl.Color4f(c.r, c.g, c.b, c.a);
}

// --- mesh -----------------------------------------------------------------------------------------

int ZqFFEffectMesh_GL::PointLightCount() const
{
    // The first variance bit found wins, and 0 lights is checked first. With none of the bits set
    // there are 3 lights; with both kVariance1Light and kVariance2Lights set, the result is 1.
    if (mVariance & kVariance0Lights)
        return 0;
    if (mVariance & kVariance1Light)
        return 1;
    if (mVariance & kVariance2Lights)
        return 2;
    return 3;
}

void ZqFFEffectMesh_GL::InternalGetNeededParameters(ZqEffectParameters& needed)
{
    needed.SetParameter(eEffectParameter_sDiffuseMap);
    needed.SetParameter(eEffectParameter_sWorldViewProjectionMatrix);
    needed.SetParameter(eEffectParameter_sTextureMatrix0);
    needed.SetParameter(eEffectParameter_sTextureMatrix1);
    needed.SetParameter(eEffectParameter_sAmbientLightColor);
    // Light and specular parameters are needed only for lit variants. Ambient colour is needed in
    // both cases.
    if (!(mVariance & kVariance0Lights)) {
        needed.SetParameters(ZqEffectParameters::smLightDirParams);
        const int lights = PointLightCount();
        if (lights >= 1)
            needed.SetParameters(ZqEffectParameters::smLight0Params);
        if (lights >= 2)
            needed.SetParameters(ZqEffectParameters::smLight1Params);
        if (lights >= 3)
            needed.SetParameters(ZqEffectParameters::smLight2Params);
        if (mFeatures & kFeatureSpecular)
            needed.SetParameters(ZqEffectParameters::smMaterialParams);
    }
    if (mFeatures & kFeatureLightMap)
        needed.SetParameter(eEffectParameter_sLightMap);
}

void ZqFFEffectMesh_GL::InternalInitialize()
{
    // Position, texcoord 0 and colour are always used. Normals are added only when lit, and stream
    // 9, the texcoords of unit 1, only with a lightmap.
    mPasses.assign(1, Pass());
    Pass& pass = mPasses[0];
    pass.AddStream(0);
    pass.AddStream(1);
    pass.AddStream(5);
    if (!(mVariance & kVariance0Lights))
        pass.AddStream(2);
    if (mFeatures & kFeatureLightMap)
        pass.AddStream(9);
}

void ZqFFEffectMesh_GL::InternalSetTexEnv(int)
{
    if (!(mVariance & kVariance0Lights)) {
        zqgl.Enable(GL_LIGHTING);
        const int lights = PointLightCount();
        // Enables GL lights 0..lights-1 for the point lights. The directional light uses the next
        // slot and is switched on or off when the lights are applied.
        for (int i = 0; i < 3; ++i)
            zqglSetEnabled(GL_LIGHT0 + GLenum(i), i < lights);
        // The vertex colour drives both the ambient and the diffuse material.
        zqgl.ColorMaterial(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE);
        zqgl.Enable(GL_COLOR_MATERIAL);
    }
    // Unit 0: texture x primary colour, alpha alike.
    zqgl.ActiveTexture(GL_TEXTURE0);
    zqgl.Enable(GL_TEXTURE_2D);
    zqgl.TexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_COMBINE);
    zqgl.TexEnvi(GL_TEXTURE_ENV, GL_COMBINE_RGB, GL_MODULATE);
    zqgl.TexEnvi(GL_TEXTURE_ENV, GL_SOURCE0_RGB, GL_TEXTURE);
    zqgl.TexEnvi(GL_TEXTURE_ENV, GL_SOURCE1_RGB, GL_PRIMARY_COLOR);
    zqgl.TexEnvi(GL_TEXTURE_ENV, GL_COMBINE_ALPHA, GL_MODULATE);
    zqgl.TexEnvi(GL_TEXTURE_ENV, GL_SOURCE0_ALPHA, GL_TEXTURE);
    zqgl.TexEnvi(GL_TEXTURE_ENV, GL_SOURCE1_ALPHA, GL_PRIMARY_COLOR);
    if (mFeatures & kFeatureLightMap) {
        // Unit 1: the result so far times the lightmap, alpha kept.
        zqgl.ActiveTexture(GL_TEXTURE1);
        zqgl.Enable(GL_TEXTURE_2D);
        zqgl.TexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_COMBINE);
        zqgl.TexEnvi(GL_TEXTURE_ENV, GL_COMBINE_RGB, GL_MODULATE);
        zqgl.TexEnvi(GL_TEXTURE_ENV, GL_SOURCE0_RGB, GL_PREVIOUS);
        zqgl.TexEnvi(GL_TEXTURE_ENV, GL_SOURCE1_RGB, GL_TEXTURE);
        zqgl.TexEnvi(GL_TEXTURE_ENV, GL_COMBINE_ALPHA, GL_REPLACE);
        zqgl.TexEnvi(GL_TEXTURE_ENV, GL_SOURCE0_ALPHA, GL_PREVIOUS);
        zqgl.ActiveTexture(GL_TEXTURE0);
    }
}

void ZqFFEffectMesh_GL::InternalClearTexEnv()
{
    // Unit 1 is cleared before unit 0, so unit 0 is left active.
    for (int unit = 1; unit >= 0; --unit) {
        zqgl.ActiveTexture(GL_TEXTURE0 + GLenum(unit));
        zqgl.Disable(GL_TEXTURE_2D);
        zqgl.TexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    }
    zqgl.Disable(GL_LIGHTING);
    // Lights 0..3 cover up to three point lights plus the directional slot after them.
    for (GLenum i = 0; i < 4; ++i)
        zqgl.Disable(GL_LIGHT0 + i);
    zqgl.Disable(GL_COLOR_MATERIAL);
}

void ZqFFEffectMesh_GL::InternalApplyInterface(const ZqEffectLightsInterface* set,
                                               const ZqEffectParameterInterface* previous)
{
    const Color& ambient = set->mData.mAmbientColor;
    const float a[4] = {ambient.r, ambient.g, ambient.b, ambient.a};
    // Unlit variants set no lights. The ambient colour is stored as the texture environment colour
    // of the active unit.
    if (mVariance & kVariance0Lights) {
        zqgl.TexEnvfv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_COLOR, a);
        return;
    }
    zqgl.LightModelfv(GL_LIGHT_MODEL_AMBIENT, a);
    // Lights sit in world space: they are placed under the camera's view alone.
    float view[16], projection[16];
    // GL transforms a light position by the model-view current at the Lightfv call. Loading the
    // view alone turns world positions into eye space. The view comes from the camera of the last
    // matrices interface.
    CameraMatrices(sgCurrentProjectionCamera, view, projection);
    zqgl.MatrixMode(GL_MODELVIEW);
    zqgl.LoadMatrixf(view);
    const auto* before = static_cast<const ZqEffectLightsInterface*>(previous);
    const int lights = PointLightCount();
    const float black[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    for (int i = 0; i < lights; ++i) {
        ZqEffectLight* light = set->mpPointLights[i];
        // The previous lights set is compared slot by slot. An unchanged light keeps the GL state
        // already set for it.
        if (before && before->mpPointLights[i] == light)
            continue;
        const GLenum gl = GL_LIGHT0 + GLenum(i);
        // An enabled slot with no light gets black diffuse and specular, so it adds no diffuse or
        // specular light.
        if (!light) {
            zqgl.Lightfv(gl, GL_DIFFUSE, black);
            zqgl.Lightfv(gl, GL_SPECULAR, black);
            continue;
        }
        const Vector3 p = light->GetWorldPosition();
        const float position[4] = {p.x, p.y, p.z, 1.0f};
        float colour[4];
        ColorTimes(light->GetColor(), light->GetIntensity() * light->GetDimmer(), colour);
        zqgl.Lightfv(gl, GL_POSITION, position);
        zqgl.Lightfv(gl, GL_DIFFUSE, colour);
        zqgl.Lightfv(gl, GL_SPECULAR, colour);
        // The quadratic term is 1/(min*max), floored to avoid dividing by zero. For example, min 2
        // and max 10 give 0.05, so the attenuation 1/(1 + 0.05 d²) halves at a distance of about
        // 4.47.
        const float nearFar = std::max(light->GetMinDistance() * light->GetMaxDistance(), 1e-6f);
        zqgl.Lightf(gl, GL_CONSTANT_ATTENUATION, 1.0f);
        zqgl.Lightf(gl, GL_LINEAR_ATTENUATION, 0.0f);
        zqgl.Lightf(gl, GL_QUADRATIC_ATTENUATION, 1.0f / nearFar);
    }
    // The directional light takes the slot after the point lights; two point lights put it in
    // GL_LIGHT2.
    const GLenum directional = GL_LIGHT0 + GLenum(lights);
    if (ZqEffectLight* light = set->mpDirectionalLight) {
        // Towards the light, the way its rays come from.
        const Vector3 d = light->GetWorldDirection();
        // w = 0 makes GL treat the light as directional at infinity.
        const float direction[4] = {-d.x, -d.y, -d.z, 0.0f};
        float colour[4];
        ColorTimes(light->GetColor(), light->GetIntensity() * light->GetDimmer(), colour);
        zqgl.Enable(directional);
        zqgl.Lightfv(directional, GL_POSITION, direction);
        zqgl.Lightfv(directional, GL_DIFFUSE, colour);
        zqgl.Lightfv(directional, GL_SPECULAR, colour);
        zqgl.Lightf(directional, GL_CONSTANT_ATTENUATION, 1.0f);
        zqgl.Lightf(directional, GL_LINEAR_ATTENUATION, 0.0f);
        zqgl.Lightf(directional, GL_QUADRATIC_ATTENUATION, 0.0f);
    } else {
        zqgl.Disable(directional);
    }
    // Restores the mesh model-view that loading the view matrix replaced.
    zqgl.LoadMatrixf(mModelView);
}

void ZqFFEffectMesh_GL::InternalApplyInterface(const ZqEffectMaterialInterface* set, const ZqEffectParameterInterface*)
{
    if (!(mFeatures & kFeatureSpecular))
        return;
    float specular[4];
    ColorTimes(set->mSpecularColor, set->mSpecularIntensity, specular);
    zqgl.Materialfv(GL_FRONT_AND_BACK, GL_SPECULAR, specular);
    // Shininess is clamped to GL's range of 0..128.
    zqgl.Materialf(GL_FRONT_AND_BACK, GL_SHININESS, std::clamp(set->mSpecularExponent, 0.0f, 128.0f));
}

void ZqFFEffectMesh_GL::InternalApplyInterface(const ZqEffectTexturesInterface* set, const ZqEffectParameterInterface*)
{
    Matrix4 m;
    m.Identity();
    set->GetTextureMatrix(m, 1.0f);
    BindUnit(0, set->mpDiffuseTexture, &m.m[0][0]);
    // The lightmap goes to unit 1 with its own matrix, reusing m.
    if (mFeatures & kFeatureLightMap) {
        set->GetLightmapMatrix(m, 1.0f);
        BindUnit(1, set->mpLightMap, &m.m[0][0]);
    }
}

// --- pre-Z ----------------------------------------------------------------------------------------

void ZqFFEffectPreZ_GL::InternalGetNeededParameters(ZqEffectParameters& needed)
{
    needed.SetParameter(eEffectParameter_sWorldViewProjectionMatrix);
}

void ZqFFEffectPreZ_GL::InternalInitialize()
{
    // Positions only. The colour-write-enable state is set to 0 for this single pass.
    mPasses.assign(1, Pass());
    mPasses[0].AddStream(0);
    mPasses[0].SetRenderState(eRSColorWriteEnableType(), 0);
}

// --- cartoon --------------------------------------------------------------------------------------

const float ZqFFEffectCartoon_GL::kToonLookupMatrix[16] = {
    1.0f / 255.0f, 0, 0, 0, 0, 1.0f / 255.0f, 0, 0, 0, 0, 0, 0, 0.5f, 0.5f, 0, 1,
};

void ZqFFEffectCartoon_GL::InternalGetNeededParameters(ZqEffectParameters& needed)
{
    needed.SetParameter(eEffectParameter_sDiffuseMap);
    needed.SetParameter(eEffectParameter_sCartoonLightingMap);
    needed.SetParameter(eEffectParameter_sWorldViewProjectionMatrix);
    needed.SetParameter(eEffectParameter_sMaterialSilhouetteColor);
}

void ZqFFEffectCartoon_GL::InternalInitialize()
{
    // Pass 0 uses positions only, with the invert-cull-mode state set to 1, and draws in the
    // silhouette colour. Pass 1 uses positions from stream 10 and texcoords remapped from streams
    // 11 and 1.
    mPasses.assign(2, Pass());
    mPasses[0].AddStream(0);
    mPasses[0].SetRenderState(eRSInvertCullModeType(), 1);
    mPasses[1].AddStream(10);
    mPasses[1].AddStream(11);
    mPasses[1].AddStream(1);
}

void ZqFFEffectCartoon_GL::InternalSetTexEnv(int pass)
{
    if (pass == 0) {
        SetUnit(0, false, GL_REPLACE);
        return;
    }
    // Unit 1 modulates with the diffuse map and unit 0 replaces with the toon lighting texture.
    // SetUnit leaves unit 0 active, so the lookup matrix loads into unit 0's texture matrix. The
    // colour is reset to white after the silhouette colour of pass 0.
    SetUnit(1, true, GL_MODULATE);
    SetUnit(0, true, GL_REPLACE);
    zqgl.MatrixMode(GL_TEXTURE);
    zqgl.LoadMatrixf(kToonLookupMatrix);
    zqgl.MatrixMode(GL_MODELVIEW);
    zqgl.Color4f(1.0f, 1.0f, 1.0f, 1.0f);
}

void ZqFFEffectCartoon_GL::InternalClearTexEnv()
{
    // Both units are cleared, ending with unit 0 active.
    BindUnit(1, nullptr, nullptr);
    SetUnit(1, false, GL_MODULATE);
    BindUnit(0, nullptr, nullptr);
    SetUnit(0, false, GL_MODULATE);
}

void ZqFFEffectCartoon_GL::InternalApplyInterface(const ZqEffectMaterialInterface* set,
                                                  const ZqEffectParameterInterface*)
{
    // The silhouette colour applies only to pass 0.
    if (mActivePass != 0)
        return;
    const Color& c = set->mSilhouetteColor;
    zqgl.Color4f(c.r, c.g, c.b, c.a);
}

void ZqFFEffectCartoon_GL::InternalApplyInterface(const ZqEffectTexturesInterface* set,
                                                  const ZqEffectParameterInterface*)
{
    // Textures apply only to pass 1. The toon texture is bound to unit 0 without touching its
    // matrix, so the lookup matrix from InternalSetTexEnv is kept.
    if (mActivePass != 1)
        return;
    Matrix4 m;
    m.Identity();
    set->GetTextureMatrix(m, 1.0f);
    BindUnit(1, set->mpDiffuseTexture, &m.m[0][0]);
    zqgl.ActiveTexture(GL_TEXTURE0);
    zqgl.BindTexture(GL_TEXTURE_2D, set->mpToonLightingTexture ? set->mpToonLightingTexture->GetGLTexture() : 0);
}

void ZqFFEffectCartoon_GL::_SetStream(int stream, int count, unsigned type, int stride, uintptr_t offset)
{
    switch (stream) {
    case 1:
        // Stream 1 feeds unit 1's texcoords. Stream 11 feeds unit 0's texcoords using only its
        // first two components.
        ZqFFEffect_GL::_SetStream(9, count, type, stride, offset);
        break;
    case 11:
        ZqFFEffect_GL::_SetStream(1, 2, type, stride, offset);
        break;
    default:
        ZqFFEffect_GL::_SetStream(stream, count, type, stride, offset);
        break;
    }
}

void ZqFFEffectCartoon_GL::_ClearStream(int stream)
{
    // Maps the streams the same way as _SetStream, so the right arrays are disabled.
    ZqFFEffect_GL::_ClearStream(stream == 1 ? 9 : stream == 11 ? 1 : stream);
}

// --- cartoon with environment lighting ------------------------------------------------------------

ZqFFEffectCartoonEnv_GL::ZqFFEffectCartoonEnv_GL(ZqEffectType type, uint32_t features, uint32_t variance)
    : ZqFFEffectCartoon_GL(type, features, variance)
{
}

void ZqFFEffectCartoonEnv_GL::InternalInitialize()
{
    // Like the cartoon passes, except that pass 1 takes normals from stream 2 in place of stream
    // 11.
    mPasses.assign(2, Pass());
    mPasses[0].AddStream(0);
    mPasses[0].SetRenderState(eRSInvertCullModeType(), 1);
    mPasses[1].AddStream(10);
    mPasses[1].AddStream(2);
    mPasses[1].AddStream(1);
}

void ZqFFEffectCartoonEnv_GL::InternalSetTexEnv(int pass)
{
    if (pass == 0) {
        SetUnit(0, false, GL_REPLACE);
        return;
    }
    SetUnit(1, true, GL_MODULATE);
    SetUnit(0, true, GL_REPLACE);
    zqgl.Color4f(1.0f, 1.0f, 1.0f, 1.0f);
}

void ZqFFEffectCartoonEnv_GL::InternalApplyInterface(const ZqEffectMatricesInterface* set,
                                                     const ZqEffectParameterInterface* previous)
{
    // The base class first loads the projection and model-view. Pass 1 then loads a texture matrix
    // for unit 0 built from the remapped normals.
    ZqFFEffect_GL::InternalApplyInterface(set, previous);
    if (mActivePass != 1)
        return;
    float view[16], projection[16];
    CameraMatrices(set->mpCamera, view, projection);
    Matrix4 v, scale, bias;
    std::memcpy(&v.m[0][0], view, sizeof(view));
    Matrix4 worldView = set->mWorldMatrix * v;
    // Zeroing the translation means normals are only rotated by world and view.
    worldView.m[3][0] = worldView.m[3][1] = worldView.m[3][2] = 0.0f;
    MatrixScaling(&scale, 1.0f / 127.0f);
    bias.Identity();
    bias.m[0][0] = 0.5f;
    bias.m[1][1] = -0.5f;
    bias.m[2][2] = 0.0f;
    bias.m[3][0] = bias.m[3][1] = 0.5f;
    // Applied in the order scale, world-view, bias. The bias maps x to 0.5x + 0.5 and y to -0.5y +
    // 0.5, and drops z. For example, a normal (127, 0, 0) with an identity rotation scales to (1,
    // 0, 0) and gives the texcoord (1, 0.5).
    const Matrix4 m = scale * worldView * bias;
    zqgl.ActiveTexture(GL_TEXTURE0);
    LoadMatrix(GL_TEXTURE, &m.m[0][0]);
}

void ZqFFEffectCartoonEnv_GL::_SetStream(int stream, int count, unsigned type, int stride, uintptr_t offset)
{
    switch (stream) {
    case 1:
        ZqFFEffect_GL::_SetStream(9, count, type, stride, offset);
        break;
    case 2:
        // Stream 2 goes to unit 0 as three-component texcoords.
        ZqFFEffect_GL::_SetStream(1, 3, type, stride, offset);
        break;
    default:
        ZqFFEffect_GL::_SetStream(stream, count, type, stride, offset);
        break;
    }
}

void ZqFFEffectCartoonEnv_GL::_ClearStream(int stream)
{
    // Maps the streams the same way as _SetStream.
    ZqFFEffect_GL::_ClearStream(stream == 1 ? 9 : stream == 2 ? 1 : stream);
}

// --- cartoon without outline ----------------------------------------------------------------------

void ZqFFEffectCartoonNoOutline_GL::InternalGetNeededParameters(ZqEffectParameters& needed)
{
    needed.SetParameter(eEffectParameter_sDiffuseMap);
    needed.SetParameter(eEffectParameter_sWorldViewProjectionMatrix);
    needed.SetParameter(eEffectParameter_sMaterialDiffuseColor);
}

void ZqFFEffectCartoonNoOutline_GL::InternalInitialize()
{
    mPasses.assign(1, Pass());
    mPasses[0].AddStream(0);
    mPasses[0].AddStream(1);
}

void ZqFFEffectCartoonNoOutline_GL::InternalSetTexEnv(int)
{
    // Unit 0 texturing is off and the current colour is fixed at (1, 0, 1, 1).
    SetUnit(0, false, GL_MODULATE);
    zqgl.Color4f(1.0f, 0.0f, 1.0f, 1.0f);
}

void ZqFFEffectCartoonNoOutline_GL::InternalClearTexEnv()
{
    BindUnit(0, nullptr, nullptr);
    SetUnit(0, false, GL_MODULATE);
}

void ZqFFEffectCartoonNoOutline_GL::InternalApplyInterface(const ZqEffectTexturesInterface* set,
                                                           const ZqEffectParameterInterface*)
{
    Matrix4 m;
    m.Identity();
    set->GetTextureMatrix(m, 1.0f);
    BindUnit(0, set->mpDiffuseTexture, &m.m[0][0]);
}

// --- smooth cartoon -------------------------------------------------------------------------------

void ZqFFEffectCartoonSmooth_GL::InternalGetNeededParameters(ZqEffectParameters& needed)
{
    needed.SetParameter(eEffectParameter_sDiffuseMap);
    needed.SetParameter(eEffectParameter_sWorldViewProjectionMatrix);
    needed.SetParameter(eEffectParameter_sAmbientLightColor);
}

void ZqFFEffectCartoonSmooth_GL::InternalInitialize()
{
    // A single pass with streams 0, 11 and 1.
    mPasses.assign(1, Pass());
    mPasses[0].AddStream(0);
    mPasses[0].AddStream(11);
    mPasses[0].AddStream(1);
}

void ZqFFEffectCartoonSmooth_GL::InternalSetTexEnv(int)
{
    // Unit 1 modulates with the diffuse map and unit 0 adds the current colour to the smooth light
    // texture. The lookup matrix goes into unit 0's texture matrix.
    SetUnit(1, true, GL_MODULATE);
    SetUnit(0, true, GL_ADD);
    zqgl.MatrixMode(GL_TEXTURE);
    zqgl.LoadMatrixf(kToonLookupMatrix);
    zqgl.MatrixMode(GL_MODELVIEW);
}

void ZqFFEffectCartoonSmooth_GL::InternalApplyInterface(const ZqEffectLightsInterface* set,
                                                        const ZqEffectParameterInterface*)
{
    const Color& c = set->mData.mAmbientColor;
    // The ambient colour becomes the current colour that unit 0 adds.
    zqgl.Color4f(c.r, c.g, c.b, c.a);
}

void ZqFFEffectCartoonSmooth_GL::InternalApplyInterface(const ZqEffectTexturesInterface* set,
                                                        const ZqEffectParameterInterface*)
{
    Matrix4 m;
    m.Identity();
    set->GetTextureMatrix(m, 1.0f);
    BindUnit(1, set->mpDiffuseTexture, &m.m[0][0]);
    zqgl.ActiveTexture(GL_TEXTURE0);
    // The device's smooth light texture, or 0 when there is none.
    zqgl.BindTexture(GL_TEXTURE_2D,
                     RenderDevice::mpSmoothLightTexture ? RenderDevice::mpSmoothLightTexture->GetGLTexture() : 0);
}

// --- drawing --------------------------------------------------------------------------------------

void ZqFFEffect_GL::InternalDrawPrimitives(const ZqRenderInst& instance, ZqRenderPasses::RenderPass)
{
    // Nothing is drawn outside a pass, that is before InternalBeginPass or after InternalEndPass.
    if (!mpActivePass)
        return;
    SetPrarametersForRenderingFixed(instance);
    ZqEffectDraw_GL::ApplyRenderState(instance, mpActivePass->mStateBlock, mpActivePass->mStateMask);
    ZqEffectDraw_GL::ForEachStream(instance, mpActivePass->mVertexDecl, [this](int stream, ZqVertexBuffer& buffer) {
        // A buffer already on this stream is not rebound. Returning true still takes the stream,
        // so older buffers are not offered it.
        if (sgCurrentBuffers[stream] == &buffer)
            return true;
        const ZqVertexBuffer::Component& c = buffer.GetComponent(stream);
        // A buffer without a GL buffer, or one marked constant, gives its value as a fixed
        // attribute.
        if (!buffer.GetGLBuffer() || buffer.IsConstant()) {
            float value[4];
            ZqEffectDraw_GL::ConstantValue(buffer, stream, value);
            _SetConstantStream(stream, int(c.mCount), value);
        } else {
            // The buffer is bound first because _SetStream's offset is relative to
            // GL_ARRAY_BUFFER.
            zqgl.BindBuffer(GL_ARRAY_BUFFER, buffer.GetGLBuffer());
            _SetStream(stream, int(c.mCount), VTypeToGLenum(c.mType), buffer.mVertSize, uintptr_t(c.mOffset));
        }
        sgCurrentBuffers[stream] = &buffer;
        return true;
    });
    // The draw uses the streams bound above and the index buffer that DrawRecords sets.
    ZqEffectDraw_GL::DrawRecords(instance);
}
