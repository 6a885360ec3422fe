#pragma once
// The project's dialog settings ("dialog_system_settings.dss"): two property-group maps, for user
// and for production properties. Each group names a property set and the objects it applies to
// (every node and child, every node, every child, or one node or child class); the matching groups'
// sets become the parents of an object's set of that type. DlgPrefs keeps the dialog debugging
// mode preference.
//
// A map owns its group definitions: copies get their own.

#include "core/containers/DCArray.h"
#include "core/debug/UID.h"
#include "core/memory/Ptr.h"
#include "dialog/DlgObjectProps.h"
#include "resources/cache/Handle.h"

class DlgChild;
class DlgNode;
class MetaClassDescription;
class PropertySet;

class DlgObjectPropsMap : public UID::Generator {
public:
    class GroupDefinition : public UID::Owner {
    public:
        // mGroupCat
        enum {
            eAllObjects = 1000,
            eAllNodes = 1001,
            eAllChildren = 1002,
        };

        // Category 1000 or 1002, or the child's class id.
        bool Match(Ptr<DlgChild> child) const;

        MetaClassDescription* GetMetaClassDescription() const override;
        void* GetMetaClassObjPointer() const override { return const_cast<GroupDefinition*>(this); }
        static void InternalGetMetaClassDescription(MetaClassDescription* pDesc);

        int mVer = 2;
        int mGroupCat = eAllObjects;
        Handle<PropertySet> mhProps;
    };

    DlgObjectPropsMap() = default;
    DlgObjectPropsMap(const DlgObjectPropsMap& other);
    DlgObjectPropsMap& operator=(const DlgObjectPropsMap& other);
    ~DlgObjectPropsMap() override;

    // A new definition with the next id, appended.
    Ptr<GroupDefinition> AddGroupDef();
    // Deletes every definition and starts the ids again.
    void Clear();
    // Inserts the sets of the matching groups; whether any matched.
    bool GetMatches(Ptr<DlgNode> node, Set<Handle<PropertySet>>& matches) const;
    bool GetMatches(Ptr<DlgChild> child, Set<Handle<PropertySet>>& matches) const;

    MetaClassDescription* GetMetaClassDescription() const override;
    void* GetMetaClassObjPointer() const override { return const_cast<DlgObjectPropsMap*>(this); }
    static void InternalGetMetaClassDescription(MetaClassDescription* pDesc);

    DCArray<Ptr<GroupDefinition>> mGroupDefs;
};

inline void PtrModifyRefCount(DlgObjectPropsMap::GroupDefinition*, int) {}

class DlgSystemSettings {
public:
    static const String msSysFilename;  // "dialog_system_settings.dss"

    // Both maps empty; then, when the project's choice presentation set can be had, one user group
    // of every child with it. Reading a settings file replaces that group.
    DlgSystemSettings();

    static Handle<DlgSystemSettings> GetSettings();
    // The map of the type (user 1, production 2), else null.
    DlgObjectPropsMap* GetPropsMap(DlgObjectProps::PropsTypeT type);

    static void InternalGetMetaClassDescription(MetaClassDescription* pDesc);

    DlgObjectPropsMap mPropsMapUser;
    DlgObjectPropsMap mPropsMapProduction;
};

class DlgPrefs {
public:
    // "Dialog Debugging Mode"; nothing reads it.
    static bool msDebuggingMode;
    static void SetDebuggingMode(bool on) { msDebuggingMode = on; }
};

ZQ_META_CLASS_NAME(DlgObjectPropsMap);
ZQ_META_CLASS_NAME_AS(DlgObjectPropsMap::GroupDefinition, "DlgObjectPropsMap::GroupDefinition");
ZQ_META_CLASS_NAME(DlgSystemSettings);
