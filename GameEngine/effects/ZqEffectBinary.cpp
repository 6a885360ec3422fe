/*
 * Reads and writes compiled effect resources (extension zqfxb) and turns them into live ZqEffect
 * objects. A ZqEffectBinary serializes a small header through the meta system: state checksum,
 * version, effect type, features and variance. After the header comes a counted list of data
 * blocks, each framed as a block and tagged with its class hash so unknown classes can be skipped.
 * Serialization fills the block list, builds the effect from the block matching this platform
 * through GetEffect, and then frees every block, leaving only mpEffect. GetVariance finds or loads
 * sibling binaries for other variance bits and caches them. OnDeviceReset drops the effect and,
 * with no blocks left, reverts the resource so it is loaded again.
 */
#include "effects/ZqEffectBinary.h"

#include "Platforms/Linux/Platform.h"
#include "core/debug/ConsoleBase.h"
#include "core/memory/MacHeap.h"
#include "effects/ZqEffect.h"
#include "effects/ZqEffectsManager.h"
#include "meta/ops/ContainerMetaOps.h"
#include "meta/ops/MetaOperationDefaults.h"
#include "meta/stream/MetaStream.h"
#include "resources/cache/HandleObjectInfo.h"

#include <cinttypes>
#include <cstdio>

namespace {

// The fewest bytes a block takes in a file: its length word and its class hash.
constexpr int kMinBlockBytes = 4 + 8;

// Types outside the catalogue, or entries with no name, give an empty string so the log line
// always has a valid pointer.
const char* EffectName(int type)
{
    const char* name = type >= 0 && type < kEffectTypeCount ? ZqEffectsManager::kEffectName[type] : nullptr;
    return name ? name : "";
}

// The block base class; ReadBinaryData uses it as the target of IsDerivedFrom and CastToBase.
MetaClassDescription* DataClass() { return MetaClassDescription_Typed<ZqEffectBinaryData>::GetMetaClassDescription(); }

}  // namespace

// --- records --------------------------------------------------------------------------------------

void ZqVertexDeclaration::InternalGetMetaClassDescription(MetaClassDescription* pDesc)
{
    static MetaMemberDescription sFlags;
    ZQ_META_MEMBER(pDesc, sFlags, ZqVertexDeclaration, mStreamFlags, 0);
}

void ZqEffectBinaryDataCg::ParameterLocation::InternalGetMetaClassDescription(MetaClassDescription* pDesc)
{
    static MetaMemberDescription sMembers[2];
    ZQ_META_MEMBER(pDesc, sMembers[0], ParameterLocation, mParameter, 0);
    ZQ_META_MEMBER(pDesc, sMembers[1], ParameterLocation, mLocation, 0);
}

void ZqEffectBinaryDataCg::ConstAssignment::InternalGetMetaClassDescription(MetaClassDescription* pDesc)
{
    static MetaMemberDescription sMembers[2];
    ZQ_META_MEMBER(pDesc, sMembers[0], ConstAssignment, mLocation, 0);
    ZQ_META_MEMBER(pDesc, sMembers[1], ConstAssignment, mValue, 0);
}

ZqEffectBinaryDataCg::Pass::Pass() = default;

void ZqEffectBinaryDataCg::Pass::InternalGetMetaClassDescription(MetaClassDescription* pDesc)
{
    static MetaMemberDescription sMembers[10];
    int m = 0;
    ZQ_META_MEMBER(pDesc, sMembers[m++], Pass, mVertexProgram, 0);
    ZQ_META_MEMBER(pDesc, sMembers[m++], Pass, mFragmentProgram, 0);
    ZQ_META_MEMBER(pDesc, sMembers[m++], Pass, mVertexDecl, 0);
    ZQ_META_MEMBER(pDesc, sMembers[m++], Pass, mVertexParameters, 0);
    ZQ_META_MEMBER(pDesc, sMembers[m++], Pass, mFragmentParameters, 0);
    ZQ_META_MEMBER(pDesc, sMembers[m++], Pass, mVertexConstants, 0);
    ZQ_META_MEMBER(pDesc, sMembers[m++], Pass, mFragmentConstants, 0);
    ZQ_META_MEMBER(pDesc, sMembers[m++], Pass, mStateBlock, 0);
    ZQ_META_MEMBER(pDesc, sMembers[m++], Pass, mStateMask, 0);
}

