// Stored callables and callback lists. Deletion of removed callables is checked by ASan: a
// callable that is not deleted leaks, one deleted twice or while in use is reported.

#include "meta/props/Callbacks.h"
#include "core/text/String.h"
#include "meta/props/FunctionBase.h"

#include <gtest/gtest.h>

#include <functional>

#include <string>
#include <vector>

namespace {

// Exercises Callbacks<int> lists of bound member functions and free functions. Each callable
// appends a "name:form value" string to gCalls, which the fixture clears before every test, so
// tests compare the exact calls and their order. Listener counts the references bindings take
// through its PtrModifyRefCount overload. Acting runs a one-shot action from inside its callback,
// so a list can be changed while it is being called. Further tests cover removal matching,
// equality of callables, the not-owned flag, pool allocation and the script forms that add
// nothing.
std::vector<std::string> gCalls;

// Counts the references Ptr takes on it.
class Listener {
public:
    explicit Listener(const char* name) : mName(name) {}
    virtual ~Listener() = default;

    void ByVal(int v) { gCalls.push_back(mName + ":val" + std::to_string(v)); }
    // Records the old value, then increments the caller's int, so every callback after it sees the
    // new value.
    void ByRef(int& v) { gCalls.push_back(mName + ":ref" + std::to_string(v++)); }
    void ByPtr(int* v) { gCalls.push_back(mName + ":ptr" + std::to_string(*v)); }
    void ByConstRef(const int& v) { gCalls.push_back(mName + ":cref" + std::to_string(v)); }
    // Virtual, so a binding made through a Listener pointer reaches DerivedListener's override.
    virtual void Virtual(const int& v) { gCalls.push_back(mName + ":base" + std::to_string(v)); }

    // Removes its own callback while it runs.
    void RemoveSelf(const int& v)
    {
        gCalls.push_back(mName + ":self" + std::to_string(v));
        // Expects removal to succeed while the list is in the middle of calling this very
        // callback.
        EXPECT_TRUE(mpList->RemoveCallback(this, &Listener::RemoveSelf));
    }

    std::string mName;
    // Raised and lowered only by PtrModifyRefCount below.
    int mRefs = 0;
    // Set only by tests that bind RemoveSelf.
    Callbacks<int>* mpList = nullptr;
};

// Found for Listener bindings. Each binding the list holds adds 1 and gives it back when removed
// or cleared, which the mRefs checks rely on.
void PtrModifyRefCount(Listener* listener, int delta) { listener->mRefs += delta; }

class DerivedListener : public Listener {
public:
    using Listener::Listener;
    void Virtual(const int& v) override { gCalls.push_back(mName + ":derived" + std::to_string(v)); }
};

void FreeByVal(int v) { gCalls.push_back("free:val" + std::to_string(v)); }
void FreeByConstRef(const int& v) { gCalls.push_back("free:cref" + std::to_string(v)); }

// Records its call, then does what the test asks of it, once.
struct Acting {
    std::string mName;
    std::function<void()> mAction;
    void Act(const int& v)
    {
        gCalls.push_back(mName + std::to_string(v));
        // The action is moved out and cleared before it runs. A nested call of the list that
        // reaches this object again then only records, which the nested case expects ("a9" with no
        // second action).
        const std::function<void()> action = std::move(mAction);
        mAction = nullptr;
        if (action)
            action();
    }
};
// Acting needs no counting, but a binding needs an overload to call.
void PtrModifyRefCount(Acting*, int) {}

class CallbackList : public ::testing::Test {
protected:
    void SetUp() override { gCalls.clear(); }
};

}  // namespace

TEST_F(CallbackList, EveryFormIsCalledInOrderOfAddition)
{
    Listener a("a"), b("b");
    Callbacks<int> list;
    EXPECT_TRUE(list.AddCallback(&a, &Listener::ByVal));
    EXPECT_TRUE(list.AddCallback(&b, &Listener::ByRef));
    EXPECT_TRUE(list.AddCallback(&a, &Listener::ByPtr));
    EXPECT_TRUE(list.AddCallback(&b, &Listener::ByConstRef));
    // The list takes over the new callable, and Clear deletes it; the header's ASan note covers a
    // missed or double delete.
    EXPECT_TRUE(list.AddCallback(new Function1<int>(&FreeByVal)));
    EXPECT_TRUE(list.AddCallback(new Function1<int>(&FreeByConstRef)));
    EXPECT_EQ(list.GetNumCallbacks(), 6);
    // Each object is bound twice, so each holds two references.
    EXPECT_EQ(a.mRefs, 2);
    EXPECT_EQ(b.mRefs, 2);

    int value = 5;
    // Trace: a:val5 and b:ref5 see 5. ByRef raises value to 6, so a:ptr6, b:cref6 and both free
    // functions see 6.
    list(value);
    // The by-reference method changed the argument for the callbacks after it.
    EXPECT_EQ(gCalls, (std::vector<std::string>{"a:val5", "b:ref5", "a:ptr6", "b:cref6", "free:val6", "free:cref6"}));
    EXPECT_EQ(value, 6);

    // Clear gives back every reference the bindings held.
    list.Clear();
    EXPECT_EQ(list.GetNumCallbacks(), 0);
    EXPECT_EQ(a.mRefs, 0);
    EXPECT_EQ(b.mRefs, 0);
}

