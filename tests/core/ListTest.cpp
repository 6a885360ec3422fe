/*
 * Tests intrusive containers whose elements carry their own links. LinkedListBase keeps head, tail
 * and count and threads nodes through the ListNode base chosen by its index, so one Node can sit
 * in two lists at once. IntrusiveSet orders nodes by a Symbol key read through IntrusiveSetKey and
 * drops elements that are destroyed. Deque and List are checked through ContainerInterface and
 * their clear_and_delete helpers. The Order helper rebuilds a list's names forward and backward,
 * so every insert and remove also verifies the prev links and the count.
 */
#include "core/containers/List.h"
#include "core/containers/Deque.h"
#include "core/containers/IntrusiveSet.h"
#include "core/containers/LinkedListBase.h"
#include "core/text/Symbol.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct TagNodeSet {};

// One object in two intrusive lists and one intrusive set at once.
struct Node : public ListNode<Node, 0>, public ListNode<Node, 1>, public IntrusiveSetHook<TagNodeSet> {
    explicit Node(const char* name = "") : mName(name), mKey(name) {}
    virtual ~Node() { ++sDeleted; }
    std::string mName;
    Symbol mKey;
    static int sDeleted;
};
int Node::sDeleted = 0;

typedef ListNode<Node, 0> Links0;

// The set finds this through the tag type, so it keys each Node on mKey.
const Symbol& IntrusiveSetKey(const Node& node, TagNodeSet*) { return node.mKey; }

template <int N>
std::string Order(const LinkedListBase<Node, N>& list)
{
    std::string out;
    // Casting to the ListNode of index N picks the links that belong to this list, not those of
    // the other list the node may also be in.
    for (Node* n = list.mpHead; n; n = static_cast<ListNode<Node, N>*>(n)->mpNext)
        out += n->mName;
    // The backward links must agree.
    std::string back;
    for (Node* n = list.mpTail; n; n = static_cast<ListNode<Node, N>*>(n)->mpPrev)
        back.insert(0, n->mName);
    EXPECT_EQ(out, back);
    EXPECT_EQ(int(out.size()), list.mCount);
    return out;
}

}  // namespace

TEST(LinkedListBase, InsertAndRemove)
{
    Node a("a"), b("b"), x("x"), y("y"), stray("s");
    LinkedListBase<Node, 0> list;
    // end is taken once while the list is empty yet still appends after later inserts, so it marks
    // the position past the tail rather than a node.
    auto end = list.end();
    list.insert(end, &a);
    EXPECT_EQ(list.mpHead, &a);
    EXPECT_EQ(list.mpTail, &a);
    EXPECT_EQ(static_cast<Links0&>(a).mpPrev, nullptr);
    EXPECT_EQ(static_cast<Links0&>(a).mpNext, nullptr);
    list.insert(end, &b);
    EXPECT_EQ(Order(list), "ab");

    auto head = list.begin();
    list.insert(head, &x);
    EXPECT_EQ(Order(list), "xab");
    // An iterator made from a node inserts before that node, so x a b becomes x a y b.
    LinkedListBase<Node, 0>::iterator atB(&b);
    list.insert(atB, &y);
    EXPECT_EQ(Order(list), "xayb");

    EXPECT_TRUE(list.remove(&a));
    EXPECT_EQ(Order(list), "xyb");
    EXPECT_TRUE(list.remove(&x));
    EXPECT_EQ(list.mpHead, &y);
    EXPECT_EQ(static_cast<Links0&>(y).mpPrev, nullptr);
    // A node that was never linked is refused and the count is left untouched.
    EXPECT_FALSE(list.remove(&stray));
    EXPECT_EQ(list.mCount, 2);
    EXPECT_TRUE(list.remove(&b));
    EXPECT_TRUE(list.remove(&y));
    EXPECT_EQ(list.mpHead, nullptr);
    EXPECT_EQ(list.mpTail, nullptr);
    EXPECT_EQ(list.mCount, 0);
}

TEST(LinkedListBase, TwoListsAndASetAtOnce)
{
    Node a("a"), b("b"), c("c");
    LinkedListBase<Node, 0> all;
    LinkedListBase<Node, 1> fresh;
    for (Node* n : {&a, &b, &c})
        all.push_back(n);
    fresh.push_back(&c);
    fresh.push_back(&a);
    IntrusiveSet<Symbol, Node, TagNodeSet> set;
    for (Node* n : {&a, &b, &c})
        EXPECT_TRUE(set.insert(*n).second);

    // Removing a from fresh keeps its links in all and its place in the set, since each uses
    // separate fields.
    EXPECT_TRUE(fresh.remove(&a));
    EXPECT_EQ(Order(fresh), "c");
    EXPECT_EQ(Order(all), "abc");
    // Symbol lookups ignore case here: "A" finds the node keyed "a", just as "TEMP" collides with
    // "temp" below.
    EXPECT_EQ(set.ValueAtKey(Symbol("A")), &a);
    all.remove(&a);
    all.remove(&b);
    all.remove(&c);
    fresh.remove(&c);
}

