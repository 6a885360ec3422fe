/*
 * Tests ObjOwner's attachments, each keyed by a case-folded Symbol name together with the object's
 * class: GetObjData finds an attachment or optionally creates one, AddObjData and AddObjDataAnon
 * attach objects, DestroyObjData deletes one, and the owner deletes the rest when it is destroyed.
 * The destructors of the two test classes append a class letter and mId to sgDeleted, so tests can
 * check which objects were deleted and in what order. Records come from ObjData::smMyGPool, whose
 * byte count shows when records are taken and given back.
 */
#include "core/memory/ObjOwner.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

static std::vector<std::string> sgDeleted;

class ObjOwnerTestA {
public:
    ~ObjOwnerTestA() { sgDeleted.push_back("A" + std::to_string(mId)); }
    int mId = 0;
};
class ObjOwnerTestB {
public:
    ~ObjOwnerTestB() { sgDeleted.push_back("B" + std::to_string(mId)); }
    int mId = 0;
};
// Registers the names used by the class descriptions that Make and the creating lookup rely on.
ZQ_META_CLASS_NAME_AS(ObjOwnerTestA, "ObjOwnerTestA");
ZQ_META_CLASS_NAME_AS(ObjOwnerTestB, "ObjOwnerTestB");

namespace {

// Attached objects come from the class description, as the owner deletes them.
template <class T>
T* Make(int id)
{
    // Allocated through the class description, so the owner's deletion matches the allocation.
    T* obj = static_cast<T*>(MetaClassDescription_Typed<T>::GetMetaClassDescription()->New());
    obj->mId = id;
    return obj;
}

int RecordBytes() { return ObjOwner::ObjData::smMyGPool.GetNumAllocatedBytes(); }

}  // namespace

TEST(ObjOwnerTest, GetCreatesOnceThenFinds)
{
    const int before = RecordBytes();
    {
        ObjOwner owner;
        EXPECT_EQ(owner.GetObjData<ObjOwnerTestA>("mesh", false), nullptr);
        ObjOwnerTestA* made = owner.GetObjData<ObjOwnerTestA>("mesh", true);
        ASSERT_NE(made, nullptr);
        // "MESH" finds the object made as "mesh", and no second one is created.
        EXPECT_EQ(owner.GetObjData<ObjOwnerTestA>("MESH", true), made);  // names fold case
        EXPECT_EQ(owner.GetObjDataList().size(), 1);
        // Same name, other class: a separate attachment.
        EXPECT_EQ(owner.GetObjData<ObjOwnerTestB>("mesh", false), nullptr);
        // Only the created attachment holds a record; lookups with create set to false add none.
        EXPECT_EQ(RecordBytes(), before + int(sizeof(ObjOwner::ObjData)));
    }
    // Destroying the owner returns its record to the pool.
    EXPECT_EQ(RecordBytes(), before);
}

TEST(ObjOwnerTest, DuplicatesAreKeptAndFoundInOrder)
{
    sgDeleted.clear();
    ObjOwner owner;
    ObjOwnerTestA* first = owner.AddObjData(Make<ObjOwnerTestA>(1), Symbol("walk"));
    ObjOwnerTestA* second = owner.AddObjData(Make<ObjOwnerTestA>(2), Symbol("walk"));
    EXPECT_EQ(owner.GetObjDataList().size(), 2);
    // With duplicate names, the one added first is found first.
    EXPECT_EQ(owner.GetObjData<ObjOwnerTestA>("walk", false), first);

    owner.DestroyObjData<ObjOwnerTestA>("walk");
    // Only the first duplicate is deleted.
    EXPECT_EQ(sgDeleted, std::vector<std::string>{"A1"});
    EXPECT_EQ(owner.GetObjData<ObjOwnerTestA>("walk", false), second);
    owner.DestroyObjData<ObjOwnerTestB>("walk");  // none of that class: nothing happens
    owner.DestroyObjData<ObjOwnerTestA>("nothing");
    EXPECT_EQ(owner.GetObjDataList().size(), 1);
}

TEST(ObjOwnerTest, OwnerDeletesNewestFirst)
{
    sgDeleted.clear();
    {
        ObjOwner owner;
        owner.AddObjData(Make<ObjOwnerTestA>(1), Symbol("a"));
        owner.AddObjData(Make<ObjOwnerTestB>(2), Symbol("b"));
        owner.AddObjData(Make<ObjOwnerTestA>(3), Symbol("c"));
        // A record with a null object; it adds nothing to sgDeleted.
        owner.AddObjData<ObjOwnerTestB>(nullptr, Symbol("empty"));

        // The copy takes none of the attachments, otherwise the same objects would be deleted
        // twice.
        ObjOwner copy(owner);  // starts empty: each owner deletes its own
        EXPECT_TRUE(copy.GetObjDataList().empty());
    }
    // Deletion runs in reverse order of adding, and the null record contributes nothing.
    EXPECT_EQ(sgDeleted, (std::vector<std::string>{"A3", "B2", "A1"}));
}

TEST(ObjOwnerTest, EmptyRecordIsFilledNotDuplicated)
{
    ObjOwner owner;
    owner.AddObjData<ObjOwnerTestA>(nullptr, Symbol("slot"));
    // The creating lookup fills the empty record instead of adding a second one.
    ObjOwnerTestA* made = owner.GetObjData<ObjOwnerTestA>("slot", true);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(owner.GetObjData<ObjOwnerTestA>("slot", true), made);
    EXPECT_EQ(owner.GetObjDataList().size(), 1);
}

TEST(ObjOwnerTest, AnonymousNamesFollowTheAddress)
{
    ObjOwner owner;
    ObjOwnerTestA* a = Make<ObjOwnerTestA>(1);
    ObjOwnerTestA* b = Make<ObjOwnerTestA>(2);
    owner.AddObjDataAnon(a);
    owner.AddObjDataAnon(b);
    EXPECT_NE(ObjOwner::AnonName(a), ObjOwner::AnonName(b));
    EXPECT_EQ(ObjOwner::AnonName(a), ObjOwner::AnonName(a));

    // "anon" and the address in upper-case hexadecimal, at least eight digits.
    char text[32];
    snprintf(text, sizeof(text), "anon%08llX", (unsigned long long)(uintptr_t)a);
    EXPECT_EQ(ObjOwner::AnonName(a), Symbol(text));
    EXPECT_EQ(ObjOwner::AnonName(reinterpret_cast<void*>(uintptr_t(0xAB))), Symbol("anon000000AB"));
    // An anonymous name works as an ordinary lookup key.
    EXPECT_EQ(owner.GetObjData<ObjOwnerTestA>(ObjOwner::AnonName(b), false), b);
}
