#pragma once
// Test helpers shared by the stream and meta operation tests: the described test classes of the
// fixture generators (DescribedTestClasses.h) and a fixture that sets up an in-memory file system,
// a recorded console and the intrinsics.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/debug/ConsoleBase.h"
#include "core/text/String.h"
#include "meta/description/MetaClassDescription_Typed.h"
#include "meta/ops/IntrinsicMetaOps.h"
#include "meta/ops/MetaOperationDefaults.h"
#include "meta/stream/MetaStream.h"
#include "support/DescribedTestClasses.h"
#include "support/MemoryFileSysTest.h"

namespace zqtest {

std::string ReadFixture(const char* name);
StreamTestRecord ExpectedRecord();  // the values the generator puts in record_body()
void ExpectRecord(const StreamTestRecord& expected, const StreamTestRecord& actual);

// Console, file system with a "data/" directory as game home and search root,
// and the intrinsic handlers.
class StreamTest : public MemoryFileSysTest {
protected:
    void SetUp() override;

    void AddFile(const char* name, const std::string& bytes) { mpData->mFiles[name] = bytes; }
    void AddFixture(const char* name) { AddFile(name, ReadFixture(name)); }
    std::string FileBytes(const char* name) { return mpData->mFiles[name]; }

    // Opens `name` for reading and runs Serialize on a fresh record.
    MetaOpResult ReadRecord(const char* name, StreamTestRecord& record, MetaStream& stream);
    // Writes `record` as "data/<name>".
    bool WriteRecord(const char* name, StreamTestRecord& record);
};

template <class T>
MetaClassDescription* Desc()
{
    return MetaClassDescription_Typed<T>::GetMetaClassDescription();
}

// What a stream being written has collected so far (the body, unscrambled).
std::string CollectedBody(MetaStream& stream);

}  // namespace zqtest
