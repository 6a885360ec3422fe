#pragma once
// Test helpers shared by the property-set tests: the object cache fixture of the resource tests, sets
// registered in it by name, and a callable that records what it is called with.

#include "support/HandleTestHelpers.h"

#include "meta/props/PropertySet.h"

#include <string>
#include <vector>

namespace zqtest {

inline Symbol K(const char* name) { return Symbol(name); }

// Records each call: the int value (or -1 for another class, -2 for none).
class CallRecorder : public FunctionBase {
public:
    CallRecorder(std::vector<int>* calls, void* owner = nullptr) : mpCalls(calls), mpOwner(owner) {}
    void* GetMethodObj() const override { return mpOwner; }
    void Call(void* value, const MetaClassDescription* c) const override
    {
        if (!value)
            mpCalls->push_back(-2);
        else if (c == MetaClassDescription_Typed<int>::GetMetaClassDescription())
            mpCalls->push_back(*static_cast<int*>(value));
        else
            mpCalls->push_back(-1);
        if (mOnCall)
            mOnCall(value);
    }
    using FunctionBase::Call;

    std::vector<int>* mpCalls;
    void* mpOwner;
    std::function<void(void*)> mOnCall;
};

class PropertySetTest : public CacheTest {
protected:
    void SetUp() override
    {
        CacheTest::SetUp();
        MetaClassDescription_Typed<PropertySet>::GetMetaClassDescription();
    }

    void TearDown() override
    {
        PropertySet::UpdatePropertyChanges();
        CacheTest::TearDown();
        EXPECT_TRUE(PropertySet::smModifiedPropertySetList.empty());
    }

    // A new set registered in the cache under `name`.
    Handle<PropertySet> NewSet(const char* name)
    {
        void* set = MetaClassDescription_Typed<PropertySet>::GetMetaClassDescription()->New();
        return Handle<PropertySet>(mpCache->AddCachedObject<PropertySet>(name, static_cast<PropertySet*>(set)));
    }

    static int* IntAt(PropertySet& set, const char* key, bool parents = true)
    {
        return set.GetKeyValue<int>(K(key), parents);
    }
};

}  // namespace zqtest
