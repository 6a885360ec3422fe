// The idle manager with real controllers and chores (whose animation is tests/data/anm/v4.anm)
// on an agent, the clock stepped frame by frame in the engine's order: fades, priorities, lists
// and group removal against tools/fixtures/idle_fade_model.py (tests/data/idle/idle_fades.txt);
// groups and instances; the slot defaults in the preferences and their stream; bad input (agents
// freed mid-fade, controllers ended behind the instance's back, slot keys of another class).

#include "acting/IdleManager.h"
#include "acting/ActingDataTestHelpers.h"
#include "animation/AnimationManager.h"
#include "animation/Chore.h"
#include "animation/ChoreInst.h"
#include "core/debug/Metrics.h"
#include "core/thread/Periodic.h"
#include "meta/ops/MetaOperationDefaults.h"
#include "playback/PlaybackController.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

// One frame at 30 frames a second; IdleFrame advances the clock by exactly this, so 75 frames make
// 2.5 s and 3 frames make 0.1 s.
constexpr float kIdleStep = 1.0f / 30.0f;

// One case of the fade model: its set-up, its events by frame and the expected frame lines.
struct IdleModelCase {
    // The word after "case", used to name the case's chore and group.
    std::string mName;
    // Parsed from the third word after its '=', for example "length=2.5" gives 2.5.
    float mLength = 0.0f;
    std::vector<std::vector<std::string>> mDefaults;       // "defaults" lines' words
    // Keyed by the 1-based frame number; a multimap keeps several events on the same frame in file
    // order, and they run before that frame is stepped.
    std::multimap<int, std::vector<std::string>> mEvents;  // frame -> "play ..." / "stop ..."
    // Kept as whole raw lines, so the file's spacing must match the single-spaced lines
    // RunModelCase builds.
    std::vector<std::string> mFrames;                      // "frame ..." lines
};

// Splits on any whitespace; a blank line gives an empty vector, which ReadIdleModel skips.
std::vector<std::string> IdleWords(const std::string& line)
{
    std::istringstream in(line);
    std::vector<std::string> words;
    for (std::string word; in >> word;)
        words.push_back(word);
    return words;
}

// A missing file reads as no lines and returns no cases, which the model test asserts against; "#"
// skips a line only when it stands as its own first word.
std::vector<IdleModelCase> ReadIdleModel()
{
    std::ifstream in(std::string(ZQ_TEST_DATA_DIR) + "/idle/idle_fades.txt");
    std::vector<IdleModelCase> cases;
    for (std::string line; std::getline(in, line);) {
        const std::vector<std::string> words = IdleWords(line);
        if (words.empty() || words[0] == "#")
            continue;
        if (words[0] == "case") {
            cases.emplace_back();
            cases.back().mName = words[1];
            // If the word has no '=', find returns npos and npos + 1 wraps to 0, so the whole word
            // is parsed as the number.
            cases.back().mLength = std::stof(words[2].substr(words[2].find('=') + 1));
        } else if (words[0] == "defaults") {
            cases.back().mDefaults.push_back(words);
        } else if (words[0] == "at") {
            // "at 12 stop 2 3 0.5" stores key 12 with the words "stop 2 3 0.5"; the first two
            // words are dropped.
            cases.back().mEvents.emplace(std::stoi(words[1]), std::vector<std::string>(words.begin() + 2, words.end()));
        } else if (words[0] == "frame") {
            cases.back().mFrames.push_back(line);
        }
    }
    return cases;
}

// Renders the float's exact bit pattern as 8 hex digits so frame lines compare contributions
// exactly, for example 1.0f gives "3F800000" and 0.5f gives "3F000000".
std::string IdleBits(float value)
{
    uint32_t word;
    // memcpy reads the bits without breaking aliasing rules; the buffer of 16 holds the 8 digits
    // and the terminator.
    std::memcpy(&word, &value, sizeof(word));
    char text[16];
    std::snprintf(text, sizeof(text), "%08X", word);
    return text;
}

