// Lip sync on a real agent with the lip-sync and skeleton modules, phoneme tables and phoneme
// animations in the cache: the table's defaults and merged reading, the envelope of a key frame
// by frame, zero times, priorities and their reset, overlapping keys of one phoneme, switching
// tables and back, switching lip sync off and on, end to end from a packed phoneme track to the
// mouth bone, and damaged table files.

#include "animation/LipSync.h"
#include "animated_values/ComputedValue.h"
#include "animated_values/SingleValue.h"
#include "animation/AnimationManager.h"
#include "animation/CompressedTrackTestHelpers.h"
#include "animation/CompressedTracks.h"
#include "animation/Skeleton.h"
#include "animation/SkeletonInstance.h"
#include "core/debug/Metrics.h"
#include "meta/stream/MetaStream.h"
#include "playback/PlaybackController.h"
#include "scene/SceneTestHelpers.h"
#include "scene/modules/AgentModules.h"
#include "support/TypeNameGolden.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <vector>

namespace {

// A value of a class that has no mixer (Symbol), for the skip of such values.
class LipSyncOddValue : public AnimationValueInterfaceBase {
public:
    const MetaClassDescription* GetValueClassDescription() override
    {
        return MetaClassDescription_Typed<Symbol>::GetMetaClassDescription();
    }
    void ComputeValue(void*, float, float) override {}
};

class LipSyncTest : public zqtest::SceneTest {
protected:
    void SetUp() override
    {
        SceneTest::SetUp();
        mLipSyncModule = NewSet("module_lipsync.prop");
        // The module's file gives the keys their defaults.
        mLipSyncModule.ObjectPointer()->SetKeyValue(kPropKeyPhoneme, PhonemeKey());
        mLipSyncModule.ObjectPointer()->SetKeyValue(kPropKeyPhonemeEnable, true);
        mSkeletonModule = NewSet("module_skeleton.prop");
        InitializeAgentModules();
        mpScene = NewScene("talk.scene");
        mFrameTime = Metrics::mFrameTime;
        mFrame = Metrics::mFrameNum;
    }
    void TearDown() override
    {
        Metrics::mFrameTime = mFrameTime;
        Metrics::mFrameNum = mFrame;
        SceneTest::TearDown();
        PlaybackController::GarbageCollect();
        ShutdownAgentModules();
    }

    // A phoneme animation in the cache: the mouth bone turned by `angle` about x.
    Handle<Animation> MouthAnimation(const char* name, float angle, float length = 0.5f)
    {
        auto* animation =
            static_cast<Animation*>(MetaClassDescription_Typed<Animation>::GetMetaClassDescription()->New());
        animation->mLength = length;
        auto* value = new SingleValue<Transform>(Transform(Quaternion(Vector3(1, 0, 0), angle), Vector3(0, 0, 0)));
        value->mName = Symbol("mouth");
        value->mFlags = int32_t(3u << kAnimValue_TypeShift);
        animation->AddAnimatedValue(value);
        return Handle<Animation>(mpCache->AddCachedObject<Animation>(name, animation));
    }
    // A table in the cache whose phonemes play the named animations.
    Handle<PhonemeTable> Table(const char* name, std::initializer_list<std::pair<const char*, const char*>> phonemes)
    {
        auto* table =
            static_cast<PhonemeTable*>(MetaClassDescription_Typed<PhonemeTable>::GetMetaClassDescription()->New());
        for (const auto& [phoneme, animation] : phonemes)
            table->mAnimations[Symbol(phoneme)].mAnimation.SetFileName(animation);
        return Handle<PhonemeTable>(mpCache->AddCachedObject<PhonemeTable>(name, table));
    }
    // The usual table "mouth.ptable": AA and EE, each half a second.
    Handle<PhonemeTable> MouthTable()
    {
        if (!mhMouth.HasObject()) {
            MouthAnimation("aa.anm", 0.5f);
            MouthAnimation("ee.anm", -0.5f);
            mhMouth = Table("mouth.ptable", {{"AA", "aa.anm"}, {"EE", "ee.anm"}});
        }
        return mhMouth;
    }
    // An agent with lip sync and a skeleton of root and mouth.
    Agent* Talker(const char* name = "Talker")
    {
        if (!mhSkeleton.HasObject()) {
            auto* skeleton =
                static_cast<Skeleton*>(MetaClassDescription_Typed<Skeleton>::GetMetaClassDescription()->New());
            Skeleton::Entry root, mouth;
            root.mJointName = Symbol("root");
            root.mParentIndex = -1;
            mouth.mJointName = Symbol("mouth");
            mouth.mParentIndex = 0;
            mouth.mLocalPos = Vector3(0, 1, 0);
            skeleton->mEntries.Push_Back(root);
            skeleton->mEntries.Push_Back(mouth);
            mhSkeleton = Handle<Skeleton>(mpCache->AddCachedObject<Skeleton>("face.skl", skeleton));
        }
        Agent* agent = NewAgent(name, mpScene, {mLipSyncModule, mSkeletonModule});
        SceneSet(agent).SetKeyValue(kSkeletonFile, mhSkeleton);
        Agent::SetupNewAgents();
        return agent;
    }
    static LipSync* Module(Agent* agent) { return GetAgentModule<LipSync>(*agent); }
    // The agent's "Phoneme Table", delivered to the module.
    static void UseTable(Agent* agent, const Handle<PhonemeTable>& table)
    {
        SceneSet(agent).SetKeyValue(kPropKeyPhonemeTable, table);
        PropertySet::UpdatePropertyChanges();
    }
    static PhonemeKey Key(const char* phoneme, float in, float hold, float out, float target = 1.0f)
    {
        PhonemeKey key;
        key.mPhoneme = Symbol(phoneme);
        key.mFadeInTime = in;
        key.mHoldTime = hold;
        key.mFadeOutTime = out;
        key.mTargetContribution = target;
        return key;
    }
    // One frame of `dt` seconds: the module's periodic call.
    static void Frame(LipSync* lipSync, float dt)
    {
        Metrics::mFrameTime = dt;
        ++Metrics::mFrameNum;
        lipSync->PeriodicCall();
    }
    static std::vector<LipSync::PhonemeEntry*> Playing(LipSync::TableEntry* table)
    {
        std::vector<LipSync::PhonemeEntry*> entries;
        for (LipSync::PhonemeEntry* e = table->mActiveEntries.mpHead; e; e = e->mpNext)
            entries.push_back(e);
        return entries;
    }

