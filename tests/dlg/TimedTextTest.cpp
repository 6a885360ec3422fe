// Timed texts on real controllers and subtitles, with the lines of classic_timed.langdb: how long a
// line shows (against tools/fixtures/timed_text_model.py's float32 figures, bad preferences
// included), which lines show and which subtitles begin and end a sequence, when the exchange is
// reported, the lip sync on the agent the actor map names (remapped by the conversation), the
// conversation's id on the controller and its subtitles, and the generated chore of chore mode.

#include "DialogUITestHelpers.h"

#include "animated_values/SingleValue.h"
#include "animation/Animation.h"
#include "animation/Chore.h"
#include "language/DialogInstanceID.h"

#include <cmath>
#include <cstring>

namespace {

using dlgtest::DialogUITest;

uint32_t Bits(float value)
{
    uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof(bits));
    return bits;
}

float FromBits(uint32_t bits)
{
    float value = 0.0f;
    std::memcpy(&value, &bits, sizeof(value));
    return value;
}

class TimedTexts : public DialogUITest {
protected:
    void AddResources() override
    {
        // Line 8's lip sync: one float value moving the agent's "jaw".
        auto* animation =
            static_cast<Animation*>(MetaClassDescription_Typed<Animation>::GetMetaClassDescription()->New());
        animation->mLength = 1.0f;
        auto* jaw = new SingleValue<float>(1.0f);
        jaw->mName = Symbol("jaw");
        jaw->mFlags = 0x20;
        animation->AddAnimatedValue(jaw);
        mpCache->AddCachedObject<Animation>("hero_hi.anm", animation);
    }
    void SetUp() override
    {
        DialogUITest::SetUp();
        mpScene = NewScene("stage.scene");
        mpHero = NewAgent("hero", mpScene);
        mpStunt = NewAgent("stunt", mpScene);
        Agent::SetupNewAgents();
        for (Agent* agent : {mpHero, mpStunt}) {
            SceneSet(agent).SetKeyValue(Symbol("jaw"), 0.0f);
            AnimationManager::GetManager(*agent, true);
        }
    }
    static bool LipSyncOn(Agent* agent, PlaybackController* controller)
    {
        AnimationManager* manager = AnimationManager::GetManager(*agent, false);
        return manager && manager->mpControllers.count(Ptr<PlaybackController>(controller)) != 0;
    }

    Scene* mpScene = nullptr;
    Agent* mpHero = nullptr;
    Agent* mpStunt = nullptr;
};

