/*
 * Holds a dialog graph: folders and nodes as owned pointers, three hash maps indexing them, and a
 * static list of every live graph that language changes walk. Loading empties the graph, reads the
 * reflected members, then a folder count with its folders and a node count with its nodes, and
 * only then rebuilds the map from each child to its owner. Saving writes the same layout. Lookups
 * answer from the maps, and walks along node chains stop on cycles or broken links.
 */
#include "dialog/Dlg.h"

#include "core/containers/HashMap.h"
#include "core/containers/Set.h"
#include "core/debug/ConsoleBase.h"
#include "dialog/DlgChild.h"
#include "dialog/DlgNode.h"
#include "engine/GameEngine.h"
#include "meta/ops/ContainerMetaOps.h"
#include "meta/ops/MetaOperationDefaults.h"
#include "meta/stream/MetaStream.h"

#include <algorithm>

LinkedListBase<Dlg, 0> Dlg::msDlgList;

namespace {

// The low 32 bits.
struct SymbolHash {
    size_t operator()(const Symbol& symbol) const { return size_t(uint32_t(symbol.mCrc64)); }
};
// Equality decides among symbols whose low halves collide.
struct SymbolPredicate {
    bool operator()(const Symbol& a, const Symbol& b) const { return a == b; }
};

// A node is on the list when it is the head or has a previous node, so the constructor and
// destructor neither insert twice nor remove what is not there.
bool IsListed(const Dlg* dlg) { return Dlg::msDlgList.mpHead == dlg || dlg->mpPrev != nullptr; }

}  // namespace

// By id one node each; by name every node of that name; and each child's id mapped to the id of
// the node or folder that holds it.
struct Dlg::LookupMaps {
    HashMap<Symbol, DCArray<Ptr<DlgNode>>, SymbolHash, SymbolPredicate> mNodesByName;
    HashMap<DlgObjID, Ptr<DlgNode>, DlgNodeIDHash, DlgNodeIDPredicate> mNodesByID;
    HashMap<DlgObjID, DlgObjID, DlgNodeIDHash, DlgNodeIDPredicate> mChildOwners;
};

Dlg::Dlg(bool) : mpMaps(std::make_unique<LookupMaps>()), mProjectID(uint32_t(GameEngine::mProjectID))
{
    if (!IsListed(this))
        msDlgList.push_back(this);
}

Dlg::~Dlg()
{
    // Frees every node and folder; the language database is not emptied here.
    Clear(false);
    if (IsListed(this))
        msDlgList.remove(this);
}

void Dlg::Clear(bool clearLanguage)
{
    // The maps are emptied before the nodes are deleted, so no entry is left pointing at a deleted
    // node.
    mpMaps->mChildOwners.clear();
    mpMaps->mNodesByName.clear();
    mpMaps->mNodesByID.clear();
    // The graph owns its nodes and folders: each object is deleted before its array is emptied.
    for (Ptr<DlgNode>& node : mNodes)
        node.DeleteObject();
    mNodes.Clear();
    for (Ptr<DlgFolder>& folder : mFolders)
        folder.DeleteObject();
    mFolders.Clear();
    if (clearLanguage) {
        // Empties whichever database GetLangDB picks: the loaded localized one, else the graph's
        // own.
        if (LanguageDB* db = GetLangDB())
            db->Clear();
    }
}

// --- lookups --------------------------------------------------------------------------------------

Ptr<DlgNode> Dlg::FindNode(const DlgObjID& id) const
{
    const Ptr<DlgNode>* node = mpMaps->mNodesByID.ValueAtKey(id);
    // An unknown id gives a null pointer.
    return node ? *node : Ptr<DlgNode>();
}

Ptr<DlgNode> Dlg::FindNode(const Symbol& name) const
{
    const DCArray<Ptr<DlgNode>>* nodes = mpMaps->mNodesByName.ValueAtKey(name);
    if (!nodes || nodes->mSize == 0)
        return Ptr<DlgNode>();
    // Names need not be unique: the first node indexed under a name wins, with a warning when
    // others share it.
    if (nodes->mSize > 1)
        ConsoleBase::Log(0) << "Warning, found > 1 dialog node with name \"" << name.GetToolString().c_str() << "\"\n";
    return (*nodes)[0];
}