// The int is cast to the style type unchecked, so any number from the model file passes through.
IdleTransitionSettings IdleSettings(int style, float time)
{
    IdleTransitionSettings settings;
    settings.mTransitionStyle = IdleConstants::TransitionStyleT(style);
    settings.mTransitionTime = time;
    return settings;
}

class IdleManagerTest : public zqtest::ActingDataTest {
protected:
    void SetUp() override
    {
        ActingDataTest::SetUp();
        ASSERT_NE(IdleManager::msIdleManager, nullptr);  // the program's start-up made it
        // IdleFrame overwrites the global clock, so it is saved here and restored in TearDown for
        // later tests.
        mSavedClock = {Metrics::mFrameTime, Metrics::mTotalTime};
        // The animation's bytes are added under the name every idle chore's resource refers to.
        std::ifstream in(std::string(ZQ_TEST_DATA_DIR) + "/anm/v4.anm", std::ios::binary);
        std::ostringstream bytes;
        bytes << in.rdbuf();
        AddFile("v4.anm", bytes.str());
        mpScene = NewScene("idle.scene");
        mpScene->mTimeScale = 1.0f;
        mpHero = NewAgent("hero", mpScene);
    }
    void TearDown() override
    {
        // Order: the manager's groups are cleared, then the controllers kept in mHeld are
        // released, then collection runs, so it sees neither the groups' nor the test's
        // references.
        IdleManager::msIdleManager->Clear();
        mHeld.clear();
        PlaybackController::GarbageCollect();
        Metrics::mFrameTime = mSavedClock.first;
        Metrics::mTotalTime = mSavedClock.second;
        ActingDataTest::TearDown();
    }

    // A looping idle chore of `length` seconds whose agent (the hero) plays v4.anm.
    Handle<Chore> IdleChore(const std::string& name, float length, const char* agent = "hero")
    {
        // One resource and one agent role that plays it, so the chore drives only the named agent.
        auto* chore = NewObject<Chore>();
        chore->mName = name.c_str();
        chore->mLength = length;
        ChoreResource* resource = chore->AddResource(new ChoreResource());
        resource->mResName = "v4.anm";
        resource->mResLength = length;
        resource->mhObject.SetObject(String("v4.anm"),
                                     MetaClassDescription_Typed<Animation>::GetMetaClassDescription());
        ChoreAgent* role = chore->AddAgent(new ChoreAgent());
        role->mAgentName = agent;
        // Index 0 is the single resource added above.
        role->mResources.Push_Back(0);
        // Cached under the chore's name so the returned handle resolves to this object without
        // reading a file.
        mpCache->AddCachedObject<Chore>(name.c_str(), chore);
        return Handle<Chore>(name.c_str());
    }

    // One frame in the engine's order.
    static void IdleFrame()
    {
        // The frame time is set to one step each frame, not accumulated, while the total time
        // grows by one step.
        Metrics::mFrameTime = kIdleStep;
        Metrics::mTotalTime += kIdleStep;
        PlaybackController::UpdatePlaybackControllers(kIdleStep, kIdleStep);
        PropertySet::UpdatePropertyChanges();
        ChoreInst::UpdateChoreInstances();
        AnimationManager::UpdateAnimationManagers(-2);
        Periodic::CallPeriodics();
    }

    static void SetSlotDefaults(int slot, const IdleSlotDefaults& defaults)
    {
        // GetSlotKey returns null for slots without a key (0 and 12 below), so this must only be
        // called with a keyed slot.
        SetPreference(Symbol(*IdleSlotDefaults::GetSlotKey(slot)), defaults);
    }
    static void RemoveSlotDefaults()
    {
        // Removes every slot's key so each model case starts without defaults left by the previous
        // one.
        for (int slot = IdleConstants::eSlotBackground; slot <= IdleConstants::eSlotIdle10; ++slot)
            zqtest::EngineRecord::LivePreferences().RemoveKey(Symbol(*IdleSlotDefaults::GetSlotKey(slot)));
    }

