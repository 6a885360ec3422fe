#pragma once
// The fixture of the acting data tests: the scene tests' fixture (a fresh object cache, the class
// registrations, a recorded console, an in-memory "data/" folder) with an engine record whose live
// preferences the acting data reads, and helpers that stream acting objects through files.

#include "acting/Acting.h"
#include "meta/description/MetaClassDescription_Typed.h"
#include "meta/ops/MetaOperationDefaults.h"
#include "meta/stream/MetaStream.h"
#include "scene/SceneTestHelpers.h"
#include "scripting/ScriptHostTestHelpers.h"

#include <string>

namespace zqtest {

class ActingDataTest : public SceneTest {
protected:
    void TearDown() override
    {
        // The record does not free the values of its live preferences: the test's go first.
        EngineRecord::LivePreferences().ClearKeys(false);
        SceneTest::TearDown();
    }

    // The engine record lives as long as the test: keys set here are gone with it.
    template <class T>
    static void SetPreference(const Symbol& key, const T& value)
    {
        EngineRecord::LivePreferences().SetKeyValue(key, value);
    }

    // A new object as the object cache makes and deletes them.
    template <class T>
    static T* NewObject()
    {
        return static_cast<T*>(MetaClassDescription_Typed<T>::GetMetaClassDescription()->New());
    }

    void AddFile(const std::string& name, const std::string& bytes) { mpData->mFiles[name.c_str()] = bytes; }
    static std::string Fixture(const std::string& name) { return MemoryFileSysScope::ReadFixture("acting/" + name); }

    // Writes `object` as "data/<name>" and answers the bytes.
    template <class T>
    std::string Write(T& object, const std::string& name)
    {
        MetaStream stream;
        EXPECT_TRUE(stream.Open(name.c_str(), eMetaStream_Write, 0));
        EXPECT_EQ(PerformMetaOperation(&object, MetaClassDescription_Typed<T>::GetMetaClassDescription(), nullptr,
                                       eMetaOpSerialize, Meta::MetaOperation_Serialize, &stream),
                  eMetaOp_Succeed);
        EXPECT_TRUE(stream.Close());
        return std::string(mpData->mFiles[name.c_str()]);
    }
    // Reads `bytes` (put in as "data/<name>") into `object`: whether it succeeded and the stream
    // stayed good.
    template <class T>
    bool Read(const std::string& bytes, T& object, const std::string& name = "in.bin")
    {
        AddFile(name, bytes);
        MetaStream stream;
        if (!stream.Open(name.c_str(), eMetaStream_Read, 0))
            return false;
        const MetaOpResult result =
            PerformMetaOperation(&object, MetaClassDescription_Typed<T>::GetMetaClassDescription(), nullptr,
                                 eMetaOpSerialize, Meta::MetaOperation_Serialize, &stream);
        const bool good = result == eMetaOp_Succeed && !stream.IsBad();
        stream.Close();
        return good;
    }

    EngineRecord mEngine;
};

}  // namespace zqtest
