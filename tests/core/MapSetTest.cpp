/*
 * Tests the keyed containers through their ContainerInterface views and their own helpers. Map and
 * Set expose entries by position in key order: an index of zero or below means the first entry,
 * and an index at or past the size gives null or an empty name. A Map's element name is its key
 * converted by the ToString handlers that Meta::InitializeIntrinsics installs, so tests that read
 * names call it first. Walking through the interface hands out a cookie, which AdvanceIteration
 * releases once it returns false. Other tests cover MultiMap's first-value lookup, node allocation
 * through MacHeap's count and HashMap lookup.
 */
#include "core/containers/HashMap.h"
#include "core/containers/Map.h"
#include "core/containers/MultiMap.h"
#include "core/containers/Set.h"
#include "core/text/Symbol.h"
#include "meta/ops/IntrinsicMetaOps.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// Map element names come from the key classes' ToString handlers, which start-up installs.

TEST(Map, PositionLookups)
{
    Meta::InitializeIntrinsics();
    Map<String, int> m;
    m.insert(String("b"), 2);
    m.insert(String("a"), 1);
    ContainerInterface& c = m;
    EXPECT_TRUE(c.KeyedContainer());
    EXPECT_EQ(c.GetNumberOfElements(), 2);
    // Keys sort as text, so "a" is at position 0 although it was inserted second.
    EXPECT_EQ(*static_cast<const String*>(c.GetKey(0)), "a");
    EXPECT_EQ(*static_cast<int*>(c.GetElement(1)), 2);
    EXPECT_EQ(c.GetElementName(1), "b");
    // Position 2 is past the end, giving an empty name and a null element and key.
    EXPECT_EQ(c.GetElementName(2), "");
    EXPECT_EQ(c.GetElement(2), nullptr);
    EXPECT_EQ(c.GetKey(2), nullptr);
    EXPECT_EQ(*static_cast<int*>(c.GetElement(-3)), 1);  // 0 or below is the first entry

    Map<int, String> byInt;
    byInt.insert(10, String("x"));
    EXPECT_EQ(byInt.GetElementName(0), "10");
    EXPECT_EQ(*static_cast<String*>(byInt.GetElement(-3)), "x");

    Map<Symbol, int> bySymbol;
    bySymbol.insert(Symbol("name"), 1);
    EXPECT_EQ(bySymbol.GetElementName(0), "");  // symbols keep no text

    Map<int, int> empty;
    EXPECT_EQ(empty.GetElement(0), nullptr);
    EXPECT_EQ(empty.GetElementName(0), "");
    // An empty map hands out no cookie at all.
    EXPECT_EQ(empty.BeginIteration(), nullptr);
}

namespace {

// Builds a map holding only key and returns the interface name at position 0, which is the key's
// text when its class has a ToString handler.
template <class K>
String NameOfOnlyKey(const K& key)
{
    Map<K, int> m;
    m.insert(key, 1);
    return m.GetElementName(0);
}

struct UndescribedKey {
    int mValue;
    bool operator<(const UndescribedKey& other) const { return mValue < other.mValue; }
};

}  // namespace

TEST(Map, ElementNamesAreTheKeysText)
{
    Meta::InitializeIntrinsics();
    EXPECT_EQ(NameOfOnlyKey(String("Door")), "Door");
    EXPECT_EQ(NameOfOnlyKey(-5), "-5");
    // Floats print with six decimals, and bool prints as "True".
    EXPECT_EQ(NameOfOnlyKey(1.5f), "1.500000");
    EXPECT_EQ(NameOfOnlyKey(true), "True");
    EXPECT_EQ(NameOfOnlyKey(Symbol("Door")), "");     // symbols keep no text
    EXPECT_EQ(NameOfOnlyKey(short(3)), "");           // described, but without a text form
    EXPECT_EQ(NameOfOnlyKey(UndescribedKey{3}), "");  // no description
    static int sTarget;
    EXPECT_EQ(NameOfOnlyKey(static_cast<void*>(&sTarget)), "");  // pointers have no text

    // The key's class is found although this file names no Symbol description itself.
    Map<Symbol, int> bySymbol;
    const MetaClassDescription* symbolClass = bySymbol.GetContainerKeyClassDescription();
    ASSERT_NE(symbolClass, nullptr);
    // The key class is the one registered under the CRC of the name "Symbol", and the value class
    // is the int description.
    EXPECT_EQ(symbolClass, MetaClassDescription::FindMetaClassDescription(Symbol("Symbol").mCrc64));
    EXPECT_EQ(bySymbol.GetContainerDataClassDescription(), MetaClassDescription_Typed<int>::GetMetaClassDescription());
    Map<UndescribedKey, int> byUndescribed;
    // A key type with no description gives a null key class.
    EXPECT_EQ(byUndescribed.GetContainerKeyClassDescription(), nullptr);
}

