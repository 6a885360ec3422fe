#pragma once
// Handle members whose resource class lives in a folder above this one (or beside it): the lip-sync
// animation and the voice of a line, a lookup-map entry's dialog graph. The member is a plain
// HandleBase; its description is the typed handle's ("Handle<Animation>"...), found by name once
// the folder that owns the class has described it. In a program without that folder a stand-in of
// the same name and members takes its place, which keeps the stored name: reading looks the name up
// with the class of that name (else of its extension) and, when neither exists, holds it in a record
// outside the cache that counts as failed, so writing gives the same name back.

#include "meta/description/MetaClassDescription_Typed.h"

class HandleBase;

enum ForeignHandleKind {
    eForeignHandle_Animation,
    eForeignHandle_SoundData,
    eForeignHandle_Dlg,
    eForeignHandle_Count,
};

// The description of the typed handle of that kind: the owner's, else the stand-in.
MetaClassDescription* ForeignHandleClass(ForeignHandleKind kind);
// The resource class itself ("Animation", "SoundData", "Dlg"), or null when nothing describes it.
MetaClassDescription* ForeignResourceClass(ForeignHandleKind kind);
// Points the handle at `name` with the kind's resource class (else the class of its extension).
void ForeignHandleSet(HandleBase& handle, ForeignHandleKind kind, const String& name);

template <ForeignHandleKind K>
MetaClassDescription* ForeignHandleClassOf()
{
    return ForeignHandleClass(K);
}

// Adds a HandleBase member described as the kind's typed handle.
#define ZQ_META_FOREIGN_HANDLE_MEMBER(pHost, record, Type, member, kind)                                               \
    do {                                                                                                               \
        (record).mMemberName = #member;                                                                                \
        (record).mOffset = ZQ_META_OFFSET(Type, member);                                                               \
        (record).mMemberFlags = 0;                                                                                     \
        (record).mpEnumValues = nullptr;                                                                               \
        (record).SetMemberClassGetter(&ForeignHandleClassOf<kind>);                                                    \
        (pHost)->AddMember(&(record));                                                                                 \
    } while (0)
