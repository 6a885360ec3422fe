/*
 * Keeps every class description in one doubly linked list whose head is the newest one initialized
 * or the last one found, plus a hash index beside it for lookups by name hash. Initialize copies
 * the type name into the name heap, hashes its internal form, links the description at the front
 * and indexes it. Lookups by hash, symbol or extension move the hit to the front. Descriptions
 * also carry members, base-class links and operation records, and they pass object creation and
 * destruction to their function table. Shutdown tears all of this down and leaves the statics
 * ready for a new Initialize.
 */
#include "meta/description/MetaClassDescription.h"

#include "core/memory/MacHeap.h"
#include "core/text/String.h"
#include "core/text/Symbol.h"
#include "meta/description/MetaNameHeap.h"
#include "meta/stream/SerializedVersionInfo.h"

#include <cstring>

// Head of the description list; null before any Initialize and after Shutdown.
MetaClassDescription* MetaClassDescription::spFirstMetaClassDescription = nullptr;

namespace {

// Retired class names, replaced in names read as text from old files.
const char* const kNameRemapTable[][2] = {
    {"D3DTexture", "ZqTexture"},
    {"D3DVertexBuffer", "ZqVertexBuffer"},
    {"D3DIndexBuffer", "ZqIndexBuffer"},
    {"D3DPixelShader", "ZqPixelShader"},
    {"ZqVertexBufferSample<ZqPositionSampleData>", "ZqVertexBufferSample<ZqPositionSampleData,ZqHeapAllocator>"},
    {"ZqVertexBufferSample<ZqNormalSampleData>", "ZqVertexBufferSample<ZqNormalSampleData,ZqHeapAllocator>"},
};

// Sound files have no class of their own; they load as "SoundData". Compared case-sensitively,
// as the engine always asked with lower-case extensions.
const char* const kSoundExtensions[] = {"wav", "vox", "aud", "mp3", "ogg", "aif", "wma", "wmv", "mid", "mod"};

// Removes every occurrence of piece in place and returns the new length. The write index never
// passes the read index, so copying forward is safe. For example, "class Foo" with piece "class "
// becomes "Foo", and 3 is returned.
int RemoveAll(char* text, int length, const char* piece)
{
    const int pieceLength = int(strlen(piece));
    int write = 0;
    for (int read = 0; read < length;) {
        if (read + pieceLength <= length && memcmp(text + read, piece, size_t(pieceLength)) == 0) {
            read += pieceLength;
            continue;
        }
        text[write++] = text[read++];
    }
    text[write] = 0;
    return write;
}

// Folds only the ASCII letters A to Z; other bytes must match exactly.
bool EqualsIgnoreCase(const char* a, const char* b)
{
    for (;; ++a, ++b) {
        unsigned char ca = (unsigned char)*a;
        unsigned char cb = (unsigned char)*b;
        if (ca >= 'A' && ca <= 'Z')
            ca = (unsigned char)(ca + ('a' - 'A'));
        if (cb >= 'A' && cb <= 'Z')
            cb = (unsigned char)(cb + ('a' - 'A'));
        if (ca != cb)
            return false;
        if (!ca)
            return true;
    }
}

// Descriptions by name hash: an open-addressed table beside the list, so a lookup costs one
// probe run instead of a walk. Of two descriptions with one hash the table holds the newer,
// which is the one a walk from the front would meet first. Should the table fail to grow,
// lookups it cannot answer walk the list as before.
struct DescriptionIndex {
    MetaClassDescription** mpSlots = nullptr;
    // Kept at most half full by Insert, so a probe run always meets an empty slot and ends.
    uint32_t mCapacity = 0;  // a power of two, or 0
    // Counts occupied slots; replacing a description with the same hash leaves it unchanged.
    uint32_t mCount = 0;
    // False once growing failed. From then on Insert adds nothing, and a miss in Find falls back
    // to walking the list.
    bool mbComplete = true;

    // Takes bits 32 to 63 of the product, then masks them with capacity - 1, which needs a
    // power-of-two capacity. Worked example: hash 1 with capacity 256 gives 0x9E3779B9 & 0xFF =
    // 185.
    static uint32_t Home(uint64_t hash, uint32_t capacity)
    {
        return uint32_t((hash * 0x9E3779B97F4A7C15ull) >> 32) & (capacity - 1);
    }

    MetaClassDescription* Find(uint64_t hash) const
    {
        if (!mCapacity)
            return nullptr;
        // Linear probing; an empty slot ends the run and means the hash is not indexed.
        for (uint32_t i = Home(hash, mCapacity);; i = (i + 1) & (mCapacity - 1)) {
            MetaClassDescription* desc = mpSlots[i];
            if (!desc || desc->mNameHash == hash)
                return desc;
        }
    }