    Handle<PropertySet> mLipSyncModule, mSkeletonModule;
    Handle<Skeleton> mhSkeleton;
    Handle<PhonemeTable> mhMouth;
    Scene* mpScene = nullptr;
    float mFrameTime = 0.0f;
    int32_t mFrame = 0;
};

// A new table holds the twelve defaults without animations; a table file naming "AA" and one new
// phoneme merges into them (thirteen entries, "AA" replaced). Lengths, names and the phonemes
// with animations follow the references.
TEST_F(LipSyncTest, TableDefaultsAndMergedReading)
{
    PhonemeTable fresh;
    ASSERT_EQ(fresh.mAnimations.size(), 12u);
    for (const char* name : PhonemeTable::kDefaultPhonemes) {
        EXPECT_EQ(fresh.mAnimations.count(Symbol(name)), 1u) << name;
        EXPECT_EQ(fresh.GetPhonemeLength(Symbol(name)), 0.0f);
    }
    EXPECT_EQ(fresh.mAnimations.count(Symbol("Neutral")), 0u);
    Set<Symbol> phonemes;
    fresh.GetPhonemes(phonemes);
    EXPECT_TRUE(phonemes.empty());

    MouthAnimation("aa.anm", 0.5f, 0.75f);
    MouthAnimation("oy.anm", 0.25f, 0.4f);
    AddFile("two.ptable", zqtest::MemoryFileSysScope::ReadFixture("ptable/two.ptable"));
    Handle<PhonemeTable> read("two.ptable");
    const PhonemeTable* table = read.ObjectPointer();
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->mAnimations.size(), 13u);
    EXPECT_EQ(table->GetPhonemeName(Symbol("AA")), String("aa.anm"));
    EXPECT_EQ(table->GetPhonemeName(Symbol("OY")), String("oy.anm"));
    EXPECT_EQ(table->mAnimations.at(Symbol("OY")).mRelativePriority, 7);
    EXPECT_EQ(table->GetPhonemeLength(Symbol("AA")), 0.75f);
    EXPECT_EQ(table->GetPhonemeLength(Symbol("EE")), 0.0f);
    EXPECT_EQ(table->GetPhonemeLength(Symbol("ZZ")), 0.0f);
    EXPECT_EQ(table->GetPhonemeName(Symbol("ZZ")), String());
    phonemes.clear();
    table->GetPhonemes(phonemes);
    EXPECT_EQ(phonemes.size(), 2u);
}