TEST(Map, SetAddRemoveThroughTheInterface)
{
    Map<String, int> m;
    ContainerInterface& c = m;
    const String k("k");
    // A key with no value inserts a default value, 0, whatever the index.
    c.SetElement(99, &k, nullptr, nullptr);
    ASSERT_NE(m.ValueAtKey(k), nullptr);
    EXPECT_EQ(*m.ValueAtKey(k), 0);
    int v = 5;
    c.SetElement(0, &k, &v, nullptr);
    EXPECT_EQ(*m.ValueAtKey(k), 5);
    const String j("j");
    int w = 7;
    // AddElement takes the key and ignores the index, so j is added.
    c.AddElement(-4, &j, &w, nullptr);
    EXPECT_EQ(m.size(), 2u);
    c.SetElement(0, nullptr, &w, nullptr);  // no key: refused
    EXPECT_EQ(m.size(), 2u);

    c.RemoveElement(-1);
    // Positions -1 and 2 remove nothing, unlike reads, where a negative index means the first
    // entry.
    c.RemoveElement(2);
    EXPECT_EQ(m.size(), 2u);
    c.ClearElements();  // a map's ClearElements does nothing
    EXPECT_EQ(m.size(), 2u);
    // "j" sorts before "k", so position 0 removes j.
    c.RemoveElement(0);  // the smallest key
    EXPECT_EQ(m.ValueAtKey(j), nullptr);
    EXPECT_EQ(m.size(), 1u);
}

TEST(Map, PlainOperations)
{
    Map<int, int> m;
    m.insert(1, 10);
    m.insert(1, 11);  // replaces
    EXPECT_EQ(*m.ValueAtKey(1), 11);
    // Erase reports whether the key was present.
    EXPECT_FALSE(m.Erase(2));
    EXPECT_EQ(m.size(), 1u);
    EXPECT_TRUE(m.Erase(1));
    EXPECT_TRUE(m.empty());

    m.insert(3, 0);
    m.insert(4, 0);
    Set<int> keys;
    keys.insert(3);
    // GetKeys adds to the set without emptying it first; 3 was already there, so the result is
    // just 3 and 4.
    m.GetKeys(keys);
    EXPECT_EQ(std::vector<int>(keys.begin(), keys.end()), (std::vector<int>{3, 4}));

    static int sDeleted = 0;
    struct Owned {
        ~Owned() { ++sDeleted; }
    };
    Map<int, Owned*> owners;
    owners.insert(1, new Owned);
    owners.insert(2, nullptr);
    owners.insert(3, new Owned);
    // Deletes each non-null value, two here, and empties the map.
    owners.clear_and_delete_second();
    EXPECT_EQ(sDeleted, 2);
    EXPECT_TRUE(owners.empty());
}

TEST(Map, CookieWalkInKeyOrder)
{
    Meta::InitializeIntrinsics();
    Map<String, int> m;
    m.insert(String("zeta"), 26);
    m.insert(String("alpha"), 1);
    ContainerInterface& c = m;
    std::vector<std::string> names;
    std::vector<int> values;
    int advances = 0;
    // The cookie starts at the smallest key, so alpha comes first though it was inserted second.
    void* cookie = c.BeginIteration();
    for (;;) {
        names.push_back(c.GetIteratedElementName(cookie).c_str());
        values.push_back(*static_cast<int*>(c.GetIteratedElement(cookie)));
        EXPECT_EQ(*static_cast<const String*>(c.GetIteratedKey(cookie)), names.back().c_str());
        ++advances;
        if (!c.AdvanceIteration(cookie))
            break;  // the cookie is released here (ASan would report a leak otherwise)
    }
    EXPECT_EQ(advances, 2);
    EXPECT_EQ(names, (std::vector<std::string>{"alpha", "zeta"}));
    EXPECT_EQ(values, (std::vector<int>{1, 26}));
}

