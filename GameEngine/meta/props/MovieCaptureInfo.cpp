/*
 * Describes the movie capture settings and their compressor enumeration wrapper to the meta
 * system. The wrapper's description registers five named numbers on its mVal member and installs
 * three specialized operations: conversion from int, name to number, and number to name. The two
 * string operations walk the registered name list, found again through the class description on
 * each call, so they see exactly the names added in InternalGetMetaClassDescription. The settings
 * class describes its two members and installs an add-to-panel operation that does nothing.
 */
#include "meta/props/MovieCaptureInfo.h"

#include "core/debug/ConsoleBase.h"
#include "core/text/String.h"
#include "meta/ops/MetaOperationDefaults.h"

namespace {

// Reaches the names through the description's mVal member. A null description, or a class without
// that member, gives an empty walk, and the callers then fail with their console line.
const MetaEnumValue* CompressorNames(const MetaClassDescription* pClassDescription)
{
    if (!pClassDescription)
        return nullptr;
    const MetaMemberDescription* member = pClassDescription->GetMemberDescription("mVal");
    return member ? member->GetEnumValues() : nullptr;
}

// Reports success without touching the panel, so a request to show these settings on a panel adds
// no controls.
MetaOpResult AddToPanelNothing(void*, const MetaClassDescription*, const MetaMemberDescription*, void*)
{
    return eMetaOp_Succeed;
}

}  // namespace

void MovieCaptureInfo::EnumCompressorType::InternalGetMetaClassDescription(MetaClassDescription* pDesc)
{
    // Their addresses are handed to the description and to the value list below, so these records
    // live as statics rather than on the stack.
    static MetaMemberDescription sValue;
    static MetaMemberDescription sBase;
    static MetaEnumValue sNames[5];
    static MetaOperationDescription sOps[3];
    MetaDescribeEnumeration<EnumCompressorType>(pDesc, &sValue, &sBase);
    // Each name is paired with its number, e.g. "MSVC" with 4. ToString maps 4 back to "MSVC" by
    // walking these entries.
    sValue.AddEnumValue(&sNames[0], "Uncompressed", eUncompressed);
    sValue.AddEnumValue(&sNames[1], "CVID", eCVID);
    sValue.AddEnumValue(&sNames[2], "IV32", eIV32);
    sValue.AddEnumValue(&sNames[3], "MSVC", eMSVC);
    sValue.AddEnumValue(&sNames[4], "IV50", eIV50);

    const struct {
        int id;
        MetaOperation fn;
    } ops[] = {
        {eMetaOpConvertFrom, &MetaOperation_ConvertFrom},
        {eMetaOpFromString, &MetaOperation_FromString},
        {eMetaOpToString, &MetaOperation_ToString},
    };
    // Each record gets its id and function before it is installed on this class's description.
    for (int i = 0; i < 3; ++i) {
        sOps[i].mId = ops[i].id;
        sOps[i].mpOpFn = ops[i].fn;
        pDesc->InstallSpecializedMetaOperation(&sOps[i]);
    }
}

MetaOpResult MovieCaptureInfo::EnumCompressorType::MetaOperation_ConvertFrom(
    void* pObj, const MetaClassDescription* pClassDescription, const MetaMemberDescription* pContextDescription,
    void* pUserData)
{
    const Meta::ConvertFromInfo* info = static_cast<const Meta::ConvertFromInfo*>(pUserData);
    // Only an int source is copied straight into mVal, and the number is taken as it is: 7 stays
    // 7, and ToString then finds no name for it. A null source or a source of any other class goes
    // to the generic conversion.
    if (info->mpFrom && info->mpFromObjDescription == MetaClassDescription_Typed<int>::GetMetaClassDescription()) {
        static_cast<EnumCompressorType*>(pObj)->mVal = *static_cast<const int*>(info->mpFrom);
        return eMetaOp_Succeed;
    }
    return Meta::MetaOperation_ConvertFrom(pObj, pClassDescription, pContextDescription, pUserData);
}

MetaOpResult MovieCaptureInfo::EnumCompressorType::MetaOperation_FromString(
    void* pObj, const MetaClassDescription* pClassDescription, const MetaMemberDescription*, void* pUserData)
{
    const String& text = *static_cast<const String*>(pUserData);
    // The first entry whose name equals the whole text wins, e.g. "IV32" sets mVal to 3.
    for (const MetaEnumValue* value = CompressorNames(pClassDescription); value; value = value->mpNext) {
        if (text == value->mpEnumName) {
            static_cast<EnumCompressorType*>(pObj)->mVal = value->mEnumIntValue;
            return eMetaOp_Succeed;
        }
    }
    // No name matched, so mVal keeps its old value and the operation fails.
    ConsoleBase::Log(0) << "MetaOperation_FromString: "
                        << "EnumCompressorType"
                        << " - Enum value \"" << text << "\" not found!\n";
    return eMetaOp_Fail;
}

MetaOpResult MovieCaptureInfo::EnumCompressorType::MetaOperation_ToString(void* pObj,
                                                                          const MetaClassDescription* pClassDescription,
                                                                          const MetaMemberDescription*, void* pUserData)
{
    // A number with no registered name, e.g. 0 or 6, finds no entry, so the String is left
    // unchanged and the operation fails.
    const int number = static_cast<const EnumCompressorType*>(pObj)->mVal;
    for (const MetaEnumValue* value = CompressorNames(pClassDescription); value; value = value->mpNext) {
        if (value->mEnumIntValue == number) {
            *static_cast<String*>(pUserData) = value->mpEnumName;
            return eMetaOp_Succeed;
        }
    }
    ConsoleBase::Log(0) << "MetaOperation_Totring: "
                        << "EnumCompressorType"
                        << " - Value \"" << number << "\" not found!\n";
    return eMetaOp_Fail;
}

void MovieCaptureInfo::InternalGetMetaClassDescription(MetaClassDescription* pDesc)
{
    // Both members are described with member flags 0. mFPS starts at 30 and mCType at
    // eUncompressed (1), as set by the constructor.
    static MetaMemberDescription sMembers[2];
    static MetaOperationDescription sAddToPanel;
    ZQ_META_MEMBER(pDesc, sMembers[0], MovieCaptureInfo, mFPS, 0);
    ZQ_META_MEMBER(pDesc, sMembers[1], MovieCaptureInfo, mCType, 0);
    // The set's description asks this class to add itself to a panel, and this op answers with
    // success and nothing shown.
    sAddToPanel.mId = eMetaOpAddToPanel;
    sAddToPanel.mpOpFn = &AddToPanelNothing;
    pDesc->InstallSpecializedMetaOperation(&sAddToPanel);
}
