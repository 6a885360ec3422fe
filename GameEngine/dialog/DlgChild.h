#pragma once
// Links, chain heads, children, child sets and folders of a dialog graph.
//
// A chain is a list of nodes linked by id (DlgNodeLink); a chain head (DlgChainHead) names the
// chain's first node. Every child (DlgChild) heads a chain: folder children, choices, cases and
// the elements of sequences and parallels. Child sets are ordered lists of children, owned by the
// set; a folder is a named child set of folder children, each heading a top-level chain.
//
// Copies of child sets and folders copy their children (each copy owns its own).
//
// Each child class registers a record (DlgChildClassInfo) in DlgChild::msChildClasses when the
// dialog-graph manager starts; ZQ_DLG_CHILD_CLASS declares a class's statics.

#include "core/containers/DCArray.h"
#include "core/memory/Ptr.h"
#include "core/memory/WeakPtr.h"
#include "dialog/DlgConstants.h"
#include "dialog/DlgObjID.h"
#include "dialog/DlgObjectProps.h"
#include "dialog/DlgVisibilityConditions.h"
#include "meta/description/MetaClassDescription_Typed.h"

class Dlg;
class DlgChild;
class DlgChildInstance;
class DlgContext;
class DlgNode;
class MetaStream;
template <class T>
class Handle;

// A reference to a node: the id is the target's, the null id no link.
class DlgNodeLink : public DlgObjIDOwner {
public:
    DlgNodeLink() = default;
    DlgNodeLink(const DlgObjID& target, DlgConstants::ChainContextTypeID requiredType)
        : DlgObjIDOwner(target), mRequiredCCType(requiredType)
    {
    }

    MetaClassDescription* GetMetaClassDescription() const override;
    void* GetMetaClassObjPointer() const override { return const_cast<DlgNodeLink*>(this); }
    static void InternalGetMetaClassDescription(MetaClassDescription* pDesc);

    int mRequiredCCType = DlgConstants::eCCUnspecified;
};

// The start of a chain: its own id, and the chain's first node.
class DlgChainHead : public DlgObjIDOwner {
public:
    DlgChainHead() = default;
    // With true, the head gets a new id.
    explicit DlgChainHead(bool generate);

    MetaClassDescription* GetMetaClassDescription() const override;
    void* GetMetaClassObjPointer() const override { return const_cast<DlgChainHead*>(this); }
    static void InternalGetMetaClassDescription(MetaClassDescription* pDesc);

    DlgNodeLink mLink;
};

// The registration record of a child class.
class DlgChildClassInfo {
public:
    DlgChild* mpExampleChild = nullptr;
    Symbol mName;
    int mClassID = 0;
    int mParentClassID = 0;
};

inline void PtrModifyRefCount(DlgChildClassInfo*, int) {}

class DlgChild : public DlgChainHead,
                 public DlgObjectPropsOwner,
                 public DlgVisibilityConditionsOwner,
                 public DlgStatePropKeyOwner {
public:
    // The registered child classes, in registration order; the records are the classes' statics.
    static DCArray<Ptr<DlgChildClassInfo>> msChildClasses;
    // Empties the registry (the records keep their contents).
    static void Shutdown();

    DlgChild() = default;
    DlgChild(const DlgChild& other) = default;

    // With true, a new id; then the property sets' parents from the project's settings.
    virtual void Initialize(bool generate);
    virtual int GetClassID() const = 0;
    virtual Ptr<DlgChildClassInfo> GetClassInfo() = 0;
    void GetSystemParentMatches(DlgObjectProps::PropsTypeT type, Set<Handle<PropertySet>>& matches) override;
    virtual const String& GetTypeKeyword() = 0;
    // A new, initialised runtime of the child of `parent`, copying `context` and resolving ids in
    // `dlg` (unless empty); empty for a child class without a runtime (folder children).
    virtual Ptr<DlgChildInstance> CreateInstance(Ptr<DlgContext> context, const Handle<Dlg>& dlg,
                                                 WeakPtr<DlgNode> parent, const DlgObjID& childID);

    MetaClassDescription* GetMetaClassDescription() const override;
    void* GetMetaClassObjPointer() const override { return const_cast<DlgChild*>(this); }
    static void InternalGetMetaClassDescription(MetaClassDescription* pDesc);

    Symbol mName;
};

// Children live as long as their child set; pointers count nothing.
inline void PtrModifyRefCount(DlgChild*, int) {}

class DlgChildSet {
public:
    DlgChildSet() = default;
    DlgChildSet(const DlgChildSet& other);
    DlgChildSet& operator=(const DlgChildSet& other);
    virtual ~DlgChildSet();

    // The class of the children the set holds.
    virtual MetaClassDescription* GetChildDesc() const = 0;
    virtual MetaClassDescription* GetMetaClassDescription() const;
    virtual void* GetMetaClassObjPointer() const { return const_cast<DlgChildSet*>(this); }

    // Deletes every child.
    void Clear();
    // The first child with the id, or null; `index` (optional) gets its position, -1 for none.
    Ptr<DlgChild> FindChild(const DlgObjID& id, int* index = nullptr) const;
    // The child at a position or with an id, as class C; null for a position out of range, an
    // empty slot or a child of another class.
    template <class C>
    C* GetChild(int index) const
    {
        return dynamic_cast<C*>(GetChild(index).Get());
    }
    template <class C>
    C* FindChild(const DlgObjID& id) const
    {
        return dynamic_cast<C*>(FindChild(id, nullptr).Get());
    }
    // The child at a position; null outside the list.
    Ptr<DlgChild> GetChild(int index) const;