Ptr<DlgFolder> Dlg::GetFolder(int index) const
{
    // An index out of range gives a null pointer.
    return index >= 0 && index < mFolders.mSize ? mFolders[index] : Ptr<DlgFolder>();
}

Ptr<DlgFolder> Dlg::FindFolder(const DlgObjID& id, int* index) const
{
    // Linear search that skips null entries; when index is given it receives the folder's
    // position.
    for (int i = 0; i < mFolders.mSize; ++i) {
        if (mFolders[i] && mFolders[i]->GetID() == id) {
            if (index)
                *index = i;
            return mFolders[i];
        }
    }
    return Ptr<DlgFolder>();
}

bool Dlg::FindChildOwner(const DlgObjID& childID, Ptr<DlgNode>& node, Ptr<DlgFolder>& folder) const
{
    // Both outputs start null, so a failed lookup leaves nothing stale in them.
    node = nullptr;
    folder = nullptr;
    const DlgObjID* owner = mpMaps->mChildOwners.ValueAtKey(childID);
    if (!owner)
        return false;
    // The owner id is tried as a node first, then as a folder; true only when one of them
    // resolves.
    node = FindNode(*owner);
    if (!node)
        folder = FindFolder(*owner);
    return node || folder;
}

DlgObjID Dlg::FindIDParentObj(const DlgObjID& childID) const
{
    Ptr<DlgNode> node;
    Ptr<DlgFolder> folder;
    FindChildOwner(childID, node, folder);
    // Only a node parent counts: a child held by a folder gives the null id.
    return node ? node->GetID() : DlgObjID::msNULL;
}

DlgObjID Dlg::FindIDPreviousObj(const DlgObjID& nodeID) const
{
    Ptr<DlgNode> node = FindNode(nodeID);
    // Gives the node's previous link as stored, whether or not it resolves.
    return node ? node->mPrev.GetID() : DlgObjID::msNULL;
}

Ptr<DlgChild> Dlg::FindChild(const Symbol& name) const
{
    for (const Ptr<DlgNode>& node : mNodes) {
        // Only nodes flagged as having child sets are searched, in mNodes order, and the first
        // match wins; folders are not searched.
        if (node && node->GetClassFlags().Test(DlgConstants::eClassFlagHasChildSets)) {
            if (Ptr<DlgChild> child = node->FindChild(name))
                return child;
        }
    }
    return Ptr<DlgChild>();
}

Ptr<DlgChild> Dlg::FindChild(const DlgObjID& id) const
{
    Ptr<DlgNode> node;
    Ptr<DlgFolder> folder;
    if (!FindChildOwner(id, node, folder))
        return Ptr<DlgChild>();
    // The owner map records only the owner's id, so a node owner's children are searched for the
    // exact id.
    if (node) {
        Set<Ptr<DlgChild>> children;
        node->FindChildren(children);
        for (const Ptr<DlgChild>& child : children) {
            if (child->GetID() == id)
                return child;
        }
        return Ptr<DlgChild>();
    }
    return folder->FindChild(id, nullptr);
}

