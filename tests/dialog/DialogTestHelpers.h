#pragma once
// The dialog-graph tests' fixture: a running Lua state, a fresh object cache, a recorded console and
// an in-memory "data/" folder (the script host's cache fixture), the game-logic set the graphs'
// rules test, and helpers that put the fixtures of tools/fixtures/make_dlog_fixtures.py
// (tests/data/dialog/) in the folder and stream objects through files.

#include "dialog/Dlg.h"
#include "dialog/DlgChild.h"
#include "dialog/DlgNode.h"
#include "dialog/DlgNodeConditional.h"
#include "dialog/DlgNodeStartExitText.h"
#include "game_state/GameLogic.h"
#include "meta/ops/MetaOperationDefaults.h"
#include "scripting/ScriptCacheTestHelpers.h"

#include <string>

namespace zqtest {

class DialogTest : public ScriptCacheTest {
protected:
    void SetUp() override
    {
        ScriptCacheTest::SetUp();
        GameLogic::Initialize();
    }
    void TearDown() override
    {
        GameLogic::Shutdown();
        ScriptCacheTest::TearDown();
    }

    static std::string Fixture(const std::string& name) { return MemoryFileSysScope::ReadFixture("dialog/" + name); }
    // The fixture in "data/" under its own name.
    void AddFixture(const std::string& name) { AddFile(name.c_str(), Fixture(name)); }

    // Reads the file "data/<name>" into `object`: whether it succeeded and the stream stayed good.
    template <class T>
    bool Read(const std::string& name, T& object)
    {
        MetaStream stream;
        if (!stream.Open(name.c_str(), eMetaStream_Read, 0))
            return false;
        const MetaOpResult result =
            PerformMetaOperation(&object, MetaClassDescription_Typed<T>::GetMetaClassDescription(), nullptr,
                                 eMetaOpSerialize, Meta::MetaOperation_Serialize, &stream);
        return result != eMetaOp_Fail && !stream.IsBad();
    }
    // Writes `object` as "data/<name>" and answers the bytes.
    template <class T>
    std::string Write(T& object, const std::string& name)
    {
        MetaStream stream;
        EXPECT_TRUE(stream.Open(name.c_str(), eMetaStream_Write, 0));
        EXPECT_NE(PerformMetaOperation(&object, MetaClassDescription_Typed<T>::GetMetaClassDescription(), nullptr,
                                       eMetaOpSerialize, Meta::MetaOperation_Serialize, &stream),
                  eMetaOp_Fail);
        EXPECT_TRUE(stream.Close());
        return std::string(mpData->mFiles[name.c_str()]);
    }
    // Reads the fixture into a new T and writes it again; the bytes written.
    template <class T>
    std::string RoundTrip(const std::string& file)
    {
        AddFixture(file);
        T object;
        EXPECT_TRUE(Read(file, object)) << file;
        return Write(object, "out_" + file);
    }
    // The graph of a fixture, loaded through the object cache.
    Handle<Dlg> Load(const std::string& name)
    {
        AddFixture(name);
        return Handle<Dlg>(String(name.c_str()));
    }

    static DlgObjID Id(uint64_t value)
    {
        DlgObjID id;
        id.mID.mCrc64 = value;
        return id;
    }
};

// The graphs' ids of make_dlog_fixtures.py start here.
constexpr uint64_t kG = 0x1000;

}  // namespace zqtest
