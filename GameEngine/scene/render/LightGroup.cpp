/*
 * Keeps a named list of light pointers and answers nearest-light queries by linear scans that
 * share IsUsable and Distance. AddLight, RemoveLight and ClearGroup only edit the list and raise
 * mbMembershipChanged. The next PeriodicCall consumes that flag and rebuilds its position and
 * on-state snapshots. Between membership changes, PeriodicCall compares each member against its
 * slot in the snapshots, so the list order and the snapshot order must stay in step. Every search
 * dereferences each entry, so no member may be null.
 */
#include "scene/render/LightGroup.h"

#include "scene/modules/LightInstance.h"

#include <cmath>

ZQ_DEFINE_CLASS_GPOOL(LightGroup);

namespace {

// Directional and point searches: the searched type, on, lit, not opaque black, and dynamic on
// light maps when only those are asked for.
bool IsUsable(LightInstance& light, int type, bool dynamicOnly)
{
    // The tests are written as !(x > 0), so a NaN intensity or dimmer is rejected as well as zero
    // or negative.
    if (light.GetType() != type || !light.mbOn || !(light.mIntensity > 0.0f) || !(light.mDimmer > 0.0f))
        return false;
    const Color& c = light.mColor;
    // Only exactly opaque black is refused: black with alpha 0.5, or a near-black red of 0.001,
    // still passes.
    if (c.r == 0.0f && c.g == 0.0f && c.b == 0.0f && c.a == 1.0f)
        return false;
    return !dynamicOnly || light.mbDynamicOnLightMap;
}

float Distance(const Vector3& a, const Vector3& b)
{
    const float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

}  // namespace

LightGroup::LightGroup(const Symbol& name) : mName(name)
{
    // The group starts with null list links.
    ListNode<LightGroup, 0>::mpPrev = ListNode<LightGroup, 0>::mpNext = nullptr;
}

LightGroup::~LightGroup() { ClearGroup(); }

void LightGroup::AddLight(const Ptr<LightInstance>& light)
{
    mLights.push_back(light);
    mbMembershipChanged = true;
}

void LightGroup::RemoveLight(const Ptr<LightInstance>& light)
{
    // The membership test keeps a remove of a non-member from raising the flag, which would
    // otherwise force a rebuild and a change count on the next PeriodicCall.
    if (!mLights.IsElement(light))
        return;
    mLights.remove(light);
    mbMembershipChanged = true;
}

void LightGroup::ClearGroup()
{
    mLights.clear();
    mbMembershipChanged = true;
}

bool LightGroup::IsShadowLightGroup() const
{
    for (const Ptr<LightInstance>& light : mLights) {
        const int type = light->GetType();
        if (type == LightType::eDirectionalShadows || type == LightType::ePointShadows)
            return true;
    }
    return false;
}

void LightGroup::FindDirectionalLight(const Vector3& position, Ptr<LightInstance>& out, bool dynamicOnly)
{
    // Because the comparison is strict, a light at 1000000 or farther is never chosen, and out
    // keeps its previous value.
    float best = kDirectionalStartDistance;
    for (const Ptr<LightInstance>& light : mLights) {
        if (!IsUsable(*light, LightType::eDirectional, dynamicOnly))
            continue;
        const float d = Distance(position, light->GetWorldPosition());
        if (d < best) {
            best = d;
            out = light;
        }
    }
}

void LightGroup::FindLight2PointLights(const Vector3& position, Ptr<LightInstance>& first, Ptr<LightInstance>& second,
                                       bool useRanges, bool dynamicOnly)
{
    float best = kPointStartDistance, secondBest = kPointStartDistance;
    for (const Ptr<LightInstance>& light : mLights) {
        if (!IsUsable(*light, LightType::ePointLight, dynamicOnly))
            continue;
        float d = Distance(position, light->GetWorldPosition());
        if (useRanges) {
            // Example with min 2 and max 10: d 12 becomes 9999999, which still beats the start
            // value 10000000, so an out-of-range light can be picked; d 6 becomes 4; d 1 becomes
            // 0.
            if (d > light->mMaxDistance)
                d = kBeyondRangeDistance;
            else if (d > light->mMinDistance)
                d -= light->mMinDistance;
            else
                d = 0.0f;
        }
        // Any distance not under the current second best is ignored, and a NaN distance fails here
        // too.
        if (!(d < secondBest))
            continue;
        // A new best pushes the old first down into second; otherwise only second is replaced.
        if (d < best) {
            second = first;
            first = light;
            secondBest = best;
            best = d;
        } else {
            second = light;
            secondBest = d;
        }
    }
}

void LightGroup::FindLight3PointLights(const Vector3& position, float radius, Ptr<LightInstance>& first,
                                       Ptr<LightInstance>& second, Ptr<LightInstance>& third, bool useRanges,
                                       bool dynamicOnly)
{
    first = second = third = nullptr;
    float d1 = kPointStartDistance, d2 = kPointStartDistance, d3 = kPointStartDistance;
    for (const Ptr<LightInstance>& light : mLights) {
        if (!IsUsable(*light, LightType::ePointLight, dynamicOnly))
            continue;
        float d = Distance(position, light->GetWorldPosition());
        if (useRanges) {
            // Example with max 10 and radius 3: d 12 is 2 past the range, so it ranks at 10; d 14
            // is 4 past and is skipped; d exactly 10 ranks at 10.
            if (d >= light->mMaxDistance) {
                if (d - light->mMaxDistance > radius)
                    continue;
                d = light->mMaxDistance;
            } else if (d > light->mMinDistance) {
                d -= light->mMinDistance;
            } else {
                d = 0.0f;
            }
        }
        // This is an insertion into three sorted slots; the !(d < dN) tests place an equal
        // distance below the entry already held.
        if (!(d < d3))
            continue;
        if (!(d < d2)) {
            third = light;
            d3 = d;
        } else if (!(d < d1)) {
            third = second;
            d3 = d2;
            second = light;
            d2 = d;
        } else {
            third = second;
            d3 = d2;
            second = first;
            d2 = d1;
            first = light;
            d1 = d;
        }
    }
}

void LightGroup::FindLightLocalAmbient(const Vector3& position, Ptr<LightInstance>& out)
{
    out = nullptr;
    float best = kPointStartDistance;
    for (const Ptr<LightInstance>& light : mLights) {
        // Only type and the on flag filter here, so intensity, dimmer, colour and dynamicOnly play
        // no part.
        if (light->GetType() != LightType::eLocalAmbient || !light->mbOn)
            continue;
        const float d = Distance(position, light->GetWorldPosition());
        if (d < best) {
            best = d;
            out = light;
        }
    }
}

void LightGroup::PeriodicCall()
{
    const int count = int(mLights.size());
    // Slot-by-slot comparison is only meaningful when membership has not changed and the snapshot
    // still has one entry per member; otherwise the snapshot is rebuilt.
    if (!mbMembershipChanged && mLightPositions.mSize == count) {
        int i = 0;
        for (const Ptr<LightInstance>& light : mLights) {
            const Vector3 p = light->GetWorldPosition();
            const Vector3& seen = mLightPositions[i];
            const float dx = p.x - seen.x, dy = p.y - seen.y, dz = p.z - seen.z;
            // A squared threshold of 1e-8 means a move of about 0.0001 units. Because the seen
            // position is only updated on a change, slow drift accumulates until it crosses the
            // threshold.
            if (!(dx * dx + dy * dy + dz * dz < 1e-8f)) {
                ++mChangeCount;
                mLightPositions[i] = p;
            }
            ++i;
        }
    } else {
        // A rebuild adds exactly one to the count, however many members changed.
        ++mChangeCount;
        mLightPositions.Clear();
        for (const Ptr<LightInstance>& light : mLights)
            mLightPositions.Push_Back(light->GetWorldPosition());
    }

    if (!mbMembershipChanged && mLightOnStates.mSize == count) {
        int i = 0;
        for (const Ptr<LightInstance>& light : mLights) {
            if (mLightOnStates[i] != light->mbOn) {
                ++mChangeCount;
                mLightOnStates[i] = light->mbOn;
            }
            ++i;
        }
    } else {
        ++mChangeCount;
        mLightOnStates.Clear();
        for (const Ptr<LightInstance>& light : mLights)
            mLightOnStates.Push_Back(light->mbOn);
    }
    // The flag is cleared only after both arrays are handled; clearing it between the two blocks
    // would let the on-state array compare against stale slots.
    mbMembershipChanged = false;
}