    void Place(MetaClassDescription* desc)
    {
        for (uint32_t i = Home(desc->mNameHash, mCapacity);; i = (i + 1) & (mCapacity - 1)) {
            if (!mpSlots[i]) {
                mpSlots[i] = desc;
                ++mCount;
                return;
            }
            // The newer description takes the slot, matching what a walk from the front of the
            // list would meet first.
            if (mpSlots[i]->mNameHash == desc->mNameHash) {
                mpSlots[i] = desc;
                return;
            }
        }
    }

    void Insert(MetaClassDescription* desc)
    {
        if (!mbComplete)
            return;
        // Grows before the load would pass half. The first insert turns capacity 0 into 256, and
        // the 129th insert, with (128 + 1) * 2 = 258 > 256, turns it into 512.
        if ((mCount + 1) * 2 > mCapacity) {
            const uint32_t capacity = mCapacity ? mCapacity * 2 : 256;
            auto** slots =
                static_cast<MetaClassDescription**>(MacHeap::Alloc(int(capacity * sizeof(MetaClassDescription*))));
            // The old table stays in place and still answers for what it holds.
            if (!slots) {
                mbComplete = false;
                return;
            }
            memset(slots, 0, capacity * sizeof(MetaClassDescription*));
            MetaClassDescription** old = mpSlots;
            const uint32_t oldCapacity = mCapacity;
            mpSlots = slots;
            mCapacity = capacity;
            // Place counts the entries again as it reinserts them.
            mCount = 0;
            for (uint32_t i = 0; i < oldCapacity; ++i)
                if (old[i])
                    Place(old[i]);
            MacHeap::Free(old);
        }
        Place(desc);
    }

    // Back to the empty, complete state, so the next Initialize builds a new index.
    void Clear()
    {
        MacHeap::Free(mpSlots);
        mpSlots = nullptr;
        mCapacity = mCount = 0;
        mbComplete = true;
    }
};

DescriptionIndex sgDescriptionIndex;

}  // namespace

// Strips "class ", "struct ", "std::" and then every space, in that order. Removing spaces first
// would turn "class Foo" into "classFoo". For example, "class std::vector<struct Foo>" becomes
// "vector<Foo>".
int MetaClassDescription::MakeInternalTypeName(char* name)
{
    if (!name)
        return 0;
    int length = int(strlen(name));
    length = RemoveAll(name, length, "class ");
    length = RemoveAll(name, length, "struct ");
    length = RemoveAll(name, length, "std::");
    return RemoveAll(name, length, " ");
}

void MetaClassDescription::MakeInternalTypeName(String& name)
{
    // Removing only shortens the text, so it is rewritten in its own storage.
    name.resize(size_t(MakeInternalTypeName(name.data())));
}

// The name is copied into the name heap, so the caller's text need not outlive the description. A
// null name is stored as empty.
void MetaClassDescription::Initialize(const char* typeName)
{
    // Linking twice would close the list into a ring.
    if (IsInitialized())
        return;
    if (!typeName)
        typeName = "";
    const size_t length = strlen(typeName);
    char* stored = static_cast<char*>(MetaNameHeap::Alloc(int(length) + 1));
    memcpy(stored, typeName, length + 1);
    mTypeName = stored;

    // The hash is taken from the internal form, so "struct Foo" and "Foo" get the same hash.
    String internal(typeName);
    MakeInternalTypeName(internal);
    mNameHash = Symbol(internal).mCrc64;

    mClassFlags |= kMetaClass_Initialized;
    mpPrevDescription = nullptr;
    mpNextDescription = spFirstMetaClassDescription;
    if (spFirstMetaClassDescription)
        spFirstMetaClassDescription->mpPrevDescription = this;
    spFirstMetaClassDescription = this;
    IndexDescription(this);
}

void MetaClassDescription::IndexDescription(MetaClassDescription* pDesc) { sgDescriptionIndex.Insert(pDesc); }

// The same text Initialize hashed, so the symbol GetDescriptionSymbol builds from it carries
// mNameHash.
String MetaClassDescription::GetToolDescriptionName() const
{
    String name(mTypeName ? mTypeName : "");
    MakeInternalTypeName(name);
    return name;
}

void MetaClassDescription::GetDescriptionSymbol(Symbol& out) const { out = Symbol(GetToolDescriptionName()); }

void MetaClassDescription::SetCompiledSerializeVersionObject(void* pInfo) const
{
    mpVersionInfo = static_cast<SerializedVersionInfo*>(pInfo);
}

