// Dialog-graph ids: the null id, order, hash and equality, new ids, the "dlg_id: " form in real
// Lua, state keys, and the class registry with its factories. Golden hashes come from
// tools/fixtures/make_stream_fixtures.py's CRC-64 (crc64_ecma over the lower-cased text, continued
// from a given value for state keys).

#include "DialogTestHelpers.h"

#include "dialog/DlgConstants.h"
#include "dialog/DlgVisibilityConditions.h"
#include "scripting/ScriptManager.h"

#include "lauxlib.h"
#include "lua.h"

#include <set>

namespace zqtest {
namespace {

using DlgObjIDTest = DialogTest;

constexpr uint64_t kNull = 0x988D0903F713877Bull;  // name_hash("_*_**_TheEnd_**_*_")

// Default-made ids, owners, links and chain heads all start at this end-text symbol, not at zero.
TEST_F(DlgObjIDTest, TheNullIdIsTheEndTextsSymbolAndNotZero)
{
    EXPECT_EQ(DlgObjID::msNULL.GetValue(), kNull);
    EXPECT_EQ(Symbol("_*_**_TheEnd_**_*_").mCrc64, kNull);
    EXPECT_EQ(DlgObjID().GetValue(), kNull);
    EXPECT_TRUE(DlgObjIDOwner().GetID().IsNull());
    DlgNodeLink link;
    EXPECT_TRUE(link.GetID().IsNull());
    // A default link requires chain context type 1.
    EXPECT_EQ(link.mRequiredCCType, 1);
    EXPECT_TRUE(DlgChainHead().mLink.GetID().IsNull());
    // The example nodes were made before main: they hold it too.
    EXPECT_TRUE(DlgNodeStart::mExampleNode.GetID().IsNull());
    EXPECT_TRUE(DlgNodeConditional::mExampleNode.mNext.GetID().IsNull());
    // Id(0) is an ordinary id, because the null value is not zero.
    EXPECT_FALSE(Id(0).IsNull());
}

TEST_F(DlgObjIDTest, IdsOrderUnsignedHighWordFirstAndHashByTheLowWord)
{
    struct Row {
        uint64_t mA, mB;
        bool mLess, mSameHash, mEqual;
    };
    // Rows one and two show that ids compare as unsigned 64-bit values with the high word first,
    // so 0x7FFF… orders below 0x8000…. Rows three and four share the low word 7 and so hash alike
    // while still differing.
    const Row rows[] = {
        {0x00000000FFFFFFFFull, 0x0000000100000000ull, true, false, false},
        {0x7FFFFFFFFFFFFFFFull, 0x8000000000000000ull, true, false, false},
        {0x0000000500000007ull, 0x0000000900000007ull, true, true, false},
        {0x0000000900000007ull, 0x0000000500000007ull, false, true, false},
        {kNull, kNull, false, true, true},
        {0, 1, true, false, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.mA);
        EXPECT_EQ(DlgObjIDLess()(Id(row.mA), Id(row.mB)), row.mLess);
        EXPECT_EQ(DlgNodeIDHash()(Id(row.mA)) == DlgNodeIDHash()(Id(row.mB)), row.mSameHash);
        EXPECT_EQ(DlgNodeIDPredicate()(Id(row.mA), Id(row.mB)), row.mEqual);
    }
    // The hash is the low 32 bits of the id.
    EXPECT_EQ(DlgNodeIDHash()(Id(0x1234567887654321ull)), 0x87654321u);
}

TEST_F(DlgObjIDTest, NewIdsDifferAndLinksKeepTheirTargets)
{
    // A thousand generated ids are all non-null and all distinct.
    std::set<uint64_t> seen;
    for (int i = 0; i < 1000; ++i) {
        DlgObjID id;
        id.Generate();
        EXPECT_FALSE(id.IsNull());
        seen.insert(id.GetValue());
    }
    EXPECT_EQ(seen.size(), 1000u);

    // The generate-id operation gives an owner a new id, and a link keeps the id it points at.
    DlgChainHead head(true);
    EXPECT_FALSE(head.GetID().IsNull());
    head.mLink.mDlgObjID = Id(77);
    const DlgObjID before = head.GetID();
    MetaClassDescription* headClass = MetaClassDescription_Typed<DlgChainHead>::GetMetaClassDescription();
    // The generate-id meta operation replaces the owner's id, while the id its link targets (77)
    // stays unchanged.
    EXPECT_NE(
        PerformMetaOperation(&head, headClass, nullptr, eMetaOpGenerateID, Meta::MetaOperation_GenerateID, nullptr),
        eMetaOp_Fail);
    EXPECT_FALSE(head.GetID() == before);
    EXPECT_EQ(head.mLink.GetID(), Id(77));
}

TEST_F(DlgObjIDTest, ScriptsSeeIdsAsPrefixedDecimalTextBothWays)
{
    lua_State* L = State();
    ScriptManager::PushDlgObjID(L, DlgObjID::msNULL.mID);
    lua_setglobal(L, "null");
    ScriptManager::PushDlgObjID(L, Symbol("hero"));
    lua_setglobal(L, "hero");
    // Concatenating with '' keeps the "dlg_id: " text, so `same` still reads back as hero's id.
    ASSERT_EQ(luaL_dostring(L, "text = null; same = hero .. ''; name = 'ninja'; number = 12"), 0);
    lua_getglobal(L, "text");
    EXPECT_STREQ(lua_tostring(L, -1), "dlg_id: 10992452178116052859");
    lua_settop(L, 0);

    struct Row {
        const char* mGlobal;
        bool mIsID;
        uint64_t mID;       // when an id
        const char* mName;  // when a name
    };
    const Row rows[] = {
        {"text", true, kNull, nullptr}, {"same", true, Symbol("hero").mCrc64, nullptr},
        {"name", false, 0, "ninja"},    {"number", false, 0, "12"},
        {"missing", false, 0, nullptr},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.mGlobal);
        lua_getglobal(L, row.mGlobal);
        Symbol id("untouched"), name("untouched");
        // Returns true and writes `id` only for "dlg_id: " text; strings and numbers (12 becomes
        // "12") go into `name`, nil changes neither, and the value stays on the stack either way.
        EXPECT_EQ(ScriptManager::PopDlgObjIdentifier(L, 1, id, name), row.mIsID);
        EXPECT_EQ(id.mCrc64, row.mIsID ? row.mID : Symbol("untouched").mCrc64);
        EXPECT_EQ(name, row.mName ? Symbol(row.mName) : Symbol("untouched"));
        EXPECT_EQ(lua_gettop(L), 1);
        lua_settop(L, 0);
    }
}

TEST_F(DlgObjIDTest, StateKeysAreTheIdContinuedOverTheirText)
{
    // A second AddPropKey for the same key keeps the first text, so a's key still equals b's,
    // which only ever saw "vis died off".
    DlgNodeStart a, b;
    a.AddPropKey(DlgObjID::msNULL, DlgStatePropKeyOwner::eKeyVisDiedOff, "vis died off");
    a.AddPropKey(DlgObjID::msNULL, DlgStatePropKeyOwner::eKeyVisDiedOff, "something else");
    b.AddPropKey(DlgObjID::msNULL, DlgStatePropKeyOwner::eKeyVisDiedOff, "vis died off");
    EXPECT_EQ(a.GetPropKey(256).mCrc64, 0x70DFB017C24A6120ull);  // crc64_ecma(b"vis died off", kNull)
    EXPECT_EQ(b.GetPropKey(256), a.GetPropKey(256));
    a.AddPropKey(Id(0x1234), DlgStatePropKeyOwner::eKeyCurElemIndex, "cur elem index");
    EXPECT_EQ(a.GetPropKey(2).mCrc64, 0xE301762423346C2Bull);
    // A key that was never added comes back as the empty symbol.
    EXPECT_EQ(a.GetPropKey(7), Symbol::EmptySymbol);
}

TEST_F(DlgObjIDTest, ClassesRegisterInOrderAndFactoriesMakeInitialisedNodes)
{
    // The registry starts empty; the four node classes are then stored in call order, while
    // DlgConditionalCase goes into the child registry instead.
    ASSERT_EQ(DlgNode::msNodeClasses.mSize, 0);
    DlgNodeConditional::RegisterClass();
    DlgNodeExit::RegisterClass();
    DlgNodeStart::RegisterClass();
    DlgNodeText::RegisterClass();
    DlgConditionalCase::RegisterClass();
    ASSERT_EQ(DlgNode::msNodeClasses.mSize, 4);
    const DlgNodeClassInfo& first = *DlgNode::msNodeClasses[0];
    EXPECT_EQ(first.mName, Symbol("Conditional"));
    EXPECT_EQ(first.mClassID, 2);
    EXPECT_EQ(first.mClassFlags, 0x62);
    EXPECT_EQ(first.mpFactory, DlgNodeConditional::GetFactory());
    EXPECT_EQ(first.mpExampleNode, &DlgNodeConditional::mExampleNode);
    EXPECT_EQ(DlgNode::msNodeClasses[3]->mName, Symbol("Text"));
    ASSERT_EQ(DlgChild::msChildClasses.mSize, 1);
    EXPECT_EQ(DlgChild::msChildClasses[0]->mName, Symbol("Case"));
    EXPECT_EQ(DlgChild::msChildClasses[0]->mClassID, 104);
    EXPECT_EQ(DlgChild::msChildClasses[0]->mParentClassID, 2);
    EXPECT_EQ(DlgChild::msChildClasses[0]->mpExampleChild, &DlgConditionalCase::mExampleChild);
    // The folder child is never registered.
    EXPECT_EQ(DlgFolderChild::msChildInfo.mClassID, 0);
    EXPECT_EQ(DlgFolderChild().GetClassID(), 105);
    EXPECT_EQ(DlgFolderChild().GetTypeKeyword(), "Chain:");

    // One flags object per class, holding its constant.
    EXPECT_EQ(&DlgNodeText::mExampleNode.GetClassFlags(), &DlgNodeText().GetClassFlags());
    EXPECT_EQ(DlgNodeText::mExampleNode.GetClassFlags().mFlags, 0x54);

    // Factory-made nodes take their class's chain type: text data (3), exit action (2), the
    // conditional none (1).
    struct Row {
        DlgNodeFactory* mpFactory;
        int mClassID;
        int mType;
    };
    // The class's chain type is also what both the prev and the next link require.
    for (const Row& row : {Row{DlgNodeText::GetFactory(), 12, 3}, Row{DlgNodeExit::GetFactory(), 5, 2},
                           Row{DlgNodeConditional::GetFactory(), 2, 1}, Row{DlgNodeStart::GetFactory(), 11, 1}}) {
        Ptr<DlgNode> node = row.mpFactory->CreateNode();
        ASSERT_TRUE(node);
        EXPECT_EQ(node->GetClassID(), row.mClassID);
        EXPECT_EQ(node->mChainContextTypeID, row.mType);
        EXPECT_EQ(node->mPrev.mRequiredCCType, row.mType);
        EXPECT_EQ(node->mNext.mRequiredCCType, row.mType);
        node.DeleteObject();
    }

    // Shutdown empties both registries, but the static class records keep their contents.
    DlgNode::Shutdown();
    DlgChild::Shutdown();
    EXPECT_EQ(DlgNode::msNodeClasses.mSize, 0);
    EXPECT_EQ(DlgChild::msChildClasses.mSize, 0);
    EXPECT_EQ(DlgNodeConditional::msNodeInfo.mClassID, 2);  // the records keep their contents

    // After Initialize, node ids 4 and 16 map to their flags, and ids 0 and 17 map to zero.
    DlgDownstreamVisibilityConditions::Initialize();
    EXPECT_EQ(DlgDownstreamVisibilityConditions::msNodeIDToFlagMap[4], 0x8);
    EXPECT_EQ(DlgDownstreamVisibilityConditions::msNodeIDToFlagMap[16], 0x8000);
    EXPECT_EQ(DlgDownstreamVisibilityConditions::msNodeIDToFlagMap[0], 0);
    EXPECT_EQ(DlgDownstreamVisibilityConditions::msNodeIDToFlagMap[17], 0);
}

}  // namespace
}  // namespace zqtest
