// The style module: "Style Idle" values turned into moods in its three modes (chores carrying
// "Style Guide" and "Style Idle" tracks, persistent keys set by scripts, manual on/off), user-idle
// indirection, the base idle and its fades, the chores' hold on the keys and its end, and bad values.

#include "MoodTestHelpers.h"

#include <gtest/gtest.h>

#include <iterator>

namespace {

enum class Mode { eChores, ePersistent, eManual };

class StyleModule : public zqtest::MoodTest {
protected:
    void UseMode(Mode mode)
    {
        Style::msUsePersistentBehavior = false;
        Style::msStyleIdlesOnManualControl = false;
        if (mode == Mode::ePersistent)
            Style::SetUsePersistentBehavior(true);
        if (mode == Mode::eManual)
            Style::SetUseManualOnOffControl(true);
    }
    // An animation whose property values, flagged for the style, write the keys given, in order.
    Animation* AddTrackAnimation(const char* name, std::initializer_list<std::pair<const char*, const char*>> keys,
                                 float length = 2.0f)
    {
        Animation* animation = AddIdle(name, length);
        for (const auto& key : keys) {
            auto* value = new SingleValue<String>(String(key.second));
            value->mName = Symbol(key.first);
            value->mFlags = int32_t(kAnimValue_Style | kAnimValue_Property);
            animation->AddAnimatedValue(value);
        }
        return animation;
    }
    // Plays the chore for the agent (its "default" role); the chore's controller.
    Ptr<PlaybackController> PlayChore(const char* chore, Agent* agent)
    {
        Map<String, String> remap;
        remap.insert(String("default"), agent->GetName());
        Ptr<PlaybackController> controller(new PlaybackController());
        Handle<Chore>(chore).ObjectPointer()->CreateInstance(0, &remap, controller.Get());
        controller->Play();
        return controller;
    }
    static void End(Ptr<PlaybackController>& controller)
    {
        controller->Stop();
        controller->DoPlaybackEndAndComplete();
        controller = nullptr;
    }
    // Gives the agent the guide "moods" and the mood `value` the mode's way, with style idles on.
    Ptr<PlaybackController> Deliver(Mode mode, Agent* agent, const char* value)
    {
        if (mode == Mode::eChores) {
            const std::string track = "track" + std::to_string(mTracks++);
            AddTrackAnimation((track + ".anm").c_str(), {{"Style Guide", "moods"}, {"Style Idle", value}});
            AddIdleChore((track + ".chore").c_str(), (track + ".anm").c_str(), 2.0f);
            Ptr<PlaybackController> chore = PlayChore((track + ".chore").c_str(), agent);
            Frame();
            return chore;
        }
        SetKey(agent, Style::styleGuideKey, String("moods"));
        SetKey(agent, Style::styleIdleKey, String(value));
        SetKey(agent, Style::styleIdlesOnKey, true);
        return Ptr<PlaybackController>();
    }

