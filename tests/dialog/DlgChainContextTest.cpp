// The chain contexts over nodes.dlog (tools/fixtures/make_dlog_fixtures.py), whose table the
// manager's start fills: which nodes may start a chain of each type, whole chains, the criteria of
// each type, and the first node of a chain. (Chains whose links go round: DlgBadInputTest.cpp.)

#include "DialogNodesHelpers.h"

#include "dialog/DlgNodeChainContext.h"
#include "dialog/DlgNodeCriteria.h"

namespace zqtest {
namespace {

using DlgChainContextTest = DialogNodesTest;

TEST_F(DlgChainContextTest, ContextsAnswerForTheirChainsAsOneTable)
{
    // ContextByID looks up the shared context for a chain type id; all three known types must
    // resolve before any row is tried, since every row dereferences one of them.
    DlgNodeChainContext* unspecified = DlgNodeChainContext::ContextByID(DlgConstants::eCCUnspecified).Get();
    DlgNodeChainContext* action = DlgNodeChainContext::ContextByID(DlgConstants::eCCAction).Get();
    DlgNodeChainContext* data = DlgNodeChainContext::ContextByID(DlgConstants::eCCData).Get();
    ASSERT_TRUE(unspecified && action && data);
    EXPECT_EQ(action->GetChainContextTypeID(), DlgConstants::eCCAction);
    // An id outside the known chain types yields a null handle rather than a context.
    EXPECT_EQ(DlgNodeChainContext::ContextByID(7).Get(), nullptr);

    enum Ask { eStart, eChain };
    const struct Row {
        const char* mName;
        DlgNodeChainContext* mpContext;
        Ask mAsk;
        uint64_t mNode;
        // Zero keeps the node's stored chain type; any other value overwrites it for this row
        // only. For example, forcing the jump 0xCE to eCCData makes it a valid data start but not
        // an action start.
        int mMadeFor;  // 0: as stored
        bool mAnswer;
    } rows[] = {
        {"a script starts an action chain", action, eStart, 0x51, 0, true},
        {"a text does not (made for data chains)", action, eStart, 0x52, 0, false},
        {"a text made for no chain type does", action, eStart, 0x52, DlgConstants::eCCUnspecified, true},
        {"a text starts a data chain", data, eStart, 0x52, 0, true},
        {"a wait does not", data, eStart, 0x02, 0, false},
        {"a jump made for action chains: action", action, eStart, 0xCE, DlgConstants::eCCAction, true},
        {"a jump made for action chains: not data", data, eStart, 0xCE, DlgConstants::eCCAction, false},
        {"a jump made for data chains: data", data, eStart, 0xCE, DlgConstants::eCCData, true},
        {"a jump made for no type: both (action)", action, eStart, 0xCE, DlgConstants::eCCUnspecified, true},
        {"a jump made for no type: both (data)", data, eStart, 0xCE, DlgConstants::eCCUnspecified, true},
        {"any node starts an unspecified chain", unspecified, eStart, 0x52, 0, true},
        {"no node: nothing starts", unspecified, eStart, 0x7FF, 0, false},
        {"logic alone is an action chain", action, eChain, 0x65, 0, true},
        {"logic then a text is not", action, eChain, 0x61, 0, false},
        {"asked from the text it is still not", action, eChain, 0x62, 0, false},
        {"a start made for no type heads no action chain", action, eChain, 0x02, 0, false},
        {"nor a data chain", data, eChain, 0x43, 0, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.mName);
        DlgNode* node = mNodes->FindNode(NodeId(row.mNode)).Get();
        // The stored type is saved before the overwrite so that it can be put back once the row is
        // done; otherwise later rows would see the forced type. A missing node such as 0x7FF saves
        // 0 and is never written.
        const int stored = node ? node->mChainContextTypeID : 0;
        if (node && row.mMadeFor)
            node->mChainContextTypeID = row.mMadeFor;
        // eStart asks only whether the node may head a chain of the context's type. eChain judges
        // the chain from that node as a whole, so 0x61 fails because a text follows the logic, and
        // asking from 0x62 fails too.
        const bool answer = row.mAsk == eStart ? row.mpContext->IsValidStartNode(mNodes, NodeId(row.mNode))
                                               : row.mpContext->IsValidNodeChain(mNodes, NodeId(row.mNode));
        EXPECT_EQ(answer, row.mAnswer);
        // A node may follow or precede another where it may start the chain.
        if (row.mAsk == eStart && row.mpContext != unspecified) {
            // Node 0x01 serves as the neighbour, and both the after and before answers must equal
            // the start answer. The unspecified context is left out of this check.
            EXPECT_EQ(row.mpContext->IsValidNodeAfter(mNodes, NodeId(0x01), NodeId(row.mNode)), row.mAnswer);
            EXPECT_EQ(row.mpContext->IsValidNodeBefore(mNodes, NodeId(0x01), NodeId(row.mNode)), row.mAnswer);
        }
        // Puts back the saved type so that each row starts from nodes.dlog's stored values.
        if (node)
            node->mChainContextTypeID = stored;
    }
}

TEST_F(DlgChainContextTest, CriteriaAndFirstNodes)
{
    DlgNodeCriteria criteria;
    criteria.AddClassID(DlgConstants::eDlgNodeClassID_Jump);
    // The criteria start out holding one jump class id. The action start criteria replace it with
    // class flags 0xB, a required test and a default of not passing.
    DlgNodeChainContextAction::msChainContext.GetCriteriaStartNode(criteria, Handle<Dlg>(), DlgObjID::msNULL);
    EXPECT_EQ(criteria.mClassFlags.mFlags, 0xB);
    EXPECT_TRUE(criteria.mClassIDs.empty());
    EXPECT_EQ(criteria.mTestType.mVal, DlgNodeCriteria::EnumTestT::eRequired);
    EXPECT_EQ(criteria.mDefaultResult.mVal, DlgNodeCriteria::EnumDefaultResultT::eDefaultToNotPass);
    // The same criteria object is reused, so the data context's before-criteria for the text 0x52
    // overwrite the flags with 0xE.
    DlgNodeChainContextData::msChainContext.GetCriteriaBefore(mNodes, NodeId(0x52), criteria);
    EXPECT_EQ(criteria.mClassFlags.mFlags, 0xE);
    // Without a graph the unspecified context offers every class; with one, the chain's type decides.
    DlgNodeChainContextUnspecified::msChainContext.GetCriteriaStartNode(criteria, Handle<Dlg>(), NodeId(0x52));
    EXPECT_EQ(criteria.mClassFlags.mFlags, 0xF);
    // GetChainFlavor reports action for the chain at 0x65. The unspecified context's
    // after-criteria then carry 0xB, the same flags the action start criteria gave.
    const int flavor = DlgNodeChainContextUnspecified::GetChainFlavor(mNodes, NodeId(0x65));
    EXPECT_EQ(flavor, DlgConstants::eCCAction);
    DlgNodeChainContextUnspecified::msChainContext.GetCriteriaAfter(mNodes, NodeId(0x65), criteria);
    EXPECT_EQ(criteria.mClassFlags.mFlags, 0xB);
    // GetCC gives no context for the unspecified type itself.
    EXPECT_EQ(DlgNodeChainContextUnspecified::GetCC(DlgConstants::eCCUnspecified).Get(), nullptr);

    Ptr<DlgNode> first;
    // GetFirstInChain finds the head 0x01 of the chain holding 0x03 and stores it in first.
    EXPECT_TRUE(DlgNodeChainContext::GetFirstInChain(mNodes, NodeId(0x03), first));
    EXPECT_EQ(first->GetID(), NodeId(0x01));
    // For a node that is not there, it returns false and empties first, so the earlier result does
    // not linger.
    EXPECT_FALSE(DlgNodeChainContext::GetFirstInChain(mNodes, NodeId(0x7FF), first));
    EXPECT_FALSE(first);
}

}  // namespace
}  // namespace zqtest
