// Alignment names and their conversion, and the styled-text key names.

#include "text/TextAlignmentType.h"

#include "core/debug/ConsoleBase.h"
#include "meta/description/MetaClassDescription_Typed.h"

// Each name is matched exactly, case included, by the from-string operation below. Its table holds
// references to these objects, so they must be constructed before the first lookup.
const String kAlignCenter("Centered");
const String kAlignLeft("Left Justified");
const String kAlignRight("Right Justified");
const String kAlignTop("Top");
const String kAlignMiddle("Middle");
const String kAlignBottom("Bottom");
const String kAlignNone("None");

// Key names for styled-text attributes, stored as static members of TextTarget.
const String TextTarget::msColorKey("color");
const String TextTarget::msBoldKey("bold");
const String TextTarget::msItalicKey("italic");
const String TextTarget::msSizeKey("size");
const String TextTarget::msStyleIDKey("style id");
const String TextTarget::msStyleOnlyKey("style only");
const String TextTarget::msStyleRangeKey("style range");

namespace {

// A do-nothing operation that reports success. It is installed for the panel and property-browser
// operations, so for this type those requests succeed without doing anything.
MetaOpResult Done(void*, const MetaClassDescription*, const MetaMemberDescription*, void*) { return eMetaOp_Succeed; }

}  // namespace

// The member and operation descriptions are function statics, so every address handed to pDesc
// stays valid for the life of the program.
void TextAlignmentType::InternalGetMetaClassDescription(MetaClassDescription* pDesc)
{
    static MetaMemberDescription sValue;
    static MetaOperationDescription sPanel, sBrowser, sFromString;
    // Describes mAlignmentType, the type's one int member.
    ZQ_META_MEMBER(pDesc, sValue, TextAlignmentType, mAlignmentType, 0);
    sPanel.mId = eMetaOpAddToPanel;
    sPanel.mpOpFn = &Done;
    sBrowser.mId = eMetaOpAddToPropertyBrowser;
    sBrowser.mpOpFn = &Done;
    sFromString.mId = eMetaOpFromString;
    sFromString.mpOpFn = &MetaOperation_FromString;
    pDesc->InstallSpecializedMetaOperation(&sPanel);
    pDesc->InstallSpecializedMetaOperation(&sBrowser);
    pDesc->InstallSpecializedMetaOperation(&sFromString);
}

// Null object or null text fails at once, with no console line. For "Right Justified" the loop
// stops on the third entry and stores eRightJustified (4). "right justified" matches nothing, so
// it is logged and fails.
MetaOpResult TextAlignmentType::MetaOperation_FromString(void* pObj, const MetaClassDescription*,
                                                         const MetaMemberDescription*, void* pUserData)
{
    TextAlignmentType* value = static_cast<TextAlignmentType*>(pObj);
    const String* text = static_cast<const String*>(pUserData);
    if (!value || !text)
        return eMetaOp_Fail;
    // References to the global names, so no strings are copied on each call.
    const struct {
        const String& name;
        int value;
    } kNames[] = {{kAlignCenter, eCentered}, {kAlignLeft, eLeftJustified}, {kAlignRight, eRightJustified},
                  {kAlignTop, eTop},         {kAlignMiddle, eMiddle},      {kAlignBottom, eBottom},
                  {kAlignNone, eNone}};
    for (const auto& entry : kNames) {
        if (*text == entry.name) {
            value->mAlignmentType = entry.value;
            return eMetaOp_Succeed;
        }
    }
    ConsoleBase::Log(0) << "Attempt to set unknown text alignment type \"" << *text << "\"\n";
    return eMetaOp_Fail;
}