    int mTracks = 0;
};

TEST_F(StyleModule, IdleValuesBecomeMoodsInEveryMode)
{
    struct Case {
        const char* mValue;
        const char* mClass;   // the mood expected, or null: none
        const char* mGroup;   // its group, or null: the class's default
        const char* mManual;  // a manual idle expected instead, by name ("" for the empty one)
        const char* mLine;    // a console line expected, or null
    };
    const Case cases[] = {
        {"Happy (Seated)", "Happy", "Seated", nullptr, nullptr},
        {"User Idle 2", "Sad", nullptr, nullptr, nullptr},
        {"wave.anm", nullptr, nullptr, "wave.anm", nullptr},
        {"wave.ANM", nullptr, nullptr, nullptr, nullptr},  // the reference stays empty: out of the mood
        {"Happy (Nonexistent)", "Happy", nullptr, nullptr,
         "Warning, unable to find group: Nonexistent during mood transition"},
        {"Nobody", nullptr, nullptr, nullptr, nullptr},
        {"", nullptr, nullptr, nullptr, nullptr},
        {"Sad()", "Sad", nullptr, nullptr, nullptr},
        {"  angry  (Default)  ", "Angry", "Default", nullptr, nullptr},
        {") Happy (", nullptr, nullptr, nullptr, nullptr},  // ")" before "(": no group name
        {"Happy (Seated", nullptr, nullptr, nullptr, nullptr},
    };
    mDialogs.mCurrentDialog = 5;
    for (Mode mode : {Mode::eChores, Mode::ePersistent, Mode::eManual}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << int(mode) << " \"" << c.mValue << "\"");
            UseMode(mode);
            const std::string name = "agent" + std::to_string(int(mode)) + "_" + std::to_string(&c - cases);
            Agent* agent = MakeStyled(name.c_str());
            agent->GetRuntimeProperties()->SetKeyValue<String>(Style::styleUser2Key, String("Sad"));
            mEntries.mEntries.clear();
            Ptr<PlaybackController> chore = Deliver(mode, agent, c.mValue);

            Status* status = Active(name.c_str());
            if (!c.mClass && !c.mManual) {
                EXPECT_EQ(status, nullptr);
            } else if (c.mManual) {
                ASSERT_NE(status, nullptr);
                EXPECT_EQ(status->mStatusKind, Status::eKindManual);
                EXPECT_EQ(status->mManualIdle.GetName(), String(c.mManual));
                EXPECT_EQ(status->mDialogInstanceID, 5);
            } else {
                ASSERT_NE(status, nullptr);
                ASSERT_NE(status->mpPaletteClass, nullptr);
                EXPECT_EQ(status->mpPaletteClass->mName, String(c.mClass));
                EXPECT_EQ(status->mPaletteGroupID,
                          c.mGroup ? GroupID(c.mClass, c.mGroup)
                                   : status->mpPaletteClass->GetDefaultActingPaletteGroup()->miUniqueID);
                EXPECT_EQ(status->mDialogInstanceID, 5);
                EXPECT_EQ(status->mhGuide.GetObjectName(), String("moods.style"));
            }
            if (c.mLine) {
                ASSERT_EQ(mEntries.With(c.mLine).size(), 1u);
                EXPECT_EQ(mEntries.With(c.mLine)[0].mLevel, 0);
            }
            Style* style = Style::Find(*agent);
            ASSERT_NE(style, nullptr);
            EXPECT_EQ(style->mStyleGuideName, String("moods"));
            // The chore turned style idles on; with manual control nothing but the script does.
            EXPECT_EQ(KeyOf<bool>(agent, Style::styleIdlesOnKey), true);
            if (chore)
                End(chore);
        }
    }
}

TEST_F(StyleModule, NothingHappensWhileStyleIdlesAreOffAndScriptsDoNotFeedAChoreDrivenModule)
{
    UseMode(Mode::ePersistent);
    Agent* hero = MakeStyled("hero");
    SetKey(hero, Style::styleGuideKey, String("moods"));
    SetKey(hero, Style::styleIdleKey, String("Happy"));
    EXPECT_EQ(Active("hero"), nullptr);
    SetKey(hero, Style::styleIdlesOnKey, true);
    ASSERT_NE(Active("hero"), nullptr);
    // Off ends the mood.
    SetKey(hero, Style::styleIdlesOnKey, false);
    EXPECT_EQ(Active("hero")->mState, Status::eStatusTransitioningOut);

    // In the default mode the module watches no key but "Style Idles On" until a chore animates
    // them: a script's "Style Guide" is not taken.
    UseMode(Mode::eChores);
    Agent* sidekick = MakeStyled("sidekick");
    SetKey(sidekick, Style::styleGuideKey, String("moods"));
    SetKey(sidekick, Style::styleIdleKey, String("Happy"));
    SetKey(sidekick, Style::styleIdlesOnKey, true);
    EXPECT_EQ(Style::Find(*sidekick)->mStyleGuideName, String());
    EXPECT_EQ(Active("sidekick"), nullptr);
}