void ZqEffectBinaryDataCg::Technique::InternalGetMetaClassDescription(MetaClassDescription* pDesc)
{
    static MetaMemberDescription sMembers[2];
    ZQ_META_MEMBER(pDesc, sMembers[0], Technique, mTechnique, 0);
    ZQ_META_MEMBER(pDesc, sMembers[1], Technique, mPasses, 0);
}

// --- blocks -----------------------------------------------------------------------------------------

void* ZqEffectBinaryData::operator new(size_t size) noexcept { return MacHeap::Alloc(int(size)); }

// Pairs with operator new on MacHeap, so blocks must be deleted through a ZqEffectBinaryData
// pointer for the same heap to free them.
void ZqEffectBinaryData::operator delete(void* block) { MacHeap::Free(block); }

const MetaClassDescription* ZqEffectBinaryData::GetMetaClassDescription() const { return DataClass(); }

void ZqEffectBinaryData::InternalGetMetaClassDescription(MetaClassDescription* pDesc)
{
    static MetaMemberDescription sPlatform;
    ZQ_META_MEMBER(pDesc, sPlatform, ZqEffectBinaryData, mPlatform, 0);
}

const MetaClassDescription* ZqEffectBinaryDataCg::GetMetaClassDescription() const
{
    return MetaClassDescription_Typed<ZqEffectBinaryDataCg>::GetMetaClassDescription();
}

void ZqEffectBinaryDataCg::InternalGetMetaClassDescription(MetaClassDescription* pDesc)
{
    static MetaMemberDescription sBase, sTechniques;
    MetaAddBaseClass<ZqEffectBinaryDataCg, ZqEffectBinaryData>(pDesc, &sBase, "Baseclass_ZqEffectBinaryData");
    ZQ_META_MEMBER(pDesc, sTechniques, ZqEffectBinaryDataCg, mTechniques, 0);
}

ZqEffect* ZqEffectBinaryDataAsm_GL::CreateEffect(ZqEffectBinary* binary)
{
    // A null result from the factory leaves the binary without an effect; GetEffect then returns
    // null.
    return ZqEffectFactory::Get().MakeAsmEffect(*this, binary);
}

ZqEffect* ZqEffectBinaryDataCg_GL::CreateEffect(ZqEffectBinary* binary)
{
    return ZqEffectFactory::Get().MakeCgEffect(*this, binary);
}

const MetaClassDescription* ZqEffectBinaryDataAsm_GL::GetMetaClassDescription() const
{
    return MetaClassDescription_Typed<ZqEffectBinaryDataAsm_GL>::GetMetaClassDescription();
}

void ZqEffectBinaryDataAsm_GL::InternalGetMetaClassDescription(MetaClassDescription* pDesc)
{
    static MetaMemberDescription sBase;
    // Both GL block classes register ZqEffectBinaryDataCg as their base, which registers
    // ZqEffectBinaryData, the chain that ReadBinaryData checks with IsDerivedFrom.
    MetaAddBaseClass<ZqEffectBinaryDataAsm_GL, ZqEffectBinaryDataCg>(pDesc, &sBase, "Baseclass_ZqEffectBinaryDataCg");
}

const MetaClassDescription* ZqEffectBinaryDataCg_GL::GetMetaClassDescription() const
{
    return MetaClassDescription_Typed<ZqEffectBinaryDataCg_GL>::GetMetaClassDescription();
}

void ZqEffectBinaryDataCg_GL::InternalGetMetaClassDescription(MetaClassDescription* pDesc)
{
    static MetaMemberDescription sBase;
    MetaAddBaseClass<ZqEffectBinaryDataCg_GL, ZqEffectBinaryDataCg>(pDesc, &sBase, "Baseclass_ZqEffectBinaryDataCg");
}

// --- ZqEffectBinary -------------------------------------------------------------------------------

ZqEffectBinary::ZqEffectBinary()
    : mStateCrc(0u), mVersion(0), mEffectType(0), mEffectFeatures(0u), mEffectVariance(0u), mpEffect(nullptr)
{
}

