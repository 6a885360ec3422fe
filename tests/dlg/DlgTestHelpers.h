#pragma once
// Shared by the classic dialog tests: a console, files in memory and an object cache, the classic
// game language database of tests/data/language/ installed (its lines 1, 2, 3, 6, 12 and 40 are
// the ones the dialog fixtures name), the dialog fixtures of tests/data/dlg/
// (tools/fixtures/make_dlg_fixtures.py), and a fake item runtime behind DialogRuntimeServices.

#include "dlg/DialogResource.h"
#include "dlg/DialogRuntimeServices.h"
#include "language/LanguageDatabase.h"
#include "meta/ops/MetaOperationDefaults.h"
#include "meta/stream/MetaStream.h"
#include "resources/cache/Handle.h"
#include "support/MemoryCacheScope.h"
#include "support/ServiceScope.h"

#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string>
#include <vector>

namespace dlgtest {

// The item runtime as far as the model asks it: an item is visible when its name is not in
// mHidden and its dependent branch allows it (as the item instance tests it).
class FakeRuntime : public DialogRuntimeServices {
public:
    bool IsItemInstanceVisible(DialogItem& item) override
    {
        ++mAsked;
        return !mHidden.count(std::string(item.mName.c_str())) && item.TestDependentVisBranch();
    }
    std::set<std::string> mHidden;
    int mAsked = 0;
};

// Console lines with their category, "category|text" ("|text" without one).
class CategoryRecorder : public FunctionBase {
public:
    void Call(void* pArg, const MetaClassDescription*) const override
    {
        const auto* line = static_cast<const TextBuffer::Line*>(pArg);
        mLines.push_back(std::string(line->mpCategory ? line->mpCategory : "") + "|" + line->Text());
    }
    mutable std::vector<std::string> mLines;
};

class DlgTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        mMemory.emplace();
        mRuntimeScope.emplace(&mRuntime);
        mMemory->AddFile("english.langdb", zqtest::MemoryFileSysScope::ReadFixture("language/classic_english.langdb"));
        LanguageDatabase::SetGameLangDB("english.langdb");
        ConsoleBase::pgCon->AddCallback(&mCategories);
        mMemory->mLines.mLines.clear();
    }
    void TearDown() override
    {
        ConsoleBase::pgCon->RemoveCallback(&mCategories);
        LanguageDatabase::Shutdown();
        mRuntimeScope.reset();
        mMemory.reset();
    }

    static std::string Fixture(const std::string& name)
    {
        return zqtest::MemoryFileSysScope::ReadFixture("dlg/" + name);
    }

    // The resource loaded through the cache from bytes put into "data/" under `name`; null when
    // the load failed.
    DialogResource* Load(const std::string& name, const std::string& bytes)
    {
        mMemory->AddFile(name, bytes);
        return Handle<DialogResource>(String(name.c_str())).ObjectPointer();
    }
    DialogResource* LoadFixture(const std::string& name) { return Load(name, Fixture(name)); }

    // The bytes the engine writes for `res` under `name`.
    std::string Write(DialogResource& res, const char* name)
    {
        MetaStream stream;
        EXPECT_TRUE(stream.Open(name, eMetaStream_Write, 0));
        EXPECT_EQ(PerformMetaOperation(&res, MetaClassDescription_Typed<DialogResource>::GetMetaClassDescription(),
                                       nullptr, eMetaOpSerialize, Meta::MetaOperation_Serialize, &stream),
                  eMetaOp_Succeed);
        EXPECT_TRUE(stream.Close());
        return std::string(mMemory->mpData->mFiles[name]);
    }

    std::vector<std::string> Lines() const { return mMemory->mLines.mLines; }
    // The lines of a category, without it.
    std::vector<std::string> LinesOf(const std::string& category) const
    {
        std::vector<std::string> out;
        for (const std::string& line : mCategories.mLines)
            if (line.compare(0, category.size() + 1, category + "|") == 0)
                out.push_back(line.substr(category.size() + 1));
        return out;
    }
    void ClearLines()
    {
        mMemory->mLines.mLines.clear();
        mCategories.mLines.clear();
    }

    std::optional<zqtest::MemoryCacheScope> mMemory;
    FakeRuntime mRuntime;
    std::optional<zqtest::ServiceScope<DialogRuntimeServices>> mRuntimeScope;
    CategoryRecorder mCategories;
};

}  // namespace dlgtest
