#pragma once
// Shared by the language tests: dialog graphs and acting commands behind the language folder's
// seams, databases read from tests/data/language/ (tools/fixtures/make_language_fixtures.py), and a
// fixture with a console, files in memory and an object cache.
//
// Test graphs are objects of LangTestGraph, a class described under the dialog graph's name "Dlg"
// with the extension "dlog": registered in the cache they count as loaded graphs; a name in
// smLoadable loads on first use; any other name stays missing.

#include "core/text/Symbol.h"
#include "language/LanguageDB.h"
#include "language/LanguageServices.h"
#include "meta/description/MetaClassDescription_Typed.h"
#include "meta/ops/ContainerMetaOps.h"
#include "meta/ops/MetaOperationDefaults.h"
#include "meta/stream/MetaStream.h"
#include "resources/cache/Handle.h"
#include "support/MemoryCacheScope.h"
#include "support/ServiceScope.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <optional>
#include <string>

namespace langtest {

// A dialog graph as far as the language code sees one: the database it carries.
struct LangTestGraph {
    LanguageDB mLangDB;
    static void InternalGetMetaClassDescription(MetaClassDescription* pDesc);
    static MetaOpResult Load(void*, const MetaClassDescription*, const MetaMemberDescription*, void* pUserData);
    // The test owns its graphs: their records are pinned and the class has no delete function, so
    // the cache never deletes one, even when it empties itself.
    static MetaOpResult Pin(void*, const MetaClassDescription*, const MetaMemberDescription*, void* pUserData);
    // Graphs that load on first use, by resource name (lower case); the test owns them.
    static inline std::map<std::string, LangTestGraph*> smLoadable;
};

}  // namespace langtest

ZQ_META_CLASS_NAME_AS(langtest::LangTestGraph, "Dlg");

namespace langtest {

inline void LangTestGraph::InternalGetMetaClassDescription(MetaClassDescription* pDesc)
{
    static MetaOperationDescription sLoad = {eMetaOpLoad, &LangTestGraph::Load, nullptr};
    static MetaOperationDescription sPin = {eMetaOpAddToCache, &LangTestGraph::Pin, nullptr};
    static constexpr MetaClassFunctionTable kNoDelete = {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
    pDesc->mpFunctionTable = &kNoDelete;
    pDesc->mExtension = "dlog";
    pDesc->InstallSpecializedMetaOperation(&sLoad);
    pDesc->InstallSpecializedMetaOperation(&sPin);
}

inline MetaOpResult LangTestGraph::Pin(void*, const MetaClassDescription*, const MetaMemberDescription*,
                                       void* pUserData)
{
    if (pUserData)
        static_cast<HandleObjectInfo*>(pUserData)->LockAsNotUnloadable(true);
    return eMetaOp_Succeed;
}

inline MetaOpResult LangTestGraph::Load(void*, const MetaClassDescription*, const MetaMemberDescription*,
                                        void* pUserData)
{
    Meta::LoadInfo* request = static_cast<Meta::LoadInfo*>(pUserData);
    auto it = smLoadable.find(std::string(request->mName.AsLower().c_str()));
    request->mpObject = it == smLoadable.end() ? nullptr : it->second;
    request->mbLoaded = request->mpObject != nullptr;
    return eMetaOp_Succeed;
}

inline MetaClassDescription* GraphClass()
{
    return MetaClassDescription_Typed<LangTestGraph>::GetMetaClassDescription();
}

// The graph behind a loaded handle; its database; the graph of a database; the alias switch.
class FakeDialogs : public LanguageDialogServices {
public:
    LanguageDB* GetLangDB(const HandleBase& graph) override
    {
        if (graph.GetHandleMetaClassDescription() != GraphClass())
            return nullptr;
        LangTestGraph* object = static_cast<LangTestGraph*>(graph.GetHandleObjectPointer());
        return object ? &object->mLangDB : nullptr;
    }
    String FindDlgNameByLanguageDB(const LanguageDB& db) override
    {
        for (const auto& [name, graph] : mGraphs)
            if (&graph->mLangDB == &db)
                return String(name.c_str());
        return String();
    }
    bool AllowEndlessLangAliasChain() override { return mbEndless; }
    int GetCurrentInstanceID() override { return mInstanceID; }

    std::map<std::string, LangTestGraph*> mGraphs;  // live graphs by resource name
    bool mbEndless = false;
    int mInstanceID = -1;
};

// Acting commands as far as lines need them: "s" with an optional number of seconds is silent, a
// command starting with "look" is valid and not silent, anything else does not parse.
class FakeActing : public LanguageActingServices {
public:
    ParsedCommand ParseActingCommand(const String& command, const String&, float& length) override
    {
        ++mParses;
        const std::string text(command.c_str());
        if (text.rfind("look", 0) == 0)
            return eOtherCommand;
        if (text == "s")
            return eSilentCommand;
        if (text.rfind("s ", 0) == 0) {
            length = std::strtof(text.c_str() + 2, nullptr);
            return eSilentCommand;
        }
        return eNotACommand;
    }
    int mParses = 0;
};

inline uint32_t LineID(uint32_t project, uint32_t database, uint32_t entry)
{
    return LanguageRes::ConstructID(project, database, entry);
}

// The fixture database's lines: project 3, database 5, entries 1 to 9.
constexpr uint32_t kFixtureProject = 3, kFixtureDatabase = 5;
inline uint32_t Fx(uint32_t entry) { return LineID(kFixtureProject, kFixtureDatabase, entry); }

// A line with english, english-with-flag-0 and german variants, as in the fixture.
inline LanguageRes MakeLine(uint32_t id, const char* english, uint32_t alias = 0)
{
    LanguageRes line;
    line.mID = id;
    line.mIDAlias = alias;
    LanguageResLocal* variant = line.mLocalData.Push_Back();
    variant->mPrefix = "GUIDE";
    variant->mText = english;
    variant->mLocalInfo = LocalizeInfo(1);
    return line;
}

class LanguageTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        mMemory.emplace();
        GraphClass();  // graph handles read from files find the class by its name
        mDialogScope.emplace(&mDialogs);
        mActingScope.emplace(&mActing);
    }
    void TearDown() override
    {
        LangTestGraph::smLoadable.clear();
        mActingScope.reset();
        mDialogScope.reset();
        mMemory.reset();
    }

