// Property sets in memory: keys, lookups through parents, parent and child links, copying.

#include "meta/ops/PerformMeta.h"
#include "support/PropertySetTestHelpers.h"

#include <map>

using namespace zqtest;

namespace {

// A value that can be made but not copied, whose destructor reads what its constructor set up:
// raw memory in its place would not survive the destructor.
struct UncopiedTally {
    UncopiedTally() = default;
    UncopiedTally(const UncopiedTally&) = delete;
    ~UncopiedTally()
    {
        for (const auto& entry : mCounts)
            sTotal += entry.second;
    }
    // The single entry adds 2 to sTotal per destroyed value, so two destructions give 4.
    std::map<int, int> mCounts{{1, 2}};
    static inline int sTotal = 0;
};

}  // namespace

// Gives the class the name "UncopiedTally" that the refusal lines quote.
ZQ_META_CLASS_NAME(UncopiedTally);

namespace {

TEST_F(PropertySetTest, LookupsTakeOwnKeysThenParentsDepthFirst)
{
    // s has parents p then q; p has parent r.
    Handle<PropertySet> hs = NewSet("s.prop"), hp = NewSet("p.prop"), hq = NewSet("q.prop"), hr = NewSet("r.prop");
    PropertySet &s = *hs.ObjectPointer(), &p = *hp.ObjectPointer(), &q = *hq.ObjectPointer(), &r = *hr.ObjectPointer();
    ASSERT_TRUE(p.AddParent(hr, false));
    ASSERT_TRUE(s.AddParent(hp, false));
    ASSERT_TRUE(s.AddParent(hq, false));
    q.SetKeyValue(K("deep"), 2);
    r.SetKeyValue(K("deep"), 3);  // r (through p) comes before q
    q.SetKeyValue(K("qonly"), 4);
    p.SetKeyValue(K("both"), 5);
    q.SetKeyValue(K("both"), 6);
    s.SetKeyValue(K("both"), 7);  // own key wins

    struct Case {
        const char* key;
        int value;
        PropertySet* retrievedFrom;
    } cases[] = {{"deep", 3, &r}, {"qonly", 4, &q}, {"both", 7, &s}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        ASSERT_NE(IntAt(s, c.key), nullptr);
        EXPECT_EQ(*IntAt(s, c.key), c.value);
        // The set a key is read from is its nearest holder in the search order.
        EXPECT_EQ(s.GetPropertySetKeyIsRetrievedFrom(K(c.key)).ObjectPointer(), c.retrievedFrom);
        EXPECT_TRUE(s.ExistKey(K(c.key), true));
    }
    // With false, only s's own keys are searched.
    EXPECT_EQ(IntAt(s, "deep", false), nullptr);
    EXPECT_FALSE(s.ExistKey(K("deep"), false));
    EXPECT_TRUE(s.ExistParentKey(K("deep")));
    EXPECT_EQ(s.GetKeyMetaClassDescription(K("qonly")), MetaClassDescription_Typed<int>::GetMetaClassDescription());
    // The second argument asks to create the key and the third to search the parents, so with no
    // create and no holder the result is null.
    EXPECT_EQ(s.GetKeyInfo(K("missing"), false, true), nullptr);

    // "both" is overridden by s and introduced by p (the first parent that has it).
    EXPECT_EQ(s.GetPropertySetKeyIsIntroducedFrom(K("both")).ObjectPointer(), &p);
    // "deep" is introduced from r: q also has it, but r is reached first through p.
    EXPECT_EQ(s.GetPropertySetKeyIsIntroducedFrom(K("deep")).ObjectPointer(), &r);

    Set<Symbol> keys;
    // false lists own keys only; true adds every inherited key.
    s.GetKeys(keys, false);
    EXPECT_EQ(keys, (Set<Symbol>{K("both")}));
    s.GetKeys(keys, true);
    EXPECT_EQ(keys, (Set<Symbol>{K("both"), K("deep"), K("qonly")}));
}

TEST_F(PropertySetTest, AnOwnKeyWithoutValueHidesTheParents)
{
    Handle<PropertySet> hs = NewSet("s.prop"), hp = NewSet("p.prop");
    PropertySet &s = *hs.ObjectPointer(), &p = *hp.ObjectPointer();
    s.AddParent(hp, false);
    p.SetKeyValue(K("k"), 1);
    // Creates an own key on s with no value.
    PropertySet::KeyInfo* own = s.GetKeyInfo(K("k"), true, false);
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(s.GetBlindKeyValue(K("k"), true), nullptr);
    // The search through parents stops at s's valueless key rather than reaching p's value 1.
    EXPECT_EQ(s.GetKeyInfo(K("k"), false, true), own);
    // A key without a value has no class description.
    EXPECT_EQ(s.GetKeyMetaClassDescription(K("k")), nullptr);

    // CreateKey keeps an existing key's value; PromoteKeyToLocal copies an inherited one.
    p.SetKeyValue(K("j"), 8);
    // Copies p's value 8 into a new own key of s.
    s.PromoteKeyToLocal(K("j"));
    ASSERT_NE(IntAt(s, "j", false), nullptr);
    EXPECT_EQ(*IntAt(s, "j", false), 8);
    // CreateKey on an existing key keeps its int value even though a String description is given.
    s.CreateKey(K("j"), MetaClassDescription_Typed<String>::GetMetaClassDescription());
    EXPECT_EQ(*IntAt(s, "j", false), 8);
    // A new key gets a default-constructed value of the given class, here an empty String.
    s.CreateKey(K("fresh"), MetaClassDescription_Typed<String>::GetMetaClassDescription());
    ASSERT_NE(s.GetKeyValue<String>(K("fresh"), false), nullptr);
    EXPECT_TRUE(s.GetKeyValue<String>(K("fresh"), false)->empty());
}

TEST_F(PropertySetTest, RemovedKeysStayUntilTheModificationPass)
{
    Handle<PropertySet> hs = NewSet("s.prop"), hp = NewSet("p.prop");
    PropertySet &s = *hs.ObjectPointer(), &p = *hp.ObjectPointer();
    s.AddParent(hp, false);
    p.SetKeyValue(K("k"), 1);
    s.SetKeyValue(K("k"), 2);
    s.SetKeyValue(K("gone"), 3);

    EXPECT_TRUE(s.RemoveKey(K("k")));
    EXPECT_TRUE(s.RemoveKey(K("gone")));
    EXPECT_FALSE(s.RemoveKey(K("never")));
    // Until the pass runs, the removed key still holds its value 2.
    EXPECT_EQ(*static_cast<int*>(s.GetBlindKeyValue(K("k"), false)), 2);
    // Cancels the pending removal, so "gone" survives the pass with 3.
    EXPECT_TRUE(s.UnRemoveKey(K("gone")));
    PropertySet::UpdatePropertyChanges();
    // After the pass s has no own k, and the lookup falls through to p's 1.
    EXPECT_EQ(*IntAt(s, "k"), 1);  // inherited again
    EXPECT_FALSE(s.ExistKey(K("k"), false));
    EXPECT_EQ(*IntAt(s, "gone"), 3);
}

TEST_F(PropertySetTest, AddParentRefusesLoopsAndIgnoresMissingResources)
{
    Handle<PropertySet> ha = NewSet("a.prop"), hb = NewSet("b.prop"), hc = NewSet("c.prop");
    PropertySet &a = *ha.ObjectPointer(), &b = *hb.ObjectPointer(), &c = *hc.ObjectPointer();
    ASSERT_TRUE(a.AddParent(hb, false));
    ASSERT_TRUE(b.AddParent(hc, false));

    EXPECT_FALSE(a.AddParent(hc, false));  // already an ancestor
    EXPECT_FALSE(a.AddParent(ha, false));  // itself
    EXPECT_FALSE(c.AddParent(ha, false));  // a inherits from c: a loop
    // Only two of the three refusals write this exact line.
    EXPECT_EQ(mLines.CountOf("as a parent: the link would close a loop."), 2);
    Handle<PropertySet> missing("nowhere.prop");
    // A handle to a resource that does not exist is accepted but adds nothing, so a's list stays
    // at b alone.
    EXPECT_TRUE(a.AddParent(missing, false));
    EXPECT_EQ(a.mParentList.size(), 1u);
    EXPECT_TRUE(c.mParentList.empty());

    // true searches all ancestors; false checks only the direct parents.
    EXPECT_TRUE(a.IsMyParent(hc, true));
    EXPECT_FALSE(a.IsMyParent(hc, false));
    Set<Handle<PropertySet>> parents;
    // The direct parent b and its parent c.
    a.GetParents(parents, true);
    EXPECT_EQ(parents.size(), 2u);
}

TEST_F(PropertySetTest, ASetWithChildrenHoldsOneLockOnItsRecord)
{
    Handle<PropertySet> hp = NewSet("p.prop"), h1 = NewSet("one.prop"), h2 = NewSet("two.prop");
    PropertySet& p = *hp.ObjectPointer();
    HandleObjectInfo* record = hp.GetHandleObjectInfo();
    EXPECT_EQ(record->mLockCount, 0);
    h1.ObjectPointer()->AddParent(hp, false);
    h2.ObjectPointer()->AddParent(hp, false);
    EXPECT_EQ(p.mChildList.size(), 2u);
    // The second child adds no lock: the count stays 1 while any child remains and drops to 0 only
    // when the last one leaves.
    EXPECT_EQ(record->mLockCount, 1);
    h1.ObjectPointer()->RemoveParent(hp, PropertySet::eKeepLocalKeys);
    EXPECT_EQ(record->mLockCount, 1);
    h2.ObjectPointer()->RemoveParent(hp, PropertySet::eKeepLocalKeys);
    EXPECT_EQ(record->mLockCount, 0);
    EXPECT_TRUE(p.mChildList.empty());
}

TEST_F(PropertySetTest, RemoveParentCanTakeTheKeysItIntroduced)
{
    // eKeepLocalKeys leaves s's "shared" in place. eRemoveLocalKeys drops it, because p also has
    // that key. "mine", which p lacks, survives either way.
    for (PropertySet::PropertyLocalKeyOptions option : {PropertySet::eKeepLocalKeys, PropertySet::eRemoveLocalKeys}) {
        SCOPED_TRACE(int(option));
        // Distinct resource names on each pass, so the two rounds do not share sets.
        const std::string n = std::to_string(int(option));
        Handle<PropertySet> hs = NewSet(("s" + n + ".prop").c_str()), hp = NewSet(("p" + n + ".prop").c_str());
        PropertySet &s = *hs.ObjectPointer(), &p = *hp.ObjectPointer();
        s.AddParent(hp, false);
        p.SetKeyValue(K("shared"), 1);
        s.SetKeyValue(K("shared"), 2);
        s.SetKeyValue(K("mine"), 3);
        s.RemoveParent(hp, option);
        PropertySet::UpdatePropertyChanges();
        EXPECT_TRUE(s.mParentList.empty());
        EXPECT_EQ(s.ExistKey(K("shared"), false), option == PropertySet::eKeepLocalKeys);
        EXPECT_TRUE(s.ExistKey(K("mine"), false));
    }
}

TEST_F(PropertySetTest, CopiesTakeOwnKeysAndDirectParentsOnly)
{
    Handle<PropertySet> hs = NewSet("s.prop"), hp = NewSet("p.prop");
    PropertySet &s = *hs.ObjectPointer(), &p = *hp.ObjectPointer();
    s.AddParent(hp, false);
    s.SetKeyValue(K("own"), 1);
    s.SetKeyValue(K("text"), String("words"));
    p.SetKeyValue(K("inherited"), 2);

    const MetaClassDescription* c = MetaClassDescription_Typed<PropertySet>::GetMetaClassDescription();
    alignas(PropertySet) unsigned char place[sizeof(PropertySet)];
    // Builds the copy through the class description into raw aligned storage. That copy takes own
    // keys and direct parents, unlike the plain constructor checked at the end.
    c->CopyConstruct(place, &s);
    PropertySet& copy = *reinterpret_cast<PropertySet*>(place);
    EXPECT_EQ(*IntAt(copy, "own", false), 1);
    EXPECT_EQ(*copy.GetKeyValue<String>(K("text"), false), "words");
    EXPECT_FALSE(copy.ExistKey(K("inherited"), false));
    // The inherited key is reached through the copied parent link to p.
    EXPECT_EQ(*IntAt(copy, "inherited"), 2);  // through the copied parent
    ASSERT_EQ(copy.mParentList.size(), 1u);
    EXPECT_TRUE(copy.mParentList.front().EqualTo(hp));
    c->Destroy(place);
    // Destroying the copy removed it from p's child list, leaving only s.
    EXPECT_EQ(p.mChildList.size(), 1u);  // the copy left its parent

    // The C++ copy constructor yields an empty set: no keys and no parents.
    PropertySet plain(s);
    EXPECT_TRUE(plain.mKeyMap.empty());
    EXPECT_TRUE(plain.mParentList.empty());
}

TEST_F(PropertySetTest, ChangingACachedSetPinsItOnce)
{
    Handle<PropertySet> hs = NewSet("s.prop");
    HandleObjectInfo* record = hs.GetHandleObjectInfo();
    EXPECT_FALSE(record->TestFlag(HandleObjectInfo::eNotUnloadable));
    hs.ObjectPointer()->SetKeyValue(K("a"), 1);
    hs.ObjectPointer()->SetKeyValue(K("b"), 2);
    // The first change marks the cached set as not unloadable. The second leaves the flag as it is
    // and writes no second line.
    EXPECT_TRUE(record->TestFlag(HandleObjectInfo::eNotUnloadable));
    EXPECT_EQ(mLines.CountOf("\"s.prop\" has been modified, marking it a non-purgable."), 1);
}

TEST_F(PropertySetTest, RemoveRedundantKeysDropsKeysEqualToTheParents)
{
    Handle<PropertySet> hs = NewSet("s.prop"), hp = NewSet("p.prop");
    PropertySet &s = *hs.ObjectPointer(), &p = *hp.ObjectPointer();
    s.AddParent(hp, false);
    p.SetKeyValue(K("same"), 1);
    p.SetKeyValue(K("differs"), 1);
    p.SetKeyValue(K("kept"), 1);
    p.SetKeyValue(K("other class"), 1);
    s.SetKeyValue(K("same"), 1);
    s.SetKeyValue(K("differs"), 2);
    s.SetKeyValue(K("kept"), 1);
    // Keys flagged eKept survive RemoveRedundantKeys even when they equal the parent's value.
    s.GetKeyInfo(K("kept"), false, false)->mFlags |= PropertySet::KeyInfo::eKept;
    s.SetKeyValue(K("other class"), String("1"));
    s.SetKeyValue(K("no parent"), 1);
    s.RemoveRedundantKeys();
    PropertySet::UpdatePropertyChanges();
    Set<Symbol> keys;
    s.GetKeys(keys, false);
    // Only "same" is dropped. The others differ in value or class, carry eKept, or have no parent
    // value to compare.
    EXPECT_EQ(keys, (Set<Symbol>{K("differs"), K("kept"), K("other class"), K("no parent")}));
}

TEST_F(PropertySetTest, ImportTakesValuesAndParentsFilteredByAReference)
{
    Handle<PropertySet> hsrc = NewSet("src.prop"), hp = NewSet("p.prop"), hq = NewSet("q.prop");
    Handle<PropertySet> hdst = NewSet("dst.prop");
    PropertySet &src = *hsrc.ObjectPointer(), &dst = *hdst.ObjectPointer();
    src.AddParent(hp, false);
    src.AddParent(hq, false);
    src.SetKeyValue(K("a"), 1);
    hp.ObjectPointer()->SetKeyValue(K("b"), 2);
    hq.ObjectPointer()->SetKeyValue(K("c"), 3);

    // With p as the reference: only keys p has (with parents), only p as a parent.
    dst.ImportKeysValuesAndParents(src, true, true, hp);
    EXPECT_EQ(*IntAt(dst, "b", false), 2);
    EXPECT_FALSE(dst.ExistKey(K("a"), false));
    EXPECT_FALSE(dst.ExistKey(K("c"), false));
    ASSERT_EQ(dst.mParentList.size(), 1u);
    EXPECT_TRUE(dst.mParentList.front().EqualTo(hp));

    // An empty reference filters nothing: "a", "c" and q come in, and p, already listed, is not
    // added again.
    dst.ImportKeysValuesAndParents(src, true, true, Handle<PropertySet>());
    EXPECT_EQ(*IntAt(dst, "a", false), 1);
    EXPECT_EQ(*IntAt(dst, "c", false), 3);
    EXPECT_EQ(dst.mParentList.size(), 2u);  // p is not added twice
}

TEST_F(PropertySetTest, TheDigestFollowsTheKeyValues)
{
    PropertySet a, b;
    a.SetKeyValue(K("x"), 1);
    b.SetKeyValue(K("x"), 1);
    a.SetKeyValue(K("name"), String("n"));
    b.SetKeyValue(K("name"), String("n"));
    // A key without a value adds nothing to the digest, so a and b still match.
    b.GetKeyInfo(K("empty"), true, false);  // no value: nothing to digest
    auto digest = [](PropertySet& set) {
        // The state starts at zero and PerformMetaObjectState fills mState.
        Meta::ObjectStateInfo info = {0, false};
        EXPECT_TRUE(PerformMetaObjectState(&info, &set));
        return info.mState;
    };
    EXPECT_EQ(digest(a), digest(b));
    b.SetKeyValue(K("x"), 2);
    EXPECT_NE(digest(a), digest(b));
}

// Parent lists set by hand into a loop: linking refuses the link that closes it, and lookups that
// meet a loop still made by hand end with a line.
TEST_F(PropertySetTest, ALoopOfParentsIsRefusedOrNotFollowed)
{
    Handle<PropertySet> ha = NewSet("a.prop"), hb = NewSet("b.prop");
    PropertySet &a = *ha.ObjectPointer(), &b = *hb.ObjectPointer();
    a.mParentList.push_back(hb);
    b.mParentList.push_back(ha);
    // a links as b's child. b's link to a would close a loop, so b's parent list is emptied and
    // one line is written.
    a.ParentsAddChild();
    b.ParentsAddChild();
    EXPECT_EQ(a.mParentList.size(), 1u);
    EXPECT_TRUE(b.mParentList.empty());
    EXPECT_EQ(mLines.CountOf("\"b.prop\" cannot take \"a.prop\" as a parent: the link would close a loop."), 1);
    // A set is never its own child, and AddChild refuses a loop as AddParent does.
    a.AddChild(&a, ha);
    b.AddChild(&b, hb);
    // Refused: a has b as a parent, so b as a's child would close a loop.
    a.AddChild(&b, ha);
    EXPECT_TRUE(a.mChildList.empty());
    EXPECT_EQ(b.mChildList.size(), 1u);
    EXPECT_EQ(ha.GetHandleObjectInfo()->mLockCount, 0);
    // One loop line from ParentsAddChild and three from the AddChild calls.
    EXPECT_EQ(mLines.CountOf("would close a loop"), 4);

    b.mParentList.push_back(ha);  // by hand, past every check
    b.SetKeyValue(K("k"), 4);
    // The lookup through the hand-made loop still finds b's value, and a miss ends instead of
    // cycling.
    EXPECT_EQ(*IntAt(a, "k"), 4);
    EXPECT_EQ(IntAt(a, "missing"), nullptr);
    EXPECT_FALSE(b.ExistKey(K("missing"), true));
    Set<Symbol> keys;
    a.GetKeys(keys, true);
    EXPECT_EQ(keys.size(), 1u);
    std::vector<int> calls;
    a.AddCallback(K("k"), new CallRecorder(&calls));
    b.SetKeyValue(K("k"), 5);
    PropertySet::UpdatePropertyChanges();
    // The change in b reaches a's callback once through the loop.
    EXPECT_EQ(calls, (std::vector<int>{5}));
    EXPECT_GE(mLines.CountOf("is its own ancestor"), 1);
    // Unlinks both sets so the loop does not outlive the test.
    a.ClearParents();
    b.ClearParents();
}

TEST_F(PropertySetTest, AnUncachedSetGetsAnUnnamedRecordThatDiesWithIt)
{
    PropertySet* set = new PropertySet;
    Handle<PropertySet> handle = set->GetHandle();
    ASSERT_FALSE(handle.IsEmpty());
    EXPECT_EQ(handle.ObjectPointer(), set);
    EXPECT_TRUE(handle.GetObjectName().empty());
    // A second GetHandle returns the same record.
    EXPECT_EQ(set->GetHandle().GetHandleObjectInfo(), handle.GetHandleObjectInfo());
    delete set;
    // Deleting the set empties the record, so the handle no longer yields an object.
    EXPECT_EQ(handle.ObjectPointer(), nullptr);
    EXPECT_FALSE(handle.HasObject());
}

TEST_F(PropertySetTest, AValueThatCannotBeCopiedIsRefusedNotLeftRaw)
{
    const MetaClassDescription* c = MetaClassDescription_Typed<UncopiedTally>::GetMetaClassDescription();
    ASSERT_TRUE(c->CanConstruct());
    ASSERT_FALSE(c->CanCopyConstruct());
    Handle<PropertySet> hp = NewSet("p.prop"), hs = NewSet("s.prop"), ho = NewSet("o.prop");
    PropertySet &p = *hp.ObjectPointer(), &s = *hs.ObjectPointer(), &o = *ho.ObjectPointer();
    s.AddParent(hp, false);
    p.CreateKey(K("tally"), c);  // made by default: held
    ASSERT_NE(p.GetKeyValue<UncopiedTally>(K("tally"), false), nullptr);
    // Clears earlier lines so only the copy refusals below are counted.
    mLines.mLines.clear();

    // Each copy is refused with a line: the key stays as it was.
    s.PromoteKeyToLocal(K("tally"));
    EXPECT_FALSE(s.ExistKey(K("tally"), false));
    // s still reads p's value through the parent link: the same object, not a copy.
    EXPECT_EQ(s.GetKeyValue<UncopiedTally>(K("tally"), true), p.GetKeyValue<UncopiedTally>(K("tally"), false));
    o.SetKeyValue(K("own"), 4);
    // Refused: "own" keeps its int 4 instead of raw memory of the other class.
    o.SetKeyValue(K("own"), p.GetBlindKeyValue(K("tally"), false), c);
    const int* own = IntAt(o, "own", false);
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(*own, 4);
    o.ImportKeysValuesAndParents(p, false, false, Handle<PropertySet>());
    EXPECT_FALSE(o.ExistKey(K("tally"), false));
    EXPECT_EQ(mLines.CountOf("A property value of class \"UncopiedTally\" cannot be copied"), 3);

    // A value's own copy holds nothing rather than raw memory.
    PropertyValue held;
    // A null source makes the value default-construct its own object of class c.
    ASSERT_TRUE(held.SetData(nullptr, c));
    PropertyValue copy(held);
    EXPECT_EQ(copy.GetDescription(), nullptr);
    EXPECT_FALSE(copy.SetData(held.GetData(), c));
    // Resets the tally so only the destructions below are counted: p's key at the pass, then held.
    UncopiedTally::sTotal = 0;
    p.RemoveKey(K("tally"));
    PropertySet::UpdatePropertyChanges();
    held.ClearData();
    EXPECT_EQ(UncopiedTally::sTotal, 4);  // two values destroyed, each once
}

}  // namespace