TEST_F(StyleModule, AUserIdleKeyIsFollowedAndItsChangeReappliesInPersistentMode)
{
    UseMode(Mode::ePersistent);
    Agent* hero = MakeStyled("hero");
    hero->GetRuntimeProperties()->SetKeyValue<String>(Style::styleUser2Key, String("Sad"));
    Deliver(Mode::ePersistent, hero, "User Idle 2");
    ASSERT_NE(Active("hero"), nullptr);
    EXPECT_EQ(Active("hero")->mpPaletteClass->mName, String("Sad"));
    SetKey(hero, Style::styleUser2Key, String("Angry"));
    EXPECT_EQ(Active("hero")->mpPaletteClass->mName, String("Angry"));
    EXPECT_EQ(CountOf("hero"), 2);
    // A changed guide re-applies too; one that cannot be opened says so.
    SetKey(hero, Style::styleGuideKey, String("nobody"));
    EXPECT_EQ(mEntries.With("ProcessIdleVal Error, unable to open style guide: nobody.style").size(), 1u);
    EXPECT_EQ(CountOf("hero"), 2);
}

TEST_F(StyleModule, TheBaseIdleFadesInOnceAndOutOverItsTimes)
{
    struct Row {
        float mPreference;  // "Style Base Idle Transition Time", or -1: absent
        float mIn;
        float mOut;
    };
    for (const Row& row : {Row{-1.0f, 0.5f, 1.5f}, Row{0.8f, 0.8f, 0.8f}}) {
        zqtest::EngineRecord::LivePreferences().ClearKeys(false);
        if (row.mPreference >= 0.0f)
            SetPreference(Acting::kStyleBaseIdleTransitionTimeKey, row.mPreference);
        const std::string name = "hero" + std::to_string(int(row.mIn * 10));
        Agent* hero = MakeStyled(name.c_str());
        hero->GetRuntimeProperties()->SetKeyValue<AnimOrChore>(Style::styleBaseIdleKey, Ref("base.anm"));
        SetKey(hero, Style::styleIdlesOnKey, true);
        Style* style = Style::Find(*hero);
        Ptr<PlaybackController> base = style->mpBaseIdleController;
        ASSERT_TRUE(base);
        EXPECT_EQ(base->GetPriority(), Style::msBaseIdlePriority);
        EXPECT_FLOAT_EQ(base->mFadeTime, row.mIn);
        EXPECT_TRUE(base->TestFlag(PlaybackController::ePlaybackLooping));
        EXPECT_EQ(AnimationManager::GetManager(*hero, false)->FindAnimation(Symbol("base.anm")), base);
        style->StyleIdlesOnChanged(true);  // a second start while one plays does nothing
        EXPECT_EQ(style->mpBaseIdleController, base);
        EXPECT_EQ(AnimationManager::GetManager(*hero, false)->mpControllers.size(), 1u);
        Frames(3);  // some weight to fade out from

        SetKey(hero, Style::styleIdlesOnKey, false);
        EXPECT_EQ(style->mpBaseIdleController, nullptr);
        EXPECT_FLOAT_EQ(base->mFadeTime, row.mOut);
        EXPECT_TRUE(base->TestFlag(PlaybackController::ePlaybackFadingOut));
    }
    // A chore as the base idle plays for the agent; a name of nothing plays nothing.
    Agent* other = MakeStyled("other");
    other->GetRuntimeProperties()->SetKeyValue<AnimOrChore>(Style::styleBaseIdleKey, Ref("angry_idle.chore"));
    SetKey(other, Style::styleIdlesOnKey, true);
    ASSERT_TRUE(Style::Find(*other)->mpBaseIdleController);
    EXPECT_EQ(Style::Find(*other)->mpBaseIdleController->GetPriority(), -999);
    Agent* none = MakeStyled("none");
    none->GetRuntimeProperties()->SetKeyValue<AnimOrChore>(Style::styleBaseIdleKey, Ref("nothing.anm"));
    SetKey(none, Style::styleIdlesOnKey, true);
    EXPECT_FALSE(Style::Find(*none)->mpBaseIdleController);
}