// Requires pDesc to be in the list. A description with a predecessor is not the head, so the head
// is non-null whenever the relink runs.
void MetaClassDescription::MoveToFront(MetaClassDescription* pDesc)
{
    MetaClassDescription* prev = pDesc->mpPrevDescription;
    if (!prev)
        return;  // already the head
    prev->mpNextDescription = pDesc->mpNextDescription;
    if (pDesc->mpNextDescription)
        pDesc->mpNextDescription->mpPrevDescription = prev;
    pDesc->mpPrevDescription = nullptr;
    pDesc->mpNextDescription = spFirstMetaClassDescription;
    spFirstMetaClassDescription->mpPrevDescription = pDesc;
    spFirstMetaClassDescription = pDesc;
}

// The index answers first; the list is walked only when the index stopped growing. Moving the hit
// to the front changes only list order, never the index.
MetaClassDescription* MetaClassDescription::FindMetaClassDescription(uint64_t hash)
{
    MetaClassDescription* found = sgDescriptionIndex.Find(hash);
    if (!found && !sgDescriptionIndex.mbComplete) {
        for (MetaClassDescription* desc = spFirstMetaClassDescription; desc && !found; desc = desc->mpNextDescription)
            if (desc->mNameHash == hash)
                found = desc;
    }
    if (found)
        MoveToFront(found);
    return found;
}

MetaClassDescription* MetaClassDescription::FindMetaClassDescription(const Symbol& name)
{
    return FindMetaClassDescription(name.mCrc64);
}

// Walks the list from the front, so the most recently used description with a case-insensitive
// extension match wins. Sound extensions are checked only after that walk, and their hash is
// computed once.
MetaClassDescription* MetaClassDescription::FindMetaClassDescriptionByExtention(const char* ext)
{
    if (!ext || !*ext)
        return nullptr;
    for (MetaClassDescription* desc = spFirstMetaClassDescription; desc; desc = desc->mpNextDescription) {
        if (desc->mExtension && EqualsIgnoreCase(desc->mExtension, ext)) {
            MoveToFront(desc);
            return desc;
        }
    }
    for (const char* sound : kSoundExtensions) {
        if (strcmp(ext, sound) == 0) {
            static const uint64_t sSoundDataHash = Symbol("SoundData").mCrc64;
            return FindMetaClassDescription(sSoundDataHash);
        }
    }
    return nullptr;
}

// The entries apply in table order, and each old name is replaced at its first occurrence only.
// For example, "Handle<D3DTexture>" becomes "Handle<ZqTexture>".
String MetaClassDescription::SubstituteClassNames(const String& name)
{
    String result(name);
    for (const auto& pair : kNameRemapTable) {
        const size_t at = result.find(pair[0]);
        if (at != String::npos)
            result.replace(at, strlen(pair[0]), pair[1]);
    }
    return result;
}

// Linear and case-sensitive; members without a name never match.
MetaMemberDescription* MetaClassDescription::GetMemberDescription(const char* name) const
{
    if (!name)
        return nullptr;
    for (MetaMemberDescription* member = mpFirstMember; member; member = member->mpNextMember) {
        if (member->mMemberName && strcmp(member->mMemberName, name) == 0)
            return member;
    }
    return nullptr;
}

MetaMemberDescription* MetaClassDescription::GetMemberDescription(const String& name) const
{
    // A name with a zero byte inside matches no member name.
    if (strlen(name.c_str()) != name.size())
        return nullptr;
    return GetMemberDescription(name.c_str());
}

// Appends at the tail, so members keep the order they were added in, which GetMemberDescription
// and the base-class walks follow.
void MetaClassDescription::AddMember(MetaMemberDescription* pMember)
{
    pMember->mpHostClass = this;
    pMember->mpNextMember = nullptr;
    MetaMemberDescription** link = &mpFirstMember;
    while (*link)
        link = &(*link)->mpNextMember;
    *link = pMember;
}

// Recurses through members flagged as base classes in depth-first order. A base that names this
// class itself is skipped to stop the recursion from repeating forever.
bool MetaClassDescription::IsDerivedFrom(const MetaClassDescription* pBase) const
{
    if (pBase == this)
        return true;
    if (!pBase)
        return false;
    for (const MetaMemberDescription* member = mpFirstMember; member; member = member->mpNextMember) {
        if (!(member->mMemberFlags & kMetaMember_BaseClass))
            continue;
        const MetaClassDescription* baseClass = member->GetMemberClassDescription();
        if (baseClass && baseClass != this && baseClass->IsDerivedFrom(pBase))
            return true;
    }
    return false;
}

// Adds each base member's offset and recurses, returning the first match in member order. A base
// at offset 8 whose own base sits at offset 4 yields pObj + 12.
void* MetaClassDescription::CastToBase(const void* pObj, const MetaClassDescription* pBase) const
{
    if (pBase == this)
        return const_cast<void*>(pObj);
    if (!pBase || !pObj)
        return nullptr;
    for (const MetaMemberDescription* member = mpFirstMember; member; member = member->mpNextMember) {
        if (!(member->mMemberFlags & kMetaMember_BaseClass))
            continue;
        const MetaClassDescription* baseClass = member->GetMemberClassDescription();
        if (!baseClass || baseClass == this)
            continue;
        void* cast = baseClass->CastToBase(static_cast<const char*>(pObj) + member->mOffset, pBase);
        if (cast)
            return cast;
    }
    return nullptr;
}

