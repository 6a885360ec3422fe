// The classic language database ("langdb"), its lines ("langres") and the classic line references:
// files read and written back, texts, lengths, default names, the game database and its line
// resources across a change of language, the references' caches, and damaged files.

#include "LanguageTestHelpers.h"

#include "language/ForeignHandle.h"
#include "language/LanguageDatabase.h"
#include "language/LanguageResourceProxy.h"
#include "resources/cache/HandleObjectInfo.h"
#include "support/Mutations.h"
#include "support/TypeNameGolden.h"

namespace classictest {

// A voice as far as lines ask: described under the sound class's name, loaded from smVoices by
// resource name, with the length it was given. The test owns the objects.
struct ClassicTestVoice {
    float mSeconds = 0.0f;
    static inline std::map<std::string, ClassicTestVoice*> smVoices;
};

MetaOpResult ClassicVoiceLoad(void*, const MetaClassDescription*, const MetaMemberDescription*, void* pUserData)
{
    Meta::LoadInfo* request = static_cast<Meta::LoadInfo*>(pUserData);
    auto it = ClassicTestVoice::smVoices.find(std::string(request->mName.AsLower().c_str()));
    request->mpObject = it == ClassicTestVoice::smVoices.end() ? nullptr : it->second;
    request->mbLoaded = request->mpObject != nullptr;
    return eMetaOp_Succeed;
}

MetaOpResult ClassicVoiceExists(void*, const MetaClassDescription*, const MetaMemberDescription*, void* pUserData)
{
    Meta::ExistsResourceInfo* request = static_cast<Meta::ExistsResourceInfo*>(pUserData);
    request->mbExists = ClassicTestVoice::smVoices.count(std::string(request->mName.AsLower().c_str())) != 0;
    return eMetaOp_Succeed;
}

MetaOpResult ClassicVoiceLength(void* pObj, const MetaClassDescription*, const MetaMemberDescription*, void* pUserData)
{
    *static_cast<float*>(pUserData) = static_cast<ClassicTestVoice*>(pObj)->mSeconds;
    return eMetaOp_Succeed;
}

MetaOpResult ClassicVoicePin(void*, const MetaClassDescription*, const MetaMemberDescription*, void* pUserData)
{
    if (pUserData)
        static_cast<HandleObjectInfo*>(pUserData)->LockAsNotUnloadable(true);
    return eMetaOp_Succeed;
}

}  // namespace classictest