TEST_F(TimedTexts, ALineShowsForItsTextTime)
{
    // line, seconds per letter, minimum seconds, duration: float bits, from timed_text_model.py.
    const struct {
        int line;
        uint32_t perLetter, minimum, duration;
    } cases[] = {
        // clang-format off
        {1, 0x3D99999A, 0x3F800000, 0x3F800000},
        {1, 0x3D4CCCCD, 0x3E800000, 0x3F0CCCCD},
        {1, 0x3E4CCCCD, 0x00000000, 0x400CCCCD},
        {1, 0x7FC00000, 0xBF800000, 0x3F800000},
        {1, 0x7F800000, 0x40000000, 0x40000000},
        {1, 0x7CF0BDC2, 0x3F000000, 0x7EA58275},
        {2, 0x3D99999A, 0x3F800000, 0x40400000},
        {2, 0x3D4CCCCD, 0x3E800000, 0x40000000},
        {2, 0x3E4CCCCD, 0x00000000, 0x41000000},
        {2, 0x7FC00000, 0xBF800000, 0x40400000},
        {2, 0x7F800000, 0x40000000, 0x40400000},
        {2, 0x7CF0BDC2, 0x3F000000, 0x7F7FFFFF},
        {4, 0x3D99999A, 0x3F800000, 0x3F800000},
        {4, 0x3D4CCCCD, 0x3E800000, 0x3E800000},
        {4, 0x3E4CCCCD, 0x00000000, 0x00000000},
        {4, 0x7FC00000, 0xBF800000, 0x3F800000},
        {4, 0x7F800000, 0x40000000, 0x40000000},
        {4, 0x7CF0BDC2, 0x3F000000, 0x3F000000},
        {5, 0x3D99999A, 0x3F800000, 0x3FC9999A},
        {5, 0x3D4CCCCD, 0x3E800000, 0x3F866667},
        {5, 0x3E4CCCCD, 0x00000000, 0x40866667},
        {5, 0x7FC00000, 0xBF800000, 0x3FC9999A},
        {5, 0x7F800000, 0x40000000, 0x40000000},
        {5, 0x7CF0BDC2, 0x3F000000, 0x7F1DFC87},
        {7, 0x3D99999A, 0x3F800000, 0x3F800000},
        {7, 0x3D4CCCCD, 0x3E800000, 0x3EE66667},
        {7, 0x3E4CCCCD, 0x00000000, 0x3FE66667},
        {7, 0x7FC00000, 0xBF800000, 0x3F800000},
        {7, 0x7F800000, 0x40000000, 0x40000000},
        {7, 0x7CF0BDC2, 0x3F000000, 0x7E876ABD},
        {8, 0x3D99999A, 0x3F800000, 0x3F800000},
        {8, 0x3D4CCCCD, 0x3E800000, 0x3E800000},
        {8, 0x3E4CCCCD, 0x00000000, 0x3F19999A},
        {8, 0x7FC00000, 0xBF800000, 0x3F800000},
        {8, 0x7F800000, 0x40000000, 0x40000000},
        {8, 0x7CF0BDC2, 0x3F000000, 0x7DB48E52},
        {9, 0x3D99999A, 0x3F800000, 0x40F4CCCD},
        {9, 0x3D4CCCCD, 0x3E800000, 0x40A33333},
        {9, 0x3E4CCCCD, 0x00000000, 0x41A33333},
        {9, 0x7FC00000, 0xBF800000, 0x40F4CCCD},
        {9, 0x7F800000, 0x40000000, 0x40F4CCCD},
        {9, 0x7CF0BDC2, 0x3F000000, 0x7F7FFFFF},
        // clang-format on
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "line " << c.line << ", " << FromBits(c.perLetter)
                                        << " s a letter, at least " << FromBits(c.minimum) << " s");
        Preferences().SetKeyValue(Symbol("Timed Text Seconds Per Letter"), FromBits(c.perLetter));
        Preferences().SetKeyValue(Symbol("Timed Text Min Seconds"), FromBits(c.minimum));
        TimedText* text = Show(1, Exchange({c.line}));
        ASSERT_NE(text, nullptr);
        Frame(0.0f);
        ASSERT_NE(text->GetSubtitle(), nullptr);
        EXPECT_EQ(Bits(text->GetTextController()->GetLength()), c.duration);
        EXPECT_TRUE(std::isfinite(text->GetTextController()->GetLength()));
        DialogUI::msDialogUI->DeleteAll();
    }
}

// Which lines show, in order, with their subtitles' sequence flags (1 begins, 2 ends a sequence),
// and the frame steps until the exchange is reported: lines of action actors never enter the
// list, a line without a language resource is passed over (the line that shows next still
// begins the sequence), a line with no text left shows for the minimum without a flag.
TEST_F(TimedTexts, LinesShowInTurnAndTheLastReportsTheExchange)
{
    const struct {
        const char* name;
        std::vector<int> lines;
        std::vector<std::pair<int, uint32_t>> shown;  // line id, flags
    } cases[] = {
        {"actions around two lines", {3, 1, 5, 6}, {{1, 1}, {5, 2}}},
        {"one line", {1}, {{1, 3}}},
        {"nothing left to read", {4}, {{4, 0}}},
        {"text between empty ones", {4, 2, 4}, {{4, 0}, {2, 3}, {4, 0}}},
        {"a missing line first", {99, 1, 5}, {{1, 1}, {5, 2}}},
        {"no line", {}, {}},
        {"only actions", {3, 6}, {}},
    };
    mConversations.mKnown = {5};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        mConversations.mCompleted.clear();
        std::vector<int> lines(c.lines.begin(), c.lines.end());
        Ptr<DialogExchange> exchange = Exchange({});
        for (int id : lines) {
            Ptr<DialogExchange> one = Exchange({id});
            exchange->mElems.Push_Back(one->mElems[0]);
        }
        TimedText* text = Show(5, exchange);
        std::vector<std::pair<int, uint32_t>> shown;
        Subtitle* last = nullptr;
        int frames = 0;
        while (Alive(text) && frames < 200) {
            Frame(0.05f);
            ++frames;
            if (Alive(text) && text->GetSubtitle() != last &&
                text->GetSubtitle()->GetLanguageResource().ObjectPointer()) {
                last = text->GetSubtitle();
                const Handle<LanguageResource>& line = last->GetLanguageResource();
                shown.emplace_back(line.ObjectPointer()->GetID(), last->GetSequenceFlags());
                EXPECT_TRUE(last->GetController()->IsActive());
            }
        }
        EXPECT_FALSE(Alive(text));
        EXPECT_EQ(shown, c.shown);
        EXPECT_EQ(mConversations.mCompleted, std::vector<int>{5});
        if (c.shown.empty()) {
            EXPECT_EQ(frames, 1) << "reported at the first frame step";
        }
    }
}