// This and the following calls pass through the function table; a missing table or slot gives null
// or does nothing.
void* MetaClassDescription::New() const
{
    return (mpFunctionTable && mpFunctionTable->mpNew) ? mpFunctionTable->mpNew() : nullptr;
}

void MetaClassDescription::Delete(void* pObj) const
{
    if (pObj && mpFunctionTable && mpFunctionTable->mpDelete)
        mpFunctionTable->mpDelete(pObj);
}

void MetaClassDescription::Construct(void* pObj) const
{
    if (pObj && mpFunctionTable && mpFunctionTable->mpConstruct)
        mpFunctionTable->mpConstruct(pObj);
}

void MetaClassDescription::CopyConstruct(void* pDest, void* pSrc) const
{
    if (pDest && pSrc && mpFunctionTable && mpFunctionTable->mpCopyConstruct)
        mpFunctionTable->mpCopyConstruct(pDest, pSrc);
}

void MetaClassDescription::Destroy(void* pObj) const
{
    if (pObj && mpFunctionTable && mpFunctionTable->mpDestroy)
        mpFunctionTable->mpDestroy(pObj);
}

void MetaClassDescription::CastToConcreteObject(void*& pObj, const MetaClassDescription*& pDesc) const
{
    if (pObj && mpFunctionTable && mpFunctionTable->mpCastToConcreteObject)
        mpFunctionTable->mpCastToConcreteObject(pObj, pDesc);
}

MetaOperation MetaClassDescription::GetOperationSpecialization(int id) const
{
    // The bit mask rejects ids 0 to 63 at once; other ids always walk the list. For example, id 3
    // with bit 3 clear returns null without a walk.
    if (unsigned(id) < 64 && !(mOperationIds & (uint64_t(1) << id)))
        return nullptr;
    MetaOperationDescription* prev = nullptr;
    for (MetaOperationDescription* op = mpOperations; op; prev = op, op = op->mpNext) {
        if (op->mId != id)
            continue;
        // A found record moves to the front, so repeated asks for one operation end at the first
        // record.
        if (prev) {
            prev->mpNext = op->mpNext;
            op->mpNext = mpOperations;
            mpOperations = op;
        }
        return op->mpOpFn;
    }
    return nullptr;
}

void MetaClassDescription::InstallSpecializedMetaOperation(MetaOperationDescription* pOp) const
{
    if (!pOp)
        return;
    // The first record installed for an id stays; later ones with the same id are ignored.
    for (MetaOperationDescription* op = mpOperations; op; op = op->mpNext) {
        // The record itself may already be linked (a builder run twice): linking it again
        // would close the list into a ring.
        if (op->mId == pOp->mId || op == pOp)
            return;
    }
    pOp->mpNext = mpOperations;
    mpOperations = pOp;
    if (unsigned(pOp->mId) < 64)
        mOperationIds |= uint64_t(1) << pOp->mId;
}

void MetaClassDescription::Destroy()
{
    // The version info lives in MacHeap memory, so its destructor is run explicitly before the
    // block is freed.
    if (mpVersionInfo) {
        mpVersionInfo->~SerializedVersionInfo();
        MacHeap::Free(mpVersionInfo);
        mpVersionInfo = nullptr;
    }
    for (MetaMemberDescription* member = mpFirstMember; member;) {
        // The next link is read first because Destroy may end the member.
        MetaMemberDescription* next = member->mpNextMember;
        member->Destroy();
        member = next;
    }
    mpFirstMember = nullptr;
}

// Each successor is saved before its description is destroyed or freed. Static descriptions are
// reset to a default-constructed state so Initialize can link them anew. The index and the name
// heap go last, once no description refers to them.
void MetaClassDescription::Shutdown()
{
    for (MetaClassDescription* desc = spFirstMetaClassDescription; desc;) {
        MetaClassDescription* next = desc->mpNextDescription;
        desc->Destroy();
        if (desc->mClassFlags & kMetaClass_HeapAllocated) {
            // A heap description may own its type name; names copied by Initialize belong to
            // the name heap and go with it below.
            if (desc->mTypeName && !MetaNameHeap::Contains(desc->mTypeName))
                MacHeap::Free(const_cast<char*>(desc->mTypeName));
            MacHeap::Free(desc);
        } else {
            *desc = MetaClassDescription();
        }
        desc = next;
    }
    spFirstMetaClassDescription = nullptr;
    sgDescriptionIndex.Clear();
    MetaNameHeap::ReleaseAll();
}