Ptr<DlgNode> Dlg::FindChainFirstNode(const DlgObjID& id) const
{
    // The id may name a node or a child; for a child, the walk starts at its owning node.
    Ptr<DlgNode> node = FindNode(id);
    if (!node) {
        Ptr<DlgFolder> folder;
        FindChildOwner(id, node, folder);
    }
    const char* const broken =
        "Error, node chain ended abruptly when traversing backwards in Dlg::FindChainFirstNode\n";
    // Each step moves to another node: more steps than there are nodes go round a cycle.
    for (int steps = 0; node; ++steps) {
        // With 3 nodes, passes with steps 0 to 3 are allowed and the fifth pass, at steps 4,
        // reports the loop.
        if (steps > mNodes.mSize) {
            ConsoleBase::Log(0) << "Error, node chain loops back on itself when traversing backwards in "
                                   "Dlg::FindChainFirstNode\n";
            return Ptr<DlgNode>();
        }
        // A first-in-chain node is entered from its chain head: when that head belongs to a node,
        // the walk goes on from that node; when it belongs to a folder, this node is the chain's
        // start.
        if (node->mFlags.Test(DlgNode::eFirstInChain)) {
            Ptr<DlgNode> ownerNode;
            Ptr<DlgFolder> ownerFolder;
            FindChildOwner(node->GetPrevChainHeadID(), ownerNode, ownerFolder);
            if (ownerNode) {
                node = ownerNode;
                continue;
            }
            if (ownerFolder)
                return node;
            ConsoleBase::Log(0) << broken;
            return Ptr<DlgNode>();
        }
        // Otherwise the walk steps back along mPrev; a link that resolves to no node means the
        // chain is broken.
        Ptr<DlgNode> previous = FindNode(node->mPrev.GetID());
        if (!previous) {
            ConsoleBase::Log(0) << broken;
            return Ptr<DlgNode>();
        }
        node = previous;
    }
    // Reached only when the id resolved to no node at the start, since the loop only ever moves to
    // found nodes.
    return Ptr<DlgNode>();
}

void Dlg::IterateNodeChain(const DlgObjID& start, Callbacks<DlgObjID>& callbacks) const
{
    // Depth-first walk from start over each node's links, calling back every reached node once.
    DCArray<Ptr<DlgNode>> stack;
    HashMap<DlgObjID, bool, DlgNodeIDHash, DlgNodeIDPredicate> visited;
    if (Ptr<DlgNode> first = FindNode(start))
        stack.Push_Back(first);
    DCArray<DlgObjID> links;
    while (stack.mSize > 0) {
        Ptr<DlgNode> node = stack[stack.mSize - 1];
        stack.Clear(stack.mSize - 1);
        // emplace fails for an id already seen, so a node is reported and skipped rather than
        // called back twice.
        if (!visited.emplace(node->GetID(), true).second) {
            ConsoleBase::Log(0)
                << "Error, dialog node reached twice in Dlg::IterateNodeChain: its links form a cycle\n";
            continue;
        }
        callbacks(node->GetID());
        // Emptied before each GetLinks so the previous node's links are not followed again.
        links.Clear();
        node->GetLinks(links);
        // Pushed in reverse so the first link is popped, and visited, first; links that resolve to
        // no node are dropped.
        for (int i = links.mSize - 1; i >= 0; --i) {
            if (Ptr<DlgNode> next = FindNode(links[i]))
                stack.Push_Back(next);
        }
    }
}

void Dlg::OnFoundCCTypeVisit(const DlgObjID& id)
{
    Ptr<DlgNode> node = FindNode(id);
    if (!node)
        return;
    // Every visited node may overwrite the result, so the last action or data node in walk order
    // decides; on one node an action flag wins over a data flag.
    const Flags& flags = node->GetClassFlags();
    if (flags.Test(DlgConstants::eClassFlagAction))
        mFoundCCType = DlgConstants::eCCAction;
    else if (flags.Test(DlgConstants::eClassFlagData))
        mFoundCCType = DlgConstants::eCCData;
}

int Dlg::FindNodeChainCCType(const DlgObjID& start)
{
    // Stays unspecified when start is no node or no reached node carries either flag.
    mFoundCCType = DlgConstants::eCCUnspecified;
    Callbacks<DlgObjID> visit;
    visit.AddCallback(this, &Dlg::OnFoundCCTypeVisit);
    IterateNodeChain(start, visit);
    return mFoundCCType;
}

// --- languages ------------------------------------------------------------------------------------