namespace {

using classictest::ClassicTestVoice;

void DescribeClassicTestVoice()
{
    static MetaClassDescription* sDesc = nullptr;
    if (sDesc)
        return;
    sDesc = MetaClassDescription::FindMetaClassDescription(Symbol("SoundData"));
    if (sDesc)
        return;  // a program with the real sound class
    static MetaClassDescription sOwn;
    static MetaOperationDescription sOps[4] = {
        {eMetaOpLoad, &classictest::ClassicVoiceLoad, nullptr},
        {eMetaOpExistsResource, &classictest::ClassicVoiceExists, nullptr},
        {eMetaOpGetLength, &classictest::ClassicVoiceLength, nullptr},
        {eMetaOpAddToCache, &classictest::ClassicVoicePin, nullptr},
    };
    static constexpr MetaClassFunctionTable kNoDelete = {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
    sOwn.Initialize("SoundData");
    sOwn.mClassSize = int32_t(sizeof(ClassicTestVoice));
    sOwn.mExtension = "wav";
    sOwn.mpFunctionTable = &kNoDelete;
    for (MetaOperationDescription& op : sOps)
        sOwn.InstallSpecializedMetaOperation(&op);
    sDesc = &sOwn;
}

class ClassicLanguage : public langtest::LanguageTest {
protected:
    void SetUp() override
    {
        LanguageTest::SetUp();
        DescribeClassicTestVoice();
        ClassicTestVoice::smVoices["guide_hello.wav"] = &mHelloVoice;
        ClassicTestVoice::smVoices["silent_voice.wav"] = &mSilentVoice;
    }
    void TearDown() override
    {
        LanguageDatabase::Shutdown();
        ClassicTestVoice::smVoices.clear();
        LanguageTest::TearDown();
    }

    // Puts the fixture in the files under `name` and installs it as the game database.
    LanguageDatabase* Install(const char* fixture, const char* name)
    {
        mMemory->AddFile(name, Fixture(fixture));
        LanguageDatabase::SetGameLangDB(name);
        return LanguageDatabase::GetGameLangDB().ObjectPointer();
    }

    std::vector<std::string>& Lines() { return mMemory->mLines.mLines; }
    int Saw(const char* text) { return mMemory->mLines.CountOf(text); }

    ClassicTestVoice mHelloVoice{4.0f};
    ClassicTestVoice mSilentVoice{7.0f};
};

// The classes files and scripts name, with their extensions and the line's operations.
TEST_F(ClassicLanguage, ClassNamesAndOperations)
{
    const std::map<std::string, uint64_t> golden = zqtest::ReadTypeNameGolden("type_names_language_classic.txt");
    const MetaClassDescription* line = MetaClassDescription_Typed<LanguageResource>::GetMetaClassDescription();
    const MetaClassDescription* database = MetaClassDescription_Typed<LanguageDatabase>::GetMetaClassDescription();
    const MetaClassDescription* described[] = {
        line,
        MetaClassDescription_Typed<Map<int, LanguageResource>>::GetMetaClassDescription(),
        database,
        MetaClassDescription_Typed<Handle<LanguageDatabase>>::GetMetaClassDescription(),
        MetaClassDescription_Typed<Handle<LanguageResource>>::GetMetaClassDescription(),
        MetaClassDescription_Typed<LanguageResourceProxy>::GetMetaClassDescription(),
        MetaClassDescription_Typed<LanguageResourceProxy::ModRes>::GetMetaClassDescription(),
        MetaClassDescription_Typed<Map<int, LanguageResourceProxy::ModRes>>::GetMetaClassDescription(),
    };
    ASSERT_EQ(golden.size(), std::size(described));
    for (const MetaClassDescription* desc : described) {
        const std::string name = desc->GetToolDescriptionName().c_str();
        ASSERT_EQ(golden.count(name), 1u) << name;
        EXPECT_EQ(desc->mNameHash, golden.at(name)) << name;
        EXPECT_EQ(MetaClassDescription::FindMetaClassDescription(golden.at(name)), desc) << name;
    }
    EXPECT_EQ(MetaClassDescription::FindMetaClassDescriptionByExtention("langdb"), database);
    EXPECT_EQ(MetaClassDescription::FindMetaClassDescriptionByExtention("langres"), line);
    // Operations with nothing to do answer success; the lines are never deleted by the cache.
    LanguageResource some;
    for (const int op : {int(eMetaOpAddToChore), int(eMetaOpScriptLock), int(eMetaOpScriptUnlock)})
        EXPECT_EQ(PerformMetaOperation(&some, line, nullptr, op, nullptr, nullptr), eMetaOp_Succeed) << op;
    LanguageDatabase db;
    EXPECT_EQ(PerformMetaOperation(&db, database, nullptr, eMetaOpOpenEditor, nullptr, nullptr), eMetaOp_Succeed);
    EXPECT_EQ(line->mpFunctionTable->mpDelete, nullptr);
    // The pointer member is described and never streamed.
    ASSERT_NE(line->GetMemberDescription("mpLipsyncAnimation"), nullptr);
    EXPECT_TRUE(line->GetMemberDescription("mpLipsyncAnimation")->GetMemberClassDescription()->mClassFlags &
                kMetaClass_NotSerialized);
    EXPECT_EQ(LanguageResource::kLipSyncAnimationPriority, 10000);
    EXPECT_STREQ(LanguageResource::msStripCommentsKey, "Strip director's comments");
    EXPECT_TRUE(LanguageResourceProxy::msModRes.empty());
}

// The fixtures read with every member and give the engine's form back byte for byte: texts with
// CR LF and lone CR, comments and acting commands are kept as stored.
TEST_F(ClassicLanguage, FilesReadAndWriteBack)
{
    for (const char* name : {"classic_english.langdb", "classic_german.langdb", "classic_empty.langdb"}) {
        SCOPED_TRACE(name);
        LanguageDatabase db;
        ASSERT_TRUE(Read(name, db));
        EXPECT_EQ(Write(db, "out.langdb"), Fixture(std::string("written_") + name));
        EXPECT_EQ(db.GetName(), "out.langdb");  // every serialization takes the stream's name
    }
    LanguageDatabase db;
    ASSERT_TRUE(Read("classic_english.langdb", db));
    EXPECT_EQ(db.GetName(), "classic_english.langdb");
    ASSERT_EQ(db.mLanguageResources.size(), 8u);
    const LanguageResource& first = *db.GetResource(1);
    EXPECT_EQ(first.GetID(), 1);
    EXPECT_EQ(first.GetResourceName(), "1.langres");
    EXPECT_EQ(first.GetPrefix(), "GUIDE");
    EXPECT_EQ(first.GetText(), "Hello there.\r\nWelcome aboard.");
    EXPECT_EQ(first.GetAnimation().GetObjectName(), "guide_hello.anm");
    EXPECT_EQ(first.GetVoiceData().GetObjectName(), "guide_hello.wav");
    EXPECT_EQ(first.mFlags.mFlags, int(LanguageResource::eIsVoiced));
    EXPECT_EQ(db.GetResource(6)->GetText(), "[smiles] Over there.\rLook! {look at MAX}");
    const LanguageResource& twelve = *db.GetResource(12);
    EXPECT_TRUE(twelve.GetShared());
    EXPECT_FALSE(twelve.GetAllowSharing());
    EXPECT_TRUE(twelve.mbNoAnim);
    EXPECT_EQ(twelve.GetResourceName(), "12.langres");
    // A copy holds the name and every line.
    const LanguageDatabase copy(db);
    EXPECT_EQ(copy.GetName(), db.GetName());
    EXPECT_EQ(copy.GetResource(12)->GetText(), "Twelve.");
    EXPECT_NE(copy.GetResource(12).Get(), db.GetResource(12).Get());
    EXPECT_EQ(db.GetResource(13).Get(), nullptr);
    EXPECT_EQ(db.AddResource(13).Get(), nullptr);
    EXPECT_EQ(db.GetResource(13).Get(), nullptr);
}

TEST_F(ClassicLanguage, SetTextNormalisesLineBreaksAndStrips)
{
    const struct {
        const char* given;
        const char* stored;
    } cases[] = {
        {"one\r\ntwo\rthree\nfour", "one\ntwo\nthree\nfour"},
        {"\r\n\t  both ends \r\n ", "both ends"},
        {"\r\r\n\n", ""},
        {"plain", "plain"},
    };
    for (const auto& c : cases) {
        LanguageResource line;
        line.SetText(c.given);
        EXPECT_EQ(line.GetText(), c.stored) << c.given;
        String text = c.given;
        LanguageDatabase::EnforceNewlines(text);
        EXPECT_EQ(std::string(text.c_str()).find('\r'), std::string::npos);
    }
    LanguageResource line;
    line.SetID(-7);
    EXPECT_EQ(line.GetResourceName(), "-7.langres");
}

// Default timing (at least 1 s, 0.075 s a letter); a silent line's first accepted silent command
// with a positive length wins over a voice; otherwise the voice, then the text.
TEST_F(ClassicLanguage, Lengths)
{
    LanguageDatabase db;
    ASSERT_TRUE(Read("classic_english.langdb", db));
    const struct {
        int id;
        float length;
    } cases[] = {
        {1, 4.0f},  // voiced: the voice
        {2, 1.0f},  // 10 letters: the minimum
        {3, 3.0f},  // 40 letters, its voice missing
        {4, 2.5f},  // "{s 2.5} {s 9}", silent, voiced: the first silent command
        {5, 7.0f},  // "{s}": the voice
        {6, 3.0f},  // not silent: its commands are not read
    };
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ(db.GetResource(c.id)->GetLength(), c.length) << c.id;
    EXPECT_FLOAT_EQ(db.GetResource(1)->GetVoiceLength(), 4.0f);
    EXPECT_FLOAT_EQ(db.GetResource(3)->GetVoiceLength(), 0.0f);
    EXPECT_FLOAT_EQ(db.GetResource(1)->GetTextLength(), 2.175f);  // 29 letters

    // The silent length is found once, and again after a setter.
    LanguageResource& silent = *db.GetResource(4);
    const int parses = mActing.mParses;
    EXPECT_FLOAT_EQ(silent.GetLength(), 2.5f);
    EXPECT_EQ(mActing.mParses, parses);
    silent.SetText("{look up} {s 0} {s 5}");
    EXPECT_FLOAT_EQ(silent.GetLength(), 7.0f);  // a non-positive length: the voice
    EXPECT_EQ(mActing.mParses, parses + 2);     // nothing after the first silent command
    silent.SetVoiceData(HandleBase());
    ClassicTestVoice::smVoices.erase("silent_voice.wav");
    silent.SetText("{bogus} {s 6} ok");
    EXPECT_FLOAT_EQ(silent.GetLength(), 6.0f);
    silent.SetText("{s}");
    EXPECT_FLOAT_EQ(silent.GetLength(), 1.0f);  // no voice: the text

    // Through the class.
    float length = 0.0f;
    EXPECT_EQ(PerformMetaOperation(&silent, MetaClassDescription_Typed<LanguageResource>::GetMetaClassDescription(),
                                   nullptr, eMetaOpGetLength, nullptr, &length),
              eMetaOp_Succeed);
    EXPECT_FLOAT_EQ(length, 1.0f);
}

TEST_F(ClassicLanguage, DefaultVoiceAndAnimationNames)
{
    LanguageDatabase db;
    ASSERT_TRUE(Read("classic_english.langdb", db));
    EXPECT_EQ(db.GetResource(40)->RetrieveAnimation().GetObjectName(), "40.anm");  // unchecked
    EXPECT_TRUE(db.GetResource(40)->RetrieveVoiceData().IsEmpty());                // "40.wav" is not there
    LanguageResource& plain = *db.GetResource(2);
    ClassicTestVoice voice{1.5f};
    ClassicTestVoice::smVoices["2.wav"] = &voice;
    EXPECT_EQ(plain.RetrieveVoiceData().GetObjectName(), "2.wav");
    EXPECT_FLOAT_EQ(plain.GetLength(), 1.5f);
    // Stored names win, checked or not; no animation at all with mbNoAnim.
    EXPECT_EQ(db.GetResource(3)->RetrieveVoiceData().GetObjectName(), "missing.wav");
    EXPECT_EQ(db.GetResource(1)->RetrieveAnimation().GetObjectName(), "guide_hello.anm");
    EXPECT_TRUE(db.GetResource(12)->RetrieveAnimation().IsEmpty());
}

// Line by line in id order, a line matches by its animation, its voice or its id; the first
// matching line wins whatever matched. An empty name matches nothing.
TEST_F(ClassicLanguage, ResourceByFile)
{
    LanguageDatabase db;
    auto add = [&](int id, const char* animation, const char* voice) {
        LanguageResource& line = db.mLanguageResources[id];
        line.SetID(id);
        if (*animation)
            ForeignHandleSet(line.mhAnimation, eForeignHandle_Animation, animation);
        if (*voice)
            ForeignHandleSet(line.mhVoiceData, eForeignHandle_SoundData, voice);
    };
    add(2, "", "5.wav");
    add(3, "both.anm", "");
    add(4, "", "both.anm");
    add(5, "", "");
    add(9, "nine.anm", "");
    const struct {
        const char* name;
        int id;  // 0: none
    } cases[] = {
        {"5.wav", 2},  // the voice of line 2 before the id of line 5
        {"both.anm", 3}, {"5", 5}, {"9.anm", 9}, {"nine.anm", 9}, {"NINE.anm", 0},
        {"0.wav", 0},    {"", 0},  {"x", 0},     {"7.wav", 0},
    };
    for (const auto& c : cases) {
        const LanguageResource* found = db.GetResourceByFile(c.name).Get();
        EXPECT_EQ(found ? found->GetID() : 0, c.id) << c.name;
    }
}

// The game database: installed once, its lines as resources, the warning for a missing one; a
// switch of language re-points a held line handle at the new database's line, even once the old
// database is freed.
TEST_F(ClassicLanguage, GameDatabaseAndLineResources)
{
    EXPECT_TRUE(LanguageDatabase::GetGameLangDB().IsEmpty());
    const char* const kMissing = "Warning, attempting to load non-existent language resource with id: ";
    Handle<LanguageResource> early("12.langres");
    EXPECT_EQ(early.ObjectPointer(), nullptr);  // no game database: fails without a word
    EXPECT_EQ(Saw(kMissing), 0);
    EXPECT_TRUE(early.LoadFailed());

    LanguageDatabase* english = Install("classic_english.langdb", "english.langdb");
    ASSERT_NE(english, nullptr);
    HandleObjectInfo* englishRecord = LanguageDatabase::GetGameLangDB().GetHandleObjectInfo();
    EXPECT_TRUE(englishRecord->TestFlag(HandleObjectInfo::eNotUnloadable));
    LanguageDatabase::SetGameLangDB("english.langdb");  // the same: nothing happens
    EXPECT_EQ(LanguageDatabase::GetGameLangDB().ObjectPointer(), english);
    EXPECT_TRUE(englishRecord->TestFlag(HandleObjectInfo::eNotUnloadable));

    // Installing a database lets the lines that failed before load again.
    EXPECT_FALSE(early.LoadFailed());
    Handle<LanguageResource> held("12.langres");
    ASSERT_EQ(held.ObjectPointer(), english->GetResource(12).Get());
    EXPECT_TRUE(held.GetHandleObjectInfo()->TestFlag(HandleObjectInfo::eNotUnloadable));
    EXPECT_TRUE(Handle<LanguageResource>("40.langres").HasObject());
    EXPECT_EQ(Handle<LanguageResource>("99.langres").ObjectPointer(), nullptr);
    EXPECT_EQ(Saw("Warning, attempting to load non-existent language resource with id: 99"), 1);
    EXPECT_FALSE(Handle<LanguageResource>("98.langres").HasObject());
    EXPECT_EQ(Saw(kMissing), 2);

    Handle<LanguageResource> onlyEnglish("40.langres");
    ASSERT_NE(onlyEnglish.ObjectPointer(), nullptr);
    LanguageDatabase* german = Install("classic_german.langdb", "german.langdb");
    ASSERT_NE(german, nullptr);
    EXPECT_FALSE(englishRecord->TestFlag(HandleObjectInfo::eNotUnloadable));
    EXPECT_EQ(onlyEnglish.ObjectPointer(), nullptr);  // gone in german: the warning
    EXPECT_EQ(Saw("non-existent language resource with id: 40"), 1);
    // The old database goes; the held handle reaches the new line.
    mMemory->Cache().UnloadAllUnloadable();
    EXPECT_EQ(englishRecord->mpHandleObject, nullptr);
    ASSERT_EQ(held.ObjectPointer(), german->GetResource(12).Get());
    EXPECT_EQ(held->GetText(), "Zwölf.");
    // Back in english, the line missing in german is there again.
    ASSERT_NE(Install("classic_english.langdb", "english.langdb"), nullptr);
    EXPECT_EQ(onlyEnglish->GetText(), "Only in english.");
    EXPECT_EQ(held->GetText(), "Twelve.");

    // A name that does not load: named, and lines fail without a word.
    LanguageDatabase::SetGameLangDB("nowhere.langdb");
    EXPECT_EQ(LanguageDatabase::GetGameLangDB().GetObjectName(), "nowhere.langdb");
    EXPECT_EQ(Handle<LanguageResource>("1.langres").ObjectPointer(), nullptr);
    EXPECT_EQ(held.ObjectPointer(), nullptr);  // german was released
    EXPECT_EQ(Saw(kMissing), 3);
    LanguageDatabase::SetGameLangDB("");
    EXPECT_TRUE(LanguageDatabase::GetGameLangDB().IsEmpty());
}

// References keep the copy they were filled with until a refresh; a refresh in a database without
// the line empties it; copies keep id and cache; without a database both error lines.
TEST_F(ClassicLanguage, LineReferences)
{
    const char* const kInitError = "Error in LanguageResourceProxy::Initialize(), cannot open game language database";
    const char* const kRefreshError =
        "Error in LanguageResourceProxy::RefreshFromDB(), cannot open game language database";
    LanguageResourceProxy fresh;
    EXPECT_EQ(fresh.GetID(), LanguageResourceProxy::kUninitID);
    fresh.SetID(12);
    const std::string stored = Write(fresh, "proxy.bin");
    EXPECT_EQ(Saw(kInitError), 1);  // written with no game database
    LanguageResourceProxy read;
    ASSERT_TRUE(ReadBytes("proxy.bin", stored, read));
    EXPECT_EQ(read.GetID(), 12);
    EXPECT_EQ(read.GetText(false), "");
    EXPECT_EQ(Saw(kInitError), 2);
    read.RefreshFromDB();
    EXPECT_EQ(Saw(kRefreshError), 1);

    ASSERT_NE(Install("classic_english.langdb", "english.langdb"), nullptr);
    LanguageResourceProxy line;
    ASSERT_TRUE(ReadBytes("proxy2.bin", stored, line));
    EXPECT_EQ(line.GetText(false), "Twelve.");
    EXPECT_EQ(line.GetPrefix(false), "MAX");
    EXPECT_TRUE(line.GetCache().mShared);
    EXPECT_TRUE(line.GetCache().mbNoAnim);
    LanguageResourceProxy only;
    only.SetID(40);
    only.Initialize(Handle<LanguageDatabase>());
    EXPECT_EQ(only.GetText(false), "Only in english.");
    LanguageResourceProxy voiced;
    voiced.SetID(1);
    voiced.Initialize(Handle<LanguageDatabase>());
    EXPECT_EQ(voiced.GetCache().mhVoiceData.GetObjectName(), "guide_hello.wav");
    const LanguageResourceProxy copy(line);
    EXPECT_EQ(copy.GetID(), 12);
    EXPECT_EQ(copy.GetCache().mText, "Twelve.");

    ASSERT_NE(Install("classic_german.langdb", "german.langdb"), nullptr);
    EXPECT_EQ(line.GetText(false), "Twelve.");  // the old language until refreshed
    EXPECT_EQ(line.GetText(true), "Zwölf.");
    EXPECT_EQ(only.GetLangRes().Get(), nullptr);
    EXPECT_FALSE(only.HasValidLangRes());
    only.Initialize(Handle<LanguageDatabase>());  // a missing line keeps the cache
    EXPECT_EQ(only.GetText(false), "Only in english.");
    EXPECT_EQ(only.GetText(true), "");  // a refresh empties it
    EXPECT_TRUE(line.HasValidLangRes());
    EXPECT_EQ(line.GetLangRes()->GetText(), "Zwölf.");
    // Another database given to Initialize is read instead of the game's.
    Handle<LanguageDatabase> english("english.langdb");
    only.Initialize(english);
    EXPECT_EQ(only.GetText(false), "Only in english.");
    EXPECT_FALSE(fresh.GetLangRes().Get() == nullptr);

    LanguageResourceProxy unset;
    unset.RefreshFromDB();
    EXPECT_EQ(unset.GetText(false), "");
    EXPECT_FALSE(unset.HasValidLangRes());

    // With the copy switch off a copy refers to nothing and may be shared.
    LanguageResourceProxy::msbRetainIDOnCopy = false;
    LanguageResourceProxy loose;
    loose = line;
    LanguageResourceProxy::msbRetainIDOnCopy = true;
    EXPECT_EQ(loose.GetID(), LanguageResourceProxy::kUninitID);
    EXPECT_EQ(loose.GetCache().mText, "Zwölf.");
    EXPECT_FALSE(loose.GetCache().mShared);
    EXPECT_TRUE(loose.GetCache().mAllowSharing);
}

// Damaged files fail with a line and leave no object; ids at the ends of the int range load and
// resolve by name; cut and bit-flipped copies load or fail without a crash.
TEST_F(ClassicLanguage, DamagedFiles)
{
    for (const char* name : {"classic_truncated.langdb", "classic_huge_count.langdb", "classic_long_text.langdb"}) {
        SCOPED_TRACE(name);
        mMemory->AddFile(name, Fixture(name));
        const size_t before = Lines().size();
        EXPECT_EQ(Handle<LanguageDatabase>(String(name)).ObjectPointer(), nullptr);
        EXPECT_GT(Lines().size(), before);
    }
    LanguageDatabase* huge = Install("classic_huge_ids.langdb", "huge.langdb");
    ASSERT_NE(huge, nullptr);
    EXPECT_EQ(Handle<LanguageResource>("2147483647.langres").ObjectPointer(), huge->GetResource(INT32_MAX).Get());
    EXPECT_EQ(Handle<LanguageResource>("-2147483648.langres").ObjectPointer(), huge->GetResource(INT32_MIN).Get());
    // Past the range a number saturates.
    EXPECT_EQ(Handle<LanguageResource>("99999999999999999999.langres").ObjectPointer(),
              huge->GetResource(INT32_MAX).Get());
    EXPECT_EQ(huge->GetResourceByFile("2147483647.wav")->GetID(), INT32_MAX);

    int index = 0;
    for (const std::string& bytes : zqtest::Mutations(Fixture("classic_english.langdb"), 200, 1000, 54u)) {
        const std::string name = "m" + std::to_string(index++) + ".langdb";
        mMemory->AddFile(name, bytes);
        LanguageDatabase::SetGameLangDB(name.c_str());
        if (LanguageDatabase* db = LanguageDatabase::GetGameLangDB().ObjectPointer()) {
            for (auto& entry : db->mLanguageResources) {
                entry.second.GetLength();
                entry.second.RetrieveVoiceData();
            }
            Handle<LanguageResource>("12.langres").ObjectPointer();
        }
        mMemory->mpData->mFiles.erase(name.c_str());
    }
    EXPECT_EQ(index, 1200);
}

}  // namespace
