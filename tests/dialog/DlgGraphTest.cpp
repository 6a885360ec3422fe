// A graph's questions: nodes by id and name, children and their owners, the links leaving a node,
// the first node of a chain, the walk along the links and the chain type; child sets and their
// typed access; and copies of conditions, properties, child sets and folders that own what they
// hold (ASan sees any second delete).

#include "DialogTestHelpers.h"

#include "core/containers/Set.h"
#include "dialog/DlgSystemSettings.h"

namespace zqtest {
namespace {

class DlgGraphTest : public DialogTest {
protected:
    // A node of the graph made by its class's factory, with its id, name and links.
    template <class N>
    N* AddNode(Dlg& dlg, uint64_t id, const char* name, uint64_t prev, uint64_t next, bool first = false)
    {
        Ptr<DlgNode> made = N::GetFactory()->CreateNode();
        N* node = static_cast<N*>(made.Get());
        node->mDlgObjID = Id(id);
        node->mName = Symbol(name);
        node->mPrev.mDlgObjID = prev ? Id(prev) : DlgObjID::msNULL;
        node->mNext.mDlgObjID = next ? Id(next) : DlgObjID::msNULL;
        if (first)
            node->mFlags.Set(DlgNode::eFirstInChain);
        dlg.mNodes.Push_Back(made);
        dlg.AddNodeToLookupMaps(made);
        return node;
    }
    template <class C>
    static C* AddChild(DlgChildSet& set, uint64_t id, const char* name, uint64_t link)
    {
        C* child = new C();
        child->mDlgObjID = Id(id);
        child->mName = Symbol(name);
        child->mLink.mDlgObjID = link ? Id(link) : DlgObjID::msNULL;
        set.mChildren.Push_Back(Ptr<DlgChild>(child));
        return child;
    }
    static DlgFolder* AddFolder(Dlg& dlg, uint64_t id)
    {
        DlgFolder* folder = new DlgFolder();
        folder->mDlgObjID = Id(id);
        dlg.mFolders.Push_Back(Ptr<DlgFolder>(folder));
        return folder;
    }
    static std::vector<uint64_t> Walk(const Dlg& dlg, uint64_t start);
};

// The ids a walk visits, in order.
struct WalkRecorder {
    void Visit(const DlgObjID& id) { mSeen.push_back(id.GetValue()); }
    std::vector<uint64_t> mSeen;
};
inline void PtrModifyRefCount(WalkRecorder*, int) {}

std::vector<uint64_t> DlgGraphTest::Walk(const Dlg& dlg, uint64_t start)
{
    WalkRecorder recorder;
    Callbacks<DlgObjID> callbacks;
    callbacks.AddCallback(&recorder, &WalkRecorder::Visit);
    dlg.IterateNodeChain(Id(start), callbacks);
    return recorder.mSeen;
}

// folder 1: head 10 -> Start 11 -> Conditional 12 -> Exit 13
//   case 20 -> Text 21 -> Exit 22;  case 30 (no chain);  case 40 -> Start 41 (mPrev names 99, unknown)
TEST_F(DlgGraphTest, LookupsLinksAndChainsOfAGraph)
{
    Dlg dlg;
    DlgFolder* folder = AddFolder(dlg, 1);
    AddChild<DlgFolderChild>(*folder, 10, "chain", 11);
    AddNode<DlgNodeStart>(dlg, 11, "start", 10, 12, true);
    auto* conditional = AddNode<DlgNodeConditional>(dlg, 12, "choose", 11, 13);
    AddNode<DlgNodeExit>(dlg, 13, "end", 12, 0);
    AddChild<DlgConditionalCase>(conditional->mCases, 20, "first", 21);
    AddChild<DlgConditionalCase>(conditional->mCases, 30, "empty", 0);
    AddChild<DlgConditionalCase>(conditional->mCases, 40, "broken", 41);
    AddNode<DlgNodeText>(dlg, 21, "line", 20, 22, true);
    AddNode<DlgNodeExit>(dlg, 22, "end", 21, 0);
    AddNode<DlgNodeStart>(dlg, 41, "orphan", 99, 0);
    dlg.UpdateChildLookupMap();

    // Links: the case chains in order (a case without a chain skipped), then the next node.
    DCArray<DlgObjID> links;
    EXPECT_EQ(dlg.FindNode(Id(12))->GetLinks(links), 3);
    EXPECT_EQ(links[0], Id(21));
    EXPECT_EQ(links[1], Id(41));
    EXPECT_EQ(links[2], Id(13));
    EXPECT_EQ(dlg.FindNode(Id(22))->GetLinks(links), 0);

    // Owners and previous objects.
    EXPECT_EQ(dlg.FindIDParentObj(Id(20)), Id(12));
    EXPECT_TRUE(dlg.FindIDParentObj(Id(10)).IsNull());  // a folder's child
    EXPECT_TRUE(dlg.FindIDParentObj(Id(55)).IsNull());
    EXPECT_EQ(dlg.FindIDPreviousObj(Id(21)), Id(20));
    EXPECT_TRUE(dlg.FindIDPreviousObj(Id(55)).IsNull());
    Ptr<DlgNode> ownerNode;
    Ptr<DlgFolder> ownerFolder;
    EXPECT_TRUE(dlg.FindChildOwner(Id(10), ownerNode, ownerFolder));
    EXPECT_EQ(ownerFolder.Get(), folder);
    EXPECT_FALSE(ownerNode);
    EXPECT_EQ(dlg.FindChild(Id(10))->mName, Symbol("chain"));
    EXPECT_EQ(dlg.FindChild(Id(30))->mName, Symbol("empty"));
    EXPECT_FALSE(dlg.FindChild(Id(55)));
    EXPECT_EQ(dlg.FindChild(Symbol("broken"))->GetID(), Id(40));
    EXPECT_FALSE(dlg.FindChild(Symbol("chain")));  // folder children are not searched by name

    // First nodes: through the case to the folder's chain; none for the folder child itself or an
    // unknown id (quietly), and a line for a chain that breaks off.
    Clear();
    EXPECT_EQ(dlg.FindChainFirstNode(Id(22)), dlg.FindNode(Id(11)));
    EXPECT_EQ(dlg.FindChainFirstNode(Id(20)), dlg.FindNode(Id(11)));
    EXPECT_EQ(dlg.FindChainFirstNode(Id(13)), dlg.FindNode(Id(11)));
    EXPECT_FALSE(dlg.FindChainFirstNode(Id(10)));
    EXPECT_FALSE(dlg.FindChainFirstNode(Id(55)));
    EXPECT_TRUE(Lines().empty());
    EXPECT_FALSE(dlg.FindChainFirstNode(Id(41)));
    EXPECT_EQ(Lines(), (std::vector<std::string>{
                           "Error, node chain ended abruptly when traversing backwards in Dlg::FindChainFirstNode"}));

    // The walk: pre-order, the cases' chains before the next node; the chain type: the last
    // action or data node decides.
    EXPECT_EQ(Walk(dlg, 11), (std::vector<uint64_t>{11, 12, 21, 22, 41, 13}));
    EXPECT_TRUE(Walk(dlg, 55).empty());
    EXPECT_EQ(dlg.FindNodeChainCCType(Id(21)), 2);   // Text (data), then Exit (action)
    EXPECT_EQ(dlg.FindNodeChainCCType(Id(41)), 1);   // a start node alone
    dlg.FindNode(Id(22))->mNext.mDlgObjID = Id(21);  // the exit leads back to the text: a cycle
    Clear();
    EXPECT_EQ(Walk(dlg, 21), (std::vector<uint64_t>{21, 22}));
    EXPECT_EQ(Lines().size(), 1u);

    // Nodes by name: the first of a name, with a warning.
    Clear();
    EXPECT_EQ(dlg.FindNode(Symbol("end")), dlg.FindNode(Id(13)));
    EXPECT_EQ(Lines(), (std::vector<std::string>{"Warning, found > 1 dialog node with name \"\""}));
    EXPECT_FALSE(dlg.FindNode(Symbol("nobody")));
    EXPECT_EQ(dlg.GetFolder(0).Get(), folder);
    EXPECT_FALSE(dlg.GetFolder(1));
    EXPECT_FALSE(dlg.GetFolder(-1));
    int at = 5;
    EXPECT_EQ(dlg.FindFolder(Id(1), &at).Get(), folder);
    EXPECT_EQ(at, 0);
}

TEST_F(DlgGraphTest, ChildSetsAnswerByKeyNameIdAndPosition)
{
    DlgNodeConditional node;
    DlgChildSetConditionalCase extra;
    node.RegisterChildSet(Symbol::Constant("zzz extra"), &extra);
    AddChild<DlgConditionalCase>(node.mCases, 1, "twin", 0);
    AddChild<DlgConditionalCase>(extra, 2, "twin", 0);
    AddChild<DlgConditionalCase>(extra, 3, "solo", 0);
    // Sets in the unsigned order of their keys.
    const bool casesFirst = Symbol("cases").mCrc64 < Symbol("zzz extra").mCrc64;
    EXPECT_EQ(node.FindChild(Symbol("twin"))->GetID(), Id(casesFirst ? 1 : 2));
    Symbol key("untouched");
    int index = 9;
    EXPECT_EQ(node.FindChildSetWithChild(Id(3), key, &index).Get(), &extra);
    EXPECT_EQ(key, Symbol("zzz extra"));
    EXPECT_EQ(index, 1);
    EXPECT_FALSE(node.FindChildSetWithChild(Id(4), key, &index));
    EXPECT_EQ(key, Symbol::EmptySymbol);
    EXPECT_EQ(index, -1);
    Set<Ptr<DlgChild>> children;
    EXPECT_TRUE(node.FindChildren(children));
    EXPECT_EQ(children.size(), 3u);
    EXPECT_FALSE(DlgNodeStart().FindChildren(children));
    EXPECT_FALSE(node.FindChildSet(Symbol("other")));
    EXPECT_FALSE(extra.GetChild(2));
    EXPECT_EQ(extra.FindChild<DlgFolderChild>(Id(2)), nullptr);  // another class
    EXPECT_TRUE(DlgNodeStart().GetPrevChainHeadID().IsNull());
    // The lines a node uses: a text node's one line, none for the others.
    Set<Ptr<LanguageResProxy>> lines;
    DlgNodeText text;
    EXPECT_TRUE(text.CollectLanguage(lines));
    EXPECT_FALSE(DlgNodeExit().CollectLanguage(lines));
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines.begin()->Get(), &text.mLangResProxy);