LanguageDB* Dlg::GetLangDB()
{
    // The localized database is used only when the flag is set, its handle names one and it
    // resolves; otherwise the graph's own.
    if (mFlags.Test(eLocalizedLangDB) && !mhLocalizedLangDB.IsEmpty()) {
        if (LanguageDB* db = mhLocalizedLangDB.ObjectPointer())
            return db;
    }
    return &mLangDB;
}

Ptr<Dlg> Dlg::FindDlgByLanguageDB(const LanguageDB& db)
{
    // Matches by the address GetLangDB gives, across every live graph.
    for (Dlg* dlg : msDlgList) {
        if (dlg->GetLangDB() == &db)
            return dlg;
    }
    return Ptr<Dlg>();
}

void Dlg::OnGameLanguageChanged(const String& language)
{
    // Only localized graphs switch: the handle is pointed at the file name made from the graph's
    // name and the language, skipped when it already names that file, and ObjectPointer fetches
    // the object at once.
    if (!mFlags.Test(eLocalizedLangDB))
        return;
    const String name = LanguageDB::CreateFilenameForLanguage(mName, language);
    if (mhLocalizedLangDB.GetObjectName().IsEquivalentTo(name))
        return;
    mhLocalizedLangDB = name;
    mhLocalizedLangDB.ObjectPointer();
}

void Dlg::SetGameLanguage(const String& language)
{
    for (Dlg* dlg : msDlgList)
        dlg->OnGameLanguageChanged(language);
}

// --- loading --------------------------------------------------------------------------------------

void Dlg::AddNodeToLookupMaps(Ptr<DlgNode> node)
{
    // The id map keeps one node per id, a later node replacing an earlier one; the name map
    // appends, so duplicates are kept.
    mpMaps->mNodesByID[node->GetID()] = node;
    mpMaps->mNodesByName[node->mName].Push_Back(node);
}

void Dlg::UpdateChildLookupMap()
{
    // Folder children are mapped first and node children after, so an id held by both ends up
    // recorded against the node.
    for (const Ptr<DlgFolder>& folder : mFolders) {
        for (const Ptr<DlgChild>& child : folder->mChildren)
            mpMaps->mChildOwners[child->GetID()] = folder->GetID();
    }
    for (const Ptr<DlgNode>& node : mNodes) {
        if (!node->GetClassFlags().Test(DlgConstants::eClassFlagHasChildSets))
            continue;
        Set<Ptr<DlgChild>> children;
        node->FindChildren(children);
        for (const Ptr<DlgChild>& child : children)
            mpMaps->mChildOwners[child->GetID()] = node->GetID();
    }
}

MetaClassDescription* Dlg::GetMetaClassDescription() const
{
    return MetaClassDescription_Typed<Dlg>::GetMetaClassDescription();
}

