/*
 * Exercises the engine's array containers through their own members and through the
 * ContainerInterface they expose: growth steps, storage reuse, element lifetimes, refused indexes,
 * reflection lookups and object layout. Tracked counts constructions against destructions, so a
 * test can end by asserting that none are alive. Make builds a DCArray of them by copying appends,
 * which gives it a capacity of ten. Values reads the live elements back as ints for comparison.
 * The last tests check DCArrayNM, DArray and SArray, the variants without the interface, with byte
 * copies, or with a fixed count.
 */
#include "core/containers/DArray.h"
#include "core/containers/DCArray.h"
#include "core/containers/DCArrayNM.h"
#include "core/containers/SArray.h"
#include "core/debug/ConsoleBase.h"
#include "core/math/Vector.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// Counts live objects so leaks and double destruction show up.
struct Tracked {
    // Number of Tracked objects alive now; each test that uses Tracked expects zero once its
    // arrays are gone.
    static int sLive;
    int mValue;
    Tracked(int v = 0) : mValue(v) { ++sLive; }
    Tracked(const Tracked& o) : mValue(o.mValue) { ++sLive; }
    // Assignment copies the value only, so the live count is unchanged: no object begins or ends.
    Tracked& operator=(const Tracked&) = default;
    ~Tracked() { --sLive; }
};
int Tracked::sLive = 0;

template <class A>
std::vector<int> Values(const A& a)
{
    std::vector<int> out;
    // Stops at mSize, so slots that only capacity reserves are never read.
    for (int i = 0; i < a.mSize; ++i)
        out.push_back(a[i].mValue);
    return out;
}

// Each value is appended by copy, so three values give capacity 10 rather than 4.
DCArray<Tracked> Make(std::initializer_list<int> values)
{
    DCArray<Tracked> a;
    for (int v : values)
        a.Push_Back(Tracked(v));
    return a;
}

}  // namespace

TEST(DCArray, GrowthCapacities)
{
    // Default appends grow by max(count, 4), copying appends by max(count, 10).
    DCArray<int> byDefault;
    std::vector<int> seen;
    // Records each distinct capacity: an empty array grows by 4 to 4, then a full one doubles once
    // its count reaches 4, so 33 appends end at 64.
    for (int i = 0; i < 33; ++i) {
        byDefault.Push_Back();
        if (seen.empty() || seen.back() != byDefault.mCapacity)
            seen.push_back(byDefault.mCapacity);
    }
    EXPECT_EQ(seen, (std::vector<int>{4, 8, 16, 32, 64}));

    DCArray<int> byCopy;
    seen.clear();
    // Copying appends start at 10 and then double: 41 appends pass 10, 20 and 40 and end at 80.
    for (int i = 0; i < 41; ++i) {
        byCopy.Push_Back(i);
        if (seen.empty() || seen.back() != byCopy.mCapacity)
            seen.push_back(byCopy.mCapacity);
    }
    EXPECT_EQ(seen, (std::vector<int>{10, 20, 40, 80}));
    for (int i = 0; i < 41; ++i)
        EXPECT_EQ(byCopy[i], i);

    DCArray<int> mixed;
    mixed.Push_Back();  // 4
    for (int i = 0; i < 4; ++i)
        mixed.Push_Back(i);  // full at 4: grows by max(4, 10)
    EXPECT_EQ(mixed.mCapacity, 14);
}

TEST(DCArray, ResizeAndClearKeepOrDropStorage)
{
    {
        DCArray<Tracked> a = Make({1, 2, 3});
        int* before = reinterpret_cast<int*>(a.mpStorage);
        a.Resize(0);
        EXPECT_EQ(reinterpret_cast<int*>(a.mpStorage), before);
        // A negative argument shrinks capacity by that much: 10 less 1 is 9, still room for all
        // three elements.
        a.Resize(-1);  // drops the element beyond the new capacity
        EXPECT_EQ(a.mCapacity, 9);
        EXPECT_EQ(Values(a), (std::vector<int>{1, 2, 3}));
        // 9 less 7 leaves capacity 2, so the third element is destroyed.
        a.Resize(-7);
        EXPECT_EQ(Values(a), (std::vector<int>{1, 2}));
        // Shrinking by the whole capacity frees the block and leaves a null pointer.
        a.Resize(-a.mCapacity);
        EXPECT_EQ(a.mSize, 0);
        EXPECT_EQ(a.mCapacity, 0);
        EXPECT_EQ(a.mpStorage, nullptr);
        EXPECT_EQ(Tracked::sLive, 0);

        DCArray<Tracked> b = Make({1, 2, 3});
        Tracked* storage = b.mpStorage;
        // Destroys the elements but keeps the block, so the next append reuses it at its old
        // capacity of 10.
        b.ClearElements();
        EXPECT_EQ(Tracked::sLive, 0);
        b.Push_Back(Tracked(9));
        EXPECT_EQ(b.mpStorage, storage);
        EXPECT_EQ(b.mCapacity, 10);
        b.Push_Back(Tracked(8));
        // From {9, 8} this leaves only the first element.
        b.Clear(1);
        EXPECT_EQ(Values(b), (std::vector<int>{9}));
    }
    EXPECT_EQ(Tracked::sLive, 0);
}