    // Classifies a controller by the first instance that holds it: "cur" as its current
    // controller, "in" in its fade-in list, "out" in its fade-out list; "end" when no instance
    // holds it or the group is gone.
    static std::string StateOf(const Ptr<IdleGroup>& group, PlaybackController* controller)
    {
        if (!group)
            return "end";
        for (auto& entry : group->mIdleInstances) {
            IdleInstance& instance = *entry.second;
            if (instance.mpController.Get() == controller)
                return "cur";
            for (int i = 0; i < instance.mTransitionInControllers.mSize; ++i) {
                if (instance.mTransitionInControllers[i].Get() == controller)
                    return "in";
            }
            for (int i = 0; i < instance.mTransitionOutControllers.mSize; ++i) {
                if (instance.mTransitionOutControllers[i].Get() == controller)
                    return "out";
            }
        }
        return "end";
    }

    void RunModelCase(const IdleModelCase& modelCase)
    {
        // Cleared first so only this case's "defaults" lines take effect.
        RemoveSlotDefaults();
        // Words of a defaults line: slot, then in style and time, change style and time, out style
        // and time, then base priority.
        for (const std::vector<std::string>& w : modelCase.mDefaults) {
            IdleSlotDefaults defaults;
            defaults.mTransitionInDefault = IdleSettings(std::stoi(w[2]), std::stof(w[3]));
            defaults.mTransitionDefault = IdleSettings(std::stoi(w[4]), std::stof(w[5]));
            defaults.mTransitionOutDefault = IdleSettings(std::stoi(w[6]), std::stof(w[7]));
            defaults.mBasePriority = std::stoi(w[8]);
            SetSlotDefaults(std::stoi(w[1]), defaults);
        }
        // Each case gets its own cached chore, so cases with different lengths do not share one.
        const Handle<Chore> chore = IdleChore("idle_" + modelCase.mName + ".chore", modelCase.mLength);
        const Symbol groupName(("group " + modelCase.mName).c_str());
        std::vector<std::pair<std::string, Ptr<PlaybackController>>> idles;
        // The number of expected frame lines sets how many frames run; events on later frames are
        // never applied.
        for (size_t frame = 1; frame <= modelCase.mFrames.size(); ++frame) {
            auto [first, last] = modelCase.mEvents.equal_range(int(frame));
            for (auto it = first; it != last; ++it) {
                const std::vector<std::string>& w = it->second;
                Ptr<IdleGroup> group = IdleManager::msIdleManager->GetIdleGroup(groupName, true);
                // A play event carries a label before its slot, so the slot is word 2; stop and
                // missing events put it at word 1.
                Ptr<IdleInstance> instance = group->GetIdleInstance(std::stoi(w[w[0] == "play" ? 2 : 1]), true);
                if (w[0] == "play") {
                    // Counting fade-ins before Play finds the controller it made: with one fade-in
                    // already, fadesBefore is 1 and a new one sits at index 1; if none was added,
                    // Play set the current controller instead.
                    const size_t fadesBefore = size_t(instance->mTransitionInControllers.mSize);
                    instance->Play(chore, IdleConstants::TransitionStyleT(std::stoi(w[3])), std::stof(w[4]));
                    Ptr<PlaybackController> made = size_t(instance->mTransitionInControllers.mSize) > fadesBefore
                                                       ? instance->mTransitionInControllers[fadesBefore]
                                                       : instance->mpController;
                    // The label stays in the list after its controller ends, so later frames
                    // report it as "end".
                    idles.emplace_back(w[1], made);
                } else {
                    // A "missing" event plays a handle to a chore that was never cached or added
                    // as a file.
                    const Handle<Chore> played = w[0] == "missing" ? Handle<Chore>("missing_idle.chore") : chore;
                    if (w[0] == "missing") {
                        instance->Play(played, IdleConstants::TransitionStyleT(std::stoi(w[2])), std::stof(w[3]));
                    } else {
                        instance->Stop(IdleConstants::TransitionStyleT(std::stoi(w[2])), std::stof(w[3]));
                    }
                }
            }
            // Events of this frame are applied before stepping, so each line records the state
            // after the step.
            IdleFrame();
            const Ptr<IdleGroup> group = IdleManager::msIdleManager->FindIdleGroup(groupName);
            // The flag after the frame number records whether the group still exists.
            std::string line = "frame " + std::to_string(frame) + (group ? " 1" : " 0");
            for (auto& [label, controller] : idles) {
                const std::string state = StateOf(group, controller);
                line += " " + label + ":" + state;
                // A live controller is written as, for example, " a:cur:3F800000:100"; an ended
                // one as " a:end:-:-", without reading its contribution or priority.
                line += state == "end" ? ":-:-"
                                       : ":" + IdleBits(controller->GetContribution()) + ":" +
                                             std::to_string(controller->GetPriority());
            }
            EXPECT_EQ(line, modelCase.mFrames[frame - 1]);
        }
        // Keeps every controller referenced until TearDown instead of releasing them when the
        // local list goes out of scope.
        for (auto& entry : idles)
            mHeld.push_back(entry.second);
        // Clears all groups so the next case starts from an empty manager.
        IdleManager::msIdleManager->Clear();
    }