// A table file read, then written by the engine's writer: the bytes of the merged table the
// generator computes (written_two.ptable: the twelve phonemes with the file's two entries).
TEST_F(LipSyncTest, TableWrittenBackByteForByte)
{
    const MetaClassDescription* desc = MetaClassDescription_Typed<PhonemeTable>::GetMetaClassDescription();
    AddFile("two.ptable", zqtest::MemoryFileSysScope::ReadFixture("ptable/two.ptable"));
    PhonemeTable table;
    MetaStream in;
    ASSERT_TRUE(in.Open("two.ptable", eMetaStream_Read, 0));
    ASSERT_EQ(PerformMetaOperation(&table, desc, nullptr, eMetaOpSerialize, Meta::MetaOperation_Serialize, &in),
              eMetaOp_Succeed);
    EXPECT_EQ(table.mName, String("two.ptable"));

    MetaStream out;
    ASSERT_TRUE(out.Open("out.ptable", eMetaStream_Write, 0));
    ASSERT_EQ(PerformMetaOperation(&table, desc, nullptr, eMetaOpSerialize, Meta::MetaOperation_Serialize, &out),
              eMetaOp_Succeed);
    ASSERT_TRUE(out.Close());
    EXPECT_TRUE(std::string(mpData->mFiles["out.ptable"]) ==
                zqtest::MemoryFileSysScope::ReadFixture("ptable/written_two.ptable"));
}

// Damaged table files: cut short, a flipped count, a count far beyond the bytes: each read fails
// with a line and no crash.
TEST_F(LipSyncTest, DamagedTableFilesFail)
{
    for (const char* name : {"two_cut.ptable", "two_flipped.ptable", "huge_count.ptable"}) {
        AddFile(name, zqtest::MemoryFileSysScope::ReadFixture(std::string("ptable/") + name));
        PhonemeTable table;
        MetaStream stream;
        ASSERT_TRUE(stream.Open(name, eMetaStream_Read, 0)) << name;
        const MetaOpResult result =
            PerformMetaOperation(&table, MetaClassDescription_Typed<PhonemeTable>::GetMetaClassDescription(), nullptr,
                                 eMetaOpSerialize, Meta::MetaOperation_Serialize, &stream);
        EXPECT_TRUE(result == eMetaOp_Fail || stream.IsBad()) << name;
        EXPECT_GE(table.mAnimations.size(), 12u) << name;
    }
}

// The envelope of a key with fade-in a, hold h, fade-out f and target T, frame by frame: the
// weight is computed for the time before the frame's advance (0 at the key, 0.5 T half way in, T
// at a, 1.125 T half way through the hold, T at a + h, 0.5 T half way out), and the entry stops in
// the update whose advance reaches a + h + f, its weight back to 0.
TEST_F(LipSyncTest, EnvelopeFrameByFrame)
{
    Agent* agent = Talker();
    UseTable(agent, MouthTable());
    LipSync* lipSync = Module(agent);
    ASSERT_NE(lipSync, nullptr);
    ASSERT_TRUE(lipSync->mCurrentTable);
    const float a = 0.5f, h = 1.0f, f = 0.25f, T = 0.8f;
    lipSync->SetPhonemeKey(Key("AA", a, h, f, T));
    LipSync::PhonemeEntry* entry = lipSync->mCurrentTable->mActiveEntries.mpHead;
    ASSERT_NE(entry, nullptr);
    PlaybackController* controller = entry->mpController;

    struct Row {
        float mDt;      // the frame's time step, taken after the weight
        float mWeight;  // the weight for the time before it
    } rows[] = {
        {a / 2, 0.0f}, {a / 2, 0.5f * T}, {h / 2, T}, {h / 2, 1.125f * T}, {f / 2, T}, {f / 4, 0.5f * T},
    };
    float t = 0.0f;
    for (const Row& row : rows) {
        Frame(lipSync, row.mDt);
        EXPECT_NEAR(controller->mContribution, row.mWeight, 1e-5f) << "t " << t;
        EXPECT_NEAR(entry->mTime, t + row.mDt, 1e-6f);
        t += row.mDt;
        EXPECT_EQ(Playing(lipSync->mCurrentTable.Get()).size(), 1u) << t;
    }
    // The update whose advance reaches a + h + f stops the entry.
    Frame(lipSync, f / 4);
    EXPECT_TRUE(Playing(lipSync->mCurrentTable.Get()).empty());
    EXPECT_EQ(controller->mContribution, 0.0f);
    EXPECT_EQ(controller->GetPriority(), LipSync::kTablePriority);
    EXPECT_EQ(entry->mTime, 0.0f);
}

