// Change callbacks of property sets: pending marks, children that see a change, delivery passes.

#include "support/PropertySetTestHelpers.h"

#include <fstream>
#include <iterator>

using namespace zqtest;

namespace {

class PropertySetNotifyTest : public PropertySetTest {
protected:
    // Allocates a CallRecorder that appends each delivered value to calls, registers it under key
    // with owner as its tag for RemoveAllCallbacks, and returns it so a test can set its mOnCall.
    // The tests never delete these recorders themselves.
    CallRecorder* Watch(PropertySet& set, const char* key, std::vector<int>* calls, void* owner = nullptr)
    {
        CallRecorder* recorder = new CallRecorder(calls, owner);
        EXPECT_TRUE(set.AddCallback(K(key), recorder));
        return recorder;
    }
};

// Two writes before any delivery: nothing is called until the update. The set appears once in the
// modified list, the callback hears only the last value, and a second update with nothing pending
// calls nothing.
TEST_F(PropertySetNotifyTest, ChangesAreDeliveredOnceWithTheLastValue)
{
    Handle<PropertySet> hs = NewSet("s.prop");
    PropertySet& s = *hs.ObjectPointer();
    std::vector<int> calls;
    Watch(s, "k", &calls);
    s.SetKeyValue(K("k"), 1);
    s.SetKeyValue(K("k"), 2);
    EXPECT_TRUE(calls.empty());
    // Two changes to the same set still leave a single entry in the global list.
    EXPECT_EQ(PropertySet::smModifiedPropertySetList.size(), 1);
    PropertySet::UpdatePropertyChanges();
    EXPECT_EQ(calls, (std::vector<int>{2}));
    EXPECT_TRUE(PropertySet::smModifiedPropertySetList.empty());
    PropertySet::UpdatePropertyChanges();
    EXPECT_EQ(calls.size(), 1u);
}

// in inherits k from p, while ov holds its own k. grand inherits through ov, so p's change is
// hidden from both ov and grand.
TEST_F(PropertySetNotifyTest, ChildrenHearOnlyChangesTheySee)
{
    Handle<PropertySet> hp = NewSet("p.prop"), hin = NewSet("inherits.prop"), hov = NewSet("overrides.prop");
    Handle<PropertySet> hgrand = NewSet("grandchild.prop");
    PropertySet &p = *hp.ObjectPointer(), &in = *hin.ObjectPointer(), &ov = *hov.ObjectPointer();
    PropertySet& grand = *hgrand.ObjectPointer();
    in.AddParent(hp, false);
    ov.AddParent(hp, false);
    grand.AddParent(hov, false);
    ov.SetKeyValue(K("k"), 100);
    // Delivers the pending mark left by ov's override before the callbacks exist, so none of them
    // hears 100.
    PropertySet::UpdatePropertyChanges();

    std::vector<int> inCalls, ovCalls, grandCalls;
    Watch(in, "k", &inCalls);
    Watch(ov, "k", &ovCalls);
    Watch(grand, "k", &grandCalls);
    // Only in resolves k to p, so this change reaches in alone.
    p.SetKeyValue(K("k"), 7);
    PropertySet::UpdatePropertyChanges();
    EXPECT_EQ(inCalls, (std::vector<int>{7}));
    EXPECT_TRUE(ovCalls.empty());
    EXPECT_TRUE(grandCalls.empty());

    // Removing the override: at processing time both hear the parent's value.
    ov.RemoveKey(K("k"));
    // With the override gone, ov and grand both resolve k to p's 7 when the pass runs, so each is
    // called once with 7.
    PropertySet::UpdatePropertyChanges();
    EXPECT_EQ(ovCalls, (std::vector<int>{7}));
    EXPECT_EQ(grandCalls, (std::vector<int>{7}));
}

// A change made inside a callback is delivered within the same UpdatePropertyChanges: a=3 makes
// b=30, which b's callback hears before the update returns.
TEST_F(PropertySetNotifyTest, CallbacksThatChangeKeysAreHeardInLaterPasses)
{
    Handle<PropertySet> hs = NewSet("s.prop");
    PropertySet& s = *hs.ObjectPointer();
    std::vector<int> aCalls, bCalls;
    CallRecorder* a = Watch(s, "a", &aCalls);
    Watch(s, "b", &bCalls);
    // mOnCall gets the same value pointer the recorder reads; here it is read as an int and scaled
    // by ten.
    a->mOnCall = [&](void* value) { s.SetKeyValue(K("b"), *static_cast<int*>(value) * 10); };
    s.SetKeyValue(K("a"), 3);
    PropertySet::UpdatePropertyChanges();
    EXPECT_EQ(aCalls, (std::vector<int>{3}));
    EXPECT_EQ(bCalls, (std::vector<int>{30}));
}

// a's callback writes b=value+1 and b's callback writes a=value+1 (0, 1, 2, ...), so the change
// never settles on its own.
TEST_F(PropertySetNotifyTest, ChangeLoopsStopAfterTenPasses)
{
    Handle<PropertySet> hs = NewSet("s.prop");
    PropertySet& s = *hs.ObjectPointer();
    std::vector<int> aCalls, bCalls;
    CallRecorder* a = Watch(s, "a", &aCalls);
    CallRecorder* b = Watch(s, "b", &bCalls);
    a->mOnCall = [&](void* value) { s.SetKeyValue(K("b"), *static_cast<int*>(value) + 1); };
    b->mOnCall = [&](void* value) { s.SetKeyValue(K("a"), *static_cast<int*>(value) + 1); };
    s.SetKeyValue(K("a"), 0);
    // Runs this set's pending changes directly rather than through the global list. The bounds
    // show the loop is cut after about ten passes, with at most ten calls for each key.
    s.ProcessModifications(false);
    EXPECT_LE(aCalls.size(), 10u);
    EXPECT_LE(bCalls.size(), 10u);
    EXPECT_GE(aCalls.size(), 9u);
    // The lambdas capture this test's locals by reference, so they are cleared before the test
    // ends while a change may still be pending.
    a->mOnCall = nullptr;
    b->mOnCall = nullptr;
}

// Two sets whose callbacks change each other would keep the list busy forever; the update
// returns and the rest waits for the next one.
TEST_F(PropertySetNotifyTest, SetsChangingEachOtherDoNotHoldUpTheFrame)
{
    Handle<PropertySet> ha = NewSet("a.prop"), hb = NewSet("b.prop");
    PropertySet &a = *ha.ObjectPointer(), &b = *hb.ObjectPointer();
    std::vector<int> aCalls, bCalls;
    CallRecorder* onA = Watch(a, "k", &aCalls);
    CallRecorder* onB = Watch(b, "k", &bCalls);
    onA->mOnCall = [&](void* value) { b.SetKeyValue(K("k"), *static_cast<int*>(value) + 1); };
    onB->mOnCall = [&](void* value) { a.SetKeyValue(K("k"), *static_cast<int*>(value) + 1); };
    a.SetKeyValue(K("k"), 0);
    PropertySet::UpdatePropertyChanges();
    // The update returned with work left, so the list still holds a set.
    EXPECT_FALSE(PropertySet::smModifiedPropertySetList.empty());
    const size_t firstFrame = aCalls.size();
    EXPECT_GT(firstFrame, 0u);
    // The next update carries on from where the first stopped, so more calls reach a.
    PropertySet::UpdatePropertyChanges();
    EXPECT_GT(aCalls.size(), firstFrame);
    onA->mOnCall = nullptr;
    onB->mOnCall = nullptr;
    // With both hooks cleared, this update delivers what remains without writing anything new.
    PropertySet::UpdatePropertyChanges();
}

TEST_F(PropertySetNotifyTest, RemovingCallbacksByEqualityAndByObject)
{
    Handle<PropertySet> hs = NewSet("s.prop");
    PropertySet& s = *hs.ObjectPointer();
    // The returned function writes to key "target". It is added as a callback on k below, and
    // RemoveCallback later finds it through an equal object.
    PropertyKeyFunction* stored = s.AllocateKeyFunction(K("target"));
    EXPECT_EQ(stored->mCallKind, FunctionBase::ePropertyKeyFunction);
    s.AddCallback(K("k"), stored);
    // equal matches stored in set and key; other differs only in its key.
    PropertyKeyFunction equal(&s, K("target"));
    PropertyKeyFunction other(&s, K("elsewhere"));
    // A null callback asks whether k has any callback at all.
    EXPECT_TRUE(s.HasCallback(K("k"), nullptr));
    EXPECT_TRUE(s.HasCallback(K("k"), stored));
    // HasCallback matches by pointer, so an equal but distinct object is not found.
    // RemoveCallback, checked next, matches by equality.
    EXPECT_FALSE(s.HasCallback(K("k"), &equal));
    EXPECT_FALSE(s.RemoveCallback(K("k"), &other));
    EXPECT_TRUE(s.RemoveCallback(K("k"), &equal));  // deletes the stored one, not the argument
    EXPECT_FALSE(s.HasCallback(K("k"), nullptr));

    int owner1 = 0, owner2 = 0;
    std::vector<int> calls;
    Watch(s, "x", &calls, &owner1);
    Watch(s, "y", &calls, &owner1);
    Watch(s, "y", &calls, &owner2);
    // Removes both callbacks tagged owner1, on x and on y, and leaves owner2's callback on y.
    s.RemoveAllCallbacks(&owner1);
    EXPECT_FALSE(s.HasCallback(K("x"), nullptr));
    EXPECT_TRUE(s.HasCallback(K("y"), nullptr));
    s.SetKeyValue(K("y"), 5);
    PropertySet::UpdatePropertyChanges();
    // Only owner2's recorder is left, so the value 5 is recorded once.
    EXPECT_EQ(calls, (std::vector<int>{5}));
}

TEST_F(PropertySetNotifyTest, AKeyFunctionWritesItsKey)
{
    Handle<PropertySet> hs = NewSet("s.prop");
    PropertySet& s = *hs.ObjectPointer();
    PropertyKeyFunction* writer = s.AllocateKeyFunction(K("driven"));
    int value = 12;
    // Calling the function with an int value and the int description stores 12 as an own key of s.
    writer->Call(&value, MetaClassDescription_Typed<int>::GetMetaClassDescription());
    EXPECT_EQ(*IntAt(s, "driven", false), 12);
    // This function was never added as a callback, so the test deletes it itself.
    delete writer;
}

TEST_F(PropertySetNotifyTest, CallAllCallbacksRunsWithoutPendingChanges)
{
    Handle<PropertySet> hs = NewSet("s.prop");
    PropertySet& s = *hs.ObjectPointer();
    s.SetKeyValue(K("k"), 4);
    s.SetKeyValue(K("j"), 6);
    // Flushes the pending marks of the initial values, so only the CallAllCallbacks calls below
    // record anything.
    PropertySet::UpdatePropertyChanges();
    int mine = 0, theirs = 0;
    std::vector<int> myCalls, theirCalls;
    Watch(s, "k", &myCalls, &mine);
    Watch(s, "j", &theirCalls, &theirs);
    // A callback on a key with no value is never called, which is why myCalls holds only the value
    // of k.
    Watch(s, "absent", &myCalls, &mine);
    // With an owner, only that owner's callbacks run, each with the key's current value.
    s.CallAllCallbacks(&mine);
    EXPECT_EQ(myCalls, (std::vector<int>{4}));
    EXPECT_TRUE(theirCalls.empty());
    // Without an owner, every callback runs again. No change is queued by either call.
    s.CallAllCallbacks();
    EXPECT_EQ(myCalls, (std::vector<int>{4, 4}));
    EXPECT_EQ(theirCalls, (std::vector<int>{6}));
    EXPECT_TRUE(PropertySet::smModifiedPropertySetList.empty());
}

// A callback that removes itself and another key's callbacks while the delivery runs: the
// removed ones are not called again and nothing freed is touched (checked by the sanitizers).
TEST_F(PropertySetNotifyTest, CallbacksMayRemoveCallbacksWhileTheyRun)
{
    Handle<PropertySet> hs = NewSet("s.prop");
    PropertySet& s = *hs.ObjectPointer();
    int owner = 0;
    std::vector<int> calls, laterCalls;
    CallRecorder* first = Watch(s, "a", &calls);
    Watch(s, "b", &laterCalls, &owner);
    Watch(s, "b", &laterCalls, &owner);
    // While it runs, this callback removes both owner-tagged callbacks on b and then itself.
    first->mOnCall = [&](void*) {
        s.RemoveAllCallbacks(&owner);
        s.RemoveCallback(K("a"), first);
    };
    s.SetKeyValue(K("a"), 1);
    // Both keys are pending before the pass, so b's callbacks are removed while their change is
    // still queued.
    s.SetKeyValue(K("b"), 2);
    PropertySet::UpdatePropertyChanges();
    EXPECT_EQ(calls, (std::vector<int>{1}));
    EXPECT_TRUE(laterCalls.empty());
    EXPECT_FALSE(s.HasCallback(K("a"), nullptr));
    EXPECT_FALSE(s.HasCallback(K("b"), nullptr));
}

// Bound methods and functions of each argument form, each recording the text it got.
struct NameListener {
    void ByVal(String v) { mCalls.push_back("val " + std::string(v.c_str())); }
    void ByRef(String& v) { mCalls.push_back("ref " + std::string(v.c_str())); }
    void ByPtr(String* v) { mCalls.push_back("ptr " + std::string(v->c_str())); }
    void ByConstRef(const String& v) { mCalls.push_back("cref " + std::string(v.c_str())); }
    std::vector<std::string> mCalls;
};
void PtrModifyRefCount(NameListener*, int) {}
std::vector<std::string> gFreeCalls;
void FreeByVal(String v) { gFreeCalls.push_back("free " + std::string(v.c_str())); }
void FreeByConstRef(const String& v) { gFreeCalls.push_back("free cref " + std::string(v.c_str())); }

// A file storing a number under a key whose bindings take text: the bindings are not called (the
// number is no text to read), each says so on the console; a text value reaches them all.
TEST_F(PropertySetNotifyTest, BindingsIgnoreAValueOfAnotherClassWithALine)
{
    // Loads the raw file into the fixture's data map under the name the handle below asks for.
    std::ifstream in(std::string(ZQ_TEST_DATA_DIR) + "/prop/number_as_text.prop", std::ios::binary);
    mpData->mFiles["number_as_text.prop"] =
        std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    Handle<PropertySet> hs("number_as_text.prop");
    PropertySet* s = hs.ObjectPointer();
    ASSERT_NE(s, nullptr);
    // The file stores Name as a float, not as text.
    ASSERT_NE(s->GetKeyValue<float>(K("Name"), false), nullptr);

    NameListener listener;
    gFreeCalls.clear();
    s->AddCallback(K("Name"), new Method1<NameListener, String>(&listener, &NameListener::ByVal));
    s->AddCallback(K("Name"), new Method1<NameListener, String>(&listener, &NameListener::ByRef));
    s->AddCallback(K("Name"), new Method1<NameListener, String>(&listener, &NameListener::ByPtr));
    s->AddCallback(K("Name"), new Method1<NameListener, String>(&listener, &NameListener::ByConstRef));
    s->AddCallback(K("Name"), new Function1<String>(&FreeByVal));
    s->AddCallback(K("Name"), new Function1<String>(&FreeByConstRef));
    mLines.mLines.clear();
    s->CallAllCallbacks();
    EXPECT_TRUE(listener.mCalls.empty());
    EXPECT_TRUE(gFreeCalls.empty());
    // One line names the float class for each of the six bindings that refused it.
    EXPECT_EQ(mLines.CountOf("\"float\""), 6);

    s->SetKeyValue(K("Name"), String("lantern"));
    PropertySet::UpdatePropertyChanges();
    // A String reaches every argument form, in the order the bindings were added.
    EXPECT_EQ(listener.mCalls, (std::vector<std::string>{"val lantern", "ref lantern", "ptr lantern", "cref lantern"}));
    EXPECT_EQ(gFreeCalls, (std::vector<std::string>{"free lantern", "free cref lantern"}));
    s->RemoveAllCallbacks(&listener);
    // The method bindings are removed by their listener. The two free functions were added without
    // an owner and are removed next with a null owner.
    s->RemoveAllCallbacks(nullptr);
}

}  // namespace