    std::pair<float, float> mSavedClock;
    Scene* mpScene = nullptr;
    Agent* mpHero = nullptr;
    std::vector<Ptr<PlaybackController>> mHeld;
};

TEST_F(IdleManagerTest, FadesFollowTheModelFrameByFrame)
{
    const std::vector<IdleModelCase> cases = ReadIdleModel();
    // Guards against the model file being missing or empty, which would otherwise pass with no
    // checks.
    ASSERT_FALSE(cases.empty());
    for (const IdleModelCase& modelCase : cases) {
        SCOPED_TRACE(modelCase.mName);
        RunModelCase(modelCase);
    }
}

// The chore of the current idle plays on the agent under the instance's controller.
TEST_F(IdleManagerTest, IdleChorePlaysOnTheAgent)
{
    Ptr<IdleGroup> group = IdleManager::msIdleManager->GetIdleGroup(Symbol("hero idles"), true);
    // The false flag still makes the instance; the group test below shows it is ignored.
    Ptr<IdleInstance> instance = group->GetIdleInstance(IdleConstants::eSlotIdle1, false);
    instance->Play(IdleChore("idle.chore", 2.0f), IdleConstants::eTransitionImmediate, 0.0f);
    ASSERT_TRUE(instance->mpController);
    Ptr<PlaybackController> controller = instance->mpController;
    EXPECT_TRUE(controller->TestFlag(PlaybackController::ePlaybackLooping));
    // The controller takes its length from the chore's 2 s.
    EXPECT_EQ(controller->GetLength(), 2.0f);
    AnimationManager* manager = AnimationManager::GetManager(*mpHero, false);
    ASSERT_NE(manager, nullptr);
    EXPECT_EQ(manager->mpControllers.count(controller), 1u);
    for (int frame = 0; frame < 75; ++frame)
        IdleFrame();
    // Looping: 2.5 s into a chore of 2 s, and still current.
    EXPECT_NEAR(controller->GetTime(), 0.5f - kIdleStep, 1e-4f);
    EXPECT_EQ(instance->mpController.Get(), controller.Get());
    instance->Stop(IdleConstants::eTransitionImmediate, 0.0f);
    // An immediate stop completes the controller at once; the emptied group is removed on the next
    // frame.
    EXPECT_TRUE(controller->TestFlag(PlaybackController::ePlaybackCompleted));
    IdleFrame();
    EXPECT_EQ(IdleManager::msIdleManager->FindIdleGroup(Symbol("hero idles")), nullptr);
}

