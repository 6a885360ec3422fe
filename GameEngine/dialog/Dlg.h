#pragma once
// Dlg ("dlog"): a dialog-graph resource. A graph holds folders, whose children head the top-level
// chains, and nodes, linked by id into chains; nodes of some classes own child sets whose children
// head further chains. It carries its lines in its own language database, or names a database per
// game language. While it loads it builds lookup maps (nodes by id and by name, the owner of every
// child), from which it answers the running graph's questions.
//
// The file: the members (id, task id, name, version, default folder, language database, project,
// resource path, chronology, flags, dependencies), then an int count and the folders (each as its
// members), then an int count and the nodes (each the symbol of its class, then the node).
//
// Reading refuses, with a console line and the stream marked bad, counts beyond the bytes left, a
// node or child class that is not known or is not a node or a child, and a folder, node or child
// that cannot be read. Walks along the links visit each node once, and a backward walk stops after
// as many steps as there are nodes, so links that form a cycle are reported, not followed forever.
//
// Every graph that exists is in msDlgList, in construction order. Main thread only.

#include "animation/DependencyLoader.h"
#include "core/Flags.h"
#include "core/containers/DCArray.h"
#include "core/containers/LinkedListBase.h"
#include "core/memory/Ptr.h"
#include "core/text/String.h"
#include "dialog/DlgObjID.h"
#include "language/LanguageDB.h"
#include "meta/props/Callbacks.h"
#include "resources/cache/Handle.h"

#include <memory>

class DlgChild;
class DlgFolder;
class DlgNode;

class Dlg : public DlgObjIDOwner, public ListNode<Dlg, 0>, public TaskOwner {
public:
    enum { eLocalizedLangDB = 0x10 };  // mFlags: the lines are in a database per game language

    static LinkedListBase<Dlg, 0> msDlgList;

    Dlg() : Dlg(false) {}
    // The argument has no effect.
    explicit Dlg(bool);
    Dlg(const Dlg&) = delete;
    Dlg& operator=(const Dlg&) = delete;
    ~Dlg() override;

    // Deletes the nodes and folders and empties the lookup maps; with true, also empties the
    // language database GetLangDB answers.
    void Clear(bool clearLanguage);

    Ptr<DlgNode> FindNode(const DlgObjID& id) const;
    // The first node of that name in file order; more than one of that name is reported.
    Ptr<DlgNode> FindNode(const Symbol& name) const;
    // The folder at a position; null outside the list.
    Ptr<DlgFolder> GetFolder(int index) const;
    Ptr<DlgFolder> FindFolder(const DlgObjID& id, int* index = nullptr) const;
    // The node, or else the folder, whose child set holds the child.
    bool FindChildOwner(const DlgObjID& childID, Ptr<DlgNode>& node, Ptr<DlgFolder>& folder) const;
    // The node that owns the child; the null id for a folder's child or an unknown id.
    DlgObjID FindIDParentObj(const DlgObjID& childID) const;
    // The node's previous link (for the first node of a chain, its chain head).
    DlgObjID FindIDPreviousObj(const DlgObjID& nodeID) const;
    Ptr<DlgChild> FindChild(const Symbol& name) const;
    Ptr<DlgChild> FindChild(const DlgObjID& id) const;
    // The first node of the top-level chain that leads to the node or child.
    Ptr<DlgNode> FindChainFirstNode(const DlgObjID& id) const;
    // Calls the callbacks with every node reachable from the node, depth first (children's chains
    // before the next node), each node once.
    void IterateNodeChain(const DlgObjID& start, Callbacks<DlgObjID>& callbacks) const;
    // The chain-context type of the chain from the node: the last action or data node decides.
    int FindNodeChainCCType(const DlgObjID& start);

    // The per-language database when the graph uses one and it can be had, else its own.
    LanguageDB* GetLangDB();
    static Ptr<Dlg> FindDlgByLanguageDB(const LanguageDB& db);
    void OnGameLanguageChanged(const String& language);
    static void SetGameLanguage(const String& language);

    MetaClassDescription* GetMetaClassDescription() const override;
    void* GetMetaClassObjPointer() const override { return const_cast<Dlg*>(this); }
    static void InternalGetMetaClassDescription(MetaClassDescription* pDesc);

    DCArray<Ptr<DlgNode>> mNodes;
    DCArray<Ptr<DlgFolder>> mFolders;
    // mNodesByName, mNodesByID and mChildOwners, kept out of this header.
    struct LookupMaps;
    std::unique_ptr<LookupMaps> mpMaps;
    String mName;
    int mVersion = 1;
    int mChronology = 0;
    DlgObjID mDefFolderID;
    LanguageDB mLangDB;
    Handle<LanguageDB> mhLocalizedLangDB;
    Flags mFlags;
    DependencyLoader<true> mDependencies;
    ZqULong mProjectID;
    String mResourcePath;
    int mFoundCCType = 1;

    // Reading: the node is entered in the id and name maps.
    void AddNodeToLookupMaps(Ptr<DlgNode> node);
    // Reading: every child of the folders and of the nodes with child sets, by its owner.
    void UpdateChildLookupMap();

private:
    void OnFoundCCTypeVisit(const DlgObjID& id);
};

// Graphs belong to the object cache; pointers count nothing.
inline void PtrModifyRefCount(Dlg*, int) {}

ZQ_META_CLASS_NAME(Dlg);
