/*
 * Defines the statics, constructors and meta descriptions of links, chain heads, children, child
 * sets and folders, and the stream form of heap objects. A child set owns its children: copying
 * rebuilds each child as its own concrete class through its meta description, and Clear deletes
 * them. A set is streamed as a count, then each child as its class symbol followed by the object.
 * Reading goes through ReadHeapObject, which accepts only a known strict subclass of the expected
 * base. A set's other operations (collect, id generation, object state) also reach each child as
 * its own class.
 */
#include "dialog/DlgChild.h"

#include "core/containers/Set.h"
#include "dialog/DlgSystemSettings.h"
#include "dialog/runtime/DlgNodeInstance.h"
#include "meta/ops/ContainerMetaOps.h"
#include "meta/ops/MetaOperationDefaults.h"
#include "meta/props/PropertySet.h"
#include "meta/stream/MetaStream.h"

// Filled by each registered class's RegisterClass and emptied by Shutdown.
DCArray<Ptr<DlgChildClassInfo>> DlgChild::msChildClasses;
DlgChildClassInfo DlgFolderChild::msChildInfo;

// --- links and chain heads ---------------------------------------------------------------------

MetaClassDescription* DlgNodeLink::GetMetaClassDescription() const
{
    return MetaClassDescription_Typed<DlgNodeLink>::GetMetaClassDescription();
}

// With false the id is left as DlgObjIDOwner's default constructor sets it.
DlgChainHead::DlgChainHead(bool generate)
{
    if (generate)
        mDlgObjID.Generate();
}

MetaClassDescription* DlgChainHead::GetMetaClassDescription() const
{
    return MetaClassDescription_Typed<DlgChainHead>::GetMetaClassDescription();
}

// --- children ------------------------------------------------------------------------------------

void DlgChild::Shutdown() { DlgChild::msChildClasses.Clear(); }

void DlgChild::Initialize(bool generate)
{
    if (generate)
        mDlgObjID.Generate();
    UpdateSystemParents();
}

// With no settings object, or no props map for the type, `matches` is left as it came.
void DlgChild::GetSystemParentMatches(DlgObjectProps::PropsTypeT type, Set<Handle<PropertySet>>& matches)
{
    Handle<DlgSystemSettings> settings = DlgSystemSettings::GetSettings();
    DlgSystemSettings* object = settings.ObjectPointer();
    if (DlgObjectPropsMap* map = object ? object->GetPropsMap(type) : nullptr)
        map->GetMatches(Ptr<DlgChild>(this), matches);
}

// The base class has no runtime and gives an empty pointer; child classes with a runtime override
// this.
Ptr<DlgChildInstance> DlgChild::CreateInstance(Ptr<DlgContext>, const Handle<Dlg>&, WeakPtr<DlgNode>, const DlgObjID&)
{
    return Ptr<DlgChildInstance>();
}

MetaClassDescription* DlgChild::GetMetaClassDescription() const
{
    return MetaClassDescription_Typed<DlgChild>::GetMetaClassDescription();
}

MetaClassDescription* DlgFolderChild::GetMetaClassDescription() const
{
    return MetaClassDescription_Typed<DlgFolderChild>::GetMetaClassDescription();
}

// --- child sets ----------------------------------------------------------------------------------

namespace {

// A child of its own with the same content, made as the source's own class makes its objects.
DlgChild* CopyChild(const DlgChild* source)
{
    if (!source)
        return nullptr;
    const MetaClassDescription* concrete = source->GetMetaClassDescription();
    // The block is sized by the concrete class, not by DlgChild, so the whole derived object fits.
    void* block = DlgObjIDOwner::operator new(size_t(concrete->mClassSize));
    if (!block)
        return nullptr;
    concrete->CopyConstruct(block, source->GetMetaClassObjPointer());
    // The pointer is moved to the DlgChild part through the description rather than assumed to be
    // the block's start.
    return static_cast<DlgChild*>(
        concrete->CastToBase(block, MetaClassDescription_Typed<DlgChild>::GetMetaClassDescription()));
}

}  // namespace

// Assignment starts with Clear, which here runs on an empty list.
DlgChildSet::DlgChildSet(const DlgChildSet& other) { *this = other; }

