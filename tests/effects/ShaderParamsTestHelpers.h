/*
 * Turns each material getter of ShaderParams into a short vector of floats so that one
 * name-to-value table can check getters of different return types. Numbers give one float, flags
 * give 0 or 1, colours give r, g, b, a, vectors give two or three components, and pointers give
 * only 1 or 0 for set or null. ShaderParamsGetters holds one named reader per getter, and
 * ExpectReadings walks that list against a caller's table, reporting both missing and surplus
 * names. The name and symbol getters stay outside this scheme and are compared by the tests
 * directly.
 */
#pragma once
// The material getters read through a const ShaderParams&, each turned into floats so that one
// table of expected values covers every kind: a number, a flag (0 or 1), a colour or vector by
// components, a pointer as 1 when set. The name and symbol getters are checked on their own.

#include "effects/sets/ShaderParams.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace zqtest {

using Reading = std::vector<float>;

// Each converter builds a Reading whose length depends on the kind, so a colour expected where a
// vector is read fails on length alone.
inline Reading Rf(float v) { return {v}; }
inline Reading Rb(bool v) { return {v ? 1.0f : 0.0f}; }
inline Reading Rc(const Color& c) { return {c.r, c.g, c.b, c.a}; }
inline Reading Rv(const Vector3& v) { return {v.x, v.y, v.z}; }
inline Reading Rv(const Vector2& v) { return {v.x, v.y}; }
// Only null or not-null survives, so two different non-null pointers read the same; tests can
// check presence but not identity.
inline Reading Rp(const void* p) { return {p ? 1.0f : 0.0f}; }

// Pairs a getter's name with a reader that calls it on a const object and converts the result.
struct ShaderParamsGetter {
    // Must match the key the caller's table uses, character for character, including odd spellings
    // such as GetLightGroupRaius.
    const char* name;
    // A plain function pointer, which the captureless lambdas below convert to.
    Reading (*read)(const ShaderParams&);
};

// The getters, in the interface's order.
inline const std::vector<ShaderParamsGetter>& ShaderParamsGetters()
{
    using P = const ShaderParams&;
    // A function-local static, built once on the first call and shared by every later call.
    static const std::vector<ShaderParamsGetter> getters = {
        {"GetBumpDepth", [](P p) { return Rf(p.GetBumpDepth()); }},
        {"GetBumpMap", [](P p) { return Rp(p.GetBumpMap()); }},
        {"GetLightMap", [](P p) { return Rp(p.GetLightMap()); }},
        {"GetDiscontinuityMap", [](P p) { return Rp(p.GetDiscontinuityMap()); }},
        {"GetEccentricity", [](P p) { return Rf(p.GetEccentricity()); }},
        {"GetSpecularColor", [](P p) { return Rc(p.GetSpecularColor()); }},
        {"GetAmbientColor", [](P p) { return Rc(p.GetAmbientColor()); }},
        {"GetSelfIlluminated", [](P p) { return Rb(p.GetSelfIlluminated()); }},
        {"GetLightMapped", [](P p) { return Rb(p.GetLightMapped()); }},
        {"GetSimpleLighting", [](P p) { return Rb(p.GetSimpleLighting()); }},
        {"GetAlphaMode", [](P p) { return Rf(float(p.GetAlphaMode())); }},
        {"GetEnvMap", [](P p) { return Rp(p.GetEnvMap()); }},
        {"GetSpecularColorMap", [](P p) { return Rp(p.GetSpecularColorMap()); }},
        {"GetAmbientMap", [](P p) { return Rp(p.GetAmbientMap()); }},
        {"GetDiffuseMap", [](P p) { return Rp(p.GetDiffuseMap()); }},
        {"GetReflectivity", [](P p) { return Rf(p.GetReflectivity()); }},
        {"GetSize", [](P p) { return Rv(p.GetSize()); }},
        {"GetOffset", [](P p) { return Rv(p.GetOffset()); }},
        {"GetColor", [](P p) { return Rc(p.GetColor()); }},
        {"GetProjectionMat", [](P p) { return Rp(p.GetProjectionMat()); }},
        {"GetViewMat", [](P p) { return Rp(p.GetViewMat()); }},
        {"GetWorldMat", [](P p) { return Rp(p.GetWorldMat()); }},
        {"GetEnvLightUseSphericalNormal", [](P p) { return Rb(p.GetEnvLightUseSphericalNormal()); }},
        {"GetEnvLightSphericalNormalPosition", [](P p) { return Rv(p.GetEnvLightSphericalNormalPosition()); }},
        {"GetLightGroupPosition", [](P p) { return Rv(p.GetLightGroupPosition()); }},
        {"GetLightGroupRaius", [](P p) { return Rf(p.GetLightGroupRaius()); }},
        {"GetDynamicShadowsIntensity", [](P p) { return Rf(p.GetDynamicShadowsIntensity()); }},
        {"GetReceiveShadows", [](P p) { return Rb(p.GetReceiveShadows()); }},
        {"GetToonLightMap", [](P p) { return Rp(p.GetToonLightMap()); }},
        {"GetToonOutlineColor", [](P p) { return Rc(p.GetToonOutlineColor()); }},
        {"GetToonMaterialColor", [](P p) { return Rc(p.GetToonMaterialColor()); }},
        {"GetToonOutlineSize", [](P p) { return Rf(p.GetToonOutlineSize()); }},
        {"GetToonOutlineOffset", [](P p) { return Rv(p.GetToonOutlineOffset()); }},
        {"GetToonZConstMaxOutlineSize", [](P p) { return Rf(p.GetToonZConstMaxOutlineSize()); }},
        {"GetToonZConstMinOutlineSize", [](P p) { return Rf(p.GetToonZConstMinOutlineSize()); }},
        {"UseCartoonRendering", [](P p) { return Rb(p.UseCartoonRendering()); }},
        {"GetSWSkinning", [](P p) { return Rb(p.GetSWSkinning()); }},
        {"GetComputeOutline", [](P p) { return Rb(p.GetComputeOutline()); }},
        {"GetRenderOutline", [](P p) { return Rb(p.GetRenderOutline()); }},
        {"GetGlowIntensity", [](P p) { return Rf(p.GetGlowIntensity()); }},
        {"GetBumpIsNormalMap", [](P p) { return Rb(p.GetBumpIsNormalMap()); }},
        {"GetSpecularOnAlpha", [](P p) { return Rf(p.GetSpecularOnAlpha()); }},
    };
    // Returns a reference to the static list, which lives until the program ends.
    return getters;
}

// Checks every getter against its expected reading; the table names each getter once.
inline void ExpectReadings(const ShaderParams& params, const std::map<std::string, Reading>& want)
{
    // This catches names in the table that match no getter. With 42 getters, a 43-entry table
    // fails here. A 42-entry table with one misspelt name passes this check, but the loop then
    // reports the real name as missing. A name duplicated in the table's literal collapses into
    // one map key, so the size drops and fails here too.
    EXPECT_EQ(want.size(), ShaderParamsGetters().size()) << "the table names a getter that is not there";
    for (const ShaderParamsGetter& getter : ShaderParamsGetters()) {
        const auto it = want.find(getter.name);
        if (it == want.end()) {
            ADD_FAILURE() << "no expected value for " << getter.name;
            continue;
        }
        // Vector equality is exact and length-sensitive, and the getter's name is attached so a
        // failure points at the offending entry.
        EXPECT_EQ(getter.read(params), it->second) << getter.name;
    }
}

}  // namespace zqtest
