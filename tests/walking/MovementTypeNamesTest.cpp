// The movement objects' descriptions carry the golden names of
// tests/data/meta/type_names_walking_movement.txt, and each is found by its hash after start-up.

#include "meta/TypeRegistry.h"
#include "support/TypeNameGolden.h"
#include "walking/FootSteps.h"
#include "walking/Mover.h"
#include "walking/PathMover.h"
#include "walking/PathTo.h"
#include "walking/Physics.h"
#include "walking/WalkAnimator.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace {

// Fetches T's description through the typed accessor, so each movement type below is named once.
template <class T>
MetaClassDescription* MovementDesc()
{
    return MetaClassDescription_Typed<T>::GetMetaClassDescription();
}

TEST(MovementTypeNames, DescriptionsCarryTheGoldenNames)
{
    // Start-up runs before any lookup, since the hash checks below depend on what it registers.
    Meta::Initialize();
    const std::map<std::string, uint64_t> golden = zqtest::ReadTypeNameGolden("type_names_walking_movement.txt");
    // With no golden entries the hash loop would check nothing.
    ASSERT_FALSE(golden.empty());
    for (const auto& [name, hash] : golden)
        EXPECT_NE(MetaClassDescription::FindMetaClassDescription(hash), nullptr) << name;
    std::map<std::string, uint64_t> described;
    for (MetaClassDescription* d :
         {MovementDesc<Mover>(), MovementDesc<PathTo>(), MovementDesc<PathMover>(), MovementDesc<WalkAnimator>(),
          MovementDesc<Physics::State>(), MovementDesc<FootSteps>()})
        described[d->GetToolDescriptionName().c_str()] = d->mNameHash;
    EXPECT_EQ(described, golden);
}

}  // namespace
