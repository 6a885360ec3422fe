#pragma once
// Effects drawn with the fixed-function OpenGL pipeline (client vertex arrays, matrix stacks,
// texture environments, fixed lights) instead of programs: the mesh, text, pre-Z and pre-Z
// alpha-test effects, and four cartoon effects (an outline pass drawing back faces in the
// silhouette colour, a toon look-up texture combined with the diffuse texture).
//
// Only ZqEffectManagerFFImpl_GL makes them, and nothing in the engine installs that manager: they
// are kept whole for code that selects them itself. Each draws technique 6 ("DefaultTechnique_1_0")
// only and answers the same passes for any technique.
//
// The parameter sets reach these effects through their fixed entry points (ApplyFixed, then the
// InternalApplyInterface overload of the set's kind). The matrices set loads the camera's
// projection (only when the camera changed since the last load) and the model-view matrix
// position x world x view; engine matrices are row-vector matrices, which OpenGL's column-major
// loads read as they are.
//
// Main thread only; the game window's context must be current.

#include "effects/ZqEffect.h"
#include "render/device/ZqRenderStateBlock.h"

#include <cstdint>
#include <vector>

class Camera;
class ZqVertexBuffer;

class ZqFFEffect_GL : public ZqEffect {
public:
    // Typed tags of the render states a pass sets.
    struct eRSColorWriteEnableType {
        static constexpr unsigned kState = ZqRenderStateBlock::eRSColorWriteEnable;
    };
    struct eRSInvertCullModeType {
        static constexpr unsigned kState = ZqRenderStateBlock::eRSInvertCullMode;
    };

    struct Pass {
        Pass();
        template <class Tag>
        void SetRenderState(Tag, unsigned value)
        {
            mStateBlock.InternalSetRenderState(Tag::kState, value);
            mStateMask.SetStateMask(Tag::kState);
        }
        void AddStream(int stream) { mVertexDecl |= 1u << stream; }

        uint32_t mVertexDecl = 0;
        ZqRenderStateBlock mStateBlock;  // kDefault
        ZqRenderStateBlock mStateMask;   // empty
    };

    // Feature and variance bits the effects read.
    static constexpr uint32_t kFeatureLightMap = 0x8;
    static constexpr uint32_t kFeatureSpecular = 0x40;
    static constexpr uint32_t kVariance2Lights = 0x2;
    static constexpr uint32_t kVariance1Light = 0x4;
    static constexpr uint32_t kVariance0Lights = 0x8;

    ZqFFEffect_GL(ZqEffectType type, uint32_t features, uint32_t variance);
    ~ZqFFEffect_GL() override;

    int InternalGetNumPasses(ZqEffectTechnique technique) override;
    void InternalBegin(ZqEffectTechnique technique) override;
    void InternalEnd() override;
    void InternalBeginPass(unsigned pass) override;
    void InternalEndPass() override;
    bool InternalValidateTechnique(ZqEffectTechnique technique) override;
    void InternalDrawPrimitives(const ZqRenderInst& instance, ZqRenderPasses::RenderPass pass) override;
    void InternalApplyInterface(const ZqEffectMatricesInterface* set,
                                const ZqEffectParameterInterface* previous) override;
    void InternalApplyInterface(const ZqEffectSkinningInterface*, const ZqEffectParameterInterface*) override {}
    using ZqEffect::InternalApplyInterface;

    virtual void InternalSetTexEnv(int pass);
    virtual void InternalClearTexEnv();
    // A stream's array: component count, OpenGL component type, stride and byte offset.
    virtual void _SetStream(int stream, int count, unsigned type, int stride, uintptr_t offset);
    // A stream's one value for every vertex (count floats).
    virtual void _SetConstantStream(int stream, int count, const float* values);
    virtual void _ClearStream(int stream);

    uint32_t mFeatures;
    uint32_t mVariance;
    std::vector<Pass> mPasses;
    Pass* mpActivePass = nullptr;
    int mActivePass = -1;
    // The model-view matrix loaded last (lights are placed under the view and it comes back).
    float mModelView[16];

    static ZqVertexBuffer* sgCurrentBuffers[12];
    static Camera* sgCurrentProjectionCamera;

protected:
    // Loads a row-vector matrix into a matrix stack.
    static void LoadMatrix(unsigned mode, const float* rows);
    // The view and projection of the camera.
    static void CameraMatrices(Camera* camera, float view[16], float projection[16]);
    // Texturing of a unit on or off, with its environment mode.
    static void SetUnit(int unit, bool textured, int mode);
    // A texture bound on a unit (0 unbinds) with its texture matrix (null: identity).
    static void BindUnit(int unit, ZqTexture* texture, const float* matrix);
};

// "Text": the diffuse texture modulated by the material's diffuse colour.
class ZqFFEffectText_GL : public ZqFFEffect_GL {
public:
    using ZqFFEffect_GL::ZqFFEffect_GL;
    void InternalGetNeededParameters(ZqEffectParameters& needed) override;
    void InternalInitialize() override;
    void InternalSetTexEnv(int pass) override;
    void InternalClearTexEnv() override;
    void InternalApplyInterface(const ZqEffectTexturesInterface* set,
                                const ZqEffectParameterInterface* previous) override;
    void InternalApplyInterface(const ZqEffectMaterialInterface* set,
                                const ZqEffectParameterInterface* previous) override;
    using ZqFFEffect_GL::InternalApplyInterface;
};