    // A child set read twice appends.
    DlgChildSetConditionalCase set;
    AddChild<DlgConditionalCase>(set, 5, "a", 6);
    Write(set, "set.bin");
    DlgChildSetConditionalCase read;
    ASSERT_TRUE(Read("set.bin", read));
    ASSERT_TRUE(Read("set.bin", read));
    EXPECT_EQ(read.mChildren.mSize, 2);
    EXPECT_EQ(read.mChildren[1]->mLink.GetID(), Id(6));
}

TEST_F(DlgGraphTest, CopiesOwnWhatTheyHold)
{
    DlgFolder folder;
    DlgFolderChild* child = AddChild<DlgFolderChild>(folder, 1, "a", 2);
    child->mVisCond.GetVisRule()->mName = "seen";
    child->mDlgObjectProps.GetProps(DlgObjectProps::eUserProps)->SetKeyValue<int>(Symbol("Count"), 3);
    child->AddPropKey(Id(1), 1, "complete cycles");
    DlgFolder copy(folder);
    ASSERT_EQ(copy.mChildren.mSize, 1);
    DlgChild* copied = copy.mChildren[0].Get();
    EXPECT_NE(copied, child);
    EXPECT_EQ(copied->GetID(), Id(1));
    EXPECT_EQ(copied->mLink.GetID(), Id(2));
    EXPECT_NE(copied->mVisCond.mpVisRule.Get(), child->mVisCond.mpVisRule.Get());
    EXPECT_EQ(copied->mVisCond.mpVisRule->mName, "seen");
    EXPECT_NE(copied->mDlgObjectProps.mpUserProps.Get(), child->mDlgObjectProps.mpUserProps.Get());
    EXPECT_EQ(*copied->mDlgObjectProps.mpUserProps->GetKeyValue<int>(Symbol("Count"), false), 3);
    EXPECT_EQ(copied->GetPropKey(1), child->GetPropKey(1));

    DlgNodeConditional node;
    AddChild<DlgConditionalCase>(node.mCases, 7, "case", 0);
    DlgNodeConditional nodeCopy(node);
    EXPECT_EQ(nodeCopy.FindChildSet(DlgNodeConditional::msChildKeyCases).Get(), &nodeCopy.mCases);
    EXPECT_NE(nodeCopy.mCases.mChildren[0].Get(), node.mCases.mChildren[0].Get());

    DlgSystemSettings settings;
    settings.mPropsMapUser.AddGroupDef()->mGroupCat = 1001;
    DlgSystemSettings settingsCopy(settings);
    EXPECT_NE(settingsCopy.mPropsMapUser.mGroupDefs[0].Get(), settings.mPropsMapUser.mGroupDefs[0].Get());
    EXPECT_EQ(settingsCopy.mPropsMapUser.mGroupDefs[0]->mGroupCat, 1001);

    DlgVisibilityConditions conditions;
    conditions = child->mVisCond;
    EXPECT_TRUE(conditions.HasVisRule(false));
    EXPECT_FALSE(conditions.HasVisRule(true));  // the rule is empty
}

}  // namespace
}  // namespace zqtest
