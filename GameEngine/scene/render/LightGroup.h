#pragma once
// A light group: a named set of the light instances of one scene. Meshes name the group that
// lights them, and the lights set of their triangle sets asks the group for the lights that fall
// on a point: the nearest directional light, the two or three nearest point lights, the nearest
// local ambient light. A scene owns its groups (Scene::GetLightGroup finds them by name and makes
// them on demand); every active scene has the group "default".
//
// Usable light (directional and point searches): of the searched type (0 directional, 1 point),
// on, intensity and dimmer above 0, colour not exactly opaque black (0, 0, 0, 1), and "Dynamic on
// LightMap" set when only dynamic lights are asked for. Distances are Euclidean, to the light's
// cached world position. Every search walks the members in order and keeps the earlier light on
// a tie; a light listed twice is met twice.
//
//   FindDirectionalLight   best distance starts at 1000000; the output is not cleared first.
//   FindLight2PointLights  running distances start at 10000000; outputs not cleared first. With
//                          ranges, d is 9999999 beyond the light's maximum distance, else
//                          d - min above the minimum distance, else 0.
//   FindLight3PointLights  outputs cleared; running distances start at 10000000. With ranges, a
//                          light whose maximum distance falls short of the point by more than the
//                          radius is skipped, one within the radius ranks at its maximum
//                          distance; inside the maximum d is as for the two-point search.
//   FindLightLocalAmbient  output cleared; the nearest member of type 2 that is on.
//
// Once a frame (PeriodicCall) the group compares its members' positions (squared distance 1e-8 or
// more counts) and on flags with what it saw the frame before and adds one to mChangeCount per
// change; a membership change counts once and rebuilds both arrays. Users keep the count they saw
// and choose lights again when it differs. The group holds no reference counts on its lights.
// Main thread only.

#include "core/containers/DCArray.h"
#include "core/containers/LinkedListBase.h"
#include "core/containers/List.h"
#include "core/math/Vector.h"
#include "core/memory/GPool.h"
#include "core/memory/Ptr.h"
#include "core/text/Symbol.h"
#include "core/thread/Periodic.h"

#include <cstdint>

class LightInstance;

// Lights belong to their agent's node; pointers to them count nothing.
inline void PtrModifyRefCount(LightInstance*, int) {}

class LightGroup : public ListNode<LightGroup, 0>, public Periodic {
public:
    ZQ_DECLARE_CLASS_GPOOL(LightGroup)

    static constexpr float kDirectionalStartDistance = 1000000.0f;
    static constexpr float kPointStartDistance = 10000000.0f;
    static constexpr float kBeyondRangeDistance = 9999999.0f;

    explicit LightGroup(const Symbol& name = Symbol());
    LightGroup(const LightGroup&) = delete;
    LightGroup& operator=(const LightGroup&) = delete;
    ~LightGroup() override;

    // Appends without looking for duplicates.
    void AddLight(const Ptr<LightInstance>& light);
    // Takes out every entry of the light; a light that is no member changes nothing.
    void RemoveLight(const Ptr<LightInstance>& light);
    void ClearGroup();
    // True when any member casts shadows (type 3 or 4).
    bool IsShadowLightGroup() const;

    void FindDirectionalLight(const Vector3& position, Ptr<LightInstance>& out, bool dynamicOnly);
    void FindLight2PointLights(const Vector3& position, Ptr<LightInstance>& first, Ptr<LightInstance>& second,
                               bool useRanges, bool dynamicOnly);
    void FindLight3PointLights(const Vector3& position, float radius, Ptr<LightInstance>& first,
                               Ptr<LightInstance>& second, Ptr<LightInstance>& third, bool useRanges, bool dynamicOnly);
    void FindLightLocalAmbient(const Vector3& position, Ptr<LightInstance>& out);

    void PeriodicCall() override;

    const Symbol& GetName() const { return mName; }
    uint32_t GetChangeCount() const { return mChangeCount; }

    Symbol mName;
    List<Ptr<LightInstance>> mLights;
    DCArray<Vector3> mLightPositions;
    DCArray<bool> mLightOnStates;
    uint32_t mChangeCount = 0;
    bool mbMembershipChanged = false;
};
