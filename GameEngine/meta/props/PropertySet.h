#pragma once
// Keyed property container: values of any described class under Symbol keys, inheriting every
// key it lacks from an ordered list of parent sets, and knowing its children (the loaded sets
// that list it as a parent) so that a change can be announced down the chain.
//
// Lookups with parents take the own keys first, then each parent in list order, depth first (a
// parent's own parents before the next parent); the first hit wins. Parents whose resource is
// missing are skipped. Walks over parents and children never enter a set twice on one path, so a
// cycle read from files is cut rather than followed.
//
// Changing a key marks its callbacks pending, here and in every child that sees the change, and
// queues the set on the global list of modified sets; UpdatePropertyChanges (once a frame)
// delivers the pending callbacks with the values the sets then yield (PropertySetNotify.cpp).
// Streaming, loading and the post-load queue are in PropertySetFile.cpp. Main thread only.

#include "core/Flags.h"
#include "core/containers/IntrusiveSet.h"
#include "core/containers/LinkedListBase.h"
#include "core/containers/List.h"
#include "core/containers/Set.h"
#include "core/memory/GPool.h"
#include "core/memory/Ptr.h"
#include "core/text/Symbol.h"
#include "meta/props/FunctionBase.h"
#include "meta/props/PropertyValue.h"
#include "resources/cache/Handle.h"

#include <bits/stl_function.h>  // std::less alone
#include <cstdint>

class PropertySet;
class PropertyKeyFunction;
struct TagPropertyKeyInfoSet {};

// Sets are not reference counted: children and queues hold plain pointers.
inline void PtrModifyRefCount(PropertySet*, int) {}

class PropertySet : public ListNode<PropertySet, 0> {
public:
    ZQ_DECLARE_CLASS_GPOOL(PropertySet)

    class KeyInfo : public IntrusiveSetHook<TagPropertyKeyInfoSet> {
    public:
        ZQ_DECLARE_CLASS_GPOOL(KeyInfo)

        enum : uint32_t {
            eRemoved = 0x1,  // deleted by the next modification pass unless un-removed
            eKept = 0x2,     // RemoveRedundantKeys leaves it alone
        };

        KeyInfo() : mFlags(0) {}
        KeyInfo(const KeyInfo&) = delete;
        KeyInfo& operator=(const KeyInfo&) = delete;

        // Holds a copy of *value with class c (a default value when value is null), pins the
        // owner's cached record, and announces the key. Always true.
        bool SetValue(PropertySet* owner, void* value, const MetaClassDescription* c);

        static void InternalGetMetaClassDescription(MetaClassDescription* pDesc);

        uint32_t mFlags;
        Symbol mKeyName;
        PropertyValue mValue;
    };

    // The callbacks of one key.
    class KeyCallbacks : public ListNode<KeyCallbacks, 0> {
    public:
        ZQ_DECLARE_CLASS_GPOOL(KeyCallbacks)

        enum : uint32_t { ePending = 0x1 };

        KeyCallbacks() : mFlags(0) {}
        KeyCallbacks(const KeyCallbacks&) = delete;
        KeyCallbacks& operator=(const KeyCallbacks&) = delete;

        Symbol mKey;
        uint32_t mFlags;
        LinkedListBase<FunctionBase, 0> mCallbacks;
    };

    typedef IntrusiveSet<Symbol, KeyInfo, TagPropertyKeyInfoSet, std::less<Symbol>> KeyMap;

    enum PropertyLocalKeyOptions {
        eKeepLocalKeys = 0,
        eRemoveLocalKeys = 1,
        eRemoveLocalKeysAlso = 2,
    };

    // mPropertyFlags
    enum : int {
        eRuntimeSet = 0x10,
        eScriptChanged = 0x100,
        eDontSaveInSaveGames = 0x200,
        eEmbeddedSetFollows = 0x400,
        eCannotSerialize = 0x800,
        ePostLoadQueued = 0x1000,
        ePostLoadLocked = 0x2000,
    };

    // Modification state
    enum : uint32_t {
        eOnModifiedList = 0x1,
        eKeyChanged = 0x10,
        eKeysOrParentsAdded = 0x20,
        eKeysRemoved = 0x40,
        eParentRemoved = 0x200,
    };

    PropertySet();
    // An empty set: nothing of the source is copied (the description's CopyConstruct copies).
    PropertySet(const PropertySet&);
    PropertySet& operator=(const PropertySet&) = delete;
    ~PropertySet();