// Binaries made in code start at version 1; the default constructor, used before reading, starts
// at 0.
ZqEffectBinary::ZqEffectBinary(int type, uint32_t features, uint32_t variance)
    : mStateCrc(0u), mVersion(1), mEffectType(type), mEffectFeatures(features), mEffectVariance(variance),
      mpEffect(nullptr)
{
}

ZqEffectBinary::~ZqEffectBinary()
{
    DeleteBinaryData();
    delete mpEffect;
    mpEffect = nullptr;
    mVarianceCache.clear();
    // Only the pointer is cleared; the handle record is not freed here.
    mpSelf = nullptr;
}

void ZqEffectBinary::DeleteBinaryData()
{
    // Each turn unlinks the current head before deleting it, so the list never holds a freed
    // block.
    while (ZqEffectBinaryData* block = mBinaryData.mpHead) {
        mBinaryData.remove(block);
        delete block;
    }
}

ZqEffect* ZqEffectBinary::GetEffect()
{
    // Built once, then reused on every later call.
    if (mpEffect)
        return mpEffect;
    // Only ZqEffectBinaryDataAsm_GL blocks are looked for: class descriptions are compared
    // exactly, so a ZqEffectBinaryDataCg_GL block is never chosen here.
    ZqEffectBinaryData* block = _GetBinaryData(
        MetaClassDescription_Typed<ZqEffectBinaryDataAsm_GL>::GetMetaClassDescription(), Platform::GetPlatformType());
    if (!block) {
        ConsoleBase::Log(0) << "Shader " << mEffectType << " does not support this platform.\n";
        return nullptr;
    }
    // The VRAM estimate is recorded even if CreateEffect then fails.
    SetEstimatedVramUsage(block->GetEstimatedVramUsage());
    ZqEffect* effect = block->CreateEffect(this);
    if (effect) {
        // A failed build leaves mpEffect null, so a later call tries again, but only while blocks
        // remain; after serialization has freed them it logs and returns null.
        mpEffect = effect;
        effect->Initialize();
    }
    return mpEffect;
}

// Does not build the effect: 0 until GetEffect has succeeded.
int ZqEffectBinary::GetNumPasses() { return mpEffect ? mpEffect->GetNumPasses() : 0; }

void ZqEffectBinary::SetEffect(ZqEffect* effect)
{
    // Without this check, passing the current effect would delete it and then call Initialize on
    // the freed object.
    if (effect == mpEffect)
        return;
    // The binary owns its effect, so the one it replaces is deleted.
    delete mpEffect;
    mpEffect = effect;
    if (effect)
        effect->Initialize();
}

void ZqEffectBinary::SetHandleToSelf(const Handle<ZqEffectBinary>& handle) { mpSelf = handle.GetHandleObjectInfo(); }

Handle<ZqEffectBinary> ZqEffectBinary::GetVariance(uint32_t variance)
{
    const bool known = mEffectType >= 0 && mEffectType < kEffectTypeCount;
    // Bits outside the type's variance mask are dropped, and an unknown type masks everything to
    // 0. For example, mask 0x6 and request 0x3 give 0x2.
    variance &= known ? ZqEffectsManager::kEffectVariance[mEffectType] : 0u;
    // The binary's own handle is returned for an unknown type, for a masked variance equal to its
    // own, or when the features reject the combination.
    if (!known || variance == uint32_t(mEffectVariance) ||
        !ZqEffectsManager::ValidateFeatures(uint32_t(mEffectFeatures), variance))
        return Handle<ZqEffectBinary>(mpSelf);
    // The cache is keyed by the masked variance, so requests that differ only in ignored bits
    // share one entry.
    auto cached = mVarianceCache.find(variance);
    if (cached != mVarianceCache.end())
        return cached->second;
    Handle<ZqEffectBinary> sibling =
        ZqEffectsManager::LoadEffect(ZqEffectType(mEffectType), uint32_t(mEffectFeatures), variance);
    // Failed loads are not cached, so each later request tries to load again.
    if (sibling.ObjectPointer())
        mVarianceCache[variance] = sibling;
    return sibling;
}