    static void InternalGetMetaClassDescription(MetaClassDescription* pDesc);

    DCArray<Ptr<DlgChild>> mChildren;
};

inline void PtrModifyRefCount(DlgChildSet*, int) {}

// The statics of a child class, in its body.
#define ZQ_DLG_CHILD_CLASS(Class)                                                                                      \
public:                                                                                                                \
    static DlgChildClassInfo msChildInfo;                                                                              \
    static Class mExampleChild;                                                                                        \
    static void PopulateClassInfo();                                                                                   \
    static void RegisterClass();                                                                                       \
    int GetClassID() const override;                                                                                   \
    Ptr<DlgChildClassInfo> GetClassInfo() override { return &msChildInfo; }                                            \
    const String& GetTypeKeyword() override;                                                                           \
    MetaClassDescription* GetMetaClassDescription() const override;                                                    \
    void* GetMetaClassObjPointer() const override { return const_cast<Class*>(this); }                                 \
    static void InternalGetMetaClassDescription(MetaClassDescription* pDesc);

// Their definitions, in the class's source file: the name in the record, class id, owner class id
// and type keyword.
#define ZQ_DLG_CHILD_CLASS_DEFINE(Class, Name, ClassID, ParentClassID, Keyword)                                        \
    DlgChildClassInfo Class::msChildInfo;                                                                              \
    Class Class::mExampleChild;                                                                                        \
    void Class::PopulateClassInfo()                                                                                    \
    {                                                                                                                  \
        msChildInfo.mName = Symbol(Name);                                                                              \
        msChildInfo.mClassID = ClassID;                                                                                \
        msChildInfo.mParentClassID = ParentClassID;                                                                    \
        msChildInfo.mpExampleChild = &mExampleChild;                                                                   \
    }                                                                                                                  \
    void Class::RegisterClass()                                                                                        \
    {                                                                                                                  \
        PopulateClassInfo();                                                                                           \
        DlgChild::msChildClasses.Push_Back(Ptr<DlgChildClassInfo>(&msChildInfo));                                      \
    }                                                                                                                  \
    int Class::GetClassID() const { return ClassID; }                                                                  \
    const String& Class::GetTypeKeyword() { return Keyword; }                                                          \
    MetaClassDescription* Class::GetMetaClassDescription() const                                                       \
    {                                                                                                                  \
        return MetaClassDescription_Typed<Class>::GetMetaClassDescription();                                           \
    }

// A child of a folder; its class is never registered.
class DlgFolderChild : public DlgChild {
public:
    static DlgChildClassInfo msChildInfo;  // stays empty

    int GetClassID() const override { return DlgConstants::eDlgChildClassID_FolderChild; }
    Ptr<DlgChildClassInfo> GetClassInfo() override { return &msChildInfo; }
    const String& GetTypeKeyword() override { return DlgConstants::strKeywordChain; }

    MetaClassDescription* GetMetaClassDescription() const override;
    void* GetMetaClassObjPointer() const override { return const_cast<DlgFolderChild*>(this); }
    static void InternalGetMetaClassDescription(MetaClassDescription* pDesc);
};

class DlgFolder : public DlgObjIDOwner, public DlgChildSet, public TaskOwner {
public:
    MetaClassDescription* GetChildDesc() const override;
    MetaClassDescription* GetMetaClassDescription() const override;
    void* GetMetaClassObjPointer() const override { return const_cast<DlgFolder*>(this); }
    static void InternalGetMetaClassDescription(MetaClassDescription* pDesc);

    Symbol mName;
};

// Folders belong to their graph; pointers count nothing.
inline void PtrModifyRefCount(DlgFolder*, int) {}

// Heap objects in streams: the symbol of the object's class, then the object. Reading makes an
// object of that class, which must be a T; a symbol naming no class, a class that is not a T, or
// an object that cannot be read marks the stream bad with a line and gives null. The caller owns
// what it gets.
void* ReadHeapObject(MetaStream& stream, const MetaClassDescription* base, const char* what);
bool WriteHeapObject(MetaStream& stream, void* object, const MetaClassDescription* concrete);

template <class T>
T* ReadHeapObjPtrToBase(MetaStream& stream, const char* what)
{
    return static_cast<T*>(ReadHeapObject(stream, MetaClassDescription_Typed<T>::GetMetaClassDescription(), what));
}

template <class T>
bool WriteHeapObjPtrToBase(MetaStream& stream, T* object)
{
    return object && WriteHeapObject(stream, object->GetMetaClassObjPointer(), object->GetMetaClassDescription());
}

ZQ_META_CLASS_NAME(DlgNodeLink);
ZQ_META_CLASS_NAME(DlgChainHead);
ZQ_META_CLASS_NAME(DlgChild);
ZQ_META_CLASS_NAME(DlgChildSet);
ZQ_META_CLASS_NAME(DlgFolderChild);
ZQ_META_CLASS_NAME(DlgFolder);