TEST_F(StyleModule, AChoresEndTurnsStyleIdlesOffAndEndsTheMoodUnlessADialogOwnsIt)
{
    Agent* hero = MakeStyled("hero");
    Ptr<PlaybackController> chore = Deliver(Mode::eChores, hero, "Happy");
    Style* style = Style::Find(*hero);
    EXPECT_EQ(style->mpStyleIdleController, chore);
    EXPECT_EQ(style->mpStyleGuideController, chore);
    Status* happy = Active("hero");
    ASSERT_NE(happy, nullptr);
    Frames(3);

    // A second chore animating the keys is refused with a line; its end changes nothing.
    AddTrackAnimation("second.anm", {{"Style Idle", "Sad"}});
    AddIdleChore("second.chore", "second.anm", 2.0f);
    Ptr<PlaybackController> second = PlayChore("second.chore", hero);
    const auto refused =
        mEntries.With("AddAnimatedValue Warning, > 1 chore with style idle animation attempted to play on agent: hero");
    ASSERT_EQ(refused.size(), 1u);
    EXPECT_EQ(refused[0].mLevel, 2);
    End(second);
    EXPECT_TRUE(KeyOf<bool>(hero, Style::styleIdlesOnKey));

    End(chore);
    EXPECT_EQ(happy->mState, Status::eStatusTransitioningOut);
    Frame();
    EXPECT_FALSE(KeyOf<bool>(hero, Style::styleIdlesOnKey));
    EXPECT_EQ(KeyOf<String>(hero, Style::styleIdleKey, String("absent")), String());
    EXPECT_EQ(KeyOf<String>(hero, Style::styleGuideKey, String("absent")), String());
    EXPECT_EQ(style->mStyleGuideName, String("moods"));  // the stored name stays
    EXPECT_EQ(Active("hero"), happy);                    // fading out over its group's 1.5 s
    EXPECT_FALSE(style->mpStyleIdleController);
    EXPECT_FALSE(style->mpStyleGuideController);

    // A mood requested during a dialog outlives the chore; "Style Idles On" stays.
    mDialogs.mCurrentDialog = 4;
    Agent* sidekick = MakeStyled("sidekick");
    Ptr<PlaybackController> talk = Deliver(Mode::eChores, sidekick, "Sad");
    ASSERT_NE(Active("sidekick"), nullptr);
    End(talk);
    Frame();
    EXPECT_TRUE(KeyOf<bool>(sidekick, Style::styleIdlesOnKey));
    EXPECT_EQ(KeyOf<String>(sidekick, Style::styleIdleKey), String("Sad"));
    EXPECT_EQ(Active("sidekick")->mState, Status::eStatusTransitioningIn);
}

TEST_F(StyleModule, WithManualControlChoresNeitherTurnStyleIdlesOnNorOff)
{
    UseMode(Mode::eManual);
    Agent* hero = MakeStyled("hero");
    AddTrackAnimation("track.anm", {{"Style Guide", "moods"}, {"Style Idle", "Happy"}});
    AddIdleChore("track.chore", "track.anm", 2.0f);
    Ptr<PlaybackController> chore = PlayChore("track.chore", hero);
    Frame();
    EXPECT_FALSE(KeyOf<bool>(hero, Style::styleIdlesOnKey));
    EXPECT_EQ(Active("hero"), nullptr);
    SetKey(hero, Style::styleIdlesOnKey, true);
    ASSERT_NE(Active("hero"), nullptr);
    End(chore);
    Frame();
    EXPECT_TRUE(KeyOf<bool>(hero, Style::styleIdlesOnKey));
    // Persistent: the keys keep their values and the mood stays.
    EXPECT_EQ(KeyOf<String>(hero, Style::styleIdleKey), String("Happy"));
    EXPECT_EQ(Active("hero")->mState, Status::eStatusTransitioningIn);
    // Manual control implies persistence; switching it off leaves persistence on.
    Style::SetUseManualOnOffControl(false);
    EXPECT_TRUE(Style::msUsePersistentBehavior);
}

TEST_F(StyleModule, AnAgentFreedWhileAChoreHoldsItsKeysTearsTheModuleDown)
{
    Agent* hero = MakeStyled("hero");
    hero->GetRuntimeProperties()->SetKeyValue<AnimOrChore>(Style::styleBaseIdleKey, Ref("base.anm"));
    Ptr<PlaybackController> chore = Deliver(Mode::eChores, hero, "Happy");
    ASSERT_NE(Active("hero"), nullptr);
    ASSERT_TRUE(Style::Find(*hero)->mpBaseIdleController);
    Frames(5);
    Ptr<Agent> gone(hero);
    gone->DetatchNode();
    Agent::FreeAgent(gone);
    Frames(60);
    End(chore);
    Frames(2);
    EXPECT_EQ(CountOf("hero"), 0);
}

}  // namespace
