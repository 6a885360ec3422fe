#pragma once
// A class's version record: its name hash, size, blocking and serialized members, and the
// version CRC that a stream's reader compares with the writer's before trusting the layout.
//
// The CRC is CRC-32 of the word 0xFFFFFFFF (class streamed in a length block, no class flag
// 0x2) or 0, continued over each serialized member's name and its class's version CRC
// (4 bytes, little-endian), in member order.

#include "core/containers/DCArrayNM.h"
#include "core/text/String.h"
#include "meta/description/MetaClassNames.h"
#include "meta/ops/MetaOperation.h"

#include <cstdint>

class MetaClassDescription;
class MetaMemberDescription;

class SerializedVersionInfo {
public:
    class MemberDesc {
    public:
        String mName;
        uint64_t mTypeSymbolCrc = 0;
        bool mbBlocked = false;
        int32_t mSize = 0;
        uint32_t mMemberVersionCrc = 0;
    };

    SerializedVersionInfo() = default;
    SerializedVersionInfo(const SerializedVersionInfo&) = default;
    SerializedVersionInfo& operator=(const SerializedVersionInfo&) = default;
    ~SerializedVersionInfo() = default;

    // The class's record, built on first request and kept by the description. Null for null.
    static SerializedVersionInfo* RetrieveCompiledVersionInfo(const MetaClassDescription* pDesc);

    String mName;  // empty in every record the engine builds
    uint64_t mTypeSymbolCrc = 0;
    uint32_t mVersionCrc = 0;
    int32_t mSize = 0;
    bool mbBlocked = false;
    DCArrayNM<MemberDesc> mMembers;
};
ZQ_META_CLASS_NAME(SerializedVersionInfo);

namespace Meta {
// Operation 21: fills the record passed as user data from the class description; the object
// is not used.
MetaOpResult MetaOperation_SerializedVersionInfo(void* pObj, const MetaClassDescription* pClassDescription,
                                                 const MetaMemberDescription* pContextDescription, void* pUserData);
}  // namespace Meta
