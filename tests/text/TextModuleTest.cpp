// The text agent module with the text folder's factory installed: real agents and property sets
// in a scene built in memory get their text objects at set-up.

#include "core/CoreValueTypesMeta.h"
#include "meta/props/PropertySet.h"
#include "scene/Node.h"
#include "scene/SceneTestHelpers.h"
#include "scene/modules/AgentModules.h"
#include "scene/modules/RenderableModules.h"
#include "text/RenderObject_Text.h"

class TextModuleTest : public zqtest::SceneTest {
protected:
    void SetUp() override
    {
        SceneTest::SetUp();
        mModule = NewSet("module_text.prop");
        InitializeAgentModules();
        mpScene = NewScene("street.scene");
    }
    void TearDown() override
    {
        SceneTest::TearDown();
        ShutdownAgentModules();
    }
    static int TextObjectsOn(Agent* agent)
    {
        const MetaClassDescription* desc = MetaClassDescription_Typed<RenderObject_Text>::GetMetaClassDescription();
        int n = 0;
        for (const ObjOwner::ObjData* d = agent->mpNode->GetObjDataList().mpHead; d; d = d->mpNext)
            n += d->mpObjDescription == desc && d->mName == Symbol::EmptySymbol;
        return n;
    }
    int RenderObjectCount() const
    {
        int n = 0;
        for (RenderObjectInterface* o = mpScene->mRenderObjects.mpHead; o;
             o = o->ListNode<RenderObjectInterface, 0>::mpNext)
            ++n;
        return n;
    }

    Handle<PropertySet> mModule;
    Scene* mpScene = nullptr;
};

TEST_F(TextModuleTest, AgentWithTheModuleGetsOneBoundTextObject)
{
    ASSERT_TRUE(SceneTextServices::IsInstalled());
    // The module file gives a default; the agent's class file derives from it and sets its own.
    mModule.ObjectPointer()->SetKeyValue(Symbol("Text Color"), Color::Red);
    Handle<PropertySet> signClass = NewSet("sign.prop", {mModule});
    signClass.ObjectPointer()->SetKeyValue(Symbol("Text String"), String("Open"));
    Agent* sign = NewAgent("Sign", mpScene, {signClass});
    Agent* plain = NewAgent("Lamp", mpScene, {NewSet("lamp.prop")});
    Agent::SetupNewAgents();

    EXPECT_EQ(TextObjectsOn(plain), 0);
    ASSERT_EQ(TextObjectsOn(sign), 1);
    RenderObject_Text* text = GetAgentModule<RenderObject_Text>(*sign);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->GetAgent(), sign);
    EXPECT_EQ(text->GetScene(), mpScene);
    EXPECT_EQ(RenderObjectCount(), 1);
    EXPECT_EQ(text->mText, String("Open"));
    EXPECT_EQ(text->mColor, Color::Red);

    // A later change reaches it through its callbacks.
    SceneSet(sign).SetKeyValue(Symbol("Text String"), String("Closed"));
    PropertySet::UpdatePropertyChanges();
    EXPECT_EQ(text->mText, String("Closed"));

    // A second set-up finds the object and makes no other.
    Ptr<Agent> again = sign;
    Text::OnSetupAgent(again, mModule);
    EXPECT_EQ(TextObjectsOn(sign), 1);
    EXPECT_EQ(RenderObjectCount(), 1);

    // Freeing the agent deletes the object (on the engine heap, through its description): it
    // leaves the scene, and the class set it listened to no longer calls it.
    Ptr<Agent> gone = sign;
    gone->DetatchNode();
    Agent::FreeAgent(gone);
    EXPECT_EQ(RenderObjectCount(), 0);
    signClass.ObjectPointer()->SetKeyValue(Symbol("Text String"), String("Gone"));
    PropertySet::UpdatePropertyChanges();
}

// A text object already on the node before set-up is kept, and no second is made.
TEST_F(TextModuleTest, ExistingTextObjectIsKept)
{
    Agent* caption = NewAgent("Caption", mpScene, {mModule});
    auto* own = new RenderObject_Text(Ptr<Scene>(mpScene));
    ASSERT_NE(own, nullptr);
    AttachAgentModule(*caption, own);
    Agent::SetupNewAgents();
    EXPECT_EQ(TextObjectsOn(caption), 1);
    EXPECT_EQ(GetAgentModule<RenderObject_Text>(*caption), own);
    EXPECT_EQ(RenderObjectCount(), 1);
}