TEST_F(CallbackList, ACallbackMayRemoveItselfWhileCalled)
{
    Listener a("a"), self("s"), c("c");
    Callbacks<int> list;
    self.mpList = &list;
    list.AddCallback(&a, &Listener::ByConstRef);
    list.AddCallback(&self, &Listener::RemoveSelf);
    list.AddCallback(&c, &Listener::ByConstRef);

    // In the first call, s removes itself and c still runs. In the second call, s is gone.
    list(1);
    list(2);
    EXPECT_EQ(gCalls, (std::vector<std::string>{"a:cref1", "s:self1", "c:cref1", "a:cref2", "c:cref2"}));
    EXPECT_EQ(list.GetNumCallbacks(), 2);
    // The removed binding gave its reference back.
    EXPECT_EQ(self.mRefs, 0);

    // The last callback removing itself ends the walk cleanly too.
    list.AddCallback(&self, &Listener::RemoveSelf);
    gCalls.clear();
    list(3);
    // self is now last, and its removal ends the walk without touching anything after it.
    EXPECT_EQ(gCalls, (std::vector<std::string>{"a:cref3", "c:cref3", "s:self3"}));
    EXPECT_EQ(list.GetNumCallbacks(), 2);
}

// A callback that changes its list while the list is called: one removed before its turn is not
// called (and is deleted at once: ASan sees any later use), one added waits for the next call, and
// a call of the list from inside a callback nests.
TEST_F(CallbackList, ACallbackMayRemoveOthersAndAddNewOnesWhileCalled)
{
    const struct {
        const char* mWhat;
        // In the tests below, mFirst and mSecond are the calls expected from list(1) and then
        // list(2).
        int mActor;  // the index of the one that acts
        std::function<void(Callbacks<int>&, std::vector<Acting>&)> mAction;
        std::vector<std::string> mFirst, mSecond;
    } cases[] = {
        {"removes the next",
         0,
         [](Callbacks<int>& l, std::vector<Acting>& a) { l.RemoveCallback(&a[1], &Acting::Act); },
         {"a1", "c1"},
         {"a2", "c2"}},
        {"removes the last",
         0,
         [](Callbacks<int>& l, std::vector<Acting>& a) { l.RemoveCallback(&a[2], &Acting::Act); },
         {"a1", "b1"},
         {"a2", "b2"}},
        {"removes the first",
         2,
         [](Callbacks<int>& l, std::vector<Acting>& a) { l.RemoveCallback(&a[0], &Acting::Act); },
         {"a1", "b1", "c1"},
         {"b2", "c2"}},
        {"empties the list", 1, [](Callbacks<int>& l, std::vector<Acting>&) { l.Clear(); }, {"a1", "b1"}, {}},
        {"adds one",
         1,
         [](Callbacks<int>& l, std::vector<Acting>& a) { l.AddCallback(&a[3], &Acting::Act); },
         {"a1", "b1", "c1"},
         {"a2", "b2", "c2", "d2"}},
        {"calls the list again, which removes the last",
         0,
         [](Callbacks<int>& l, std::vector<Acting>& a) {
             // a acts first. Its nested call records a9 (its own action is already cleared), then
             // b9, whose action removes c before c's turn. Back in the outer walk, b1 runs and c
             // is gone.
             a[1].mAction = [&l, &a] { l.RemoveCallback(&a[2], &Acting::Act); };
             l(9);
         },
         {"a1", "a9", "b9", "b1"},
         {"a2", "b2"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mWhat);
        gCalls.clear();
        // All four actors exist before any is added, so the pointers the list holds into the
        // vector stay valid.
        std::vector<Acting> actors = {{"a", nullptr}, {"b", nullptr}, {"c", nullptr}, {"d", nullptr}};
        Callbacks<int> list;
        for (int i = 0; i < 3; ++i)
            list.AddCallback(&actors[i], &Acting::Act);
        // Captures list and actors by reference. The action runs only once, from the actor's first
        // call.
        actors[c.mActor].mAction = [&] { c.mAction(list, actors); };
        list(1);
        EXPECT_EQ(gCalls, c.mFirst);
        gCalls.clear();
        list(2);
        EXPECT_EQ(gCalls, c.mSecond);
    }
}

TEST_F(CallbackList, RemovingMatchesObjectAndMethod)
{
    Listener a("a"), b("b");
    Callbacks<int> list;
    list.AddCallback(&a, &Listener::ByConstRef);
    list.AddCallback(&a, &Listener::ByConstRef);
    list.AddCallback(&b, &Listener::ByConstRef);

    // Never added: other object, other method, other form of the same object.
    EXPECT_FALSE(list.RemoveCallback(&b, &Listener::Virtual));
    EXPECT_FALSE(list.RemoveCallback(&a, &Listener::ByVal));
    Listener stranger("x");
    EXPECT_FALSE(list.RemoveCallback(&stranger, &Listener::ByConstRef));
    EXPECT_EQ(list.GetNumCallbacks(), 3);
    EXPECT_EQ(stranger.mRefs, 0);  // the temporary binding gave its reference back

    // Added twice, removed once: one is left and still called.
    EXPECT_TRUE(list.RemoveCallback(&a, &Listener::ByConstRef));
    // a was added twice, so one removal leaves one reference.
    EXPECT_EQ(a.mRefs, 1);
    list(7);
    EXPECT_EQ(gCalls, (std::vector<std::string>{"a:cref7", "b:cref7"}));

    // A callable of another list is not this list's to remove.
    Callbacks<int> other;
    other.AddCallback(&b, &Listener::ByVal);
    // The first callable of the other list, used to show that this list rejects it.
    FunctionBase* foreign = other.GetFirst();
    EXPECT_FALSE(list.RemoveCallback(foreign));
    EXPECT_EQ(other.GetNumCallbacks(), 1);
    // A null callable is rejected rather than searched for.
    EXPECT_FALSE(list.RemoveCallback(static_cast<FunctionBase*>(nullptr)));
}

TEST_F(CallbackList, RemoveCallbacksTakesEveryBindingOfAnObject)
{
    Listener a("a"), b("b"), c("c");
    Callbacks<int> list;
    list.AddCallback(&a, &Listener::ByConstRef);
    list.AddCallback(&b, &Listener::ByVal);
    list.AddCallback(&a, &Listener::ByVal);
    list.AddCallback(&c, &Listener::ByVal);
    list.AddCallback(&a, &Listener::ByPtr);
    list.AddCallback(new Function1<int>(&FreeByVal));

    // Removes all three bindings of a, whatever their method, and returns that count. The second
    // call finds none, and the free function stays.
    EXPECT_EQ(list.RemoveCallbacks(&a), 3);
    EXPECT_EQ(a.mRefs, 0);
    EXPECT_EQ(list.RemoveCallbacks(&a), 0);
    list(4);
    EXPECT_EQ(gCalls, (std::vector<std::string>{"b:val4", "c:val4", "free:val4"}));
}

TEST_F(CallbackList, BoundObjectsDecideTheCall)
{
    DerivedListener derived("d");
    Callbacks<int> list;
    // Bound through a base pointer and the base method pointer, the call still dispatches to the
    // override.
    list.AddCallback(static_cast<Listener*>(&derived), &Listener::Virtual);
    list(1);
    EXPECT_EQ(gCalls, (std::vector<std::string>{"d:derived1"}));

    // A method callable without an object does nothing.
    Listener other("o");  // outlives the callable bound to it below
    // With no object bound, both Call and the call operator do nothing, as the unchanged gCalls
    // size shows.
    Method1<Listener, int> unbound(nullptr, &Listener::ByConstRef);
    int value = 2;
    unbound.Call(value);
    unbound(value);
    EXPECT_EQ(gCalls.size(), 1u);
    EXPECT_EQ(unbound.GetMethodObj(), nullptr);

    // Rebinding moves the reference.
    unbound.ResetMethodObjectPointer(&other);
    EXPECT_EQ(other.mRefs, 1);
    unbound(value);
    EXPECT_EQ(gCalls.back(), "o:cref2");
    // The argument's description is int's own.
    EXPECT_EQ(unbound.GetArg1MetaClassDescription(), MetaClassDescription_Typed<int>::GetMetaClassDescription());
}

TEST_F(CallbackList, EqualityNeedsTheSameInstantiationTargetAndObject)
{
    Listener a("a"), b("b");
    const Method1<Listener, int> m(&a, &Listener::ByConstRef);
    struct Case {
        const char* what;
        const FunctionBase& other;
        bool equal;
    };
    const Method1<Listener, int> same(&a, &Listener::ByConstRef);
    const Method1<Listener, int> otherObject(&b, &Listener::ByConstRef);
    const Method1<Listener, int> otherMethod(&a, &Listener::Virtual);
    const Method1<Listener, int> otherForm(&a, &Listener::ByVal);
    // A null member pointer cast to the short form gives a different instantiation, which is
    // unequal even with the same object.
    const Method1<Listener, short> otherArg(&a, static_cast<void (Listener::*)(short)>(nullptr));
    const Function1<int> freeVal(&FreeByVal);
    const Function1<int> freeValAgain(&FreeByVal);
    const Function1<int> freeCref(&FreeByConstRef);
    const Case cases[] = {
        {"same", same, true},
        {"other object", otherObject, false},
        {"other method", otherMethod, false},
        {"other form", otherForm, false},
        {"other argument type", otherArg, false},
        {"free function", freeVal, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(m.Equals(c.other), c.equal) << c.what;
    // Free-function callables are equal when they name the same function, and never equal to a
    // bound method.
    EXPECT_TRUE(freeVal.Equals(freeValAgain));
    EXPECT_FALSE(freeVal.Equals(freeCref));
    EXPECT_FALSE(freeVal.Equals(m));
}

namespace {

class Controller {
public:
    int mId = 0;
};

class Watcher {
public:
    void Done(Controller* controller) { mSeen.push_back(controller); }
    std::vector<Controller*> mSeen;
};
void PtrModifyRefCount(Watcher*, int) {}

}  // namespace

// Gives Controller a description, so Callbacks<Controller> can describe its argument.
ZQ_META_CLASS_NAME(Controller);

TEST_F(CallbackList, PointerListsHandTheObjectItself)
{
    Controller controller;
    Watcher w;
    Callbacks<Controller> list;
    list.AddCallback(&w, &Watcher::Done);
    // A Callbacks<Controller> list is called with a pointer and hands that same pointer to methods
    // taking Controller*. Its argument description is Controller's.
    list(&controller);
    ASSERT_EQ(w.mSeen.size(), 1u);
    EXPECT_EQ(w.mSeen[0], &controller);
    EXPECT_EQ(list.GetFirst()->GetArg1MetaClassDescription(),
              MetaClassDescription_Typed<Controller>::GetMetaClassDescription());
}

TEST_F(CallbackList, FlaggedCallablesStayWithTheirOwner)
{
    Function1<int> kept(&FreeByVal);
    // With this flag the list never deletes the callable, which lives on the stack here.
    kept.mFlags |= FunctionBase::kNotOwnedByList;
    {
        Callbacks<int> list;
        EXPECT_TRUE(list.AddCallback(&kept));
        // Adding a callable that is already linked fails.
        EXPECT_FALSE(list.AddCallback(&kept));  // already in
        list(3);
        EXPECT_TRUE(list.RemoveCallback(&kept));
        EXPECT_FALSE(list.RemoveCallback(&kept));
        EXPECT_TRUE(list.AddCallback(&kept));
    }  // the list's end unlinks it without deleting it
    EXPECT_EQ(kept.mpPrev, nullptr);
    EXPECT_EQ(kept.mpNext, nullptr);
    EXPECT_EQ(gCalls, (std::vector<std::string>{"free:val3"}));
}

TEST_F(CallbackList, CallablesComeFromThePoolOfTheirSize)
{
    typedef Method1<Listener, int> Bound;
    // Pools are chosen by the callable's size, so the bound method and the free function may use
    // different pools.
    GPool* methodPool = GPoolForSize<int(sizeof(Bound))>::Get();
    GPool* functionPool = GPoolForSize<int(sizeof(Function1<int>))>::Get();
    ASSERT_NE(methodPool, nullptr);
    ASSERT_NE(functionPool, nullptr);
    EXPECT_GE(methodPool->GetCellSize(), int(sizeof(Bound)));

    Listener a("a");
    Callbacks<int> list;
    const int methodBytes = methodPool->GetNumAllocatedBytes();
    list.AddCallback(&a, &Listener::ByVal);
    // Each add takes exactly one cell from its pool, and Clear returns it.
    EXPECT_EQ(methodPool->GetNumAllocatedBytes(), methodBytes + methodPool->GetCellSize());
    const int functionBytes = functionPool->GetNumAllocatedBytes();
    list.AddCallback(new Function1<int>(&FreeByVal));
    EXPECT_EQ(functionPool->GetNumAllocatedBytes(), functionBytes + functionPool->GetCellSize());
    list.Clear();
    EXPECT_EQ(functionPool->GetNumAllocatedBytes(), functionBytes);
    EXPECT_EQ(methodPool->GetNumAllocatedBytes(), methodBytes);
}

TEST_F(CallbackList, ScriptFunctionsNeedTheScriptHost)
{
    // This program has no script host: the script forms add nothing.
    Callbacks<int> list;
    // Neither the String form nor the int form links anything, so the count stays 0.
    EXPECT_FALSE(list.AddCallback(String("OnEvent")));
    EXPECT_FALSE(list.AddCallback(1));
    EXPECT_EQ(0, list.GetNumCallbacks());
}