namespace {

MetaClassDescription* FolderClass() { return MetaClassDescription_Typed<DlgFolder>::GetMetaClassDescription(); }

// Room for `count` more entries, as much as a damaged count cannot make too much.
template <class T>
void Reserve(DCArray<T>& array, int count)
{
    // The reservation is capped at kMaxReservedBytes / sizeof(T) entries; Push_Back still grows
    // the array past that as real entries arrive.
    array.Resize(std::min(count, int(ContainerMeta::kMaxReservedBytes / sizeof(T))));
}

bool ReadFolders(Dlg& dlg, MetaStream& stream)
{
    const int count =
        ContainerMeta::ReadElementCount(&stream, ContainerMeta::MinimumStreamedBytes(FolderClass(), &stream));
    // A negative count means the count was not accepted; reading stops with failure.
    if (count < 0)
        return false;
    Reserve(dlg.mFolders, count);
    for (int i = 0; i < count; ++i) {
        DlgFolder* folder = new DlgFolder();
        if (!folder) {
            stream.MarkBad("no memory for a folder");
            return false;
        }
        // The folder is stored before it is read, so a partly read folder is still owned and freed
        // by a later Clear.
        dlg.mFolders.Push_Back(Ptr<DlgFolder>(folder));
        // A folder fails when its serialize fails or leaves the stream bad.
        if (PerformMetaOperation(folder, FolderClass(), nullptr, eMetaOpSerialize, Meta::MetaOperation_Serialize,
                                 &stream) == eMetaOp_Fail ||
            stream.IsBad()) {
            stream.MarkBad("a folder that cannot be read");
            return false;
        }
    }
    return true;
}

bool ReadNodes(Dlg& dlg, MetaStream& stream)
{
    // A node takes at least its class symbol.
    const int count = ContainerMeta::ReadElementCount(&stream, 8);
    if (count < 0)
        return false;
    Reserve(dlg.mNodes, count);
    for (int i = 0; i < count; ++i) {
        DlgNode* node = ReadHeapObjPtrToBase<DlgNode>(stream, "a node");
        // Null from the reader ends the read with failure.
        if (!node)
            return false;
        dlg.mNodes.Push_Back(Ptr<DlgNode>(node));
        // Indexed at once by id and name as each node is read.
        dlg.AddNodeToLookupMaps(node);
    }
    return true;
}

MetaOpResult SerializeDlg(void* pObj, const MetaClassDescription* pClassDescription,
                          const MetaMemberDescription* pContextDescription, void* pUserData)
{
    Dlg* dlg = static_cast<Dlg*>(pObj);
    MetaStream* stream = static_cast<MetaStream*>(pUserData);
    // Reading starts from an empty graph, language database included.
    if (stream->IsRead())
        dlg->Clear(true);
    // Reflected members come first in the stream; folders and nodes follow, written and read here
    // by hand.
    const MetaOpResult result = Meta::MetaOperation_Serialize(pObj, pClassDescription, pContextDescription, pUserData);
    if (stream->IsWrite()) {
        bool ok = result != eMetaOp_Fail;
        ContainerMeta::WriteElementCount(stream, dlg->mFolders.mSize);
        for (Ptr<DlgFolder>& folder : dlg->mFolders) {
            // The call sits left of && so every item is written after a failure too; any failure
            // still makes the result fail.
            ok = PerformMetaOperation(folder.Get(), FolderClass(), nullptr, eMetaOpSerialize,
                                      Meta::MetaOperation_Serialize, stream) != eMetaOp_Fail &&
                 ok;
        }
        ContainerMeta::WriteElementCount(stream, dlg->mNodes.mSize);
        for (Ptr<DlgNode>& node : dlg->mNodes)
            ok = WriteHeapObjPtrToBase<DlgNode>(*stream, node.Get()) && ok;
        return ok ? eMetaOp_Succeed : eMetaOp_Fail;
    }
    // Folders, then nodes, are read only when the members read cleanly; the child-owner map is
    // built once both are in.
    if (result == eMetaOp_Fail || stream->IsBad() || !ReadFolders(*dlg, *stream) || !ReadNodes(*dlg, *stream))
        return eMetaOp_Fail;
    dlg->UpdateChildLookupMap();
    if (dlg->mFlags.Test(Dlg::eLocalizedLangDB))
        dlg->mLangDB.MarkAsUnused();
    // Then the database for the current game language is fetched.
    dlg->OnGameLanguageChanged(LanguageDB::GetGameLanguage());
    return result;
}

MetaOpResult SetDlgName(void* pObj, const MetaClassDescription*, const MetaMemberDescription*, void* pUserData)
{
    // The name arrives as a String in pUserData; both pointers must be present.
    if (!pObj || !pUserData)
        return eMetaOp_Fail;
    static_cast<Dlg*>(pObj)->mName = *static_cast<const String*>(pUserData);
    return eMetaOp_Succeed;
}

MetaOpResult CollectTypedDlg(void* pObj, const MetaClassDescription* pClassDescription,
                             const MetaMemberDescription* pContextDescription, void* pUserData)
{
    Dlg* dlg = static_cast<Dlg*>(pObj);
    // The base collection runs first, then each node through its own concrete class description
    // and each folder; their results are ignored.
    Meta::MetaOperation_CollectTyped(pObj, pClassDescription, pContextDescription, pUserData);
    for (Ptr<DlgNode>& node : dlg->mNodes)
        PerformMetaOperation(node->GetMetaClassObjPointer(), node->GetMetaClassDescription(), nullptr,
                             eMetaOpCollectTyped, Meta::MetaOperation_CollectTyped, pUserData);
    for (Ptr<DlgFolder>& folder : dlg->mFolders)
        PerformMetaOperation(folder.Get(), FolderClass(), nullptr, eMetaOpCollectTyped,
                             Meta::MetaOperation_CollectTyped, pUserData);
    return eMetaOp_Succeed;
}

MetaOpResult DlgObjectState(void* pObj, const MetaClassDescription* pClassDescription,
                            const MetaMemberDescription* pContextDescription, void* pUserData)
{
    Dlg* dlg = static_cast<Dlg*>(pObj);
    // Every folder and node is checked even after a failure; any failure fails the whole graph.
    bool ok = Meta::MetaOperation_ObjectState(pObj, pClassDescription, pContextDescription, pUserData) != eMetaOp_Fail;
    for (Ptr<DlgFolder>& folder : dlg->mFolders)
        ok = PerformMetaOperation(folder.Get(), FolderClass(), nullptr, eMetaOpObjectState,
                                  Meta::MetaOperation_ObjectState, pUserData) != eMetaOp_Fail &&
             ok;
    for (Ptr<DlgNode>& node : dlg->mNodes)
        ok = PerformMetaOperation(node->GetMetaClassObjPointer(), node->GetMetaClassDescription(), nullptr,
                                  eMetaOpObjectState, Meta::MetaOperation_ObjectState, pUserData) != eMetaOp_Fail &&
             ok;
    return ok ? eMetaOp_Succeed : eMetaOp_Fail;
}

}  // namespace