DlgChildSet& DlgChildSet::operator=(const DlgChildSet& other)
{
    // Without this check, Clear would delete the source's children before they are copied.
    if (this == &other)
        return *this;
    // The old children are deleted first. A child that cannot be copied (null slot or no memory)
    // is dropped, so the copy can be shorter than the source.
    Clear();
    for (const Ptr<DlgChild>& child : other.mChildren) {
        if (DlgChild* copy = CopyChild(child.Get()))
            mChildren.Push_Back(Ptr<DlgChild>(copy));
    }
    return *this;
}

// The set owns its children, and pointers to them count nothing, so they are deleted here.
DlgChildSet::~DlgChildSet() { Clear(); }

MetaClassDescription* DlgChildSet::GetMetaClassDescription() const
{
    return MetaClassDescription_Typed<DlgChildSet>::GetMetaClassDescription();
}

void DlgChildSet::Clear()
{
    for (Ptr<DlgChild>& child : mChildren)
        child.DeleteObject();
    // Emptied after the deletes so no pointer to a deleted child stays in the list.
    mChildren.Clear();
}

Ptr<DlgChild> DlgChildSet::FindChild(const DlgObjID& id, int* index) const
{
    // Linear search that skips null slots; with repeated ids the lowest position wins.
    for (int i = 0; i < mChildren.mSize; ++i) {
        if (mChildren[i] && mChildren[i]->GetID() == id) {
            if (index)
                *index = i;
            return mChildren[i];
        }
    }
    if (index)
        *index = -1;
    return Ptr<DlgChild>();
}

Ptr<DlgChild> DlgChildSet::GetChild(int index) const
{
    return index >= 0 && index < mChildren.mSize ? mChildren[index] : Ptr<DlgChild>();
}

// --- folders -------------------------------------------------------------------------------------

MetaClassDescription* DlgFolder::GetChildDesc() const
{
    return MetaClassDescription_Typed<DlgFolderChild>::GetMetaClassDescription();
}

MetaClassDescription* DlgFolder::GetMetaClassDescription() const
{
    return MetaClassDescription_Typed<DlgFolder>::GetMetaClassDescription();
}

// --- heap objects --------------------------------------------------------------------------------

void* ReadHeapObject(MetaStream& stream, const MetaClassDescription* base, const char* what)
{
    // A writing stream or one already bad gives null without a new console line.
    if (!stream.IsRead() || stream.IsBad())
        return nullptr;
    Symbol className;
    PerformMetaOperation(&className, MetaClassDescription_Typed<Symbol>::GetMetaClassDescription(), nullptr,
                         eMetaOpSerialize, Meta::MetaOperation_Serialize, &stream);
    if (stream.IsBad())
        return nullptr;
    // The class is looked up by the 64-bit CRC of the symbol read.
    const MetaClassDescription* cls = MetaClassDescription::FindMetaClassDescription(className.mCrc64);
    // The base itself is refused too: for base DlgChild, a symbol naming DlgChild fails and one
    // naming DlgFolderChild is read.
    if (!cls || !cls->IsDerivedFrom(base) || cls == base) {
        // Appended piece by piece into one string: g++ 12 at -O1 with ThreadSanitizer saw a copy
        // past the end in the chain of temporaries a sum of strings makes.
        String why(what);
        if (cls) {
            why += " of class \"";
            why += cls->GetToolDescriptionName();
            why += "\", which is not a ";
            why += base->GetToolDescriptionName();
        } else {
            why += " of a class no one knows";
        }
        stream.MarkBad(why.c_str());
        return nullptr;
    }
    // The object is made by its own class.
    void* object = cls->New();
    if (!object) {
        stream.MarkBad((String("no memory for ") + what).c_str());
        return nullptr;
    }
    const MetaOpResult result =
        PerformMetaOperation(object, cls, nullptr, eMetaOpSerialize, Meta::MetaOperation_Serialize, &stream);
    // A failed read deletes the partly read object through its own class. The stream is marked bad
    // even when only the operation reported the failure.
    if (result == eMetaOp_Fail || stream.IsBad()) {
        stream.MarkBad((String(what) + " that cannot be read").c_str());
        cls->Delete(object);
        return nullptr;
    }
    // The caller gets the base part, which need not be at the object's start.
    return cls->CastToBase(object, base);
}