ZqEffectBinaryData* ZqEffectBinary::_GetBinaryData(const MetaClassDescription* cls, int platform)
{
    for (ZqEffectBinaryData* block = mBinaryData.mpHead; block; block = block->mpNext) {
        // Passing ePlatform_All matches a block of any platform, and the first match in list order
        // wins.
        if (block->GetMetaClassDescription() == cls &&
            (platform == Platform::ePlatform_All || block->mPlatform == platform))
            return block;
    }
    return nullptr;
}

void ZqEffectBinary::OnDeviceReset()
{
    // Does nothing unless there is an effect to drop and a handle record to revert through.
    if (!mpEffect || !mpSelf)
        return;
    delete mpEffect;
    mpEffect = nullptr;
    // If blocks remain, the next GetEffect rebuilds the effect from them. Serialization frees
    // them, so usually the resource is reverted and reloaded instead.
    if (mBinaryData.empty()) {
        // Reloading replaces this object: nothing of it may be touched afterwards.
        HandleObjectInfo* self = mpSelf;
        self->Revert(String());
    }
}

bool ZqEffectBinary::ReadBinaryData(MetaStream& stream)
{
    int count = 0;
    // Fails before any block is allocated when the count does not pass CheckElementCount at
    // kMinBlockBytes per block.
    stream.serialize_int(count);
    if (stream.IsBad() || !stream.CheckElementCount(count, kMinBlockBytes))
        return false;
    const MetaClassDescription* dataClass = DataClass();
    // The loop stops at the first bad read. Blocks already appended stay in the list for the
    // caller to free.
    for (int i = 0; i < count && !stream.IsBad(); ++i) {
        stream.BeginBlock();
        uint64_t hash = 0;
        stream.serialize_uint64(hash);
        // The hash is not looked up once the stream is bad.
        MetaClassDescription* cls = stream.IsBad() ? nullptr : MetaClassDescription::FindMetaClassDescription(hash);
        // Only block classes are made from a file: any other class would be taken for one.
        void* object = cls && cls->IsDerivedFrom(dataClass) ? cls->New() : nullptr;
        ZqEffectBinaryData* block =
            object ? static_cast<ZqEffectBinaryData*>(cls->CastToBase(object, dataClass)) : nullptr;
        if (block) {
            const MetaOpResult result =
                PerformMetaOperation(object, cls, nullptr, eMetaOpSerialize, Meta::MetaOperation_Serialize, &stream);
            // A failed block is deleted, and marking the stream bad ends the loop and makes the
            // method return false.
            if (result == eMetaOp_Fail || stream.IsBad()) {
                delete block;
                stream.MarkBad("an effect data block does not read");
            } else {
                // Blocks are kept in file order, so _GetBinaryData prefers the earlier of two
                // matching blocks.
                mBinaryData.push_back(block);
            }
        } else if (!stream.IsBad()) {
            // An object of a class that is not a block is freed through its own class description.
            if (object)
                cls->Delete(object);
            // 24 characters hold "0x", 16 hex digits and the terminator.
            char text[24];
            std::snprintf(text, sizeof(text), "0x%016" PRIX64, hash);
            ConsoleBase::Log(0, "Render")
                << "In Effect " << EffectName(mEffectType) << ", Unrecognized ZqEffectData '" << text << "'\n";
            // An unknown block is skipped using its frame, and the remaining blocks are still
            // read; this alone does not fail the read.
            stream.SkipToEndOfCurrentBlock();
        }
        // Every block is closed, whether it was read, skipped or failed.
        stream.EndBlock();
    }
    return !stream.IsBad();
}

bool ZqEffectBinary::WriteBinaryData(MetaStream& stream)
{
    // The count comes first, as ReadBinaryData expects, and is taken from the list size.
    int count = mBinaryData.size();
    stream.serialize_int(count);
    bool ok = true;
    for (ZqEffectBinaryData* block = mBinaryData.mpHead; block; block = block->mpNext) {
        const MetaClassDescription* cls = block->GetMetaClassDescription();
        stream.BeginBlock();
        // The class-name hash is what the reader passes to FindMetaClassDescription.
        uint64_t hash = cls->mNameHash;
        stream.serialize_uint64(hash);
        if (PerformMetaOperation(block->GetMetaClassObjPointer(), cls, nullptr, eMetaOpSerialize,
                                 Meta::MetaOperation_Serialize, &stream) == eMetaOp_Fail)
            ok = false;
        stream.EndBlock();
    }
    return ok;
}

