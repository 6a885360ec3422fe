#pragma once
// The two leaf elements of a classic dialog resource that carry words, each a reference to a line
// of the classic game language database: DialogLine, one spoken line of an exchange, and
// DialogText, a named free-standing text of the resource (listed in its mTexts), which text
// objects and scripts show.
//
//   Ptr<DialogText> sign = resource->GetText("sign");
//   String words = sign->GetLangResProxy()->GetText(true);

#include "dlg/DialogBase.h"
#include "language/LanguageResourceProxy.h"

class DialogLine : public DialogBase {
public:
    static const String DefaultPropsName;  // "Default_Dialog_Line.prop"

    DialogLine();
    // A line of the other's resource, copied with CopyOtherLine.
    DialogLine(const DialogLine& other);
    ~DialogLine() override;

    Handle<PropertySet> GetDefaultProperties() override { return GetDefaultProps(); }
    // The language id when the reference resolves; the flags are not consulted.
    void GetLangIDs(DArray<int>& ids, bool linesOnly, bool recurse) override;
    void GetLangIDCounts(DialogLangIDCounts& counts, bool linesOnly, bool recurse) override;
    int ToResourceID() override;
    MetaClassDescription* GetMetaClassDescription() const override;
    void* GetMetaClassObjPointer() const override { return const_cast<DialogLine*>(this); }
    // Says "Swap"; a line referring to `oldID` then refers to `newID`.
    virtual void SwapIDs(int oldID, int newID);

    // CopyOtherElem, then the other's line reference.
    void CopyOtherLine(const DialogLine& other);

    static void CreateDefaultProps();
    static Handle<PropertySet> GetDefaultProps();

    static void InternalGetMetaClassDescription(MetaClassDescription* pDesc);
    static MetaOpResult MetaOperation_Serialize(void*, const MetaClassDescription*, const MetaMemberDescription*,
                                                void*);

    LanguageResourceProxy mLangResProxy;
};

class DialogText : public DialogBase {
public:
    DialogText();
    ~DialogText() override;

    // Texts have no default set: an empty handle.
    Handle<PropertySet> GetDefaultProperties() override { return Handle<PropertySet>(); }
    // The language id when the reference resolves, unless only lines are asked for.
    void GetLangIDs(DArray<int>& ids, bool linesOnly, bool recurse) override;
    void GetLangIDCounts(DialogLangIDCounts& counts, bool linesOnly, bool recurse) override;
    String GetEditorName(bool) override { return mName; }
    int ToResourceID() override;
    MetaClassDescription* GetMetaClassDescription() const override;
    void* GetMetaClassObjPointer() const override { return const_cast<DialogText*>(this); }

    LanguageResourceProxy* GetLangResProxy() { return &mLangResProxy; }

    // Does nothing: texts have no default set.
    static void CreateDefaultProps() {}

    static void InternalGetMetaClassDescription(MetaClassDescription* pDesc);

    String mName;
    LanguageResourceProxy mLangResProxy;
};

inline void PtrModifyRefCount(DialogLine*, int) {}
inline void PtrModifyRefCount(DialogText*, int) {}

ZQ_META_CLASS_NAME(DialogLine);
ZQ_META_CLASS_NAME(DialogText);
