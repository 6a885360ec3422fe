#pragma once

// The text operations and description of an enumeration wrapper over a table of its value names:
// conversion from an int, from and to a name (a line for a name or value not in the table), and
// the enumeration's member with each value named.

#include "core/debug/ConsoleBase.h"
#include "core/text/String.h"
#include "meta/ops/ContainerMetaOps.h"
#include "meta/ops/MetaOperationDefaults.h"

struct MetaEnumName {
    const char* mpName;
    int mValue;
};

// E: the wrapper (an int mVal); Names: its Count value names; TypeName: the name lines give it.
template <class E, const MetaEnumName* Names, int Count, const char* TypeName>
struct NamedEnumOps {
    static MetaOpResult ConvertFrom(void* pObj, const MetaClassDescription* pClassDescription,
                                    const MetaMemberDescription* pContextDescription, void* pUserData)
    {
        const Meta::ConvertFromInfo* info = static_cast<const Meta::ConvertFromInfo*>(pUserData);
        if (info && info->mpFrom &&
            info->mpFromObjDescription == MetaClassDescription_Typed<int>::GetMetaClassDescription()) {
            static_cast<E*>(pObj)->mVal = *static_cast<const int*>(info->mpFrom);
            return eMetaOp_Succeed;
        }
        return Meta::MetaOperation_ConvertFrom(pObj, pClassDescription, pContextDescription, pUserData);
    }

    static MetaOpResult FromString(void* pObj, const MetaClassDescription*, const MetaMemberDescription*,
                                   void* pUserData)
    {
        const String& text = *static_cast<const String*>(pUserData);
        for (int i = 0; i < Count; ++i) {
            if (text == Names[i].mpName) {
                static_cast<E*>(pObj)->mVal = Names[i].mValue;
                return eMetaOp_Succeed;
            }
        }
        ConsoleBase::Log(0) << "MetaOperation_FromString: " << TypeName << " - Enum value \"" << text
                            << "\" not found!\n";
        return eMetaOp_Fail;
    }

    static MetaOpResult ToString(void* pObj, const MetaClassDescription*, const MetaMemberDescription*, void* pUserData)
    {
        const int value = static_cast<E*>(pObj)->mVal;
        for (int i = 0; i < Count; ++i) {
            if (value == Names[i].mValue) {
                *static_cast<String*>(pUserData) = String(Names[i].mpName);
                return eMetaOp_Succeed;
            }
        }
        ConsoleBase::Log(0) << "MetaOperation_Totring: " << TypeName << " - Value \"" << value << "\" not found!\n";
        return eMetaOp_Fail;
    }

    static void Describe(MetaClassDescription* pDesc)
    {
        static MetaMemberDescription sValue;
        static MetaMemberDescription sBase;
        static MetaEnumValue sNames[Count];
        static MetaOperationDescription sOps[3];
        pDesc->mClassFlags |= 0x8008u;
        MetaDescribeEnumeration<E>(pDesc, &sValue, &sBase);
        for (int i = 0; i < Count; ++i)
            sValue.AddEnumValue(&sNames[i], Names[i].mpName, Names[i].mValue);
        const MetaOperation fns[] = {&ConvertFrom, &FromString, &ToString};
        const int ids[] = {eMetaOpConvertFrom, eMetaOpFromString, eMetaOpToString};
        for (int i = 0; i < 3; ++i) {
            sOps[i].mId = ids[i];
            sOps[i].mpOpFn = fns[i];
            pDesc->InstallSpecializedMetaOperation(&sOps[i]);
        }
    }
};