MetaOpResult ZqEffectBinary::MetaOperation_Serialize(void* pObj, const MetaClassDescription* pClassDescription,
                                                     const MetaMemberDescription* pContextDescription, void* pUserData)
{
    ZqEffectBinary* binary = static_cast<ZqEffectBinary*>(pObj);
    MetaStream* stream = static_cast<MetaStream*>(pUserData);
    if (!binary || !stream)
        return eMetaOp_Fail;
    // Writing stamps the manager's current state checksum into the header.
    if (stream->IsWrite())
        binary->mStateCrc = ZqEffectsManager::mStateCrc;
    // The header members go through the default serializer before the blocks.
    bool ok = Meta::MetaOperation_Serialize(pObj, pClassDescription, pContextDescription, pUserData) != eMetaOp_Fail;
    // Reading rejects an effect type outside the catalogue before any block is read.
    if (ok && stream->IsRead() && (binary->mEffectType < 0 || binary->mEffectType >= kEffectTypeCount)) {
        stream->MarkBad("an effect type outside the catalogue");
        ok = false;
    }
    if (ok)
        ok = stream->IsWrite() ? binary->WriteBinaryData(*stream) : binary->ReadBinaryData(*stream);
    // The effect is built while the blocks still exist, on writes as well as reads.
    if (ok)
        binary->GetEffect();
    // Blocks are freed on every path, failure included, so afterwards the binary holds only
    // mpEffect.
    binary->DeleteBinaryData();
    // On a read, a bad stream fails the operation even when every step above returned success.
    if (stream->IsRead() && stream->IsBad())
        ok = false;
    return ok ? eMetaOp_Succeed : eMetaOp_Fail;
}

MetaOpResult ZqEffectBinary::MetaOperation_AddToCache(void* pObj, const MetaClassDescription*,
                                                      const MetaMemberDescription*, void* pUserData)
{
    ZqEffectBinary* binary = static_cast<ZqEffectBinary*>(pObj);
    HandleObjectInfo* record = static_cast<HandleObjectInfo*>(pUserData);
    if (!binary || !record)
        return eMetaOp_Fail;
    // The record is kept so that GetVariance can return this binary's own handle and OnDeviceReset
    // can revert it.
    binary->mpSelf = record;
    // Usage is reported only when GetEffect reached a block and set a nonzero estimate.
    if (binary->GetEstimatedVramUsage() != 0) {
        record->SetHeapUsage(kReportedHeapUsage);
        record->SetVramUsage(binary->GetEstimatedVramUsage());
    }
    return eMetaOp_Succeed;
}

void ZqEffectBinary::InternalGetMetaClassDescription(MetaClassDescription* pDesc)
{
    static MetaMemberDescription sMembers[5];
    static MetaOperationDescription sSerialize, sAddToCache;
    pDesc->mExtension = "zqfxb";
    int m = 0;
    ZQ_META_MEMBER(pDesc, sMembers[m++], ZqEffectBinary, mStateCrc, 0);
    ZQ_META_MEMBER(pDesc, sMembers[m++], ZqEffectBinary, mVersion, 0);
    ZQ_META_MEMBER(pDesc, sMembers[m++], ZqEffectBinary, mEffectType, 0);
    ZQ_META_MEMBER(pDesc, sMembers[m++], ZqEffectBinary, mEffectFeatures, 0);
    ZQ_META_MEMBER(pDesc, sMembers[m++], ZqEffectBinary, mEffectVariance, 0);
    // The custom serializer replaces the default for this class and calls the default itself for
    // the header members.
    InstallMetaOperation(pDesc, sSerialize, eMetaOpSerialize, &MetaOperation_Serialize);
    InstallMetaOperation(pDesc, sAddToCache, eMetaOpAddToCache, &MetaOperation_AddToCache);
}