// Zero times: all three 0 stops in the first update without weight; fade-in 0 starts in the hold
// at T; hold 0 goes from the fade-in straight to the fade-out.
TEST_F(LipSyncTest, ZeroTimes)
{
    Agent* agent = Talker();
    UseTable(agent, MouthTable());
    LipSync* lipSync = Module(agent);
    struct Row {
        PhonemeKey mKey;
        std::vector<float> mWeights;  // per frame of 0.25 s, until stopped
    } rows[] = {
        {Key("AA", 0, 0, 0, 1), {0.0f}},
        {Key("AA", 0, 0.5f, 0, 1), {1.0f, 1.125f}},
        {Key("AA", 0.5f, 0, 0.5f, 1), {0.0f, 0.5f, 1.0f, 0.5f}},
    };
    for (const Row& row : rows) {
        lipSync->SetPhonemeKey(row.mKey);
        LipSync::PhonemeEntry* entry = lipSync->mCurrentTable->mActiveEntries.mpHead;
        ASSERT_NE(entry, nullptr);
        for (size_t i = 0; i < row.mWeights.size(); ++i) {
            Frame(lipSync, 0.25f);
            const float weight = entry->mpController->mContribution;
            if (i + 1 < row.mWeights.size()) {
                EXPECT_NEAR(weight, row.mWeights[i], 1e-5f) << i;
            }
        }
        EXPECT_TRUE(Playing(lipSync->mCurrentTable.Get()).empty());
        EXPECT_EQ(entry->mpController->mContribution, 0.0f);
    }
}

// Keys get 11100, 11200, 11300; the frame that stops the last resets the counter. Two overlapping
// keys of one phoneme play on two entries with two controllers; the pool then holds both.
TEST_F(LipSyncTest, PrioritiesOverlapsAndTheReset)
{
    Agent* agent = Talker();
    UseTable(agent, MouthTable());
    LipSync* lipSync = Module(agent);
    lipSync->SetPhonemeKey(Key("AA", 0.1f, 0.1f, 0.1f));
    lipSync->SetPhonemeKey(Key("EE", 0.1f, 0.3f, 0.1f));
    lipSync->SetPhonemeKey(Key("AA", 0.1f, 0.5f, 0.1f));
    std::vector<LipSync::PhonemeEntry*> playing = Playing(lipSync->mCurrentTable.Get());
    ASSERT_EQ(playing.size(), 3u);
    EXPECT_EQ(playing[0]->mpController->GetPriority(), 11100);
    EXPECT_EQ(playing[1]->mpController->GetPriority(), 11200);
    EXPECT_EQ(playing[2]->mpController->GetPriority(), 11300);
    EXPECT_NE(playing[0]->mpController.Get(), playing[2]->mpController.Get());
    EXPECT_EQ(playing[0]->mPhoneme, playing[2]->mPhoneme);
    EXPECT_EQ(lipSync->mNextPriority, 11400);

    Frame(lipSync, 0.5f);  // the first stops
    EXPECT_EQ(lipSync->mNextPriority, 11400);
    Frame(lipSync, 0.5f);  // the others stop
    EXPECT_TRUE(Playing(lipSync->mCurrentTable.Get()).empty());
    EXPECT_EQ(lipSync->mNextPriority, 11100);
    EXPECT_EQ(lipSync->mCurrentTable->mIdleEntries.count(Symbol("AA")), 2u);

    // A phoneme the table lacks plays nothing and takes no priority.
    lipSync->SetPhonemeKey(Key("ZZ", 0.1f, 0.1f, 0.1f));
    lipSync->SetPhonemeKey(PhonemeKey());
    EXPECT_TRUE(Playing(lipSync->mCurrentTable.Get()).empty());
    EXPECT_EQ(lipSync->mNextPriority, 11100);
    lipSync->SetPhonemeKey(Key("EE", 0.1f, 0.1f, 0.1f));
    EXPECT_EQ(lipSync->mCurrentTable->mActiveEntries.mpHead->mpController->GetPriority(), 11100);
}

