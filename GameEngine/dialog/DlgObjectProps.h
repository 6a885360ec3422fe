#pragma once
// The property sets a dialog-graph node or child carries: user properties (1, what scripts read and
// choices present), production properties (2) and extra properties (4). A set is made when first
// asked for; a set without keys of its own is never written. The project's settings
// (DlgSystemSettings) give each object's sets of types 1 and 2 their parents, the group sets that
// match it, whenever the object is read or initialised.
//
// Copies get sets of their own with the same keys and parents. DlgStatePropKeyOwner names the keys
// under which a node or child keeps runtime state: its id continued over a short text.

#include "core/Flags.h"
#include "core/containers/ContainersFwd.h"
#include "core/containers/Map.h"
#include "core/memory/Ptr.h"
#include "core/text/Symbol.h"
#include "meta/description/MetaClassNames.h"

class DlgObjID;
class MetaClassDescription;
class MetaStream;
class PropertySet;
class String;
template <class T>
class Handle;
namespace Meta {
struct ObjectStateInfo;
}

class DlgObjectProps {
public:
    enum PropsTypeT {
        eUserProps = 1,
        eProductionProps = 2,
        eExtraProps = 4,
    };

    DlgObjectProps() = default;
    DlgObjectProps(const DlgObjectProps& other);
    DlgObjectProps& operator=(const DlgObjectProps& other);
    ~DlgObjectProps();

    bool HasProps(PropsTypeT type) const;
    // The type's set, made empty when missing (null for a type other than 1, 2 or 4).
    Ptr<PropertySet> GetProps(PropsTypeT type);
    // The type's pointer field (null for another type).
    Ptr<PropertySet>* PropsByType(PropsTypeT type);
    void ClearProps(PropsTypeT type);
    void Clear();
    // A set without keys of its own is dropped.
    void TestAndClear(PropsTypeT type);
    // The type's set by its own operations; nothing when the type has no set.
    bool Serialize(PropsTypeT type, MetaStream& stream);
    bool ObjectState(PropsTypeT type, Meta::ObjectStateInfo& state);

    static void InternalGetMetaClassDescription(MetaClassDescription* pDesc);

    Ptr<PropertySet> mpUserProps;
    Ptr<PropertySet> mpProductionProps;
    Ptr<PropertySet> mpExtraProps;
    Flags mFlags;
};

class DlgObjectPropsOwner {
public:
    virtual ~DlgObjectPropsOwner() = default;
    // The group sets of the project's settings that match this object, for sets of `type`.
    virtual void GetSystemParentMatches(DlgObjectProps::PropsTypeT type, Set<Handle<PropertySet>>& matches) = 0;

    // The parents of the sets of types 1 and 2 made again from the project's settings: an existing
    // set loses its other parents, a set is made only when a group matches.
    void UpdateSystemParents();

    static void InternalGetMetaClassDescription(MetaClassDescription* pDesc);

    DlgObjectProps mDlgObjectProps;
};

class DlgStatePropKeyOwner {
public:
    // Key numbers in use.
    enum {
        eKeyCompleteCycles = 1,
        eKeyCurElemIndex = 2,
        eKeyFinished = 4,
        eKeyFinalShuffle = 5,
        eKeyElemData = 6,
        eKeyElemUsesInCycle = 7,
        eKeyVisDiedOff = 256,
    };

    virtual ~DlgStatePropKeyOwner() = default;

    // The key of that number becomes the id's symbol continued over `text`, unless it has one.
    void AddPropKey(const DlgObjID& id, int number, const String& text);
    // The key of that number; the empty symbol when there is none.
    const Symbol& GetPropKey(int number) const;

    Map<int, Symbol> mPropKeys;
};

ZQ_META_CLASS_NAME(DlgObjectProps);
ZQ_META_CLASS_NAME(DlgObjectPropsOwner);
