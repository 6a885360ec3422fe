// An exchange whose chore speaks a classic line: the exchange's controller plays at 9900, the
// line's controller carries the conversation's id under "dialog_instance", and the line's subtitle
// finds its conversation and shows only while the item is spoken.

#include "DialogRuntimeTestHelpers.h"

#include "animation/ChoreInst.h"
#include "language/DialogInstanceID.h"

namespace {

using dlgtest::DialogRuntimeTest;

class DialogLineTest : public DialogRuntimeTest {
protected:
    void SetUp() override
    {
        DialogRuntimeTest::SetUp();
        mpScene = NewScene("stage.scene");
        NewAgent("hero", mpScene);
        Agent::SetupNewAgents();
        // A chore of the hero speaking line 5 of classic_timed.langdb.
        auto* chore = static_cast<Chore*>(MetaClassDescription_Typed<Chore>::GetMetaClassDescription()->New());
        chore->mName = "speak.chore";
        chore->mLength = 0.5f;
        mpCache->AddCachedObject<Chore>("speak.chore", chore);
        ChoreResource* resource = chore->AddResource(new ChoreResource());
        resource->mResName = "5.langres";
        resource->mResLength = 0.5f;
        const String object("5.langres");
        resource->mhObject.SetObject(object, MetaClassDescription::FindMetaClassDescriptionByExtention("langres"));
        ChoreAgent* role = chore->AddAgent(new ChoreAgent());
        role->mAgentName = "hero";
        role->mResources.Push_Back(0);
    }
    Scene* mpScene = nullptr;
};

TEST_F(DialogLineTest, TheLineIsTaggedAndItsSubtitleShowsOnlyWhenSpoken)
{
    DialogItem* spoken = Solo("Spoken", {"speak.chore"});
    DialogItem* silent = Solo("Unspoken", {"speak.chore"});
    silent->mbSpoken = false;
    (void)spoken;
    for (const char* name : {"Spoken", "Unspoken"}) {
        SCOPED_TRACE(name);
        const int id = Manager().RunDialog(mhRes, name, "");
        Frame();
        DialogItemInstance* item = Conversation(id)->GetSoloInstance();
        ASSERT_NE(item, nullptr);
        PlaybackController* exchange = item->GetExchangeController();
        ASSERT_NE(exchange, nullptr);
        EXPECT_EQ(exchange->GetPriority(), DialogManager::kDialogChorePriority);
        EXPECT_EQ(Manager().GetExecutingInstanceID(), -1) << "set only while the chore is made";
        Frame();
        Subtitle* subtitle = Subtitle::ActiveSubtitleByDialogInstanceID(id);
        ASSERT_NE(subtitle, nullptr);
        PlaybackController* line = subtitle->GetController();
        ASSERT_NE(line, nullptr);
        DialogInstanceID* tag = line->GetObjData<DialogInstanceID>(DialogInstanceID::ObjectDataName(), false);
        ASSERT_NE(tag, nullptr);
        EXPECT_EQ(tag->mID, id);
        EXPECT_EQ(subtitle->GetSubtitlesHidden(), std::string(name) == "Unspoken");
        Frames(8);
        EXPECT_EQ(Conversation(id), nullptr) << "one exchange ends a solo item";
        // The end callback runs only for a conversation that shows subtitles.
        const std::string log = Log();
        EXPECT_EQ(log.find("dlg_end") != std::string::npos, std::string(name) == "Spoken") << log;
    }
}

}  // namespace