TEST_F(IdleManagerTest, GroupsAndInstancesByNameAndSlot)
{
    IdleManager& manager = *IdleManager::msIdleManager;
    const Symbol name("dialog 7");
    // Unlike GetIdleInstance, a false flag here returns null for a missing group.
    EXPECT_EQ(manager.GetIdleGroup(name, false), nullptr);
    Ptr<IdleGroup> group = manager.CreateIdleGroup(name);
    ASSERT_NE(group, nullptr);
    // Creating an existing name fails with null and leaves the first group in place.
    EXPECT_EQ(manager.CreateIdleGroup(name), nullptr);
    EXPECT_EQ(manager.GetIdleGroup(name, false).Get(), group.Get());
    EXPECT_EQ(manager.FindIdleGroup(name).Get(), group.Get());

    // The flag has no effect: a missing instance is always made.
    Ptr<IdleInstance> slot3 = group->GetIdleInstance(3, false);
    ASSERT_NE(slot3, nullptr);
    EXPECT_EQ(slot3->mSlot, 3);
    // Creating an occupied slot likewise fails with null.
    EXPECT_EQ(group->CreateIdleInstance(3), nullptr);
    EXPECT_EQ(group->GetIdleInstance(3, true).Get(), slot3.Get());
    EXPECT_EQ(group->FindIdleInstance(4), nullptr);
    // Removing a slot that holds no instance reports false.
    EXPECT_FALSE(group->RemoveIdleInstance(4));
    EXPECT_TRUE(group->RemoveIdleInstance(3));
    EXPECT_EQ(group->FindIdleInstance(3), nullptr);

    // A group in which nothing plays goes at the next frame, played in or not.
    group->GetIdleInstance(1, true);
    EXPECT_EQ(group->GetNumPlayingIdleInstances(), 0);
    IdleFrame();
    EXPECT_EQ(manager.FindIdleGroup(name), nullptr);
    // The frame already removed the group, so removing it by name finds nothing.
    EXPECT_FALSE(manager.RemoveIdleGroup(name));

    // Every slot stops, whatever the group holds; the group goes when the last fade-out ends.
    const Handle<Chore> chore = IdleChore("idle.chore", 10.0f);
    // The local pointer still held the removed group; a fresh group is made under the same name.
    group = manager.GetIdleGroup(name, true);
    for (int slot : {2, 1, 5})
        group->GetIdleInstance(slot, true)->Play(chore, IdleConstants::eTransitionImmediate, 0.0f);
    group->GetIdleInstance(7, true);
    EXPECT_EQ(group->GetNumPlayingIdleInstances(), 3);
    IdleFrame();
    group->StopAllIdles(IdleConstants::eTransitionLinear, 0.1f);
    for (auto& entry : group->mIdleInstances)
        EXPECT_EQ(entry.second->mpController, nullptr) << entry.first;
    // Still 3 after the stop: instances fading out count as playing although none has a current
    // controller.
    EXPECT_EQ(group->GetNumPlayingIdleInstances(), 3);
    // 0.1 s of fade is three steps, so after two frames the group must still exist.
    for (int frame = 0; frame < 2; ++frame)
        IdleFrame();
    EXPECT_NE(manager.FindIdleGroup(name), nullptr);
    IdleFrame();  // 0.1 s: the fades end
    EXPECT_EQ(manager.FindIdleGroup(name), nullptr);
}

