// Descriptions and meta operations of Symbol, DebugString and Flags.

#include "core/CoreValueTypesMeta.h"

#include "core/text/CRC32.h"
#include "core/text/String.h"
#include "meta/ops/MetaOperationDefaults.h"
#include "meta/stream/MetaStream.h"
#include "meta/stream/SerializedVersionInfo.h"
#include "resources/files/FileInterface.h"

namespace {

// True only when there is a source object and its class description is exactly pClass, compared by
// address.
bool FromClass(const Meta::ConvertFromInfo* info, const MetaClassDescription* pClass)
{
    return info && info->mpFrom && info->mpFromObjDescription == pClass;
}

// A null object on either side counts as unequal rather than failing. Only a missing
// EquivalenceInfo fails.
MetaOpResult SymbolEquivalence(void* pObj, const MetaClassDescription*, const MetaMemberDescription*, void* pUserData)
{
    Meta::EquivalenceInfo* info = static_cast<Meta::EquivalenceInfo*>(pUserData);
    if (!info)
        return eMetaOp_Fail;
    const Symbol* other = static_cast<const Symbol*>(info->mpOther);
    info->mbEqual = pObj && other && static_cast<const Symbol*>(pObj)->mCrc64 == other->mCrc64;
    return eMetaOp_Succeed;
}

// From a String, the value made from its text; from any other class, the default conversion. (A
// debug string keeps no text, so taking one from a String changes nothing but succeeds.)
template <class T>
MetaOpResult ConvertFromString(void* pObj, const MetaClassDescription* pClassDescription,
                               const MetaMemberDescription* pContextDescription, void* pUserData)
{
    Meta::ConvertFromInfo* info = static_cast<Meta::ConvertFromInfo*>(pUserData);
    if (!pObj || !info)
        return eMetaOp_Fail;
    // Only a String source is handled here. For a Symbol this hashes the String's text, so the
    // result equals Symbol(text). Every other source class goes to the default conversion.
    if (FromClass(info, MetaClassDescription_Typed<String>::GetMetaClassDescription())) {
        *static_cast<T*>(pObj) = T(*static_cast<const String*>(info->mpFrom));
        return eMetaOp_Succeed;
    }
    return Meta::MetaOperation_ConvertFrom(pObj, pClassDescription, pContextDescription, pUserData);
}

// The hash, then the debug string slot (an empty string as written; absent in files without
// debug strings). The class version goes into the table here: a symbol is never reached through
// the member-wise default, which would add it.
MetaOpResult SymbolSerialize(void* pObj, const MetaClassDescription* pClassDescription, const MetaMemberDescription*,
                             void* pUserData)
{
    MetaStream* stream = static_cast<MetaStream*>(pUserData);
    if (!pObj || !stream)
        return eMetaOp_Fail;
    if (stream->IsWrite())
        stream->AddVersion(SerializedVersionInfo::RetrieveCompiledVersionInfo(pClassDescription));
    // The hash is all the value data that is kept, so Symbol("Name") and Symbol("NAME") write the
    // same 64 bits.
    stream->serialize_uint64(static_cast<Symbol*>(pObj)->mCrc64);
    // A throwaway DebugString goes through DebugString's own serialize. On write this emits the
    // empty slot, and on read it consumes and drops a stored one.
    DebugString debug;
    return PerformMetaOperation(&debug, MetaClassDescription_Typed<DebugString>::GetMetaClassDescription(), nullptr,
                                eMetaOpSerialize, Meta::MetaOperation_Serialize, stream);
}

MetaOpResult DebugStringSerialize(void*, const MetaClassDescription*, const MetaMemberDescription*, void* pUserData)
{
    MetaStream* stream = static_cast<MetaStream*>(pUserData);
    if (!stream)
        return eMetaOp_Fail;
    // A write always emits an empty string. A read consumes a string only when the file reports
    // debug strings, so nothing is read from files without them or when the stream has no file.
    if (stream->IsWrite()) {
        String empty;
        stream->serialize_String(empty);
    } else if (stream->GetFile() && stream->GetFile()->HasDebugStrings()) {
        TlsString discarded;
        stream->serialize_TlsString(discarded);
    }
    return eMetaOp_Succeed;
}

MetaOpResult DebugStringObjectState(void* pObj, const MetaClassDescription*, const MetaMemberDescription*,
                                    void* pUserData)
{
    Meta::ObjectStateInfo* info = static_cast<Meta::ObjectStateInfo*>(pUserData);
    const DebugString* text = static_cast<const DebugString*>(pObj);
    // Empty text adds nothing, so an empty debug string leaves the object state CRC unchanged.
    if (info && text && text->size() > 0)
        info->mState = CRC32(info->mState, text->c_str(), uint32_t(text->size()));
    return eMetaOp_Succeed;
}

MetaOpResult FlagsConvertFrom(void* pObj, const MetaClassDescription*, const MetaMemberDescription*, void* pUserData)
{
    const Meta::ConvertFromInfo* info = static_cast<const Meta::ConvertFromInfo*>(pUserData);
    // Only an int source converts. Any other class, a null source or a null info fails instead of
    // falling back to the default conversion.
    if (!pObj || !FromClass(info, MetaClassDescription_Typed<int>::GetMetaClassDescription()))
        return eMetaOp_Fail;
    static_cast<Flags*>(pObj)->mFlags = *static_cast<const int*>(info->mpFrom);
    return eMetaOp_Succeed;
}

// The engine keeps no names, so a symbol prints as the empty text.
MetaOpResult SymbolToString(void*, const MetaClassDescription*, const MetaMemberDescription*, void* pUserData)
{
    // A null output is tolerated, and the call still reports success.
    if (String* text = static_cast<String*>(pUserData))
        *text = String::EmptyString;
    return eMetaOp_Succeed;
}

MetaOpResult SymbolFromString(void* pObj, const MetaClassDescription*, const MetaMemberDescription*, void* pUserData)
{
    // A null object succeeds with nothing written. A null text gives the empty symbol, whose CRC
    // is 0.
    if (!pObj)
        return eMetaOp_Succeed;
    const String* text = static_cast<const String*>(pUserData);
    *static_cast<Symbol*>(pObj) = text ? Symbol(*text) : Symbol::EmptySymbol;
    return eMetaOp_Succeed;
}

// Reports success without adding anything.
MetaOpResult FlagsAddToPanel(void*, const MetaClassDescription*, const MetaMemberDescription*, void*)
{
    return eMetaOp_Succeed;
}

}  // namespace

