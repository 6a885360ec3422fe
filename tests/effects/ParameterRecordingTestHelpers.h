/*
 * Records what parameter sets push into an effect so tests can read it back. Every constant setter
 * goes through Put, which replaces the float list stored under that parameter, and textures go to
 * a separate map. Has checks both maps, GetMatrix rebuilds a Matrix4 from a stored list, and Clear
 * empties both between checks. The technique and pass methods do nothing, report one pass and
 * accept every technique, so the effect only records.
 */
#pragma once
// An effect that records every constant and texture a parameter set gives it, for tests of what
// the sets apply: values by parameter (scalars as 1 float, vectors 4, matrices 16 in row order),
// textures by parameter.

#include "core/math/Matrix4.h"
#include "effects/ZqEffect.h"

#include <map>
#include <vector>

namespace zqtest {

class ParameterRecordingEffect : public ZqEffect {
public:
    ParameterRecordingEffect() : ZqEffect(ZqEffectType(0)) {}
    bool InternalSetFXConstScalar(EffectParameters p, float v) override { return Put(p, &v, 1); }
    bool InternalSetFXConstVector(EffectParameters p, const float* v) override { return Put(p, v, 4); }
    bool InternalSetFXConstMatrix(EffectParameters p, const float* v) override { return Put(p, v, 16); }
    bool InternalSetFXConstMatrixArray(EffectParameters p, unsigned n, const float* v) override
    {
        // n matrices take 16 floats each, so n = 3 stores 48 floats and n = 0 stores an empty list
        // that still counts for Has.
        return Put(p, v, int(16 * n));
    }
    bool InternalSetFXConstTexture(EffectParameters p, ZqTexture* t) override
    {
        // A null texture is still stored, so Has reports the parameter as given.
        mTextures[p] = t;
        return true;
    }
    int InternalGetNumPasses(ZqEffectTechnique) override { return 1; }
    void InternalBegin(ZqEffectTechnique) override {}
    void InternalEnd() override {}
    void InternalBeginPass(unsigned) override {}
    void InternalEndPass() override {}
    bool InternalValidateTechnique(ZqEffectTechnique) override { return true; }
    void InternalGetNeededParameters(ZqEffectParameters&) override {}
    void InternalDrawPrimitives(const ZqRenderInst&, ZqRenderPasses::RenderPass) override {}

    bool Put(EffectParameters p, const float* v, int n)
    {
        // Replaces any earlier value, so only the last set of a parameter is seen.
        mValues[p].assign(v, v + n);
        return true;
    }
    bool Has(EffectParameters p) const { return mValues.count(p) || mTextures.count(p); }
    // Index i fills row i / 4, column i % 4, so element 6 lands in m[1][2]; at throws if the
    // parameter was never set, and a matrix array yields only its first matrix.
    Matrix4 GetMatrix(int p) const
    {
        Matrix4 m;
        const std::vector<float>& v = mValues.at(p);
        for (int i = 0; i < 16; ++i)
            m.m[i / 4][i % 4] = v[i];
        return m;
    }
    void Clear()
    {
        mValues.clear();
        mTextures.clear();
    }

    std::map<int, std::vector<float>> mValues;
    std::map<int, ZqTexture*> mTextures;
};

}  // namespace zqtest