// Table A to B while A plays: A fades out normally and is deleted by the frame that stops its last
// phoneme, B serves new keys; back to A before that reuses A's entry. The same table again
// changes nothing; a handle without an object leaves no current table.
TEST_F(LipSyncTest, SwitchingTables)
{
    Agent* agent = Talker();
    Handle<PhonemeTable> a = MouthTable();
    Handle<PhonemeTable> b = Table("other.ptable", {{"AA", "ee.anm"}});
    UseTable(agent, a);
    LipSync* lipSync = Module(agent);
    LipSync::TableEntry* entryA = lipSync->mCurrentTable.Get();
    lipSync->SetPhonemeKey(Key("AA", 0.1f, 0.2f, 0.1f));

    lipSync->SetPhonemeTable(b);
    LipSync::TableEntry* entryB = lipSync->mCurrentTable.Get();
    EXPECT_NE(entryA, entryB);
    EXPECT_EQ(lipSync->mTableEntries.size(), 2u);
    lipSync->SetPhonemeTable(a);
    EXPECT_EQ(lipSync->mCurrentTable.Get(), entryA);
    lipSync->SetPhonemeTable(b);
    lipSync->SetPhonemeTable(b);
    EXPECT_EQ(lipSync->mCurrentTable.Get(), entryB);
    lipSync->SetPhonemeKey(Key("AA", 0.1f, 0.5f, 0.1f));
    EXPECT_EQ(Playing(entryB).size(), 1u);

    Frame(lipSync, 0.2f);
    EXPECT_EQ(lipSync->mTableEntries.size(), 2u);
    Frame(lipSync, 0.2f);  // A's phoneme ends: A goes
    EXPECT_EQ(lipSync->mTableEntries.size(), 1u);
    EXPECT_EQ(lipSync->mTableEntries.begin()->second.Get(), entryB);

    lipSync->SetPhonemeTable(Handle<PhonemeTable>());
    EXPECT_FALSE(lipSync->mCurrentTable);
    lipSync->SetPhonemeKey(Key("AA", 0.1f, 0.1f, 0.1f));
    EXPECT_EQ(lipSync->mCurrentKey.mPhoneme, Symbol("AA"));
}

// "Phoneme Enable" off: every table controller at 0 (and new ones start there); the envelopes
// keep running; on: back to 1.
TEST_F(LipSyncTest, EnableOffAndOn)
{
    Agent* agent = Talker();
    PropertySet& props = SceneSet(agent);
    UseTable(agent, MouthTable());
    LipSync* lipSync = Module(agent);
    LipSync::TableEntry* table = lipSync->mCurrentTable.Get();
    EXPECT_EQ(table->mpController->mContribution, 1.0f);
    lipSync->SetPhonemeKey(Key("AA", 0.5f, 0.5f, 0.5f));
    props.SetKeyValue(kPropKeyPhonemeEnable, false);
    PropertySet::UpdatePropertyChanges();
    EXPECT_FALSE(lipSync->mbPhonemeEnable);
    EXPECT_EQ(table->mpController->mContribution, 0.0f);
    Frame(lipSync, 0.25f);
    Frame(lipSync, 0.25f);
    EXPECT_NEAR(table->mActiveEntries.mpHead->mpController->mContribution, 0.5f, 1e-5f);
    lipSync->SetPhonemeTable(Table("late.ptable", {{"EE", "ee.anm"}}));
    EXPECT_EQ(lipSync->mCurrentTable->mpController->mContribution, 0.0f);
    props.SetKeyValue(kPropKeyPhonemeEnable, true);
    PropertySet::UpdatePropertyChanges();
    EXPECT_EQ(table->mpController->mContribution, 1.0f);
    EXPECT_EQ(lipSync->mCurrentTable->mpController->mContribution, 1.0f);
}

