// Damaged graphs: classes nobody knows or that are not nodes or children, counts beyond the bytes,
// cuts and flipped bits give a console line and a failed load, never a crash, a hang or a leak;
// links that go round and ids used twice load, and every walk over them ends.

#include "DialogTestHelpers.h"

#include "dialog/DlgNodeChainContext.h"

#include "support/Mutations.h"

namespace zqtest {
namespace {

using DlgBadInputTest = DialogTest;

TEST_F(DlgBadInputTest, DamagedGraphsFailToLoadWithALine)
{
    struct Row {
        const char* mFile;
        const char* mLine;
    };
    const Row rows[] = {
        {"unknown_node_class.dlog", "is damaged: a node of a class no one knows"},
        {"not_a_node.dlog", "is damaged: a node of class \"DlgFolder\", which is not a DlgNode"},
        {"unknown_child_class.dlog", "is damaged: a child of a class no one knows"},
        {"huge_node_count.dlog", "is damaged: an element count runs past the end of its data"},
        {"huge_folder_count.dlog", "is damaged: an element count runs past the end of its data"},
        {"huge_child_count.dlog", "is damaged: an element count runs past the end of its data"},
        {"unknown_condition_class.dlog", "is damaged: a condition of a class no one knows"},
        {"huge_condition_count.dlog", "is damaged: an element count runs past the end of its data"},
        {"huge_note_count.dlog", "is damaged: an element count too large for any container"},
        {"huge_line_count.dlog", "is damaged: an element count runs past the end of its data"},
        {"huge_entry_count.dlog", "is damaged: an element count runs past the end of its data"},
        {"huge_choice_condition_count.dlog", "is damaged: an element count runs past the end of its data"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.mFile);
        Clear();
        Handle<Dlg> graph = Load(row.mFile);
        EXPECT_EQ(graph.ObjectPointer(), nullptr);
        EXPECT_TRUE(graph.LoadFailed());
        EXPECT_EQ(mEntries.With(row.mLine).size(), 1u);
    }
    EXPECT_EQ(Dlg::msDlgList.size(), 0);
}

TEST_F(DlgBadInputTest, CutsAndFlippedBitsNeverCrashAndAFailureSaysSo)
{
    for (const char* file : {"chains.dlog", "conditional.dlog", "nodes.dlog"}) {
        const std::vector<std::string> damaged = Mutations(Fixture(file), 40, 300, 73);
        for (size_t i = 0; i < damaged.size(); ++i) {
            SCOPED_TRACE(std::string(file) + " #" + std::to_string(i));
            Clear();
            const std::string name = "damaged" + std::to_string(i) + ".dlog";
            AddFile(name.c_str(), damaged[i]);
            Handle<Dlg> graph(String(name.c_str()));
            if (!graph.ObjectPointer()) {
                // A line of its own says what is wrong, besides the cache's and a missing file's.
                bool said = false;
                for (const ConsoleEntry& entry : mEntries.mEntries)
                    said = said || (entry.mLevel == 0 && entry.mText.find("Unable to open") == std::string::npos);
                EXPECT_TRUE(said);
            }
            mpCache->FlushCachedObject(graph);
        }
    }
}

TEST_F(DlgBadInputTest, LinksThatGoRoundAndIdsUsedTwiceAreWalkedToAnEnd)
{
    Handle<Dlg> cycle = Load("link_cycle.dlog");
    ASSERT_NE(cycle.ObjectPointer(), nullptr);
    Clear();
    // a and b name each other as next and as previous: the walk sees each once, the backward
    // search stops after as many steps as there are nodes.
    EXPECT_EQ(cycle->FindNodeChainCCType(Id(kG + 1)), 2);
    EXPECT_EQ(Lines(), (std::vector<std::string>{
                           "Error, dialog node reached twice in Dlg::IterateNodeChain: its links form a cycle"}));
    Clear();
    EXPECT_FALSE(cycle->FindChainFirstNode(Id(kG + 2)));
    EXPECT_EQ(Lines(), (std::vector<std::string>{"Error, node chain loops back on itself when traversing backwards in "
                                                 "Dlg::FindChainFirstNode"}));

    // The chain contexts' walks end too, with their own lines: back from b no first node comes; made
    // an action chain headed by a, the forward walk meets a again.
    Clear();
    Ptr<DlgNode> first;
    EXPECT_FALSE(DlgNodeChainContext::GetFirstInChain(cycle, Id(kG + 2), first));
    EXPECT_FALSE(first);
    EXPECT_EQ(Lines(), (std::vector<std::string>{"Error in DlgNodeChainContext::GetFirstInChain - bad chain"}));
    Clear();
    DlgNode* a = cycle->FindNode(Id(kG + 1)).Get();
    a->mFlags.mFlags |= DlgNode::eFirstInChain;
    a->mChainContextTypeID = DlgConstants::eCCAction;
    EXPECT_FALSE(DlgNodeChainContextAction::msChainContext.IsValidNodeChain(cycle, Id(kG + 2)));
    EXPECT_EQ(Lines(), (std::vector<std::string>{"Error in DlgNodeChainContext::IsValidNodeChain - bad chain"}));

    Handle<Dlg> twice = Load("duplicate_ids.dlog");
    ASSERT_NE(twice.ObjectPointer(), nullptr);
    EXPECT_EQ(twice->mNodes.mSize, 2);
    EXPECT_EQ(twice->FindNode(Id(kG + 1))->GetClassID(), 5);  // the later node of the id
    Clear();
    EXPECT_EQ(twice->FindNode(Symbol("twin"))->GetClassID(), 11);  // the first of the name
    EXPECT_EQ(mEntries.With("Warning, found > 1 dialog node").size(), 1u);
}

}  // namespace
}  // namespace zqtest
