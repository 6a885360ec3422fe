#pragma once
// TextAlignmentType: the value of a text's two alignment properties. One int holding a bit value
// the text object stores directly in its flag word (horizontal in bits 0 to 2, vertical in bits
// 3 to 5); property files and scripts give it by name through the from-string operation.
//
// TextTarget: the key names of styled-text attributes. Nothing reads them yet.

#include "core/text/String.h"
#include "meta/description/MetaClassNames.h"
#include "meta/ops/MetaOperation.h"

class MetaClassDescription;
class MetaMemberDescription;

class TextAlignmentType {
public:
    enum {
        eNone = 0,
        eLeftJustified = 1,
        eCentered = 2,
        eRightJustified = 4,
        eTop = 8,
        eMiddle = 16,
        eBottom = 32,
    };

    TextAlignmentType() = default;
    explicit TextAlignmentType(int value) : mAlignmentType(value) {}
    bool operator==(const TextAlignmentType& other) const { return mAlignmentType == other.mAlignmentType; }

    static void InternalGetMetaClassDescription(MetaClassDescription* pDesc);
    // The user data is the text (a String). The first name equal to it, case and all, sets the
    // value; an unknown name leaves it, writes a console line and fails.
    static MetaOpResult MetaOperation_FromString(void* pObj, const MetaClassDescription* pClassDescription,
                                                 const MetaMemberDescription* pContextDescription, void* pUserData);

    int mAlignmentType = 0;
};

// The alignment names, made at start-up in this order.
extern const String kAlignCenter;
extern const String kAlignLeft;
extern const String kAlignRight;
extern const String kAlignTop;
extern const String kAlignMiddle;
extern const String kAlignBottom;
extern const String kAlignNone;

class TextTarget {
public:
    static const String msColorKey;
    static const String msBoldKey;
    static const String msItalicKey;
    static const String msSizeKey;
    static const String msStyleIDKey;
    static const String msStyleOnlyKey;
    static const String msStyleRangeKey;
};

ZQ_META_CLASS_NAME(TextAlignmentType);
