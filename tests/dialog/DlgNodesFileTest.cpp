// The wait, script, logic, idle, notes, sequence, parallel, choices and cancel-choices nodes and their conditions as
// "nodes.dlog" of tools/fixtures/make_dlog_fixtures.py stores them: read field by field, written
// back byte for byte as the generator's "written_" form; the classes as their factories make them;
// condition sets that replace what they held, and copies that own their conditions. (Damaged
// conditions: DlgBadInputTest.cpp.)

#include "DialogTestHelpers.h"

#include "dialog/DlgConditionSet.h"
#include "dialog/DlgLine.h"
#include "dialog/DlgNodeActions.h"
#include "dialog/DlgNodeChoices.h"
#include "dialog/DlgNodeExchange.h"
#include "dialog/DlgNodeParallel.h"
#include "dialog/DlgNodeSequence.h"
#include "dialog/runtime/DlgUtils.h"
#include "game_state/Note.h"

namespace zqtest {
namespace {

// Builds a dialog-object id by setting its CRC field to kG + 0x900 + offset, so Nid(0x11) holds kG
// + 0x911; every node and condition id checked here is reached through it.
DlgObjID Nid(uint64_t offset)
{
    DlgObjID id;
    id.mID.mCrc64 = kG + 0x900 + offset;
    return id;
}

class DlgNodesFileTest : public DialogTest {
protected:
    // Looks the node up by Nid(offset) and casts it to T, so a missing node and a node of another
    // class both come back as nullptr; the callers' ASSERT_NE checks cover both cases.
    template <class T>
    T* NodeAs(Dlg& dlg, uint64_t offset)
    {
        Ptr<DlgNode> node = dlg.FindNode(Nid(offset));
        return dynamic_cast<T*>(node.Get());
    }
};

TEST_F(DlgNodesFileTest, TheNodesReadAsModelledAndAreWrittenBackByteForByte)
{
    // Reads the fixture and writes it again; the bytes must equal the golden written form, not the
    // input.
    const std::string written = RoundTrip<Dlg>("nodes.dlog");
    EXPECT_TRUE(written == Fixture("written_nodes.dlog"));
    // The read must log no "damaged" entries, so every condition in the fixture parsed cleanly.
    EXPECT_TRUE(mEntries.With("damaged").empty());

    Dlg dlg;
    ASSERT_TRUE(Read("nodes.dlog", dlg));
    // Conditions in order, each of its class, with its id and values.
    DlgNodeWait* wait = NodeAs<DlgNodeWait>(dlg, 0x11);
    ASSERT_NE(wait, nullptr);
    // Exactly two conditions in file order: the rule first, then the timed one.
    ASSERT_EQ(wait->mConditions.mSize, 2);
    auto* rule = dynamic_cast<DlgConditionRule*>(wait->mConditions[0].Get());
    auto* time = dynamic_cast<DlgConditionTime*>(wait->mConditions[1].Get());
    ASSERT_TRUE(rule && time);
    EXPECT_EQ(rule->GetID(), Nid(0x211));
    EXPECT_FALSE(rule->mRule.IsEmpty());
    EXPECT_EQ(time->GetID(), Nid(0x212));
    EXPECT_EQ(time->mSeconds, 3.0f);
    EXPECT_EQ(time->mDurationClass, DlgConditionTime::eTimed);
    // A single time condition can also be open-ended: 0x21 stores eIndefinitely where 0x11 stores
    // eTimed.
    EXPECT_EQ(NodeAs<DlgNodeWait>(dlg, 0x21)->mConditions.mSize, 1);
    EXPECT_EQ(dynamic_cast<DlgConditionTime*>(NodeAs<DlgNodeWait>(dlg, 0x21)->mConditions[0].Get())->mDurationClass,
              DlgConditionTime::eIndefinitely);
    // The input condition of wait 0x31 is the one with id 0x231 that
    // ReadingAConditionSetReplacesItsConditions copies.
    EXPECT_TRUE(dynamic_cast<DlgConditionInput*>(NodeAs<DlgNodeWait>(dlg, 0x31)->mConditions[1].Get()));
    // A wait stored with no conditions reads as an empty set rather than failing.
    EXPECT_EQ(NodeAs<DlgNodeWait>(dlg, 0x42)->mConditions.mSize, 0);
    // Choices with their conditions, the pre and post children (the first of each used), a cancel.
    DlgNodeChoices* choices = NodeAs<DlgNodeChoices>(dlg, 0x302);
    ASSERT_NE(choices, nullptr);
    ASSERT_EQ(choices->mChoices.mChildren.mSize, 3);
    // Index 2 is the third choice, the one carrying the 1 s time condition.
    DlgChoice* timed = choices->mChoices.GetChild<DlgChoice>(2);
    ASSERT_TRUE(timed && timed->mConditions.mSize == 1);
    EXPECT_EQ(dynamic_cast<DlgConditionTime*>(timed->mConditions[0].Get())->mSeconds, 1.0f);
    EXPECT_EQ(timed->mLink.GetID(), Nid(0x323));
    // The pre set holds two children, yet GetPreChoice answers with the first of them (0x314).
    EXPECT_EQ(choices->mPreChoice.mChildren.mSize, 2);
    EXPECT_EQ(choices->GetPreChoice()->GetID(), Nid(0x314));
    EXPECT_EQ(choices->GetPostChoice()->GetID(), Nid(0x316));
    EXPECT_EQ(choices->GetPrimaryChildSet().Get(), &choices->mChoices);
    DCArray<Ptr<DlgChildSet>> sets;
    // The ordered sets come out pre, choices, post: index 0 is the pre set and index 2 the post
    // set, with the choices between them.
    choices->GetOrderedChildSets(sets);
    ASSERT_EQ(sets.mSize, 3);
    EXPECT_EQ(sets[0].Get(), &choices->mPreChoice);
    EXPECT_EQ(sets[2].Get(), &choices->mPostChoice);
    EXPECT_EQ(NodeAs<DlgNodeCancelChoices>(dlg, 0x344)->mCancelGroup, 3);
    // An exchange: its entries, then its notes and lines.
    DlgNodeExchange* exchange = NodeAs<DlgNodeExchange>(dlg, 0x381);
    ASSERT_NE(exchange, nullptr);
    // Both low flag bits are set after the read; ExchangeEntriesFollowTheirCollections shows Write
    // clearing them once both collections are empty.
    EXPECT_EQ(exchange->mFlags.mFlags & 3, 3);
    ASSERT_EQ(exchange->mEntries.mSize, 4);
    DCArray<int> lineIDs;
    // GetEntryIDs fills lineIDs with the line entries in entry order and returns their count:
    // entries 1L, 1N, 7L, 2L give 1, 7, 2, so three, with index 2 being 2.
    EXPECT_EQ(exchange->GetEntryIDs(DlgNodeExchange::eLine, lineIDs), 3);
    EXPECT_EQ(lineIDs[2], 2);
    ASSERT_NE(exchange->GetLine(2), nullptr);
    EXPECT_EQ(uint32_t(exchange->GetLine(2)->mLangResProxy.mID), 0x605002u);  // project 3, database 5, line 2
    // Entry 7 names a line that the collection does not hold, which is why CleanupEntries drops it
    // later.
    EXPECT_EQ(exchange->GetLine(7), nullptr);
    ASSERT_NE(exchange->mpNoteCollection, nullptr);
    EXPECT_TRUE(exchange->mpNoteCollection->GetNote(1));
    Set<Ptr<LanguageResProxy>> proxies;
    EXPECT_TRUE(exchange->CollectLanguage(proxies));
    EXPECT_EQ(proxies.size(), 2u);

    DlgNodeScript* script = NodeAs<DlgNodeScript>(dlg, 0x59);
    ASSERT_NE(script, nullptr);
    EXPECT_EQ(script->mScriptText, String("record('retired')"));
    EXPECT_TRUE(script->mbBlocking);
    EXPECT_TRUE(script->mbExecuteOnInstanceRetire);
    // The second script node keeps blocking off, so the flag is read per node rather than taken
    // from a default.
    EXPECT_FALSE(NodeAs<DlgNodeScript>(dlg, 0x55)->mbBlocking);
    EXPECT_FALSE(NodeAs<DlgNodeLogic>(dlg, 0x61)->mRule.IsEmpty());
    EXPECT_EQ(NodeAs<DlgNodeNotes>(dlg, 0x72)->mNoteText, String("Ask about the key."));

    DlgNodeIdle* plain = NodeAs<DlgNodeIdle>(dlg, 0x81);
    DlgNodeIdle* overriding = NodeAs<DlgNodeIdle>(dlg, 0x82);
    ASSERT_TRUE(plain && overriding);
    // A node that uses the defaults still keeps its stored style value (4) and its slot.
    EXPECT_EQ(plain->mOverrideOptionTime, DlgNodeIdle::eUseDefaults);
    EXPECT_EQ(plain->mIdleSlot, 1);
    EXPECT_EQ(plain->mTransitionStyleOverride, 4);
    EXPECT_EQ(overriding->mOverrideOptionTime, DlgNodeIdle::eOverride);
    EXPECT_EQ(overriding->mOverrideOptionStyle, DlgNodeIdle::eOverride);
    EXPECT_EQ(overriding->mTransitionTimeOverride, 0.5f);
    EXPECT_EQ(overriding->mTransitionStyleOverride, 3);
    EXPECT_EQ(overriding->mIdleSlot, 3);

    DlgNodeSequence* sequence = NodeAs<DlgNodeSequence>(dlg, 0x92);
    ASSERT_NE(sequence, nullptr);
    EXPECT_EQ(sequence->mPlaybackMode, DlgNodeSequence::eShuffle);
    EXPECT_EQ(sequence->mLifetimeMode, DlgNodeSequence::eLooping);
    // The element-use criteria read as a forbidden test with class flags 0x10 and two class ids.
    EXPECT_EQ(sequence->mElemUseCriteria.mTestType.mVal, DlgNodeCriteria::EnumTestT::eForbidden);
    EXPECT_EQ(sequence->mElemUseCriteria.mClassFlags.mFlags, 0x10u);
    EXPECT_EQ(sequence->mElemUseCriteria.mClassIDs.size(), 2u);
    ASSERT_EQ(sequence->mElements.mChildren.mSize, 3);
    // The elements come back in file order, repeats counting down 3, 2, 1 while play positions
    // count up 1, 2, 3.
    const int repeats[] = {3, 2, 1};
    const int positions[] = {1, 2, 3};
    for (int i = 0; i < 3; ++i) {
        auto* item = sequence->mElements.GetChild<DlgNodeSequence::Element>(i);
        ASSERT_NE(item, nullptr) << i;
        EXPECT_EQ(item->mRepeat, repeats[i]) << i;
        EXPECT_EQ(item->mPlayPosition, positions[i]) << i;
    }
    // Looking the child set up by its key returns the node's own member.
    EXPECT_EQ(sequence->FindChildSet(DlgNodeSequence::msChildKeyElems).Get(), &sequence->mElements);
    DlgNodeParallel* parallel = NodeAs<DlgNodeParallel>(dlg, 0xB2);
    ASSERT_NE(parallel, nullptr);
    ASSERT_EQ(parallel->mPElements.mChildren.mSize, 3);
    // The third parallel element reads as a PElement, although it is hidden at run time in
    // DlgParallelTest.cpp.
    EXPECT_TRUE(parallel->mPElements.GetChild<DlgNodeParallel::PElement>(2));
    EXPECT_EQ(parallel->GetPrimaryChildSet().Get(), &parallel->mPElements);
}

TEST_F(DlgNodesFileTest, ClassesAsTheFactoriesMakeThem)
{
    // Each row gives the class id, the class flags and the chain context a factory-made node must
    // report.
    const struct Row {
        DlgNodeFactory* mpFactory;
        int mClassID;
        int mFlags;
        int mChainContext;  // after Initialize()
    } rows[] = {
        {&DlgNodeFactoryWait::msFactory, 13, 0x01, DlgConstants::eCCAction},
        {&DlgNodeFactoryScript::msFactory, 9, 0x01, DlgConstants::eCCAction},
        {&DlgNodeFactoryLogic::msFactory, 8, 0x01, DlgConstants::eCCAction},
        {&DlgNodeFactoryIdle::msFactory, 6, 0x01, DlgConstants::eCCAction},
        {&DlgNodeFactoryNotes::msFactory, 14, 0x08, DlgConstants::eCCUnspecified},
        {&DlgNodeFactorySequence::msFactory, 10, 0x62, DlgConstants::eCCUnspecified},
        {&DlgNodeFactoryParallel::msFactory, 16, 0x62, DlgConstants::eCCUnspecified},
        {&DlgNodeFactoryChoices::msFactory, 1, 0x61, DlgConstants::eCCAction},
        {&DlgNodeFactoryCancelChoices::msFactory, 15, 0x01, DlgConstants::eCCAction},
        {&DlgNodeFactoryExchange::msFactory, 4, 0x51, DlgConstants::eCCAction},
    };
    for (const Row& row : rows) {
        // A new node per row, checked, then deleted through the Ptr before the next row runs.
        Ptr<DlgNode> node = row.mpFactory->CreateNode();
        ASSERT_TRUE(node) << row.mClassID;
        EXPECT_EQ(node->GetClassID(), row.mClassID);
        EXPECT_EQ(node->GetClassFlags().mFlags, uint32_t(row.mFlags));
        EXPECT_EQ(node->mChainContextTypeID, row.mChainContext);
        node.DeleteObject();
    }
    EXPECT_EQ(DlgNodeSequence::Element().GetTypeKeyword(), DlgConstants::strKeywordElement);
    EXPECT_EQ(DlgNodeParallel::PElement().GetTypeKeyword(), DlgConstants::strKeywordElement);
    // The blocking default of the moment a script node is made.
    DlgUtils::SetScriptNodeBlockingDefault(true);
    DlgNodeScript blocking;
    DlgUtils::SetScriptNodeBlockingDefault(false);
    EXPECT_TRUE(blocking.mbBlocking);
    EXPECT_FALSE(DlgNodeScript().mbBlocking);
}

// Copies own their conditions and elements: deleting the source leaves the copy whole (ASan would
// report a double free or a use after it).
TEST_F(DlgNodesFileTest, CopiesOwnTheirConditionsAndElements)
{
    AddFixture("nodes.dlog");
    Dlg dlg;
    ASSERT_TRUE(Read("nodes.dlog", dlg));
    // The sources live on the heap and are deleted before the copies are read, so any pointer a
    // copy shared with its source would be left dangling.
    auto* source = new DlgNodeWait(*NodeAs<DlgNodeWait>(dlg, 0x11));
    DlgNodeWait copy(*source);
    auto* sequenceSource = new DlgNodeSequence(*NodeAs<DlgNodeSequence>(dlg, 0x92));
    DlgNodeSequence sequenceCopy(*sequenceSource);
    auto* choicesSource = new DlgNodeChoices(*NodeAs<DlgNodeChoices>(dlg, 0x302));
    DlgNodeChoices choicesCopy(*choicesSource);
    ASSERT_EQ(copy.mConditions.mSize, 2);
    // The copy's first condition is a different object from the source's.
    EXPECT_NE(copy.mConditions[0].Get(), source->mConditions[0].Get());
    delete source;
    delete sequenceSource;
    delete choicesSource;
    ASSERT_EQ(choicesCopy.mChoices.mChildren.mSize, 3);
    // The first choice's condition keeps its id 0x331 after its source is gone.
    EXPECT_EQ(choicesCopy.mChoices.GetChild<DlgChoice>(0)->mConditions[0]->GetID(), Nid(0x331));
    // FindChildSet on the copy must return the copy's own member, not the deleted source's.
    EXPECT_EQ(choicesCopy.FindChildSet(DlgNodeChoices::msChildKeyPostChoice).Get(), &choicesCopy.mPostChoice);
    EXPECT_EQ(copy.mConditions[1]->GetID(), Nid(0x212));
    EXPECT_FALSE(dynamic_cast<DlgConditionRule*>(copy.mConditions[0].Get())->mRule.IsEmpty());
    EXPECT_EQ(sequenceCopy.mElements.mChildren.mSize, 3);
    EXPECT_EQ(sequenceCopy.FindChildSet(DlgNodeSequence::msChildKeyElems).Get(), &sequenceCopy.mElements);
}

// An exchange's entries follow its collections: cleaning drops entries whose line or note is not
// there, clearing a collection cleans too, and an empty collection is not written (its flag and its
// entries go with it); a copy owns its collections.
TEST_F(DlgNodesFileTest, ExchangeEntriesFollowTheirCollections)
{
    AddFixture("nodes.dlog");
    Dlg dlg;
    ASSERT_TRUE(Read("nodes.dlog", dlg));
    // The exchange under test is a copy of a copy whose source has been deleted, so its note and
    // line collections must be its own.
    auto* source = new DlgNodeExchange(*NodeAs<DlgNodeExchange>(dlg, 0x381));
    DlgNodeExchange exchange(*source);
    delete source;
    // Renders each entry as its id followed by L or N, so the fixture's four entries read
    // "1L1N7L2L".
    auto types = [](const DlgNodeExchange& node) {
        std::string out;
        for (const DlgNodeExchange::Entry& entry : node.mEntries)
            out += std::to_string(entry.mID) + (entry.mType == DlgNodeExchange::eLine ? "L" : "N");
        return out;
    };
    EXPECT_EQ(types(exchange), "1L1N7L2L");
    // Cleaning removes only 7L, whose line is missing (GetLine(7) was null).
    exchange.CleanupEntries();
    EXPECT_EQ(types(exchange), "1L1N2L");
    // Clearing the notes cleans the entries as well, dropping 1N, while the first flag bit stays
    // set until the next write.
    exchange.ClearNoteCollection(false);
    EXPECT_EQ(types(exchange), "1L2L");
    EXPECT_EQ(exchange.mFlags.mFlags & 1, 1);

    // The notes now empty, the lines emptied: neither is written.
    exchange.ClearLineCollection(false);
    EXPECT_EQ(exchange.mFlags.mFlags & 3, 3);
    // A note entry with no note collection behind it; the write below must drop it.
    exchange.mEntries.Push_Back(DlgNodeExchange::Entry{5, DlgNodeExchange::eNote});
    // Write changes the node itself: with both collections empty it clears the two flag bits,
    // leaves no line collection and empties the entries, including the pushed 5N.
    Write(exchange, "exchange.node");
    EXPECT_EQ(exchange.mFlags.mFlags & 3, 0);
    EXPECT_EQ(exchange.mpLineCollection, nullptr);
    EXPECT_TRUE(exchange.mEntries.mSize == 0);
    DlgNodeExchange back;
    ASSERT_TRUE(Read("exchange.node", back));
    EXPECT_EQ(back.mpNoteCollection, nullptr);
    EXPECT_EQ(back.mpLineCollection, nullptr);
    EXPECT_EQ(back.mEntries.mSize, 0);

    // Remapping is game-wide and replaced whole.
    Map<String, String> remap;
    remap[String("Hero")] = String("Stranger");
    DlgNodeExchange::SetAgentRemap(remap);
    EXPECT_EQ((*DlgNodeExchange::GetAgentRemap())[String("Hero")], "Stranger");
    DlgNodeExchange::ClearAgentRemap();
    EXPECT_TRUE(DlgNodeExchange::GetAgentRemap()->empty());
}

// Reading a set of three conditions into a set that held others replaces them.
TEST_F(DlgNodesFileTest, ReadingAConditionSetReplacesItsConditions)
{
    AddFixture("nodes.dlog");
    Dlg dlg;
    ASSERT_TRUE(Read("nodes.dlog", dlg));
    DlgConditionSet three;
    // Offsets 0x211 and 0x212 come from wait 0x11, and 0x231 from wait 0x31.
    for (uint64_t offset : {0x211, 0x212, 0x231}) {
        DlgNodeWait* holder = NodeAs<DlgNodeWait>(dlg, offset == 0x231 ? 0x31 : 0x11);
        for (Ptr<DlgCondition>& condition : holder->mConditions) {
            if (condition->GetID() == Nid(offset)) {
                // Each condition passes through a one-element set and that set's copy; three takes
                // the copy's pointer, and both temporary sets are emptied before they leave scope.
                DlgConditionSet one;
                one.mConditions.Push_Back(condition);
                DlgConditionSet copied(one);
                three.mConditions.Push_Back(copied.mConditions[0]);
                copied.mConditions.Clear();
                one.mConditions.Clear();
            }
        }
    }
    ASSERT_EQ(three.mConditions.mSize, 3);
    Write(three, "three.set");
    DlgConditionSet target;
    // The target starts with an unrelated input condition; reading must replace it, giving three
    // conditions rather than four.
    target.mConditions.Push_Back(Ptr<DlgCondition>(new DlgConditionInput()));
    ASSERT_TRUE(Read("three.set", target));
    ASSERT_EQ(target.mConditions.mSize, 3);
    EXPECT_TRUE(dynamic_cast<DlgConditionRule*>(target.mConditions[0].Get()));
    EXPECT_TRUE(dynamic_cast<DlgConditionTime*>(target.mConditions[1].Get()));
    EXPECT_TRUE(dynamic_cast<DlgConditionInput*>(target.mConditions[2].Get()));
    // The last condition is the one taken from wait 0x31.
    EXPECT_EQ(target.mConditions[2]->GetID(), Nid(0x231));
}

}  // namespace
}  // namespace zqtest