void Dlg::InternalGetMetaClassDescription(MetaClassDescription* pDesc)
{
    // Eleven member slots, two bases and nine members, kept static so the pointers the description
    // holds stay valid.
    static MetaMemberDescription m[11];
    static MetaOperationDescription sSerialize = {eMetaOpSerialize, &SerializeDlg, nullptr};
    static MetaOperationDescription sName = {eMetaOpSetObjectName, &SetDlgName, nullptr};
    static MetaOperationDescription sCollect = {eMetaOpCollectTyped, &CollectTypedDlg, nullptr};
    static MetaOperationDescription sState = {eMetaOpObjectState, &DlgObjectState, nullptr};
    pDesc->mExtension = "dlog";
    pDesc->mClassFlags |= kMetaClass_EditorHide;
    MetaAddBaseClass<Dlg, DlgObjIDOwner>(pDesc, &m[0], "Baseclass_DlgObjIDOwner");
    MetaAddBaseClass<Dlg, TaskOwner>(pDesc, &m[1], "Baseclass_TaskOwner");
    ZQ_META_MEMBER(pDesc, m[2], Dlg, mName, 0);
    ZQ_META_MEMBER(pDesc, m[3], Dlg, mVersion, 0);
    ZQ_META_MEMBER(pDesc, m[4], Dlg, mDefFolderID, 0);
    ZQ_META_MEMBER(pDesc, m[5], Dlg, mLangDB, 0);
    ZQ_META_MEMBER(pDesc, m[6], Dlg, mProjectID, 0);
    ZQ_META_MEMBER(pDesc, m[7], Dlg, mResourcePath, 0);
    ZQ_META_MEMBER(pDesc, m[8], Dlg, mChronology, 0);
    ZQ_META_MEMBER(pDesc, m[9], Dlg, mFlags, 0);
    ZQ_META_MEMBER(pDesc, m[10], Dlg, mDependencies, 0);
    // The four specialized operations take the place of the defaults for serializing, naming,
    // typed collection and state checks.
    pDesc->InstallSpecializedMetaOperation(&sSerialize);
    pDesc->InstallSpecializedMetaOperation(&sName);
    pDesc->InstallSpecializedMetaOperation(&sCollect);
    pDesc->InstallSpecializedMetaOperation(&sState);
}
