/*
 * Defines the two word-carrying leaf elements: construction with their element type code, copying
 * a line, language id reporting, resource id lookup and meta registration. A line reports its
 * language id whatever the flags say. A text reports nothing when only lines are asked for. Only
 * the line installs its own serialize operation. The text installs an add-to-panel operation and
 * also registers its name.
 */
#include "dlg/DialogLine.h"

#include "core/debug/ConsoleBase.h"
#include "dlg/DialogResource.h"
#include "meta/ops/MetaOperationDefaults.h"
#include "meta/props/PropertySet.h"

const String DialogLine::DefaultPropsName("Default_Dialog_Line.prop");

namespace {

// Element type codes stored in mDialogElemType by the constructors below: lines get 0, texts get
// 5.
constexpr int kLineElemType = 0;
constexpr int kTextElemType = 5;

}  // namespace

// --- lines ---------------------------------------------------------------------------------------

DialogLine::DialogLine() : DialogBase(Ptr<DialogResource>()) { mDialogElemType = kLineElemType; }

// The copy joins the other line's resource rather than none, then takes its element data and
// language reference.
DialogLine::DialogLine(const DialogLine& other) : DialogBase(other.mpResource)
{
    mDialogElemType = kLineElemType;
    CopyOtherLine(other);
}

DialogLine::~DialogLine() = default;

void DialogLine::CopyOtherLine(const DialogLine& other)
{
    CopyOtherElem(other);
    mLangResProxy = other.mLangResProxy;
}

// The log line is written on every call, even when the reference does not match `oldID` and
// nothing changes.
void DialogLine::SwapIDs(int oldID, int newID)
{
    ConsoleBase::Log(0) << "Swap\n";
    if (mLangResProxy.GetID() == oldID)
        mLangResProxy.SetID(newID);
}

// At most one id is appended, and nothing is deduplicated here, so two lines sharing an id push it
// twice.
void DialogLine::GetLangIDs(DArray<int>& ids, bool, bool)
{
    if (mLangResProxy.HasValidLangRes())
        ids.Push_Back(mLangResProxy.GetID());
}

// Lines sharing a language id all add to the same count, so a count of 2 means two references.
void DialogLine::GetLangIDCounts(DialogLangIDCounts& counts, bool, bool)
{
    if (mLangResProxy.HasValidLangRes())
        ++counts[mLangResProxy.GetID()];
}

// Without a resource the id is 0; otherwise the resource maps this pointer to its id.
int DialogLine::ToResourceID() { return mpResource ? mpResource->ToID<DialogLine>(this) : 0; }

MetaClassDescription* DialogLine::GetMetaClassDescription() const
{
    return MetaClassDescription_Typed<DialogLine>::GetMetaClassDescription();
}

void DialogLine::CreateDefaultProps() { CacheDefaultProps(DefaultPropsName, new PropertySet()); }

Handle<PropertySet> DialogLine::GetDefaultProps() { return FindDefaultProps(DefaultPropsName); }

// Any outcome of the generic member walk other than failure is reported as success.
MetaOpResult DialogLine::MetaOperation_Serialize(void* pObj, const MetaClassDescription* pClassDescription,
                                                 const MetaMemberDescription* pContextDescription, void* pUserData)
{
    // The members alone; unlike the older form, a failed walk fails the element.
    return Meta::MetaOperation_Serialize(pObj, pClassDescription, pContextDescription, pUserData) == eMetaOp_Fail
               ? eMetaOp_Fail
               : eMetaOp_Succeed;
}

void DialogLine::InternalGetMetaClassDescription(MetaClassDescription* pDesc)
{
    // The descriptors are static because their addresses are handed to the class description: slot
    // 0 is the base class and slot 1 is the language reference.
    static MetaMemberDescription m[2];
    static MetaOperationDescription sSerialize = {eMetaOpSerialize, &MetaOperation_Serialize, nullptr};
    MetaAddBaseClass<DialogLine, DialogBase>(pDesc, &m[0], "Baseclass_DialogBase");
    ZQ_META_MEMBER(pDesc, m[1], DialogLine, mLangResProxy, 0);
    pDesc->InstallSpecializedMetaOperation(&sSerialize);
}

// --- texts ---------------------------------------------------------------------------------------

DialogText::DialogText() : DialogBase(Ptr<DialogResource>()) { mDialogElemType = kTextElemType; }

DialogText::~DialogText() = default;

// The recurse flag is ignored; a text has nothing below it.
void DialogText::GetLangIDs(DArray<int>& ids, bool linesOnly, bool)
{
    if (!linesOnly && mLangResProxy.HasValidLangRes())
        ids.Push_Back(mLangResProxy.GetID());
}

void DialogText::GetLangIDCounts(DialogLangIDCounts& counts, bool linesOnly, bool)
{
    if (!linesOnly && mLangResProxy.HasValidLangRes())
        ++counts[mLangResProxy.GetID()];
}

int DialogText::ToResourceID() { return mpResource ? mpResource->ToID<DialogText>(this) : 0; }

MetaClassDescription* DialogText::GetMetaClassDescription() const
{
    return MetaClassDescription_Typed<DialogText>::GetMetaClassDescription();
}

void DialogText::InternalGetMetaClassDescription(MetaClassDescription* pDesc)
{
    // Three slots cover the base class, the name and the language reference, which is one more
    // than a line registers.
    static MetaMemberDescription m[3];
    static MetaOperationDescription sPanel = {eMetaOpAddToPanel, &MetaOperation_AddToPanel, nullptr};
    MetaAddBaseClass<DialogText, DialogBase>(pDesc, &m[0], "Baseclass_DialogBase");
    ZQ_META_MEMBER(pDesc, m[1], DialogText, mName, 0);
    ZQ_META_MEMBER(pDesc, m[2], DialogText, mLangResProxy, 0);
    pDesc->InstallSpecializedMetaOperation(&sPanel);
}
