// Object properties and the project's settings: the group sets that match a node or child become
// the parents of its sets (by category, in name order, each once), sets without keys of their own
// are never written and come back from the settings on reading, and a version-1 settings file is
// upgraded as it is read.

#include "DialogTestHelpers.h"

#include "dialog/DlgSystemSettings.h"

namespace zqtest {
namespace {

class DlgPropsTest : public DialogTest {
protected:
    // A property set registered in the cache.
    Handle<PropertySet> NewSet(const char* name)
    {
        return Handle<PropertySet>(mpCache->AddCachedObject<PropertySet>(name, new PropertySet()));
    }
    // The settings resource, made here with user groups of these categories and sets.
    DlgSystemSettings* NewSettings(std::initializer_list<std::pair<int, const char*>> user)
    {
        auto* settings = static_cast<DlgSystemSettings*>(
            MetaClassDescription_Typed<DlgSystemSettings>::GetMetaClassDescription()->New());
        settings->mPropsMapUser.Clear();
        for (const auto& [category, set] : user) {
            Ptr<DlgObjectPropsMap::GroupDefinition> group = settings->mPropsMapUser.AddGroupDef();
            group->mGroupCat = category;
            group->mhProps = NewSet(set);
        }
        mpCache->AddCachedObject<DlgSystemSettings>(DlgSystemSettings::msSysFilename, settings);
        return settings;
    }
    static std::vector<std::string> Parents(DlgObjectPropsOwner& owner, DlgObjectProps::PropsTypeT type)
    {
        std::vector<std::string> names;
        if (!owner.mDlgObjectProps.HasProps(type))
            return {"(no set)"};
        for (const Handle<PropertySet>& parent : owner.mDlgObjectProps.GetProps(type)->mParentList)
            names.push_back(parent.GetObjectName().c_str());
        return names;
    }
};

TEST_F(DlgPropsTest, MatchingGroupsBecomeTheParentsOnceInNameOrder)
{
    NewSettings({{1001, "nodes.prop"},
                 {1000, "every.prop"},
                 {1002, "children.prop"},
                 {104, "cases.prop"},
                 {11, "starts.prop"},
                 {1002, "children.prop"},
                 {12, "texts.prop"}});
    Ptr<DlgNode> start = DlgNodeStart::GetFactory()->CreateNode();
    EXPECT_EQ(Parents(*start, DlgObjectProps::eUserProps),
              (std::vector<std::string>{"every.prop", "nodes.prop", "starts.prop"}));
    EXPECT_EQ(Parents(*start, DlgObjectProps::eProductionProps), (std::vector<std::string>{"(no set)"}));
    EXPECT_TRUE(start->mDlgObjectProps.GetProps(DlgObjectProps::eUserProps)->mKeyMap.empty());

    DlgConditionalCase child;
    child.Initialize(true);
    EXPECT_FALSE(child.GetID().IsNull());
    EXPECT_EQ(Parents(child, DlgObjectProps::eUserProps),
              (std::vector<std::string>{"cases.prop", "children.prop", "every.prop"}));

    // Parents added by other means go at the next update.
    Handle<PropertySet> own = NewSet("own.prop");
    child.mDlgObjectProps.GetProps(DlgObjectProps::eUserProps)->AddParent(own, false);
    child.UpdateSystemParents();
    EXPECT_EQ(Parents(child, DlgObjectProps::eUserProps).size(), 3u);

    // Without settings the group parents go, and no set is made.
    Handle<DlgSystemSettings> settings = DlgSystemSettings::GetSettings();
    mpCache->FlushCachedObject(settings);
    settings.Clear();
    child.UpdateSystemParents();
    EXPECT_TRUE(Parents(child, DlgObjectProps::eUserProps).empty());
    DlgConditionalCase bare;
    bare.Initialize(false);
    EXPECT_EQ(Parents(bare, DlgObjectProps::eUserProps), (std::vector<std::string>{"(no set)"}));
    start.DeleteObject();
}

TEST_F(DlgPropsTest, SetsWithoutOwnKeysAreLeftOutAndComeBackFromTheSettings)
{
    AddFile(DlgSystemSettings::msSysFilename.c_str(), Fixture("settings_v1.dss"));
    NewSet("all_nodes.prop");
    NewSet("everything.prop");
    Dlg dlg;
    Ptr<DlgNode> node = DlgNodeExit::GetFactory()->CreateNode();
    node->mDlgObjID = Id(5);
    dlg.mNodes.Push_Back(node);
    // The version-1 group of category 2 applies to every node now.
    EXPECT_EQ(Parents(*node, DlgObjectProps::eUserProps), (std::vector<std::string>{"all_nodes.prop"}));
    EXPECT_EQ(Parents(*node, DlgObjectProps::eProductionProps), (std::vector<std::string>{"everything.prop"}));
    node->mDlgObjectProps.GetProps(DlgObjectProps::eExtraProps)->SetKeyValue<int>(Symbol("Kept"), 1);

    Write(dlg, "out.dlog");
    // In memory the empty sets are back where they were.
    EXPECT_EQ(node->mDlgObjectProps.mFlags.mFlags, 7);
    EXPECT_NE(node->mDlgObjectProps.mpUserProps.Get(), nullptr);

    Dlg read;
    ASSERT_TRUE(Read("out.dlog", read));
    Ptr<DlgNode> back = read.FindNode(Id(5));
    ASSERT_TRUE(back);
    // The file had only the extra set; the settings made the others again.
    EXPECT_EQ(back->mDlgObjectProps.mFlags.mFlags, 7);
    EXPECT_EQ(*back->mDlgObjectProps.GetProps(DlgObjectProps::eExtraProps)->GetKeyValue<int>(Symbol("Kept"), false), 1);
    EXPECT_EQ(Parents(*back, DlgObjectProps::eUserProps), (std::vector<std::string>{"all_nodes.prop"}));

    DlgObjectProps props;
    EXPECT_FALSE(props.HasProps(DlgObjectProps::PropsTypeT(3)));
    EXPECT_FALSE(props.GetProps(DlgObjectProps::PropsTypeT(3)));
    props.GetProps(DlgObjectProps::eUserProps);
    props.TestAndClear(DlgObjectProps::eUserProps);
    EXPECT_FALSE(props.HasProps(DlgObjectProps::eUserProps));
    EXPECT_FALSE(props.mpUserProps);
}

}  // namespace
}  // namespace zqtest