// Each getter reads the slot's key afresh: a value set, a value left unset, a key missing, a key
// holding another class, a slot without a key.
TEST_F(IdleManagerTest, SlotDefaultsFromThePreferences)
{
    // Slot 1 is the background slot; from slot 2 on, slot n reads the key of idle slot n - 1, up
    // to slot 11.
    const std::vector<std::pair<int, const char*>> keys = {{1, "Idle Defaults: Background Slot"},
                                                           {2, "Idle Defaults: Idle Slot 1"},
                                                           {7, "Idle Defaults: Idle Slot 6"},
                                                           {11, "Idle Defaults: Idle Slot 10"}};
    for (const auto& [slot, key] : keys) {
        ASSERT_NE(IdleSlotDefaults::GetSlotKey(slot), nullptr) << slot;
        EXPECT_STREQ(IdleSlotDefaults::GetSlotKey(slot)->c_str(), key);
    }
    EXPECT_EQ(IdleSlotDefaults::GetSlotKey(0), nullptr);
    EXPECT_EQ(IdleSlotDefaults::GetSlotKey(12), nullptr);
    EXPECT_STREQ(IdleManager::msKeyIdleDefaultSlotDlgSlotBase.c_str(), "Idle Defaults: Idle Slot ");

    IdleSlotDefaults set;
    set.mTransitionInDefault = IdleSettings(IdleConstants::eTransitionLinear, 0.75f);
    set.mTransitionDefault = IdleSettings(IdleConstants::eTransitionImmediate, 0.0f);
    set.mTransitionOutDefault = IdleSettings(IdleConstants::eTransitionEase, 2.0f);
    set.mBasePriority = -600;
    // The slot of idle 2 finds its value in a parent of the preferences.
    Handle<PropertySet> parent = NewSet("idle_defaults.prop");
    // Idle slot 2's key belongs to slot 3, so row 3 finds these values only through the parent.
    parent.ObjectPointer()->SetKeyValue(Symbol("Idle Defaults: Idle Slot 2"), set);
    // Removed again at the end of the test so later tests do not see the parent.
    zqtest::EngineRecord::LivePreferences().AddParent(parent, false);
    IdleSlotDefaults unset;
    unset.SetToUninit();
    // Slot 4's key holds an uninitialized value, which row 4 expects to fall back like a missing
    // key.
    SetSlotDefaults(4, unset);
    SetPreference(Symbol("Idle Defaults: Idle Slot 4"), 3.5f);  // slot 5: another class

    struct Row {
        int mSlot;
        float mIn, mChange, mOut;
        int mInStyle, mChangeStyle, mOutStyle, mBase;
    };
    // Styles are written as ints matching the settings set above: linear 3, immediate 2, ease 4;
    // every fallback row reads 0.25 s, style 4 and base 100.
    const Row rows[] = {
        {3, 0.75f, 0.0f, 2.0f, 3, 2, 4, -600},   // found through the parent
        {4, 0.25f, 0.25f, 0.25f, 4, 4, 4, 100},  // every setting unset
        {5, 0.25f, 0.25f, 0.25f, 4, 4, 4, 100},  // another class
        {6, 0.25f, 0.25f, 0.25f, 4, 4, 4, 100},  // no key
        {0, 0.25f, 0.25f, 0.25f, 4, 4, 4, 100},  // no key for the slot
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.mSlot);
        // Built directly rather than through a group, so only the preferences decide its defaults.
        IdleInstance instance(row.mSlot);
        EXPECT_EQ(instance.GetDefaultTransitionInTime(), row.mIn);
        EXPECT_EQ(instance.GetDefaultTransitionTime(), row.mChange);
        EXPECT_EQ(instance.GetDefaultTransitionOutTime(), row.mOut);
        EXPECT_EQ(instance.GetDefaultTransitionInStyle(), row.mInStyle);
        EXPECT_EQ(instance.GetDefaultTransitionStyle(), row.mChangeStyle);
        EXPECT_EQ(instance.GetDefaultTransitionOutStyle(), row.mOutStyle);
        EXPECT_EQ(instance.GetDefaultBasePriority(), row.mBase);
        // A new instance's next priority starts at the slot's default base priority.
        EXPECT_EQ(instance.mNextPriority, row.mBase);
    }
    // A key holding another class yields no defaults rather than a converted value.
    EXPECT_EQ(IdleSlotDefaults::FindDefaults(5), nullptr);
    // Looked up afresh: a change in place is seen at once.
    parent.ObjectPointer()->GetKeyValue<IdleSlotDefaults>(Symbol("Idle Defaults: Idle Slot 2"), false)->mBasePriority =
        12;
    EXPECT_EQ(IdleInstance(3).GetDefaultBasePriority(), 12);
    // eKeepLocalKeys keeps the live preferences' own keys when the parent is detached.
    zqtest::EngineRecord::LivePreferences().RemoveParent(parent, PropertySet::eKeepLocalKeys);
}

