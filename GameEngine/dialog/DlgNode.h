#pragma once
// Nodes of a dialog graph: the base of the sixteen node types, the registry of node classes and
// their factories.
//
// A node links to the previous and next node of its chain by id; the first node of a chain has bit
// 4 (eFirstInChain) set and its previous link names the chain head that leads to it. Nodes of the
// classes with class flag 0x20 own child sets, registered under a key; each child heads a chain.
//
// Each node class registers a record (DlgNodeClassInfo: name, class id, class flags, factory,
// example node) in DlgNode::msNodeClasses when the dialog-graph manager starts; its factory makes
// initialised nodes of the class. ZQ_DLG_NODE_CLASS declares a class's statics and
// ZQ_DLG_NODE_FACTORY its factory.

#include "core/Flags.h"
#include "core/containers/DCArray.h"
#include "core/containers/Map.h"
#include "core/memory/Ptr.h"
#include "core/memory/WeakPtr.h"
#include "dialog/DlgChild.h"
#include "dialog/DlgConstants.h"
#include "dialog/DlgObjID.h"
#include "dialog/DlgObjectProps.h"
#include "dialog/DlgVisibilityConditions.h"
#include "resources/cache/Handle.h"

class Dlg;
class DlgContext;
class DlgNode;
class DlgNodeInstance;
class LanguageResProxy;

class DlgNodeFactory {
public:
    virtual ~DlgNodeFactory() = default;
    // A new node of the class, initialised; the caller owns it.
    virtual Ptr<DlgNode> CreateNode() = 0;
};

// The registration record of a node class.
class DlgNodeClassInfo {
public:
    Symbol mName;
    int mClassID = 0;
    int mClassFlags = 0;
    DlgNodeFactory* mpFactory = nullptr;
    DlgNode* mpExampleNode = nullptr;
};

inline void PtrModifyRefCount(DlgNodeClassInfo*, int) {}

class DlgNode : public WeakPointerID,
                public DlgObjIDOwner,
                public DlgObjectPropsOwner,
                public DlgVisibilityConditionsOwner,
                public DlgStatePropKeyOwner,
                public TaskOwner {
public:
    enum { eFirstInChain = 0x10 };

    // The registered node classes, in registration order; the records are the classes' statics.
    static DCArray<Ptr<DlgNodeClassInfo>> msNodeClasses;
    // Empties the registry (the records keep their contents).
    static void Shutdown();

    explicit DlgNode(DlgConstants::ChainContextTypeID type);
    // Copies every part; the child-set map still names the source's sets until the node class
    // registers its own again.
    DlgNode(const DlgNode& other) = default;
    ~DlgNode() override = 0;

    // A factory-made node's chain type from its class flags (action or data); then the property
    // sets' parents from the project's settings.
    virtual void Initialize();
    // The lines the node uses; the base adds none.
    virtual bool CollectLanguage(Set<Ptr<LanguageResProxy>>& lines);
    // A new, initialised runtime of the node, copying `context` and resolving ids in `dlg` (unless
    // empty); empty for a node class without a runtime.
    virtual Ptr<DlgNodeInstance> CreateInstance(Ptr<DlgContext> context, const Handle<Dlg>& dlg);
    virtual const Flags& GetClassFlags() const = 0;
    virtual int GetClassID() const = 0;
    virtual Ptr<DlgNodeClassInfo> GetClassInfo() = 0;
    void GetSystemParentMatches(DlgObjectProps::PropsTypeT type, Set<Handle<PropertySet>>& matches) override;
    // The child sets in the order their chains are followed; how many the array has now.
    virtual int GetOrderedChildSets(DCArray<Ptr<DlgChildSet>>& sets);
    virtual Ptr<DlgChildSet> GetPrimaryChildSet();
    MetaClassDescription* GetMetaClassDescription() const override;
    void* GetMetaClassObjPointer() const override { return const_cast<DlgNode*>(this); }

    void RegisterChildSet(const Symbol& key, Ptr<DlgChildSet> set);
    Ptr<DlgChildSet> FindChildSet(const Symbol& key) const;
    // The first child of that name, sets in key order, each in list order.
    Ptr<DlgChild> FindChild(const Symbol& name) const;
    // Adds every child of every set; whether there was one.
    bool FindChildren(Set<Ptr<DlgChild>>& children) const;
    // The first set (in key order) holding the id, with its key and the child's position; null, the
    // empty key and -1 when none does.
    Ptr<DlgChildSet> FindChildSetWithChild(const DlgObjID& id, Symbol& key, int* index) const;
    // Appends the links leaving the node: the heads of its children's chains, then its next node.
    int GetLinks(DCArray<DlgObjID>& links);
    // The chain head in mPrev for the first node of a chain; else the null id.
    const DlgObjID& GetPrevChainHeadID() const;

    static void InternalGetMetaClassDescription(MetaClassDescription* pDesc);

    DlgNodeLink mPrev;
    DlgNodeLink mNext;
    Map<Symbol, Ptr<DlgChildSet>> mChildSets;  // the node class's own members; not stored
    Symbol mName;
    Flags mFlags;
    int mChainContextTypeID;
};