    static std::string Fixture(const std::string& name)
    {
        return zqtest::MemoryFileSysScope::ReadFixture("language/" + name);
    }

    // Reads bytes as an object of T; false when the stream or the class says it failed.
    template <class T>
    bool ReadBytes(const std::string& name, const std::string& bytes, T& object)
    {
        mMemory->AddFile(name, bytes);
        MetaStream stream;
        if (!stream.Open(name.c_str(), eMetaStream_Read, 0))
            return false;
        const MetaOpResult result =
            PerformMetaOperation(&object, MetaClassDescription_Typed<T>::GetMetaClassDescription(), nullptr,
                                 eMetaOpSerialize, Meta::MetaOperation_Serialize, &stream);
        stream.Close();
        return result == eMetaOp_Succeed && !stream.IsBad();
    }
    template <class T>
    bool Read(const std::string& fixture, T& object)
    {
        return ReadBytes(fixture, Fixture(fixture), object);
    }

    template <class T>
    std::string Write(T& object, const char* name)
    {
        MetaStream stream;
        EXPECT_TRUE(stream.Open(name, eMetaStream_Write, 0));
        EXPECT_EQ(PerformMetaOperation(&object, MetaClassDescription_Typed<T>::GetMetaClassDescription(), nullptr,
                                       eMetaOpSerialize, Meta::MetaOperation_Serialize, &stream),
                  eMetaOp_Succeed);
        EXPECT_TRUE(stream.Close());
        return std::string(mMemory->mpData->mFiles[name]);
    }

    // Registers a graph as loaded under its resource name and as live for the graph lookups.
    void AddLoadedGraph(const char* name, LangTestGraph& graph)
    {
        mMemory->Cache().AddCachedObject(name, &graph, GraphClass());
        mDialogs.mGraphs[name] = &graph;
    }
    // Loads a graph through its name (which handles may already hold) and makes it live.
    void LoadGraph(const char* name, LangTestGraph& graph)
    {
        LangTestGraph::smLoadable[name] = &graph;
        mDialogs.mGraphs[name] = &graph;
        EXPECT_EQ(Handle<LangTestGraph>(name).ObjectPointer(), &graph) << name;
    }

    std::optional<zqtest::MemoryCacheScope> mMemory;
    FakeDialogs mDialogs;
    FakeActing mActing;
    std::optional<zqtest::ServiceScope<LanguageDialogServices>> mDialogScope;
    std::optional<zqtest::ServiceScope<LanguageActingServices>> mActingScope;
};

}  // namespace langtest
