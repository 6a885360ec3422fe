// The save manager's runtime sets in the object cache: found, made or re-attached, pinned while
// kept and let go when handed back.

#include "game_state/GameStateTestHelpers.h"

namespace zqtest {
namespace {

using SaveLoadManagerTest = SceneTest;

TEST_F(SaveLoadManagerTest, RuntimeSetsAreFoundMadeOrReattachedAndPinned)
{
    // A new set: registered under the name, flagged as a runtime set.
    Handle<PropertySet> made = SaveLoadManager::GetRuntimeProperties("\"Door:room.scene\" Runtime Properties");
    ASSERT_NE(made.ObjectPointer(), nullptr);
    EXPECT_TRUE(made->mPropertyFlags.Test(PropertySet::eRuntimeSet));
    EXPECT_TRUE(made.GetHandleObjectInfo()->TestFlag(HandleObjectInfo::eNotUnloadable));
    EXPECT_EQ(mpCache->FindCachedObject("\"door:room.scene\" runtime properties").Get(), made.GetHandleObjectInfo());

    // The same name again: the same set, values and all.
    made->SetKeyValue<int>(Symbol("Count"), 3);
    Handle<PropertySet> again = SaveLoadManager::GetRuntimeProperties("\"Door:room.scene\" Runtime Properties");
    EXPECT_EQ(again.ObjectPointer(), made.ObjectPointer());

    // A loaded set of that name (one a saved game restored) is taken as it is.
    PropertySet* restored = nullptr;
    HandleObjectInfo* record = AddSet("\"chair:room.scene\" runtime properties", &restored);
    EXPECT_EQ(SaveLoadManager::GetRuntimeProperties("\"Chair:room.scene\" Runtime Properties").ObjectPointer(),
              restored);
    EXPECT_TRUE(record->TestFlag(HandleObjectInfo::eNotUnloadable));

    // A record without its object gets a new set.
    Handle<PropertySet> empty(mpCache->AddCachedObject(
        HandleObjectInfo::Alloc("\"lamp:room.scene\" runtime properties", Handle<PropertySet>::GetClass(), nullptr)));
    Handle<PropertySet> attached = SaveLoadManager::GetRuntimeProperties("\"lamp:room.scene\" runtime properties");
    EXPECT_EQ(attached.GetHandleObjectInfo(), empty.GetHandleObjectInfo());
    EXPECT_NE(attached.GetHandleObjectInfo()->mpHandleObject, nullptr);

    // Another class under the name is none of the save manager's.
    mpCache->AddCachedObject<Scene>("taken.scene", new Scene());
    EXPECT_TRUE(SaveLoadManager::GetRuntimeProperties("taken.scene").IsEmpty());

    SaveLoadManager::ReleaseRuntimeProperties(made);
    EXPECT_FALSE(made.GetHandleObjectInfo()->TestFlag(HandleObjectInfo::eNotUnloadable));
    EXPECT_EQ(made.GetHandleObjectInfo()->mFrameLastUsed, -1);
}

}  // namespace
}  // namespace zqtest