// The style streams through the described int; reading sets the style. The object state sees the
// style and the time; the panel and script operations succeed without doing anything.
TEST_F(IdleManagerTest, SlotDefaultsStreamAndOperations)
{
    IdleSlotDefaults written;
    written.mTransitionInDefault = IdleSettings(IdleConstants::eTransitionLinear, 0.5f);
    written.mTransitionInDefault.mTransitionStyleDummy = 4;  // stale: the style is what is written
    written.mTransitionOutDefault = IdleSettings(IdleConstants::eTransitionImmediate, 1.5f);
    written.mBasePriority = 33;
    written.mSlotFriendlyName = Symbol("Background");
    const std::string bytes = Write(written, "defaults.bin");

    IdleSlotDefaults read;
    ASSERT_TRUE(Read(bytes, read));
    EXPECT_EQ(read.mTransitionInDefault.mTransitionStyle, IdleConstants::eTransitionLinear);
    EXPECT_EQ(read.mTransitionInDefault.mTransitionTime, 0.5f);
    // The change setting was never set on the written value, yet reads back as ease, the
    // default-constructed style.
    EXPECT_EQ(read.mTransitionDefault.mTransitionStyle, IdleConstants::eTransitionEase);
    EXPECT_EQ(read.mTransitionOutDefault.mTransitionStyle, IdleConstants::eTransitionImmediate);
    EXPECT_EQ(read.mTransitionOutDefault.mTransitionTime, 1.5f);
    EXPECT_EQ(read.mBasePriority, 33);
    EXPECT_EQ(read.mSlotFriendlyName, Symbol("Background"));

    MetaClassDescription* settingsClass = MetaClassDescription_Typed<IdleTransitionSettings>::GetMetaClassDescription();
    auto state = [&](IdleTransitionSettings settings) {
        // Starts from a zero state so each call returns only what the operation computed.
        Meta::ObjectStateInfo info{0, false};
        EXPECT_EQ(PerformMetaOperation(&settings, settingsClass, nullptr, eMetaOpObjectState,
                                       Meta::MetaOperation_ObjectState, &info),
                  eMetaOp_Succeed);
        return info.mState;
    };
    IdleTransitionSettings base = IdleSettings(3, 0.5f);
    // Equal settings must give equal states, while a change of style or of time alone must change
    // it.
    EXPECT_EQ(state(base), state(IdleSettings(3, 0.5f)));
    EXPECT_NE(state(base), state(IdleSettings(4, 0.5f)));
    EXPECT_NE(state(base), state(IdleSettings(3, 0.75f)));

    // Each panel operation is called on the settings and must succeed.
    for (int id : {eMetaOpAddToPanel, eMetaOpAddToQPanel, eMetaOpAddToPropertyBrowser}) {
        EXPECT_NE(settingsClass->GetOperationSpecialization(id), nullptr) << id;
        EXPECT_EQ(settingsClass->GetOperationSpecialization(id)(&base, settingsClass, nullptr, nullptr),
                  eMetaOp_Succeed);
    }
    MetaClassDescription* defaultsClass = MetaClassDescription_Typed<IdleSlotDefaults>::GetMetaClassDescription();
    // Asserted non-null before the call, since calling a missing operation would crash.
    for (int id : {eMetaOpScriptLock, eMetaOpScriptUnlock}) {
        ASSERT_NE(defaultsClass->GetOperationSpecialization(id), nullptr) << id;
        EXPECT_EQ(defaultsClass->GetOperationSpecialization(id)(&read, defaultsClass, nullptr, nullptr),
                  eMetaOp_Succeed);
    }
}