    // --- lookup ---
    KeyInfo* GetKeyInfo(const Symbol& key, bool create, bool searchParents);
    bool ExistKey(const Symbol& key, bool searchParents) const;
    bool ExistParentKey(const Symbol& key) const;
    void* GetBlindKeyValue(const Symbol& key, bool searchParents);
    const MetaClassDescription* GetKeyMetaClassDescription(const Symbol& key);
    void GetKeys(Set<Symbol>& keys, bool withParents) const;
    Handle<PropertySet> GetPropertySetKeyIsRetrievedFrom(const Symbol& key) const;
    Handle<PropertySet> GetPropertySetKeyIsIntroducedFrom(const Symbol& key) const;
    Handle<PropertySet> GetHandle() const;

    // Typed access: the value when the key's value has class T, else null.
    template <class T>
    T* GetKeyValue(const Symbol& key, bool searchParents)
    {
        KeyInfo* info = GetKeyInfo(key, false, searchParents);
        return info ? info->mValue.Get<T>() : nullptr;
    }
    template <class T>
    void SetKeyValue(const Symbol& key, const T& value)
    {
        SetKeyValue(key, const_cast<T*>(&value), MetaClassDescription_Typed<T>::GetMetaClassDescription());
    }

    // --- changing keys ---
    // A value of a class that cannot be made by default (CreateKey) or copied (SetKeyValue,
    // PromoteKeyToLocal) is refused with a console line, the key left as it was.
    void SetKeyValue(const Symbol& key, void* value, const MetaClassDescription* c);
    void CreateKey(const Symbol& key, const MetaClassDescription* c);
    void PromoteKeyToLocal(const Symbol& key);
    bool RemoveKey(const Symbol& key);
    bool UnRemoveKey(const Symbol& key);
    void RemoveRedundantKeys();
    void ClearKeys(bool alsoCallbacks);
    void ImportKeysValuesAndParents(const PropertySet& source, bool withParentKeys, bool importParents,
                                    Handle<PropertySet> reference);

    // --- parents and children ---
    bool AddParent(Handle<PropertySet>& parent, bool announce);
    void RemoveParent(Handle<PropertySet>& parent, PropertyLocalKeyOptions options);
    void ClearParents();
    void ClearChildren();
    void Clear();
    void GetParents(Set<Handle<PropertySet>>& parents, bool recursive);
    bool IsMyParent(Handle<PropertySet>& candidate, bool recursive);
    void AddChild(Ptr<PropertySet> child, Handle<PropertySet>& self);
    void RemoveChild(Ptr<PropertySet> child);
    void ParentsAddChild();
    void SetHandleToSelf(Ptr<HandleObjectInfo> record);
    void SetHandleToSelf(const Handle<PropertySet>& self);

    // --- change callbacks (PropertySetNotify.cpp) ---
    bool AddCallback(const Symbol& key, FunctionBase* callback);
    bool HasCallback(const Symbol& key, FunctionBase* callback);
    bool RemoveCallback(const Symbol& key, FunctionBase* callback);
    void RemoveAllCallbacks(void* object);
    void MarkKeyModified(const PropertySet* origin, const Symbol& key);
    void SetModified(int bits);
    void ProcessModifications(bool recursive);
    static void UpdatePropertyChanges();
    void CallAllCallbacks(void* object);
    void CallAllCallbacks();
    PropertyKeyFunction* AllocateKeyFunction(const Symbol& key);

    // --- streaming and loading (PropertySetFile.cpp) ---
    static MetaOpResult MetaOperation_Serialize(void*, const MetaClassDescription*, const MetaMemberDescription*,
                                                void*);
    static MetaOpResult MetaOperation_Load(void*, const MetaClassDescription*, const MetaMemberDescription*, void*);
    static MetaOpResult MetaOperation_AddToCache(void*, const MetaClassDescription*, const MetaMemberDescription*,
                                                 void*);
    static MetaOpResult MetaOperation_SetObjectName(void*, const MetaClassDescription*, const MetaMemberDescription*,
                                                    void*);
    static void DelayPostLoadOperations();
    static void CompletePostLoadOperations();

    static void InternalGetMetaClassDescription(MetaClassDescription* pDesc);