// "NormalMap3Lights": lit by up to three point lights and a directional light (by the variance),
// the diffuse texture on unit 0 and with a lightmap the lightmap on unit 1. The point lights'
// attenuation is derived from their near and far distances: 1 / (1 + d^2 / (near x far)), full
// strength at the light and a half at the geometric mean of the two distances.
class ZqFFEffectMesh_GL : public ZqFFEffect_GL {
public:
    using ZqFFEffect_GL::ZqFFEffect_GL;
    void InternalGetNeededParameters(ZqEffectParameters& needed) override;
    void InternalInitialize() override;
    void InternalSetTexEnv(int pass) override;
    void InternalClearTexEnv() override;
    void InternalApplyInterface(const ZqEffectLightsInterface* set,
                                const ZqEffectParameterInterface* previous) override;
    void InternalApplyInterface(const ZqEffectMaterialInterface* set,
                                const ZqEffectParameterInterface* previous) override;
    void InternalApplyInterface(const ZqEffectTexturesInterface* set,
                                const ZqEffectParameterInterface* previous) override;
    using ZqFFEffect_GL::InternalApplyInterface;

    // GL lights the point lights take by the variance (3, 2, 1 or 0).
    int PointLightCount() const;
};

// "ScenePreZ": depth only, colour writes off.
class ZqFFEffectPreZ_GL : public ZqFFEffect_GL {
public:
    using ZqFFEffect_GL::ZqFFEffect_GL;
    void InternalGetNeededParameters(ZqEffectParameters& needed) override;
    void InternalInitialize() override;
};

// "ScenePreZAlphaTest": as the pre-Z effect.
class ZqFFEffectPreZAlphaTest_GL : public ZqFFEffectPreZ_GL {
public:
    using ZqFFEffectPreZ_GL::ZqFFEffectPreZ_GL;
};

// "NPRendering": pass 0 draws the back faces in the silhouette colour; pass 1 the diffuse texture
// (unit 1) times the toon look-up (unit 0, indexed by stream 11 through the look-up matrix).
class ZqFFEffectCartoon_GL : public ZqFFEffect_GL {
public:
    using ZqFFEffect_GL::ZqFFEffect_GL;
    void InternalGetNeededParameters(ZqEffectParameters& needed) override;
    void InternalInitialize() override;
    void InternalSetTexEnv(int pass) override;
    void InternalClearTexEnv() override;
    void InternalApplyInterface(const ZqEffectMaterialInterface* set,
                                const ZqEffectParameterInterface* previous) override;
    void InternalApplyInterface(const ZqEffectTexturesInterface* set,
                                const ZqEffectParameterInterface* previous) override;
    using ZqFFEffect_GL::InternalApplyInterface;
    void _SetStream(int stream, int count, unsigned type, int stride, uintptr_t offset) override;
    void _ClearStream(int stream) override;

    // Rows of the texture matrix that turns stream 11's two bytes into look-up coordinates.
    static const float kToonLookupMatrix[16];
};

// "NPRenderingEnv": as the cartoon effect, the look-up indexed by view-space normals (stream 2).
class ZqFFEffectCartoonEnv_GL : public ZqFFEffectCartoon_GL {
public:
    ZqFFEffectCartoonEnv_GL(ZqEffectType type, uint32_t features, uint32_t variance);
    void InternalInitialize() override;
    void InternalSetTexEnv(int pass) override;
    void InternalApplyInterface(const ZqEffectMatricesInterface* set,
                                const ZqEffectParameterInterface* previous) override;
    using ZqFFEffectCartoon_GL::InternalApplyInterface;
    void _SetStream(int stream, int count, unsigned type, int stride, uintptr_t offset) override;
    void _ClearStream(int stream) override;
};

// "NPRenderingNoSilhouette": one pass, the diffuse texture on unit 0.
class ZqFFEffectCartoonNoOutline_GL : public ZqFFEffect_GL {
public:
    using ZqFFEffect_GL::ZqFFEffect_GL;
    void InternalGetNeededParameters(ZqEffectParameters& needed) override;
    void InternalInitialize() override;
    void InternalSetTexEnv(int pass) override;
    void InternalClearTexEnv() override;
    void InternalApplyInterface(const ZqEffectTexturesInterface* set,
                                const ZqEffectParameterInterface* previous) override;
    using ZqFFEffect_GL::InternalApplyInterface;
};

// "NPRenderingSmooth": the diffuse texture (unit 1) with the device's smooth light texture added
// (unit 0), tinted by the ambient colour.
class ZqFFEffectCartoonSmooth_GL : public ZqFFEffectCartoon_GL {
public:
    using ZqFFEffectCartoon_GL::ZqFFEffectCartoon_GL;
    void InternalGetNeededParameters(ZqEffectParameters& needed) override;
    void InternalInitialize() override;
    void InternalSetTexEnv(int pass) override;
    void InternalApplyInterface(const ZqEffectLightsInterface* set,
                                const ZqEffectParameterInterface* previous) override;
    void InternalApplyInterface(const ZqEffectMaterialInterface*, const ZqEffectParameterInterface*) override {}
    void InternalApplyInterface(const ZqEffectTexturesInterface* set,
                                const ZqEffectParameterInterface* previous) override;
    using ZqFFEffectCartoon_GL::InternalApplyInterface;
};