// Bad input: agents freed while their idles fade in and out (freeing ends the agent's animations,
// so the idles leave their lists and the group goes), idles of a chore whose agent is gone, a
// controller ended behind the instance's back, a chore that cannot be read.
TEST_F(IdleManagerTest, SurvivesAgentsFreedAndControllersEndedElsewhere)
{
    IdleManager& manager = *IdleManager::msIdleManager;
    for (const char* name : {"walker1", "walker2"}) {
        SCOPED_TRACE(name);
        // Character 6 is the digit, so walker1 is freed mid fade-in and walker2 after a stop
        // started its fade-out.
        const bool fadingOut = name[6] == '2';
        Ptr<Agent> walker(NewAgent(name, mpScene));
        const Handle<Chore> walk = IdleChore(std::string(name) + ".chore", 1.0f, name);
        Ptr<IdleGroup> group = manager.GetIdleGroup(Symbol("freed"), true);
        Ptr<IdleInstance> instance = group->GetIdleInstance(2, true);
        instance->Play(walk, IdleConstants::eTransitionImmediate, 0.0f);
        // The second play fades in over 0.5 s on top of the immediate one.
        instance->Play(walk, IdleConstants::eTransitionLinear, 0.5f);
        // Five frames are about 0.167 s, well inside the 0.5 s fade, so the fade is still running
        // at the free.
        for (int frame = 0; frame < 5; ++frame)
            IdleFrame();
        if (fadingOut)
            instance->Stop(IdleConstants::eTransitionEase, 0.5f);
        EXPECT_TRUE(instance->IsPlaying());
        // Detached from the scene before it is freed.
        walker->DetatchNode();
        Agent::FreeAgent(walker);
        EXPECT_FALSE(instance->IsPlaying());
        IdleFrame();
        EXPECT_EQ(manager.FindIdleGroup(Symbol("freed")), nullptr);
    }

    // Without the agent the chore plays nothing, and its idles fade and stop all the same.
    const Handle<Chore> chore = IdleChore("idle.chore", 1.0f);
    const Handle<Chore> nobodys = IdleChore("nobody.chore", 1.0f, "nobody");
    Ptr<IdleGroup> group = manager.GetIdleGroup(Symbol("nobody"), true);
    Ptr<IdleInstance> instance = group->GetIdleInstance(2, true);
    instance->Play(nobodys, IdleConstants::eTransitionEase, 0.2f);
    // Eight frames are about 0.267 s, past the 0.2 s fade-in, so a current controller must exist.
    for (int frame = 0; frame < 8; ++frame)
        IdleFrame();
    ASSERT_NE(instance->mpController, nullptr);
    instance->Stop(IdleConstants::eTransitionLinear, 0.2f);
    // Seven frames are about 0.233 s, enough for the 0.2 s fade-out to end and the group to go.
    for (int frame = 0; frame < 7; ++frame)
        IdleFrame();
    EXPECT_EQ(manager.FindIdleGroup(Symbol("nobody")), nullptr);

    // Ended elsewhere: the current idle and a fade-in.
    group = manager.GetIdleGroup(Symbol("ended"), true);
    instance = group->GetIdleInstance(2, true);
    instance->Play(chore, IdleConstants::eTransitionImmediate, 0.0f);
    instance->Play(chore, IdleConstants::eTransitionLinear, 1.0f);
    Ptr<PlaybackController> current = instance->mpController;
    Ptr<PlaybackController> fading = instance->mTransitionInControllers[0];
    // Ending the current controller outside the instance must clear the instance's pointer through
    // its completion callback.
    current->DoPlaybackEndAndComplete();
    EXPECT_EQ(instance->mpController, nullptr);
    fading->Stop();
    fading->DoPlaybackEndAndComplete();
    EXPECT_EQ(instance->mTransitionInControllers.mSize, 0);
    for (PlaybackController* ended : {current.Get(), fading.Get()}) {
        // Zero removed means the instance already took its callbacks off both lists of each ended
        // controller.
        EXPECT_EQ(ended->mPlaybackCompletedCallbacks.RemoveCallbacks(instance.Get()), 0);
        EXPECT_EQ(ended->mFadeCompletedCallbacks.RemoveCallbacks(instance.Get()), 0);
    }
    IdleFrame();
    EXPECT_EQ(manager.FindIdleGroup(Symbol("ended")), nullptr);

    // A chore whose file is no chore: a line, and the slot stops.
    AddFile("broken.chore", "not a chore");
    group = manager.GetIdleGroup(Symbol("broken"), true);
    instance = group->GetIdleInstance(2, true);
    Clear();
    instance->Play(Handle<Chore>("broken.chore"), IdleConstants::eTransitionLinear, 0.5f);
    EXPECT_FALSE(instance->IsPlaying());
    bool said = false;
    for (const std::string& line : Lines())
        said = said || line.find("Idle chore \"broken.chore\" could not be loaded") != std::string::npos;
    EXPECT_TRUE(said);
    IdleFrame();
    EXPECT_EQ(manager.FindIdleGroup(Symbol("broken")), nullptr);
}

}  // namespace