TEST(DCArray, SharedOwnersSurviveGrowth)
{
    // Like counted pointers: growing must leave each owner count as it was.
    auto shared = std::make_shared<int>(5);
    {
        DCArray<std::shared_ptr<int>> a;
        for (int i = 0; i < 25; ++i)
            a.Push_Back(shared);
        EXPECT_EQ(shared.use_count(), 26);
        // Growth hands each pointer to the new block without adding or losing an owner, so the
        // count stays 26.
        a.Resize(100);
        EXPECT_EQ(shared.use_count(), 26);
    }
    EXPECT_EQ(shared.use_count(), 1);
}

TEST(DCArray, AppendingAnOwnElementWhileFull)
{
    DCArray<std::string> a;
    for (int i = 0; i < 10; ++i)
        a.Push_Back(std::string(40, char('a' + i)));
    ASSERT_EQ(a.mSize, a.mCapacity);
    // The value must be taken before the old block is released, or the new last element would be
    // read from freed storage.
    a.Push_Back(a[3]);  // the source lives in the storage that growth replaces
    EXPECT_EQ(a[10], std::string(40, 'd'));
}

TEST(DCArray, AddAndRemoveByPosition)
{
    {
        ContainerInterface* c = nullptr;
        DCArray<Tracked> a = Make({1, 2});
        c = &a;
        Tracked v(3);
        // Inserts a copy at the index and shifts later elements up; an index equal to the size
        // appends.
        c->AddElement(0, nullptr, &v, nullptr);
        EXPECT_EQ(Values(a), (std::vector<int>{3, 1, 2}));
        c->AddElement(3, nullptr, &v, nullptr);
        EXPECT_EQ(Values(a), (std::vector<int>{3, 1, 2, 3}));
        c->AddElement(1, nullptr, nullptr, nullptr);  // default element
        EXPECT_EQ(Values(a), (std::vector<int>{3, 0, 1, 2, 3}));

        c->RemoveElement(0);
        EXPECT_EQ(Values(a), (std::vector<int>{0, 1, 2, 3}));
        // RemoveElement clamps a large index to the last element, whereas AddElement below refuses
        // an index past the size.
        c->RemoveElement(50);  // past the end removes the last
        EXPECT_EQ(Values(a), (std::vector<int>{0, 1, 2}));
        Tracked w(7);
        c->SetElement(1, nullptr, &w, nullptr);
        c->SetElement(2, nullptr, nullptr, nullptr);
        EXPECT_EQ(Values(a), (std::vector<int>{0, 7, 0}));

        DCArray<Tracked> empty;
        empty.RemoveElement(0);
        EXPECT_EQ(empty.mSize, 0);
    }
    EXPECT_EQ(Tracked::sLive, 0);
}

