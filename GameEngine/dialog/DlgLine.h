#pragma once
// The numbered lines of an exchange node: each line has an id within its collection and names a
// localized line of the graph's language database. The collection hands out the ids.

#include "core/containers/Map.h"
#include "core/debug/UID.h"
#include "language/LanguageResProxy.h"

class MetaClassDescription;

class DlgLine : public UID::Owner {
public:
    MetaClassDescription* GetMetaClassDescription() const override;
    void* GetMetaClassObjPointer() const override { return const_cast<DlgLine*>(this); }
    static void InternalGetMetaClassDescription(MetaClassDescription* pDesc);

    LanguageResProxy mLangResProxy;
};

class DlgLineCollection : public UID::Generator {
public:
    // The line stored under the id, or null.
    DlgLine* GetLine(int id);
    // Removes every line; ids start again from 1.
    void Clear();

    MetaClassDescription* GetMetaClassDescription() const override;
    void* GetMetaClassObjPointer() const override { return const_cast<DlgLineCollection*>(this); }
    static void InternalGetMetaClassDescription(MetaClassDescription* pDesc);

    Map<int, DlgLine> mLines;
};

ZQ_META_CLASS_NAME(DlgLine);
ZQ_META_CLASS_NAME(DlgLineCollection);
