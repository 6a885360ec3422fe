// Damaged database and lookup-map files: the load through the cache fails with a console line and
// leaves no object; thousands of cut and bit-flipped copies load or fail without a crash or a leak.

#include "LanguageTestHelpers.h"

#include "language/LanguageLookupMap.h"
#include "support/Mutations.h"

namespace {

class LanguageBadInput : public langtest::LanguageTest {
protected:
    template <class T>
    T* Load(const std::string& name, const std::string& bytes)
    {
        mMemory->AddFile(name, bytes);
        return Handle<T>(String(name.c_str())).ObjectPointer();
    }
};

TEST_F(LanguageBadInput, DamagedFilesFailWithALine)
{
    const struct {
        const char* name;
        bool map;
    } cases[] = {
        {"truncated.landb", false},
        {"huge_count.landb", false},
        {"truncated.llm", true},
        {"huge_count.llm", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        mMemory->mLines.mLines.clear();
        const bool loaded = c.map ? Load<LanguageLookupMap>(c.name, Fixture(c.name)) != nullptr
                                  : Load<LanguageDB>(c.name, Fixture(c.name)) != nullptr;
        EXPECT_FALSE(loaded);
        EXPECT_FALSE(mMemory->mLines.mLines.empty());
    }
    // A failed database is not left in the list.
    EXPECT_EQ(LanguageDB::msLanguageDBList.size(), 0);
    ASSERT_NE(Load<LanguageDB>("good.landb", Fixture("lines.landb")), nullptr);
    EXPECT_EQ(LanguageDB::msLanguageDBList.size(), 1);
}

TEST_F(LanguageBadInput, MutatedFilesNeverCrash)
{
    int index = 0;
    for (const char* fixture : {"lines.landb", "lookup.llm"}) {
        const bool map = std::string(fixture).find(".llm") != std::string::npos;
        for (const std::string& bytes : zqtest::Mutations(Fixture(fixture), 300, 1500, 52u)) {
            const std::string name = "m" + std::to_string(index++) + (map ? ".llm" : ".landb");
            if (map) {
                if (LanguageLookupMap* loaded = Load<LanguageLookupMap>(name, bytes))
                    loaded->LookupDlgForLanguageID(LanguageRes::ConstructID(3, 5, 2));
            } else if (LanguageDB* loaded = Load<LanguageDB>(name, bytes)) {
                // Whatever was read is searchable.
                LanguageDB::FindResourceGlobal(LanguageRes::ConstructID(3, 5, 3), nullptr, true);
                loaded->GetActiveLocalizations();
            }
            mMemory->mpData->mFiles.erase(name.c_str());
        }
    }
    EXPECT_GT(index, 3000);
}

}  // namespace
