#include "core/memory/Ptr.h"
#include "core/memory/WeakPtr.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::vector<std::string> sgEvents;

// Counts references and deletes itself at 0, logging every call.
class Counted {
public:
    explicit Counted(const char* name) : mName(name) {}
    virtual ~Counted() { sgEvents.push_back(std::string("delete ") + mName); }
    int mRefs = 0;
    const char* mName;
};

void PtrModifyRefCount(Counted* obj, int delta)
{
    sgEvents.push_back(std::string(delta > 0 ? "+" : "-") + obj->mName);
    obj->mRefs += delta;
    if (obj->mRefs == 0)
        delete obj;
}

}  // namespace

TEST(PtrTest, NewReferenceIsTakenBeforeTheOldIsDropped)
{
    sgEvents.clear();
    Counted* a = new Counted("a");
    {
        Ptr<Counted> p(a);
        Ptr<Counted> q(p);
        EXPECT_EQ(a->mRefs, 2);
        p = a;  // self-assignment with one reference left would die in the wrong order
        q = nullptr;
        EXPECT_EQ(a->mRefs, 1);
        const Ptr<Counted>& same = p;
        p = same;
        EXPECT_EQ(a->mRefs, 1);
        p = new Counted("b");
    }
    EXPECT_EQ(sgEvents, (std::vector<std::string>{"+a", "+a", "+a", "-a", "-a", "+a", "-a", "+b", "-a", "delete a",
                                                  "-b", "delete b"}));
}

TEST(PtrTest, DeleteObjectBypassesTheCount)
{
    sgEvents.clear();
    Ptr<Counted> p(new Counted("c"));
    p.DeleteObject();
    EXPECT_EQ(p.Get(), nullptr);
    EXPECT_EQ(sgEvents, (std::vector<std::string>{"+c", "delete c"}));
}

namespace {

class Other {
public:
    virtual ~Other() {}
    int mPad = 7;
};

// The WeakPointerID part is not at the start of the object, so a wrong cast
// shows up as a wrong address.
class Target : public Other, public WeakPointerID {
public:
    int mValue = 42;
};

int64_t SlotBytes() { return WeakPointerSlot::smMyGPool.GetNumAllocatedBytes(); }

}  // namespace

TEST(WeakPtrTest, ObjectDiesFirst)
{
    const int64_t before = SlotBytes();
    Target* t = new Target;
    WeakPtr<Target>* w1 = new WeakPtr<Target>(t);
    WeakPtr<Target> w2;
    w2 = t;
    EXPECT_EQ(w1->Get(), t);
    EXPECT_EQ(w2->mValue, 42);
    ASSERT_NE(t->mpWeakPointerSlot, nullptr);
    EXPECT_EQ(t->mpWeakPointerSlot->mWeakPointerCount, 2);
    WeakPointerSlot* slot = t->mpWeakPointerSlot;

    delete t;
    EXPECT_EQ(w1->Get(), nullptr);
    EXPECT_EQ(w2.Get(), nullptr);
    EXPECT_EQ(slot->mWeakPointerCount, 2);
    delete w1;
    EXPECT_EQ(w2.GetSlot(), slot);
    w2 = nullptr;  // last reference: the slot goes
    EXPECT_EQ(SlotBytes(), before);
}

TEST(WeakPtrTest, PointerDiesFirst)
{
    const int64_t before = SlotBytes();
    Target* t = new Target;
    EXPECT_EQ(SlotBytes(), before);
    {
        WeakPtr<Target> w(t);
        EXPECT_EQ(SlotBytes(), before + int64_t(sizeof(WeakPointerSlot)));  // made on first use
    }
    // The object keeps its slot, count 0, for the rest of its life.
    ASSERT_NE(t->mpWeakPointerSlot, nullptr);
    EXPECT_EQ(t->mpWeakPointerSlot->mWeakPointerCount, 0);
    EXPECT_EQ(t->mpWeakPointerSlot->mpObj, static_cast<WeakPointerID*>(t));
    {
        WeakPtr<Target> again(t);  // reuses the slot
        EXPECT_EQ(t->mpWeakPointerSlot->mWeakPointerCount, 1);
    }
    delete t;
    EXPECT_EQ(SlotBytes(), before);
}

TEST(WeakPtrTest, ReassignAndCopies)
{
    Target a, b;
    WeakPtr<Target> w(&a);
    w = &a;
    EXPECT_EQ(a.mpWeakPointerSlot->mWeakPointerCount, 1);
    {
        WeakPtr<Target> copy(w);
        WeakPtr<Target> assigned;
        assigned = w;
        const WeakPtr<Target>& same = assigned;
        assigned = same;
        EXPECT_EQ(a.mpWeakPointerSlot->mWeakPointerCount, 3);
        EXPECT_EQ(copy.Get(), &a);
    }
    EXPECT_EQ(a.mpWeakPointerSlot->mWeakPointerCount, 1);
    w = &b;
    EXPECT_EQ(a.mpWeakPointerSlot->mWeakPointerCount, 0);
    EXPECT_EQ(b.mpWeakPointerSlot->mWeakPointerCount, 1);

    // Copying an object does not copy its weak identity.
    Target c(b);
    EXPECT_EQ(c.mpWeakPointerSlot, nullptr);
    c = b;
    EXPECT_EQ(c.mpWeakPointerSlot, nullptr);
    EXPECT_EQ(w.Get(), &b);
}