// Nodes belong to their graph; pointers count nothing.
inline void PtrModifyRefCount(DlgNode*, int) {}

// A node found with its graph.
class NodeAndDlg {
public:
    Ptr<DlgNode> mpNode;
    Handle<Dlg> mhDlg;
};

// The statics of a node class, in its body.
#define ZQ_DLG_NODE_CLASS(Class)                                                                                       \
public:                                                                                                                \
    static DlgNodeClassInfo msNodeInfo;                                                                                \
    static Class mExampleNode;                                                                                         \
    static DlgNodeFactory* GetFactory();                                                                               \
    static void PopulateClassInfo();                                                                                   \
    static void RegisterClass();                                                                                       \
    const Flags& GetClassFlags() const override;                                                                       \
    int GetClassID() const override;                                                                                   \
    Ptr<DlgNodeClassInfo> GetClassInfo() override { return &msNodeInfo; }                                              \
    MetaClassDescription* GetMetaClassDescription() const override;                                                    \
    void* GetMetaClassObjPointer() const override { return const_cast<Class*>(this); }                                 \
    static void InternalGetMetaClassDescription(MetaClassDescription* pDesc);

// A node class's factory.
#define ZQ_DLG_NODE_FACTORY(Factory)                                                                                   \
    class Factory : public DlgNodeFactory {                                                                            \
    public:                                                                                                            \
        static Factory msFactory;                                                                                      \
        Ptr<DlgNode> CreateNode() override;                                                                            \
    }

// Their definitions, in the class's source file: the display name, class id and class flags.
#define ZQ_DLG_NODE_CLASS_DEFINE(Class, Factory, Name, ClassID, ClassFlags)                                            \
    DlgNodeClassInfo Class::msNodeInfo;                                                                                \
    Class Class::mExampleNode;                                                                                         \
    Factory Factory::msFactory;                                                                                        \
    Ptr<DlgNode> Factory::CreateNode()                                                                                 \
    {                                                                                                                  \
        Class* node = new Class();                                                                                     \
        if (node)                                                                                                      \
            node->Initialize();                                                                                        \
        return Ptr<DlgNode>(node);                                                                                     \
    }                                                                                                                  \
    DlgNodeFactory* Class::GetFactory() { return &Factory::msFactory; }                                                \
    const Flags& Class::GetClassFlags() const                                                                          \
    {                                                                                                                  \
        static Flags sFlags;                                                                                           \
        if (sFlags.mFlags == 0)                                                                                        \
            sFlags.mFlags = ClassFlags;                                                                                \
        return sFlags;                                                                                                 \
    }                                                                                                                  \
    int Class::GetClassID() const { return ClassID; }                                                                  \
    void Class::PopulateClassInfo()                                                                                    \
    {                                                                                                                  \
        msNodeInfo.mName = Symbol(Name);                                                                               \
        msNodeInfo.mClassID = ClassID;                                                                                 \
        msNodeInfo.mpFactory = GetFactory();                                                                           \
        Class temporary;                                                                                               \
        msNodeInfo.mClassFlags = temporary.GetClassFlags().mFlags;                                                     \
        msNodeInfo.mpExampleNode = &mExampleNode;                                                                      \
    }                                                                                                                  \
    void Class::RegisterClass()                                                                                        \
    {                                                                                                                  \
        PopulateClassInfo();                                                                                           \
        DlgNode::msNodeClasses.Push_Back(Ptr<DlgNodeClassInfo>(&msNodeInfo));                                          \
    }                                                                                                                  \
    MetaClassDescription* Class::GetMetaClassDescription() const                                                       \
    {                                                                                                                  \
        return MetaClassDescription_Typed<Class>::GetMetaClassDescription();                                           \
    }

ZQ_META_CLASS_NAME(DlgNode);