TEST(LinkedListBase, ClearAndDelete)
{
    Node::sDeleted = 0;
    LinkedListBase<Node, 0> list;
    for (const char* name : {"p", "q", "r"})
        list.push_back(new Node(name));
    // Deletes every node through the virtual destructor and leaves the list empty with a null
    // head.
    list.clear_and_delete();
    EXPECT_EQ(Node::sDeleted, 3);
    EXPECT_EQ(list.mCount, 0);
    EXPECT_EQ(list.mpHead, nullptr);
}

TEST(IntrusiveSet, KeyedLookupAndAutoUnlink)
{
    static_assert(sizeof(IntrusiveSetHook<TagNodeSet>) == 3 * sizeof(void*));
    IntrusiveSet<Symbol, Node, TagNodeSet> set;
    Node keep("keep");
    set.insert(keep);
    {
        Node temp("temp");
        Node twin("TEMP");  // same key: refused
        EXPECT_TRUE(set.insert(temp).second);
        // A key already present is refused with second false, and the set keeps temp.
        EXPECT_FALSE(set.insert(twin).second);
        EXPECT_EQ(set.ValueAtKey(Symbol("temp")), &temp);
        EXPECT_EQ(set.size(), 2u);
    }
    // Destroying an element removed it from the set.
    EXPECT_EQ(set.ValueAtKey(Symbol("temp")), nullptr);
    EXPECT_EQ(set.find(Symbol("keep"))->mName, "keep");
    EXPECT_EQ(set.size(), 1u);
    EXPECT_TRUE(set.find(Symbol("missing")) == set.end());

    Node::sDeleted = 0;
    IntrusiveSet<Symbol, Node, TagNodeSet> owned;
    owned.insert(*new Node("one"));
    owned.insert(*new Node("two"));
    // clear_and_delete deletes each element the set holds and empties it.
    owned.clear_and_delete();
    EXPECT_EQ(Node::sDeleted, 2);
    EXPECT_TRUE(owned.empty());
}

TEST(IntrusiveSet, OrderedByUnsignedSymbol)
{
    std::vector<Node*> nodes;
    IntrusiveSet<Symbol, Node, TagNodeSet> set;
    for (const char* name : {"alpha", "beta", "gamma", "delta", "epsilon"}) {
        nodes.push_back(new Node(name));
        set.insert(*nodes.back());
    }
    uint64_t last = 0;
    for (const Node& n : set) {
        // Iteration runs in ascending order of the key's 64-bit CRC compared as unsigned, not in
        // the names' alphabetical order.
        EXPECT_GE(n.mKey.GetCRC(), last);
        last = n.mKey.GetCRC();
    }
    set.clear_and_delete();
}

TEST(Deque, InterfaceAppendsAndNamesByPosition)
{
    Deque<int> d;
    ContainerInterface& c = d;
    EXPECT_EQ(c.GetElement(0), nullptr);
    EXPECT_EQ(c.GetElement(-1), nullptr);
    int values[] = {5, 6, 7};
    for (int& v : values)
        c.AddElement(0, nullptr, &v, nullptr);  // always at the back
    // A null value appends a default-constructed element, here 0.
    c.AddElement(0, nullptr, nullptr, nullptr);
    EXPECT_EQ(std::vector<int>(d.begin(), d.end()), (std::vector<int>{5, 6, 7, 0}));
    EXPECT_EQ(c.GetElementName(3), "3");
    // A negative index reads the first element, while an index at or past the size gives null.
    EXPECT_EQ(*static_cast<int*>(c.GetElement(-2)), 5);
    EXPECT_EQ(c.GetElement(4), nullptr);
    c.RemoveElement(4);
    c.RemoveElement(-1);
    c.SetElement(0, nullptr, &values[0], nullptr);
    // Both out-of-range removals did nothing, and SetElement did not change the size.
    EXPECT_EQ(d.size(), 4u);
    c.RemoveElement(1);
    EXPECT_EQ(std::vector<int>(d.begin(), d.end()), (std::vector<int>{5, 7, 0}));
}

TEST(List, IsElementAndClearAndDelete)
{
    List<std::string> l;
    l.push_back("a");
    l.push_back("b");
    EXPECT_TRUE(l.IsElement(std::string("b")));
    EXPECT_FALSE(l.IsElement(std::string("c")));

    Node::sDeleted = 0;
    List<Node*> owned;
    owned.push_back(new Node("x"));
    owned.push_back(nullptr);
    owned.push_back(new Node("y"));
    // The null entry deletes nothing, so only two Nodes count as deleted.
    owned.clear_and_delete();
    EXPECT_EQ(Node::sDeleted, 2);
    EXPECT_TRUE(owned.empty());
}