bool WriteHeapObject(MetaStream& stream, void* object, const MetaClassDescription* concrete)
{
    // Nothing is written for a reading stream, a null object or a null class.
    if (!stream.IsWrite() || !object || !concrete)
        return false;
    Symbol className;
    concrete->GetDescriptionSymbol(className);
    // The class symbol goes first so a reader can pick the class; only the object's write decides
    // the result.
    PerformMetaOperation(&className, MetaClassDescription_Typed<Symbol>::GetMetaClassDescription(), nullptr,
                         eMetaOpSerialize, Meta::MetaOperation_Serialize, &stream);
    return PerformMetaOperation(object, concrete, nullptr, eMetaOpSerialize, Meta::MetaOperation_Serialize, &stream) !=
           eMetaOp_Fail;
}

// --- operations ----------------------------------------------------------------------------------

namespace {

// A child's unique id is its DlgObjID; a null object or null output fails.
MetaOpResult ChildGetUniqueID(void* pObj, const MetaClassDescription*, const MetaMemberDescription*, void* pUserData)
{
    if (!pObj || !pUserData)
        return eMetaOp_Fail;
    *static_cast<DlgObjID*>(pUserData) = static_cast<DlgChild*>(pObj)->GetID();
    return eMetaOp_Succeed;
}

DlgChildSet* AsSet(void* pObj) { return static_cast<DlgChildSet*>(pObj); }

// A count, then each child as a heap object. A child that cannot be read fails the set and the
// stream; the children read before it stay.
MetaOpResult SerializeChildSet(void* pObj, const MetaClassDescription*, const MetaMemberDescription*, void* pUserData)
{
    DlgChildSet* set = AsSet(pObj);
    MetaStream* stream = static_cast<MetaStream*>(pUserData);
    if (stream->IsWrite()) {
        bool ok = true;
        ContainerMeta::WriteElementCount(stream, set->mChildren.mSize);
        for (Ptr<DlgChild>& child : set->mChildren)
            ok = WriteHeapObjPtrToBase<DlgChild>(*stream, child.Get()) && ok;
        return ok ? eMetaOp_Succeed : eMetaOp_Fail;
    }
    // A child takes at least its class symbol.
    const int count = ContainerMeta::ReadElementCount(stream, 8);
    for (int i = 0; i < count; ++i) {
        DlgChild* child = ReadHeapObjPtrToBase<DlgChild>(*stream, "a child");
        // A null child has already marked the stream bad; the children read before it stay in the
        // set.
        if (!child)
            break;
        set->mChildren.Push_Back(Ptr<DlgChild>(child));
    }
    return count >= 0 && !stream->IsBad() ? eMetaOp_Succeed : eMetaOp_Fail;
}

// The default on the set, then the operation on every child as its own class.
template <int Id, MetaOperation Default, bool DefaultFirst>
MetaOpResult OverChildren(void* pObj, const MetaClassDescription* pClassDescription,
                          const MetaMemberDescription* pContextDescription, void* pUserData)
{
    // Collect and id generation run the default on the set first. Object state runs only on the
    // children, never on the set.
    bool ok = true;
    if constexpr (DefaultFirst)
        ok = Default(pObj, pClassDescription, pContextDescription, pUserData) != eMetaOp_Fail;
    for (Ptr<DlgChild>& child : AsSet(pObj)->mChildren) {
        // Null slots are skipped, and a failing child does not stop the walk over the rest.
        if (child && PerformMetaOperation(child->GetMetaClassObjPointer(), child->GetMetaClassDescription(), nullptr,
                                          Id, Default, pUserData) == eMetaOp_Fail)
            ok = false;
    }
    return ok ? eMetaOp_Succeed : eMetaOp_Fail;
}

}  // namespace

void DlgNodeLink::InternalGetMetaClassDescription(MetaClassDescription* pDesc)
{
    static MetaMemberDescription m[2];
    // A link's id is its target's; for id generation it gets DlgMetaOperation_Nothing instead of
    // the default.
    static MetaOperationDescription sGenerate = {eMetaOpGenerateID, &DlgMetaOperation_Nothing, nullptr};
    MetaAddBaseClass<DlgNodeLink, DlgObjIDOwner>(pDesc, &m[0], "Baseclass_DlgObjIDOwner");
    ZQ_META_MEMBER(pDesc, m[1], DlgNodeLink, mRequiredCCType, 0);
    pDesc->InstallSpecializedMetaOperation(&sGenerate);
}