TEST(DCArray, RefusesIndexesOutsideTheArray)
{
    DCArray<Tracked> a = Make({1, 2, 3});
    ContainerInterface& c = a;
    Tracked v(9);
    const int refused[] = {-1, 3, 1000, -1000};
    for (int index : refused) {
        EXPECT_EQ(c.GetElement(index), nullptr) << index;
        c.SetElement(index, nullptr, &v, nullptr);
    }
    c.AddElement(-1, nullptr, &v, nullptr);
    // The size is 3, so 4 is one past the append position and is refused, unlike 3 in the previous
    // test.
    c.AddElement(4, nullptr, &v, nullptr);
    c.RemoveElement(-1);
    a.Clear(-2);
    a.Clear(7);
    EXPECT_EQ(Values(a), (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(static_cast<Tracked*>(c.GetElement(2))->mValue, 3);
}

TEST(DCArray, RefusalsWriteAConsoleLine)
{
    // The test console stands in only while stderr is captured; the saved pointer goes back before
    // any expectation can end the test.
    ConsoleBase* saved = ConsoleBase::pgCon;
    ConsoleBase console;
    ConsoleBase::pgCon = &console;
    DCArray<int> a;
    a.Push_Back(1);
    testing::internal::CaptureStderr();
    a.RemoveElement(-1);
    a.GetElement(1);
    const std::string err = testing::internal::GetCapturedStderr();
    ConsoleBase::pgCon = saved;
    EXPECT_NE(err.find("RemoveElement: index -1"), std::string::npos) << err;
    EXPECT_NE(err.find("GetElement: index 1"), std::string::npos) << err;
    EXPECT_EQ(a.mSize, 1);
}

TEST(DCArray, NamesAndWalk)
{
    DCArray<int> a;
    // A name is the decimal index and does not depend on the contents, even for indexes past the
    // size.
    EXPECT_EQ(a.GetElementName(7), "7");
    EXPECT_EQ(a.GetElementName(12), "12");
    for (int v : {10, 20, 30})
        a.Push_Back(v);
    ContainerInterface& c = a;
    EXPECT_FALSE(c.KeyedContainer());
    EXPECT_EQ(c.GetKey(0), nullptr);
    std::vector<std::string> names;
    std::vector<int> values;
    void* cookie = c.BeginIteration();
    // The do-while reads the first element before any advance, so it relies on the array not being
    // empty.
    do {
        names.push_back(c.GetIteratedElementName(cookie).c_str());
        values.push_back(*static_cast<int*>(c.GetIteratedElement(cookie)));
    } while (c.AdvanceIteration(cookie));  // the last call frees the cookie (ASan checks)
    EXPECT_EQ(names, (std::vector<std::string>{"0", "1", "2"}));
    EXPECT_EQ(values, (std::vector<int>{10, 20, 30}));
}

TEST(DCArray, ElementClassIsTheElementsDescription)
{
    // Vector3 is named in a header this file does not include: the container finds it anyway.
    EXPECT_EQ(DCArray<int>().GetContainerDataClassDescription(),
              MetaClassDescription_Typed<int>::GetMetaClassDescription());
    EXPECT_EQ(DCArray<String>().GetContainerDataClassDescription(),
              MetaClassDescription_Typed<String>::GetMetaClassDescription());
    // Vector3's description is found by the CRC64 of its symbol name.
    const MetaClassDescription* vectorClass = DCArray<Vector3>().GetContainerDataClassDescription();
    ASSERT_NE(vectorClass, nullptr);
    EXPECT_EQ(vectorClass, MetaClassDescription::FindMetaClassDescription(Symbol("Vector3").mCrc64));
    // A type with no description yields null rather than failing.
    EXPECT_EQ(DCArray<Tracked>().GetContainerDataClassDescription(), nullptr);  // not described
}

TEST(DCArray, InterfaceTableThenTheThreeFields)
{
    // Member descriptions locate mSize and mCapacity by offset behind the interface's table.
    DCArray<int> a;
    const char* base = reinterpret_cast<const char*>(&a);
    EXPECT_EQ(static_cast<const void*>(static_cast<ContainerInterface*>(&a)), static_cast<const void*>(&a));
    // With the table pointer first, mSize is one pointer in, mCapacity four bytes after it and
    // mpStorage eight after it.
    EXPECT_EQ(reinterpret_cast<const char*>(&a.mSize) - base, ptrdiff_t(sizeof(void*)));
    EXPECT_EQ(reinterpret_cast<const char*>(&a.mCapacity) - base, ptrdiff_t(sizeof(void*) + 4));
    EXPECT_EQ(reinterpret_cast<const char*>(&a.mpStorage) - base, ptrdiff_t(sizeof(void*) + 8));
}

TEST(DCArray, AssignmentKeepsTheLargerCapacity)
{
    {
        DCArray<Tracked> source;
        source.Resize(8);
        source.Push_Back(Tracked(1));
        source.Push_Back(Tracked(2));

        DCArray<Tracked> empty;
        // An empty target takes the source's capacity of 8, not just its size of 2.
        empty = source;
        EXPECT_EQ(empty.mSize, 2);
        EXPECT_EQ(empty.mCapacity, 8);

        DCArray<Tracked> big;
        big.Resize(16);
        big.Push_Back(Tracked(5));
        Tracked* storage = big.mpStorage;
        // The target's larger block of 16 is kept, and only its elements are replaced.
        big = source;
        EXPECT_EQ(big.mpStorage, storage);
        EXPECT_EQ(big.mCapacity, 16);
        EXPECT_EQ(Values(big), (std::vector<int>{1, 2}));

        DCArray<Tracked> copy(source);
        EXPECT_EQ(copy.mCapacity, 8);
        EXPECT_EQ(Values(copy), (std::vector<int>{1, 2}));

        DCArray<Tracked> noElements;
        noElements.Resize(5);
        DCArray<Tracked> target;
        // Even with no elements to copy, assignment gives the target a block of the source's
        // capacity.
        target = noElements;
        EXPECT_EQ(target.mCapacity, 5);
        EXPECT_NE(target.mpStorage, nullptr);
    }
    EXPECT_EQ(Tracked::sLive, 0);
}

TEST(DCArray, AllocateElementsBuildsTheSlots)
{
    DCArray<std::string> a;
    // Size and capacity both become exactly 3, and each slot holds a default-constructed string
    // that can be assigned.
    a.AllocateElements(3);
    EXPECT_EQ(a.mSize, 3);
    EXPECT_EQ(a.mCapacity, 3);
    a[2] = "usable";
    EXPECT_EQ(a[0], "");
}

TEST(DCArray, HeapObjectGoesBackToTheEngineHeap)
{
    const int32_t before = MacHeap::GetNumAllocatedBytes();
    ContainerInterface* c = new DCArray<int>();
    EXPECT_GT(MacHeap::GetNumAllocatedBytes(), before);
    static_cast<DCArray<int>*>(c)->Push_Back(1);
    // Deleting through the interface pointer must return every byte, the pushed element's block
    // included, to the engine heap's count.
    delete c;
    EXPECT_EQ(MacHeap::GetNumAllocatedBytes(), before);
}

TEST(DCArrayNM, SameGrowthWithoutTheInterface)
{
    DCArrayNM<std::string> a;
    a.Push_Back();
    EXPECT_EQ(a.mCapacity, 4);
    DCArrayNM<std::string> b;
    b.Push_Back(std::string("x"));
    EXPECT_EQ(b.mCapacity, 10);
    // b keeps its larger capacity of 10 and takes a's single element.
    b = a;
    EXPECT_EQ(b.mSize, 1);
    EXPECT_EQ(b.mCapacity, 10);
    static_assert(!std::is_polymorphic_v<DCArrayNM<int>>);
}

TEST(DArray, ByteCopiesAndStreamGrowth)
{
    struct Pod {
        int a;
        float b;
    };
    DArray<Pod> d;
    std::vector<int> caps;
    for (int i = 0; i < 20; ++i) {
        d.Push_Back(Pod{i, float(i) / 2});
        if (caps.empty() || caps.back() != d.mCapacity)
            caps.push_back(d.mCapacity);
    }
    // Byte-copy arrays start at 8 and then double.
    EXPECT_EQ(caps, (std::vector<int>{8, 16, 32}));
    // Capacity 32 less 12 is 20, which still holds all twenty; 5 less again gives 15 and drops the
    // last five.
    d.Resize(-12);
    EXPECT_EQ(d.mSize, 20);
    d.Resize(-5);
    EXPECT_EQ(d.mSize, 15);
    EXPECT_EQ(d[14].a, 14);

    DArray<Pod> e;
    e = d;
    // e starts empty, so it takes d's capacity of 15.
    EXPECT_EQ(e.mCapacity, 15);
    EXPECT_EQ(e[7].b, 3.5f);
    DArray<Pod> none;
    none.Resize(3);
    DArray<Pod> f;
    f = none;
    EXPECT_EQ(f.mCapacity, 3);
    EXPECT_NE(f.mpStorage, nullptr);
}

TEST(SArray, HoldsExactlyN)
{
    SArray<float, 3> s{{1, 2, 3}};
    // The fixed array holds only its elements, with no size field or interface table.
    static_assert(sizeof(s) == 3 * sizeof(float));
    s[1] = 5;
    float sum = 0;
    for (float v : s)
        sum += v;
    EXPECT_EQ(sum, 9);
}