    int32_t mPropVersion;
    Flags mPropertyFlags;
    uint32_t mModifiedState;
    LinkedListBase<KeyCallbacks, 0> mKeyCallbacks;
    List<Handle<PropertySet>> mParentList;
    List<Ptr<PropertySet>> mChildList;
    KeyMap mKeyMap;
    Ptr<HandleObjectInfo> mhSelf;

    static LinkedListBase<PropertySet, 0> smModifiedPropertySetList;

private:
    friend class PropertySetWalk;
    friend class PropertySetChildren;

    // The parent's set when its resource exists (loading it), else null.
    static PropertySet* ParentSet(const Handle<PropertySet>& parent);
    // The one walk over the parents, guarded against loops of parents (PropertySetWalk): visit
    // is called with each parent handle in order and returns true to stop. True when every
    // parent was visited; false when visit stopped the walk or this set is already being walked
    // (a loop: nothing is visited).
    template <class Visit>
    bool WalkParents(Visit&& visit) const;
    // The same over the parents whose set exists, each fetched through ParentSet.
    template <class Visit>
    bool WalkParentSets(Visit&& visit) const;
    // The set whose own key a lookup with parents returns, or null.
    const PropertySet* FindRetrievingSet(const Symbol& key) const;
    const PropertySet* FindIntroducingSet(const Symbol& key) const;
    bool IsAncestorOrSelf(const PropertySet* candidate) const;
    // Whether `set` is reached from this one through linked children (set itself excluded).
    bool HasDescendant(const PropertySet* set) const;
    // The line of a parent link refused because it would close a loop.
    void ReportLoop(const String& parentName) const;
    void DestroyKey(KeyInfo* info);
    // Out of this thread's post-load queue, releasing the queue's lock (PropertySetFile.cpp).
    void LeavePostLoadQueue();

    // Callback delivery (PropertySetNotify.cpp).
    KeyCallbacks* FindCallbacks(const Symbol& key) const;
    bool DeliveryPasses(void* object, bool everyRecordFirst);
    bool Retired(const FunctionBase* callable) const;
    void DropCallable(KeyCallbacks* record, FunctionBase* callable);
    void PurgeRetiredCallables();
    void DeleteAllCallbacks();

    // A parent that could not be loaded when this set was linked (out of memory), to be linked
    // when a lookup loads it.
    void LinkLateParent(PropertySet* parent, const Handle<PropertySet>& handle);
    static bool ParentStillToLoad(const Handle<PropertySet>& parent);

    bool mbHoldsChildLock;       // one lock on mhSelf while there are children
    bool mbParentsToLink;        // a parent is still to be linked (LinkLateParent)
    mutable uint8_t mWalkMarks;  // walks in progress through this set (PropertySetWalk)
    mutable bool mbReportedCycle;
    uint16_t mDeliveryDepth;      // callback deliveries in progress on this set
    uint16_t mUpdateProcessings;  // times processed in UpdatePropertyChanges call mLastUpdate
    uint32_t mLastUpdate;
};

inline const Symbol& IntrusiveSetKey(const PropertySet::KeyInfo& info, TagPropertyKeyInfoSet*) { return info.mKeyName; }

// A callable that writes its argument into one key of one set (animation drives keys with it).
class PropertyKeyFunction : public FunctionBase {
public:
    PropertyKeyFunction(PropertySet* set, const Symbol& key);
    ~PropertyKeyFunction() override;

    static void* operator new(size_t bytes);
    static void operator delete(void* block);

    bool Equals(const FunctionBase& other) const override;
    MetaClassDescription* GetArg1MetaClassDescription() const override { return nullptr; }
    void Call(void* value, const MetaClassDescription* c) const override;
    using FunctionBase::Call;

    PropertySet* mpPropertySet;
    Symbol mKey;
};

ZQ_META_CLASS_NAME(PropertySet);
ZQ_META_CLASS_NAME_AS(PropertySet::KeyInfo, "PropertySet::KeyInfo");
// The own keys' set: never streamed (the set writes its keys itself); digested key by key.
ZQ_META_CLASS_NAME_AS(PropertySet::KeyMap,
                      "IntrusiveSet<Symbol, PropertySet::KeyInfo, TagPropertyKeyInfoSet, std::less<Symbol> >");
template <>
struct MetaClassDescriber<PropertySet::KeyMap> {
    static void Describe(MetaClassDescription* pDesc);
};