void DlgChainHead::InternalGetMetaClassDescription(MetaClassDescription* pDesc)
{
    static MetaMemberDescription m[2];
    MetaAddBaseClass<DlgChainHead, DlgObjIDOwner>(pDesc, &m[0], "Baseclass_DlgObjIDOwner");
    ZQ_META_MEMBER(pDesc, m[1], DlgChainHead, mLink, 0);
}

void DlgChild::InternalGetMetaClassDescription(MetaClassDescription* pDesc)
{
    // The four entries are the chain-head base, the name, the visibility-conditions base and the
    // object-props base.
    static MetaMemberDescription m[4];
    static MetaOperationDescription sUniqueID = {eMetaOpGetUniqueID, &ChildGetUniqueID, nullptr};
    // Hidden in the editor; concrete child classes have their own descriptions.
    pDesc->mClassFlags |= kMetaClass_EditorHide;
    MetaAddBaseClass<DlgChild, DlgChainHead>(pDesc, &m[0], "Baseclass_DlgChainHead");
    ZQ_META_MEMBER(pDesc, m[1], DlgChild, mName, 0);
    MetaAddBaseClass<DlgChild, DlgVisibilityConditionsOwner>(pDesc, &m[2], "Baseclass_DlgVisibilityConditionsOwner");
    MetaAddBaseClass<DlgChild, DlgObjectPropsOwner>(pDesc, &m[3], "Baseclass_DlgObjectPropsOwner");
    // Unique-id queries on a child answer with its DlgObjID through ChildGetUniqueID.
    pDesc->InstallSpecializedMetaOperation(&sUniqueID);
}

void DlgChildSet::InternalGetMetaClassDescription(MetaClassDescription* pDesc)
{
    // The set has no member entries; these operations stream it and walk its children.
    static MetaOperationDescription sSerialize = {eMetaOpSerialize, &SerializeChildSet, nullptr};
    static MetaOperationDescription sCollect = {
        eMetaOpCollectTyped, &OverChildren<eMetaOpCollectTyped, Meta::MetaOperation_CollectTyped, true>, nullptr};
    static MetaOperationDescription sGenerate = {
        eMetaOpGenerateID, &OverChildren<eMetaOpGenerateID, Meta::MetaOperation_GenerateID, true>, nullptr};
    static MetaOperationDescription sState = {
        eMetaOpObjectState, &OverChildren<eMetaOpObjectState, Meta::MetaOperation_ObjectState, false>, nullptr};
    pDesc->InstallSpecializedMetaOperation(&sSerialize);
    pDesc->InstallSpecializedMetaOperation(&sCollect);
    pDesc->InstallSpecializedMetaOperation(&sGenerate);
    pDesc->InstallSpecializedMetaOperation(&sState);
}

void DlgFolderChild::InternalGetMetaClassDescription(MetaClassDescription* pDesc)
{
    // A folder child adds nothing to DlgChild's description but the base.
    static MetaMemberDescription m[1];
    MetaAddBaseClass<DlgFolderChild, DlgChild>(pDesc, &m[0], "Baseclass_DlgChild");
}

void DlgFolder::InternalGetMetaClassDescription(MetaClassDescription* pDesc)
{
    static MetaMemberDescription m[4];
    // Hidden in the editor like DlgChild; its children are handled by the child-set operations
    // through the base entry.
    pDesc->mClassFlags |= kMetaClass_EditorHide;
    MetaAddBaseClass<DlgFolder, DlgObjIDOwner>(pDesc, &m[0], "Baseclass_DlgObjIDOwner");
    MetaAddBaseClass<DlgFolder, DlgChildSet>(pDesc, &m[1], "Baseclass_DlgChildSet");
    MetaAddBaseClass<DlgFolder, TaskOwner>(pDesc, &m[2], "Baseclass_TaskOwner");
    ZQ_META_MEMBER(pDesc, m[3], DlgFolder, mName, 0);
}
