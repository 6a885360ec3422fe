// Descriptions and meta operations of Symbol, DebugString and Flags.

#include "core/CoreValueTypesMeta.h"

#include "core/String.h"

namespace {

// Each caller passes a function-static record, since the class description is given the record's
// address.
void InstallOp(MetaClassDescription* pDesc, MetaOperationDescription& record, int id, MetaOperation fn)
{
    record.mId = id;
    record.mpOpFn = fn;
    pDesc->InstallSpecializedMetaOperation(&record);
}

// The engine keeps no names, so a symbol prints as the empty text.
MetaOpResult SymbolToString(void*, const MetaClassDescription*, const MetaMemberDescription*, void* pUserData)
{
    if (String* text = static_cast<String*>(pUserData))
        *text = String::EmptyString;
    return eMetaOp_Succeed;
}

// A null object is left alone, a null text makes the symbol the empty one, and otherwise the
// text's case-insensitive hash becomes the symbol.
MetaOpResult SymbolFromString(void* pObj, const MetaClassDescription*, const MetaMemberDescription*, void* pUserData)
{
    if (!pObj)
        return eMetaOp_Succeed;
    const String* text = static_cast<const String*>(pUserData);
    *static_cast<Symbol*>(pObj) = text ? Symbol(*text) : Symbol::EmptySymbol;
    return eMetaOp_Succeed;
}

// Succeeds without adding anything to the panel.
MetaOpResult FlagsAddToPanel(void*, const MetaClassDescription*, const MetaMemberDescription*, void*)
{
    return eMetaOp_Succeed;
}

}  // namespace

// Symbols get the no-blocking and symbol-or-tool-props flags, conversion to and from text, and
// their CRC as the one described member.
void MetaClassDescriber<Symbol>::Describe(MetaClassDescription* pDesc)
{
    static MetaMemberDescription sCrc64;
    static MetaOperationDescription sToString, sFromString;
    pDesc->mClassFlags |= kMetaClass_NoBlocking | kMetaClass_SymbolOrToolProps;
    InstallOp(pDesc, sToString, eMetaOpToString, SymbolToString);
    InstallOp(pDesc, sFromString, eMetaOpFromString, SymbolFromString);
    ZQ_META_MEMBER(pDesc, sCrc64, Symbol, mCrc64, 0);
}

// DebugString gets no flags, operations or members.
void MetaClassDescriber<DebugString>::Describe(MetaClassDescription*)
{
}

// Flags get the no-blocking flag, a panel operation and mFlags as their one member.
void MetaClassDescriber<Flags>::Describe(MetaClassDescription* pDesc)
{
    static MetaMemberDescription sFlags;
    static MetaOperationDescription sAddToPanel;
    pDesc->mClassFlags |= kMetaClass_NoBlocking;
    InstallOp(pDesc, sAddToPanel, eMetaOpAddToPanel, FlagsAddToPanel);
    ZQ_META_MEMBER(pDesc, sFlags, Flags, mFlags, 0);
}