TEST(Map, NodesComeFromTheEngineHeap)
{
    const int32_t before = MacHeap::GetNumAllocatedBytes();
    {
        Map<int, int> m;
        m.insert(1, 1);
        // Map nodes are drawn through MacHeap, so inserting raises the count and destroying the
        // map returns it to its starting value.
        EXPECT_GT(MacHeap::GetNumAllocatedBytes(), before);
    }
    EXPECT_EQ(MacHeap::GetNumAllocatedBytes(), before);
}

TEST(Set, InterfaceByPosition)
{
    Set<int> s;
    s.insert(3);
    s.insert(7);
    ContainerInterface& c = s;
    EXPECT_FALSE(c.KeyedContainer());
    int three = 3;
    // The duplicate is ignored, leaving two elements.
    c.AddElement(0, nullptr, &three, nullptr);
    EXPECT_EQ(s.size(), 2u);
    EXPECT_EQ(c.GetElementName(1), "1");
    EXPECT_EQ(*static_cast<int*>(c.GetElement(1)), 7);
    // Position -1 reads the first element, 3.
    EXPECT_EQ(*static_cast<int*>(c.GetElement(-1)), 3);
    EXPECT_EQ(c.GetElement(2), nullptr);
    int nine = 9;
    c.SetElement(0, nullptr, &nine, nullptr);  // does nothing
    EXPECT_FALSE(s.Contains(9));
    c.AddElement(5, nullptr, nullptr, nullptr);  // default element
    // With a null value, AddElement inserts a default int, 0, giving 0, 3 and 7.
    EXPECT_TRUE(s.Contains(0));
    c.ClearElements();
    // ClearElements leaves all three elements.
    EXPECT_EQ(s.size(), 3u);
    c.RemoveElement(-1);
    c.RemoveElement(3);
    EXPECT_EQ(s.size(), 3u);
    // Position 1 of 0, 3, 7 holds 3, so 3 is removed.
    c.RemoveElement(1);
    EXPECT_EQ(std::vector<int>(s.begin(), s.end()), (std::vector<int>{0, 7}));

    // The index walk of the interface.
    std::vector<int> walked;
    void* cookie = c.BeginIteration();
    // A do-while fits because the set is not empty, so BeginIteration returned a cookie at the
    // first element.
    do
        walked.push_back(*static_cast<int*>(c.GetIteratedElement(cookie)));
    while (c.AdvanceIteration(cookie));
    EXPECT_EQ(walked, (std::vector<int>{0, 7}));
}

TEST(MultiMap, FirstValueOfAKey)
{
    MultiMap<Symbol, int> m;
    m.insert({Symbol("aa"), 1});
    m.insert({Symbol("aa"), 2});
    m.insert({Symbol("b"), 3});
    ASSERT_NE(m.ValueAtKey(Symbol("AA")), nullptr);
    // Lookup ignores case and gives the value inserted first for the key.
    EXPECT_EQ(*m.ValueAtKey(Symbol("AA")), 1);
    EXPECT_EQ(m.ValueAtKey(Symbol("c")), nullptr);
    EXPECT_EQ(m.count(Symbol("aa")), 2u);
}

TEST(MultiMap, WithAFixedHeapTypeAllocator)
{
    struct TextLess {
        // Compares text rather than pointer values, so equal strings stored in different places
        // find the same key.
        bool operator()(const char* a, const char* b) const { return std::string(a) < b; }
    };
    const int32_t before = MacHeap::GetNumAllocatedBytes();
    {
        // The allocator's heap type -2 sends the nodes through MacHeap, so the count rises while
        // the map lives and returns to its start afterwards.
        MultiMap<const char*, int, TextLess, StdAllocatorH<std::pair<const char* const, int>, -2>> files;
        files.insert({"b.lua", 2});
        files.insert({"a.lua", 1});
        files.insert({"b.lua", 3});
        // Of the two b.lua entries, the one inserted first, 2, is found.
        EXPECT_EQ(*files.ValueAtKey("b.lua"), 2);
        EXPECT_EQ(files.begin()->second, 1);
        EXPECT_GT(MacHeap::GetNumAllocatedBytes(), before);
    }
    EXPECT_EQ(MacHeap::GetNumAllocatedBytes(), before);
}

TEST(HashMap, ValueAtKey)
{
    HashMap<int, int> h;
    for (int i = 0; i < 100; ++i)
        h[i] = i * i;
    EXPECT_EQ(*h.ValueAtKey(9), 81);
    // A missing key gives null.
    EXPECT_EQ(h.ValueAtKey(100), nullptr);
}
