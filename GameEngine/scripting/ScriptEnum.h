#pragma once
// A value of an enumeration that scripts define at run time: the name of the current choice.
// It is compared, converted and (later) animated as that text; it holds no index.
//
// Each script-defined enumeration is a class description of its own, "ScriptEnum:" and the
// enumeration's name, built on ScriptEnum with the member "mCurValue" carrying the value names.
// InitializeSpecilizations (spelled so) installs the operations on ScriptEnum's description and
// on the given one and marks ScriptEnum's with kMetaClass_ScriptEnum, by which scripts receive
// such values as their text.

#include "core/text/String.h"
#include "meta/description/MetaClassNames.h"

class MetaClassDescription;

class ScriptEnum {
public:
    String mCurValue;

    // Equivalence (the same bytes, case counts), to string and from string; the animation
    // mixer and computed value operations join with the animated values.
    static void InitializeSpecilizations(MetaClassDescription* pDesc);

    // The description "ScriptEnum:" + name, made with its operations on first request; the value
    // names go onto its "mCurValue" member (MetaMemberDescription::AddEnumValue).
    static MetaClassDescription* GetEnumDescription(const String& enumName);
    // The description "ScriptEnum:" + name when it exists, else null.
    static MetaClassDescription* FindEnumDescription(const String& enumName);
    // Puts an allowed value (copied into the engine heap) in front of the description's others.
    static bool AddEnumValue(MetaClassDescription* pDesc, const String& value);

    static void InternalGetMetaClassDescription(MetaClassDescription* pDesc);
};

ZQ_META_CLASS_NAME(ScriptEnum);
