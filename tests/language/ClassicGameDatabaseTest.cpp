// The classic game language database over a temporary game (tests/engine/EngineTestHelpers.h) with
// the language folder's engine services in place: the preference "Game Language Database" switches
// it, "Open Localizations" and the dialog graphs' game language follow, and a held line resource
// reaches the new language's line.

#include "engine/EngineTestHelpers.h"

#include "core/containers/Set.h"
#include "language/LanguageDatabase.h"
#include "language/LanguageEngineServices.h"
#include "meta/ops/ContainerMetaOps.h"
#include "meta/props/PropertySet.h"
#include "resources/cache/ObjCacheMgr.h"
#include "support/MemoryFileSysScope.h"

namespace {

class ClassicGameDatabase : public zqtest::EngineTest {
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        for (const char* language : {"english", "german"})
            Put(std::string("game/Pack/") + language + ".langdb",
                zqtest::MemoryFileSysScope::ReadFixture(std::string("language/classic_") + language + ".langdb"));
        // A packed game takes only languages that have dialog-graph databases.
        Put("game/Pack/lines_german.landb", "names only");
    }
    void TearDown() override
    {
        LanguageDatabase::Shutdown();
        EngineTest::TearDown();
    }

    static bool IsOpen(const char* name)
    {
        const Set<String>* open = Live()->GetKeyValue<Set<String>>(Symbol("Open Localizations"), true);
        return open && open->count(String(name));
    }
    static std::string GameLanguage()
    {
        const String* value = Live()->GetKeyValue<String>(Symbol("Game Language"), true);
        return value ? std::string(value->c_str()) : "<none>";
    }
    static void ChooseDatabase(const char* name)
    {
        Live()->SetKeyValue<String>(Symbol("Game Language Database"), String(name));
        PropertySet::UpdatePropertyChanges();
    }

    LanguageEngineServices mReal;
    zqtest::ServiceScope<EngineLanguageServices> mRealScope{&mReal};
};

TEST_F(ClassicGameDatabase, SwitchingLanguageFollowsThePreference)
{
    ASSERT_TRUE(Start());
    ChooseDatabase("english.langdb");
    Handle<LanguageDatabase> english = LanguageDatabase::GetGameLangDB();
    ASSERT_NE(english.ObjectPointer(), nullptr);
    EXPECT_EQ(english.GetObjectName(), "english.langdb");
    EXPECT_TRUE(IsOpen("english"));
    EXPECT_EQ(GameLanguage(), "english");

    Handle<LanguageResource> held("12.langres");
    ASSERT_NE(held.ObjectPointer(), nullptr);
    EXPECT_EQ(held->GetText(), "Twelve.");

    ChooseDatabase("german.langdb");
    EXPECT_EQ(LanguageDatabase::GetGameLangDB().GetObjectName(), "german.langdb");
    EXPECT_TRUE(IsOpen("german"));
    EXPECT_FALSE(IsOpen("english"));
    EXPECT_EQ(GameLanguage(), "german");
    // The english database may go now; the held line is the german one.
    english.Clear();
    ObjCacheMgr::spGlobalObjCache->UnloadAllUnloadable();
    ASSERT_NE(held.ObjectPointer(), nullptr);
    EXPECT_EQ(held->GetText(), "Zwölf.");

    LanguageDatabase::Shutdown();
    EXPECT_FALSE(IsOpen("german"));
    EXPECT_TRUE(LanguageDatabase::GetGameLangDB().IsEmpty());
}

}  // namespace
