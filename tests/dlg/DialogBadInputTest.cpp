// Damaged "dlg" files: a failed load says why and leaves no object in the cache; files that only
// repeat ids or name missing elements load, with the repeated element replaced (and said) and the
// missing ones skipped by every walk; thousands of cut and bit-flipped copies of the full fixture
// load or fail without a crash or a leak.

#include "DlgTestHelpers.h"

#include "support/Mutations.h"

namespace {

using dlgtest::DlgTest;

class DialogBadInput : public DlgTest {
protected:
    // Everything that walks a resource's elements, on whatever was read.
    void Exercise(DialogResource& res)
    {
        DArray<int> ids;
        DialogLangIDCounts counts;
        for (int i = 0; i < res.mDialogs.mSize; ++i)
            if (Ptr<DialogDialog> dialog = res.GetDialogAt(i)) {
                dialog->GetLangIDs(ids, false, true);
                dialog->GetLangIDCounts(counts, false, true);
                dialog->EnsureHasUniqueIDs();
                dialog->GetEditorName(true);
                for (int b = 0; b < dialog->mBranches.mSize; ++b)
                    if (Ptr<DialogBranch> branch = dialog->GetBranchAt(b))
                        for (int k = 0; k < branch->mItems.mSize; ++k)
                            if (Ptr<DialogItem> item = branch->GetItemAt(k))
                                item->GetEditorName(true);
            }
        res.CalculateActorStyles();
        res.GetSoloItem("wave", true);
        res.GetText("sign");
        Write(res, "written.dlg");
    }
};

TEST_F(DialogBadInput, DamagedFilesFailWithALineAndLeaveNoObject)
{
    for (const char* name : {"huge_count.dlg", "negative_count.dlg"}) {
        SCOPED_TRACE(name);
        ClearLines();
        EXPECT_EQ(LoadFixture(name), nullptr);
        EXPECT_EQ(LinesOf("FileSystem").size(), 1u);
        EXPECT_EQ(Handle<DialogResource>(String(name)).GetHandleObjectInfo()->mpHandleObject, nullptr);
    }
    EXPECT_NE(LinesOf("FileSystem")[0].find("negative_count.dlg\" is damaged: a dialog element count is negative"),
              std::string::npos);
    // A resource cut inside its elements: the elements read so far go with it.
    const std::string full = Fixture("full.dlg");
    ClearLines();
    EXPECT_EQ(Load("cut.dlg", full.substr(0, full.size() - 100)), nullptr);
    EXPECT_EQ(LinesOf("FileSystem").size(), 1u);
}

TEST_F(DialogBadInput, ARepeatedIDKeepsTheLaterElementAndSaysSo)
{
    DialogResource* res = LoadFixture("repeated_ids.dlg");
    ASSERT_NE(res, nullptr);
    EXPECT_EQ(LinesOf("Dialog System"),
              std::vector<std::string>{
                  "ReadDialogElems: resource repeated_ids.dlg holds the dialog branch id 1 twice; the earlier one is "
                  "deleted"});
    ASSERT_EQ(res->mResBranches.size(), 1u);
    EXPECT_EQ(res->GetDialogAt(0)->GetStartBranch().Get(), nullptr);
    EXPECT_EQ(res->GetRes<DialogBranch>(1)->mName, String("second"));
}

TEST_F(DialogBadInput, IDsNamingNothingAreSkipped)
{
    DialogResource* res = LoadFixture("missing_items.dlg");
    ASSERT_NE(res, nullptr);
    EXPECT_TRUE(LinesOf("Dialog System").empty());
    Ptr<DialogBranch> start = res->GetDialogAt(0)->GetStartBranch();
    ASSERT_TRUE(start);
    EXPECT_FALSE(start->GetItemAt(0));
    EXPECT_EQ(start->GetItemAt(1)->mName, String("kept"));
    EXPECT_EQ(uint32_t(start->GetItemAt(1)->mParentUID), 2u);
    EXPECT_FALSE(res->GetDialogAt(2));
    EXPECT_EQ(res->GetSoloItem("solo", false)->GetExchangeAt(0).Get(), nullptr);
    EXPECT_EQ(start->GetItemAt(1)->GetExchangeAt(1)->GetLineAt(0).Get(), nullptr);
    EXPECT_EQ(start->GetItemAt(1)->GetExchangeAt(1)->GetLineAt(1)->mLangResProxy.GetID(), 2);
    Exercise(*res);
    start->RemoveAll();
    // A dialog listed twice leaves the list at once; the id naming nothing stays listed.
    res->RemoveResDialog(1);
    ASSERT_EQ(res->mDialogs.mSize, 1);
    EXPECT_EQ(res->mDialogs[0], 9);
    EXPECT_EQ(res->mResItems.size(), 1u);  // the solo item
}

TEST_F(DialogBadInput, MutatedFilesNeverCrash)
{
    const std::string full = Fixture("full.dlg");
    int index = 0, loaded = 0;
    // Cut at every byte, then bit flips.
    for (const std::string& bytes : zqtest::Mutations(full, int(full.size()), 1500, 74u)) {
        const std::string name = "m" + std::to_string(index++) + ".dlg";
        if (DialogResource* res = Load(name, bytes)) {
            ++loaded;
            Exercise(*res);
        }
        mMemory->mpData->mFiles.erase(name.c_str());
        mMemory->mpData->mFiles.erase("written.dlg");
    }
    EXPECT_GT(index, 5000);
    EXPECT_GT(loaded, 0);
}

}  // namespace