TEST_F(TimedTexts, ALineShowsUnderTheConversationsIDWithItsLipSyncOnTheMappedAgent)
{
    TimedText* text = Show(4, Exchange({8, 1}));
    Frame();
    PlaybackController* controller = text->GetTextController();
    ASSERT_NE(controller, nullptr);
    const DialogInstanceID* tag = controller->GetObjData<DialogInstanceID>(DialogInstanceID::ObjectDataName(), false);
    ASSERT_NE(tag, nullptr);
    EXPECT_EQ(tag->mID, 4);
    EXPECT_TRUE(LipSyncOn(mpHero, controller));  // HERO is "hero" in the map
    EXPECT_FALSE(LipSyncOn(mpStunt, controller));
    Frame();
    EXPECT_FLOAT_EQ(*mpHero->GetRuntimeProperties()->GetKeyValue<float>(Symbol("jaw"), true), 1.0f);
    // The next line (hero's too, without a lip sync) takes the same controller: the first line's
    // lip sync has left it.
    for (int i = 0; i < 20 && text->GetSubtitle()->GetLanguageResource().ObjectPointer()->GetID() == 8; ++i)
        Frame();
    EXPECT_EQ(text->GetSubtitle()->GetLanguageResource().ObjectPointer()->GetID(), 1);
    EXPECT_EQ(text->GetTextController(), controller);
    EXPECT_FALSE(LipSyncOn(mpHero, controller));
    DialogUI::msDialogUI->DeleteAll();

    // The conversation's agent remap sends the lip sync elsewhere.
    mConversations.mRemap[String("hero")] = String("stunt");
    text = Show(4, Exchange({8}));
    Frame();
    EXPECT_FALSE(LipSyncOn(mpHero, text->GetTextController()));
    EXPECT_TRUE(LipSyncOn(mpStunt, text->GetTextController()));
    EXPECT_TRUE(TimedText::PreviewLipSync(Ptr<LanguageResource>(), String(), Ptr<PlaybackController>()) == false);
}

TEST_F(TimedTexts, ChoreModePlaysAGeneratedChore)
{
    mConversations.mKnown = {2};
    TimedText* plain = Show(2, Exchange({1}));
    EXPECT_EQ(plain->GetPlaybackController().Get(), nullptr);
    DialogUI::msDialogUI->DeleteAll();

    TimedText::GetFlags() |= TimedText::eCreateChores;
    TimedText* text = Show(2, Exchange({1, 2}));
    Ptr<PlaybackController> controller = text->GetPlaybackController();
    ASSERT_TRUE(controller);
    EXPECT_TRUE(controller->TestFlag(PlaybackController::ePlaybackDialogLine));
    EXPECT_EQ(controller->GetPriority(), TimedText::kDialogChorePriority);
    Chore* chore = controller->GetObjData<Chore>(Symbol(TimedText::kGeneratedChoreName), false);
    ASSERT_NE(chore, nullptr);
    EXPECT_EQ(chore->mLength, 0.0f);
    EXPECT_EQ(chore->GetNumResources(), 0);
    EXPECT_EQ(text->GetSubtitle(), nullptr);
    // Reported at the first frame step after the chore's controller completes.
    int frames = 0;
    while (!controller->TestFlag(PlaybackController::ePlaybackCompleted) && frames < 10) {
        Frame();
        ++frames;
        if (!controller->TestFlag(PlaybackController::ePlaybackCompleted)) {
            EXPECT_TRUE(Alive(text));
        }
    }
    EXPECT_FALSE(Alive(text));
    EXPECT_EQ(mConversations.mCompleted, std::vector<int>{2});
    EXPECT_EQ(chore->GetHandleObjectInfo(), nullptr) << "the chore lets go of its handle with the timed text";
}

}  // namespace