// End to end: a packed phoneme track on the agent writes "Phoneme"; the callback starts the
// phoneme; the frame's envelope weighs it and the mouth bone turns toward the phoneme's pose.
TEST_F(LipSyncTest, PackedTrackMovesTheMouth)
{
    Agent* agent = Talker();
    UseTable(agent, MouthTable());
    LipSync* lipSync = Module(agent);
    SkeletonInstance* instance = GetSkeletonInstance(*agent);
    ASSERT_NE(instance, nullptr);

    // The case's streams, each preceded by its one-byte length.
    const std::string body = zqtest::PackedHexBytes([] {
        const std::vector<std::string> lines = zqtest::PackedCaseLines("track_cases.txt");
        for (size_t i = 0; i + 1 < lines.size(); ++i)
            if (lines[i].rfind("track phoneme_line ", 0) == 0)
                return lines[i + 1].substr(5);
        return std::string();
    }());
    ASSERT_FALSE(body.empty());
    const size_t sampleBytes = uint8_t(body[0]);
    const std::string samples = body.substr(1, sampleBytes);
    const std::string times = body.substr(2 + sampleBytes, uint8_t(body[1 + sampleBytes]));
    Animation line;
    auto* track = new CompressedPhonemeKeys();
    track->SetStreams(samples.data(), unsigned(samples.size()), times.data(), unsigned(times.size()));
    track->mName = kPropKeyPhoneme;
    track->mFlags = int32_t(kAnimValue_Property);
    line.AddAnimatedValue(track);
    line.mLength = 3.0f;

    Ptr<PlaybackController> controller(new PlaybackController());
    controller->SetLength(3.0f);
    controller->Play();
    AnimationManager* manager = AnimationManager::GetManager(*agent, true);
    manager->ApplyAnimation(controller, &line, AnimationManager::eTargetProperties);
    PlaybackController::UpdatePlaybackControllers(0.0f, 0.0f);
    manager->UpdateAnimation(AnimationManager::eTargetProperties);
    PropertySet::UpdatePropertyChanges();
    EXPECT_EQ(lipSync->mCurrentKey.mPhoneme, Symbol("AA"));
    ASSERT_EQ(Playing(lipSync->mCurrentTable.Get()).size(), 1u);

    const Quaternion rest = instance->GetNode(Symbol("mouth"))->mpNode->mLocal.mRot;
    Frame(lipSync, 0.05f);
    Frame(lipSync, 0.05f);
    ++Metrics::mFrameNum;
    instance->UpdateAnimation();
    const Quaternion turned = instance->GetNode(Symbol("mouth"))->mpNode->mLocal.mRot;
    EXPECT_GT(turned.x, rest.x + 0.05f);
    manager->RemoveAnimation(controller.Get());
    controller->Stop();
}

// A phoneme animation's value whose class has no mixer is skipped with one line; the phoneme still
// plays its other values, through one table mixer per value shared by the phonemes.
TEST_F(LipSyncTest, ValuesWithoutAMixerAreSkipped)
{
    Handle<Animation> odd = MouthAnimation("odd.anm", 0.25f);
    auto* value = new LipSyncOddValue();
    value->mName = Symbol("mood");
    odd.ObjectPointer()->AddAnimatedValue(value);
    MouthAnimation("aa.anm", 0.5f);
    Agent* agent = Talker();
    UseTable(agent, Table("odd.ptable", {{"AA", "aa.anm"}, {"O", "odd.anm"}}));
    LipSync* lipSync = Module(agent);
    ASSERT_TRUE(lipSync->mCurrentTable);
    EXPECT_EQ(lipSync->mCurrentTable->mIdleEntries.size(), 2u);
    EXPECT_EQ(lipSync->mCurrentTable->mTableAnimation.mValues.mSize, 1);
    size_t skipped = 0;
    for (const std::string& line : Lines())
        skipped += line.find("without a mixer") != std::string::npos;
    EXPECT_EQ(skipped, 1u);
}

// The module's classes carry their golden names; the table's extension and stored members.
TEST_F(LipSyncTest, Descriptions)
{
    std::map<std::string, uint64_t> golden = zqtest::ReadTypeNameGolden("type_names_animation_lipsync.txt");
    ASSERT_FALSE(golden.empty());
    for (MetaClassDescription* d :
         {MetaClassDescription_Typed<PhonemeTable>::GetMetaClassDescription(),
          MetaClassDescription_Typed<PhonemeTable::PhonemeEntry>::GetMetaClassDescription(),
          MetaClassDescription_Typed<Map<Symbol, PhonemeTable::PhonemeEntry>>::GetMetaClassDescription(),
          MetaClassDescription_Typed<Handle<PhonemeTable>>::GetMetaClassDescription(),
          MetaClassDescription_Typed<LipSync>::GetMetaClassDescription(),
          MetaClassDescription_Typed<Map<String, Ptr<LipSync::TableEntry>>>::GetMetaClassDescription()}) {
        const std::string name = d->GetToolDescriptionName().c_str();
        ASSERT_TRUE(golden.count(name)) << name;
        EXPECT_EQ(d->mNameHash, golden[name]) << name;
        EXPECT_NE(MetaClassDescription::FindMetaClassDescription(d->mNameHash), nullptr) << name;
    }
    EXPECT_STREQ(MetaClassDescription_Typed<PhonemeTable>::GetMetaClassDescription()->mExtension, "ptable");
}

}  // namespace