// Equivalence, conversion, text output and input, and serialization of symbols all go through the
// functions above, and the one described member is the 64-bit hash.
void MetaClassDescriber<Symbol>::Describe(MetaClassDescription* pDesc)
{
    static MetaMemberDescription sCrc64;
    static MetaOperationDescription sEquivalence, sConvertFrom, sToString, sFromString, sSerialize;
    pDesc->mClassFlags |= kMetaClass_NoBlocking | kMetaClass_SymbolOrToolProps;
    InstallMetaOperation(pDesc, sEquivalence, eMetaOpEquivalence, SymbolEquivalence);
    InstallMetaOperation(pDesc, sConvertFrom, eMetaOpConvertFrom, ConvertFromString<Symbol>);
    InstallMetaOperation(pDesc, sToString, eMetaOpToString, SymbolToString);
    InstallMetaOperation(pDesc, sFromString, eMetaOpFromString, SymbolFromString);
    InstallMetaOperation(pDesc, sSerialize, eMetaOpSerialize, SymbolSerialize);
    ZQ_META_MEMBER(pDesc, sCrc64, Symbol, mCrc64, 0);
}

// No members are described. Only serialize, which writes an empty slot or skips a stored one,
// conversion and object state are installed.
void MetaClassDescriber<DebugString>::Describe(MetaClassDescription* pDesc)
{
    static MetaOperationDescription sSerialize, sConvertFrom, sObjectState;
    InstallMetaOperation(pDesc, sSerialize, eMetaOpSerialize, DebugStringSerialize);
    InstallMetaOperation(pDesc, sConvertFrom, eMetaOpConvertFrom, ConvertFromString<DebugString>);
    InstallMetaOperation(pDesc, sObjectState, eMetaOpObjectState, DebugStringObjectState);
}

// Flags convert only from int, whose value is copied straight into mFlags.
void MetaClassDescriber<Flags>::Describe(MetaClassDescription* pDesc)
{
    static MetaMemberDescription sFlags;
    static MetaOperationDescription sConvertFrom, sAddToPanel;
    pDesc->mClassFlags |= kMetaClass_NoBlocking;
    InstallMetaOperation(pDesc, sConvertFrom, eMetaOpConvertFrom, FlagsConvertFrom);
    InstallMetaOperation(pDesc, sAddToPanel, eMetaOpAddToPanel, FlagsAddToPanel);
    ZQ_META_MEMBER(pDesc, sFlags, Flags, mFlags, 0);
}
